// Hex editor control: keys, typed digits and characters, the mouse, undo, copy and the column switch.
#include "ui/controls/CHexEditorCtrl.h"
#include "app/CApp.h"
#include "engine/base/CLanguages.h"
#include "engine/base/StringIds.h"
#include "winlib/CWaitCursor.h"
#include <stdio.h>
#include <string.h>

BOOL(WINAPI* g_pfnHexEditorDragDetect)(HWND, POINT) = ::DragDetect;

BOOL HexEditorPutClipboardText(HWND owner, const char* text, size_t bytes)
{
    // Another program (a clipboard viewer, the system's own clipboard keeper) may hold the clipboard for a
    // moment after each change: a few short tries before the copy gives up.
    bool open = false;
    // Ten tries 20 ms apart, so a clipboard that stays busy holds the calling thread for about a
    // fifth of a second.
    for (int attempt = 0; attempt < 10 && !(open = ::OpenClipboard(owner) != FALSE); ++attempt)
        ::Sleep(20);
    if (!open)
        return FALSE;
    BOOL placed = FALSE;
    // SetClipboardData needs a movable block. An empty text still asks for one byte, because a
    // movable block of size 0 has no memory to lock.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes ? bytes : 1);
    if (block)
    {
        char* p = (char*)::GlobalLock(block);
        if (p)
        {
            memcpy(p, text, bytes);
            ::GlobalUnlock(block);
        }
        ::EmptyClipboard();
        // The clipboard owns the block once it took it.
        placed = p && ::SetClipboardData(CF_TEXT, block) != nullptr;
        // The block is freed here only if the clipboard did not take it; freeing one it owns would
        // destroy the copied text.
        if (!placed)
            ::GlobalFree(block);
    }
    ::CloseClipboard();
    return placed;
}

BOOL (*g_pfnHexEditorPutClipboardText)(HWND, const char*, size_t) = HexEditorPutClipboardText;

namespace
{
const UINT kErrorCaption = 133;  // "Error"

// The value 0 to 15 of a hex digit in either case, or -1: 'b' gives 11 and 'g' gives -1.
int HexDigitValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return -1;
}

POINT PointOf(LPARAM lParam)
{
    // The casts keep the sign: with the mouse captured, a point above the window has a negative y,
    // and DragTo scrolls up on that.
    POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    return pt;
}
}

LRESULT CHexEditorCtrl::OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
{
    // During a drag a key press ends the drag and does nothing else.
    if (::GetCapture() == m_hWnd)
    {
        ::ReleaseCapture();
        return 0;
    }
    const bool ctrl = ::GetKeyState(VK_CONTROL) < 0, shift = ::GetKeyState(VK_SHIFT) < 0;
    const uint32_t s = SelStart, e = SelEnd, n = m_Size, page = VisibleRows() * kBytesPerRow;
    // With Shift the old start stays as the anchor and only the end moves; otherwise both go to
    // the new place. SetSelection limits what runs past the data.
    auto select = [&](uint32_t a, uint32_t b) { SetSelection(shift ? s : a, b); };
    switch (wParam)
    {
    case VK_PRIOR:
        if (ctrl)
            SendMessage(WM_VSCROLL, SB_PAGEUP, 0);
        else if (e < page)
            select(0, 0);
        else
            select(e - page, e - page);
        break;
    case VK_NEXT:
        if (ctrl)
            SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
        else
            select(e + page, e + page);
        break;
    case VK_END:
        // The plain key goes to the last byte, n - 1; with Shift the end is exclusive and must be
        // n to include that byte. Within a row, offset 18 goes to 18 | 15 = 31, or to 32 with
        // Shift.
        if (ctrl)
            shift ? SetSelection(s, n) : SetSelection(n - 1, n - 1);
        else
            shift ? SetSelection(s, (e | 15) + 1) : SetSelection(e | 15, e | 15);
        break;
    case VK_HOME:
        if (ctrl)
            select(0, 0);
        else
            select(e - e % kBytesPerRow, e - e % kBytesPerRow);
        break;
    case VK_LEFT:
        if (e >= 1)
            select(e - 1, e - 1);
        break;
    case VK_UP:
        if (ctrl)
            SendMessage(WM_VSCROLL, SB_LINEUP, 0);
        else if (e >= kBytesPerRow)
            select(e - kBytesPerRow, e - kBytesPerRow);
        break;
    case VK_RIGHT:
        // The start n - 1 passes, so that Shift can extend the selection over the last byte;
        // without Shift, SetSelection brings the caret back to n - 1. The 64-bit sum keeps
        // kNoPosition from wrapping to 0 and passing.
        if ((uint64_t)s + 1 <= n)
            select(e + 1, e + 1);
        break;
    case VK_DOWN:
        if (ctrl)
            SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
        else if ((uint64_t)s + kBytesPerRow <= n)
            select(e + kBytesPerRow, e + kBytesPerRow);
        break;
    case VK_DELETE:
        // Two zero digits through the typing path: the byte becomes 00 and the caret moves on.
        if (CaretInHex && HasData())
        {
            // Makes the first zero the high digit even if half a byte was typed before.
            DigitIndex = 0;
            PostMessage(WM_CHAR, L'0', 0);
            PostMessage(WM_CHAR, L'0', 0);
        }
        break;
    case VK_F6:
        PostMessage(WM_COMMAND, MAKEWPARAM(ID_NEXT_PANE, 0), 0);
        break;
    default:
        bHandled = FALSE;
        break;
    }
    return 0;
}

