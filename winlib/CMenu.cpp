// The replaceable entry point of pop-up menu tracking.
#include "winlib/CMenu.h"

namespace winlib
{
BOOL(WINAPI* g_pfnTrackPopupMenuEx)(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params) =
    ::TrackPopupMenuEx;
}
