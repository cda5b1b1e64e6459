// The data viewer below the explorer frame's explore view: a pane with its title down the left edge, holding the
// hex editor pane that shows the first bytes of the selected found file or drive.
#pragma once
#include "engine/base/Messages.h"
#include "engine/found/CFoundItem.h"
#include "ui/frame/CHexEditor_Pane.h"
#include "winlib/CPaneContainer.h"
#include "winlib/CSplitterWindow.h"

class CFoundItems;

class CHexViewer_Pane : public CPaneContainerImpl<CHexViewer_Pane>
{
public:
    static LPCWSTR GetWndClassName() { return L"VantrellDataViewerPane"; }

    // Room for panes beside the hex editor; no window of them is made yet.
    CSplitterWindow Splitter1;
    CSplitterWindow Splitter2;
    CHexEditor_Pane HexEditor;

    HWND Create(HWND parent, LPCWSTR title, DWORD style);

    // What the frame selected: a found file of a volume, or a drive (item null); both null show nothing. The file's
    // record is copied through its store under the store's lock. Nothing is read again while the same record stays
    // selected: the same address in the same store, with no new analysis of the store since and the same fields
    // (a record at the address of one a new analysis released is another file).
    void Show(CVolume* volume, const CFoundItem* item);
    // Forgets what was shown, so that the next Show reads again (the store may have been rebuilt).
    void Forget();

    BEGIN_MSG_MAP(CHexViewer_Pane)
        MESSAGE_HANDLER(WM_LAYOUT_PANES, OnLayoutPanes)
        MESSAGE_HANDLER(WM_SHOW_ITEM, OnShowItem)
        COMMAND_ID_HANDLER(ID_PANE_CLOSE, OnPaneClose)
        CHAIN_MSG_MAP(CPaneContainerImpl<CHexViewer_Pane>)
    END_MSG_MAP()

private:
    LRESULT OnLayoutPanes(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnShowItem(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    // The frame shows and hides the pane (View > Legend); its close button leaves it in place.
    LRESULT OnPaneClose(WORD, WORD, HWND, BOOL&) { return 0; }

    // Whether the selection is still what was read last (item's copy taken under the store's lock into copy).
    bool IsShown(CVolume* volume, const CFoundItem* item, CFoundItems* store, const CFoundItem* copy);

    // Compared only, never followed: what the last Show read.
    const void* m_ShownVolume = nullptr;
    const void* m_ShownItem = nullptr;
    const void* m_ShownStore = nullptr;
    uint64_t m_SeenGeneration = 0;   // the store's change generation when the record was copied or last looked at
    CFoundItem m_ShownFields = {};   // the copy read (its name pointer is not kept)
};
