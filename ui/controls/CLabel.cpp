// Owner-painted label over a dialog's static control: colours, gradient, fonts, flashing, links, click notice.
#include "ui/controls/CLabel.h"
#include <commctrl.h>
#include <shellapi.h>
#include <string.h>
#include <wchar.h>

// Draws a control's background and text itself, hooked onto an existing window, usually a static.
// SubclassWindow attaches and copies a starting font; after that SubclassProc hands the window's
// messages to OnMessage, and what OnMessage leaves unhandled goes on to the control. Setters for
// colours and fonts store their value, rebuild the GDI object that depends on it and force a
// redraw, so Paint needs just the members and the window's text and style. Attach first and set
// fonts, text and frame afterwards: attaching overwrites the font description, and the text and
// frame setters do nothing without a window.
HINSTANCE(WINAPI* g_pfnLabelShellExecuteW)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT) = ::ShellExecuteW;

namespace
{
// Longest text Paint reads from the window; anything beyond it is cut off in the drawing, while
// the window keeps its full text.
const int kMaxTextChars = 2000;

// The SS_ type bits have their meaning only for statics, so the class is checked before they are
// read. If the class name cannot be had, the buffer stays empty and the window counts as not
// static.
bool IsStaticClass(HWND window)
{
    wchar_t name[64] = L"";
    ::GetClassNameW(window, name, 64);
    name[63] = 0;
    return _wcsicmp(name, L"static") == 0;
}

// Icons, frames, filled rectangles, owner-drawn, bitmap and metafile statics draw themselves.
bool StaticTypePaintsItself(LONG_PTR style)
{
    // True means that the label does the painting. SS_BITMAP (14) lies between SS_OWNERDRAW (13)
    // and SS_ENHMETAFILE (15) and gives false; SS_SIMPLE (11) falls between the two ranges and
    // gives true.
    LONG_PTR type = style & SS_TYPEMASK;
    return !((type >= SS_ICON && type <= SS_WHITEFRAME) || (type >= SS_OWNERDRAW && type <= SS_ENHMETAFILE));
}

// Bits are removed before others are added, so a bit passed in both arguments ends up set. For
// border and edge bits call RedrawFrame afterwards, since Windows keeps the old frame until it is
// told to recalculate it.
void ChangeStyle(HWND window, int index, LONG_PTR add, LONG_PTR remove)
{
    LONG_PTR style = ::GetWindowLongPtrW(window, index);
    ::SetWindowLongPtrW(window, index, (style & ~remove) | add);
}

void RedrawFrame(HWND window)
{
    ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
}

CLabel::CLabel() : m_TextColour(::GetSysColor(COLOR_WINDOWTEXT))
{
    // The font setters may run before a control is attached, and MakeFont then reads this
    // structure, so it must not hold garbage.
    ZeroMemory(&m_LogFont, sizeof(m_LogFont));
    m_DefaultBrush = ::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
}

CLabel::~CLabel()
{
    // The window may outlive the object: it must not call into a dead label.
    UnsubclassWindow();
    if (m_Font)
        ::DeleteObject(m_Font);
    if (m_DefaultBrush)
        ::DeleteObject(m_DefaultBrush);
    if (m_BackgroundBrush)
        ::DeleteObject(m_BackgroundBrush);
}

// Lets go of a previous control first, so one object serves one window at a time. On false the
// label is left unattached. Colours set earlier survive, but font settings are replaced by the
// font found here.
bool CLabel::SubclassWindow(HWND control)
{
    UnsubclassWindow();
    if (!control || !::IsWindow(control))
        return false;
    // The object's address is the subclass id, and Detach must pass the same procedure and id to
    // remove the hook. The last argument is how SubclassProc finds the object again.
    if (!::SetWindowSubclass(control, SubclassProc, (UINT_PTR)this, (DWORD_PTR)this))
        return false;
    // Until this is set SubclassProc passes messages straight through, because it compares the
    // window with m_hWnd.
    m_hWnd = control;
    m_PaintsItself = true;
    if (IsStaticClass(control))
    {
        // Without SS_NOTIFY a static answers the hit test as transparent, and clicks go to the
        // window beneath instead of reaching OnMessage.
        ChangeStyle(control, GWL_STYLE, SS_NOTIFY, 0);
        m_PaintsItself = StaticTypePaintsItself(::GetWindowLongPtrW(control, GWL_STYLE));
    }
    if (m_PaintsItself)
    {
        // The dialog's font comes first, then the control's own, then the stock GUI font. Only the
        // description is copied: the label makes its own font from it and never deletes the one it
        // asked for.
        HFONT font = (HFONT)::SendMessageW(::GetParent(control), WM_GETFONT, 0, 0);
        if (!font)
            font = (HFONT)::SendMessageW(control, WM_GETFONT, 0, 0);
        if (!font)
            font = (HFONT)::GetStockObject(DEFAULT_GUI_FONT);
        if (font)
            ::GetObjectW(font, sizeof(m_LogFont), &m_LogFont);
        MakeFont();
    }
    return true;
}

// May be called repeatedly, as without a window it returns at once. The timer goes first because
// StopTimer needs m_hWnd, which Detach clears.
void CLabel::UnsubclassWindow()
{
    if (!m_hWnd)
        return;
    StopTimer();
    Detach();
}

void CLabel::Detach()
{
    // Clearing m_hWnd even for a window that is already gone makes later calls see an unattached
    // label.
    if (m_hWnd && ::IsWindow(m_hWnd))
        ::RemoveWindowSubclass(m_hWnd, SubclassProc, (UINT_PTR)this);
    m_hWnd = nullptr;
}

void CLabel::StopTimer()
{
    if (m_TimerRunning && m_hWnd && ::IsWindow(m_hWnd))
        ::KillTimer(m_hWnd, kFlashTimer);
    m_TimerRunning = false;
}

// A non-zero gradient blends from colour to secondColour and needs no brush; with 0 the second
// colour is stored but not drawn, and Paint fills with the solid brush made here.
CLabel& CLabel::SetBackground(COLORREF colour, COLORREF secondColour, int gradient)
{
    m_BackgroundColour = colour;
    m_SecondColour = secondColour;
    m_Gradient = gradient;
    if (m_BackgroundBrush)
        ::DeleteObject(m_BackgroundBrush);
    m_BackgroundBrush = gradient ? nullptr : ::CreateSolidBrush(colour);
    Redraw();
    return *this;
}

CLabel& CLabel::SetTextColor(COLORREF colour)
{
    m_TextColour = colour;
    Redraw();
    return *this;
}

CLabel& CLabel::SetText(const wchar_t* text)
{
    if (m_hWnd)
        ::SetWindowTextW(m_hWnd, text ? text : L"");
    Redraw();
    return *this;
}

CLabel& CLabel::SetBold(bool on)
{
    m_LogFont.lfWeight = on ? FW_BOLD : FW_NORMAL;
    // The font must be rebuilt before Redraw, which paints at once and would otherwise still show
    // the old one.
    MakeFont();
    Redraw();
    return *this;
}

CLabel& CLabel::SetFontFace(const wchar_t* face, BYTE charSet)
{
    // Leaves the last element free for the terminator set on the next line, so a face name longer
    // than 31 characters is cut.
    wcsncpy(m_LogFont.lfFaceName, face ? face : L"", LF_FACESIZE - 1);
    m_LogFont.lfFaceName[LF_FACESIZE - 1] = 0;
    m_LogFont.lfCharSet = charSet;
    MakeFont();
    Redraw();
    return *this;
}

CLabel& CLabel::SetUnderline(bool on)
{
    m_LogFont.lfUnderline = on ? 1 : 0;
    MakeFont();
    Redraw();
    return *this;
}

CLabel& CLabel::SetItalic(bool on)
{
    m_LogFont.lfItalic = on ? 1 : 0;
    MakeFont();
    Redraw();
    return *this;
}

CLabel& CLabel::SetPointSize(int points)
{
    // The height a point-size font gets on the screen, taken from a font made for it.
    HDC screen = ::GetDC(nullptr);
    int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ::ReleaseDC(nullptr, screen);
    LOGFONTW probe = m_LogFont;
    // Negative heights ask for the character height without internal leading. For 12 points at 96
    // dpi this is 120 * 96 / 720 = 16, stored as -16.
    probe.lfHeight = -::MulDiv(points * 10, dpi, 720);
    probe.lfWidth = 0;
    if (HFONT font = ::CreateFontIndirectW(&probe))
    {
        LOGFONTW made;
        if (::GetObjectW(font, sizeof(made), &made))
        {
            // Width is taken along with height: an average width left from the old font would
            // squeeze or stretch the new size. If the probe font fails, the previous size stays.
            m_LogFont.lfHeight = made.lfHeight;
            m_LogFont.lfWidth = made.lfWidth;
        }
        ::DeleteObject(font);
    }
    MakeFont();
    Redraw();
    return *this;
}

CLabel& CLabel::SetSunken(bool on)
{
    if (m_hWnd)
    {
        // The window style is the only record of this setting, so a call made before a control is
        // attached has no later effect.
        ChangeStyle(m_hWnd, GWL_EXSTYLE, on ? WS_EX_STATICEDGE : 0, on ? 0 : WS_EX_STATICEDGE);
        RedrawFrame(m_hWnd);
    }
    return *this;
}

CLabel& CLabel::SetBorder(bool on)
{
    if (m_hWnd)
    {
        ChangeStyle(m_hWnd, GWL_STYLE, on ? WS_BORDER : 0, on ? 0 : WS_BORDER);
        RedrawFrame(m_hWnd);
    }
    return *this;
}

CLabel& CLabel::SetTransparent(bool on)
{
    m_Transparent = on;
    if (m_hWnd)
        ChangeStyle(m_hWnd, GWL_EXSTYLE, WS_EX_TRANSPARENT, 0);
    Redraw();
    return *this;
}

void CLabel::StartFlashing(int kind)
{
    m_FlashPhase = false;
    // True only if the timer was really created; StopTimer relies on it to know whether there is
    // one to kill.
    m_TimerRunning = m_hWnd && ::SetTimer(m_hWnd, kFlashTimer, kFlashMilliseconds, nullptr);
    m_FlashKind = kind;
}

CLabel& CLabel::SetFlashText(bool on)
{
    StopTimer();
    if (on)
        StartFlashing(kFlashText);
    else
        m_FlashKind = kFlashNone;
    // Switching off in the dark phase must not leave the text invisible until something repaints it.
    Redraw();
    return *this;
}

CLabel& CLabel::SetFlashBackground(bool on)
{
    StopTimer();
    if (on)
        StartFlashing(kFlashBackground);
    Redraw();
    return *this;
}

CLabel& CLabel::SetLinkAddress(const wchar_t* address)
{
    m_LinkAddress = address ? address : L"";
    return *this;
}

CLabel& CLabel::SetLinkMode(bool link, bool notifyParent)
{
    m_Link = link;
    m_NotifyParent = notifyParent;
    // With the bit removed a static no longer receives clicks, so link set to false silences the
    // parent's notice as well as the link.
    if (m_hWnd)
        ChangeStyle(m_hWnd, GWL_STYLE, link ? SS_NOTIFY : 0, link ? 0 : SS_NOTIFY);
    return *this;
}

CLabel& CLabel::SetHandCursor()
{
    // A system cursor is shared, so it is never destroyed here. It shows from the next
    // WM_SETCURSOR on.
    m_Cursor = ::LoadCursorW(nullptr, (LPCWSTR)IDC_HAND);
    return *this;
}

CLabel& CLabel::SetShadow(bool on, bool downRight)
{
    m_Shadow = on;
    m_ShadowDownRight = downRight;
    Redraw();
    return *this;
}

CLabel& CLabel::SetRotation(int degrees, bool rotated)
{
    // GDI counts in tenths of a degree, counter-clockwise from the horizontal: 45 becomes 450.
    // Escapement turns the line and orientation the characters, and both must match in the default
    // graphics mode.
    m_LogFont.lfEscapement = degrees * 10;
    m_LogFont.lfOrientation = degrees * 10;
    m_Rotated = rotated;
    MakeFont();
    Redraw();
    return *this;
}

CLabel& CLabel::SetShadowColor(COLORREF colour)
{
    m_ShadowColour = colour;
    Redraw();
    return *this;
}

void CLabel::MakeFont()
{
    // Deleting is possible because Paint puts the old font back into the DC before it returns, so
    // this one is selected nowhere between paints. A failed creation leaves null, and Paint then
    // uses the DC's own font.
    if (m_Font)
        ::DeleteObject(m_Font);
    m_Font = ::CreateFontIndirectW(&m_LogFont);
}

// Paints synchronously, so WM_PAINT has normally run by the time a setter returns. State must
// therefore be complete before this call.
void CLabel::Redraw()
{
    if (!m_hWnd || !::IsWindow(m_hWnd))
        return;
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    // The parent's picture behind a transparent label must be renewed too.
    HWND parent = ::GetParent(m_hWnd);
    if (!parent)
        return;
    RECT rc;
    ::GetWindowRect(m_hWnd, &rc);
    ::MapWindowPoints(nullptr, parent, (POINT*)&rc, 2);
    ::InvalidateRect(parent, &rc, TRUE);
    ::UpdateWindow(parent);
}

// Splits the width into at most 100 bands, one per pixel column when it is narrower than that,
// which bounds the number of brushes DrawGradient makes. A width of 0 or less gives no bands.
std::vector<CLabel::Band> CLabel::GradientBands(int width, COLORREF from, COLORREF to)
{
    std::vector<Band> bands;
    if (width <= 0)
        return bands;
    int count = width < 100 ? width : 100;
    int divisor = count < 2 ? 1 : count;
    // Channels in fixed point with 8 fraction bits.
    int red = GetRValue(from) * 256, green = GetGValue(from) * 256, blue = GetBValue(from) * 256;
    // From 0 to 255 over 100 bands the step is 255 * 256 / 100 = 652; whole colour units would
    // give 2 and lose the rest. The last band gets 99 * 652 / 256 = 252, just short of the target.
    // Truncation towards zero keeps falling channels from going negative.
    int redStep = ((int)GetRValue(to) - (int)GetRValue(from)) * 256 / divisor;
    int greenStep = ((int)GetGValue(to) - (int)GetGValue(from)) * 256 / divisor;
    int blueStep = ((int)GetBValue(to) - (int)GetBValue(from)) * 256 / divisor;
    // The last band takes the columns this division leaves over. At width 250 the bands are 2
    // wide, 99 of them reach column 198, and the last runs from 198 to 250.
    int bandWidth = width / count;
    int left = 0;
    for (int i = 0; i < count; ++i)
    {
        int right = i == count - 1 ? width : left + bandWidth;
        bands.push_back(Band{left, right, RGB(red / 256, green / 256, blue / 256)});
        red += redStep;
        green += greenStep;
        blue += blueStep;
        left = right;
    }
    return bands;
}

void CLabel::DrawGradient(HDC dc, const RECT& rc)
{
    for (const Band& band : GradientBands(rc.right - rc.left, m_BackgroundColour, m_SecondColour))
    {
        HBRUSH brush = ::CreateSolidBrush(band.Colour);
        // Each fill reaches one column into its neighbour, which the next band then covers; past
        // the last band the extra column lies outside the client area.
        RECT fill = {rc.left + band.Left, rc.top, rc.left + band.Right + 1, rc.bottom};
        ::FillRect(dc, &fill, brush);
        ::DeleteObject(brush);
    }
}

// Translates the static's style into DrawText flags, read anew at each paint so that later style
// changes count.
UINT CLabel::TextFormat(const std::wstring& text) const
{
    LONG_PTR style = ::GetWindowLongPtrW(m_hWnd, GWL_STYLE);
    UINT format;
    switch (style & SS_TYPEMASK)
    {
    case SS_CENTER: format = DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: format = DT_RIGHT | DT_WORDBREAK; break;
    case SS_LEFTNOWORDWRAP: format = DT_LEFT; break;
    default: format = DT_LEFT | DT_WORDBREAK; break;
    }
    if (style & SS_CENTERIMAGE)
    {
        // DT_LEFT is 0, so only DT_RIGHT is really cleared here; it must not be combined with
        // DT_CENTER.
        format = (format & ~(UINT)(DT_LEFT | DT_RIGHT)) | DT_CENTER;
        // DrawText centres vertically only in single-line mode, so text with line breaks keeps its
        // lines and starts at the top.
        if (text.find(L"\r\n") == std::wstring::npos)
            format |= DT_SINGLELINE | DT_VCENTER;
    }
    // As the static itself: "&" marks a mnemonic unless the control says otherwise.
    if (style & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    return format;
}

// Composes the label in a memory bitmap and copies it over in one go, which avoids flicker. A
// transparent label draws straight into the target, because a bitmap would cover what lies behind
// it.
void CLabel::Paint(HDC target)
{
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    wchar_t buffer[kMaxTextChars + 1];
    int length = ::GetWindowTextW(m_hWnd, buffer, kMaxTextChars + 1);
    std::wstring text(buffer, length > 0 ? (size_t)length : 0);

    HDC dc = target;
    HDC memory = nullptr;
    HBITMAP bitmap = nullptr, oldBitmap = nullptr;
    if (!m_Transparent)
    {
        memory = ::CreateCompatibleDC(target);
        // A size of 0 would yield a monochrome bitmap, hence the minimum of 1.
        bitmap = memory ? ::CreateCompatibleBitmap(target, rc.right > 0 ? rc.right : 1, rc.bottom > 0 ? rc.bottom : 1)
                        : nullptr;
        // Without a bitmap dc stays the target, and the label is drawn directly instead of not at
        // all.
        if (bitmap)
        {
            oldBitmap = (HBITMAP)::SelectObject(memory, bitmap);
            dc = memory;
        }
    }
    int oldMode = ::SetBkMode(dc, TRANSPARENT);
    COLORREF oldColour = ::SetTextColor(dc, m_TextColour);
    HFONT oldFont = m_Font ? (HFONT)::SelectObject(dc, m_Font) : nullptr;

    if (!m_Transparent)
    {
        if (m_Gradient)
            DrawGradient(dc, rc);
        else
            ::FillRect(dc, &rc, m_BackgroundBrush ? m_BackgroundBrush : m_DefaultBrush);
    }
    // Every other tick the text takes the background's colour and vanishes.
    if (m_FlashKind == kFlashText && !m_FlashPhase)
        ::SetTextColor(dc, m_BackgroundBrush ? m_BackgroundColour : RGB(0, 0, 0));

    // DrawText does not lay out rotated fonts, so the text goes out as one line through TextOut.
    // Its baseline starts at the centre of the client area; wrapping, alignment and shadow do not
    // apply.
    if (m_Rotated)
    {
        UINT oldAlign = ::SetTextAlign(dc, TA_BASELINE);
        POINT oldOrigin;
        ::SetViewportOrgEx(dc, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2, &oldOrigin);
        ::TextOutW(dc, 0, 0, text.c_str(), (int)text.size());
        ::SetViewportOrgEx(dc, oldOrigin.x, oldOrigin.y, nullptr);
        ::SetTextAlign(dc, oldAlign);
    }
    else
    {
        UINT format = TextFormat(text);
        RECT textRect = rc;
        ::DrawTextW(dc, text.c_str(), (int)text.size(), &textRect, format);
        if (m_Shadow)
        {
            int offset = m_ShadowDownRight ? 1 : -1;
            ::OffsetRect(&textRect, offset, offset);
            ::SetTextColor(dc, m_ShadowColour);
            ::DrawTextW(dc, text.c_str(), (int)text.size(), &textRect, format);
        }
    }

    ::SetBkMode(dc, oldMode);
    if (oldFont)
        ::SelectObject(dc, oldFont);
    ::SetTextColor(dc, oldColour);
    // Equal only when the bitmap was selected. The old bitmap has to go back in first, as a bitmap
    // still selected in a DC cannot be deleted.
    if (dc == memory)
    {
        ::BitBlt(target, 0, 0, rc.right, rc.bottom, memory, 0, 0, SRCCOPY);
        ::SelectObject(memory, oldBitmap);
    }
    if (bitmap)
        ::DeleteObject(bitmap);
    if (memory)
        ::DeleteDC(memory);
}

// Notifying the parent wins over opening the link. No member is used after either call, because
// the parent's handler may destroy this label.
void CLabel::OnClick()
{
    if (m_NotifyParent)
    {
        // A stack structure will do, since SendMessage returns only after the parent has dealt
        // with it.
        NMHDR notice;
        notice.hwndFrom = m_hWnd;
        notice.idFrom = (UINT_PTR)::GetDlgCtrlID(m_hWnd);
        notice.code = kNotifyClicked;
        ::SendMessageW(::GetParent(m_hWnd), WM_NOTIFY, (WPARAM)notice.idFrom, (LPARAM)&notice);
        return;
    }
    if (!m_LinkAddress.empty())
        g_pfnLabelShellExecuteW(nullptr, L"open", m_LinkAddress.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Setting handled makes the return value final; otherwise the value is ignored and the control
// gets the message too.
LRESULT CLabel::OnMessage(HWND h, UINT msg, WPARAM w, LPARAM l, bool& handled)
{
    handled = false;
    switch (msg)
    {
    case WM_PAINT:
        if (!m_PaintsItself)
            return 0;
        {
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(h, &ps);
            if (dc)
                Paint(dc);
            ::EndPaint(h, &ps);
        }
        handled = true;
        return 0;
    case WM_PRINTCLIENT:
        // The caller supplies the DC in wParam, so there is no BeginPaint here.
        if (!m_PaintsItself || !w)
            return 0;
        Paint((HDC)w);
        handled = true;
        return 0;
    case WM_ERASEBKGND:
        // The paint covers the whole client area; erasing first would only flicker.
        if (m_PaintsItself && !m_Transparent)
        {
            handled = true;
            return 1;
        }
        return 0;
    case WM_TIMER:
        // Other timers on the same window belong to the control and are passed on.
        if (w != kFlashTimer)
            return 0;
        m_FlashPhase = !m_FlashPhase;
        Redraw();
        handled = true;
        return 0;
    case WM_SYSCOLORCHANGE:
        if (m_DefaultBrush)
            ::DeleteObject(m_DefaultBrush);
        m_DefaultBrush = ::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
        Redraw();
        return 0;
    case WM_SETCURSOR:
        if (!m_Cursor)
            return 0;
        ::SetCursor(m_Cursor);
        handled = true;
        // TRUE ends cursor processing; otherwise the default handling would put the class cursor
        // back.
        return TRUE;
    case WM_LBUTTONDOWN:
        OnClick();
        return 0;
    case WM_NCDESTROY:
        // The window still exists at this point, so both calls can use its handle. The message
        // stays unhandled so that the control finishes its own cleanup.
        StopTimer();
        Detach();
        return 0;
    }
    return 0;
}

LRESULT CALLBACK CLabel::SubclassProc(HWND h, UINT msg, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR data)
{
    CLabel* self = (CLabel*)data;
    // Also catches messages that arrive before m_hWnd is set or after Detach has cleared it.
    if (!self || self->m_hWnd != h)
        return ::DefSubclassProc(h, msg, w, l);
    bool handled = false;
    LRESULT result = 0;
    // No C++ exception may escape into the system code that called this procedure; after one the
    // message falls to the control.
    try
    {
        result = self->OnMessage(h, msg, w, l, handled);
    }
    catch (...)
    {
        handled = false;
    }
    // From here on self must not be touched, as OnMessage may have led to the label's destruction.
    if (handled)
        return result;
    // A click may close the dialog that owns the label.
    if (!::IsWindow(h))
        return 0;
    return ::DefSubclassProc(h, msg, w, l);
}
