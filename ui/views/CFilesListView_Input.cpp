// The found-files list's own input: keys, double clicks, focus, the header's sort clicks and the context menu.
#include "ui/views/CFilesListView.h"

#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFoundItems.h"

LRESULT CFilesListView::OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
{
    UINT key = (UINT)wParam;
    if (key == VK_RETURN || key == VK_BACK)
        ::PostMessageW(NotifyWindow, WM_FILES_KEY, key, (LPARAM)m_hWnd);
    // Ctrl+A: the Ctrl key is asked for, not guessed from the key pressed before.
    else if ((key == 0x41 || key == 0x61) && ::GetKeyState(VK_CONTROL) < 0)
        SelectAll();
    LastKey = (int)key;
    bHandled = FALSE;
    return 0;
}

LRESULT CFilesListView::OnLButtonDblClk(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    ::PostMessageW(NotifyWindow, WM_FILES_KEY, VK_RETURN, (LPARAM)m_hWnd);
    bHandled = FALSE;
    return 0;
}

LRESULT CFilesListView::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    ::PostMessageW(NotifyWindow, WM_FILES_FOCUS, (WPARAM)m_hWnd, 0);
    bHandled = FALSE;
    return 0;
}

LRESULT CFilesListView::OnRButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    // The control selects the row under the pointer first.
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    POINT at = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    ClientToScreen(&at);
    ShowContextMenu(at);
    return result;
}

LRESULT CFilesListView::OnFillFilesList(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    Refill((CFoundItem*)wParam);
    return 0;
}

LRESULT CFilesListView::OnNotify(UINT, WPARAM, LPARAM lParam, BOOL& bHandled)
{
    // Everything else of the header is the control's own business.
    bHandled = FALSE;
    const NMHDR* header = (const NMHDR*)lParam;
    if (header && header->hwndFrom == Header && (header->code == HDN_ITEMCLICKW || header->code == HDN_ITEMCLICKA))
        OnHeaderClick(((const NMHEADERW*)lParam)->iItem);
    return 0;
}

// Every click turns the direction round, on the same column or another, and the rows held are sorted again
// (the selection stays with its items).
void CFilesListView::OnHeaderClick(int column)
{
    if (column < 0 || column >= CFilesSorter::ColumnCount)
        return;
    SortDescending = SortDescending ? 0 : 1;
    SetHeaderMarker(SortColumn, false);
    SortColumn = column;
    SetHeaderMarker(SortColumn, true);
    InterlockedExchange(&ForceRefresh, 0);
    TakeIncoming();
    // A big folder's keys are made and sorted on the sorter's thread; the rows keep their order (and the window
    // answers) until the new one comes in whole.
    if (Sorter.SortInBackground(SortColumn, SortDescending, GetStore(), m_hWnd, WM_LIST_SORTED, Volume))
        return;
    CKeptSelection kept = KeepSelection();
    Sorter.Sort(SortColumn, SortDescending, GetStore(), -1);
    ApplyCount(&kept);
    // Children still waiting to be filtered in follow in slices.
    if (m_Pending.GetCount())
        ContinueLater();
}

LRESULT CFilesListView::OnSorted(UINT, WPARAM, LPARAM, BOOL&)
{
    CKeptSelection kept = KeepSelection();
    if (Sorter.TakeBackgroundSort())
        ApplyCount(&kept);
    // Rows added meanwhile, and children still waiting, follow in slices.
    if (!Sorter.IsSorting() && (!Sorter.IsOrdered() || m_Pending.GetCount()))
        ContinueLater();
    return 0;
}

void CFilesListView::SetHeaderMarker(int column, bool marked)
{
    HDITEMW item = {};
    item.mask = HDI_FORMAT;
    if (!::SendMessageW(Header, HDM_GETITEMW, column, (LPARAM)&item))
        return;
    item.mask = HDI_FORMAT | HDI_IMAGE;
    item.fmt = HDF_STRING | (column == CFilesSorter::ColumnSize ? HDF_RIGHT : HDF_LEFT);
    if (marked)
    {
        item.fmt |= HDF_IMAGE | HDF_BITMAP_ON_RIGHT;
        item.iImage = SortDescending;
    }
    ::SendMessageW(Header, HDM_SETITEMW, column, (LPARAM)&item);
}

void CFilesListView::ShowContextMenu(POINT at)
{
    ::PostMessageW(NotifyWindow, WM_NULL, (WPARAM)m_hWnd, 0);
    try
    {
        CFoundItem* item = GetItemAt(GetNextItem(-1, LVNI_SELECTED));
        HMENU popup = nullptr;
        if (item)
        {
            uint16_t flags;
            {
                CFoundItemsLock hold(GetStore());
                flags = item->Flags;
            }
            if (!(flags & FIF_VOLUME))
            {
                popup = m_Menu.GetSubMenu(1);
            }
            else
            {
                CSettings* settings = HostSettings();
                bool wizard = settings && settings->Mode == ID_MODE_WIZARD;
                if (((CVolume*)item)->Kind != VOL_COMPUTER && !wizard)
                    popup = m_Menu.GetSubMenu(0);
            }
        }
        if (popup)
            CMenuHandle(popup).TrackPopupMenu(TPM_RIGHTBUTTON, at.x, at.y, NotifyWindow);
    }
    catch (...)
    {
    }
    ::PostMessageW(NotifyWindow, WM_NULL, (WPARAM)m_hWnd, 0);
}
