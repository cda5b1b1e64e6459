// The legend pane: its container, title bar and legend page.
#include "ui/frame/CLegend_Pane.h"

HWND CLegend_Pane::Create(HWND parent, LPCWSTR title, DWORD style)
{
    if (!CPaneContainerImpl<CLegend_Pane>::Create(parent, title, style))
        return nullptr;
    SetPaneContainerExtendedStyle(PANECNT_VERTICAL);
    if (View.Create(m_hWnd))
    {
        SetClient(View);
        View.ShowWindow(SW_SHOW);
    }
    return m_hWnd;
}
