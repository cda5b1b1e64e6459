// Thin wrapper of the common tab control.
#pragma once
#include "winlib/CWindow.h"
#include <commctrl.h>

// Turns calls on a tab control into messages sent synchronously to the handle held by the base
// class, so a returned value is the control's own answer.
template <class TBase>
class CTabCtrlT : public TBase
{
public:
    WINLIB_CONTROL_BASICS(CTabCtrlT, WC_TABCONTROLW)

    int InsertItem(int index, LPCWSTR text)
    {
        TCITEMW item = {};
        // Only the text is marked as valid, so the new tab gets no image and no item data.
        item.mask = TCIF_TEXT;
        item.pszText = (LPWSTR)text;
        return (int)Send(TCM_INSERTITEMW, index, (LPARAM)&item);
    }
    int GetItemCount() const { return (int)Send(TCM_GETITEMCOUNT); }
    int GetCurSel() const { return (int)Send(TCM_GETCURSEL); }
    int SetCurSel(int index) { return (int)Send(TCM_SETCURSEL, index); }
    BOOL GetItemRect(int index, RECT* rc) const { return (BOOL)Send(TCM_GETITEMRECT, index, (LPARAM)rc); }
    // Window rectangle to display area (larger FALSE) or back.
    void AdjustRect(BOOL larger, RECT* rc) const { Send(TCM_ADJUSTRECT, larger, (LPARAM)rc); }

private:
    LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageW(this->m_hWnd, msg, w, l); }
};
typedef CTabCtrlT<CWindow> CTabCtrl;
