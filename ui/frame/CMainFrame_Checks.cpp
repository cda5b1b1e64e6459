// The explorer main frame's three-state check marks on the files tree: not checked (1), checked (2), partly (3).
#include "ui/frame/CMainFrame.h"

#include "engine/device/CVolume.h"
#include "engine/found/CFoundItems.h"

namespace
{
enum
{
    kNotChecked = 1,
    kChecked = 2,
    kPartlyChecked = 3
};
// Parent chains of the tree: no real folder tree is deeper.
const int kMaxDepth = 4096;
}

// The store whose lock guards a node's record; a volume node's record is the volume itself.
static CFoundItems* NodeStore(const CFilesTreeView& tree, HTREEITEM node, const CFoundItem* item)
{
    if (!item || (item->Flags & FIF_VOLUME))
        return nullptr;
    CVolume* volume = tree.GetNodeVolume(node);
    return volume ? volume->FoundItems : nullptr;
}

bool CMainFrame::IsNodeChecked(HTREEITEM node) const
{
    CFoundItem* item = View.Tree.GetNodeItem(node);
    if (!item)
        return false;
    CFoundItemsLock hold(NodeStore(View.Tree, node, item));
    return (item->Flags & FIF_CHECKED) != 0;
}

void CMainFrame::SetNodeChecked(HTREEITEM node, bool checked)
{
    CFoundItem* item = View.Tree.GetNodeItem(node);
    if (!item)
        return;
    CFoundItemsLock hold(NodeStore(View.Tree, node, item));
    if (checked)
        item->Flags |= FIF_CHECKED;
    else
        item->Flags &= (uint16_t)~FIF_CHECKED;
}

void CMainFrame::SetCheckImage(HTREEITEM node, int image)
{
    View.Tree.SetItemState(node, INDEXTOSTATEIMAGEMASK(image), TVIS_STATEIMAGEMASK);
}

int& CMainFrame::CheckCount(HTREEITEM node)
{
    const void* item = View.Tree.GetNodeItem(node);
    CCheckCount& entry = m_CheckCounts[node];
    // A handle the tree gave to another node since: its count starts again.
    if (entry.Item != item)
    {
        entry.Item = item;
        entry.Count = 0;
    }
    return entry.Count;
}

int CMainFrame::GetCheckedCount(HTREEITEM node) const
{
    std::map<HTREEITEM, CCheckCount>::const_iterator it = m_CheckCounts.find(node);
    if (it == m_CheckCounts.end() || it->second.Item != View.Tree.GetNodeItem(node))
        return 0;
    return it->second.Count;
}

bool CMainFrame::OnTreeClick(const NMHDR* header)
{
    if (!header || header->hwndFrom != View.Tree.m_hWnd)
        return false;
    DWORD position = ::GetMessagePos();
    TVHITTESTINFO hit = {};
    hit.pt.x = (short)LOWORD(position);
    hit.pt.y = (short)HIWORD(position);
    ::ScreenToClient(View.Tree.m_hWnd, &hit.pt);
    HTREEITEM node = (HTREEITEM)View.Tree.SendMessage(TVM_HITTEST, 0, (LPARAM)&hit);
    if (node && (hit.flags & TVHT_ONITEMSTATEICON))
    {
        CFoundItem* item = View.Tree.GetNodeItem(node);
        CCheckClick click = {item, NodeStore(View.Tree, node, item), 0, View.Tree.GetNodeVolume(node)};
        if (click.Store)
            click.Generation = click.Store->GetChangeGeneration();
        // The message names its click by number, so that a message lost or sent by anyone else never puts a
        // click on another one's node.
        if (++m_LastCheckClick == 0)
            ++m_LastCheckClick;
        UINT number = m_LastCheckClick;
        try
        {
            m_CheckClicks[number] = click;
        }
        catch (...)
        {
            return true;
        }
        // The store the click names stays until its message is handled.
        if (click.Volume)
            click.Volume->AddUse();
        if (!PostMessage(WM_TREE_CHECK_CLICKED, number, (LPARAM)node))
            ForgetCheckClick(number);
    }
    return true;
}

void CMainFrame::ForgetCheckClick(UINT number)
{
    std::map<UINT, CCheckClick>::iterator found = m_CheckClicks.find(number);
    if (found == m_CheckClicks.end())
        return;
    CVolume* volume = found->second.Volume;
    m_CheckClicks.erase(found);
    if (volume)
        volume->ReleaseUse();
}

