// The drive and folder tree's nodes: expansion from the store, keeping up with it, lookups and the display callback.
#include "ui/views/CFilesTreeView.h"

#include "engine/device/CVolume.h"
#include "engine/found/CFoundItems.h"
#include "ui/controls/ShownName.h"
#include "ui/views/CFilesListView.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

namespace
{
// The store of the node's volume: a volume node's own, or that of the volume above a folder.
CFoundItems* StoreOf(CVolume* volume)
{
    return volume ? volume->FoundItems : nullptr;
}

struct CNamedFolder
{
    std::wstring Name;
    CFoundItem* Item;
};
}

CFoundItem* CFilesTreeView::GetNodeItem(HTREEITEM node) const
{
    if (!node || node == TVI_ROOT)
        return nullptr;
    return (CFoundItem*)GetItemData(node);
}

bool CFilesTreeView::IsVolumeNode(HTREEITEM node) const
{
    CFoundItem* item = GetNodeItem(node);
    return item && (item->Flags & FIF_VOLUME);
}

CVolume* CFilesTreeView::GetNodeVolume(HTREEITEM node) const
{
    // Trees are shallow; the bound only guards against a broken chain.
    for (int depth = 0; node && node != TVI_ROOT && depth < 4096; ++depth)
    {
        CFoundItem* item = GetNodeItem(node);
        if (item && (item->Flags & FIF_VOLUME))
            return (CVolume*)item;
        node = GetParentItem(node);
    }
    return nullptr;
}

HTREEITEM CFilesTreeView::FindChildNode(HTREEITEM parent, const CFoundItem* item) const
{
    for (HTREEITEM child = GetChildItem(parent ? parent : TVI_ROOT); child; child = GetNextSiblingItem(child))
        if (GetNodeItem(child) == item)
            return child;
    return nullptr;
}

std::vector<HTREEITEM> CFilesTreeView::Nodes(bool volumesOnly) const
{
    std::vector<HTREEITEM> found;
    std::vector<HTREEITEM> pending;
    for (HTREEITEM node = GetRootItem(); node; node = GetNextSiblingItem(node))
        pending.push_back(node);
    while (!pending.empty())
    {
        HTREEITEM node = pending.back();
        pending.pop_back();
        // Volume nodes sit at the top and under other volume nodes: no folder needs entering for them.
        if (volumesOnly && !IsVolumeNode(node))
            continue;
        found.push_back(node);
        for (HTREEITEM child = GetChildItem(node); child; child = GetNextSiblingItem(child))
            pending.push_back(child);
    }
    return found;
}

HTREEITEM CFilesTreeView::FindItemNode(const CFoundItem* item) const
{
    if (!item)
        return nullptr;
    for (HTREEITEM node : Nodes(false))
        if (GetNodeItem(node) == item)
            return node;
    return nullptr;
}

bool CFilesTreeView::HasNode(HTREEITEM node) const
{
    if (!node)
        return false;
    for (HTREEITEM each : Nodes(false))
        if (each == node)
            return true;
    return false;
}

HTREEITEM CFilesTreeView::FindVolumeNode(const CVolume* volume) const
{
    if (!volume)
        return nullptr;
    for (HTREEITEM node : Nodes(true))
        if (GetNodeItem(node) == (const CFoundItem*)volume)
            return node;
    return nullptr;
}

int CFilesTreeView::HasFolderChildren(CFoundItems* store, int64_t id) const
{
    // Asked on every insertion, update and display callback: the store keeps the count, so a folder of a million
    // finds costs no more than an empty one.
    return store && store->CountSubFolders(id) > 0 ? 1 : 0;
}

