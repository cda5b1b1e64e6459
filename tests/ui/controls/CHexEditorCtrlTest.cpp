// The hex editor control: its layout, keys, typing at the edges, undo, the mouse, scrolling and copying.
#include <gtest/gtest.h>
#include "tests/harness/CWindowTestHarness.h"
#include "ui/controls/CHexEditorCtrl.h"
#include "engine/base/CLanguages.h"
#include "engine/base/StringIds.h"
#include <string>
#include <vector>

using namespace harness;

namespace
{
const uint32_t kSize = 512;
const uint32_t kRows = 8;           // whole rows the test window shows
const uint32_t kPage = kRows * 16;
const uint8_t kGuard = 0xA5;        // the byte after the buffer, which nothing may touch

class CHexEditorCtrlTest : public CWindowTest
{
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        m_Bytes.assign(kSize + 1, 0);
        SetUpBytes();
        m_Host = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 40, 40, 700, 400,
                                   nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(m_Host);
        RECT rc = {0, 0, 600, 200};
        ASSERT_TRUE(m_Hex.Create(m_Host, rc, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                 WS_EX_CLIENTEDGE));
        SetClientRows(kRows);
        m_Hex.SetData(m_Bytes.data(), kSize);
        m_Hex.SetFocus();
        PumpIdle();
        ::UpdateWindow(m_Hex);
        PumpIdle();
    }
    void TearDown() override
    {
        SetKeys(false, false);
        if (m_Host)
            ::DestroyWindow(m_Host);
        CWindowTest::TearDown();
    }

    // The same bytes every time; the guard after the buffer.
    void SetUpBytes()
    {
        for (uint32_t i = 0; i < kSize; ++i)
            m_Bytes[i] = (uint8_t)(i * 7 + 1);
        m_Bytes[kSize] = kGuard;
    }

    // Sizes the control so its client area shows exactly this many whole rows (and part of one more).
    void SetClientRows(uint32_t rows)
    {
        RECT window, client;
        ::GetWindowRect(m_Hex, &window);
        ::GetClientRect(m_Hex, &client);
        int extra = (window.bottom - window.top) - client.bottom;
        int height = (int)rows * m_Hex.RowHeight() + m_Hex.RowHeight() / 2 + extra;
        ::SetWindowPos(m_Hex, nullptr, 0, 0, window.right - window.left, height, SWP_NOMOVE | SWP_NOZORDER);
        PumpIdle();
    }

    static void SetKeys(bool ctrl, bool shift)
    {
        BYTE keys[256];
        ::GetKeyboardState(keys);
        keys[VK_CONTROL] = ctrl ? 0x80 : 0;
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        ::SetKeyboardState(keys);
    }

    void Key(UINT vk, bool ctrl = false, bool shift = false)
    {
        SetKeys(ctrl, shift);
        ::SendMessageW(m_Hex, WM_KEYDOWN, vk, 1);
        SetKeys(false, false);
        PumpIdle();
    }

    void Type(const std::wstring& text)
    {
        for (wchar_t c : text)
            ::SendMessageW(m_Hex, WM_CHAR, c, 1);
        PumpIdle();
    }

    // The middle of a byte's cell in a column, in client coordinates (the byte must be on screen).
    POINT CellPoint(uint32_t offset, bool hex)
    {
        uint32_t row = (offset - m_Hex.TopOffset) / 16, col = offset % 16;
        int cell = m_Hex.CellWidth();
        POINT pt;
        pt.x = hex ? m_Hex.HexArea.left + (int)col * 3 * cell + cell : m_Hex.CharArea.left + (int)col * cell + cell / 2;
        pt.y = m_Hex.HexArea.top + (int)row * m_Hex.RowHeight() + m_Hex.RowHeight() / 2;
        return pt;
    }

    static BOOL RecordClipboard(HWND owner, const char* text, size_t bytes)
    {
        s_ClipboardOwner = owner;
        s_Clipboard.assign(text, bytes);
        return TRUE;
    }
    static std::string s_Clipboard;
    static HWND s_ClipboardOwner;

    static BOOL WINAPI Dragging(HWND, POINT) { return TRUE; }
    static BOOL WINAPI NotDragging(HWND, POINT) { return FALSE; }

