// Reflection and forwarding of control notifications between a parent and its controls.
#include "winlib/CMessageMap.h"

namespace winlib
{
namespace
{
// The reflection under way on this thread: which control and message, and whether a map answered it.
struct Reflection
{
    HWND target;
    UINT message;
    bool handled;
};
thread_local Reflection* t_Reflection = nullptr;

bool IsNotification(UINT uMsg)
{
    switch (uMsg)
    {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_COMPAREITEM:
    case WM_DELETEITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return true;
    }
    return false;
}
}

HWND NotificationSource(HWND hWndParent, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg)
    {
    case WM_NOTIFY:
        return lParam ? ((const NMHDR*)lParam)->hwndFrom : nullptr;
    case WM_DRAWITEM:
    {
        const DRAWITEMSTRUCT* dis = (const DRAWITEMSTRUCT*)lParam;
        return wParam && dis && dis->CtlType != ODT_MENU ? dis->hwndItem : nullptr;
    }
    case WM_MEASUREITEM:
    {
        const MEASUREITEMSTRUCT* mis = (const MEASUREITEMSTRUCT*)lParam;
        return wParam && mis && mis->CtlType != ODT_MENU ? ::GetDlgItem(hWndParent, (int)mis->CtlID) : nullptr;
    }
    case WM_COMPAREITEM:
        return lParam ? ((const COMPAREITEMSTRUCT*)lParam)->hwndItem : nullptr;
    case WM_DELETEITEM:
        return lParam ? ((const DELETEITEMSTRUCT*)lParam)->hwndItem : nullptr;
    }
    // The others carry the control in lParam; menus and accelerators send WM_COMMAND without one.
    return IsNotification(uMsg) ? (HWND)lParam : nullptr;
}

BOOL IsReflectedMessage(UINT uMsg)
{
    return uMsg >= OCM__BASE && IsNotification(uMsg - OCM__BASE);
}

BOOL ReflectNotification(HWND hWndParent, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    if (!IsNotification(uMsg))
        return FALSE;
    HWND child = NotificationSource(hWndParent, uMsg, wParam, lParam);
    // Only a control of this thread can answer inside the send; the scroll bars of the parent itself and
    // windows of other threads are left alone.
    if (!child || child == hWndParent || !::IsWindow(child) ||
        ::GetWindowThreadProcessId(child, nullptr) != ::GetCurrentThreadId())
        return FALSE;
    Reflection reflection = {child, OCM__BASE + uMsg, false};
    Reflection* outer = t_Reflection;
    t_Reflection = &reflection;
    LRESULT result = ::SendMessageW(child, OCM__BASE + uMsg, wParam, lParam);
    t_Reflection = outer;
    if (!reflection.handled)
        return FALSE;
    lResult = result;
    return TRUE;
}

void NoteHandled(HWND hWnd, UINT uMsg)
{
    if (t_Reflection && t_Reflection->target == hWnd && t_Reflection->message == uMsg)
        t_Reflection->handled = true;
}

BOOL ForwardNotification(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    if (!IsNotification(uMsg))
        return FALSE;
    // The window's own scroll bars concern the window, not its parent.
    if ((uMsg == WM_HSCROLL || uMsg == WM_VSCROLL) && !lParam)
        return FALSE;
    HWND parent = ::GetParent(hWnd);
    if (!parent)
        return FALSE;
    lResult = ::SendMessageW(parent, uMsg, wParam, lParam);
    return TRUE;
}

BOOL DefaultReflection(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    if (!IsReflectedMessage(uMsg))
        return FALSE;
    lResult = ::DefWindowProcW(hWnd, uMsg - OCM__BASE, wParam, lParam);
    return TRUE;
}
}
