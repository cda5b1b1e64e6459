// Thin wrapper of the common date-time picker control.
#pragma once
#include "winlib/CWindow.h"
#include <commctrl.h>

template <class TBase>
class CDateTimePickerCtrlT : public TBase
{
public:
    WINLIB_CONTROL_BASICS(CDateTimePickerCtrlT, DATETIMEPICK_CLASSW)

    // GDT_VALID with the picker's date and time, or GDT_NONE.
    DWORD GetSystemTime(SYSTEMTIME* time) const { return (DWORD)Send(DTM_GETSYSTEMTIME, 0, (LPARAM)time); }
    BOOL SetSystemTime(DWORD flag, const SYSTEMTIME* time) { return (BOOL)Send(DTM_SETSYSTEMTIME, flag, (LPARAM)time); }
    BOOL SetFormat(LPCWSTR format) { return (BOOL)Send(DTM_SETFORMATW, 0, (LPARAM)format); }
    // flags GDTR_MIN | GDTR_MAX with range[0] the earliest and range[1] the latest date.
    BOOL SetRange(DWORD flags, const SYSTEMTIME* range) { return (BOOL)Send(DTM_SETRANGE, flags, (LPARAM)range); }

private:
    LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageW(this->m_hWnd, msg, w, l); }
};
typedef CDateTimePickerCtrlT<CWindow> CDateTimePickerCtrl;
