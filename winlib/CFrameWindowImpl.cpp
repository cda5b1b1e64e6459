// Layout of a main frame, its rebar bands and its command texts.
#include "winlib/CFrameWindowImpl.h"

namespace winlib
{
namespace
{
bool HasVisibleStyle(HWND h)
{
    return h && ::IsWindow(h) && (::GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE);
}

int Height(HWND h)
{
    RECT rc;
    ::GetWindowRect(h, &rc);
    return rc.bottom - rc.top;
}
}

std::wstring CommandTextPart(const std::wstring& text, bool tooltip)
{
    size_t split = text.find(L'\n');
    if (split == std::wstring::npos)
        return text;
    return tooltip ? text.substr(split + 1) : text.substr(0, split);
}

void LayoutFrame(HWND frame, HWND topBar, HWND statusBar, HWND client, RECT rc)
{
    (void)frame;
    // Both bars place themselves along their edge of the frame when told of a size change.
    if (HasVisibleStyle(topBar))
    {
        ::SendMessageW(topBar, WM_SIZE, 0, 0);
        rc.top += Height(topBar);
    }
    if (HasVisibleStyle(statusBar))
    {
        ::SendMessageW(statusBar, WM_SIZE, 0, 0);
        rc.bottom -= Height(statusBar);
    }
    if (rc.bottom < rc.top)
        rc.bottom = rc.top;
    if (client && ::IsWindow(client))
        ::SetWindowPos(client, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL AddReBarBand(HWND rebar, HWND band, LPCWSTR text, bool newRow, bool gripper, UINT id)
{
    if (!rebar || !band)
        return FALSE;
    SIZE size = {};
    // A toolbar knows the size its buttons need; any other window keeps the size it has.
    if (!::SendMessageW(band, TB_GETMAXSIZE, 0, (LPARAM)&size) || size.cx <= 0)
    {
        RECT rc;
        ::GetWindowRect(band, &rc);
        size.cx = rc.right - rc.left;
        size.cy = rc.bottom - rc.top;
    }
    REBARBANDINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_STYLE | RBBIM_ID | RBBIM_SIZE | RBBIM_IDEALSIZE |
                 (text ? RBBIM_TEXT : 0);
    info.fStyle = RBBS_CHILDEDGE | (newRow ? RBBS_BREAK : 0) | (gripper ? 0 : RBBS_NOGRIPPER);
    info.lpText = (LPWSTR)text;
    info.hwndChild = band;
    info.cxMinChild = size.cx;
    info.cyMinChild = size.cy;
    info.cx = size.cx;
    info.cxIdeal = size.cx;
    info.wID = id;
    return (BOOL)::SendMessageW(rebar, RB_INSERTBANDW, (WPARAM)-1, (LPARAM)&info);
}
}
