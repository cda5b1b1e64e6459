// Window rectangles kept between runs: the normal-position rectangle, and placing a window inside a visible work area.
#include "winlib/WindowPlacement.h"

namespace winlib
{
namespace
{
// Fills both rectangles from the monitor nearest to rc, or from the primary monitor's work area
// when that lookup fails; false leaves them unusable.
bool MonitorAreas(const RECT& rc, RECT& work, RECT& monitor)
{
    HMONITOR handle = ::MonitorFromRect(&rc, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info;
    info.cbSize = sizeof(info);
    if (handle && ::GetMonitorInfoW(handle, &info))
    {
        work = info.rcWork;
        monitor = info.rcMonitor;
        return true;
    }
    if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        return false;
    // With both equal, the shift GetNormalWindowRect computes from them is zero.
    monitor = work;
    return true;
}

// Works on one axis: 1800..2200 in an area 0..1920 keeps its size of 400 and becomes 1520..1920.
void ClampAxis(LONG& low, LONG& high, LONG areaLow, LONG areaHigh)
{
    LONG size = high - low;
    if (size > areaHigh - areaLow)
        size = areaHigh - areaLow;
    // An inverted range collapses to an empty one instead of moving high below low.
    if (size < 0)
        size = 0;
    if (low < areaLow)
        low = areaLow;
    // The size already fits the area, so this cannot push low back under areaLow.
    if (low + size > areaHigh)
        low = areaHigh - size;
    high = low + size;
}
}

RECT ClampToWorkArea(const RECT& rc)
{
    RECT work, monitor, out = rc;
    if (!MonitorAreas(rc, work, monitor))
        return out;
    ClampAxis(out.left, out.right, work.left, work.right);
    ClampAxis(out.top, out.bottom, work.top, work.bottom);
    return out;
}

bool GetNormalWindowRect(HWND window, RECT& rc)
{
    WINDOWPLACEMENT placement;
    placement.length = sizeof(placement);
    if (!window || !::GetWindowPlacement(window, &placement))
        return false;
    rc = placement.rcNormalPosition;
    // A top-level window's normal position is in work-area coordinates: shift it by where the work area starts.
    bool topLevel = !(::GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD);
    // Windows gives a tool window's normal position in screen coordinates, so shifting it would
    // misplace it.
    bool tool = (::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
    if (topLevel && !tool)
    {
        // With a 40-pixel taskbar at the top of the monitor, a stored top of 100 becomes 140.
        RECT work, monitor;
        if (MonitorAreas(rc, work, monitor))
            ::OffsetRect(&rc, work.left - monitor.left, work.top - monitor.top);
    }
    if (topLevel)
        rc = ClampToWorkArea(rc);
    return true;
}

void PlaceWindowInWorkArea(HWND window, const RECT& rc)
{
    if (!window)
        return;
    RECT target = rc;
    if (target.right <= target.left || target.bottom <= target.top)
    {
        if (!::GetWindowRect(window, &target))
            return;
    }
    target = ClampToWorkArea(target);
    ::SetWindowPos(window, nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}
}
