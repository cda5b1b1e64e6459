// Pane containers: a title bar (along the top, or down the left edge) with an optional close button above one
// client window that fills the rest. The close button sends ID_PANE_CLOSE to the container itself first (so a
// derived pane can keep it) and then to the parent, with the container's window as lParam.
#pragma once
#include "winlib/CWindowImpl.h"
#include "winlib/CGdiObject.h"
#include <string>

#ifndef ID_PANE_CLOSE
#define ID_PANE_CLOSE 0xE152
#endif

// Extended styles of a pane container (SetPaneContainerExtendedStyle).
enum : DWORD
{
    PANECNT_NOCLOSEBUTTON = 0x1,
    PANECNT_VERTICAL = 0x2,
};

namespace winlib
{
struct PaneContainerLayout
{
    RECT title, close, client;
};
// Splits a client rectangle into the title bar, its close button (empty without one) and the client's place.
PaneContainerLayout LayoutPaneContainer(const RECT& rc, int titleSize, bool vertical, bool closeButton);
// The title bar's height (or width, when vertical) for a font.
int PaneTitleSize(HFONT font);
void DrawPaneTitle(HDC dc, const RECT& title, const RECT& close, LPCWSTR text, HFONT font, bool vertical);
void DrawPaneCloseButton(HDC dc, const RECT& rc, bool pressed);
// The font turned a quarter to the left, for a title that reads upwards.
HFONT CreateVerticalFont(HFONT font);
}

template <class T, class TBase = CWindow>
class CPaneContainerImpl : public CWindowImpl<T, TBase>
{
public:
    // The title keeps at most this many characters.
    enum { kMaxTitle = 80 };

    static LPCWSTR GetWndClassName() { return L"WinlibPaneContainer"; }
    static HBRUSH GetWndBackground() { return nullptr; }

    HWND Create(HWND parent, LPCWSTR title = nullptr,
                DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, DWORD exStyle = 0,
                UINT_PTR id = 0)
    {
        SetTitle(title);
        RECT rc = {0, 0, 0, 0};
        return CWindowImpl<T, TBase>::Create(parent, rc, nullptr, style, exStyle, id);
    }

    void SetTitle(LPCWSTR title)
    {
        m_Title = title ? title : L"";
        if (m_Title.size() > kMaxTitle)
            m_Title.resize(kMaxTitle);
        Redraw();
    }
    LPCWSTR GetTitle() const { return m_Title.c_str(); }

    // The window shown below the title; returns the one shown before.
    HWND SetClient(HWND client)
    {
        HWND old = m_hClient;
        m_hClient = client;
        UpdateLayout();
        return old;
    }
    HWND GetClient() const { return m_hClient; }

    DWORD SetPaneContainerExtendedStyle(DWORD exStyle, DWORD mask = 0)
    {
        DWORD old = m_ExStyle;
        m_ExStyle = mask ? (m_ExStyle & ~mask) | (exStyle & mask) : exStyle;
        UpdateLayout();
        return old;
    }
    DWORD GetPaneContainerExtendedStyle() const { return m_ExStyle; }

    winlib::PaneContainerLayout GetLayout() const
    {
        RECT rc = {};
        if (this->m_hWnd)
            ::GetClientRect(this->m_hWnd, &rc);
        return winlib::LayoutPaneContainer(rc, winlib::PaneTitleSize(Font()), IsVertical(),
                                           !(m_ExStyle & PANECNT_NOCLOSEBUTTON));
    }

