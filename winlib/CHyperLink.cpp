// Drawing, clicking and opening of a link.
#include "winlib/CHyperLink.h"
#include "winlib/CDC.h"
#include <shellapi.h>

namespace winlib
{
// Paints a text as an underlined link and opens its target when the mouse button is pressed and
// released over it. The window text is the label and m_Address the target, and each stands in for
// the other when it is empty. A click ends in Navigate, which calls the replaceable shell pointer
// and, on success, switches the link to the visited colour. The underlined font is derived from
// m_hFont on first use and dropped when WM_SETFONT brings another.
HINSTANCE(WINAPI* g_pfnShellExecuteW)(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder,
                                     INT show) = ::ShellExecuteW;
}

namespace
{
const COLORREF kLinkColour = RGB(0, 0, 255);
const COLORREF kVisitedColour = RGB(128, 0, 128);
}

HWND CHyperLink::Create(HWND parent, const RECT& rc, LPCWSTR label, DWORD style, UINT_PTR id)
{
    HWND h = CWindowImpl<CHyperLink>::Create(parent, rc, label, style, 0, id);
    // A new window has been sent no font yet, so the parent's is borrowed; if the parent reports
    // none, LinkFont uses the stock GUI font.
    if (h && parent)
        m_hFont = (HFONT)::SendMessageW(parent, WM_GETFONT, 0, 0);
    return h;
}

BOOL CHyperLink::SubclassWindow(HWND hWnd)
{
    if (!CWindowImpl<CHyperLink>::SubclassWindow(hWnd))
        return FALSE;
    // A static reports clicks only with SS_NOTIFY.
    ModifyStyle(0, SS_NOTIFY);
    // The static got its font before its messages came here, so it has to be asked for.
    m_hFont = GetFont();
    Invalidate();
    return TRUE;
}

void CHyperLink::SetLabel(LPCWSTR label)
{
    if (m_hWnd)
        ::SetWindowTextW(m_hWnd, label ? label : L"");
}

void CHyperLink::SetHyperLink(LPCWSTR address)
{
    // The repaint matters when there is no label, as the address itself is then the text on show.
    m_Address = address ? address : L"";
    if (m_hWnd)
        Invalidate();
}

std::wstring CHyperLink::Label() const
{
    int length = m_hWnd ? ::GetWindowTextLengthW(m_hWnd) : 0;
    if (length <= 0)
        return m_Address;
    // GetWindowTextW also writes a terminator, hence one extra character; the resize then cuts the
    // string to the count really copied.
    std::wstring text((size_t)length + 1, L'\0');
    text.resize((size_t)::GetWindowTextW(m_hWnd, &text[0], length + 1));
    return text;
}

BOOL CHyperLink::Navigate()
{
    std::wstring target = m_Address.empty() ? Label() : m_Address;
    if (target.empty())
        return FALSE;
    HINSTANCE result = winlib::g_pfnShellExecuteW(m_hWnd, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute reports success with a value above 32.
    if ((INT_PTR)result <= 32)
        return FALSE;
    m_Visited = true;
    if (m_hWnd)
        Invalidate();
    return TRUE;
}

HFONT CHyperLink::LinkFont()
{
    // Built once and kept until OnSetFont deletes it, so painting does not create a font each
    // time.
    if (m_LinkFont.IsNull())
    {
        LOGFONTW lf = {};
        HFONT base = m_hFont ? m_hFont : (HFONT)::GetStockObject(DEFAULT_GUI_FONT);
        ::GetObjectW(base, sizeof(lf), &lf);
        lf.lfUnderline = TRUE;
        m_LinkFont.CreateFontIndirect(&lf);
    }
    return m_LinkFont;
}

LRESULT CHyperLink::OnPaint(UINT, WPARAM, LPARAM, BOOL&)
{
    CPaintDC dc(m_hWnd);
    RECT rc;
    GetClientRect(&rc);
    // The parent's background, as for any static text.
    HWND parent = GetParent();
    HBRUSH brush = parent ? (HBRUSH)::SendMessageW(parent, WM_CTLCOLORSTATIC, (WPARAM)dc.m_hDC, (LPARAM)m_hWnd)
                          : nullptr;
    ::FillRect(dc, &rc, brush ? brush : ::GetSysColorBrush(COLOR_3DFACE));
    std::wstring text = Label();
    CSelectObject select(dc, LinkFont());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, m_Visited ? kVisitedColour : kLinkColour);
    ::DrawTextW(dc, text.c_str(), (int)text.size(), &rc, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX |
                DT_END_ELLIPSIS);
    return 0;
}

LRESULT CHyperLink::OnSetCursor(UINT, WPARAM, LPARAM, BOOL&)
{
    ::SetCursor(::LoadCursorW(nullptr, (LPCWSTR)IDC_HAND));
    return TRUE;
}

LRESULT CHyperLink::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&)
{
    // The capture brings the button-up message here even when the mouse has left the link by then.
    m_Pressed = true;
    ::SetCapture(m_hWnd);
    return 0;
}

LRESULT CHyperLink::OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    // A release whose press began elsewhere is not a click on this link.
    if (!m_Pressed)
        return 0;
    m_Pressed = false;
    ::ReleaseCapture();
    // Only a release over the link opens it, so that a press can still be taken back.
    POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    RECT rc;
    GetClientRect(&rc);
    // With the mouse captured the point can lie outside, even at negative coordinates: a low word
    // of 0xFFFB is read as -5 and fails this test.
    if (::PtInRect(&rc, pt))
        Navigate();
    return 0;
}

LRESULT CHyperLink::OnSetFont(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    m_hFont = (HFONT)wParam;
    // The underlined copy was made from the old font; the next paint makes one from the new.
    m_LinkFont.DeleteObject();
    LRESULT result = DefWindowProc(msg, wParam, lParam);
    if (lParam)
        Invalidate();
    return result;
}

LRESULT CHyperLink::OnSetText(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    // The new text must be stored before the repaint, since OnPaint reads it back through Label.
    LRESULT result = DefWindowProc(msg, wParam, lParam);
    Invalidate();
    return result;
}
