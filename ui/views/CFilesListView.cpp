// The found-files list: rows from the store, their order, the count given to the control, keys and menus.
#include "ui/views/CFilesListView.h"

#include "engine/base/CLanguages.h"
#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "engine/base/StringIds.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFilesFilter.h"
#include "engine/found/CFoundItems.h"
#include "ExploreIcons.h"

#include <algorithm>

namespace
{
const wchar_t kMenuSection[] = L"OnListMenu";
}

CFilesListView::CFilesListView(CLocalComputer* computer)
    : Header(nullptr), LastCount(0), StopFlag(0), Busy(0), ForceRefresh(0), SortColumn(0),
      SortDescending(0), LastKey(0), NotifyWindow(nullptr), Filter(nullptr), Volume(nullptr), Folder(nullptr),
      m_Computer(computer), m_ResultsList(false), m_Posted(false), m_Restoring(false), m_SelectAfterFolder(nullptr), m_SelectAfterRefill(nullptr), m_FilledFolder(nullptr), m_Placing(false),
      m_PlacedItem(nullptr), m_PendingNext(0), m_SliceRows(LargeSliceRows), m_Generation(0), m_ItemsSeen(0), m_ChildrenSeen(0),
      m_FirstChildSeen(nullptr), m_DrawHolds(0), m_DrawHeld(false), m_PaintFirst(-1)
{
    ::InitializeCriticalSection(&m_IncomingLock);
    if (CLocalComputer* c = Computer())
        Filter = &c->Filter;
}

CFilesListView::~CFilesListView()
{
    SetFolder(nullptr, nullptr);
    ::DeleteCriticalSection(&m_IncomingLock);
}

CLocalComputer* CFilesListView::Computer() const
{
    return m_Computer ? m_Computer : g_pComputer;
}

CFoundItems* CFilesListView::GetStore() const
{
    return Volume ? Volume->FoundItems : nullptr;
}

HWND CFilesListView::Create(HWND parent, int noColumns, UINT id)
{
    m_ResultsList = noColumns != 0;
    RECT rc = {0, 0, 0, 0};
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS |
                  LVS_OWNERDATA | LVS_SHAREIMAGELISTS;
    if (!CWindowImpl<CFilesListView, CListViewCtrl>::Create(parent, rc, nullptr, style, WS_EX_STATICEDGE, id))
        return nullptr;
    SetExtendedListViewStyle(LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    NotifyWindow = parent;

    m_SmallImages.Create(16, 16, ILC_COLOR32 | ILC_MASK, 14, 4);
    m_SmallImages.SetBkColor(RGB(255, 255, 255));
    AddFileImages(m_SmallImages);
    SetImageList(m_SmallImages, LVSIL_SMALL);
    m_HeaderImages.Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 0);
    AddIconResource(m_HeaderImages, IDI_SORT_DOWN);
    AddIconResource(m_HeaderImages, IDI_SORT_UP);
    Header = GetHeader();
    ::SendMessageW(Header, HDM_SETIMAGELIST, 0, (LPARAM)(HIMAGELIST)m_HeaderImages);

    if (!noColumns)
    {
        static const struct
        {
            UINT Text;
            int Width;
            int Format;
        } columns[] = {{164, 200, LVCFMT_LEFT}, {165, 100, LVCFMT_RIGHT}, {166, 100, LVCFMT_LEFT},
                       {167, 120, LVCFMT_LEFT}};
        for (int i = 0; i < 4; ++i)
            InsertColumn(i, GetLangString(columns[i].Text), columns[i].Format, columns[i].Width, i);
    }
    if (CLocalComputer* c = Computer())
        SetFolder(Folder, c->CurrentVolume);
    if (m_Menu.LoadMenu(winlib::ModuleInstance(), IDR_MAINMENU))
        if (CLanguages* languages = HostLanguages())
            languages->RegisterMenu(kMenuSection, m_Menu);
    return m_hWnd;
}

void CFilesListView::SetFolder(CFoundItem* folder, CVolume* volume)
{
    Folder = folder;
    if (volume == Volume)
        return;
    // The volume list never frees a volume that has a use: the rows stay readable while shown.
    if (volume)
        volume->AddUse();
    if (Volume)
        Volume->ReleaseUse();
    Volume = volume;
}

