// Thin wrapper around a window handle: the handle and one-line helpers, nothing more.
#pragma once
#include <windows.h>

// Holds one window handle and forwards each call to the Windows function for it. The wrapper has
// no destructor, so copies share the same window and letting one go leaves the window alive.
// Nothing checks the handle beforehand; a null or stale one simply reaches the system call. Many
// members share their name with the function they forward to, so the :: prefix is what keeps them
// from calling themselves.
class CWindow
{
public:
    // Public and unguarded: CWinDataExchange reads a member of this name from its dialog class,
    // and the control macro assigns it directly.
    HWND m_hWnd;

    CWindow(HWND hWnd = nullptr) : m_hWnd(hWnd) {}
    CWindow& operator=(HWND hWnd) { m_hWnd = hWnd; return *this; }
    // Lets a wrapper be passed wherever an HWND is expected, and tested against null.
    operator HWND() const { return m_hWnd; }

    // Makes a window of a system class (a control) and holds it.
    HWND CreateControl(LPCWSTR className, HWND parent, const RECT& rc, LPCWSTR text, DWORD style, DWORD exStyle = 0,
                       UINT_PTR id = 0)
    {
        // The rectangle is turned into a position and a size: {10, 20, 110, 50} makes a window 100
        // by 30. The id travels in the menu parameter, which Windows reads as a control id only
        // for child windows. The previous handle is overwritten even when creation fails, leaving
        // null.
        m_hWnd = ::CreateWindowExW(exStyle, className, text, style, rc.left, rc.top, rc.right - rc.left,
                                   rc.bottom - rc.top, parent, (HMENU)id, ::GetModuleHandleW(nullptr), nullptr);
        return m_hWnd;
    }

    void Attach(HWND hWnd) { m_hWnd = hWnd; }
    // Gives up the handle without destroying the window; the caller now has the only copy this
    // wrapper held.
    HWND Detach() { HWND h = m_hWnd; m_hWnd = nullptr; return h; }

    BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
    // The handle is kept when destruction fails, as it does for a window of another thread.
    BOOL DestroyWindow() { BOOL ok = ::DestroyWindow(m_hWnd); if (ok) m_hWnd = nullptr; return ok; }
    // The result tells whether the window was visible before, not whether the call worked.
    BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    // Returns nonzero when the window was disabled before the call, so FALSE is no sign of
    // failure.
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL SetWindowText(LPCWSTR text) { return ::SetWindowTextW(m_hWnd, text); }
    int GetWindowText(LPWSTR text, int count) const { return ::GetWindowTextW(m_hWnd, text, count); }
    int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
    BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags)
        { return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags); }
    BOOL MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE) { return ::MoveWindow(m_hWnd, x, y, cx, cy, repaint); }
    BOOL GetWindowRect(RECT* rc) const { return ::GetWindowRect(m_hWnd, rc); }
    BOOL GetClientRect(RECT* rc) const { return ::GetClientRect(m_hWnd, rc); }
    BOOL CenterWindow(HWND center = nullptr);
    HWND GetParent() const { return ::GetParent(m_hWnd); }
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    // Pass ok to tell a real 0 from text that is not a number. A signed result comes back as UINT:
    // -5 arrives as 4294967291 and must be cast to int.
    UINT GetDlgItemInt(int id, BOOL* ok = nullptr, BOOL isSigned = TRUE) const
        { return ::GetDlgItemInt(m_hWnd, id, ok, isSigned); }
    BOOL SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE) { return ::SetDlgItemInt(m_hWnd, id, value, isSigned); }
    BOOL SetDlgItemText(int id, LPCWSTR text) { return ::SetDlgItemTextW(m_hWnd, id, text); }
    BOOL CheckDlgButton(int id, UINT check) { return ::CheckDlgButton(m_hWnd, id, check); }
    UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
    HMENU GetMenu() const { return ::GetMenu(m_hWnd); }
    HWND SetFocus() { return ::SetFocus(m_hWnd); }
    BOOL Invalidate(BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, nullptr, erase); }
    BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
    // Without a callback the timer arrives as WM_TIMER with id in wParam. Using an id again
    // replaces the running timer.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse) { return ::SetTimer(m_hWnd, id, elapse, nullptr); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    LONG_PTR GetWindowLongPtr(int index) const { return ::GetWindowLongPtrW(m_hWnd, index); }
    LONG_PTR SetWindowLongPtr(int index, LONG_PTR value) { return ::SetWindowLongPtrW(m_hWnd, index, value); }
    LRESULT SendMessage(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageW(m_hWnd, msg, w, l); }
    int GetDlgItemText(int id, LPWSTR text, int count) const { return ::GetDlgItemTextW(m_hWnd, id, text, count); }
    DWORD GetStyle() const { return (DWORD)::GetWindowLongPtrW(m_hWnd, GWL_STYLE); }
    DWORD GetExStyle() const { return (DWORD)::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE); }
    // Changes style bits; with frame flags (SWP_FRAMECHANGED...) the non-client area is redrawn too.
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0) { return ModifyLong(GWL_STYLE, remove, add, swpFlags); }
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags = 0)
        { return ModifyLong(GWL_EXSTYLE, remove, add, swpFlags); }
    void SetFont(HFONT font, BOOL redraw = TRUE) { ::SendMessageW(m_hWnd, WM_SETFONT, (WPARAM)font, redraw); }
    HFONT GetFont() const { return (HFONT)::SendMessageW(m_hWnd, WM_GETFONT, 0, 0); }
    BOOL ClientToScreen(POINT* pt) const { return ::ClientToScreen(m_hWnd, pt); }
    BOOL ScreenToClient(POINT* pt) const { return ::ScreenToClient(m_hWnd, pt); }
    // The rectangle is converted as two points, hence the count of 2. A null target means screen
    // coordinates.
    int MapWindowPoints(HWND to, RECT* rc) const { return ::MapWindowPoints(m_hWnd, to, (POINT*)rc, 2); }
    HWND GetWindow(UINT cmd) const { return ::GetWindow(m_hWnd, cmd); }
    BOOL IsChild(HWND h) const { return ::IsChild(m_hWnd, h); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    // Switching redraw back on does not repaint what changed meanwhile; follow it with Invalidate
    // or RedrawWindow.
    void SetRedraw(BOOL redraw = TRUE) { ::SendMessageW(m_hWnd, WM_SETREDRAW, redraw, 0); }
    BOOL RedrawWindow(const RECT* rc = nullptr, HRGN rgn = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE)
        { return ::RedrawWindow(m_hWnd, rc, rgn, flags); }
    // Returns before the message is handled, so w and l must not point to the caller's local
    // variables.
    BOOL PostMessage(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return ::PostMessageW(m_hWnd, msg, w, l); }

private:
    BOOL ModifyLong(int index, DWORD remove, DWORD add, UINT swpFlags)
    {
        DWORD old = (DWORD)::GetWindowLongPtrW(m_hWnd, index);
        // Bits are removed first and added second, so a bit named in both ends up set: old 5,
        // remove 4, add 2 gives 3.
        DWORD now = (old & ~remove) | add;
        // FALSE here means that nothing had to change, and the frame is then not refreshed either.
        if (now == old)
            return FALSE;
        ::SetWindowLongPtrW(m_hWnd, index, (LONG_PTR)now);
        // Size, position, z-order and activation are all held still, so the call serves only to
        // apply the caller's flags.
        if (swpFlags)
            ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
        return TRUE;
    }
};

// What every wrapper of a common control has: construction from a handle, its system class and its creation.
#define WINLIB_CONTROL_BASICS(theClass, className) \
    theClass(HWND h = nullptr) { this->m_hWnd = h; } \
    theClass& operator=(HWND h) \
    { \
        this->m_hWnd = h; \
        return *this; \
    } \
    static LPCWSTR GetWndClassName() { return className; } \
    HWND Create(HWND parent, const RECT& rc, LPCWSTR text = nullptr, DWORD style = WS_CHILD | WS_VISIBLE, \
                DWORD exStyle = 0, UINT_PTR id = 0) \
    { \
        return this->CreateControl(className, parent, rc, text, style, exStyle, id); \
    }
