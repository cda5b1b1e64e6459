// Splitter layout, painting and dragging.
#include "winlib/CSplitterWindow.h"
#include "winlib/CDC.h"
#include "winlib/CGdiObject.h"

namespace
{
// Keeps two pane windows on either side of a movable bar. Positions in pixels pass through
// StorePos, which clamps them and, unless told otherwise, refreshes the stored share;
// UpdateSplitterLayout then derives the pane rectangles from the position and moves the windows.
// Before the splitter has a size, a requested share is left pending and OnSize turns it into
// pixels. A drag starts in OnLButtonDown, follows OnMouseMove and finishes in EndDrag, whether the
// button is released or the capture is lost.
const int kProportionScale = 10000;
}

CSplitterWindowBase::CSplitterWindowBase(bool vertical) : m_Vertical(vertical)
{
    BOOL full = TRUE;
    if (::SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &full, 0))
        m_FullDrag = full != FALSE;
}

HWND CSplitterWindowBase::Create(HWND parent, const RECT& rc, DWORD style, DWORD exStyle, UINT_PTR id)
{
    return CWindowImpl<CSplitterWindowBase>::Create(parent, rc, nullptr, style, exStyle, id);
}

// Client size along the axis the bar moves on; 0 without a window, which the callers treat as not
// sized yet.
int CSplitterWindowBase::Extent() const
{
    RECT rc = {};
    if (m_hWnd)
        ::GetClientRect(m_hWnd, &rc);
    return m_Vertical ? rc.right - rc.left : rc.bottom - rc.top;
}

int CSplitterWindowBase::Clamp(int pos) const
{
    int extent = Extent();
    // Without a size the limits cannot be computed, so the position passes through until OnSize
    // stores it again.
    if (extent <= 0)
        return pos;
    // With extent 400, bar 4 and a second minimum of 100, high is 296, so a request for 350 ends
    // at 296.
    int high = extent - m_BarWidth - m_MinPane[1];
    if (pos > high)
        pos = high;
    // The first pane's minimum wins when both cannot be met.
    if (pos < m_MinPane[0])
        pos = m_MinPane[0];
    return pos < 0 ? 0 : pos;
}

// Callers pass keepProportion when pos was itself computed from m_Proportion; writing the share
// back from a rounded or clamped position would make it drift as the window is resized.
void CSplitterWindowBase::StorePos(int pos, bool keepProportion)
{
    m_Pos = Clamp(pos);
    int room = Extent() - m_BarWidth;
    if (!keepProportion && room > 0)
    {
        m_Proportion = ::MulDiv(m_Pos, kProportionScale, room);
        m_ProportionPending = false;
    }
}

void CSplitterWindowBase::SetSplitterPanes(HWND first, HWND second, bool update)
{
    m_Panes[0] = first;
    m_Panes[1] = second;
    if (update)
        UpdateSplitterLayout();
}

bool CSplitterWindowBase::SetSplitterPane(int pane, HWND hWnd, bool update)
{
    if (pane != 0 && pane != 1)
        return false;
    m_Panes[pane] = hWnd;
    if (update)
        UpdateSplitterLayout();
    return true;
}

HWND CSplitterWindowBase::GetSplitterPane(int pane) const
{
    return pane == 0 || pane == 1 ? m_Panes[pane] : nullptr;
}

bool CSplitterWindowBase::SetSplitterPos(int pos, bool update)
{
    int extent = Extent();
    if (pos == -1)
    {
        if (extent <= 0)
        {
            // Not sized yet: the middle once it is.
            m_Pos = -1;
            m_Proportion = kProportionScale / 2;
            m_ProportionPending = true;
            return true;
        }
        pos = (extent - m_BarWidth) / 2;
    }
    if (pos < 0)
        return false;
    StorePos(pos, false);
    if (update)
        UpdateSplitterLayout();
    return true;
}

