// The explore view: its children and panes, tree selections and expansions, and the keys of the tree and the list.
#include "ui/views/CVolumeExploreView.h"

#include "engine/base/CLanguages.h"
#include "engine/base/StringIds.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFoundItems.h"
#include "winlib/CWaitCursor.h"

#include <algorithm>

namespace
{
// Hosts a splitter that shows one pair of child windows at a time, and routes what happens in
// them. A tree selection goes through OnNotify to ShowFolder or ShowVolume, which set the current
// item, fill the matching pane and let ShowPane swap the splitter's windows. Opening a folder from
// the list or a found file from the results moves the tree's selection, so that the same path
// fills the list. A drive rescan can run on a thread of its own; the tree is then refilled when
// the end of the wait is posted back.
const int kSplitterPos = 200;
const int kLayoutSplitterPos = 250;
// Parent chains come from disk: no real folder tree is deeper.
const int kMaxFolderDepth = 4096;
}

CVolumeExploreView::CVolumeExploreView(CLocalComputer* computer)
    : PreviousPane(0), CurrentPane(0), Tree(computer), List(computer), CurrentItem(nullptr), FocusedControl(nullptr),
      m_Computer(computer), m_Dialogs(nullptr), m_NotifyWindow(nullptr), m_CurrentVolume(nullptr), m_NoticeKinds(0),
      m_AllDirty(false), m_NoticeStore(nullptr), m_SeenGeneration(0),
      m_ListAllDirty(false), m_ListNewItems(false), m_ListUpdatePosted(false), m_CursorStore(nullptr),
      m_CursorSeen(0)
{
    m_PlaceholderHook.View = this;
}

CVolumeExploreView::~CVolumeExploreView()
{
}

CLocalComputer* CVolumeExploreView::LocalComputer() const
{
    // A computer given to the constructor wins over the global one. Both can be null, so callers
    // test the result.
    return m_Computer ? m_Computer : g_pComputer;
}

const CExploreDialogs& CVolumeExploreView::Dialogs() const
{
    return m_Dialogs ? *m_Dialogs : ExploreDialogs();
}

HWND CVolumeExploreView::Create(HWND parent, const RECT& rc, HWND notifyWindow)
{
    // Set ahead of the creation, because OnCreate runs inside it and a tree selection made there
    // would already be posted to this window.
    m_NotifyWindow = notifyWindow ? notifyWindow : parent;
    return CWindowImpl<CVolumeExploreView>::Create(parent, rc, nullptr,
                                                   WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
}

HWND CVolumeExploreView::CreateInPlaceholder(HWND placeholder)
{
    if (!::IsWindow(placeholder))
        return nullptr;
    RECT rc;
    ::GetClientRect(placeholder, &rc);
    HWND host = ::GetParent(placeholder);
    // The placeholder must not paint over the view.
    ::SetWindowLongPtrW(placeholder, GWL_STYLE, ::GetWindowLongPtrW(placeholder, GWL_STYLE) | WS_CLIPCHILDREN);
    // Notices go to the placeholder's parent, or to the placeholder itself when it has none.
    if (!Create(placeholder, rc, host ? host : placeholder))
        return nullptr;
    // Hooked only once the view exists. From here on each WM_SIZE of the placeholder resizes the
    // view with it, until OnDestroy takes the hook off.
    m_PlaceholderHook.SubclassWindow(placeholder);
    return m_hWnd;
}

LRESULT CVolumeExploreView::CPlaceholderHook::OnSize(UINT, WPARAM, LPARAM lParam, BOOL& bHandled)
{
    if (View && View->m_hWnd)
        View->MoveWindow(0, 0, LOWORD(lParam), HIWORD(lParam));
    // Left unhandled, so that the placeholder's own procedure sees the new size too.
    bHandled = FALSE;
    return 0;
}

LRESULT CVolumeExploreView::OnCreate(UINT, WPARAM, LPARAM, BOOL&)
{
    FocusedControl = nullptr;
    CurrentItem = nullptr;
    RECT rc;
    GetClientRect(&rc);
    // The splitter is the parent of the panes below, so it has to be created first.
    Splitter.Create(m_hWnd, rc, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    Tree.Create(Splitter);
    List.Create(Splitter, 0);
    Tree.NotifyWindow = m_hWnd;
    List.NotifyWindow = m_hWnd;
    Tree.ShowWindow(SW_SHOW);
    List.ShowWindow(SW_SHOW);
    Splitter.SetSplitterPanes(Tree, List);
    Splitter.SetSplitterPos(kSplitterPos);
    // These wait as children of the splitter until ShowPane puts them in; only the tree and the
    // list are its panes at the start.
    Info.Create(Splitter);
    ComputerPage.Create(Splitter);
    Find.Create(Splitter);
    Find.Results.NotifyWindow = m_hWnd;
    SetTimer(TickTimer, TickMs);
    return 0;
}

LRESULT CVolumeExploreView::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    KillTimer(TickTimer);
    // The watch posts to this window, so it is cancelled while the window still exists.
    m_RescanEnd.Cancel();
    // The placeholder can outlive the view, so it gets its own window procedure back.
    if (m_PlaceholderHook.m_hWnd)
        m_PlaceholderHook.UnsubclassWindow(TRUE);
    bHandled = FALSE;
    return 0;
}

LRESULT CVolumeExploreView::OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    if (Splitter.m_hWnd)
        Splitter.MoveWindow(0, 0, LOWORD(lParam), HIWORD(lParam));
    return 0;
}

