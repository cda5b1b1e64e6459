// Window rectangles kept between runs: the normal-position rectangle, and placing a window inside a visible work area.
#pragma once
#include <windows.h>

namespace winlib
{
// rc moved, and shrunk where it is larger, so that it lies inside the work area of the monitor nearest to it.
RECT ClampToWorkArea(const RECT& rc);
// The window's rectangle as it is when restored (neither minimised nor maximised): for a top-level window in
// screen coordinates and clamped to a work area (what to store so that the next run opens the window where the
// user can see it), for a child in its parent's client coordinates.
bool GetNormalWindowRect(HWND window, RECT& rc);
// Moves and sizes the window to rc clamped to a work area; an empty rc keeps the size and only clamps.
void PlaceWindowInWorkArea(HWND window, const RECT& rc);
}
