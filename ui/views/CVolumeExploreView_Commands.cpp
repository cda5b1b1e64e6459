// The explore view's commands: analysis, drives and images, and the file commands on what the user selected.
#include "ui/views/CVolumeExploreView.h"

#include "engine/base/CLanguages.h"
#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "engine/base/StringIds.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFoundItems.h"
#include "engine/recovery/ProbableSize.h"
#include "ui/dialogs/CProbableFileSizeDlg.h"
#include "ui/dialogs/CRecoveryProgressDlg.h"
#include "winlib/CFileDialog.h"

#include <algorithm>

namespace
{
const int kMaxFolderDepth = 4096;

bool IsFolder(CFoundItems* store, const CFoundItem* item)
{
    CFoundItemsLock hold(store);
    return item && (item->Flags & FIF_FOLDER) && !(item->Flags & FIF_VOLUME);
}
}

CVolume* CVolumeExploreView::SelectedNodeVolume(bool allowComputer) const
{
    CFoundItem* item = Tree.GetNodeItem(Tree.GetSelectedItem());
    if (!item || !(item->Flags & FIF_VOLUME))
        return nullptr;
    CVolume* volume = (CVolume*)item;
    if (volume->Kind == VOL_COMPUTER && !allowComputer)
        return nullptr;
    return volume;
}

// --- collecting the selection ---------------------------------------------------------------------------

HWND CVolumeExploreView::GetSelectionSource() const
{
    HWND focused = FocusedControl;
    bool known = focused && (focused == List.m_hWnd || focused == Tree.m_hWnd || focused == Find.Results.m_hWnd);
    if (known && ::IsWindowVisible(focused))
        return focused;
    // The find pane came or went since: the picked rows the user sees are those of the list now shown. The find
    // pane hides the tree and the folder list; leaving it shows the folder list again.
    if (Find.Results.m_hWnd && Find.Results.IsWindowVisible())
        return Find.Results.m_hWnd;
    if (focused == Find.Results.m_hWnd && List.m_hWnd && List.IsWindowVisible())
        return List.m_hWnd;
    return nullptr;
}

CVolume* CVolumeExploreView::SelectionVolume() const
{
    HWND source = GetSelectionSource();
    if (!source)
        return nullptr;
    if (source == List.m_hWnd)
        return List.GetVolume();
    if (source == Find.Results.m_hWnd)
        return Find.Results.GetVolume();
    if (source == Tree.m_hWnd)
        return Tree.GetNodeVolume(Tree.GetSelectedItem());
    return nullptr;
}

// An item reached twice (files picked among the find results beside their folder, or a folder inside another
// one picked) is kept where it came first: the job would write it twice and count it twice.
static void KeepFirstOfEach(CFoundItemArray& items)
{
    std::vector<CFoundItem*>& all = items.Vector();
    if (all.size() < 2)
        return;
    std::vector<CFoundItem*> sorted(all);
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end())
        return;
    std::vector<bool> taken(sorted.size(), false);
    size_t kept = 0;
    for (size_t i = 0; i < all.size(); ++i)
    {
        size_t at = (size_t)(std::lower_bound(sorted.begin(), sorted.end(), all[i]) - sorted.begin());
        if (taken[at])
            continue;
        taken[at] = true;
        all[kept++] = all[i];
    }
    all.resize(kept);
}

int CVolumeExploreView::CollectSelection(CFoundItemArray& items, CVolume** volume)
{
    items.RemoveAll();
    if (volume)
        *volume = nullptr;
    std::set<int64_t> visited;
    try
    {
        HWND source = GetSelectionSource();
        const CFilesListView* rowsOf = source == List.m_hWnd          ? &List
                                       : source == Find.Results.m_hWnd ? &Find.Results
                                                                        : nullptr;
        if (source && rowsOf)
        {
            // From the volume whose items the list shows (the folder's, or the one the search ran over),
            // whatever volume is under analysis.
            CVolume* owner = rowsOf->GetVolume();
            CFoundItems* store = owner ? owner->FoundItems : nullptr;
            if (volume)
                *volume = owner;
            std::vector<CFoundItem*> rows = rowsOf->GetSelectedItems();
            for (CFoundItem* item : rows)
            {
                if (IsFolder(store, item))
                    AddFolderContents(store, item, items, visited, 0);
                items.Add(item);
            }
        }
        else if (source && source == Tree.m_hWnd)
        {
            HTREEITEM node = Tree.GetSelectedItem();
            CFoundItem* item = Tree.GetNodeItem(node);
            CVolume* owner = Tree.GetNodeVolume(node);
            CFoundItems* store = owner ? owner->FoundItems : nullptr;
            if (volume)
                *volume = owner;
            if (IsFolder(store, item))
                AddFolderContents(store, item, items, visited, 0);
        }
        KeepFirstOfEach(items);
    }
    catch (...)
    {
    }
    return items.GetCount();
}

