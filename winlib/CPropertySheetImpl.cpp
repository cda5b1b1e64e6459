// Subclassing of system-made property-sheet windows so that their messages reach the sheet's message map.
#include "winlib/CPropertySheetImpl.h"

namespace winlib
{
namespace
{
// Hooks a sheet window that the system creates: the initialised callback takes the waiting host
// object, stores its message map and the previous window procedure as window properties, and
// installs a procedure that tries the map first. Unhandled messages go on to the previous
// procedure.
const wchar_t kMapProp[] = L"winlib.SheetMap";
const wchar_t kProcProp[] = L"winlib.SheetProc";

LRESULT CALLBACK SheetWindowProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    CMessageMap* map = (CMessageMap*)::GetPropW(h, kMapProp);
    WNDPROC original = (WNDPROC)::GetPropW(h, kProcProp);
    if (msg == WM_NCDESTROY)
    {
        ::RemovePropW(h, kMapProp);
        ::RemovePropW(h, kProcProp);
        if (original)
            ::SetWindowLongPtrW(h, GWLP_WNDPROC, (LONG_PTR)original);
    }
    LRESULT result = 0;
    BOOL handled = map ? RouteMessage(map, h, msg, w, l, result) : FALSE;
    // WM_NCDESTROY reaches the previous procedure even when the map handled it, so the system's
    // own cleanup still runs.
    if (handled && msg != WM_NCDESTROY)
        return result;
    return original ? ::CallWindowProcW(original, h, msg, w, l) : ::DefWindowProcW(h, msg, w, l);
}
}

void SubclassSheet(HWND hWnd, CSheetHost* host)
{
    // A window already carrying the map is left alone; hooking twice would store SheetWindowProc
    // as its own original and recurse without end.
    if (!hWnd || !host || ::GetPropW(hWnd, kMapProp))
        return;
    host->AttachSheet(hWnd);
    ::SetPropW(hWnd, kMapProp, (HANDLE)static_cast<CMessageMap*>(host));
    WNDPROC original = (WNDPROC)::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, (LONG_PTR)SheetWindowProc);
    ::SetPropW(hWnd, kProcProp, (HANDLE)original);
}

int CALLBACK SheetCallback(HWND hWnd, UINT msg, LPARAM)
{
    if (msg == PSCB_INITIALIZED)
        SubclassSheet(hWnd, (CSheetHost*)TakeCreatingObject());
    return 0;
}
}