int CFilesTreeView::ExpandChildren(HTREEITEM node)
{
    CFoundItem* item = GetNodeItem(node);
    CFoundItems* store = StoreOf(GetNodeVolume(node));
    if (!item || !store)
        return 0;
    std::set<const CFoundItem*> present;
    for (HTREEITEM child = GetChildItem(node); child; child = GetNextSiblingItem(child))
        present.insert(GetNodeItem(child));
    std::vector<CNamedFolder> folders;
    try
    {
        int64_t id;
        {
            CFoundItemsLock hold(store);
            id = item->Id;
        }
        // A folder of files only gives no node: its children (maybe a million) are not copied to find none.
        CFoundItemArray children;
        if (store->CountSubFolders(id) > 0)
            store->GetChildren(id, children);
        CFoundItemsLock hold(store);
        for (int i = 0; i < children.GetCount(); ++i)
        {
            CFoundItem* child = children.GetAt(i);
            // Volume records are shown as volume nodes, the lost roots by their own rules; a folder that names
            // itself as its parent (a broken disk) is not shown inside itself.
            if (!child || child == item || !(child->Flags & FIF_FOLDER) || (child->Flags & FIF_VOLUME) ||
                child == store->LostFragmentsRoot || child == store->LostFilesRoot || present.count(child))
                continue;
            CNamedFolder folder = {child->Name ? child->Name : L"", child};
            folders.push_back(folder);
        }
    }
    catch (...)
    {
        return 0;
    }
    // Sorted here once instead of by the control on every insertion.
    std::sort(folders.begin(), folders.end(), [](const CNamedFolder& a, const CNamedFolder& b) {
        return ::lstrcmpiW(a.Name.c_str(), b.Name.c_str()) < 0;
    });
    int added = 0;
    for (const CNamedFolder& folder : folders)
        if (InsertFolderNode(folder.Item, node, TVI_LAST, store))
            ++added;
    return added;
}

void CFilesTreeView::RemoveChildren(HTREEITEM node)
{
    HTREEITEM child = GetChildItem(node);
    while (child)
    {
        HTREEITEM next = GetNextSiblingItem(child);
        // Volume nodes under a drive are the drive's partitions, not its store's folders.
        if (!IsVolumeNode(child))
        {
            if (child == LostFragmentsItem)
                LostFragmentsItem = (HTREEITEM)-1;
            DeleteItem(child);
        }
        child = next;
    }
    // The control drops the button of a node whose last child goes; the store says whether it has one.
    TVITEMW tvi = {};
    tvi.mask = TVIF_STATE | TVIF_CHILDREN;
    tvi.hItem = node;
    tvi.stateMask = TVIS_EXPANDEDONCE;
    tvi.cChildren = I_CHILDRENCALLBACK;
    SetItem(&tvi);
}

bool CFilesTreeView::UpdateNode(HTREEITEM node)
{
    CFoundItem* item = GetNodeItem(node);
    CFoundItems* store = StoreOf(GetNodeVolume(node));
    if (!item || !store || node == ComputerItem)
        return false;
    int64_t id;
    {
        CFoundItemsLock hold(store);
        id = item->Id;
    }
    if (!(GetItemState(node, TVIS_EXPANDED) & TVIS_EXPANDED))
    {
        TVITEMW tvi = {};
        tvi.mask = TVIF_CHILDREN;
        tvi.hItem = node;
        tvi.cChildren = (GetChildItem(node) || HasFolderChildren(store, id)) ? 1 : 0;
        // Volume nodes answer by callback.
        if (!(item->Flags & FIF_VOLUME))
            SetItem(&tvi);
        return false;
    }
    std::set<const CFoundItem*> wanted;
    // A folder of files only (a scan's million finds in one format's folder) has no node to add: its children are
    // not read, which would copy every one of them under the store's lock.
    if (store->CountSubFolders(id) > 0)
    {
        CFoundItemArray children;
        store->GetChildren(id, children);
        CFoundItemsLock hold(store);
        for (int i = 0; i < children.GetCount(); ++i)
        {
            const CFoundItem* child = children.GetAt(i);
            if (child && child != item && (child->Flags & FIF_FOLDER) && !(child->Flags & FIF_VOLUME) &&
                child != store->LostFragmentsRoot && child != store->LostFilesRoot)
                wanted.insert(child);
        }
    }
    bool changed = false;
    // A placeholder that became the real folder has moved under another parent: its node here goes.
    std::set<const CFoundItem*> present;
    for (HTREEITEM child = GetChildItem(node); child;)
    {
        HTREEITEM next = GetNextSiblingItem(child);
        const CFoundItem* childItem = GetNodeItem(child);
        bool storeChild = childItem && !(childItem->Flags & FIF_VOLUME) && childItem != store->Root &&
                          childItem != store->LostFragmentsRoot && childItem != store->LostFilesRoot;
        if (storeChild && !wanted.count(childItem))
        {
            if (child == LostFragmentsItem)
                LostFragmentsItem = (HTREEITEM)-1;
            DeleteItem(child);
            changed = true;
        }
        else
        {
            present.insert(childItem);
        }
        child = next;
    }
    for (const CFoundItem* folder : wanted)
    {
        if (present.count(folder))
            continue;
        if (InsertFolderNode(const_cast<CFoundItem*>(folder), node, TVI_SORT, store))
            changed = true;
    }
    return changed;
}