// Every file below the folder; sub-folders give their contents but are not listed themselves. Contents are
// found by the folder's id, and a folder id met twice (ids on a broken disk can loop) is not entered again.
int CVolumeExploreView::AddFolderContents(CFoundItems* store, CFoundItem* folder, CFoundItemArray& items,
                                          std::set<int64_t>& visited, int depth)
{
    if (!store || !folder || depth > kMaxFolderDepth)
        return items.GetCount();
    int64_t id;
    {
        CFoundItemsLock hold(store);
        id = folder->Id;
    }
    if (!visited.insert(id).second)
        return items.GetCount();
    CFoundItemArray children;
    store->GetChildren(id, children);
    for (int i = 0; i < children.GetCount(); ++i)
    {
        CFoundItem* child = children.GetAt(i);
        if (!child || child == folder)
            continue;
        uint16_t flags;
        {
            CFoundItemsLock hold(store);
            flags = child->Flags;
        }
        if (flags & FIF_VOLUME)
            continue;
        if (flags & FIF_FOLDER)
            AddFolderContents(store, child, items, visited, depth + 1);
        else if (!items.Add(child))
            break;
    }
    return items.GetCount();
}

bool CVolumeExploreView::HasSelection() const
{
    HWND source = GetSelectionSource();
    if (source && (source == List.m_hWnd || source == Find.Results.m_hWnd))
        return ::SendMessageW(source, LVM_GETSELECTEDCOUNT, 0, 0) > 0;
    if (source && source == Tree.m_hWnd)
    {
        HTREEITEM node = Tree.GetSelectedItem();
        CVolume* owner = Tree.GetNodeVolume(node);
        return IsFolder(owner ? owner->FoundItems : nullptr, Tree.GetNodeItem(node));
    }
    return false;
}

CFoundItem* CVolumeExploreView::CommandItem(CVolume** volume) const
{
    if (GetSelectionSource() == Find.Results.m_hWnd && Find.Results.m_hWnd)
    {
        // A single selection is read from the focused row; only a larger one has the control look for its first
        // row, through the rows before it.
        CFoundItem* item = nullptr;
        UINT selected = Find.Results.GetSelectedCount();
        if (selected == 1)
        {
            std::vector<CFoundItem*> items = Find.Results.GetSelectedItems();
            item = items.empty() ? nullptr : items[0];
        }
        else if (selected > 1)
        {
            item = Find.Results.GetItemAt(Find.Results.GetNextItem(-1, LVNI_SELECTED));
        }
        *volume = item ? Find.Results.GetVolume() : nullptr;
        return *volume ? item : nullptr;
    }
    *volume = m_CurrentVolume;
    return CurrentItem;
}

bool CVolumeExploreView::HasCommandItem() const
{
    // What the command's state needs is only whether there is one: the count, never a look for its row.
    if (GetSelectionSource() == Find.Results.m_hWnd && Find.Results.m_hWnd)
        return Find.Results.GetVolume() && Find.Results.GetSelectedCount() > 0;
    return CurrentItem != nullptr;
}

// --- analysis ------------------------------------------------------------------------------------------

LRESULT CVolumeExploreView::OnStartAnalyzing(WORD, WORD, HWND, BOOL&)
{
    CLocalComputer* computer = LocalComputer();
    CVolume* volume = SelectedNodeVolume(false);
    if (!computer || !volume)
        return 0;
    CVolumeUseHold hold(volume);
    if (HTREEITEM node = Tree.FindVolumeNode(volume))
        Tree.SetItemState(node, 0, TVIS_BOLD);
    ClearAnalysis();
    RefillTree();
    if (HTREEITEM node = Tree.FindVolumeNode(volume))
        Tree.SelectItem(node);
    if (CSettings* settings = HostSettings())
        InterlockedExchange(&settings->ScanSectorsAfterAnalysis, 1);
    computer->StartAnalysis(volume);
    RefillTree();
    if (HTREEITEM node = Tree.FindVolumeNode(volume))
        Tree.SelectItem(node);
    return 0;
}

LRESULT CVolumeExploreView::OnStopAnalyzing(WORD, WORD, HWND, BOOL&)
{
    CLocalComputer* computer = LocalComputer();
    if (!computer)
        return 0;
    computer->Log.SetStatusText(57112, 0);
    if (CSettings* settings = HostSettings())
        InterlockedExchange(&settings->ScanSectorsAfterAnalysis, 0);
    computer->StopAnalysis(computer->CurrentVolume, 0);
    computer->Log.AddById(57113);
    return 0;
}