    // A press that the drag test takes for the start of a drag.
    void PressAndDrag(POINT pt)
    {
        g_pfnHexEditorDragDetect = Dragging;
        ::SendMessageW(m_Hex, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        g_pfnHexEditorDragDetect = ::DragDetect;
        PumpIdle();
    }
    void Click(POINT pt)
    {
        g_pfnHexEditorDragDetect = NotDragging;
        ::SendMessageW(m_Hex, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        ::SendMessageW(m_Hex, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
        g_pfnHexEditorDragDetect = ::DragDetect;
        PumpIdle();
    }

    std::vector<uint8_t> m_Bytes;
    CHexEditorCtrl m_Hex;
    HWND m_Host = nullptr;
};

std::string CHexEditorCtrlTest::s_Clipboard;
HWND CHexEditorCtrlTest::s_ClipboardOwner = nullptr;

// The clipboard itself: what the default entry point puts there can be read back as text. It runs in a
// process of its own (the test below starts it), because under Wine an earlier window test of this
// process can leave the process without a usable window station, and then no clipboard opens.
TEST(CHexEditorClipboard, DISABLED_TheDefaultEntryPutsTheTextOnTheClipboard)
{
    HWND owner = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(HexEditorPutClipboardText(owner, "41 42 ", 7));
    ASSERT_TRUE(::OpenClipboard(owner));
    HANDLE data = ::GetClipboardData(CF_TEXT);
    std::string got = data ? (const char*)::GlobalLock(data) : "";
    if (data)
        ::GlobalUnlock(data);
    ::CloseClipboard();
    EXPECT_EQ("41 42 ", got);
    ::DestroyWindow(owner);
}

TEST(CHexEditorClipboard, TheDefaultEntryWorksInAFreshProcess)
{
    wchar_t exe[MAX_PATH] = L"";
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring command = std::wstring(L"\"") + exe +
                           L"\" --gtest_also_run_disabled_tests"
                           L" --gtest_filter=CHexEditorClipboard.DISABLED_TheDefaultEntryPutsTheTextOnTheClipboard";
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    DWORD wait = ::WaitForSingleObject(pi.hProcess, harness::kWatchdogMs);
    DWORD code = 1;
    ::GetExitCodeProcess(pi.hProcess, &code);
    if (wait != WAIT_OBJECT_0)
        ::TerminateProcess(pi.hProcess, 1);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    EXPECT_EQ((DWORD)WAIT_OBJECT_0, wait) << "the clipboard test ended";
    EXPECT_EQ(0u, code) << "the clipboard test passed in its own process";
}

TEST_F(CHexEditorCtrlTest, LayoutOfA512ByteBufferAndTheFirstCaret)
{
    EXPECT_EQ(kRows, m_Hex.VisibleRows());
    const int cell = m_Hex.CellWidth();
    // Offsets take ten cells; a full hex row is 16 two-digit cells with single blanks between them; the
    // characters start three cells after the last hex cell.
    EXPECT_EQ(CHexEditorCtrl::kLeftMargin + 10 * cell, m_Hex.HexArea.left);
    EXPECT_EQ(m_Hex.HexArea.left + 47 * cell, m_Hex.HexArea.right);
    EXPECT_EQ(m_Hex.HexArea.right + 3 * cell, m_Hex.CharArea.left);
    EXPECT_EQ(m_Hex.CharArea.left + 16 * cell, m_Hex.CharArea.right);
    EXPECT_EQ(CHexEditorCtrl::kTopMargin, m_Hex.HexArea.top);
    EXPECT_EQ(CHexEditorCtrl::kTopMargin + (int)(kRows + 1) * m_Hex.RowHeight(), m_Hex.HexArea.bottom);
    // The first paint places the caret in front of byte 0, in the hex column.
    EXPECT_EQ(0u, m_Hex.SelStart);
    EXPECT_EQ(0u, m_Hex.SelEnd);
    EXPECT_TRUE(m_Hex.CaretInHex);
    // 32 rows: the range ends one row past the last full page.
    int low = -1, high = -1;
    ::GetScrollRange(m_Hex, SB_VERT, &low, &high);
    EXPECT_EQ(0, low);
    EXPECT_EQ(32 - (int)kRows + 1, high);
    wchar_t cls[64] = L"";
    ::GetClassNameW(m_Hex, cls, 64);
    EXPECT_STREQ(L"WTL_HexEditor", cls);
    EXPECT_TRUE(::GetWindowLongPtrW(m_Hex, GWL_STYLE) & WS_VSCROLL);
    m_Hex.SetSelection(20, 40);
    ::UpdateWindow(m_Hex);
    EXPECT_TRUE(SaveScreenshot(m_Host));
}

TEST_F(CHexEditorCtrlTest, KeysMoveTheCaretAndSelectionWithinTheData)
{
    const struct
    {
        uint32_t From;
        UINT Key;
        bool Ctrl, Shift;
        uint32_t Start, End;
    } cases[] = {
        {0, VK_LEFT, false, false, 0, 0},          // nothing before byte 0
        {5, VK_LEFT, false, false, 4, 4},
        {5, VK_RIGHT, false, false, 6, 6},
        {511, VK_RIGHT, false, false, 511, 511},   // the caret stays on the last byte
        {5, VK_RIGHT, false, true, 5, 6},          // Shift keeps the anchor
        {10, VK_UP, false, false, 10, 10},         // first row: nothing
        {20, VK_UP, false, false, 4, 4},
        {495, VK_DOWN, false, false, 511, 511},
        {500, VK_DOWN, false, false, 500, 500},    // the anchor in the last 16 bytes: nothing
        {37, VK_HOME, false, false, 32, 32},
        {300, VK_HOME, true, false, 0, 0},
        {37, VK_HOME, false, true, 37, 32},
        {37, VK_END, false, false, 47, 47},        // the last byte of the caret's row
        {37, VK_END, false, true, 37, 48},         // up to and including it
        {37, VK_END, true, false, 511, 511},
        {37, VK_END, true, true, 37, 512},
        {100, VK_PRIOR, false, false, 0, 0},       // less than a page: the first byte
        {300, VK_PRIOR, false, false, 300 - kPage, 300 - kPage},
        {100, VK_NEXT, false, false, 100 + kPage, 100 + kPage},
        {450, VK_NEXT, false, false, 511, 511},    // past the end: the last byte
        {300, VK_NEXT, false, true, 300, 300 + kPage},
    };
    for (const auto& c : cases)
    {
        m_Hex.SetSelection(c.From, c.From);
        Key(c.Key, c.Ctrl, c.Shift);
        EXPECT_EQ(c.Start, m_Hex.SelStart) << "from " << c.From << " key " << c.Key << " ctrl " << c.Ctrl
                                           << " shift " << c.Shift;
        EXPECT_EQ(c.End, m_Hex.SelEnd) << "from " << c.From << " key " << c.Key << " ctrl " << c.Ctrl
                                       << " shift " << c.Shift;
        // The moving end is always on screen.
        uint32_t end = m_Hex.SelEnd < kSize ? m_Hex.SelEnd : kSize - 1;
        EXPECT_LE(m_Hex.TopOffset, end);
        EXPECT_LT(end, m_Hex.TopOffset + kRows * 16);
        EXPECT_EQ(0u, m_Hex.TopOffset % 16);
    }
}

TEST_F(CHexEditorCtrlTest, CtrlKeysScrollWithoutMovingTheCaret)
{
    const struct
    {
        uint32_t Top;
        UINT Key;
        uint32_t TopAfter;
    } cases[] = {
        {0, VK_DOWN, 16},
        {64, VK_UP, 48},
        {0, VK_UP, 0},
        {0, VK_NEXT, kPage},
        {kPage + 32, VK_PRIOR, 32},
        {32, VK_PRIOR, 0},
        {(32 - kRows) * 16, VK_NEXT, (32 - kRows + 1) * 16},  // the end of the scroll range
    };
    for (const auto& c : cases)
    {
        m_Hex.SetSelection(c.Top, c.Top);
        ::SendMessageW(m_Hex, WM_VSCROLL, SB_TOP, 0);
        for (uint32_t i = 0; i < c.Top / 16; ++i)
            ::SendMessageW(m_Hex, WM_VSCROLL, SB_LINEDOWN, 0);
        ASSERT_EQ(c.Top, m_Hex.TopOffset);
        Key(c.Key, true, false);
        EXPECT_EQ(c.TopAfter, m_Hex.TopOffset) << "top " << c.Top << " key " << c.Key;
        EXPECT_EQ(c.Top, m_Hex.SelEnd);
        EXPECT_EQ((int)(c.TopAfter / 16), ::GetScrollPos(m_Hex, SB_VERT));
    }
}

TEST_F(CHexEditorCtrlTest, TypingOverwritesBytesAndNeverPassesTheEnd)
{
    const struct
    {
        uint32_t At;
        bool Hex;
        const wchar_t* Typed;
        uint32_t Changed;      // first byte written
        std::vector<uint8_t> Bytes;
        uint32_t Caret;
        uint32_t Digit;
    } cases[] = {
        {0, true, L"41", 0, {0x41}, 1, 0},
        {0, true, L"a", 0, {(uint8_t)(0xA0 | (m_Bytes[0] & 0x0F))}, 0, 1},  // the high digit, then the caret waits
        {7, true, L"zZ-4f", 7, {0x4F}, 8, 0},                                // other characters are ignored
        {511, true, L"1234", 511, {0x34}, 511, 0},                           // the last byte is typed again
        {511, true, L"123", 511, {0x3 << 4 | 0x2}, 511, 1},
        {5, false, L"A", 5, {0x41}, 6, 0},
        {10, false, L"\x0441", 10, {0x41, 0x04}, 12, 0},                     // a wide character: low byte first
        {511, false, L"\x0441", 511, {0x41}, 511, 0},                        // only its low byte fits
        {511, false, L"xy", 511, {'y'}, 511, 0},
        {3, false, L"\t\r", 3, {(uint8_t)(3 * 7 + 1)}, 3, 0},                // control characters are ignored
    };
    for (const auto& c : cases)
    {
        SetUpBytes();
        if (m_Hex.CaretInHex != c.Hex)
            ::SendMessageW(m_Hex, WM_COMMAND, ID_NEXT_PANE, 0);
        m_Hex.SetSelection(c.At, c.At);
        Type(c.Typed);
        for (size_t i = 0; i < c.Bytes.size(); ++i)
            EXPECT_EQ(c.Bytes[i], m_Bytes[c.Changed + i]) << "at " << c.At << " typed " << i;
        EXPECT_EQ(kGuard, m_Bytes[kSize]) << "at " << c.At;
        EXPECT_EQ(c.Caret, m_Hex.SelStart) << "at " << c.At;
        EXPECT_EQ(c.Caret, m_Hex.SelEnd) << "at " << c.At;
        EXPECT_EQ(c.Digit, m_Hex.DigitIndex) << "at " << c.At;
    }
}

TEST_F(CHexEditorCtrlTest, UndoGivesTheByteBackAndTypingCollapsesASelection)
{
    uint8_t before = m_Bytes[0];
    Type(L"41");
    EXPECT_EQ(0x41, m_Bytes[0]);
    EXPECT_EQ(1u, m_Hex.SelEnd);
    ASSERT_EQ(2u, m_Hex.UndoList.size());
    EXPECT_EQ(0u, m_Hex.UndoList[0].Offset);
    EXPECT_EQ(0u, m_Hex.UndoList[1].Offset);
    ::SendMessageW(m_Hex, WM_COMMAND, ID_EDIT_UNDO, 0);
    EXPECT_EQ(before, m_Bytes[0]);
    EXPECT_EQ(0u, m_Hex.SelEnd);
    EXPECT_TRUE(m_Hex.UndoList.empty());
    ::SendMessageW(m_Hex, WM_COMMAND, ID_EDIT_UNDO, 0);  // nothing left: nothing happens
    EXPECT_EQ(before, m_Bytes[0]);

    // Two bytes typed: one undo takes back the later byte only.
    uint8_t b8 = m_Bytes[8], b9 = m_Bytes[9];
    m_Hex.SetSelection(8, 8);
    Type(L"0102");
    ::SendMessageW(m_Hex, WM_COMMAND, ID_EDIT_UNDO, 0);
    EXPECT_EQ(0x01, m_Bytes[8]);
    EXPECT_EQ(b9, m_Bytes[9]);
    EXPECT_EQ(9u, m_Hex.SelEnd);
    ::SendMessageW(m_Hex, WM_COMMAND, ID_EDIT_UNDO, 0);
    EXPECT_EQ(b8, m_Bytes[8]);

    // With a selection the typing goes to its anchor.
    m_Hex.SetSelection(30, 20);
    Type(L"ff");
    EXPECT_EQ(0xFF, m_Bytes[30]);
    EXPECT_EQ(31u, m_Hex.SelEnd);
    // SetData forgets the history.
    m_Hex.SetData(m_Bytes.data(), kSize);
    EXPECT_TRUE(m_Hex.UndoList.empty());
    EXPECT_EQ(CHexEditorCtrl::kNoPosition, m_Hex.SelStart);
}

TEST_F(CHexEditorCtrlTest, DeleteZeroesTheByteInTheHexColumnOnly)
{
    m_Hex.SetSelection(3, 3);
    Key(VK_DELETE);
    EXPECT_EQ(0, m_Bytes[3]);
    EXPECT_EQ(4u, m_Hex.SelEnd);
    uint8_t b4 = m_Bytes[4];
    Key(VK_F6);
    EXPECT_FALSE(m_Hex.CaretInHex);
    Key(VK_DELETE);
    EXPECT_EQ(b4, m_Bytes[4]);
    EXPECT_EQ(4u, m_Hex.SelEnd);
    Key(VK_F6);
    EXPECT_TRUE(m_Hex.CaretInHex);
}

TEST_F(CHexEditorCtrlTest, MouseClicksDragsAndDoubleClicks)
{
    // A click puts the caret on the byte and the column under the pointer.
    Click(CellPoint(21, true));
    EXPECT_EQ(21u, m_Hex.SelStart);
    EXPECT_EQ(21u, m_Hex.SelEnd);
    EXPECT_TRUE(m_Hex.CaretInHex);
    Click(CellPoint(34, false));
    EXPECT_EQ(34u, m_Hex.SelEnd);
    EXPECT_FALSE(m_Hex.CaretInHex);
    Click(CellPoint(34, true));
    EXPECT_TRUE(m_Hex.CaretInHex);
    // Outside both columns nothing changes.
    Click(POINT{1, 1});
    EXPECT_EQ(34u, m_Hex.SelEnd);

    const struct
    {
        uint32_t From, To;
        uint32_t Start, End;
    } drags[] = {
        {10, 20, 10, 21},  // forwards: up to and including the byte under the pointer
        {10, 5, 10, 6},    // backwards: offsets 6 to 9
        {10, 0, 10, 0},    // back to offset 0: offsets 0 to 9
    };
    for (const auto& d : drags)
    {
        PressAndDrag(CellPoint(d.From, true));
        ASSERT_EQ(m_Hex.m_hWnd, ::GetCapture()) << "the drag test saw the move";
        POINT to = CellPoint(d.To, true);
        ::SendMessageW(m_Hex, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
        ::SendMessageW(m_Hex, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
        EXPECT_EQ(nullptr, ::GetCapture());
        EXPECT_EQ(d.Start, m_Hex.SelStart) << d.From << " to " << d.To;
        EXPECT_EQ(d.End, m_Hex.SelEnd) << d.From << " to " << d.To;
    }
    // Below the window while captured: one row down per move.
    PressAndDrag(CellPoint(40, true));
    RECT client;
    ::GetClientRect(m_Hex, &client);
    ::SendMessageW(m_Hex, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, client.bottom + 5));
    EXPECT_EQ(16u, m_Hex.TopOffset);
    ::SendMessageW(m_Hex, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, -5));
    EXPECT_EQ(0u, m_Hex.TopOffset);
    // A key while captured only ends the capture.
    Key(VK_RIGHT);
    EXPECT_EQ(nullptr, ::GetCapture());
    EXPECT_EQ(40u, m_Hex.SelStart);

    POINT dbl = CellPoint(50, false);
    ::SendMessageW(m_Hex, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(dbl.x, dbl.y));
    EXPECT_EQ(50u, m_Hex.SelStart);
    EXPECT_EQ(51u, m_Hex.SelEnd);
    EXPECT_FALSE(m_Hex.CaretInHex);
}

TEST_F(CHexEditorCtrlTest, WheelScrollsTwoRowsPerWholeNotch)
{
    const struct
    {
        int Delta;
        uint32_t TopAfter;
    } cases[] = {
        {120, 64 - 32}, {-120, 64 + 32}, {60, 64}, {-60, 64}, {240, 0}, {360, 0}, {-240, 64 + 64},
    };
    for (const auto& c : cases)
    {
        ::SendMessageW(m_Hex, WM_VSCROLL, SB_TOP, 0);
        for (int i = 0; i < 4; ++i)
            ::SendMessageW(m_Hex, WM_VSCROLL, SB_LINEDOWN, 0);
        ASSERT_EQ(64u, m_Hex.TopOffset);
        ::SendMessageW(m_Hex, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)c.Delta), 0);
        EXPECT_EQ(c.TopAfter, m_Hex.TopOffset) << c.Delta;
    }
}

TEST_F(CHexEditorCtrlTest, CopyTextOfBothColumnsAndTheLargeCopyQuestion)
{
    for (uint32_t i = 0; i < 20; ++i)
        m_Bytes[i] = (uint8_t)(i < 10 ? 'a' + i : i - 10);
    m_Hex.SetNonPrintableChar(L' ');
    m_Hex.SetSelection(0, 20);
    std::wstring hex = m_Hex.GetSelectionText();
    std::wstring expected;
    for (uint32_t i = 0; i < 20; ++i)
    {
        wchar_t cell[4];
        swprintf(cell, 4, L"%02X ", m_Bytes[i]);
        expected += cell;
        if (i == 15)
            expected += L"\r\n";
    }
    EXPECT_EQ(expected, hex);
    ::SendMessageW(m_Hex, WM_COMMAND, ID_NEXT_PANE, 0);
    EXPECT_EQ(std::wstring(L"abcdefghij") + std::wstring(10, L' '), m_Hex.GetSelectionText());
    // A whole row ends with its line break too.
    ::SendMessageW(m_Hex, WM_COMMAND, ID_NEXT_PANE, 0);
    m_Hex.SetSelection(16, 0);
    EXPECT_EQ(16u * 3 + 2, m_Hex.GetSelectionText().size());

    // The copy goes to the clipboard as text in the ANSI code page, with its terminating zero.
    m_Hex.SetSelection(0, 3);
    g_pfnHexEditorPutClipboardText = RecordClipboard;
    s_Clipboard.clear();
    ::SendMessageW(m_Hex, WM_COMMAND, ID_EDIT_COPY, 0);
    g_pfnHexEditorPutClipboardText = HexEditorPutClipboardText;
    EXPECT_EQ(std::string("61 62 63 ", 10), s_Clipboard);
    EXPECT_EQ(m_Hex.m_hWnd, s_ClipboardOwner);
    EXPECT_TRUE(MessageBoxes.empty());
}

TEST_F(CHexEditorCtrlTest, MoreThan64KiBAsksBeforeCopying)
{
    std::vector<uint8_t> big(70000, 'x');
    m_Hex.SetData(big.data(), (uint32_t)big.size());
    PumpIdle();
    ::UpdateWindow(m_Hex);
    m_Hex.SetSelection(0, 65536);
    ::SendMessageW(m_Hex, WM_COMMAND, ID_EDIT_COPY, 0);
    EXPECT_TRUE(MessageBoxes.empty());
    QueueMessageBoxAnswer(IDNO);
    m_Hex.SetSelection(0, 65537);
    ::SendMessageW(m_Hex, WM_COMMAND, ID_EDIT_COPY, 0);
    ASSERT_EQ(1u, MessageBoxes.size());
    EXPECT_EQ(GetBuiltInString(IDS_LARGE_COPY_QUESTION), MessageBoxes[0].Text);
    EXPECT_EQ(std::wstring(L"Error"), MessageBoxes[0].Caption);
    EXPECT_EQ((UINT)(MB_YESNO | MB_ICONQUESTION), MessageBoxes[0].Type);
    m_Hex.SetData(m_Bytes.data(), kSize);
}

TEST_F(CHexEditorCtrlTest, NoDataAnEmptyBufferAndAWindowWithoutRows)
{
    const struct
    {
        uint8_t* Data;
        uint32_t Size;
    } cases[] = {{nullptr, 0}, {m_Bytes.data(), 0}};
    for (const auto& c : cases)
    {
        m_Hex.SetData(c.Data, c.Size);
        PumpIdle();
        ::UpdateWindow(m_Hex);
        Key(VK_RIGHT);
        Key(VK_END, true);
        Key(VK_DELETE);
        Type(L"41zz");
        Click(POINT{m_Hex.HexArea.left + 4, 6});
        ::SendMessageW(m_Hex, WM_COMMAND, ID_EDIT_COPY, 0);
        ::SendMessageW(m_Hex, WM_COMMAND, ID_EDIT_UNDO, 0);
        EXPECT_EQ(CHexEditorCtrl::kNoPosition, m_Hex.SelStart) << c.Size;
        EXPECT_TRUE(m_Hex.UndoList.empty());
        EXPECT_EQ(kGuard, m_Bytes[kSize]);
        EXPECT_EQ(1, m_Bytes[0]);
    }
    // A window too low for one row still moves and types.
    m_Hex.SetData(m_Bytes.data(), kSize);
    ::SetWindowPos(m_Hex, nullptr, 0, 0, 600, 3, SWP_NOMOVE | SWP_NOZORDER);
    PumpIdle();
    ::UpdateWindow(m_Hex);
    EXPECT_EQ(0u, m_Hex.VisibleRows());
    m_Hex.SetSelection(300, 300);
    EXPECT_EQ(288u, m_Hex.TopOffset);
    Key(VK_NEXT);
    EXPECT_EQ(300u, m_Hex.SelEnd);
    Key(VK_DOWN);
    EXPECT_EQ(316u, m_Hex.SelEnd);
    Type(L"7");
    EXPECT_EQ(0x70, m_Bytes[316] & 0xF0);
}
}