LRESULT CFilesListView::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    if (CLanguages* languages = HostLanguages())
        languages->UnregisterMenu(kMenuSection, m_Menu);
    m_Menu.DestroyMenu();
    bHandled = FALSE;
    return 0;
}

// --- rows ------------------------------------------------------------------------------------------

int CFilesListView::AddChildren(CFoundItemArray& children, int first, int end)
{
    CFoundItems* store = GetStore();
    IFoundItemFormats* formats = store ? store->Formats : nullptr;
    int added = 0;
    CFoundItem* deleted = nullptr;
    {
        // The filter reads names and flags that walkers may change: one hold of the lock for the batch.
        CFoundItemsLock hold(store);
        for (int i = first; i < end && !StopFlag; ++i)
        {
            CFoundItem* item = children.GetAt(i);
            // A volume's own record is indexed under its parent id, which can be that of a FAT root folder
            // (0); it is no file of the folder.
            if (!item || (item->Flags & FIF_VOLUME) || (Filter && Filter->IsFilteredOut(item, formats)))
                continue;
            added += Sorter.Add(item);
            if (!deleted && (item->Flags & (FIF_DELETED | FIF_CONTAINS_DELETED)))
                deleted = item;
        }
    }
    // The marks of folders holding deleted items come from the engine's notices, which are capped; a folder
    // read here marks itself and the folders above it from what it holds.
    if (deleted && store)
        store->MarkContainsDeleted(deleted);
    return added;
}

void CFilesListView::Refill(CFoundItem* folder)
{
    if (!folder)
        folder = Folder;
    if (!folder)
        return;
    if (Busy)
    {
        // Only the selection, on rows being replaced elsewhere.
        m_Placing = true;
        m_PlacedItem = nullptr;
        PlaceFirstSelection(false);
        return;
    }
    StopFill();
    CFoundItems* store = GetStore();
    if (store)
    {
        // The children, the store's change generation and the place in its records where the next new
        // ones start, read as one.
        CFoundItemsLock hold(store);
        m_Generation = store->GetChangeGeneration();
        m_ItemsSeen = store->Items.GetCount();
        store->GetChildren(folder->Id, m_Pending);
        Sorter.Reserve(m_Pending.GetCount());
    }
    m_ChildrenSeen = m_Pending.GetCount();
    m_FirstChildSeen = m_Pending.GetAt(0);
    InterlockedExchange(&Busy, 0);
    InterlockedExchange(&ForceRefresh, 0);
    m_FilledFolder = folder;
    m_SliceRows = SliceRows;
    m_Placing = true;
    m_PlacedItem = nullptr;
    // The first slice now, so the first page shows at once; the rest follows in posted steps.
    SortSlice(CKeptSelection());
}

// Row 0 selected and focused after a refill (or the row GoToFoundFile asked for). A big folder comes in slices
// and its first row changes as they merge: the selection is placed again at the end, unless the user chose
// other rows meanwhile.
void CFilesListView::PlaceFirstSelection(bool done, int heldRow)
{
    if (!m_Placing || LastCount <= 0)
    {
        if (done)
            m_Placing = false;
        return;
    }
    if (m_PlacedItem && heldRow < 0)
    {
        int focused = GetNextItem(-1, LVNI_FOCUSED);
        if (GetSelectedCount() != 1 || GetItemAt(focused) != m_PlacedItem)
        {
            m_Placing = false;
            return;
        }
    }
    bool wanted = m_SelectAfterRefill && m_FilledFolder == m_SelectAfterFolder;
    int row = wanted ? FindRowOf(m_SelectAfterRefill) : 0;
    if (row < 0)
    {
        // Not merged in yet.
        if (done)
        {
            m_Placing = false;
            m_SelectAfterRefill = nullptr;
        }
        return;
    }
    int previous = heldRow >= 0 ? heldRow : m_PlacedItem ? FindRowOf(m_PlacedItem) : -1;
    if (previous != row)
    {
        CDrawHold hold(*this);
        if (previous >= 0)
            SetItemState(previous, 0, LVIS_SELECTED);
        SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        EnsureVisible(row, FALSE);
    }
    m_PlacedItem = Sorter.GetAt(row);
    if (wanted)
    {
        m_SelectAfterRefill = nullptr;
        m_SelectAfterFolder = nullptr;
    }
    if (done)
        m_Placing = false;
}

