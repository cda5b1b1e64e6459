// Thin wrapper of the static control (texts, icons and pictures).
#pragma once
#include "winlib/CWindow.h"

template <class TBase>
class CStaticT : public TBase
{
public:
    WINLIB_CONTROL_BASICS(CStaticT, L"STATIC")

    // Each returns the image shown before (which the caller may have to destroy).
    HICON SetIcon(HICON icon) { return (HICON)Send(STM_SETICON, (WPARAM)icon); }
    HICON GetIcon() const { return (HICON)Send(STM_GETICON); }
    HBITMAP SetBitmap(HBITMAP bitmap) { return (HBITMAP)Send(STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bitmap); }
    HBITMAP GetBitmap() const { return (HBITMAP)Send(STM_GETIMAGE, IMAGE_BITMAP); }

private:
    LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageW(this->m_hWnd, msg, w, l); }
};
typedef CStaticT<CWindow> CStatic;
