// The data viewer's inner pane: a caption naming what is shown (and what could not be read) over the hex editor.
#pragma once
#include "ui/frame/CHexEditorCtrl2.h"
#include "winlib/CPaneContainer.h"

#include <stdint.h>
#include <string>
#include <vector>

class CFoundItem;
class CVolume;

class CHexEditor_Pane : public CPaneContainerImpl<CHexEditor_Pane>
{
public:
    static LPCWSTR GetWndClassName() { return L"VantrellHexEditorPane"; }

    // What the viewer reads of a file or a drive at most: the first bytes show what a file is.
    enum { MaxBytes = 65536, SectorBytes = 512 };

    CHexEditorCtrl2 Editor;

    HWND Create(HWND parent);

    // Reads the first bytes of a found file through the item reader (so a fragmented file shows its own bytes,
    // not those that follow its start) and shows them; false when nothing could be read.
    bool ShowItem(CVolume* volume, const CFoundItem* item);
    // Reads the first sectors of a drive and shows them; false when nothing could be read.
    bool ShowVolume(CVolume* volume);
    // Nothing shown.
    void Clear();

    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    // Sectors of what is shown the disk would not give (their bytes show as zeros).
    int64_t UnreadableSectors() const { return m_Unreadable; }

    BEGIN_MSG_MAP(CHexEditor_Pane)
        CHAIN_MSG_MAP(CPaneContainerImpl<CHexEditor_Pane>)
    END_MSG_MAP()

private:
    // Shows m_Bytes under a caption of the name, with the count of unreadable sectors when there are any.
    void Present(const std::wstring& fullName);

    std::vector<uint8_t> m_Bytes;
    int64_t m_Unreadable = 0;
};
