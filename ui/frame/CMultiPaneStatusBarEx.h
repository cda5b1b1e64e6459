// The explorer frame's status bar: panes by id, and the log-file button and the log box that live in it.
#pragma once
#include "engine/base/Messages.h"
#include "winlib/CMultiPaneStatusBar.h"

class CMultiPaneStatusBarEx : public CMultiPaneStatusBarImpl<CMultiPaneStatusBarEx>
{
public:
    static LPCWSTR GetWndClassName() { return L"VantrellStatusBar"; }

    BEGIN_MSG_MAP(CMultiPaneStatusBarEx)
        COMMAND_ID_HANDLER(ID_SHOW_LOG_FILE, OnShowLogFile)
        CHAIN_MSG_MAP(CMultiPaneStatusBarImpl<CMultiPaneStatusBarEx>)
        // The log box draws its own lines: the drawing requests it sends here, its parent, go back to it.
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()

private:
    // The button is a child of the bar; the command is the frame's.
    LRESULT OnShowLogFile(WORD, WORD, HWND, BOOL&)
    {
        ::PostMessageW(GetParent(), WM_COMMAND, MAKEWPARAM(ID_SHOW_LOG_FILE, 0), 0);
        return 0;
    }
};