LRESULT CVolumeExploreView::OnLayoutPanes(UINT, WPARAM, LPARAM, BOOL&)
{
    Splitter.SetSplitterPos(kLayoutSplitterPos);
    return 0;
}

// --- what hosts call ---------------------------------------------------------------------------------

void CVolumeExploreView::ShowAnalysedVolume(int volumeView, int lostFilesView)
{
    Tree.SetAnalysedVolumeView(volumeView, lostFilesView);
}

void CVolumeExploreView::ShowLostFilesOnly(int ignored, int lostFilesView)
{
    Tree.SetLostFilesView(ignored, lostFilesView);
}

void CVolumeExploreView::SetSelectRootOnRefill(int select)
{
    Tree.SetSelectRootOnRefill(select);
}

int CVolumeExploreView::RefillTree()
{
    Tree.Refill();
    return 0;
}

void CVolumeExploreView::RescanDrives()
{
    CLocalComputer* computer = LocalComputer();
    if (!computer)
        return;
    // A rescan asked again while the rebuild runs waits for the same rebuild.
    if (IsRescanning())
        return;
    // With a thread to wait for, the refill is left to OnRescanEnded. Without one, or when the
    // watch cannot be set up, the tree is refilled at once, so that a rescan does not end without
    // a refill.
    HANDLE thread = (HANDLE)computer->VolumesList.Refresh(1);
    if (thread && thread != INVALID_HANDLE_VALUE && m_hWnd &&
        m_RescanEnd.Watch(thread, RescanWaitMs, m_hWnd, WM_THREAD_ENDED))
    {
        ::SetCursor(::LoadCursorW(nullptr, IDC_APPSTARTING));
        return;
    }
    RefillTree();
}

LRESULT CVolumeExploreView::OnRescanEnded(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    if (!m_RescanEnd.Takes(wParam))
        return 0;
    // Ended, or still rebuilding after the longest wait (it then finishes in the background).
    RefillTree();
    // The busy cursor goes now, not at the next move of the mouse.
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    return 0;
}

LRESULT CVolumeExploreView::OnSetCursor(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    if (!IsRescanning())
    {
        bHandled = FALSE;
        return 0;
    }
    ::SetCursor(::LoadCursorW(nullptr, IDC_APPSTARTING));
    // TRUE ends the handling of WM_SETCURSOR; otherwise the default handling would put the arrow
    // back while the rescan still runs.
    return TRUE;
}

