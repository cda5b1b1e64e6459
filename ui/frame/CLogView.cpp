// The log box of the explorer frame's status bar: lines taken from the log in batches and drawn by the box itself.
#include "ui/frame/CLogView.h"
#include "engine/base/CLog.h"

CLogView::CLogView(CLog* log) : m_Log(log), m_Next(0), m_TimerSet(false), m_Batches(0), m_WidestLine(0), m_LongestLine(0)
{
}

CLog* CLogView::Log() const
{
    return m_Log ? m_Log : g_pLog;
}

HWND CLogView::Create(HWND parent, const RECT& rc, UINT id)
{
    CLog* log = Log();
    m_Next = log ? log->GetCount() : 0;
    // Drawn by the box: it keeps no copy of the lines, which the log holds for the life of the program.
    if (!CWindowImpl<CLogView, CComboBox>::Create(parent, rc, nullptr,
                                                  WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_VSCROLL | WS_HSCROLL |
                                                      CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_NOINTEGRALHEIGHT,
                                                  0, id))
        return nullptr;
    SendMessage(WM_SETFONT, (WPARAM)::GetStockObject(DEFAULT_GUI_FONT), FALSE);
    int height = LineHeight();
    SendMessage(CB_SETITEMHEIGHT, (WPARAM)-1, height);
    SendMessage(CB_SETITEMHEIGHT, 0, height);
    return m_hWnd;
}

int CLogView::LineHeight() const
{
    HFONT font = m_hWnd ? (HFONT)SendMessage(WM_GETFONT) : nullptr;
    if (!font)
        font = (HFONT)::GetStockObject(DEFAULT_GUI_FONT);
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, font);
    TEXTMETRICW tm = {};
    ::GetTextMetricsW(dc, &tm);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    return tm.tmHeight > 0 ? tm.tmHeight + 2 : 16;
}

const wchar_t* CLogView::GetLine(int index) const
{
    if (index < 0 || (size_t)index >= m_Lines.size())
        return nullptr;
    return m_Lines[m_Lines.size() - 1 - (size_t)index];
}

LRESULT CLogView::OnLogLine(UINT, WPARAM, LPARAM, BOOL&)
{
    if (!m_TimerSet && m_hWnd)
        m_TimerSet = SetTimer(FlushTimer, FlushMs) != 0;
    return 0;
}

LRESULT CLogView::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
{
    if (wParam != FlushTimer)
    {
        bHandled = FALSE;
        return 0;
    }
    size_t before = m_Lines.size();
    TakeNewLines();
    // One more round after a batch: lines whose notices a full queue dropped are taken then.
    if (m_Lines.size() == before)
    {
        KillTimer(FlushTimer);
        m_TimerSet = false;
    }
    return 0;
}

LRESULT CLogView::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    KillTimer(FlushTimer);
    m_TimerSet = false;
    bHandled = FALSE;
    return 0;
}

void CLogView::TakeNewLines()
{
    CLog* log = Log();
    if (!log || !m_hWnd)
        return;
    size_t count = log->GetCount();
    if (count <= m_Next)
        return;
    size_t first = m_Lines.size();
    try
    {
        m_Lines.reserve(m_Lines.size() + (count - m_Next));
        for (size_t i = m_Next; i < count; ++i)
            if (const wchar_t* line = log->GetLine(i))
                m_Lines.push_back(line);
    }
    catch (...)
    {
        // No room for more pointers: what fitted is shown.
    }
    m_Next = count;
    size_t added = m_Lines.size() - first;
    if (!added)
        return;

    // The open list is a window of its own: it must not redraw a line at a time either.
    COMBOBOXINFO combo = {sizeof(combo)};
    HWND list = ::GetComboBoxInfo(m_hWnd, &combo) ? combo.hwndList : nullptr;
    SendMessage(WM_SETREDRAW, FALSE);
    if (list)
        ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessage(CB_INITSTORAGE, added, 0);
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, (HFONT)SendMessage(WM_GETFONT));
    for (size_t i = first; i < m_Lines.size(); ++i)
    {
        // Straight to the list the combo box keeps (what CB_ADDSTRING would pass on): one call a line, not a
        // message through this window's own procedure. The items carry no data: item k draws the k-th newest.
        if ((list ? ::SendMessageW(list, LB_ADDSTRING, 0, 0) : SendMessage(CB_ADDSTRING, 0, 0)) < 0)
            break;
        // Only a line longer than any before can widen the list's scroll range; measuring each is costly.
        size_t length = wcslen(m_Lines[i]);
        if (length > m_LongestLine)
        {
            m_LongestLine = length;
            SIZE size = {0, 0};
            ::GetTextExtentPoint32W(dc, m_Lines[i], (int)length, &size);
            if (size.cx > m_WidestLine)
                m_WidestLine = size.cx;
        }
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    // Room for a shorter line of wider letters, which was not measured.
    SendMessage(CB_SETHORIZONTALEXTENT, (WPARAM)(m_WidestLine + m_WidestLine / 4 + 8));
    SetCurSel(0);
    if (list)
    {
        ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(list, nullptr, FALSE);
    }
    SendMessage(WM_SETREDRAW, TRUE);
    Invalidate(FALSE);
    ++m_Batches;
}

LRESULT CLogView::OnMeasureItem(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    MEASUREITEMSTRUCT* measure = (MEASUREITEMSTRUCT*)lParam;
    if (measure)
        measure->itemHeight = (UINT)LineHeight();
    return TRUE;
}

LRESULT CLogView::OnDrawItem(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    const DRAWITEMSTRUCT* draw = (const DRAWITEMSTRUCT*)lParam;
    if (!draw)
        return TRUE;
    bool selected = (draw->itemState & ODS_SELECTED) != 0;
    ::FillRect(draw->hDC, &draw->rcItem, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const wchar_t* line = draw->itemID == (UINT)-1 ? nullptr : GetLine((int)draw->itemID);
    if (line)
    {
        RECT text = draw->rcItem;
        text.left += 2;
        ::SetBkMode(draw->hDC, TRANSPARENT);
        ::SetTextColor(draw->hDC, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        // The closed box shows as much of the line as fits; the open list scrolls sideways instead.
        UINT flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX |
                     ((draw->itemState & ODS_COMBOBOXEDIT) ? DT_END_ELLIPSIS : 0);
        ::DrawTextW(draw->hDC, line, -1, &text, flags);
    }
    if (draw->itemState & ODS_FOCUS)
        ::DrawFocusRect(draw->hDC, &draw->rcItem);
    return TRUE;
}
