// The data viewer pane: its container, the hex editor pane inside it and the layout of its splitters.
#include "ui/frame/CHexViewer_Pane.h"

HWND CHexViewer_Pane::Create(HWND parent, LPCWSTR title, DWORD style)
{
    if (!CPaneContainerImpl<CHexViewer_Pane>::Create(parent, title, style))
        return nullptr;
    SetPaneContainerExtendedStyle(PANECNT_VERTICAL);
    if (HexEditor.Create(m_hWnd))
        SetClient(HexEditor);
    return m_hWnd;
}

void CHexViewer_Pane::Show(CVolume* volume, const CFoundItem* item)
{
    if (volume == m_ShownVolume && item == m_ShownItem)
        return;
    m_ShownVolume = volume;
    m_ShownItem = item;
    if (!HexEditor.m_hWnd)
        return;
    if (volume && item)
        HexEditor.ShowItem(volume, item);
    else if (volume)
        HexEditor.ShowVolume(volume);
    else
        HexEditor.Clear();
}

void CHexViewer_Pane::Forget()
{
    m_ShownVolume = nullptr;
    m_ShownItem = nullptr;
    if (HexEditor.m_hWnd)
        HexEditor.Clear();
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
