// The explore view and the engine: change notices marked and applied per tick, emptied stores dropped, command states.
#include "ui/views/CVolumeExploreView.h"

#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFoundItems.h"

#include <algorithm>

// The store posts at most 2,000 notices a second and drops the rest, so a notice only says where to look:
// the folder it names is marked, and the next tick reads that folder again from the store.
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
    try
    {
        CFoundItem fields;
        if (!store->CopyItem(item, &fields, nullptr, 0))
            return 1;
        std::vector<int64_t> folders;
        switch (code)
        {
        case FIC_ADDED:
            folders.push_back(fields.ParentId);
            if (fields.Flags & FIF_DELETED)
                store->MarkContainsDeleted(item);
            break;
        case FIC_SCAN_ADDED:
            // Its group folder may be new too, under "Lost files".
            folders.push_back(fields.ParentId);
            folders.push_back(ITEM_ID_LOST_FILES);
            break;
        case FIC_LOST_FOLDER_ADDED:
            folders.push_back(ITEM_ID_LOST_FRAGMENTS);
            break;
        case FIC_PLACEHOLDER_TAKEN:
            folders.push_back(ITEM_ID_LOST_FRAGMENTS);
            folders.push_back(fields.ParentId);
            break;
        default:
            break;
        }
        for (int64_t folder : folders)
        {
            if (m_DirtyFolders.size() >= MaxDirtyFolders)
                m_AllDirty = true;
            else
                m_DirtyFolders.insert(folder);
        }
    }
    catch (...)
    {
        m_AllDirty = true;
    }
    return 1;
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

// The find pane searches the volume whose files the view shows (the one being analysed when none is shown yet).
LRESULT CVolumeExploreView::OnFind(UINT, WPARAM, LPARAM, BOOL&)
{
    CLocalComputer* computer = LocalComputer();
    CVolume* volume = List.GetVolume() ? List.GetVolume() : computer ? computer->CurrentVolume : nullptr;
    Find.OnFind(volume);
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
        if (m_NoticeKinds || m_AllDirty)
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

    CFoundItem* folder = List.GetFolder();
    if (folder && List.GetStore())
    {
        int64_t id;
        {
            CFoundItemsLock hold(List.GetStore());
            id = folder->Id;
        }
        if (all || std::binary_search(folders.begin(), folders.end(), id))
            List.UpdateFromStore();
    }
}

// --- command states ---------------------------------------------------------------------------------------

bool CVolumeExploreView::IsAnalysing() const
{
    CLocalComputer* computer = LocalComputer();
    CVolume* selected = computer ? computer->SelectedVolume : nullptr;
    return selected && (selected->Status & (VOL_STATUS_SECTOR_SCAN | VOL_STATUS_FS_ANALYSIS)) != 0;
}

void CVolumeExploreView::UpdateCommandUI()
{
    HWND focus = ::GetFocus();
    if (focus && (focus == List.m_hWnd || focus == Tree.m_hWnd))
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
    bool current = CurrentItem && !analysing;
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
