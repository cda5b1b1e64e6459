// Thin wrapper of the common rebar control (the bands that hold a menu bar and toolbars).
#pragma once
#include "winlib/CWindow.h"
#include <commctrl.h>

template <class TBase>
class CReBarCtrlT : public TBase
{
public:
    WINLIB_CONTROL_BASICS(CReBarCtrlT, REBARCLASSNAMEW)

    BOOL InsertBand(int index, const REBARBANDINFOW* band) { return (BOOL)Send(RB_INSERTBANDW, index, (LPARAM)band); }
    BOOL DeleteBand(int index) { return (BOOL)Send(RB_DELETEBAND, index); }
    UINT GetBandCount() const { return (UINT)Send(RB_GETBANDCOUNT); }
    BOOL GetBandInfo(int index, REBARBANDINFOW* band) const { return (BOOL)Send(RB_GETBANDINFOW, index, (LPARAM)band); }
    BOOL SetBandInfo(int index, const REBARBANDINFOW* band) { return (BOOL)Send(RB_SETBANDINFOW, index, (LPARAM)band); }
    BOOL ShowBand(int index, BOOL show) { return (BOOL)Send(RB_SHOWBAND, index, show); }
    // The index of the band with the id, or -1.
    int IdToIndex(UINT id) const { return (int)Send(RB_IDTOINDEX, id); }
    UINT GetBarHeight() const { return (UINT)Send(RB_GETBARHEIGHT); }
    BOOL GetRect(int index, RECT* rc) const { return (BOOL)Send(RB_GETRECT, index, (LPARAM)rc); }

private:
    LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageW(this->m_hWnd, msg, w, l); }
};
typedef CReBarCtrlT<CWindow> CReBarCtrl;