namespace
{
// Pixels of a cell that differ from the window colour, in a picture of the control's client area.
int InkInCell(HDC dc, int x, int y, int cx, int cy)
{
    COLORREF back = ::GetSysColor(COLOR_WINDOW);
    int ink = 0;
    for (int j = y; j < y + cy; ++j)
        for (int i = x; i < x + cx; ++i)
            if (::GetPixel(dc, i, j) != back)
                ++ink;
    return ink;
}

TEST_F(CHexEditorCtrlTest, ABlankPlaceholderDrawsNothingForUnprintableBytes)
{
    m_Bytes[0] = 0x00;
    m_Bytes[1] = 'A';
    m_Bytes[2] = 0x7F;
    m_Hex.SetNonPrintableChar(L' ');
    m_Hex.SetSelection(100, 100);  // the caret's selection colours stay away from the first row
    RECT client;
    ::GetClientRect(m_Hex, &client);
    HDC screen = ::GetDC(m_Hex);
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    ::SendMessageW(m_Hex, WM_PRINTCLIENT, (WPARAM)dc, PRF_CLIENT);
    const int cell = m_Hex.CellWidth(), row = m_Hex.RowHeight();
    const int top = m_Hex.CharArea.top;
    EXPECT_EQ(0, InkInCell(dc, m_Hex.CharArea.left, top, cell, row)) << "0x00 as a blank";
    EXPECT_GT(InkInCell(dc, m_Hex.CharArea.left + cell, top, cell, row), 0) << "'A' drawn";
    EXPECT_EQ(0, InkInCell(dc, m_Hex.CharArea.left + 2 * cell, top, cell, row)) << "0x7F as a blank";
    // The offsets column of the first row is drawn; past the 32nd row nothing is.
    EXPECT_GT(InkInCell(dc, CHexEditorCtrl::kLeftMargin, top, 8 * cell, row), 0);
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    ::ReleaseDC(m_Hex, screen);
    // The copy from the character column gives the same blanks.
    ::SendMessageW(m_Hex, WM_COMMAND, ID_NEXT_PANE, 0);
    m_Hex.SetSelection(0, 3);
    EXPECT_EQ(L" A ", m_Hex.GetSelectionText());
}
}
