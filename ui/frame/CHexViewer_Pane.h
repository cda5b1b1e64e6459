// The data viewer below the explorer frame's explore view: a pane with its title down the left edge.
#pragma once
#include "engine/base/Messages.h"
#include "winlib/CPaneContainer.h"
#include "winlib/CSplitterWindow.h"

class CHexViewer_Pane : public CPaneContainerImpl<CHexViewer_Pane>
{
public:
    static LPCWSTR GetWndClassName() { return L"VantrellDataViewerPane"; }

    CSplitterWindow Splitter1;
    CSplitterWindow Splitter2;

    HWND Create(HWND parent, LPCWSTR title, DWORD style);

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
};
