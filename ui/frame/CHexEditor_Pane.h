// The data viewer's inner pane: a caption naming what is shown (and what could not be read) over the hex editor.
// The bytes are read on a worker thread: a drive that takes seconds per read, or has gone, never holds the window.
//
//   pane.ShowItem(volume, copy);   // copy: the record's fields and name, taken under its store's lock
//   ...                            // the pane shows them when the read ends (a later Show cancels this one)
#pragma once
#include "ui/frame/CHexEditorCtrl2.h"
#include "winlib/CPaneContainer.h"

#include <stdint.h>
#include <string>
#include <vector>

struct CFoundItem;
class CVolume;

class CHexEditor_Pane : public CPaneContainerImpl<CHexEditor_Pane>
{
public:
    static LPCWSTR GetWndClassName() { return L"VantrellHexEditorPane"; }

    // What the viewer reads of a file or a drive at most: the first bytes show what a file is. A file is read a
    // piece at a time, so that a cancelled read stops after the piece in hand.
    enum { MaxBytes = 65536, SectorBytes = 512, PieceBytes = 4096 };

    CHexEditor_Pane();
    ~CHexEditor_Pane();

    CHexEditorCtrl2 Editor;

    HWND Create(HWND parent);

    // Starts reading the first bytes of a found file through the item reader (so a fragmented file shows its own
    // bytes, not those that follow its start). record is the caller's copy; its name is copied here.
    void ShowItem(CVolume* volume, const CFoundItem& record);
    // Starts reading the first sectors of a drive.
    void ShowVolume(CVolume* volume);
    // Nothing shown; a read in hand is cancelled.
    void Clear();

    // True from a Show until its bytes are on the screen (or it was cancelled).
    bool IsReading() const { return m_Job != nullptr; }
    // Reads of every pane whose worker has not ended yet (cancelled ones included); a volume may be freed once
    // this is 0.
    static LONG ReadsInFlight();

    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    // Sectors of what is shown the disk would not give (their bytes show as zeros).
    int64_t UnreadableSectors() const { return m_Unreadable; }

    BEGIN_MSG_MAP(CHexEditor_Pane)
        MESSAGE_HANDLER(ReadDoneMessage(), OnReadDone)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        CHAIN_MSG_MAP(CPaneContainerImpl<CHexEditor_Pane>)
    END_MSG_MAP()

    struct CReadJob;

private:
    // Posted by a worker to the pane when its read ended (wParam: the read's ticket).
    static UINT ReadDoneMessage();
    LRESULT OnReadDone(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled);

    // Hands the job to a worker; shows the name with nothing read until the bytes come.
    void Start(CReadJob* job);
    void Cancel();
    // Shows m_Bytes under a caption of the name, with the count of unreadable sectors when there are any.
    void Present(const std::wstring& fullName);

    std::vector<uint8_t> m_Bytes;
    int64_t m_Unreadable = 0;
    CReadJob* m_Job = nullptr;   // the read in hand; shared with its worker
    LONG m_Ticket = 0;
};
