// The fragments of a found item: where its data lies on the volume, one row per piece, in 512-byte sectors (the
// first sector, the last one and how many), titled with the volume, the item and the number of pieces.
#include "ui/dialogs/CFileRunView.h"
#include "ui/controls/ShownName.h"
#include "engine/base/StringIds.h"
#include "engine/device/CVolume.h"
#include "engine/device/IVolumeOwner.h"
#include "engine/found/CFoundItems.h"
#include "engine/found/CRangeList.h"
#include "ui/dialogs/DialogText.h"
#include "ui/dialogs/FoundItemCopy.h"
#include "winlib/CListViewCtrl.h"
#include <string.h>

using namespace dialogtext;

CFileRunView::CFileRunView(const CFoundItem* item, CVolume* volume) : m_HasItem(false), m_Volume(volume)
{
    m_Name[0] = 0;
    if (!m_Volume && g_pVolumeOwner)
        m_Volume = g_pVolumeOwner->GetCurrentVolume();
    SetItem(item);
}

void CFileRunView::SetItem(const CFoundItem* item)
{
    if (!item)
        return;
    m_Item.Attach(m_Volume, nullptr);
    CopyFoundItem(m_Volume, item, &m_Item, m_Name, FOUND_ITEM_NAME_MAX + 1);
    m_Item.Volume = m_Volume;
    m_HasItem = true;
    if (m_hWnd)
        PostMessage(WM_SHOW_ITEM);
}

CFileRunView::CRow CFileRunView::RowFor(int64_t beginByte, int64_t sectors)
{
    // The volume gives where a piece starts in bytes and how long it is in sectors: the list counts both in sectors.
    CRow row;
    row.Begin = beginByte / 512;
    row.Count = sectors > 0 ? sectors : 0;
    row.End = row.Count > 0 ? row.Begin + row.Count - 1 : row.Begin;
    return row;
}

LRESULT CFileRunView::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    CenterWindow(GetParent());
    Register(L"FileFragments", m_hWnd);
    CListViewCtrl list(GetDlgItem(IDC_RUNS_LIST));
    list.SetExtendedListViewStyle(LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // Three columns across the list, so that no scroll bar is needed for numbers.
    RECT rc;
    ::GetClientRect(list, &rc);
    int width = (rc.right - rc.left - ::GetSystemMetrics(SM_CXVSCROLL)) / 3;
    const UINT titles[3] = {IDS_COLUMN_BEGIN, IDS_COLUMN_END, IDS_COLUMN_COUNT};
    for (int i = 0; i < 3; ++i)
        list.InsertColumn(i, Lang(titles[i]).c_str(), LVCFMT_RIGHT, width, i);
    PostMessage(WM_SHOW_ITEM);
    return TRUE;
}

LRESULT CFileRunView::OnShowItem(UINT, WPARAM, LPARAM, BOOL&)
{
    return Fill();
}

HRESULT CFileRunView::Fill()
{
    CListViewCtrl list(GetDlgItem(IDC_RUNS_LIST));
    list.DeleteAllItems();
    CRangeList ranges;
    if (m_HasItem && m_Volume)
        m_Volume->GetFragments(&m_Item, ranges);
    // "No Data" lies under the list: only one of the two shows, so neither paints over the other.
    list.ShowWindow(ranges.GetSize() > 0 ? SW_SHOW : SW_HIDE);
    ::ShowWindow(GetDlgItem(IDC_RUNS_NO_DATA), ranges.GetSize() > 0 ? SW_HIDE : SW_SHOW);
    if (!m_HasItem || !m_Volume)
        return E_FAIL;
    // The name comes from the disk: a bidirectional override in it would turn the whole title around.
    SetWindowText(Format(IDS_FRAGMENTS_TITLE, L"%s:%s [ Fragments: %d ]", m_Volume->GetDisplayName(),
                         ShownName(m_Item.Name).c_str(), ranges.GetSize()).c_str());
    for (int i = 0; i < ranges.GetSize(); ++i)
    {
        CRow row = RowFor(ranges[i].Begin, ranges[i].Count);
        int index = list.InsertItem(i, Number(row.Begin).c_str());
        list.SetItemText(index, 1, Number(row.End).c_str());
        list.SetItemText(index, 2, Number(row.Count).c_str());
    }
    return S_OK;
}

LRESULT CFileRunView::OnClose(WORD, WORD id, HWND, BOOL&)
{
    EndDialog(id);
    return 0;
}
