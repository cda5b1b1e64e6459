// Thin wrapper of the common header control (the column headers of a list view).
#pragma once
#include "winlib/CWindow.h"
#include <commctrl.h>

// Turns its calls into HDM_ messages for the wrapped window through the private Send and casts the
// results back. No item data is kept here; the control holds it.
template <class TBase>
class CHeaderCtrlT : public TBase
{
public:
    WINLIB_CONTROL_BASICS(CHeaderCtrlT, WC_HEADERW)

    int GetItemCount() const { return (int)Send(HDM_GETITEMCOUNT); }
    // The caller sets item->mask first; it selects the fields the control fills in.
    BOOL GetItem(int index, HDITEMW* item) const { return (BOOL)Send(HDM_GETITEMW, index, (LPARAM)item); }
    BOOL SetItem(int index, const HDITEMW* item) { return (BOOL)Send(HDM_SETITEMW, index, (LPARAM)item); }
    HIMAGELIST SetImageList(HIMAGELIST list) { return (HIMAGELIST)Send(HDM_SETIMAGELIST, 0, (LPARAM)list); }
    HIMAGELIST GetImageList() const { return (HIMAGELIST)Send(HDM_GETIMAGELIST); }

private:
    LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageW(this->m_hWnd, msg, w, l); }
};
typedef CHeaderCtrlT<CWindow> CHeaderCtrl;