void CHexEditorCtrl::WriteByte(uint32_t offset, uint8_t value)
{
    // Every write is checked here: offsets come from clicks, keys and typing.
    if (!HasData() || offset >= m_Size)
        return;
    // The old value is saved before it is overwritten, one entry per write, so a byte typed as two
    // hex digits leaves two entries.
    UndoList.push_back(UndoEntry{offset, m_pData[offset]});
    m_pData[offset] = value;
}

// OnChar has made sure that there is data and that SelStart is inside it. Typing A then 5 over 3C
// gives AC, then A5, and the caret moves to the next byte; after the last byte SetSelection keeps
// it there.
void CHexEditorCtrl::TypeHexDigit(int d)
{
    uint32_t o = SelStart;
    uint8_t old = m_pData[o];
    WriteByte(o, (DigitIndex % 2 == 0) ? (uint8_t)((d << 4) | (old & 0x0F)) : (uint8_t)((old & 0xF0) | d));
    ++DigitIndex;
    if (DigitIndex >= 2)
        SetSelection(o + 1, o + 1);
    else
        UpdateCaretPos();
}

void CHexEditorCtrl::TypeCharacter(wchar_t c)
{
    uint32_t o = SelStart;
    // Low byte first: U+4E2D typed at offset 10 writes 2D there and 4E at 11, and the caret goes
    // to 12. A character whose high byte is zero writes one byte.
    uint8_t bytes[2] = {(uint8_t)(c & 0xFF), (uint8_t)((c >> 8) & 0xFF)};
    int count = bytes[1] ? 2 : 1;
    for (int i = 0; i < count; ++i)
    {
        uint64_t at = (uint64_t)o + DigitIndex / 2;
        // A wide character typed at the last byte keeps its low byte only: nothing goes past the buffer.
        if (at >= m_Size)
            break;
        WriteByte((uint32_t)at, bytes[i]);
        // Two digits per byte, so DigitIndex / 2 is the number of bytes written so far.
        DigitIndex += 2;
    }
    uint64_t next = (uint64_t)o + DigitIndex / 2;
    SetSelection((uint32_t)(next < m_Size ? next : m_Size - 1), (uint32_t)(next < m_Size ? next : m_Size - 1));
}

LRESULT CHexEditorCtrl::OnChar(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    wchar_t c = (wchar_t)wParam;
    // Before the first paint no caret is placed, so there is no byte to type into.
    if (c < 0x20 || !HasData() || SelStart >= m_Size)
        return 0;
    // Only a range is collapsed to its start. Doing this for a plain caret too would reset
    // DigitIndex between the two digits of a byte.
    if (SelStart != SelEnd)
        SetSelection(SelStart, SelStart);
    if (CaretInHex)
    {
        int d = HexDigitValue(c);
        if (d < 0)
            return 0;
        TypeHexDigit(d);
    }
    else
        TypeCharacter(c);
    // The first hex digit changes the byte but only moves the caret, so the repaint is asked for
    // here.
    Redraw();
    return 0;
}

LRESULT CHexEditorCtrl::OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    // Taking the focus first lets OnSetFocus create the caret that SetSelection then places.
    SetFocus();
    POINT pt = PointOf(lParam);
    uint32_t o = 0;
    Column column = HitTest(pt, &o);
    if (column == kNoColumn)
        return 0;
    // Set before SetSelection, which places the caret in the column this names.
    CaretInHex = column == kHexColumn;
    SetSelection(o, o);
    POINT screen = pt;
    ClientToScreen(&screen);
    // DragDetect wants screen coordinates and waits until the mouse moves away or the button is
    // released. The capture, and with it the handling of mouse moves, starts only for a real drag.
    if (g_pfnHexEditorDragDetect(m_hWnd, screen))
        ::SetCapture(m_hWnd);
    return 0;
}

