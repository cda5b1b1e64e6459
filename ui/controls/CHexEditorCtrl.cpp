// Hex editor control: window, font, painting, selection, caret, hit testing and scrolling.
#include "ui/controls/CHexEditorCtrl.h"
#include <stdio.h>

namespace
{
// The ASCII characters from space to tilde. GetSelectionText uses the same range, so copied
// characters match the painted ones.
bool IsPrintable(uint8_t b)
{
    return b >= 0x20 && b <= 0x7E;
}

// Narrows a 64-bit pixel position to an int. A 4 GB buffer has 2^28 rows, which at 16 pixels each
// is 2^32 and would not fit; such a position ends at 30000 or -30000 instead.
int ClampCoordinate(int64_t v)
{
    const int64_t limit = 30000;
    return (int)(v < -limit ? -limit : v > limit ? limit : v);
}

// The rectangle's left and right edges widened for hit testing.
bool InWidened(const RECT& area, POINT pt)
{
    RECT rc = area;
    rc.left -= 4;
    rc.right += 4;
    // Before the first paint an area is all zeros. Widening alone would make it 8 pixels wide, but
    // its bottom still equals its top, so nothing is hit.
    return rc.right > rc.left && rc.bottom > rc.top && ::PtInRect(&rc, pt) != FALSE;
}
}

CHexEditorCtrl::CHexEditorCtrl()
{
}

CHexEditorCtrl::~CHexEditorCtrl()
{
    // The window goes while this class's members still exist, because the messages sent during its
    // destruction reach handlers that use them.
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
}

HWND CHexEditorCtrl::Create(HWND parent, const RECT& rc, DWORD style, DWORD exStyle, UINT_PTR id)
{
    return CWindowImpl<CHexEditorCtrl>::Create(parent, rc, nullptr, style, exStyle, id);
}

LRESULT CHexEditorCtrl::OnCreate(UINT, WPARAM, LPARAM, BOOL&)
{
    LOGFONTW lf = {};
    ::GetObjectW(::GetStockObject(OEM_FIXED_FONT), sizeof(lf), &lf);
    // Takes the size of the stock fixed font but another face. The pitch must stay fixed:
    // painting, hit testing and the caret all place columns by multiples of one cell width.
    lstrcpynW(lf.lfFaceName, L"Lucida Console", LF_FACESIZE);
    lf.lfPitchAndFamily = FIXED_PITCH;
    lf.lfWeight = FW_BOLD;
    m_Font.CreateFontIndirect(&lf);
    {
        CClientDC dc(m_hWnd);
        CSelectObject font(dc, m_Font);
        TEXTMETRICW tm = {};
        if (::GetTextMetricsW(dc, &tm))
        {
            // Measured with the control's own font selected. The fallbacks keep both values above
            // zero, since they are used as divisors.
            m_RowHeight = tm.tmHeight > 0 ? tm.tmHeight : 16;
            m_CellWidth = tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 8;
        }
    }
    // The scroll bar is added here, so a host's style need not name it; SWP_FRAMECHANGED makes the
    // window work out its frame again.
    ModifyStyle(0, WS_VSCROLL, SWP_FRAMECHANGED);
    ::SetScrollPos(m_hWnd, SB_VERT, 0, TRUE);
    return 0;
}

void CHexEditorCtrl::SetData(uint8_t* buffer, uint32_t size)
{
    m_pData = buffer;
    m_Size = buffer ? size : 0;
    UndoList.clear();
    TopOffset = 0;
    DigitIndex = 0;
    if (m_hWnd)
    {
        ::SetScrollPos(m_hWnd, SB_VERT, 0, TRUE);
        RECT rc;
        GetClientRect(&rc);
        // The two posted messages run the usual handlers once the caller is back in its message
        // loop: WM_SIZE recomputes the scroll range for the new size, and WM_SETFOCUS creates the
        // caret if the control already had the focus while it had no data.
        PostMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
        PostMessage(WM_SETFOCUS, 0, 0);
    }
    // No position until the next paint: DoPaint sees this value and puts the caret on the first
    // byte, when the column areas are known.
    SelStart = SelEnd = kNoPosition;
    ShowCaretAsNeeded();
    Redraw();
}

