// The explore view and the engine: change notices marked and applied per tick, emptied stores dropped, command states.
#include "ui/views/CVolumeExploreView.h"

#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFoundItems.h"

#include <algorithm>

// The store posts at most 2,000 notices a second and drops the rest, so a notice only says that the store is
// changing: from then on the view follows the store's change generation, and each tick looks at the kinds of
// change since the last, at the records added since (the store keeps them in the order added), and at the
// folders the notices that did come name.
LRESULT CVolumeExploreView::OnFoundItemChanged(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    CFoundItem* item = (CFoundItem*)wParam;
    if (!item)
        return 0;
    int code = (int)lParam;
    m_NoticeKinds |= code;
    CLocalComputer* computer = LocalComputer();
    CVolume* current = computer ? computer->CurrentVolume : nullptr;
    CFoundItems* store = current ? current->FoundItems : nullptr;
    if (!store)
    {
        m_AllDirty = true;
        return 1;
    }
    if (store != m_NoticeStore)
    {
        m_NoticeStore = store;
        m_SeenGeneration = 0;
    }
    try
    {
        CFoundItem fields;
        if (!store->CopyItem(item, &fields, nullptr, 0))
            return 1;
        switch (code)
        {
        case FIC_SCAN_ADDED:
            // Group folders are not among the records in the order added: "Lost files" is read again.
            MarkDirty(ITEM_ID_LOST_FILES);
            break;
        case FIC_LOST_FOLDER_ADDED:
            MarkDirty(ITEM_ID_LOST_FRAGMENTS);
            break;
        case FIC_PLACEHOLDER_TAKEN:
            // A placeholder became the folder it stood for and moved to that folder's parent.
            MarkDirty(ITEM_ID_LOST_FRAGMENTS);
            MarkDirty(fields.ParentId);
            break;
        default:
            break;
        }
    }
    catch (...)
    {
        m_AllDirty = true;
    }
    return 1;
}

void CVolumeExploreView::MarkDirty(int64_t folder)
{
    if (m_DirtyFolders.size() >= MaxDirtyFolders)
        m_AllDirty = true;
    else
        m_DirtyFolders.insert(folder);
}

// The records the current store added since the last look: the folders they are in are read again, and the
// folders above a deleted one are marked as holding deleted items (once per folder and tick). Without notices
// (the wizards pass none on) the view only keeps its place.
void CVolumeExploreView::FollowNewItems(bool following, bool reset)
{
    CLocalComputer* computer = LocalComputer();
    CVolume* current = computer ? computer->CurrentVolume : nullptr;
    CFoundItems* store = current ? current->FoundItems : nullptr;
    if (!store)
        return;
    std::vector<CFoundItem*> deleted;
    {
        CFoundItemsLock hold(store);
        int count = store->Items.GetCount();
        bool restart = store != m_CursorStore || reset || count < m_CursorSeen;
        if (restart || !following)
        {
            m_CursorStore = store;
            m_CursorSeen = count;
            // A store followed from now on: where its folders stand is not known, so all shown are read again
            // once (the list keeps a place of its own from its last read).
            if (following)
            {
                m_AllDirty = true;
                m_ListNewItems = true;
            }
            return;
        }
        std::set<int64_t> marked;
        for (int i = m_CursorSeen; i < count; ++i)
        {
            CFoundItem* item = store->Items.GetAt(i);
            if (!item || (item->Flags & FIF_VOLUME))
                continue;
            if (item->Flags & FIF_FOLDER)
                MarkDirty(item->ParentId);
            if ((item->Flags & FIF_DELETED) && marked.insert(item->ParentId).second)
                deleted.push_back(item);
        }
        m_CursorSeen = count;
    }
    for (CFoundItem* item : deleted)
        store->MarkContainsDeleted(item);
    m_ListNewItems = true;
}

LRESULT CVolumeExploreView::OnFoundVolume(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    CVolume* volume = (CVolume*)wParam;
    if (volume && !Tree.FindVolumeNode(volume))
        Tree.AddVolumeNode(volume, nullptr);
    return 0;
}

LRESULT CVolumeExploreView::OnSectorScanStarted(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    CVolume* volume = (CVolume*)wParam;
    HTREEITEM node = Tree.FindVolumeNode(volume);
    if (node && volume->FoundItems && !Tree.FindChildNode(node, volume->FoundItems->LostFilesRoot))
        Tree.AddLostFilesRoot(volume);
    return 0;
}