void CVolumeExploreView::EnableTreeMenu(int enable)
{
    Tree.EnableContextMenu(enable);
}

LRESULT CVolumeExploreView::OnDeviceChange(WPARAM wParam, LPARAM lParam)
{
    if (CLocalComputer* computer = LocalComputer())
        return computer->VolumesList.OnDeviceChange(wParam, lParam);
    return 0;
}

LRESULT CVolumeExploreView::OnMediumChanged(UINT, WPARAM, LPARAM, BOOL&)
{
    RefillTree();
    return 0;
}

// --- panes -------------------------------------------------------------------------------------------

void CVolumeExploreView::ShowPane(int pane, int force)
{
    // Zero goes back to the pane shown before. After the folder pane and then the find pane, a
    // call with 0 shows the folder pane, and a second one the find pane again.
    if (pane == 0)
        pane = PreviousPane;
    HWND left = Tree, right = nullptr;
    switch (pane)
    {
    case PaneVolume:
    case PaneFolder:
        right = List;
        break;
    case PaneFind:
        left = Find.Pane();
        right = Find.Results;
        break;
    case PanePhysicalDrive:
    case PaneLogicalDrive:
        right = Info;
        break;
    case PaneComputer:
        right = ComputerPage;
        break;
    default:
        return;
    }
    // Panes are told apart by their right window alone. PaneVolume and PaneFolder both use the
    // list, so a change between them without force ends here and CurrentPane keeps its value.
    if (!force && Splitter.GetSplitterPane(SPLIT_PANE_RIGHT) == right)
        return;
    // Both sides are hidden first, because the find pane replaces the tree on the left as well.
    // Windows that leave the splitter would otherwise stay visible as its children.
    for (int side = SPLIT_PANE_LEFT; side <= SPLIT_PANE_RIGHT; ++side)
        if (HWND shown = Splitter.GetSplitterPane(side))
            ::ShowWindow(shown, SW_HIDE);
    Splitter.SetSplitterPanes(left, right);
    ::ShowWindow(left, SW_SHOW);
    ::ShowWindow(right, SW_SHOW);
    PreviousPane = CurrentPane;
    CurrentPane = pane;
}

// --- the tree ----------------------------------------------------------------------------------------

LRESULT CVolumeExploreView::OnNotify(UINT, WPARAM, LPARAM lParam, BOOL& bHandled)
{
    NMHDR* header = (NMHDR*)lParam;
    if (!header)
        return 0;
    // A C++ exception must not pass through the system's message dispatch, so a failure in a
    // handler below ends as the answer 0.
    try
    {
        if (header->hwndFrom == Tree.m_hWnd)
        {
            switch (header->code)
            {
            case TVN_GETDISPINFOW:
                return Tree.OnGetDispInfo((NMTVDISPINFOW*)lParam);
            case TVN_SELCHANGEDW:
                return OnTreeSelectionChanged((NMTREEVIEWW*)lParam);
            case TVN_ITEMEXPANDINGW:
                return OnTreeExpanding((NMTREEVIEWW*)lParam);
            case TVN_ITEMEXPANDEDW:
                OnTreeExpanded((NMTREEVIEWW*)lParam);
                return 0;
            default:
                break;
            }
        }
        else if (header->hwndFrom == Find.Results.m_hWnd)
        {
            if (header->code == LVN_GETDISPINFOW)
                return Find.Results.OnGetDispInfo((NMLVDISPINFOW*)lParam);
            if (header->code == LVN_ODFINDITEMW)
                return Find.Results.FindItem((NMLVFINDITEMW*)lParam);
        }
        else if (header->hwndFrom == List.m_hWnd)
        {
            switch (header->code)
            {
            case LVN_GETDISPINFOW:
                return List.OnGetDispInfo((NMLVDISPINFOW*)lParam);
            case LVN_ODFINDITEMW:
                return List.FindItem((NMLVFINDITEMW*)lParam);
            case LVN_ITEMCHANGED:
            {
                // A virtual list reports iItem as -1 when a change applies to all its rows; no
                // single item can be made current then.
                const NMLISTVIEW* change = (const NMLISTVIEW*)lParam;
                // The list giving its selection back after a re-sort is no choice of the user's.
                if (change->iItem != -1 && !List.IsRestoringSelection())
                    if (CFoundItem* item = List.GetItemAt(change->iItem))
                    {
                        CurrentItem = item;
                        m_CurrentVolume = List.GetVolume();
                    }
                return 0;
            }
            default:
                break;
            }
        }
    }
    catch (...)
    {
        return 0;
    }
    // Notices without a case above go on to the default handling.
    bHandled = FALSE;
    return 0;
}

