// The data viewer pane: its container, the hex editor pane inside it and the layout of its splitters.
#include "ui/frame/CHexViewer_Pane.h"

#include "engine/device/CVolume.h"
#include "engine/found/CFoundItems.h"

HWND CHexViewer_Pane::Create(HWND parent, LPCWSTR title, DWORD style)
{
    if (!CPaneContainerImpl<CHexViewer_Pane>::Create(parent, title, style))
        return nullptr;
    SetPaneContainerExtendedStyle(PANECNT_VERTICAL);
    if (HexEditor.Create(m_hWnd))
        SetClient(HexEditor);
    return m_hWnd;
}

bool CHexViewer_Pane::IsShown(CVolume* volume, const CFoundItem* item, CFoundItems* store, const CFoundItem* copy)
{
    if (volume != m_ShownVolume || item != m_ShownItem || store != m_ShownStore)
        return false;
    if (!store)
        return true;
    // A new analysis released every record: one at the same address now is another file.
    uint64_t now = 0;
    uint32_t kinds = store->GetChangesSince(m_SeenGeneration, &now);
    m_SeenGeneration = now;
    if (kinds & FIC_RESET)
        return false;
    // The record itself changed (a size settled by a later find, a placeholder taken over by its folder).
    return copy->StartOffset == m_ShownFields.StartOffset && copy->Size == m_ShownFields.Size &&
           copy->Id == m_ShownFields.Id && copy->ParentId == m_ShownFields.ParentId &&
           copy->FormatId == m_ShownFields.FormatId &&
           (copy->Flags & (FIF_FOLDER | FIF_FILE | FIF_DELETED)) ==
               (m_ShownFields.Flags & (FIF_FOLDER | FIF_FILE | FIF_DELETED));
}

void CHexViewer_Pane::Show(CVolume* volume, const CFoundItem* item)
{
    CFoundItems* store = volume && item ? volume->FoundItems : nullptr;
    CFoundItem copy = {};
    wchar_t name[FOUND_ITEM_NAME_MAX + 1];
    name[0] = 0;
    uint64_t generation = store ? store->GetChangeGeneration() : 0;
    // A file whose record cannot be copied shows nothing (not the drive it lies on).
    if (item && (!store || !store->CopyItem(item, &copy, name, FOUND_ITEM_NAME_MAX + 1)))
    {
        volume = nullptr;
        item = nullptr;
        store = nullptr;
    }
    if (IsShown(volume, item, store, &copy))
        return;
    m_ShownVolume = volume;
    m_ShownItem = item;
    m_ShownStore = store;
    m_SeenGeneration = generation;
    m_ShownFields = copy;
    m_ShownFields.Name = nullptr;
    if (!HexEditor.m_hWnd)
        return;
    if (volume && item)
        HexEditor.ShowItem(volume, copy);
    else if (volume)
        HexEditor.ShowVolume(volume);
    else
        HexEditor.Clear();
}

void CHexViewer_Pane::Forget()
{
    m_ShownVolume = nullptr;
    m_ShownItem = nullptr;
    m_ShownStore = nullptr;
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