CVolume* CVolumeExploreView::SearchVolume() const
{
    CLocalComputer* computer = LocalComputer();
    CVolume* current = computer ? computer->CurrentVolume : nullptr;
    // The folder list keeps the volume of the last folder shown even while a drive's page or the find pane hides
    // it: the tree says which drive the user is at.
    CVolume* selected = Tree.m_hWnd ? Tree.GetNodeVolume(Tree.GetSelectedItem()) : nullptr;
    CFoundItems* store = selected && selected->Kind != VOL_COMPUTER ? selected->FoundItems : nullptr;
    if (store && store->GetCount() > 0)
        return selected;
    return current;
}

// The find pane searches the drive the user is at in the tree, or the one under analysis.
LRESULT CVolumeExploreView::OnFind(UINT, WPARAM, LPARAM, BOOL&)
{
    Find.OnFind(SearchVolume());
    return 0;
}

LRESULT CVolumeExploreView::OnFindReset(UINT, WPARAM, LPARAM, BOOL&)
{
    Find.OnFindReset();
    ShowPane(PaneFolder, 0);
    return 0;
}

LRESULT CVolumeExploreView::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
{
    if (wParam != TickTimer)
    {
        bHandled = FALSE;
        return 0;
    }
    Tick();
    return 0;
}

void CVolumeExploreView::Tick()
{
    try
    {
        ForgetEmptiedStores();
        // The kinds of change since the last tick, notified or dropped (the last notices of a walk are dropped
        // after the last one delivered). What dropped notices would have named is read again.
        CLocalComputer* computer = LocalComputer();
        CVolume* current = computer ? computer->CurrentVolume : nullptr;
        uint32_t kinds = 0;
        if (m_NoticeStore && current && current->FoundItems == m_NoticeStore &&
            m_NoticeStore->GetChangeGeneration() != m_SeenGeneration)
            kinds = m_NoticeStore->GetChangesSince(m_SeenGeneration, &m_SeenGeneration);
        if (kinds & FIC_LOST_FOLDER_ADDED)
            MarkDirty(ITEM_ID_LOST_FRAGMENTS);
        if (kinds & FIC_SCAN_ADDED)
            MarkDirty(ITEM_ID_LOST_FILES);
        // A placeholder that became its folder moved to a parent only its notice named.
        if (kinds & FIC_PLACEHOLDER_TAKEN)
            m_AllDirty = true;
        if (kinds & FIC_SIZES_CHANGED)
            List.Invalidate(FALSE);
        m_NoticeKinds |= (int)(kinds & (FIC_ADDED | FIC_SCAN_ADDED | FIC_LOST_FOLDER_ADDED | FIC_PLACEHOLDER_TAKEN));
        bool following = m_NoticeKinds != 0;
        FollowNewItems(following, (kinds & FIC_RESET) != 0);
        if (following || m_AllDirty)
            ApplyNotices();
        Find.ForgetIfStoreEmptied();
        Find.RefreshResults();
    }
    catch (...)
    {
    }
}

// A store emptied by a new analysis frees the records the view holds at the emptying after: rows, nodes and
// the current item of it go now, and the tree is built again from what the store holds.
void CVolumeExploreView::ForgetEmptiedStores()
{
    std::vector<CVolume*> emptied = Tree.EmptiedStores();
    bool listEmptied = List.StoreEmptied();
    if (listEmptied)
    {
        if (m_CurrentVolume == List.GetVolume())
        {
            CurrentItem = nullptr;
            m_CurrentVolume = nullptr;
        }
        List.Forget();
    }
    if (emptied.empty())
        return;
    if (std::find(emptied.begin(), emptied.end(), m_CurrentVolume) != emptied.end())
    {
        CurrentItem = nullptr;
        m_CurrentVolume = nullptr;
    }
    RefillTree();
}

