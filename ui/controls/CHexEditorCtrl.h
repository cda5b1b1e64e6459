// Hex editor control: a buffer its host owns, shown as offsets, hex cells and characters, edited in place.
//
//   CHexEditorCtrl m_Data;                                     // a member of the host
//   m_Data.Create(parent, rc, ..., WS_EX_CLIENTEDGE);          // window class "WTL_HexEditor"
//   m_Data.SetNonPrintableChar(L' ');
//   m_Data.SetData(bytes, 512);                                // the host keeps the bytes alive
// Typing hex digits (in the hex column) or characters (in the character column) overwrites the bytes at the
// caret; the control never resizes the buffer or writes past it. F6 switches the column; a host that offers
// Copy or Undo sends ID_EDIT_COPY or ID_EDIT_UNDO. There is no change notice: the host reads its bytes.
#pragma once
#include "winlib/CDoubleBufferImpl.h"
#include "winlib/CGdiObject.h"
#include "winlib/CWindowImpl.h"
#include "engine/base/Messages.h"
#include <stdint.h>
#include <string>
#include <vector>

// The system's drag test, replaceable so tests decide whether a press starts a drag.
extern BOOL(WINAPI* g_pfnHexEditorDragDetect)(HWND, POINT);

// Puts text (ANSI, with its terminating zero) on the clipboard as CF_TEXT; replaceable for tests. The
// default is HexEditorPutClipboardText.
extern BOOL (*g_pfnHexEditorPutClipboardText)(HWND owner, const char* text, size_t bytes);
BOOL HexEditorPutClipboardText(HWND owner, const char* text, size_t bytes);

class CHexEditorCtrl : public CWindowImpl<CHexEditorCtrl>, public CDoubleBufferImpl<CHexEditorCtrl>
{
public:
    static LPCWSTR GetWndClassName() { return L"WTL_HexEditor"; }
    static UINT GetWndClassStyle() { return CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS; }
    static HBRUSH GetWndBackground() { return nullptr; }
    // No class cursor: before the first paint the control leaves the cursor as it is.
    static HCURSOR GetWndCursor() { return nullptr; }

    static constexpr uint32_t kNoPosition = 0xFFFFFFFF;
    static constexpr uint32_t kBytesPerRow = 16;
    // A copy of more bytes than this asks first.
    static constexpr uint32_t kLargeCopyBytes = 65536;
    static constexpr int kLeftMargin = 3;
    static constexpr int kTopMargin = 2;

    struct UndoEntry
    {
        uint32_t Offset;
        uint8_t OldValue;
    };

    uint32_t TopOffset = 0;
    wchar_t NonPrintableChar = L'.';
    RECT HexArea = {0, 0, 0, 0};
    RECT CharArea = {0, 0, 0, 0};
    uint32_t SelStart = kNoPosition;
    uint32_t SelEnd = kNoPosition;
    uint32_t DigitIndex = 0;
    bool CaretInHex = true;
    std::vector<UndoEntry> UndoList;

    CHexEditorCtrl();
    ~CHexEditorCtrl() override;

    HWND Create(HWND parent, const RECT& rc, DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                DWORD exStyle = 0, UINT_PTR id = 0);

    // Shows and edits the host's buffer from the top; forgets the undo history.
    void SetData(uint8_t* buffer, uint32_t size);
    void SetNonPrintableChar(wchar_t c);

    uint8_t* GetData() const { return m_pData; }
    uint32_t GetDataSize() const { return m_Size; }
    // Row height and cell width in pixels (the font's character height and average width).
    int RowHeight() const { return m_RowHeight; }
    int CellWidth() const { return m_CellWidth; }
    // Whole rows the client area shows.
    uint32_t VisibleRows() const;

    // The selection (end exclusive) or the caret, limited to the data; nothing without data.
    void SetSelection(uint32_t start, uint32_t end);
    void EnsureVisible(uint32_t offset);
    void UpdateCaretPos();
    enum Column
    {
        kNoColumn,
        kHexColumn,
        kCharColumn,
    };
    // The byte offset under a client point and its column; kNoColumn outside both areas.
    Column HitTest(POINT pt, uint32_t* offset) const;
    // What ID_EDIT_COPY puts on the clipboard for the selection (before the code-page conversion).
    std::wstring GetSelectionText() const;

    // Paints the whole client area (offscreen drawing calls it).
    void DoPaint(HDC dc);

    BEGIN_MSG_MAP(CHexEditorCtrl)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_VSCROLL, OnVScroll)
        MESSAGE_HANDLER(WM_MOUSEWHEEL, OnMouseWheel)
        MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
        MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
        MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocus)
        MESSAGE_HANDLER(WM_GETDLGCODE, OnGetDlgCode)
        MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
        MESSAGE_HANDLER(WM_CHAR, OnChar)
        MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
        MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
        MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnLButtonDblClk)
        MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
        COMMAND_ID_HANDLER(ID_EDIT_COPY, OnEditCopy)
        COMMAND_ID_HANDLER(ID_EDIT_UNDO, OnEditUndo)
        COMMAND_ID_HANDLER(ID_NEXT_PANE, OnNextPane)
        CHAIN_MSG_MAP(CDoubleBufferImpl<CHexEditorCtrl>)
    END_MSG_MAP()

private:
    bool HasData() const { return m_pData != nullptr && m_Size > 0; }
    void Redraw();
    void UpdateScrollRange();
    // Moves the view to a row (limited to the scroll range); true when it moved.
    bool ScrollToLine(int line);
    void ScrollLines(int delta);
    void ShowCaretAsNeeded();
    void WriteByte(uint32_t offset, uint8_t value);
    void TypeHexDigit(int digit);
    void TypeCharacter(wchar_t c);
    void DragTo(POINT pt);
    void CopySelection();

    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnVScroll(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMouseWheel(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSetCursor(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnKillFocus(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnGetDlgCode(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnKeyDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnChar(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonDblClk(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnEditCopy(WORD, WORD, HWND, BOOL&);
    LRESULT OnEditUndo(WORD, WORD, HWND, BOOL&);
    LRESULT OnNextPane(WORD, WORD, HWND, BOOL&);

    uint8_t* m_pData = nullptr;
    uint32_t m_Size = 0;
    CFont m_Font;
    int m_RowHeight = 16;
    int m_CellWidth = 8;
    bool m_CaretCreated = false;
    bool m_CaretShown = false;
};
