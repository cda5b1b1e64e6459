// Thin wrapper of the common up-down (spin) control.
#pragma once
#include "winlib/CWindow.h"
#include <commctrl.h>

template <class TBase>
class CUpDownCtrlT : public TBase
{
public:
    WINLIB_CONTROL_BASICS(CUpDownCtrlT, UPDOWN_CLASSW)

    HWND SetBuddy(HWND buddy) { return (HWND)Send(UDM_SETBUDDY, (WPARAM)buddy); }
    HWND GetBuddy() const { return (HWND)Send(UDM_GETBUDDY); }
    // The range binds the arrows only; a number typed into the buddy is not limited by it.
    void SetRange32(int low, int high) { Send(UDM_SETRANGE32, low, high); }
    void GetRange32(int& low, int& high) const { Send(UDM_GETRANGE32, (WPARAM)&low, (LPARAM)&high); }
    int SetPos32(int pos) { return (int)Send(UDM_SETPOS32, 0, pos); }
    int GetPos32(BOOL* error = nullptr) const { return (int)Send(UDM_GETPOS32, 0, (LPARAM)error); }

private:
    LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageW(this->m_hWnd, msg, w, l); }
};
typedef CUpDownCtrlT<CWindow> CUpDownCtrl;