void CFilesListView::TakeIncoming()
{
    std::vector<CFoundItem*> incoming;
    ::EnterCriticalSection(&m_IncomingLock);
    incoming.swap(m_Incoming);
    ::LeaveCriticalSection(&m_IncomingLock);
    for (size_t i = 0; i < incoming.size(); ++i)
        Sorter.Add(incoming[i]);
}

void CFilesListView::Refresh(int)
{
    if (Busy || !m_hWnd)
        return;
    TakeIncoming();
    if (Sorter.GetCount() == LastCount && !ForceRefresh && Sorter.IsOrdered() && m_PendingNext >= m_Pending.GetCount())
        return;
    InterlockedExchange(&ForceRefresh, 0);
    SortSlice(KeepSelection());
}

// Takes one slice of the waiting children through the filter, keys and merges one slice of rows and shows
// them; the rest follows in posted steps.
void CFilesListView::SortSlice(const CKeptSelection& kept)
{
    int slice = m_SliceRows;
    m_SliceRows = LargeSliceRows;
    int pending = m_Pending.GetCount();
    if (m_PendingNext < pending)
    {
        int end = pending - m_PendingNext > slice ? m_PendingNext + slice : pending;
        AddChildren(m_Pending, m_PendingNext, end);
        m_PendingNext = end;
    }
    if (m_PendingNext >= m_Pending.GetCount())
    {
        m_Pending.RemoveAll();
        m_PendingNext = 0;
    }
    bool done = Sorter.Sort(SortColumn, SortDescending, GetStore(), slice) && m_Pending.GetCount() == 0;
    // While row 0 is being placed (the user has chosen nothing yet), the control's selection is left on its row as
    // the rows move under it: following the item to its new row and back would move the focus twice a slice, and
    // each move costs tens of milliseconds in a big folder under Wine.
    bool placing = m_Placing && m_PlacedItem && kept.Selected == 1 && kept.Rows.size() == 1 &&
                   kept.Focused == m_PlacedItem && kept.Rows[0] == kept.FocusedRow;
    {
        CDrawHold hold(*this);
        ApplyCount(placing ? nullptr : &kept);
        PlaceFirstSelection(done, placing ? kept.FocusedRow : -1);
    }
    // While a header click's sort runs on its thread, its end brings the next step.
    if (!done && !Sorter.IsSorting())
        ContinueLater();
}

// The rows waiting are taken in by the next step, not by the one that found them.
void CFilesListView::ContinueLater()
{
    if (!m_Posted && m_hWnd)
    {
        m_Posted = true;
        PostMessage(WM_LIST_CONTINUE);
    }
}

LRESULT CFilesListView::OnContinue(UINT, WPARAM, LPARAM, BOOL&)
{
    m_Posted = false;
    Refresh();
    return 0;
}

std::vector<int> CFilesListView::SelectedRows(int selected) const
{
    std::vector<int> rows;
    if (selected <= 0 || !m_hWnd)
        return rows;
    // The control looks for a next selected row through every row after the one given, which under Wine takes
    // tens of milliseconds in a million rows: a single selection is nearly always the focused row, asked for
    // directly.
    if (selected == 1)
    {
        int focused = GetNextItem(-1, LVNI_FOCUSED);
        if (focused >= 0 && focused < LastCount && (GetItemState(focused, LVIS_SELECTED) & LVIS_SELECTED))
        {
            rows.push_back(focused);
            return rows;
        }
    }
    // The search ends as soon as all are found.
    for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0 && row < LastCount;)
    {
        rows.push_back(row);
        if ((int)rows.size() >= selected)
            break;
        row = GetNextItem(row, LVNI_SELECTED);
    }
    return rows;
}