void CHexEditorCtrl::SetNonPrintableChar(wchar_t c)
{
    NonPrintableChar = c;
    Redraw();
}

void CHexEditorCtrl::Redraw()
{
    if (m_hWnd)
        Invalidate(FALSE);
}

uint32_t CHexEditorCtrl::VisibleRows() const
{
    RECT rc = {};
    if (m_hWnd)
        ::GetClientRect(m_hWnd, &rc);
    // Division drops a partly visible row: a height of 100 with rows of 16 gives 6. Without a
    // window the height is 0, and so is the result.
    return m_RowHeight > 0 && rc.bottom > 0 ? (uint32_t)(rc.bottom / m_RowHeight) : 0;
}

void CHexEditorCtrl::DoPaint(HDC dc)
{
    RECT client;
    GetClientRect(&client);
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_WINDOW));
    CSelectObject font(dc, m_Font);
    ::SetBkMode(dc, OPAQUE);
    // The areas are measured again at each paint, from the first painted row; a left or right edge
    // of 0 means not measured yet. HitTest, OnSetCursor and UpdateCaretPos rely on the values left
    // here.
    HexArea = RECT{0, kTopMargin, 0, kTopMargin};
    CharArea = RECT{0, kTopMargin, 0, kTopMargin};

    // One more than the whole rows, so the cut-off row at the bottom is painted too.
    uint32_t rows = (uint32_t)(client.bottom / (m_RowHeight > 0 ? m_RowHeight : 1)) + 1;
    // SelEnd may lie before SelStart after a backward selection, so the two are put in order. For
    // a caret they are equal and no byte counts as selected.
    uint32_t lo = SelStart < SelEnd ? SelStart : SelEnd;
    uint32_t hi = SelStart < SelEnd ? SelEnd : SelStart;
    const COLORREF normalText = ::GetSysColor(COLOR_WINDOWTEXT), normalBack = ::GetSysColor(COLOR_WINDOW);
    const COLORREF activeText = ::GetSysColor(COLOR_HIGHLIGHTTEXT), activeBack = ::GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF passiveText = normalText, passiveBack = ::GetSysColor(COLOR_BTNFACE);
    // The selection shows in both columns: in highlight colours where the caret is, in the button
    // face colour in the other.
    auto colours = [&](bool selected, bool caretColumn) {
        ::SetTextColor(dc, !selected ? normalText : caretColumn ? activeText : passiveText);
        ::SetBkColor(dc, !selected ? normalBack : caretColumn ? activeBack : passiveBack);
    };

    for (uint32_t r = 0; r < rows; ++r)
    {
        // 64-bit, because the rows below a TopOffset near 4 GB would wrap to small offsets and
        // show the start of the buffer again.
        uint64_t p = (uint64_t)TopOffset + (uint64_t)kBytesPerRow * r;
        int y = kTopMargin + (int)r * m_RowHeight;
        int x = kLeftMargin;
        wchar_t text[16];
        if (p < m_Size)
        {
            colours(false, false);
            _snwprintf(text, 16, L"%08X  ", (unsigned)p);
            ::TextOutW(dc, x, y, text, 10);
        }
        // Eight digits and two blanks. With a cell of 8 the hex column starts at 3 + 80 = 83.
        x += 10 * m_CellWidth;

        if (!HexArea.left)
            HexArea.left = x;
        for (uint32_t k = 0; k < kBytesPerRow && p + k < m_Size; ++k)
        {
            uint32_t o = (uint32_t)(p + k);
            colours(o >= lo && o < hi, CaretInHex);
            // From the second cell on, the blank before the digits belongs to the cell, so a
            // selection is painted without gaps. A full row is 2 + 15 * 3 = 47 cells wide.
            int n = k ? _snwprintf(text, 16, L" %02X", m_pData[o]) : _snwprintf(text, 16, L"%02X", m_pData[o]);
            ::TextOutW(dc, x, y, text, n);
            x += n * m_CellWidth;
        }
        if (!HexArea.right)
            HexArea.right = x;

        x += 3 * m_CellWidth;
        if (!CharArea.left)
            CharArea.left = x;
        // Back to the measured column: a short last row has fewer hex cells, and its characters
        // would otherwise start too far left.
        x = CharArea.left;
        for (uint32_t k = 0; k < kBytesPerRow && p + k < m_Size; ++k)
        {
            uint32_t o = (uint32_t)(p + k);
            colours(o >= lo && o < hi, !CaretInHex);
            wchar_t c = IsPrintable(m_pData[o]) ? (wchar_t)m_pData[o] : NonPrintableChar;
            ::TextOutW(dc, x, y, &c, 1);
            x += m_CellWidth;
        }
        if (!CharArea.right)
            CharArea.right = x;
    }
    HexArea.bottom = CharArea.bottom = kTopMargin + (int)rows * m_RowHeight;
    // Places the first caret now that the areas are measured. Without data SetSelection returns
    // before its Redraw, so an empty control does not keep invalidating itself.
    if (SelStart == kNoPosition)
        SetSelection(0, 0);
}

