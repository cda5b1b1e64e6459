// Splitter windows: two panes side by side (vertical bar) or one above the other (horizontal bar), the bar at a
// position in pixels or in per cent, kept on resize by the left/top pane's size, by the right/bottom pane's size
// or in proportion; one pane alone on request; the bar dragged with the mouse (live or as an outline), with
// minimum pane sizes. The panes' notifications go on to the splitter's parent.
#pragma once
#include "winlib/CWindowImpl.h"

enum
{
    SPLIT_PANE_LEFT = 0,
    SPLIT_PANE_RIGHT = 1,
    SPLIT_PANE_TOP = SPLIT_PANE_LEFT,
    SPLIT_PANE_BOTTOM = SPLIT_PANE_RIGHT,
    SPLIT_PANE_NONE = -1,
};

// Extended styles of a splitter (SetSplitterExtendedStyle).
enum : DWORD
{
    SPLIT_PROPORTIONAL = 0x1,   // on resize both panes keep their share
    SPLIT_NONINTERACTIVE = 0x2, // the bar cannot be dragged
    SPLIT_RIGHTALIGNED = 0x4,   // on resize the right (bottom) pane keeps its size
    SPLIT_BOTTOMALIGNED = SPLIT_RIGHTALIGNED,
};

class CSplitterWindowBase : public CWindowImpl<CSplitterWindowBase>
{
public:
    static LPCWSTR GetWndClassName() { return L"WinlibSplitter"; }
    static HBRUSH GetWndBackground() { return nullptr; }

    explicit CSplitterWindowBase(bool vertical);

    HWND Create(HWND parent, const RECT& rc, DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                DWORD exStyle = 0, UINT_PTR id = 0);

    bool IsVertical() const { return m_Vertical; }
    void SetSplitterPanes(HWND first, HWND second, bool update = true);
    bool SetSplitterPane(int pane, HWND hWnd, bool update = true);
    HWND GetSplitterPane(int pane) const;

    // The bar's left (top) edge in client pixels; -1 puts it in the middle. Kept within the minimum pane sizes.
    bool SetSplitterPos(int pos = -1, bool update = true);
    int GetSplitterPos() const { return m_Pos; }
    void SetSplitterPosPct(int percent, bool update = true);
    int GetSplitterPosPct() const;

    // Shows one pane over the whole splitter and hides the other; SPLIT_PANE_NONE shows both again.
    bool SetSinglePaneMode(int pane = SPLIT_PANE_NONE);
    int GetSinglePaneMode() const { return m_SinglePane; }

    DWORD SetSplitterExtendedStyle(DWORD exStyle, DWORD mask = 0);
    DWORD GetSplitterExtendedStyle() const { return m_ExStyle; }
    void SetMinPaneSize(int pane, int size);
    void SetBarWidth(int width);
    int GetBarWidth() const { return m_BarWidth; }
    // Live dragging moves the panes with the mouse; otherwise an outline follows it until the button is released.
    void SetFullDrag(bool full) { m_FullDrag = full; }
    void SetDefaultActivePane(int pane) { m_DefaultActivePane = pane; }
    int GetDefaultActivePane() const { return m_DefaultActivePane; }
    // Gives the focus to a pane.
    bool SetActivePane(int pane);

    void UpdateSplitterLayout();
    void GetPaneRect(int pane, RECT* rc) const;
    void GetSplitterBarRect(RECT* rc) const;

    BEGIN_MSG_MAP(CSplitterWindowBase)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_PRINTCLIENT, OnPaint)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
        MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
        MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
        MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
        MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
        MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
        MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
        FORWARD_NOTIFICATIONS()
    END_MSG_MAP()

private:
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
    LRESULT OnSetCursor(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL&);

    int Extent() const;
    int Clamp(int pos) const;
    int Coordinate(LPARAM lParam) const;
    bool IsOverBar(POINT pt) const;
    void BarRectAt(int pos, RECT* rc) const;
    void StorePos(int pos, bool keepProportion);
    void DrawOutline(int pos);
    void EndDrag(bool apply);

    bool m_Vertical;
    HWND m_Panes[2] = {nullptr, nullptr};
    int m_Pos = -1;
    int m_BarWidth = 4;
    int m_MinPane[2] = {0, 0};
    int m_SinglePane = SPLIT_PANE_NONE;
    HWND m_HiddenPane = nullptr;
    int m_DefaultActivePane = SPLIT_PANE_NONE;
    DWORD m_ExStyle = 0;
    // The left (top) pane's share of the room beside the bar, in ten-thousandths.
    int m_Proportion = 5000;
    bool m_ProportionPending = false;
    int m_LastExtent = 0;
    bool m_FullDrag = true;
    bool m_Dragging = false;
    int m_DragOffset = 0, m_DragStartPos = 0, m_OutlinePos = -1;
};

template <bool t_bVertical>
class CSplitterWindowT : public CSplitterWindowBase
{
public:
    CSplitterWindowT() : CSplitterWindowBase(t_bVertical) {}
};

// Panes left and right of a vertical bar.
typedef CSplitterWindowT<true> CSplitterWindow;
// Panes above and below a horizontal bar.
typedef CSplitterWindowT<false> CHorSplitterWindow;