LRESULT CVolumeExploreView::OnTreeSelectionChanged(NMTREEVIEWW* info)
{
    HTREEITEM node = info->itemNew.hItem;
    // A node can be without an item. The pane then stays as it is, but WM_TREE_SELECTION is still
    // posted, with a null item.
    CFoundItem* item = Tree.GetNodeItem(node);
    if (item)
        ShowFolder(node, item, 0);
    ::PostMessageW(m_NotifyWindow, WM_TREE_SELECTION, 0, (LPARAM)item);
    return 0;
}

void CVolumeExploreView::ShowFolder(HTREEITEM node, CFoundItem* item, int keep)
{
    // Volume nodes have pages of their own. ShowVolume takes no keep and clears the current item.
    if (item->Flags & FIF_VOLUME)
    {
        ShowVolume(node);
        return;
    }
    CVolume* volume = Tree.GetNodeVolume(node);
    if (volume)
        if (CLocalComputer* computer = LocalComputer())
            computer->SelectedVolume = volume;
    // With keep the list changes its folder while the current item and its volume stay as they
    // were chosen.
    if (!keep)
    {
        CurrentItem = item;
        m_CurrentVolume = volume;
    }
    // The list learns its folder and volume now, but the fill is only posted, so it runs after the
    // message being handled has returned.
    List.SetFolder(item, volume);
    ShowPane(PaneFolder, 0);
    // The folder shown, not the current item: with keep that can be a file of the list.
    List.PostMessage(WM_FILL_FILES_LIST, (WPARAM)item);
}

void CVolumeExploreView::ShowVolume(HTREEITEM node)
{
    // Cleared before the checks: with a volume node no file or folder is current, whatever its
    // kind.
    CurrentItem = nullptr;
    m_CurrentVolume = nullptr;
    CFoundItem* item = Tree.GetNodeItem(node);
    if (!item || !(item->Flags & FIF_VOLUME))
        return;
    // The cast rests on the test above: FIF_VOLUME marks the items that are CVolume objects.
    CVolume* volume = (CVolume*)item;
    CLocalComputer* computer = LocalComputer();
    switch (volume->Kind)
    {
    case VOL_PHYSICAL:
        if (computer)
            computer->SelectedVolume = volume;
        Info.Fill(volume);
        // Forced, because physical and logical drives share the Info window. Without force, a step
        // from one kind to the other would find Info already in place and leave CurrentPane at the
        // old kind.
        ShowPane(PanePhysicalDrive, 1);
        break;
    case VOL_LOGICAL:
    case VOL_IMAGE:
    case VOL_FOUND_PARTITION:
        if (computer)
            computer->SelectedVolume = volume;
        Info.Fill(volume);
        ShowPane(PaneLogicalDrive, 1);
        break;
    case VOL_COMPUTER:
        // The computer is no drive, so SelectedVolume keeps the drive selected last.
        ShowPane(PaneComputer, 1);
        break;
    default:
        ShowPane(PaneVolume, 1);
        break;
    }
}