void CSplitterWindowBase::SetSplitterPosPct(int percent, bool update)
{
    percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    int room = Extent() - m_BarWidth;
    if (room <= 0)
    {
        // 30 per cent is kept as 3000; OnSize applies it at the next usable size, even if a
        // position was stored earlier.
        m_Proportion = percent * (kProportionScale / 100);
        m_ProportionPending = true;
        return;
    }
    StorePos(::MulDiv(room, percent, 100), false);
    if (update)
        UpdateSplitterLayout();
}

int CSplitterWindowBase::GetSplitterPosPct() const
{
    int room = Extent() - m_BarWidth;
    if (room <= 0 || m_Pos < 0)
        return m_Proportion / (kProportionScale / 100);
    return ::MulDiv(m_Pos, 100, room);
}

bool CSplitterWindowBase::SetSinglePaneMode(int pane)
{
    if (pane != SPLIT_PANE_NONE && pane != 0 && pane != 1)
        return false;
    if (pane == m_SinglePane)
        return true;
    // The pane hidden for the previous mode comes back first.
    if (m_HiddenPane && ::IsWindow(m_HiddenPane))
        ::ShowWindow(m_HiddenPane, SW_SHOWNA);
    m_HiddenPane = nullptr;
    m_SinglePane = pane;
    if (pane != SPLIT_PANE_NONE)
    {
        HWND other = m_Panes[1 - pane];
        // The pane's own visibility, whether or not the splitter is shown yet.
        if (other && (::GetWindowLongPtrW(other, GWL_STYLE) & WS_VISIBLE))
        {
            ::ShowWindow(other, SW_HIDE);
            // Only a pane hidden here is remembered; one that was already hidden stays hidden when
            // the mode ends.
            m_HiddenPane = other;
        }
    }
    UpdateSplitterLayout();
    return true;
}

DWORD CSplitterWindowBase::SetSplitterExtendedStyle(DWORD exStyle, DWORD mask)
{
    DWORD old = m_ExStyle;
    // A zero mask replaces the whole style. Otherwise only masked bits change: style 0x3 with
    // exStyle 0x4 and mask 0x5 becomes 0x6.
    m_ExStyle = mask ? (m_ExStyle & ~mask) | (exStyle & mask) : exStyle;
    return old;
}

// Does not move the bar; the new minimum counts from the next clamp, such as a resize or a drag.
void CSplitterWindowBase::SetMinPaneSize(int pane, int size)
{
    if (pane == 0 || pane == 1)
        m_MinPane[pane] = size < 0 ? 0 : size;
}

void CSplitterWindowBase::SetBarWidth(int width)
{
    m_BarWidth = width < 1 ? 1 : width;
    UpdateSplitterLayout();
}

bool CSplitterWindowBase::SetActivePane(int pane)
{
    HWND h = GetSplitterPane(pane);
    if (!h || !::IsWindowVisible(h))
        return false;
    ::SetFocus(h);
    m_DefaultActivePane = pane;
    return true;
}

void CSplitterWindowBase::BarRectAt(int pos, RECT* rc) const
{
    ::GetClientRect(m_hWnd, rc);
    if (m_Vertical)
    {
        rc->left = pos;
        rc->right = pos + m_BarWidth;
    }
    else
    {
        rc->top = pos;
        rc->bottom = pos + m_BarWidth;
    }
}

void CSplitterWindowBase::GetSplitterBarRect(RECT* rc) const
{
    BarRectAt(m_Pos < 0 ? (Extent() - m_BarWidth) / 2 : m_Pos, rc);
}

void CSplitterWindowBase::GetPaneRect(int pane, RECT* rc) const
{
    ::GetClientRect(m_hWnd, rc);
    if (m_SinglePane != SPLIT_PANE_NONE)
    {
        if (pane != m_SinglePane)
            ::SetRectEmpty(rc);
        return;
    }
    RECT bar;
    GetSplitterBarRect(&bar);
    LONG& low = m_Vertical ? rc->left : rc->top;
    LONG& high = m_Vertical ? rc->right : rc->bottom;
    if (pane == 0)
        high = m_Vertical ? bar.left : bar.top;
    else
        low = m_Vertical ? bar.right : bar.bottom;
    // A first minimum wider than the client pushes the bar outside: client 50 and position 100
    // with a bar of 4 give the second pane low 104, so high is raised to 104 and its size is 0,
    // not negative.
    if (high < low)
        high = low;
}