CFilesListView::CKeptSelection CFilesListView::KeepSelection() const
{
    CKeptSelection kept;
    if (LastCount <= 0 || !m_hWnd)
        return kept;
    kept.Selected = (int)GetSelectedCount();
    kept.All = kept.Selected > 0 && kept.Selected == LastCount;
    if (!kept.All && kept.Selected > 0 && kept.Selected <= KeptSelectionLimit)
    {
        kept.Rows = SelectedRows(kept.Selected);
        for (int row : kept.Rows)
            kept.Items.push_back(Sorter.GetAt(row));
        std::sort(kept.Items.begin(), kept.Items.end());
    }
    kept.FocusedRow = GetNextItem(-1, LVNI_FOCUSED);
    kept.Focused = GetItemAt(kept.FocusedRow);
    return kept;
}

// Under Wine the control paints itself whole at once for each change of its count, its focus or a shown row's
// state: tens of milliseconds each in a big folder. While held (holds nest) it draws nothing; the last release
// has it drawn once by the next paint.
CFilesListView::CDrawHold::CDrawHold(CFilesListView& list) : m_List(list)
{
    if (m_List.m_DrawHolds++ == 0 && m_List.m_hWnd && m_List.IsWindowVisible())
    {
        m_List.m_DrawHeld = true;
        m_List.SetRedraw(FALSE);
    }
}

CFilesListView::CDrawHold::~CDrawHold()
{
    if (--m_List.m_DrawHolds == 0 && m_List.m_DrawHeld)
    {
        m_List.m_DrawHeld = false;
        if (m_List.m_hWnd)
        {
            m_List.SetRedraw(TRUE);
            m_List.Invalidate(FALSE);
        }
    }
}

// Gives the control the count of the rows in order, and the selection taken before they moved. Calls for every
// row are left out where they can be: each costs time in proportion to the rows.
void CFilesListView::ApplyCount(const CKeptSelection* kept)
{
    m_Restoring = true;
    CDrawHold hold(*this);
    int count = Sorter.GetOrderedCount();
    if (count != LastCount || !kept)
    {
        LastCount = count;
        SetItemCountEx(LastCount, LVSICF_NOSCROLL);
    }
    if (kept && kept->Selected > 0 && !(kept->All && kept->Selected == LastCount))
    {
        if (kept->All || kept->Rows.empty())
            SetItemState(-1, 0, LVIS_SELECTED);
        for (int row : kept->Rows)
            if (row < LastCount)
                SetItemState(row, 0, LVIS_SELECTED);
        if (kept->All)
            SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
        for (int row = 0; !kept->Items.empty() && row < LastCount; ++row)
            if (std::binary_search(kept->Items.begin(), kept->Items.end(), Sorter.GetAt(row)))
                SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }
    if (kept && kept->Focused)
    {
        int row = FindRowOf(kept->Focused);
        if (row >= 0 && row != kept->FocusedRow)
            SetItemState(row, LVIS_FOCUSED, LVIS_FOCUSED);
    }
    m_Restoring = false;
}

int CFilesListView::AddItem(CFoundItem* item)
{
    if (!item)
        return 0;
    {
        CFoundItems* store = GetStore();
        CFoundItemsLock hold(store);
        if (Filter && Filter->IsFilteredOut(item, store ? store->Formats : nullptr))
            return 0;
    }
    ::EnterCriticalSection(&m_IncomingLock);
    try
    {
        m_Incoming.push_back(item);
    }
    catch (...)
    {
        ::LeaveCriticalSection(&m_IncomingLock);
        return 0;
    }
    ::LeaveCriticalSection(&m_IncomingLock);
    return 1;
}

void CFilesListView::StopFill()
{
    // No thread fills the list: the rows come on the UI thread, so there is nothing to wait for.
    InterlockedExchange(&StopFlag, 1);
    InterlockedExchange(&StopFlag, 0);
    InterlockedExchange(&Busy, 1);
    InterlockedExchange(&ForceRefresh, 1);
    Sorter.RemoveAll();
    ::EnterCriticalSection(&m_IncomingLock);
    m_Incoming.clear();
    ::LeaveCriticalSection(&m_IncomingLock);
    m_Pending.RemoveAll();
    m_PendingNext = 0;
    m_Placing = false;
    m_ChildrenSeen = 0;
    m_FirstChildSeen = nullptr;
    // The control must not ask for rows that are gone.
    LastCount = 0;
    if (m_hWnd)
        SetItemCountEx(0, 0);
}