std::vector<HTREEITEM> CFilesTreeView::NodesForIds(const std::vector<int64_t>* ids) const
{
    std::vector<HTREEITEM> found;
    for (HTREEITEM node : Nodes(false))
    {
        CFoundItem* item = GetNodeItem(node);
        if (!item || node == ComputerItem)
            continue;
        int64_t id;
        {
            CFoundItemsLock hold((item->Flags & FIF_VOLUME) ? nullptr : StoreOf(GetNodeVolume(node)));
            id = item->Id;
        }
        if (!ids || std::binary_search(ids->begin(), ids->end(), id))
            found.push_back(node);
    }
    return found;
}

int CFilesTreeView::VolumeImage(const CVolume* volume) const
{
    int image = ImagePartition;
    switch (volume->Kind)
    {
    case VOL_PHYSICAL:
        image = ImagePhysical;
        break;
    case VOL_LOGICAL:
        image = (volume->Flags & FIF_SCAN_FOUND) ? ImageScanDrive : ImageLogical;
        break;
    case VOL_PARTITION:
        image = ImagePartition;
        break;
    case VOL_IMAGE:
        image = ImageImage;
        break;
    case VOL_FOUND_PARTITION:
        image = ImageFoundPartition;
        break;
    case VOL_COMPUTER:
        return ImageComputer;
    default:
        break;
    }
    if (volume->DriveType == DRIVE_REMOVABLE)
        return ImageRemovable;
    if (volume->DriveType == DRIVE_REMOTE || volume->DriveType == DRIVE_CDROM || volume->DriveType == DRIVE_RAMDISK)
        return ImageLogical;
    return image;
}

int CFilesTreeView::FolderImage(HTREEITEM node, const CFoundItem& fields, CFoundItems* store) const
{
    int image = CFilesListView::ItemImage(fields, store);
    // The root and the children of "Lost files" have no open form.
    if (image == ImageRoot || fields.ParentId == ITEM_ID_LOST_FILES)
        return image;
    if (GetItemState(node, TVIS_EXPANDED) & TVIS_EXPANDED)
        ++image;
    return image;
}

LRESULT CFilesTreeView::OnGetDispInfo(NMTVDISPINFOW* info)
{
    if (!info)
        return 0;
    TVITEMW& tvi = info->item;
    CFoundItem* item = (CFoundItem*)tvi.lParam;
    if (!item)
        item = GetNodeItem(tvi.hItem);
    if (!item)
        return 0;
    try
    {
        if (item->Flags & FIF_VOLUME)
        {
            CVolume* volume = (CVolume*)item;
            if (tvi.mask & TVIF_CHILDREN)
                tvi.cChildren = (GetChildItem(tvi.hItem) || HasFolderChildren(volume->FoundItems, volume->Id)) ? 1 : 0;
            if (tvi.mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE))
                tvi.iImage = tvi.iSelectedImage = VolumeImage(volume);
            if ((tvi.mask & TVIF_TEXT) && tvi.pszText && tvi.cchTextMax > 0)
                CopyShownName(volume->GetDisplayName(), tvi.pszText, (size_t)tvi.cchTextMax);
            return 0;
        }
        CFoundItems* store = StoreOf(GetNodeVolume(tvi.hItem));
        CFoundItem fields;
        wchar_t name[FOUND_ITEM_NAME_MAX + 1];
        if (!store || !store->CopyItem(item, &fields, name, FOUND_ITEM_NAME_MAX + 1) || !(fields.Flags & FIF_FOLDER))
            return 0;
        if (tvi.mask & TVIF_CHILDREN)
            tvi.cChildren = HasFolderChildren(store, fields.Id);
        if (tvi.mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE))
            tvi.iImage = tvi.iSelectedImage = FolderImage(tvi.hItem, fields, store);
        // Names come from the disk: drawn as they stand, a bidirectional override would turn the text around.
        if ((tvi.mask & TVIF_TEXT) && tvi.pszText && tvi.cchTextMax > 0)
            CopyShownName(fields.Name, tvi.pszText, (size_t)tvi.cchTextMax);
    }
    catch (...)
    {
    }
    return 0;
}
