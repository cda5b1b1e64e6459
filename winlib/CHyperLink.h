// A link: a text drawn underlined in link colours (visited ones in their own colour) with the hand cursor; a
// click opens its address through a replaceable shell entry point. Made by Create or taken over from a static.
#pragma once
#include "winlib/CGdiObject.h"
#include "winlib/CWindowImpl.h"
#include <string>

namespace winlib
{
// The system's ShellExecuteW by default.
extern HINSTANCE(WINAPI* g_pfnShellExecuteW)(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                            LPCWSTR folder, INT show);
}

class CHyperLink : public CWindowImpl<CHyperLink>
{
public:
    static LPCWSTR GetWndClassName() { return L"WinlibHyperLink"; }
    static HBRUSH GetWndBackground() { return nullptr; }
    static HCURSOR GetWndCursor() { return ::LoadCursorW(nullptr, (LPCWSTR)IDC_HAND); }

    HWND Create(HWND parent, const RECT& rc, LPCWSTR label, DWORD style = WS_CHILD | WS_VISIBLE, UINT_PTR id = 0);
    // Takes over a static control; its text becomes the label.
    BOOL SubclassWindow(HWND hWnd);

    // The text shown (the address itself when there is none).
    void SetLabel(LPCWSTR label);
    void SetHyperLink(LPCWSTR address);
    LPCWSTR GetHyperLink() const { return m_Address.c_str(); }
    bool IsVisited() const { return m_Visited; }
    // Opens the address (or the label when no address is set); FALSE when there is none or it did not open.
    BOOL Navigate();

    BEGIN_MSG_MAP(CHyperLink)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
        MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
        MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
        MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
        MESSAGE_HANDLER(WM_SETFONT, OnSetFont)
        MESSAGE_HANDLER(WM_SETTEXT, OnSetText)
    END_MSG_MAP()

private:
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
    LRESULT OnSetCursor(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSetFont(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSetText(UINT, WPARAM, LPARAM, BOOL&);
    std::wstring Label() const;
    HFONT LinkFont();

    std::wstring m_Address;
    HFONT m_hFont = nullptr;
    CFont m_LinkFont;
    bool m_Visited = false, m_Pressed = false;
};