// Afterwards SelStart is below the size and SelEnd at most equal to it. With 512 bytes, (600, 600)
// becomes a caret at 511, (500, 600) becomes 500 to 512, and an end of kNoPosition means up to the
// last byte.
void CHexEditorCtrl::SetSelection(uint32_t a, uint32_t b)
{
    if (!HasData())
        return;
    const uint32_t n = m_Size;
    if (b == kNoPosition)
        b = n;
    // Has to come before the limit on a range: a caret must stand on a byte, while the end of a
    // range may be one past the last.
    if (a == b && b >= n)
        b = n - 1;
    if (a != b && b > n)
        b = n;
    if (a >= n)
        a = n - 1;
    SelStart = a;
    SelEnd = b;
    // A new position starts with the high digit, so a half-typed byte is given up here.
    DigitIndex = 0;
    ShowCaretAsNeeded();
    // Before the caret is placed, because scrolling changes TopOffset, from which its row is
    // computed.
    EnsureVisible(b);
    if (a == b)
        UpdateCaretPos();
    Redraw();
}

void CHexEditorCtrl::EnsureVisible(uint32_t o)
{
    // A window too small for one row still shows the row it begins with.
    uint32_t v = VisibleRows();
    // Distance from the first row to the last whole one. With 10 rows and TopOffset 0 it is 144:
    // offset 150 is still on the last row and leaves the view alone, offset 160 moves TopOffset to
    // 160 - 144 = 16.
    uint64_t span = v > 1 ? (uint64_t)(v - 1) * kBytesPerRow : 0;
    uint32_t rowStart = o - o % kBytesPerRow;
    uint32_t top = TopOffset;
    if (o < TopOffset)
        top = rowStart;
    else if ((uint64_t)o > (uint64_t)TopOffset + span)
        top = (uint64_t)rowStart > span ? (uint32_t)(rowStart - span) : 0;
    if (top == TopOffset)
        return;
    TopOffset = top;
    if (m_hWnd)
        ::SetScrollPos(m_hWnd, SB_VERT, (int)(TopOffset / kBytesPerRow), TRUE);
    Redraw();
}

void CHexEditorCtrl::UpdateCaretPos()
{
    if (!m_hWnd || SelStart != SelEnd || SelEnd == kNoPosition)
        return;
    uint32_t o = SelEnd;
    // Signed, because the caret's row may be above the view.
    int64_t row = (int64_t)(o / kBytesPerRow) - (int64_t)(TopOffset / kBytesPerRow);
    int64_t y = row * m_RowHeight + kTopMargin;
    // Each hex byte takes three cells, and DigitIndex adds one once the high digit is typed:
    // offset 18 with DigitIndex 1 is 2 * 3 + 1 = 7 cells from the left. The character column
    // counts DigitIndex in pairs, as TypeCharacter adds 2 per byte.
    int64_t x = CaretInHex ? HexArea.left + (int64_t)(o % kBytesPerRow) * 3 * m_CellWidth + (int64_t)DigitIndex * m_CellWidth
                           : CharArea.left + (int64_t)(o % kBytesPerRow + DigitIndex / 2) * m_CellWidth;
    // Rows scrolled far away put the caret outside the window, never at a wrapped coordinate.
    ::SetCaretPos(ClampCoordinate(x), ClampCoordinate(y));
}

