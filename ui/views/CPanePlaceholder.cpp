// A pane of the explore view whose window is still to come.
#include "ui/views/CPanePlaceholder.h"

#include "engine/base/CLanguages.h"

namespace
{
// Paints a plain window with one grey message, centred in the client area. Creation only stores
// the string id; the text is looked up at each paint, so a repaint after a change of language
// shows the new one. A size change repaints the window, because the centre moves with it.
const int kMargin = 16;
}

HWND CPanePlaceholder::Create(HWND parent, UINT textId)
{
    m_TextId = textId;
    RECT rc = {0, 0, 0, 0};
    return CWindowImpl<CPanePlaceholder>::Create(parent, rc, nullptr, WS_CHILD | WS_CLIPSIBLINGS, WS_EX_STATICEDGE);
}

const wchar_t* CPanePlaceholder::GetText() const
{
    return GetLangString(m_TextId);
}

LRESULT CPanePlaceholder::OnPaint(UINT, WPARAM, LPARAM, BOOL&)
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    RECT client;
    GetClientRect(&client);
    ::FillRect(dc, &client, (HBRUSH)(COLOR_WINDOW + 1));
    HGDIOBJ oldFont = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_GRAYTEXT));
    // Word-wrapped and centred both ways within the margins.
    RECT text = {client.left + kMargin, client.top + kMargin, client.right - kMargin, client.bottom - kMargin};
    // DT_CALCRECT rewrites the rectangle it is given, so the measuring runs on a copy. With a room
    // of 200 and a text height of 40, the top moves down by 80; text taller than the room starts
    // at the top margin.
    RECT measure = text;
    const wchar_t* s = GetText();
    ::DrawTextW(dc, s, -1, &measure, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    int height = measure.bottom - measure.top;
    int room = text.bottom - text.top;
    if (height < room)
        text.top += (room - height) / 2;
    ::DrawTextW(dc, s, -1, &text, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    ::SelectObject(dc, oldFont);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CPanePlaceholder::OnSize(UINT, WPARAM, LPARAM, BOOL&)
{
    Invalidate();
    return 0;
}
