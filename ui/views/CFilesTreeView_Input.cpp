// The drive and folder tree's own input: Enter, Backspace, double clicks, focus and the context menus.
#include "ui/views/CFilesTreeView.h"

#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "engine/base/Messages.h"
#include "engine/device/CVolume.h"

LRESULT CFilesTreeView::OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
{
    if (wParam == VK_RETURN || wParam == VK_BACK)
        ::PostMessageW(NotifyWindow, WM_FILES_KEY, wParam, (LPARAM)m_hWnd);
    bHandled = FALSE;
    return 0;
}

LRESULT CFilesTreeView::OnLButtonDblClk(UINT, WPARAM, LPARAM lParam, BOOL& bHandled)
{
    ::PostMessageW(NotifyWindow, WM_FILES_KEY, VK_RETURN, (LPARAM)m_hWnd);
    // A drive double-clicked is a drive chosen, as its menu's Select chooses it: the view selects it and tells its
    // host. The computer is no drive, and a folder opens or closes as the control does it.
    TVHITTESTINFO hit = {};
    hit.pt.x = (short)LOWORD(lParam);
    hit.pt.y = (short)HIWORD(lParam);
    HTREEITEM node = (HTREEITEM)::SendMessageW(m_hWnd, TVM_HITTEST, 0, (LPARAM)&hit);
    const CFoundItem* item = node && (hit.flags & TVHT_ONITEM) ? GetNodeItem(node) : nullptr;
    if (item && (item->Flags & FIF_VOLUME) && ((const CVolume*)item)->Kind != VOL_COMPUTER)
    {
        if (node != GetSelectedItem())
            SelectItem(node);
        ::PostMessageW(NotifyWindow, WM_COMMAND, ID_SELECT_DRIVE, 0);
    }
    bHandled = FALSE;
    return 0;
}

LRESULT CFilesTreeView::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    ::SendMessageW(NotifyWindow, WM_FILES_FOCUS, (WPARAM)m_hWnd, 0);
    bHandled = FALSE;
    return 0;
}

LRESULT CFilesTreeView::OnRButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    POINT at = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    // The menu acts on the node under the pointer: the control only highlights it for the click, and a
    // command given to another drive than the one clicked (an image of the wrong drive) is no small slip.
    TVHITTESTINFO hit = {};
    hit.pt = at;
    HTREEITEM node = (HTREEITEM)::SendMessageW(m_hWnd, TVM_HITTEST, 0, (LPARAM)&hit);
    if (node && (hit.flags & TVHT_ONITEM) && node != GetSelectedItem())
        SelectItem(node);
    ClientToScreen(&at);
    ShowContextMenu(at);
    return result;
}

// The pop-up for a node's item: none for the computer, or for drives while the menu is switched off.
HMENU CFilesTreeView::MenuFor(const CFoundItem* item) const
{
    if (!item)
        return nullptr;
    if (!(item->Flags & FIF_VOLUME))
        return m_MainMenu.GetSubMenu(1);
    if (((const CVolume*)item)->Kind == VOL_COMPUTER || !ContextMenuEnabled)
        return nullptr;
    CSettings* settings = HostSettings();
    bool wizard = settings && settings->Mode == ID_MODE_WIZARD;
    return wizard ? m_DriveMenu.GetSubMenu(0) : m_MainMenu.GetSubMenu(0);
}

void CFilesTreeView::ShowContextMenu(POINT at)
{
    try
    {
        HMENU popup = MenuFor(GetNodeItem(GetSelectedItem()));
        if (popup)
            CMenuHandle(popup).TrackPopupMenu(TPM_RIGHTBUTTON, at.x, at.y, NotifyWindow);
    }
    catch (...)
    {
    }
    ::PostMessageW(NotifyWindow, WM_NULL, (WPARAM)m_hWnd, 0);
}
