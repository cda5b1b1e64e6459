// Small helpers of the window-layer tests: a top-level host window that records its notices.
#pragma once
#include "TestUtil.h"
#include "tests/harness/CWindowTestHarness.h"
#include "winlib/CWindowImpl.h"
#include <string>
#include <vector>

// Destroys a top-level window at once. Under Wine without a window manager, hiding a visible top-level window
// waits about two seconds for the X server; a window destroyed while still marked visible does not.
inline void DestroyTopLevel(HWND h)
{
    if (!h || !::IsWindow(h))
        return;
    ::SetWindowLongPtrW(h, GWL_STYLE, ::GetWindowLongPtrW(h, GWL_STYLE) & ~WS_VISIBLE);
    ::DestroyWindow(h);
}

// A child window's rectangle in its parent's client coordinates.
inline RECT ChildRect(HWND child)
{
    return harness::RectInParent(child);
}

// A visible top-level window to put controls in; records what its map saw.
class CTestHost : public CWindowImpl<CTestHost>
{
public:
    static LPCWSTR GetWndClassName() { return L"WinlibTestHost"; }
    std::vector<std::wstring> Seen;

    HWND CreateHost(int cx = 400, int cy = 300)
    {
        RECT rc = {20, 20, 20 + cx, 20 + cy};
        HWND h = Create(nullptr, rc, L"winlib test", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE);
        return h;
    }
    ~CTestHost() { DestroyTopLevel(m_hWnd); }

    BEGIN_MSG_MAP(CTestHost)
        MESSAGE_HANDLER(WM_COMMAND, OnCommand)
        MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    END_MSG_MAP()

    LRESULT OnCommand(UINT, WPARAM w, LPARAM l, BOOL&)
    {
        Seen.push_back(L"command " + std::to_wstring(LOWORD(w)) + L"/" + std::to_wstring(HIWORD(w)) +
                       (l ? L" from window" : L""));
        return 0;
    }
    LRESULT OnNotify(UINT, WPARAM, LPARAM l, BOOL&)
    {
        const NMHDR* hdr = (const NMHDR*)l;
        Seen.push_back(L"notify " + std::to_wstring(hdr->idFrom) + L"/" + std::to_wstring((int)hdr->code));
        return 0;
    }
};