void CHexEditorCtrl::ShowCaretAsNeeded()
{
    // One show per hide: the caret is visible exactly while the control has it and nothing is selected.
    bool wanted = m_CaretCreated && SelStart == SelEnd && SelStart != kNoPosition;
    // ShowCaret and HideCaret calls add up in Windows, so a repeated one would need a second call
    // to undo it.
    if (wanted == m_CaretShown || !m_hWnd)
        return;
    if (wanted)
        ::ShowCaret(m_hWnd);
    else
        ::HideCaret(m_hWnd);
    m_CaretShown = wanted;
}

CHexEditorCtrl::Column CHexEditorCtrl::HitTest(POINT pt, uint32_t* offset) const
{
    Column column = kNoColumn;
    int64_t col = 0, row = 0;
    int cell = m_CellWidth > 0 ? m_CellWidth : 1, height = m_RowHeight > 0 ? m_RowHeight : 1;
    if (InWidened(HexArea, pt))
    {
        column = kHexColumn;
        // The 6 pixels give the gap before a byte partly to that byte. With the area at 83 and a
        // cell of 8, byte 1 is drawn from 107 but is hit from 101.
        col = (pt.x - (HexArea.left - 6)) / (3 * cell);
        row = (pt.y - (HexArea.top - 2)) / height;
    }
    else if (InWidened(CharArea, pt))
    {
        column = kCharColumn;
        col = (pt.x - CharArea.left) / cell;
        row = (pt.y - CharArea.top) / height;
    }
    else
        return kNoColumn;
    if (col < 0)
        col = 0;
    if (col > 15)
        col = 15;
    if (row < 0)
        row = 0;
    // The offset may lie past the data, as the areas include blank rows; SetSelection limits it.
    // The cap stays one below kNoPosition, so that callers can add 1 without wrapping to 0.
    uint64_t o = (uint64_t)TopOffset + (uint64_t)col + (uint64_t)row * kBytesPerRow;
    if (offset)
        *offset = o > 0xFFFFFFFEull ? 0xFFFFFFFEu : (uint32_t)o;
    return column;
}

void CHexEditorCtrl::UpdateScrollRange()
{
    if (!m_hWnd)
        return;
    // The highest first row. 520 bytes and 10 visible rows give 32 - 10 + 1 = 23, so rows 23 to 32
    // show and the last holds the 8 remaining bytes. Data shorter than the view gives a range of
    // 0.
    int top = (int)(m_Size / kBytesPerRow) - (int)VisibleRows() + 1;
    ::SetScrollRange(m_hWnd, SB_VERT, 0, top > 0 ? top : 0, TRUE);
}

LRESULT CHexEditorCtrl::OnSize(UINT, WPARAM, LPARAM, BOOL&)
{
    UpdateScrollRange();
    return 0;
}

// Works in rows, not bytes: even a 4 GB buffer has 2^28 rows, which fits the scroll bar's int.
bool CHexEditorCtrl::ScrollToLine(int line)
{
    int low = 0, high = 0;
    ::GetScrollRange(m_hWnd, SB_VERT, &low, &high);
    if (line > high)
        line = high;
    if (line < low)
        line = low;
    // The bar's position alone does not decide, since painting goes by TopOffset; both must
    // already match for the call to do nothing.
    if (line == ::GetScrollPos(m_hWnd, SB_VERT) && (uint32_t)line * kBytesPerRow == TopOffset)
        return false;
    ::SetScrollPos(m_hWnd, SB_VERT, line, TRUE);
    TopOffset = (uint32_t)line * kBytesPerRow;
    UpdateCaretPos();
    Redraw();
    return true;
}

