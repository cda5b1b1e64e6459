// Layout and drawing of a pane container's title bar and close button.
#include "winlib/CPaneContainer.h"
#include "winlib/CDC.h"

namespace winlib
{
namespace
{
// Room around the title text and around the close button.
const int kTextMargin = 4;
const int kButtonMargin = 2;
}

// Cuts rc into a title strip, at the left when vertical and otherwise at the top, with the client
// area taking the rest. For a horizontal title of 20 in a 200 by 100 rectangle at the origin, the
// client starts at y 20 and the 16-pixel button spans x 182 to 198 and y 2 to 18.
PaneContainerLayout LayoutPaneContainer(const RECT& rc, int titleSize, bool vertical, bool closeButton)
{
    PaneContainerLayout layout;
    layout.title = rc;
    layout.client = rc;
    if (vertical)
    {
        // The title never passes the edge of rc; when rc is narrower than titleSize, the client is
        // left with no width.
        layout.title.right = rc.left + titleSize < rc.right ? rc.left + titleSize : rc.right;
        layout.client.left = layout.title.right;
    }
    else
    {
        layout.title.bottom = rc.top + titleSize < rc.bottom ? rc.top + titleSize : rc.bottom;
        layout.client.top = layout.title.bottom;
    }
    ::SetRectEmpty(&layout.close);
    int side = titleSize - 2 * kButtonMargin;
    if (closeButton && side > 0)
    {
        const RECT& t = layout.title;
        if (vertical)
            ::SetRect(&layout.close, t.left + kButtonMargin, t.top + kButtonMargin, t.left + kButtonMargin + side,
                      t.top + kButtonMargin + side);
        else
            ::SetRect(&layout.close, t.right - kButtonMargin - side, t.top + kButtonMargin, t.right - kButtonMargin,
                      t.top + kButtonMargin + side);
        // No button in a title too small to hold it.
        RECT inside;
        // A button that would be cut off is dropped whole. DrawPaneTitle takes the empty rectangle
        // to mean that the text may use that room.
        if (!::IntersectRect(&inside, &layout.close, &t) || !::EqualRect(&inside, &layout.close))
            ::SetRectEmpty(&layout.close);
    }
    return layout;
}

int PaneTitleSize(HFONT font)
{
    CClientDC dc(nullptr);
    TEXTMETRICW tm = {};
    {
        CSelectObject select(dc, font);
        ::GetTextMetricsW(dc, &tm);
    }
    // A font 16 pixels high gives 24.
    return tm.tmHeight + 2 * kTextMargin;
}

// The caller owns the returned font and must delete it.
HFONT CreateVerticalFont(HFONT font)
{
    LOGFONTW lf = {};
    // A null handle, or one that does not yield a full LOGFONTW, falls back to the default GUI
    // font.
    if (!font || ::GetObjectW(font, sizeof(lf), &lf) != sizeof(lf))
        ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    // Angles are in tenths of a degree, so 900 turns the text a quarter turn to run upwards.
    lf.lfEscapement = 900;
    lf.lfOrientation = 900;
    return ::CreateFontIndirectW(&lf);
}

// With vertical set, font must already be a turned one, as CreateVerticalFont makes, because
// nothing here rotates the text. The background and edge are drawn even without text.
void DrawPaneTitle(HDC dc, const RECT& title, const RECT& close, LPCWSTR text, HFONT font, bool vertical)
{
    ::FillRect(dc, &title, ::GetSysColorBrush(COLOR_3DFACE));
    RECT edge = title;
    ::DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
    if (!text || !*text)
        return;
    CSelectObject select(dc, font);
    int oldMode = ::SetBkMode(dc, TRANSPARENT);
    COLORREF oldColor = ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
    RECT room = title;
    if (vertical)
    {
        // Reads upwards from the bottom, below the close button.
        if (!::IsRectEmpty(&close))
            room.top = close.bottom;
        room.top += kTextMargin;
        room.bottom -= kTextMargin;
        TEXTMETRICW tm = {};
        ::GetTextMetricsW(dc, &tm);
        // Centres the line's height across the strip: a 24-pixel title and a 16-pixel font start 4
        // pixels in.
        int x = title.left + (title.right - title.left - tm.tmHeight) / 2;
        ::ExtTextOutW(dc, x, room.bottom, ETO_CLIPPED, &room, text, (UINT)lstrlenW(text), nullptr);
    }
    else
    {
        room.left += kTextMargin;
        if (!::IsRectEmpty(&close))
            room.right = close.left;
        room.right -= kTextMargin;
        ::DrawTextW(dc, text, -1, &room, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    ::SetTextColor(dc, oldColor);
    ::SetBkMode(dc, oldMode);
}

void DrawPaneCloseButton(HDC dc, const RECT& rc, bool pressed)
{
    // Drawn with lines rather than the caption-button glyph, which needs a symbol font not every system has.
    RECT r = rc;
    ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_3DFACE));
    if (pressed)
        ::DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    // The cross takes half the button's width: 8 pixels in a 16-pixel button, starting 4 in, or 5
    // when pressed, which shifts it right and down.
    int side = (rc.right - rc.left) / 2;
    int x = rc.left + (rc.right - rc.left - side) / 2 + (pressed ? 1 : 0);
    int y = rc.top + (rc.bottom - rc.top - side) / 2 + (pressed ? 1 : 0);
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNTEXT));
    // Declared after pen and so destroyed before it, since a pen should not be deleted while
    // selected into a DC.
    CSelectObject select(dc, pen);
    // Two strokes a pixel apart for each arm, so the cross reads at small sizes.
    for (int dx = 0; dx < 2; ++dx)
    {
        ::MoveToEx(dc, x + dx, y, nullptr);
        ::LineTo(dc, x + dx + side, y + side);
        ::MoveToEx(dc, x + dx + side - 1, y, nullptr);
        ::LineTo(dc, x + dx - 1, y + side);
    }
}
}