bool CFilesListView::StoreEmptied() const
{
    CFoundItems* store = GetStore();
    return store && (Folder || Sorter.GetCount() > 0) && (store->GetChangesSince(m_Generation, nullptr) & FIC_RESET);
}

void CFilesListView::Forget()
{
    StopFill();
    InterlockedExchange(&Busy, 0);
    Folder = nullptr;
}

bool CFilesListView::UpdateFromStore()
{
    CFoundItems* store = GetStore();
    if (Busy || !Folder || !store)
        return false;
    CFoundItemArray children;
    {
        // The children and the place in the store's records that UpdateFromNewItems goes on from, read as one,
        // so that no record comes in twice or is missed between the two.
        CFoundItemsLock hold(store);
        m_ItemsSeen = store->Items.GetCount();
        store->GetChildren(Folder->Id, children);
    }
    int count = children.GetCount();
    CFoundItem* first = children.GetAt(0);
    if (count == m_ChildrenSeen && first == m_FirstChildSeen)
    {
        Refresh();
        return false;
    }
    // The store puts a new child before the children it has: what came since the last read is the
    // front of the list, up to the child that was first then. Anything else (a child moved away) is
    // read again whole.
    int fresh = count - m_ChildrenSeen;
    bool front = m_ChildrenSeen == 0 || (fresh > 0 && children.GetAt(fresh) == m_FirstChildSeen);
    m_ChildrenSeen = count;
    m_FirstChildSeen = first;
    if (front)
    {
        for (int i = 0; i < fresh; ++i)
            m_Pending.Add(children.GetAt(i));
        ContinueLater();
        return true;
    }
    CKeptSelection kept = KeepSelection();
    Sorter.RemoveAll();
    m_Pending.RemoveAll();
    m_PendingNext = 0;
    for (int i = 0; i < count; ++i)
        m_Pending.Add(children.GetAt(i));
    TakeIncoming();
    SortSlice(kept);
    return true;
}

bool CFilesListView::UpdateFromNewItems()
{
    CFoundItems* store = GetStore();
    if (Busy || !Folder || !store || StoreEmptied())
        return false;
    int matched = 0;
    CFoundItem* newest = nullptr;
    {
        CFoundItemsLock hold(store);
        int count = store->Items.GetCount();
        if (count < m_ItemsSeen)
            m_ItemsSeen = count;
        int64_t id = Folder->Id;
        for (int i = m_ItemsSeen; i < count; ++i)
        {
            CFoundItem* item = store->Items.GetAt(i);
            if (item && item->ParentId == id && m_Pending.Add(item))
            {
                newest = item;
                ++matched;
            }
        }
        m_ItemsSeen = count;
    }
    if (!matched)
        return false;
    // As UpdateFromStore counts them: the newest child is the first the store lists.
    m_ChildrenSeen += matched;
    m_FirstChildSeen = newest;
    ContinueLater();
    return true;
}

CFoundItem* CFilesListView::GetItemAt(int row) const
{
    if (row < 0 || row >= LastCount)
        return nullptr;
    return Sorter.GetAt(row);
}

std::vector<CFoundItem*> CFilesListView::GetSelectedItems() const
{
    std::vector<CFoundItem*> items;
    if (!m_hWnd || LastCount <= 0)
        return items;
    for (int row : SelectedRows((int)GetSelectedCount()))
        if (CFoundItem* item = Sorter.GetAt(row))
            items.push_back(item);
    return items;
}

int CFilesListView::FindRowOf(const CFoundItem* item) const
{
    for (int row = 0; item && row < LastCount; ++row)
        if (Sorter.GetAt(row) == item)
            return row;
    return -1;
}

void CFilesListView::SelectAll()
{
    if (LastCount <= 0)
        return;
    // One call for every row, then the last row focused and in view, as selecting them in turn leaves it.
    SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
    SetItemState(LastCount - 1, LVIS_FOCUSED, LVIS_FOCUSED);
    EnsureVisible(LastCount - 1, FALSE);
}