void CSplitterWindowBase::UpdateSplitterLayout()
{
    if (!m_hWnd)
        return;
    for (int pane = 0; pane < 2; ++pane)
    {
        if (!m_Panes[pane] || (m_SinglePane != SPLIT_PANE_NONE && pane != m_SinglePane))
            continue;
        RECT rc;
        GetPaneRect(pane, &rc);
        ::SetWindowPos(m_Panes[pane], nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The bar and any empty pane are the splitter's own to paint.
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

LRESULT CSplitterWindowBase::OnSize(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    int extent = Extent();
    // Minimised or squeezed to nothing: keep the position for when the room comes back.
    if (wParam == SIZE_MINIMIZED || extent <= 0)
        return 0;
    // First usable size, or a share is waiting: a share is converted to pixels, whereas a position
    // set earlier is clamped now that the limits are known.
    if (m_LastExtent <= 0 || m_ProportionPending)
    {
        if (m_Pos < 0 || m_ProportionPending)
            StorePos(::MulDiv(m_Proportion, extent - m_BarWidth, kProportionScale), true);
        else
            StorePos(m_Pos, false);
        m_ProportionPending = false;
    }
    else if (m_ExStyle & SPLIT_PROPORTIONAL)
        StorePos(::MulDiv(m_Proportion, extent - m_BarWidth, kProportionScale), true);
    else if (m_ExStyle & SPLIT_RIGHTALIGNED)
        StorePos(m_Pos + (extent - m_LastExtent), false);
    else
        StorePos(m_Pos, false);
    // Set after the branches, since the right-aligned case needs the previous extent; the early
    // return above leaves it alone so that minimising does not count as a resize.
    m_LastExtent = extent;
    UpdateSplitterLayout();
    return 0;
}

LRESULT CSplitterWindowBase::OnPaint(UINT msg, WPARAM wParam, LPARAM, BOOL&)
{
    PAINTSTRUCT ps = {};
    // WM_PRINTCLIENT brings its own DC in wParam, so BeginPaint and EndPaint are used for WM_PAINT
    // alone.
    HDC dc = msg == WM_PRINTCLIENT ? (HDC)wParam : ::BeginPaint(m_hWnd, &ps);
    if (m_SinglePane == SPLIT_PANE_NONE)
    {
        RECT bar;
        GetSplitterBarRect(&bar);
        ::FillRect(dc, &bar, ::GetSysColorBrush(COLOR_3DFACE));
    }
    for (int pane = 0; pane < 2; ++pane)
    {
        RECT rc;
        GetPaneRect(pane, &rc);
        if (!m_Panes[pane] && !::IsRectEmpty(&rc))
            ::FillRect(dc, &rc, ::GetSysColorBrush(COLOR_APPWORKSPACE));
    }
    if (msg != WM_PRINTCLIENT)
        ::EndPaint(m_hWnd, &ps);
    return 0;
}

// Used for both the cursor and the button press, so a non-interactive or single-pane splitter
// shows no sizing cursor and starts no drag.
bool CSplitterWindowBase::IsOverBar(POINT pt) const
{
    if (m_SinglePane != SPLIT_PANE_NONE || (m_ExStyle & SPLIT_NONINTERACTIVE))
        return false;
    RECT bar;
    GetSplitterBarRect(&bar);
    return ::PtInRect(&bar, pt) != FALSE;
}

int CSplitterWindowBase::Coordinate(LPARAM lParam) const
{
    // The cast keeps the sign: with the mouse captured, a point left of or above the client area
    // is negative, and 0xFFF6 must read as -10, not 65526.
    return m_Vertical ? (short)LOWORD(lParam) : (short)HIWORD(lParam);
}

LRESULT CSplitterWindowBase::OnSetCursor(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    POINT pt;
    if ((HWND)wParam == m_hWnd && LOWORD(lParam) == HTCLIENT && ::GetCursorPos(&pt) && ::ScreenToClient(m_hWnd, &pt) &&
        IsOverBar(pt))
    {
        ::SetCursor(::LoadCursorW(nullptr, (LPCWSTR)(m_Vertical ? IDC_SIZEWE : IDC_SIZENS)));
        return TRUE;
    }
    handled = FALSE;
    return 0;
}

void CSplitterWindowBase::DrawOutline(int pos)
{
    if (pos < 0)
        return;
    // A DC that does not clip the panes, so the outline shows over them; drawn twice, it is gone again.
    HDC dc = ::GetDCEx(m_hWnd, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
    if (!dc)
        return;
    WORD pattern[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
    CBitmap bits;
    bits.Attach(::CreateBitmap(8, 8, 1, 1, pattern));
    CBrush brush;
    brush.CreatePatternBrush(bits);
    RECT rc;
    BarRectAt(pos, &rc);
    {
        CSelectObject select(dc, brush);
        ::PatBlt(dc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, PATINVERT);
    }
    ::ReleaseDC(m_hWnd, dc);
}

LRESULT CSplitterWindowBase::OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL& handled)
{
    POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    if (!IsOverBar(pt))
    {
        handled = FALSE;
        return 0;
    }
    if (m_Pos < 0)
        StorePos((Extent() - m_BarWidth) / 2, false);
    m_Dragging = true;
    m_DragStartPos = m_Pos;
    // Pressing at 203 with the bar at 200 gives 3, so a move to 253 puts the bar at 250 instead of
    // jumping to the pointer.
    m_DragOffset = Coordinate(lParam) - m_Pos;
    ::SetCapture(m_hWnd);
    if (!m_FullDrag)
    {
        m_OutlinePos = m_Pos;
        DrawOutline(m_OutlinePos);
    }
    return 0;
}

LRESULT CSplitterWindowBase::OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL& handled)
{
    if (!m_Dragging || ::GetCapture() != m_hWnd)
    {
        handled = FALSE;
        return 0;
    }
    int pos = Clamp(Coordinate(lParam) - m_DragOffset);
    if (m_FullDrag)
    {
        if (pos != m_Pos)
        {
            StorePos(pos, false);
            UpdateSplitterLayout();
            ::UpdateWindow(m_hWnd);
        }
    }
    else if (pos != m_OutlinePos)
    {
        // Erases the old outline by inverting it again, so m_OutlinePos must still hold the old
        // position here.
        DrawOutline(m_OutlinePos);
        m_OutlinePos = pos;
        DrawOutline(m_OutlinePos);
    }
    return 0;
}

void CSplitterWindowBase::EndDrag(bool apply)
{
    if (!m_Dragging)
        return;
    m_Dragging = false;
    if (!m_FullDrag)
        DrawOutline(m_OutlinePos);
    // Live dragging has already stored the last position in m_Pos; cancelling returns to the start
    // in both modes.
    int pos = apply ? (m_FullDrag ? m_Pos : m_OutlinePos) : m_DragStartPos;
    m_OutlinePos = -1;
    StorePos(pos, false);
    UpdateSplitterLayout();
}

LRESULT CSplitterWindowBase::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& handled)
{
    if (!m_Dragging)
    {
        handled = FALSE;
        return 0;
    }
    // Must come before ReleaseCapture, which sends WM_CAPTURECHANGED; with m_Dragging still set,
    // that handler would restore the start position.
    EndDrag(true);
    ::ReleaseCapture();
    return 0;
}

LRESULT CSplitterWindowBase::OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&)
{
    // The capture taken away in the middle of a drag (another window, a menu): the drag is undone.
    EndDrag(false);
    return 0;
}

LRESULT CSplitterWindowBase::OnSetFocus(UINT, WPARAM, LPARAM, BOOL&)
{
    // With no default pane set, GetSplitterPane returns null for SPLIT_PANE_NONE and the focus
    // stays on the splitter.
    int pane = m_SinglePane != SPLIT_PANE_NONE ? m_SinglePane : m_DefaultActivePane;
    HWND h = GetSplitterPane(pane);
    if (h && ::IsWindowVisible(h))
        ::SetFocus(h);
    return 0;
}