void CMainFrame::ForgetCheckClicks()
{
    while (!m_CheckClicks.empty())
        ForgetCheckClick(m_CheckClicks.begin()->first);
}

HTREEITEM CMainFrame::FindClickedNode(const CCheckClick& click) const
{
    if (click.Store && (click.Store->GetChangesSince(click.Generation, nullptr) & FIC_RESET))
        return nullptr;
    return View.Tree.FindItemNode(click.Item);
}

// The handle in lParam is never followed as it stands: the click's record names the node, and a handle posted by
// anyone else is used only while the tree still has it.
LRESULT CMainFrame::OnTreeCheckClicked(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    std::map<UINT, CCheckClick>::iterator found = wParam ? m_CheckClicks.find((UINT)wParam) : m_CheckClicks.end();
    if (found != m_CheckClicks.end())
    {
        // Toggled while the click's volume is still held: its store may go once the use is let go.
        ToggleCheck(FindClickedNode(found->second));
        ForgetCheckClick((UINT)wParam);
        return 0;
    }
    ToggleCheck(View.Tree.HasNode((HTREEITEM)lParam) ? (HTREEITEM)lParam : nullptr);
    return 0;
}

void CMainFrame::ToggleCheck(HTREEITEM node)
{
    CFilesTreeView& tree = View.Tree;
    if (!node || !tree.m_hWnd)
        return;
    try
    {
        if (!IsNodeChecked(node))
        {
            SetCheckImage(node, kChecked);
            SetNodeChecked(node, true);
            HTREEITEM up = tree.GetParentItem(node);
            for (int depth = 0; up && depth < kMaxDepth; ++depth, up = tree.GetParentItem(up))
            {
                SetCheckImage(up, kPartlyChecked);
                CheckCount(up) += 1;
            }
            for (HTREEITEM child = tree.GetChildItem(node); child; child = tree.GetNextSiblingItem(child))
            {
                SetNodeChecked(child, true);
                SetCheckImage(child, kChecked);
            }
            return;
        }
        SetNodeChecked(node, false);
        SetCheckImage(node, kNotChecked);
        for (HTREEITEM child = tree.GetChildItem(node); child; child = tree.GetNextSiblingItem(child))
        {
            SetNodeChecked(child, false);
            SetCheckImage(child, kNotChecked);
        }
        HTREEITEM parent = tree.GetParentItem(node);
        if (!parent)
            return;
        int delta = -1;
        if (IsNodeChecked(parent))
        {
            SetNodeChecked(parent, false);
            HTREEITEM up = tree.GetParentItem(parent);
            for (int depth = 0; up && depth < kMaxDepth; ++depth, up = tree.GetParentItem(up))
                CheckCount(up) -= 1;
            delta = 0;
            for (HTREEITEM child = tree.GetChildItem(parent); child; child = tree.GetNextSiblingItem(child))
                if (IsNodeChecked(child))
                    ++delta;
        }
        HTREEITEM up = parent;
        for (int depth = 0; up && depth < kMaxDepth; ++depth, up = tree.GetParentItem(up))
        {
            int& count = CheckCount(up);
            count += delta;
            if (count <= 0)
            {
                count = 0;
                SetCheckImage(up, kNotChecked);
            }
            else
            {
                SetCheckImage(up, kPartlyChecked);
            }
        }
    }
    catch (...)
    {
    }
}

// Nodes get their check icon when they first show: the records say which are checked.
void CMainFrame::AssignCheckImages()
{
    CFilesTreeView& tree = View.Tree;
    if (!tree.m_hWnd || !tree.IsWindowVisible())
        return;
    HTREEITEM node = (HTREEITEM)tree.SendMessage(TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0);
    for (int shown = 0; node && shown < 1000; ++shown)
    {
        UINT state = (UINT)tree.SendMessage(TVM_GETITEMSTATE, (WPARAM)node, TVIS_STATEIMAGEMASK);
        if (!(state & TVIS_STATEIMAGEMASK) && node != tree.ComputerItem)
            SetCheckImage(node, IsNodeChecked(node) ? kChecked : kNotChecked);
        node = (HTREEITEM)tree.SendMessage(TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, (LPARAM)node);
    }
}