void CHexEditorCtrl::DragTo(POINT pt)
{
    RECT client;
    GetClientRect(&client);
    // Scrolls one row per mouse message outside the top or bottom, before the hit test, so that
    // the offset found belongs to the new view.
    if (pt.y < 0 && TopOffset > 0)
        ScrollLines(-1);
    else if (pt.y > client.bottom)
        ScrollLines(1);
    uint32_t o = 0;
    Column column = HitTest(pt, &o);
    if (column == kNoColumn || (column == kHexColumn) != CaretInHex)
        return;
    // The end is exclusive, so pressing at 4 and dragging to 9 gives 4 to 10. Offset 0 stays 0, so
    // that a backward drag from 5 takes in the first byte.
    SetSelection(SelStart, o == 0 ? 0 : o + 1);
}

LRESULT CHexEditorCtrl::OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    if (::GetCapture() == m_hWnd)
        DragTo(PointOf(lParam));
    return 0;
}

LRESULT CHexEditorCtrl::OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    if (::GetCapture() == m_hWnd)
    {
        // The release point counts as the last move, and must do so before the capture is given
        // up.
        DragTo(PointOf(lParam));
        ::ReleaseCapture();
    }
    return 0;
}

LRESULT CHexEditorCtrl::OnLButtonDblClk(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    uint32_t o = 0;
    Column column = HitTest(PointOf(lParam), &o);
    if (column == kNoColumn)
        return 0;
    CaretInHex = column == kHexColumn;
    SetSelection(o, o + 1);
    return 0;
}

LRESULT CHexEditorCtrl::OnEditUndo(WORD, WORD, HWND, BOOL&)
{
    if (UndoList.empty())
        return 0;
    uint32_t g0 = UndoList.back().Offset;
    // Undoes the whole run of writes to one offset, newest first, so the oldest value is the one
    // left. Typing A and 5 over 3C saved 3C and AC: AC goes back first, then 3C. A wide character
    // wrote two offsets and takes two undos.
    while (!UndoList.empty() && UndoList.back().Offset == g0)
    {
        // Written directly, not through WriteByte, which would record the undo as a new entry.
        if (m_pData && g0 < m_Size)
            m_pData[g0] = UndoList.back().OldValue;
        UndoList.pop_back();
    }
    SetSelection(g0, g0);
    Redraw();
    return 0;
}

LRESULT CHexEditorCtrl::OnNextPane(WORD, WORD, HWND, BOOL&)
{
    CaretInHex = !CaretInHex;
    UpdateCaretPos();
    Redraw();
    return 0;
}

std::wstring CHexEditorCtrl::GetSelectionText() const
{
    std::wstring text;
    if (!HasData())
        return text;
    uint32_t a = SelStart < SelEnd ? SelStart : SelEnd;
    uint32_t b = SelStart < SelEnd ? SelEnd : SelStart;
    if (b > m_Size)
        b = m_Size;
    if (a >= b)
        return text;
    // Three characters per byte in hex, plus two for the line end after each 16 bytes, which is an
    // eighth of the count.
    text.reserve((size_t)(b - a) * (CaretInHex ? 3 : 1) + (b - a) / 8 + 2);
    for (uint32_t o = a; o < b; ++o)
    {
        uint8_t byte = m_pData[o];
        if (CaretInHex)
        {
            wchar_t cell[4];
            _snwprintf(cell, 4, L"%02X ", byte);
            text.append(cell, 3);
            // Lines are counted from the start of the selection, not from the rows on screen: a
            // copy starting at offset 4 breaks after offset 19.
            if ((o - a + 1) % kBytesPerRow == 0)
                text += L"\r\n";
        }
        else
            text += (byte >= 0x20 && byte <= 0x7E) ? (wchar_t)byte : NonPrintableChar;
    }
    return text;
}

void CHexEditorCtrl::CopySelection()
{
    uint32_t a = SelStart < SelEnd ? SelStart : SelEnd;
    uint32_t b = SelStart < SelEnd ? SelEnd : SelStart;
    // A caret, or no position at all, has nothing to copy and leaves the clipboard as it was.
    if (!HasData() || a >= b)
        return;
    // Exactly 65536 bytes are still copied without a question.
    if (b - a > kLargeCopyBytes)
    {
        // The question's texts are the built-in ones, never a language file's.
        if (g_pfnMessageBoxW(m_hWnd, GetBuiltInString(IDS_LARGE_COPY_QUESTION), GetBuiltInString(kErrorCaption),
                             MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
    }
    CWaitCursor wait;
    std::wstring text = GetSelectionText();
    // The first call only measures. The length takes in the terminating zero, so the converted
    // text carries the one that CF_TEXT needs.
    int bytes = ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), (int)text.size() + 1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return;
    std::string ansi((size_t)bytes, '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), (int)text.size() + 1, &ansi[0], bytes, nullptr, nullptr);
    g_pfnHexEditorPutClipboardText(m_hWnd, ansi.c_str(), ansi.size());
}

LRESULT CHexEditorCtrl::OnEditCopy(WORD, WORD, HWND, BOOL&)
{
    CopySelection();
    return 0;
}
