// Thin wrapper of the button control (push buttons, check boxes, radio buttons).
#pragma once
#include "winlib/CWindow.h"

template <class TBase>
class CButtonT : public TBase
{
public:
    WINLIB_CONTROL_BASICS(CButtonT, L"BUTTON")

    int GetCheck() const { return (int)Send(BM_GETCHECK); }
    void SetCheck(int check) { Send(BM_SETCHECK, check); }
    UINT GetState() const { return (UINT)Send(BM_GETSTATE); }
    // Presses the button as a click would (the parent gets BN_CLICKED).
    void Click() { Send(BM_CLICK); }
    HICON SetIcon(HICON icon) { return (HICON)Send(BM_SETIMAGE, IMAGE_ICON, (LPARAM)icon); }
    HBITMAP SetBitmap(HBITMAP bitmap) { return (HBITMAP)Send(BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bitmap); }

private:
    LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageW(this->m_hWnd, msg, w, l); }
};
typedef CButtonT<CWindow> CButton;
