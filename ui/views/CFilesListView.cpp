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
#include "ui/views/CVolumeExploreView_StoreMark.h"
#include "winlib/CWaitCursor.h"

#include <algorithm>

namespace
{
const wchar_t kMenuSection[] = L"OnListMenu";
// Longest wait for a recorded fill thread to see the stop flag.
const DWORD kFillThreadWait = 10000;
}

CFilesListView::CFilesListView(CLocalComputer* computer)
    : Header(nullptr), LastCount(0), FillThread(nullptr), StopFlag(0), Busy(0), ForceRefresh(0), SortColumn(0),
      SortDescending(0), LastKey(0), NotifyWindow(nullptr), Filter(nullptr), Volume(nullptr), Folder(nullptr),
      m_Computer(computer), m_ResultsList(false), m_Posted(false), m_Restoring(false), m_SelectAfterFolder(nullptr), m_SelectAfterRefill(nullptr), m_Generation(0), m_ChildrenSeen(0),
      m_FirstChildSeen(nullptr)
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

bool CFilesListView::WaitAnsweringSent(HANDLE thread, DWORD ms)
{
    DWORD start = ::GetTickCount();
    for (;;)
    {
        DWORD spent = ::GetTickCount() - start;
        if (spent >= ms)
            return false;
        DWORD r = ::MsgWaitForMultipleObjects(1, &thread, FALSE, ms - spent, QS_SENDMESSAGE);
        if (r != WAIT_OBJECT_0 + 1)
            return r == WAIT_OBJECT_0;
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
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
    if (!Busy)
    {
        StopFill();
        CFoundItems* store = GetStore();
        CFoundItemArray children;
        m_Generation = explore::StoreGeneration(store);
        if (store)
        {
            int64_t id;
            {
                CFoundItemsLock hold(store);
                id = folder->Id;
            }
            store->GetChildren(id, children);
            Sorter.Reserve(children.GetCount());
            AddChildren(children, 0, children.GetCount());
        }
        m_ChildrenSeen = children.GetCount();
        m_FirstChildSeen = children.GetAt(0);
        InterlockedExchange(&Busy, 0);
        InterlockedExchange(&ForceRefresh, 0);
        {
            CWaitCursor wait(Sorter.GetCount() > SliceRows);
            Sorter.Sort(SortColumn, SortDescending, store, -1);
        }
        ApplyCount(nullptr);
    }
    SelectFirstRow(folder);
}

void CFilesListView::SelectFirstRow(CFoundItem* folder)
{
    int row = 0;
    if (m_SelectAfterRefill && folder == m_SelectAfterFolder)
    {
        row = FindRowOf(m_SelectAfterRefill);
        m_SelectAfterRefill = nullptr;
        m_SelectAfterFolder = nullptr;
    }
    if (LastCount <= 0 || row < 0)
        return;
    if (row > 0)
        SetItemState(-1, 0, LVIS_SELECTED);
    SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EnsureVisible(row, FALSE);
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
    if (Sorter.GetCount() == LastCount && !ForceRefresh && Sorter.IsOrdered())
        return;
    InterlockedExchange(&ForceRefresh, 0);
    SortSlice(KeepSelection());
}

// Keys and merges in one slice of the waiting rows and shows them; the rest follows in posted steps.
void CFilesListView::SortSlice(const CKeptSelection& kept)
{
    bool done = Sorter.Sort(SortColumn, SortDescending, GetStore(), SliceRows);
    ApplyCount(&kept);
    if (!done && !m_Posted)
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

CFilesListView::CKeptSelection CFilesListView::KeepSelection() const
{
    CKeptSelection kept;
    kept.Selected = LastCount > 0 && m_hWnd ? (int)GetSelectedCount() : 0;
    kept.All = kept.Selected > 0 && kept.Selected == LastCount;
    if (!kept.All && kept.Selected > 0 && kept.Selected <= KeptSelectionLimit)
    {
        kept.Items = GetSelectedItems();
        std::sort(kept.Items.begin(), kept.Items.end());
    }
    kept.Focused = m_hWnd ? GetItemAt(GetNextItem(-1, LVNI_FOCUSED)) : nullptr;
    return kept;
}

// Gives the control the count of the rows in order, and the selection taken before they moved.
void CFilesListView::ApplyCount(const CKeptSelection* kept)
{
    m_Restoring = true;
    LastCount = Sorter.GetOrderedCount();
    SetItemCountEx(LastCount, LVSICF_NOSCROLL);
    if (kept && kept->Selected > 0)
    {
        SetItemState(-1, 0, LVIS_SELECTED);
        if (kept->All)
            SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
        for (int row = 0; !kept->Items.empty() && row < LastCount; ++row)
            if (std::binary_search(kept->Items.begin(), kept->Items.end(), Sorter.GetAt(row)))
                SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }
    if (kept && kept->Focused)
    {
        int row = FindRowOf(kept->Focused);
        if (row >= 0)
            SetItemState(row, LVIS_FOCUSED, LVIS_FOCUSED);
    }
    Invalidate(FALSE);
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
    InterlockedExchange(&StopFlag, 1);
    if (FillThread && FillThread != INVALID_HANDLE_VALUE)
        WaitAnsweringSent(FillThread, kFillThreadWait);
    FillThread = nullptr;
    InterlockedExchange(&StopFlag, 0);
    InterlockedExchange(&Busy, 1);
    InterlockedExchange(&ForceRefresh, 1);
    Sorter.RemoveAll();
    ::EnterCriticalSection(&m_IncomingLock);
    m_Incoming.clear();
    ::LeaveCriticalSection(&m_IncomingLock);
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
    return store && (Folder || Sorter.GetCount() > 0) && explore::StoreGeneration(store) != m_Generation;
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
    int64_t id;
    {
        CFoundItemsLock hold(store);
        id = Folder->Id;
    }
    CFoundItemArray children;
    store->GetChildren(id, children);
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
        AddChildren(children, 0, fresh);
        Refresh();
        return true;
    }
    CKeptSelection kept = KeepSelection();
    Sorter.RemoveAll();
    AddChildren(children, 0, count);
    TakeIncoming();
    SortSlice(kept);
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
    if (!m_hWnd)
        return items;
    for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0 && row < LastCount;
         row = GetNextItem(row, LVNI_SELECTED))
    {
        if (CFoundItem* item = Sorter.GetAt(row))
            items.push_back(item);
    }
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