LRESULT CVolumeExploreView::OnTreeExpanding(NMTREEVIEWW* info)
{
    HTREEITEM node = info->itemNew.hItem;
    // The computer node always stays open: its collapse is refused, and its expansion (after a control that closed
    // it all the same) is let through, with nothing to read and the selection left where it is.
    if (node == Tree.ComputerItem)
        return IsCollapse(info) ? 1 : 0;
    CWaitCursor wait;
    try
    {
        // The selection comes first: its change notice arrives inside this call and shows the
        // node's own pane before the children are read.
        if (Tree.GetSelectedItem() != node)
            Tree.SelectItem(node);
        // TVE_TOGGLE has both the collapse and the expand bit, so a toggle passes this test as
        // well.
        if (info->action & TVE_EXPAND)
            Tree.ExpandChildren(node);
    }
    catch (...)
    {
    }
    // Zero lets the control go on with the change, even when reading the children failed.
    return 0;
}

bool CVolumeExploreView::IsCollapse(const NMTREEVIEWW* info) const
{
    // The action without its flags (TVE_COLLAPSERESET and the like).
    UINT action = info->action & (TVE_COLLAPSE | TVE_EXPAND);
    // A toggle does not say which way it goes; it is a collapse when the node is open now.
    if (action == TVE_TOGGLE)
        return (Tree.GetItemState(info->itemNew.hItem, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    return action == TVE_COLLAPSE;
}

void CVolumeExploreView::OnTreeExpanded(NMTREEVIEWW* info)
{
    // An expansion was dealt with in OnTreeExpanding; only a collapse leaves work for here.
    if (!(info->action & TVE_COLLAPSE))
        return;
    HTREEITEM node = info->itemNew.hItem;
    if (node == Tree.ComputerItem)
    {
        // A tree control that closed it in spite of the refusal (Wine does, for a user's click or key): opened again
        // once the control has finished with the collapse.
        PostMessage(WM_REOPEN_COMPUTER);
        return;
    }
    // A folder's children are read again at its next expansion; a volume keeps its roots.
    if (!Tree.IsVolumeNode(node))
        Tree.RemoveChildren(node);
    // The node was selected before it collapsed, so no selection change follows to refresh the
    // pane; it is filled from here.
    if (CFoundItem* item = Tree.GetNodeItem(node))
        ShowFolder(node, item, 0);
}

LRESULT CVolumeExploreView::OnReopenComputer(UINT, WPARAM, LPARAM, BOOL&)
{
    // The node of now: a refill since the post made a new one (open already).
    HTREEITEM computer = Tree.ComputerItem;
    if (computer && Tree.m_hWnd && !(Tree.GetItemState(computer, TVIS_EXPANDED) & TVIS_EXPANDED))
        Tree.Expand(computer, TVE_EXPAND);
    return 0;
}

// --- keys and focus ------------------------------------------------------------------------------------

LRESULT CVolumeExploreView::OnFilesFocus(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    HWND sender = (HWND)wParam;
    // Only the tree and the two lists count. When the focus goes elsewhere, such as to the search
    // bar, FocusedControl still names the last of these three.
    if (sender && (sender == List.m_hWnd || sender == Tree.m_hWnd || sender == Find.Results.m_hWnd))
        FocusedControl = sender;
    return 0;
}

LRESULT CVolumeExploreView::OnFilesKey(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    HWND sender = (HWND)lParam;
    try
    {
        if (wParam == VK_RETURN && sender == List.m_hWnd)
        {
            OnListEnter();
        }
        else if (wParam == VK_RETURN && sender == Find.Results.m_hWnd)
        {
            CFoundItem* found = Find.Results.GetItemAt(Find.Results.GetNextItem(-1, LVNI_SELECTED));
            // A null item needs no check here, as GoToFoundFile turns it down.
            GoToFoundFile(found, Find.Results.GetVolume());
        }
        else if (wParam == VK_BACK && (sender == List.m_hWnd || sender == Tree.m_hWnd) && CurrentPane != PaneFind)
        {
            // Backspace goes one level up by selecting the parent in the tree, and the selection
            // notice then fills the pane. A top node has no parent, and nothing happens.
            HTREEITEM parent = Tree.GetParentItem(Tree.GetSelectedItem());
            if (parent)
                Tree.SelectItem(parent);
        }
    }
    catch (...)
    {
    }
    return 0;
}

void CVolumeExploreView::OnListEnter()
{
    CFoundItem* item = List.GetItemAt(List.GetNextItem(-1, LVNI_SELECTED));
    if (!item)
        return;
    bool folder;
    {
        // The inner block holds the store's lock just for reading the flags; the work on the tree
        // below runs without it.
        CFoundItemsLock hold(List.GetStore());
        folder = (item->Flags & FIF_FOLDER) != 0;
    }
    if (!folder)
    {
        // A file is left to the open command, posted so that the key's handling ends first.
        PostMessage(WM_COMMAND, ID_TRY_TO_OPEN);
        return;
    }
    HTREEITEM selected = Tree.GetSelectedItem();
    if (!selected)
        return;
    // Children get their nodes when the parent is expanded, through OnTreeExpanding, so a closed
    // folder must be opened before its child can be looked up.
    if (!(Tree.GetItemState(selected, TVIS_EXPANDED) & TVIS_EXPANDED))
        Tree.Expand(selected, TVE_EXPAND);
    HTREEITEM child = Tree.FindChildNode(selected, item);
    if (!child)
        return;
    // The selection fills the list with the folder's contents; the expansion then shows its
    // subfolders in the tree.
    Tree.SelectItem(child);
    Tree.Expand(child, TVE_EXPAND);
}

void CVolumeExploreView::GoToFoundFile(CFoundItem* file, CVolume* volume)
{
    CFoundItems* store = volume ? volume->FoundItems : nullptr;
    HTREEITEM node = Tree.FindVolumeNode(volume);
    // Everything is checked before the pane changes, so a result that cannot be located leaves the
    // find pane in view.
    if (!file || !store || !store->Root || !node)
        return;
    ShowPane(PaneFolder, 0);
    // The store's root is looked up below as a child of this node, so the volume has to be open
    // first.
    Tree.Expand(node, TVE_EXPAND);
    // The chain from the file's folder up to the store's root; a loop or a broken chain ends the search.
    std::vector<CFoundItem*> chain;
    std::set<const CFoundItem*> seen;
    int64_t parentId;
    {
        CFoundItemsLock hold(store);
        parentId = file->ParentId;
    }
    for (int depth = 0; depth < kMaxFolderDepth; ++depth)
    {
        CFoundItem* folder = store->FindById(parentId);
        // The insert reports false for a folder met before, which means that the parent ids run in
        // a circle.
        if (!folder || !seen.insert(folder).second)
            return;
        // Folders are stored from the inside out: for a file in B, inside A, inside the root, the
        // chain is B, A, root.
        chain.push_back(folder);
        if (folder == store->Root)
            break;
        CFoundItemsLock hold(store);
        parentId = folder->ParentId;
    }
    // The loop can also end at the depth limit, and then the last folder reached is not the root.
    if (chain.empty() || chain.back() != store->Root)
        return;
    HTREEITEM current = Tree.FindChildNode(node, store->Root);
    // Walks the chain backwards, from the root down. With B, A, root, i = 2 opens the root and
    // finds A, and i = 1 opens A and finds B. For a file directly in the root the loop does not
    // run. A folder without a node makes current null and ends it.
    for (size_t i = chain.size() - 1; current && i > 0; --i)
    {
        Tree.Expand(current, TVE_EXPAND);
        current = Tree.FindChildNode(current, chain[i - 1]);
    }
    if (!current)
        return;
    // Must come before the selection below, since that starts the refill after which the file is
    // to be selected.
    List.SelectAfterRefill(chain.front(), file);
    // Selecting the node that is already selected sends no change notice, so the list is refilled
    // by a direct call.
    if (Tree.GetSelectedItem() == current)
        ShowFolder(current, chain.front(), 0);
    else
        Tree.SelectItem(current);
}
