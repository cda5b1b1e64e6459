// The data viewer pane: its container and the layout of its splitters.
#include "ui/frame/CHexViewer_Pane.h"

HWND CHexViewer_Pane::Create(HWND parent, LPCWSTR title, DWORD style)
{
    if (!CPaneContainerImpl<CHexViewer_Pane>::Create(parent, title, style))
        return nullptr;
    SetPaneContainerExtendedStyle(PANECNT_VERTICAL);
    return m_hWnd;
}

LRESULT CHexViewer_Pane::OnLayoutPanes(UINT, WPARAM, LPARAM, BOOL&)
{
    RECT rc;
    GetClientRect(&rc);
    int width = rc.right - rc.left;
    // A splitter whose window is not made (yet) has nothing to lay out.
    if (Splitter1.m_hWnd && ::IsWindow(Splitter1.m_hWnd))
        Splitter1.SetSplitterPos(width / 4);
    if (Splitter2.m_hWnd && ::IsWindow(Splitter2.m_hWnd))
        Splitter2.SetSplitterPos(width - width / 2);
    return 0;
}
