// Hand-over of the object being created to its window's first message.
#include "winlib/CWindowImpl.h"

namespace winlib
{
namespace
{
thread_local void* g_Creating = nullptr;
}

void SetCreatingObject(void* p)
{
    g_Creating = p;
}

void* TakeCreatingObject()
{
    void* p = g_Creating;
    g_Creating = nullptr;
    return p;
}

BOOL RouteMessage(CMessageMap* map, HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT& result)
{
    try
    {
        return map->ProcessWindowMessage(h, msg, w, l, result, 0);
    }
    catch (...)
    {
        return FALSE;
    }
}

INT_PTR DialogResult(HWND h, UINT msg, LRESULT result)
{
    switch (msg)
    {
    // These return their result directly instead of through DWLP_MSGRESULT.
    case WM_INITDIALOG:
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_QUERYDRAGICON:
    case WM_VKEYTOITEM:
        return (INT_PTR)result;
    }
    ::SetWindowLongPtrW(h, DWLP_MSGRESULT, result);
    return TRUE;
}
}