void CVolumeExploreView::ClearAnalysis()
{
    List.Forget();
    CurrentItem = nullptr;
    m_CurrentVolume = nullptr;
    CLocalComputer* computer = LocalComputer();
    if (Tree.GetCount() > 0 && computer)
    {
        computer->Log.SetStatusText(57114, 0);
        Tree.RefillPending = 1;
        computer->Log.SetStatusText(57345, 0);
    }
}

// --- drives and images ---------------------------------------------------------------------------------

LRESULT CVolumeExploreView::OnCreateDriveImage(WORD, WORD, HWND, BOOL&)
{
    CLocalComputer* computer = LocalComputer();
    CVolume* volume = SelectedNodeVolume(false);
    if (!computer || !volume || !Dialogs().CreateDriveImage)
        return 0;
    CVolumeUseHold hold(volume);
    std::wstring image;
    if (Dialogs().CreateDriveImage(::GetActiveWindow(), volume, &image) && !image.empty())
    {
        computer->OpenImage(image.c_str());
        RefillTree();
    }
    return 0;
}

LRESULT CVolumeExploreView::OnLoadDriveImage(WORD, WORD, HWND, BOOL&)
{
    CLocalComputer* computer = LocalComputer();
    if (!computer)
        return 0;
    // Pairs of a description and a pattern, the list ended by an empty pair.
    std::wstring filter = GetLangString(IDS_IMAGE_FILTER);
    filter.push_back(0);
    filter += L"*.dsk";
    filter.push_back(0);
    filter += GetLangString(IDS_ALL_FILES_FILTER);
    filter.push_back(0);
    filter += L"*.*";
    filter.push_back(0);
    filter.push_back(0);
    CFileDialog dialog(TRUE, L"dsk", nullptr, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER |
                       OFN_ENABLESIZING, filter.c_str(), m_hWnd);
    if (dialog.DoModal(m_hWnd) != IDOK)
        return 0;
    CVolume* image = computer->OpenImage(dialog.m_szFileName);
    RefillTree();
    if (image)
        if (HTREEITEM node = Tree.FindVolumeNode(image))
            Tree.SelectItem(node);
    return 0;
}

LRESULT CVolumeExploreView::OnRescanDrives(WORD, WORD, HWND, BOOL&)
{
    RescanDrives();
    return 0;
}

LRESULT CVolumeExploreView::OnRefreshDrives(WORD, WORD, HWND, BOOL&)
{
    RefillTree();
    return 0;
}

LRESULT CVolumeExploreView::OnSearchLostDrives(WORD, WORD, HWND, BOOL&)
{
    CLocalComputer* computer = LocalComputer();
    if (computer && computer->SelectedVolume)
        computer->SearchLostDrives(computer->SelectedVolume);
    return 0;
}

LRESULT CVolumeExploreView::OnSelectDrive(WORD, WORD, HWND, BOOL&)
{
    ::PostMessageW(m_NotifyWindow, WM_COMMAND, ID_SELECT_DRIVE, 0);
    // The computer node is no drive to analyse.
    CVolume* volume = SelectedNodeVolume(false);
    if (volume)
        if (CLocalComputer* computer = LocalComputer())
            computer->SelectedVolume = volume;
    return 0;
}

LRESULT CVolumeExploreView::OnDriveProperties(WORD, WORD, HWND, BOOL&)
{
    CVolume* volume = SelectedNodeVolume(false);
    if (!volume || !Dialogs().DriveProperties)
        return 0;
    CVolumeUseHold hold(volume);
    Dialogs().DriveProperties(::GetActiveWindow(), volume);
    return 0;
}

// --- file commands ---------------------------------------------------------------------------------------

LRESULT CVolumeExploreView::OnInformation(WORD, WORD, HWND, BOOL&)
{
    CVolume* volume = nullptr;
    CFoundItem* item = CommandItem(&volume);
    if (!item || !Dialogs().Information)
        return 0;
    CVolumeUseHold hold(volume);
    Dialogs().Information(::GetActiveWindow(), item, volume);
    return 0;
}

LRESULT CVolumeExploreView::OnRecover(WORD, WORD, HWND, BOOL&)
{
    CVolume* volume = nullptr;
    CFoundItem* item = CommandItem(&volume);
    if (!item || !Dialogs().Recover || !Dialogs().RecoveryProgress)
        return 0;
    CVolumeUseHold hold(volume);
    // The dialog checks the target against the drive the files will be read from, which is the selection's,
    // not the one under analysis. The files themselves are collected by the job when it starts.
    CVolume* source = SelectionVolume();
    CVolumeUseHold holdSource(source);
    Dialogs().Recover(m_hWnd, item, source ? source : (volume ? volume : m_CurrentVolume));
    return 0;
}