void CVolumeExploreView::ApplyNotices()
{
    int kinds = m_NoticeKinds;
    bool all = m_AllDirty;
    std::vector<int64_t> folders(m_DirtyFolders.begin(), m_DirtyFolders.end());
    m_NoticeKinds = 0;
    m_AllDirty = false;
    m_DirtyFolders.clear();

    if ((kinds & FIC_ADDED) && Tree.RefillPending)
    {
        Tree.RefillPending = 0;
        RefillTree();
    }
    std::vector<HTREEITEM> nodes = Tree.NodesForIds(all ? nullptr : &folders);
    for (HTREEITEM node : nodes)
        Tree.UpdateNode(node);

    // The lost-fragments root gets its node once the store has placeholders, where the roots are shown.
    CLocalComputer* computer = LocalComputer();
    CVolume* current = computer ? computer->CurrentVolume : nullptr;
    if ((kinds & (FIC_LOST_FOLDER_ADDED | FIC_PLACEHOLDER_TAKEN)) && current && current->FoundItems &&
        (Tree.LostFragmentsItem == (HTREEITEM)-1 || !Tree.LostFragmentsItem))
    {
        HTREEITEM node = Tree.FindVolumeNode(current);
        if (node && Tree.FindChildNode(node, current->FoundItems->Root))
            Tree.AddLostFragmentsRoot(current);
    }

    if (all)
        m_ListAllDirty = true;
    m_ListFolders.insert(m_ListFolders.end(), folders.begin(), folders.end());
    if (!m_ListAllDirty && !m_ListNewItems && m_ListFolders.empty())
        return;
    if (!m_ListUpdatePosted)
    {
        m_ListUpdatePosted = true;
        PostMessage(WM_UPDATE_LIST);
    }
}

LRESULT CVolumeExploreView::OnUpdateList(UINT, WPARAM, LPARAM, BOOL&)
{
    m_ListUpdatePosted = false;
    std::vector<int64_t> folders;
    folders.swap(m_ListFolders);
    bool all = m_ListAllDirty;
    bool newItems = m_ListNewItems;
    m_ListAllDirty = false;
    m_ListNewItems = false;
    CFoundItem* folder = List.GetFolder();
    if (!folder || !List.GetStore() || List.StoreEmptied())
        return 0;
    if (newItems)
        List.UpdateFromNewItems();
    int64_t id;
    {
        CFoundItemsLock hold(List.GetStore());
        id = folder->Id;
    }
    if (all || std::find(folders.begin(), folders.end(), id) != folders.end())
        List.UpdateFromStore();
    return 0;
}

// --- command states ---------------------------------------------------------------------------------------

bool CVolumeExploreView::IsAnalysing() const
{
    // The analysed volume's, not the selected one's: another drive selected meanwhile starts nothing.
    CLocalComputer* computer = LocalComputer();
    return computer && computer->IsAnalysisRunning();
}

void CVolumeExploreView::UpdateCommandUI()
{
    HWND focus = ::GetFocus();
    if (focus && (focus == List.m_hWnd || focus == Tree.m_hWnd || focus == Find.Results.m_hWnd))
        FocusedControl = focus;
    const CExploreDialogs& dialogs = Dialogs();
    CLocalComputer* computer = LocalComputer();
    bool analysing = IsAnalysing();
    bool drive = SelectedNodeVolume(false) != nullptr;
    UISetCheck(ID_VIEW_SEARCH, Find.Results.m_hWnd && Find.Results.IsWindowVisible() ? 1 : 0);
    UIEnable(ID_START_ANALYZING, !analysing && drive);
    UIEnable(ID_CREATE_DRIVE_IMAGE, !analysing && drive && dialogs.CreateDriveImage);
    UIEnable(ID_LOAD_DRIVE_IMAGE, !analysing);
    UIEnable(ID_RESCAN_DRIVES, !analysing);
    UIEnable(ID_SEARCH_LOST_DRIVES, !analysing && computer && computer->SelectedVolume);
    UIEnable(ID_VIEW_SEARCH, !analysing);
    UIEnable(ID_STOP_ANALYZING, analysing);
    bool current = HasCommandItem() && !analysing;
    UIEnable(ID_INFORMATION, current && dialogs.Information);
    UIEnable(ID_RECOVER, current && dialogs.Recover && dialogs.RecoveryProgress);
    bool selection = !analysing && HasSelection();
    CSettings* settings = HostSettings();
    bool warned = (settings && settings->HideTryOpenWarning) || dialogs.TryOpenWarning;
    UIEnable(ID_TRY_TO_OPEN, selection && dialogs.RecoveryProgress && warned);
    UIEnable(ID_SET_NEW_SIZE, selection && dialogs.NewSize);
    UIEnable(ID_RESET_SIZE, selection);
    UIEnable(ID_DRIVE_PROPERTIES, drive && dialogs.DriveProperties);
    UIUpdateMenuBar();
    UIUpdateToolBar();
}

bool CVolumeExploreView::IsCommandEnabled(UINT command)
{
    UpdateCommandUI();
    return !(UIGetState((int)command) & UPDUI_DISABLED);
}

LRESULT CVolumeExploreView::OnInitMenuPopup(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    UpdateCommandUI();
    // The command table fills the pop-up after this.
    bHandled = FALSE;
    return 0;
}
