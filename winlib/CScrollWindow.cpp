// Scroll-bar requests and the scroll bars' ranges of a scroll window.
#include "winlib/CScrollWindow.h"

namespace winlib
{
// Turns scroll-bar requests into offsets held between 0 and MaxPos() and publishes an axis to its
// bar; neither step changes pos, so the caller must store the result.
int ScrollAxis::Request(int code, int track) const
{
    switch (code)
    {
    case SB_LINEUP:
        return Clamp(pos - line);
    case SB_LINEDOWN:
        return Clamp(pos + line);
    case SB_PAGEUP:
        return Clamp(pos - page);
    case SB_PAGEDOWN:
        return Clamp(pos + page);
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        return Clamp(track);
    case SB_TOP:
        return 0;
    case SB_BOTTOM:
        return MaxPos();
    }
    return pos;
}

void ScrollAxis::Show(HWND hWnd, int bar) const
{
    SCROLLINFO si = {sizeof(si), SIF_PAGE | SIF_RANGE | SIF_POS};
    si.nMin = 0;
    // nMax is inclusive: with all 500 and page 200 it is 499, and the thumb stops at 499 - 200 + 1
    // = 300, which is MaxPos().
    si.nMax = all > page ? all - 1 : 0;
    si.nPage = all > page ? (UINT)page : 0;
    si.nPos = Clamp(pos);
    ::SetScrollInfo(hWnd, bar, &si, TRUE);
    // The bar goes when everything fits.
    ::ShowScrollBar(hWnd, bar, all > page);
}
}
