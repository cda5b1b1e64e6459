// Scroll windows: a window whose content (drawn by T::DoPaint or made of child windows, such as one dialog) is
// larger than the window; scroll bars, the mouse wheel and SetScrollOffset move the content, children included.
#pragma once
#include "winlib/CWindowImpl.h"

namespace winlib
{
// One direction of scrolling: the content's size, the visible page, a line step and the current offset.
struct ScrollAxis
{
    int all = 0, page = 0, line = 0, pos = 0;

    int MaxPos() const { return all > page ? all - page : 0; }
    int Clamp(int p) const { return p < 0 ? 0 : (p > MaxPos() ? MaxPos() : p); }
    // The offset a scroll-bar request (SB_LINEUP, SB_THUMBTRACK...) leads to; track is the thumb's position.
    int Request(int code, int track) const;
    // Shows the axis on the window's scroll bar (hidden when everything fits).
    void Show(HWND hWnd, int bar) const;
};
}

template <class T, class TBase = CWindow>
class CScrollWindowImpl : public CWindowImpl<T, TBase>
{
public:
    // The content's size; the page follows the client size, a line is a hundredth of the content.
    void SetScrollSize(int cx, int cy, bool redraw = true, bool resetOffset = true)
    {
        m_X.all = cx > 0 ? cx : 0;
        m_Y.all = cy > 0 ? cy : 0;
        m_X.line = m_X.all / 100 > 1 ? m_X.all / 100 : 1;
        m_Y.line = m_Y.all / 100 > 1 ? m_Y.all / 100 : 1;
        POINT target = {resetOffset ? 0 : m_X.pos, resetOffset ? 0 : m_Y.pos};
        UpdateBars();
        ScrollTo(target.x, target.y, redraw);
    }
    SIZE GetScrollSize() const
    {
        SIZE s = {m_X.all, m_Y.all};
        return s;
    }
    void SetScrollLine(int cx, int cy)
    {
        m_X.line = cx > 0 ? cx : 1;
        m_Y.line = cy > 0 ? cy : 1;
    }
    void SetScrollOffset(int x, int y, bool redraw = true) { ScrollTo(x, y, redraw); }
    POINT GetScrollOffset() const
    {
        POINT p = {m_X.pos, m_Y.pos};
        return p;
    }

    // Draws the content at its own coordinates (the DC is moved by the offset); nothing by default.
    void DoPaint(HDC) {}

    BEGIN_MSG_MAP(CScrollWindowImpl)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_VSCROLL, OnScroll)
        MESSAGE_HANDLER(WM_HSCROLL, OnScroll)
        MESSAGE_HANDLER(WM_MOUSEWHEEL, OnMouseWheel)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
    END_MSG_MAP()

protected:
    LRESULT OnSize(UINT, WPARAM wParam, LPARAM, BOOL& handled)
    {
        handled = FALSE;
        if (wParam == SIZE_MINIMIZED)
            return 0;
        UpdateBars();
        ScrollTo(m_X.pos, m_Y.pos, true);
        return 0;
    }

    LRESULT OnScroll(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled)
    {
        // A scroll-bar control's notices are its parent's business.
        if (lParam)
        {
            handled = FALSE;
            return 0;
        }
        int bar = msg == WM_VSCROLL ? SB_VERT : SB_HORZ;
        SCROLLINFO si = {sizeof(si), SIF_TRACKPOS};
        ::GetScrollInfo(this->m_hWnd, bar, &si);
        if (bar == SB_VERT)
            ScrollTo(m_X.pos, m_Y.Request(LOWORD(wParam), si.nTrackPos), true);
        else
            ScrollTo(m_X.Request(LOWORD(wParam), si.nTrackPos), m_Y.pos, true);
        return 0;
    }

    LRESULT OnMouseWheel(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        // Whole notches only; the rest is kept for the next turn.
        m_WheelRest += GET_WHEEL_DELTA_WPARAM(wParam);
        int notches = m_WheelRest / WHEEL_DELTA;
        m_WheelRest -= notches * WHEEL_DELTA;
        UINT lines = 3;
        ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
        if (notches && m_Y.MaxPos() > 0)
            ScrollTo(m_X.pos, m_Y.pos - notches * (int)lines * m_Y.line, true);
        else if (notches)
            ScrollTo(m_X.pos - notches * (int)lines * m_X.line, m_Y.pos, true);
        return 0;
    }

    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&)
    {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(this->m_hWnd, &ps);
        POINT old;
        ::SetViewportOrgEx(dc, -m_X.pos, -m_Y.pos, &old);
        static_cast<T*>(this)->DoPaint(dc);
        ::SetViewportOrgEx(dc, old.x, old.y, nullptr);
        ::EndPaint(this->m_hWnd, &ps);
        return 0;
    }

private:
    void UpdateBars()
    {
        if (!this->m_hWnd || m_InUpdate)
            return;
        // Showing or hiding a bar changes the client size and sends WM_SIZE again.
        m_InUpdate = true;
        for (int round = 0; round < 2; ++round)
        {
            RECT rc;
            ::GetClientRect(this->m_hWnd, &rc);
            m_X.page = rc.right - rc.left;
            m_Y.page = rc.bottom - rc.top;
            m_X.Show(this->m_hWnd, SB_HORZ);
            m_Y.Show(this->m_hWnd, SB_VERT);
        }
        m_InUpdate = false;
    }

    void ScrollTo(int x, int y, bool redraw)
    {
        x = m_X.Clamp(x);
        y = m_Y.Clamp(y);
        int dx = m_X.pos - x, dy = m_Y.pos - y;
        m_X.pos = x;
        m_Y.pos = y;
        if (!this->m_hWnd)
            return;
        ::SetScrollPos(this->m_hWnd, SB_HORZ, x, redraw);
        ::SetScrollPos(this->m_hWnd, SB_VERT, y, redraw);
        if (dx || dy)
            ::ScrollWindowEx(this->m_hWnd, dx, dy, nullptr, nullptr, nullptr, nullptr,
                             SW_SCROLLCHILDREN | (redraw ? SW_INVALIDATE | SW_ERASE : 0));
    }

    winlib::ScrollAxis m_X, m_Y;
    int m_WheelRest = 0;
    bool m_InUpdate = false;
};