    void UpdateLayout()
    {
        if (!this->m_hWnd)
            return;
        winlib::PaneContainerLayout layout = GetLayout();
        if (m_hClient && ::IsWindow(m_hClient))
        {
            const RECT& c = layout.client;
            ::SetWindowPos(m_hClient, nullptr, c.left, c.top, c.right - c.left, c.bottom - c.top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
        }
        Redraw();
    }

    // The standard title bar; a derived class may define its own DrawPaneTitle(HDC, const RECT&, const RECT&).
    void DrawPaneTitle(HDC dc, const RECT& title, const RECT& close)
    {
        HFONT font = IsVertical() ? VerticalFont() : Font();
        winlib::DrawPaneTitle(dc, title, close, m_Title.c_str(), font, IsVertical());
    }

    BEGIN_MSG_MAP(CPaneContainerImpl)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
        MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
        MESSAGE_HANDLER(WM_SETFONT, OnSetFont)
        MESSAGE_HANDLER(WM_GETFONT, OnGetFont)
        MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
        MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
        MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
        MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
        COMMAND_ID_HANDLER(ID_PANE_CLOSE, OnCloseCommand)
        FORWARD_NOTIFICATIONS()
    END_MSG_MAP()

protected:
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&)
    {
        UpdateLayout();
        return 0;
    }

    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&)
    {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(this->m_hWnd, &ps);
        winlib::PaneContainerLayout layout = GetLayout();
        static_cast<T*>(this)->DrawPaneTitle(dc, layout.title, layout.close);
        if (!::IsRectEmpty(&layout.close))
            winlib::DrawPaneCloseButton(dc, layout.close, m_ClosePressed);
        if (!m_hClient || !::IsWindow(m_hClient) || !::IsWindowVisible(m_hClient))
            ::FillRect(dc, &layout.client, ::GetSysColorBrush(COLOR_3DFACE));
        ::EndPaint(this->m_hWnd, &ps);
        return 0;
    }

    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }

    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL&)
    {
        if (m_hClient && ::IsWindow(m_hClient))
            ::SetFocus(m_hClient);
        return 0;
    }

    LRESULT OnSetFont(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
    {
        m_hFont = (HFONT)wParam;
        m_VerticalFont.DeleteObject();
        if (lParam)
            UpdateLayout();
        return 0;
    }

    LRESULT OnGetFont(UINT, WPARAM, LPARAM, BOOL&) { return (LRESULT)m_hFont; }

    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL& handled)
    {
        if (!OverClose(lParam))
        {
            handled = FALSE;
            return 0;
        }
        m_CloseTracking = true;
        SetPressed(true);
        ::SetCapture(this->m_hWnd);
        return 0;
    }

    LRESULT OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL& handled)
    {
        if (!m_CloseTracking)
        {
            handled = FALSE;
            return 0;
        }
        SetPressed(OverClose(lParam));
        return 0;
    }

    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL& handled)
    {
        if (!m_CloseTracking)
        {
            handled = FALSE;
            return 0;
        }
        bool click = OverClose(lParam);
        m_CloseTracking = false;
        SetPressed(false);
        ::ReleaseCapture();
        if (click)
            ::SendMessageW(this->m_hWnd, WM_COMMAND, MAKEWPARAM(ID_PANE_CLOSE, BN_CLICKED), (LPARAM)this->m_hWnd);
        return 0;
    }

    LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&)
    {
        m_CloseTracking = false;
        SetPressed(false);
        return 0;
    }

    // Only the container's own close button; a client's command of the same id goes on to the parent as is.
    LRESULT OnCloseCommand(WORD, WORD, HWND from, BOOL& handled)
    {
        if (from != this->m_hWnd)
        {
            handled = FALSE;
            return 0;
        }
        ::SendMessageW(::GetParent(this->m_hWnd), WM_COMMAND, MAKEWPARAM(ID_PANE_CLOSE, 0), (LPARAM)this->m_hWnd);
        return 0;
    }

private:
    bool IsVertical() const { return (m_ExStyle & PANECNT_VERTICAL) != 0; }
    HFONT Font() const { return m_hFont ? m_hFont : (HFONT)::GetStockObject(DEFAULT_GUI_FONT); }
    HFONT VerticalFont()
    {
        if (m_VerticalFont.IsNull())
            m_VerticalFont.Attach(winlib::CreateVerticalFont(Font()));
        return m_VerticalFont;
    }
    bool OverClose(LPARAM lParam) const
    {
        POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
        RECT close = GetLayout().close;
        return ::PtInRect(&close, pt) != FALSE;
    }
    void SetPressed(bool pressed)
    {
        if (pressed == m_ClosePressed)
            return;
        m_ClosePressed = pressed;
        RECT close = GetLayout().close;
        ::InvalidateRect(this->m_hWnd, &close, FALSE);
    }
    void Redraw()
    {
        if (this->m_hWnd)
            ::InvalidateRect(this->m_hWnd, nullptr, FALSE);
    }

    std::wstring m_Title;
    HWND m_hClient = nullptr;
    DWORD m_ExStyle = 0;
    HFONT m_hFont = nullptr;
    CFont m_VerticalFont;
    bool m_CloseTracking = false, m_ClosePressed = false;
};

class CPaneContainer : public CPaneContainerImpl<CPaneContainer>
{
};