LRESULT CVolumeExploreView::OnStartRecovery(UINT, WPARAM, LPARAM, BOOL&)
{
    CLocalComputer* computer = LocalComputer();
    if (!computer)
        return 0;
    computer->Log.Add(GetLangString(IDS_LOG_CREATING_RECOVERY_LIST));
    CRecovery& job = computer->Recovery;
    // A job still copying reads its list: it must not change under it. One that is stopping after an Abort is
    // waited for; the user hears of one that will not stop.
    if (!CRecoveryProgressDlg::WaitForStoppingJob(m_hWnd, job))
        return 0;
    CVolume* volume = nullptr;
    if (CollectSelection(job.Files, &volume) == 0)
    {
        computer->Log.AddError(GetLangString(IDS_LOG_RECOVERY_LIST_EMPTY));
        return 0;
    }
    CVolumeUseHold hold(volume);
    computer->Log.Add(GetLangString(IDS_LOG_RECOVERY_STARTED));
    if (job.Start(volume) != INVALID_HANDLE_VALUE && Dialogs().RecoveryProgress)
        Dialogs().RecoveryProgress(m_hWnd, &job, false);
    return 0;
}

LRESULT CVolumeExploreView::OnTryToOpen(WORD, WORD, HWND, BOOL&)
{
    CLocalComputer* computer = LocalComputer();
    const CExploreDialogs& dialogs = Dialogs();
    if (!computer || !dialogs.RecoveryProgress)
        return 0;
    CTryOpenRecovery& job = computer->TryOpenRecovery;
    if (!CRecoveryProgressDlg::WaitForStoppingJob(m_hWnd, job))
        return 0;
    CVolume* volume = nullptr;
    if (CollectSelection(job.Files, &volume) == 0)
        return 0;
    CVolumeUseHold hold(volume);
    CSettings* settings = HostSettings();
    if (!(settings && settings->HideTryOpenWarning))
        if (!dialogs.TryOpenWarning || dialogs.TryOpenWarning(m_hWnd) != IDOK)
            return 0;
    if (job.StartAndOpen(volume) != INVALID_HANDLE_VALUE)
        dialogs.RecoveryProgress(m_hWnd, &job, true);
    return 0;
}

// Gives every collected item the size; with ask, the probable-size dialog chooses a rule (for the first item)
// and each item gets the size that rule gives it. Without ask the sizes are reset: only a size that is a guess (a
// scan find's) becomes unknown again, to be settled when the find is recovered; a size its file system gives is
// the file's size, and without it the file could not be recovered at all.
void CVolumeExploreView::SetSizes(int64_t size, bool ask)
{
    CFoundItemArray items;
    CVolume* volume = nullptr;
    if (CollectSelection(items, &volume) == 0)
        return;
    CVolumeUseHold hold(volume);
    CFoundItems* store = volume ? volume->FoundItems : nullptr;
    CNewSizeRule rule = {0, 0, 0};
    if (ask && (!Dialogs().NewSize || Dialogs().NewSize(::GetActiveWindow(), items.GetAt(0), volume, &rule) != IDOK))
        return;
    for (int i = 0; i < items.GetCount(); ++i)
    {
        CFoundItem* item = items.GetAt(i);
        int64_t itemSize = size;
        if (ask)
        {
            // The rule reads the store's next finds, under its own lock: the item is copied first.
            CFoundItem copy;
            if (!store || !store->CopyItem(item, &copy, nullptr, 0))
                continue;
            itemSize = ProbableFileSize(volume, copy, rule.Rule, rule.CustomBytes);
            if (itemSize < 0)
                continue;
        }
        CFoundItemsLock lock(store);
        if (!ask && !(item->Flags & FIF_SIZE_BY_NEXT))
            continue;
        item->Size = itemSize;
    }
    List.Invalidate(FALSE);
    if (Find.Results.m_hWnd)
        Find.Results.Invalidate(FALSE);
}

LRESULT CVolumeExploreView::OnSetNewSize(WORD, WORD, HWND, BOOL&)
{
    if (Dialogs().NewSize)
        SetSizes(-1, true);
    return 0;
}

LRESULT CVolumeExploreView::OnResetSize(WORD, WORD, HWND, BOOL&)
{
    SetSizes(-1, false);
    return 0;
}

LRESULT CVolumeExploreView::OnSelectAll(WORD, WORD, HWND, BOOL&)
{
    // The rows the user sees, which the file commands then act on: the find results while they are the source.
    if (Find.Results.m_hWnd && GetSelectionSource() == Find.Results.m_hWnd)
        Find.Results.SelectAll();
    else
        List.SelectAll();
    return 0;
}

// The tree's drive menu holds the program's Exit, and its commands come here: the window the view lives in exits
// as its own Exit or close box would have it (the frame and the wizards each answer WM_CLOSE so).
LRESULT CVolumeExploreView::OnExit(WORD, WORD, HWND, BOOL&)
{
    if (HWND top = ::GetAncestor(m_hWnd, GA_ROOT))
        ::PostMessageW(top, WM_CLOSE, 0, 0);
    return 0;
}
