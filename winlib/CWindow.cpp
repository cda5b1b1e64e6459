// Out-of-line helpers of the window wrapper.
#include "winlib/CWindow.h"

// Centres over a visible center window, otherwise in the primary work area, by halving the spare
// room: a 400 wide window in an area from 0 to 1000 gets x 300.
BOOL CWindow::CenterWindow(HWND center)
{
    RECT rc, area;
    if (!::GetWindowRect(m_hWnd, &rc))
        return FALSE;
    if (center && ::IsWindow(center) && ::IsWindowVisible(center))
        ::GetWindowRect(center, &area);
    else
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    int x = area.left + ((area.right - area.left) - w) / 2;
    int y = area.top + ((area.bottom - area.top) - h) / 2;
    return ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