void CHexEditorCtrl::ScrollLines(int delta)
{
    int line = (int)(TopOffset / kBytesPerRow);
    if (delta < 0 && line == 0)
        return;
    ScrollToLine(line + delta);
}

LRESULT CHexEditorCtrl::OnVScroll(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    int line = (int)(TopOffset / kBytesPerRow);
    int page = (int)VisibleRows();
    switch (LOWORD(wParam))
    {
    case SB_LINEUP: line = line > 0 ? line - 1 : 0; break;
    // May step past the end, as may a page down; ScrollToLine limits the row to the range.
    case SB_LINEDOWN: ++line; break;
    case SB_PAGEUP: line = page < line ? line - page : 0; break;
    case SB_PAGEDOWN: line += page; break;
    case SB_TOP: line = 0; break;
    case SB_BOTTOM:
    {
        int low = 0, high = 0;
        ::GetScrollRange(m_hWnd, SB_VERT, &low, &high);
        line = high;
        break;
    }
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
    {
        SCROLLINFO si = {sizeof(si), SIF_TRACKPOS};
        // The message carries 16 bits of the thumb's position, enough for 65536 rows or 1 MB of
        // data; the scroll information has the full value.
        line = ::GetScrollInfo(m_hWnd, SB_VERT, &si) ? si.nTrackPos : HIWORD(wParam);
        break;
    }
    default: return 0;
    }
    ScrollToLine(line);
    return 0;
}

LRESULT CHexEditorCtrl::OnMouseWheel(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    int delta = (short)HIWORD(wParam);
    int notches = delta / WHEEL_DELTA;
    // Two rows per notch: a delta of 240 is two notches and scrolls four rows.
    int n = (notches < 0 ? -notches : notches) * 2;
    for (int i = 0; i < n; ++i)
        ScrollLines(delta > 0 ? -1 : 1);
    return 0;
}

LRESULT CHexEditorCtrl::OnSetFocus(UINT, WPARAM, LPARAM, BOOL&)
{
    // SetData posts this notice too: only a control that really has the focus may take the thread's caret.
    if (!HasData() || ::GetFocus() != m_hWnd || m_CaretCreated)
        return 0;
    ::CreateCaret(m_hWnd, nullptr, 2, m_RowHeight - 2 > 1 ? m_RowHeight - 2 : 1);
    // A new caret starts hidden, so the flag is cleared first; ShowCaretAsNeeded then sees a
    // difference and shows it once.
    m_CaretCreated = true;
    m_CaretShown = false;
    UpdateCaretPos();
    ShowCaretAsNeeded();
    return 0;
}

LRESULT CHexEditorCtrl::OnKillFocus(UINT, WPARAM, LPARAM, BOOL&)
{
    if (m_CaretCreated)
    {
        ::HideCaret(m_hWnd);
        ::DestroyCaret();
    }
    // The caret is shared by the windows of a thread, so it is given up with the focus; cleared
    // flags let the next WM_SETFOCUS create it again.
    m_CaretCreated = m_CaretShown = false;
    return 0;
}

LRESULT CHexEditorCtrl::OnSetCursor(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    // Both right edges are 0 until the first paint. Then, and outside the client area or over a
    // child window, the default handling sets the cursor.
    if ((HWND)wParam != m_hWnd || LOWORD(lParam) != HTCLIENT || (!HexArea.right && !CharArea.right))
    {
        bHandled = FALSE;
        return 0;
    }
    POINT pt;
    ::GetCursorPos(&pt);
    ScreenToClient(&pt);
    bool over = InWidened(HexArea, pt) || InWidened(CharArea, pt);
    ::SetCursor(::LoadCursorW(nullptr, over ? IDC_IBEAM : IDC_ARROW));
    return TRUE;
}

LRESULT CHexEditorCtrl::OnGetDlgCode(UINT, WPARAM, LPARAM, BOOL&)
{
    // Inside a dialog the arrows and the typed characters are the editor's, not the dialog's.
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
}
