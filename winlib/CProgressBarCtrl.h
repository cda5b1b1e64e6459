// Thin wrapper of the common progress-bar control.
#pragma once
#include "winlib/CWindow.h"
#include <commctrl.h>

// Turns method calls into PBM_ messages sent synchronously to the window in m_hWnd; range,
// position and step live in the control, so a window must be attached before use.
template <class TBase>
class CProgressBarCtrlT : public TBase
{
public:
    WINLIB_CONTROL_BASICS(CProgressBarCtrlT, PROGRESS_CLASSW)

    void SetRange32(int low, int high) { Send(PBM_SETRANGE32, low, high); }
    // TRUE asks for the low limit, FALSE for the high one.
    int GetRangeLimit(BOOL low) const { return (int)Send(PBM_GETRANGE, low); }
    // The result is the position before the change, not the new one.
    int SetPos(int pos) { return (int)Send(PBM_SETPOS, pos); }
    int GetPos() const { return (int)Send(PBM_GETPOS); }
    int SetStep(int step) { return (int)Send(PBM_SETSTEP, step); }
    int StepIt() { return (int)Send(PBM_STEPIT); }
    // Needs the PBS_MARQUEE style; interval in milliseconds, 0 for the default.
    BOOL SetMarquee(BOOL on, UINT interval = 0) { return (BOOL)Send(PBM_SETMARQUEE, on, interval); }

private:
    LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageW(this->m_hWnd, msg, w, l); }
};
typedef CProgressBarCtrlT<CWindow> CProgressBarCtrl;
