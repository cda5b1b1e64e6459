// Flicker-free painting for a window class: the background is never erased on its own, and T::DoPaint(HDC) draws
// the whole client area into an off-screen picture that is then copied to the screen (or straight into the DC
// of WM_PRINTCLIENT).
#pragma once
#include "winlib/CDC.h"
#include "winlib/CMessageMap.h"

template <class T>
class CDoubleBufferImpl
{
public:
    BEGIN_MSG_MAP(CDoubleBufferImpl)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_PRINTCLIENT, OnPaint)
    END_MSG_MAP()

    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }

    LRESULT OnPaint(UINT msg, WPARAM wParam, LPARAM, BOOL&)
    {
        T* self = static_cast<T*>(this);
        if (msg == WM_PRINTCLIENT || wParam)
        {
            self->DoPaint((HDC)wParam);
            return 0;
        }
        CPaintDC dc(self->m_hWnd);
        RECT rc;
        ::GetClientRect(self->m_hWnd, &rc);
        CMemoryDC mem(dc, rc);
        self->DoPaint(mem);
        return 0;
    }
};
