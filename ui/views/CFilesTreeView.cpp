// The drive and folder tree: creation, the three layouts of a refill, the store roots and node insertion.
#include "ui/views/CFilesTreeView.h"

#include "engine/base/CLanguages.h"
#include "engine/base/EngineHost.h"
#include "engine/base/Utilities.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFilesFilter.h"
#include "engine/found/CFoundItems.h"
#include "ui/views/CFilesListView.h"
#include "ExploreIcons.h"

#include <shlobj.h>
#include <algorithm>
#include <map>

namespace
{
// Section names for the two menus: Create registers each menu under its name, and OnDestroy must
// pass the same name to take it out again.
const wchar_t kTreeMenuSection[] = L"OnTreeMenu";
const wchar_t kDriveMenuSection[] = L"OnDriveMenu";
// Means that no lost-fragments node exists. It is not null and not a node handle either, so
// LostFragmentsItem is tested against both before it goes to the control.
const HTREEITEM kNoNode = (HTREEITEM)-1;

// The shell's own name for the computer folder, or an empty string when the shell gives none.
std::wstring ComputerDisplayName()
{
    SHFILEINFOW info = {};
    if (FAILED(GetSpecialFolderInfo(CSIDL_DRIVES, &info)))
        return std::wstring();
    // An icon handed out in SHFILEINFOW belongs to the caller. Only the name is wanted here, and
    // without this each refill of the computer layout would leak an icon.
    if (info.hIcon)
        ::DestroyIcon(info.hIcon);
    info.szDisplayName[MAX_PATH - 1] = 0;
    return info.szDisplayName;
}
}

// The filter's address is taken once, here. With no computer at this moment Filter stays null, and
// InsertNode then hides nothing.
CFilesTreeView::CFilesTreeView(CLocalComputer* computer)
    : LostFragmentsItem(kNoNode), ComputerItem(nullptr), RefillPending(0), NotifyWindow(nullptr), Filter(nullptr),
      SelectRootOnRefill(0), AnalysedVolumeView(0), LostFilesView(0), ContextMenuEnabled(1), m_Computer(computer)
{
    if (CLocalComputer* c = Computer())
        Filter = &c->Filter;
}

CFilesTreeView::~CFilesTreeView()
{
    // The uses last as long as the object, not the window: OnDestroy leaves them alone, so the
    // volumes stay held until here even when the window went earlier.
    ReleaseUses(m_Uses);
}

// Resolved on each call, and null when neither the given computer nor the program's exists, so
// callers check the result.
CLocalComputer* CFilesTreeView::Computer() const
{
    return m_Computer ? m_Computer : g_pComputer;
}

// Makes the window, its images and its menus but no nodes: RefillPending is left at 1 to say that
// a Refill is still due. Returns null, with neither images nor menus loaded, when the window can't
// be made.
HWND CFilesTreeView::Create(HWND parent, UINT id)
{
    AnalysedVolumeView = 0;
    RefillPending = 1;
    RECT rc = {0, 0, 0, 0};
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP | TVS_HASBUTTONS |
                  TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
    if (!CWindowImpl<CFilesTreeView, CTreeViewCtrl>::Create(parent, rc, nullptr, style, WS_EX_CLIENTEDGE, id))
        return nullptr;
    NotifyWindow = parent;
    BuildImageLists();
    CLanguages* languages = HostLanguages();
    if (m_MainMenu.LoadMenu(winlib::ModuleInstance(), IDR_MAINMENU) && languages)
        languages->RegisterMenu(kTreeMenuSection, m_MainMenu);
    if (m_DriveMenu.LoadMenu(winlib::ModuleInstance(), IDR_DRIVE_MENU) && languages)
        languages->RegisterMenu(kDriveMenuSection, m_DriveMenu);
    return m_hWnd;
}

LRESULT CFilesTreeView::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    // The menus are unregistered while their handles are still valid, and destroyed only
    // afterwards, so the language table is not left holding dead handles.
    if (CLanguages* languages = HostLanguages())
    {
        languages->UnregisterMenu(kTreeMenuSection, m_MainMenu);
        languages->UnregisterMenu(kDriveMenuSection, m_DriveMenu);
    }
    m_MainMenu.DestroyMenu();
    m_DriveMenu.DestroyMenu();
    // Left unhandled so that the tree control underneath also gets WM_DESTROY and can free its own
    // data.
    bHandled = FALSE;
    return 0;
}

// An image's index is simply the order in which it was added, so these calls must keep step with
// the Image... constants of the class.
void CFilesTreeView::BuildImageLists()
{
    m_Images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 21, 4);
    m_Images.SetBkColor(RGB(255, 255, 255));
    CFilesListView::AddFileImages(m_Images);
    // These follow the 14 file images and so get indexes 14 to 20: the first is ImagePhysical
    // (14), the last ImageScanDrive (20), which makes the 21 images the list is created for.
    static const UINT drives[] = {IDI_PHYSICAL_DRIVE, IDI_LOGICAL_DRIVE,   IDI_PARTITION, IDI_DRIVE_IMAGE,
                                  IDI_FOUND_PARTITION, IDI_REMOVABLE_DRIVE, IDI_SCAN_DRIVE};
    for (UINT icon : drives)
        CFilesListView::AddIconResource(m_Images, icon);
    ::SendMessageW(m_hWnd, TVM_SETIMAGELIST, TVSIL_NORMAL, (LPARAM)(HIMAGELIST)m_Images);

    // State image k is image k of the list (0 stands for none): 1 not checked, 2 checked, 3 partly checked.
    m_StateImages.Create(16, 16, ILC_COLOR32 | ILC_MASK, 4, 0);
    m_StateImages.SetBkColor(RGB(255, 255, 255));
    // The first entry only fills index 0, which the control never draws as a state; without it
    // each state would show its neighbour's image.
    static const UINT states[] = {IDI_CHECK_CLEAR, IDI_CHECK_CLEAR, IDI_CHECK_SET, IDI_CHECK_PART};
    for (UINT icon : states)
        CFilesListView::AddIconResource(m_StateImages, icon);
    ::SendMessageW(m_hWnd, TVM_SETIMAGELIST, TVSIL_STATE, (LPARAM)(HIMAGELIST)m_StateImages);
}

// Holds a volume for as long as the tree shows it. m_Uses and m_Generations grow together: entry i
// of one belongs to entry i of the other.
void CFilesTreeView::TakeUse(CVolume* volume)
{
    // A volume already held is not taken again, so the single ReleaseUse per entry in ReleaseUses
    // balances the single AddUse here.
    if (!volume || std::find(m_Uses.begin(), m_Uses.end(), volume) != m_Uses.end())
        return;
    volume->AddUse();
    m_Uses.push_back(volume);
    m_Generations.push_back(volume->FoundItems ? volume->FoundItems->GetChangeGeneration() : 0);
}

// Takes the list as a parameter because Refill releases the previous layout's uses, which by then
// are no longer in m_Uses.
void CFilesTreeView::ReleaseUses(std::vector<CVolume*>& uses)
{
    for (size_t i = 0; i < uses.size(); ++i)
        uses[i]->ReleaseUse();
    uses.clear();
}

std::vector<CVolume*> CFilesTreeView::EmptiedStores() const
{
    std::vector<CVolume*> emptied;
    for (size_t i = 0; i < m_Uses.size() && i < m_Generations.size(); ++i)
    {
        CFoundItems* store = m_Uses[i]->FoundItems;
        // Asks for the changes since the generation noted by TakeUse. Other kinds of change are
        // ignored here; only a reset makes the nodes' record pointers stale.
        if (store && (store->GetChangesSince(m_Generations[i], nullptr) & FIC_RESET))
            emptied.push_back(m_Uses[i]);
    }
    return emptied;
}

// A volume node's record: FIF_VOLUME, its Name holding the volume itself. Its id and parent id are left as
// they are: the volume list gives every volume an id when it makes it, the stores' roots name it as their
// parent, and a store that indexed the volume files it under both.
void CFilesTreeView::MarkVolume(CVolume* volume)
{
    volume->Flags |= FIF_VOLUME;
    volume->Name = (wchar_t*)volume;
    if (volume->Id == 0)
        if (CLocalComputer* c = Computer())
            volume->Id = c->NextId();
}

// Adds one node whose data is the item itself, and notes the node in the item. Null text leaves
// the text to be asked for through TVN_GETDISPINFO, as the callback values do for image and
// children. Returns null for a null or filtered item, so callers must check before hanging
// children under the result.
HTREEITEM CFilesTreeView::InsertNode(CFoundItem* item, HTREEITEM parent, HTREEITEM after, LPCWSTR text, int image,
                                     UINT state, int children)
{
    if (!item)
        return nullptr;
    bool hidden;
    {
        // A volume is no record of a store, so it is judged without one. For a record the store is
        // found by walking up from the parent, which must therefore already be in the tree. The
        // lock covers only the filter's reading and is gone before the control is called.
        CVolume* owner = (item->Flags & FIF_VOLUME) ? nullptr : GetNodeVolume(parent);
        CFoundItems* store = owner ? owner->FoundItems : nullptr;
        CFoundItemsLock hold(store);
        hidden = Filter && Filter->IsFilteredOut(item, store ? store->Formats : nullptr);
    }
    if (hidden)
    {
        item->TreeItem = 0;
        return nullptr;
    }
    TVINSERTSTRUCTW ins = {};
    ins.hParent = parent;
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_STATE | TVIF_CHILDREN;
    ins.item.pszText = (LPWSTR)(text ? text : LPSTR_TEXTCALLBACKW);
    ins.item.iImage = image;
    ins.item.iSelectedImage = image;
    ins.item.state = state;
    // With every mask bit set, the given state is the node's whole state: 0 means collapsed, not
    // bold and without a state image.
    ins.item.stateMask = (UINT)-1;
    ins.item.lParam = (LPARAM)item;
    ins.item.cChildren = children;
    HTREEITEM node = InsertItem(&ins);
    item->TreeItem = (uint32_t)(UINT_PTR)node;
    return node;
}

HTREEITEM CFilesTreeView::InsertFolderNode(CFoundItem* item, HTREEITEM parent, HTREEITEM after, CFoundItems* store)
{
    // The id is copied under the lock, which is let go before the store is asked for children.
    int64_t id;
    {
        CFoundItemsLock hold(store);
        id = item->Id;
    }
    return InsertNode(item, parent, after, nullptr, I_IMAGECALLBACK, 0, HasFolderChildren(store, id));
}

void CFilesTreeView::Refill()
{
    std::vector<CVolume*> shown;
    // The old uses are set aside rather than released, so TakeUse starts from an empty list and
    // notes fresh generations. A volume shown before and after goes from one use to two and back
    // to one, never to zero.
    shown.swap(m_Uses);
    m_Generations.clear();
    SetRedraw(FALSE);
    DeleteAllItems();
    // DeleteAllItems has freed these nodes. A handle left here would later be passed to DeleteItem
    // by AddLostFragmentsRoot.
    LostFragmentsItem = kNoNode;
    ComputerItem = nullptr;
    try
    {
        // The analysed volume wins when both view flags are set; the lost-files layout needs
        // AnalysedVolumeView to be 0.
        if (AnalysedVolumeView)
        {
            RefillAnalysedVolume();
        }
        else if (LostFilesView)
        {
            CVolume* current = Computer() ? Computer()->CurrentVolume : nullptr;
            if (current && AddVolumeNode(current, nullptr))
                AddLostFilesRoot(current);
        }
        else
        {
            RefillComputer();
        }
    }
    catch (...)
    {
    }
    // Reached after an exception too: drawing is always turned back on and the old uses released,
    // and the tree keeps the nodes made so far.
    SetRedraw(TRUE);
    Invalidate();
    // Released only now: a volume shown before and after keeps its use throughout.
    ReleaseUses(shown);
}

void CFilesTreeView::RefillAnalysedVolume()
{
    CVolume* volume = Computer() ? Computer()->CurrentVolume : nullptr;
    if (!volume)
        return;
    MarkVolume(volume);
    TakeUse(volume);
    HTREEITEM node = InsertNode(volume, TVI_ROOT, TVI_LAST, nullptr, I_IMAGECALLBACK, TVIS_EXPANDED | TVIS_BOLD, 0);
    if (!node)
        return;
    // The calls are not in display order. Lost fragments are appended, then the filesystem root is
    // inserted first, then lost files are appended, so the tree reads filesystem, lost fragments,
    // lost files.
    AddLostFragmentsRoot(volume);
    AddFilesystemRoot(volume);
    if (!LostFilesView)
        AddLostFilesRoot(volume);
    // The filesystem root when it was added, otherwise whichever root comes first.
    HTREEITEM first = GetChildItem(node);
    if (first)
    {
        Expand(first, TVE_EXPAND);
        SelectItem(first);
    }
}

// Works in four passes over one snapshot: physical drives, logical volumes, images, found
// partitions. The order matters, as later passes look up the nodes of earlier ones to find their
// parents.
void CFilesTreeView::RefillComputer()
{
    CLocalComputer* computer = Computer();
    if (!computer)
        return;
    // The computer's node is a member of the computer, not a volume of the list, so it gets fixed
    // ids instead of MarkVolume and no use is taken. It names itself as its parent.
    CVolume* node = &computer->ComputerNode;
    node->Kind = VOL_COMPUTER;
    node->Flags |= FIF_VOLUME;
    node->Id = ITEM_ID_COMPUTER;
    node->ParentId = ITEM_ID_COMPUTER;
    node->Name = (wchar_t*)node;
    std::wstring name = ComputerDisplayName();
    ComputerItem = InsertNode(node, TVI_ROOT, TVI_LAST, name.c_str(), ImageComputer, TVIS_EXPANDED, 1);

    std::vector<CVolume*> volumes = computer->VolumesList.Snapshot();
    std::map<const CVolume*, HTREEITEM> nodes;
    CVolume* selected = computer->SelectedVolume;
    for (CVolume* v : volumes)
    {
        if (v->Kind != VOL_PHYSICAL)
            continue;
        MarkVolume(v);
        TakeUse(v);
        wchar_t description[VOL_DESCRIPTION_LENGTH];
        wcsncpy(description, v->Description, VOL_DESCRIPTION_LENGTH - 1);
        // wcsncpy writes no terminator when the text fills the buffer.
        description[VOL_DESCRIPTION_LENGTH - 1] = 0;
        nodes[v] = InsertNode(v, ComputerItem, TVI_LAST, description, I_IMAGECALLBACK, TVIS_EXPANDED,
                              I_CHILDRENCALLBACK);
    }
    for (CVolume* v : volumes)
    {
        if (v->Kind != VOL_LOGICAL)
            continue;
        // Under the physical drive with the same device number, when the drive told its number.
        HTREEITEM parent = ComputerItem;
        // A volume with device number 1 goes under the physical drive numbered 1. With no number,
        // no matching drive, or a drive the filter hid (its map entry is null), it stays directly
        // under the computer.
        if (v->DeviceNumber.DeviceNumber != (DWORD)-1)
        {
            for (CVolume* drive : volumes)
            {
                if (drive->Kind == VOL_PHYSICAL && drive->DeviceNumber.DeviceNumber == v->DeviceNumber.DeviceNumber &&
                    nodes[drive])
                {
                    parent = nodes[drive];
                    break;
                }
            }
        }
        MarkVolume(v);
        TakeUse(v);
        bool isSelected = v == selected;
        HTREEITEM drive = InsertNode(v, parent, TVI_LAST, nullptr, I_IMAGECALLBACK,
                                     isSelected ? TVIS_EXPANDED | TVIS_BOLD : 0, I_CHILDRENCALLBACK);
        nodes[v] = drive;
        // The selected volume's node is created already expanded, so its roots are added at once
        // instead of waiting for an expansion.
        if (drive && isSelected)
        {
            AddLostFragmentsRoot(v);
            AddFilesystemRoot(v);
        }
    }
    for (CVolume* v : volumes)
    {
        if (v->Kind != VOL_IMAGE)
            continue;
        MarkVolume(v);
        TakeUse(v);
        nodes[v] = InsertNode(v, ComputerItem, TVI_LAST, nullptr, I_IMAGECALLBACK, 0, I_CHILDRENCALLBACK);
    }
    for (CVolume* v : volumes)
    {
        if (v->Kind != VOL_FOUND_PARTITION || !v->GetParent() || v->GetParent() == v)
            continue;
        // A parent with no node yet, or a hidden one, leaves the partition under the computer; a
        // parent that is itself a found partition must come earlier in the snapshot. Adding v to
        // the map below does not invalidate this iterator.
        std::map<const CVolume*, HTREEITEM>::const_iterator parent = nodes.find(v->GetParent());
        MarkVolume(v);
        TakeUse(v);
        nodes[v] = InsertNode(v, parent != nodes.end() && parent->second ? parent->second : ComputerItem, TVI_LAST,
                              nullptr, ImagePartition, 0, I_CHILDRENCALLBACK);
    }
    if (SelectRootOnRefill && ComputerItem)
        SelectItem(ComputerItem);
}

void CFilesTreeView::SetAnalysedVolumeView(int analysedVolume, int lostFiles)
{
    AnalysedVolumeView = analysedVolume;
    LostFilesView = lostFiles;
    Refill();
}

void CFilesTreeView::SetLostFilesView(int, int lostFiles)
{
    LostFilesView = lostFiles;
    // Refill tests AnalysedVolumeView first, so it must be cleared for the lost-files layout to
    // appear. Turning lost files off leaves it as it was.
    if (lostFiles)
        AnalysedVolumeView = 0;
    Refill();
}

void CFilesTreeView::SetSelectRootOnRefill(int select)
{
    SelectRootOnRefill = select;
    Refill();
}

// --- store roots ------------------------------------------------------------------------------------

HTREEITEM CFilesTreeView::AddFilesystemRoot(CVolume* volume)
{
    // The volume's node must already be in the tree; the roots are not added without it.
    HTREEITEM node = FindVolumeNode(volume);
    CFoundItems* store = volume ? volume->FoundItems : nullptr;
    if (!node || !store || !store->Root)
        return nullptr;
    int64_t id;
    {
        CFoundItemsLock hold(store);
        id = store->Root->Id;
    }
    int children = store->FindChild(id) ? 1 : 0;
    // Inserted first, so the root stands above its siblings whatever was added before it.
    return InsertNode(store->Root, node, TVI_FIRST, nullptr, I_IMAGECALLBACK, 0, children);
}

HTREEITEM CFilesTreeView::AddLostFragmentsRoot(CVolume* volume)
{
    HTREEITEM node = FindVolumeNode(volume);
    CFoundItems* store = volume ? volume->FoundItems : nullptr;
    if (!node || !store || !store->LostFragmentsRoot)
        return nullptr;
    CFoundItem* root = store->LostFragmentsRoot;
    // Indexed once (a store emptied since has lost it and gets it again). Its parent is the volume:
    // left at the id it was made with, it would read as a child of a FAT root folder, whose id is 0.
    if (store->FindById(ITEM_ID_LOST_FRAGMENTS) != root)
    {
        {
            // The parent id is set before Add, so that the record enters the store under the
            // volume, and the lock is let go before that call.
            CFoundItemsLock hold(store);
            root->ParentId = volume->Id;
        }
        store->Add(root, 1);
    }
    if (store->FindChild(ITEM_ID_LOST_FRAGMENTS))
    {
        wchar_t name[FOUND_ITEM_NAME_MAX + 1];
        CFoundItem fields;
        store->CopyItem(root, &fields, name, FOUND_ITEM_NAME_MAX + 1);
        HTREEITEM lost = InsertNode(root, node, TVI_LAST, fields.Name ? fields.Name : L"", I_IMAGECALLBACK, 0, 1);
        if (lost)
        {
            LostFragmentsItem = lost;
            return lost;
        }
    }
    // Reached when the root has no child or the filter hides it: a node from an earlier call goes,
    // and the handle and the record are both reset so that neither refers to it.
    if (LostFragmentsItem != kNoNode && LostFragmentsItem)
        DeleteItem(LostFragmentsItem);
    LostFragmentsItem = kNoNode;
    root->TreeItem = FOUND_ITEM_NO_TREE_ITEM;
    return nullptr;
}

HTREEITEM CFilesTreeView::AddLostFilesRoot(CVolume* volume)
{
    HTREEITEM node = FindVolumeNode(volume);
    CFoundItems* store = volume ? volume->FoundItems : nullptr;
    if (!node || !store || !store->LostFilesRoot)
        return nullptr;
    wchar_t name[FOUND_ITEM_NAME_MAX + 1];
    CFoundItem fields;
    store->CopyItem(store->LostFilesRoot, &fields, name, FOUND_ITEM_NAME_MAX + 1);
    HTREEITEM lost = InsertNode(store->LostFilesRoot, node, TVI_LAST, fields.Name ? fields.Name : L"",
                                I_IMAGECALLBACK, TVIS_EXPANDED, 1);
    if (lost)
    {
        // The node is made expanded; its children come as for any expansion.
        ExpandChildren(lost);
    }
    return lost;
}

// Adds a single folder without rereading the store. Returns null when there is nothing to add to
// or nothing to add.
HTREEITEM CFilesTreeView::AddLostFolder(CFoundItem* item)
{
    if (!item || LostFragmentsItem == kNoNode || !LostFragmentsItem)
        return nullptr;
    // Under a collapsed node nothing is inserted, because the next expansion reads the children
    // from the store.
    if (!(GetItemState(LostFragmentsItem, TVIS_EXPANDED) & TVIS_EXPANDED))
        return nullptr;
    // Nodes are matched by record, so a folder reported twice gets one node.
    if (FindChildNode(LostFragmentsItem, item))
        return nullptr;
    return InsertNode(item, LostFragmentsItem, TVI_LAST, nullptr, ImageLostFragments, 0, I_CHILDRENCALLBACK);
}

HTREEITEM CFilesTreeView::AddVolumeNode(CVolume* volume, CVolume* parent)
{
    if (!volume)
        return nullptr;
    // A parent that has no node in the tree puts the volume at the top level, as a null parent
    // does.
    HTREEITEM parentNode = parent ? FindVolumeNode(parent) : nullptr;
    MarkVolume(volume);
    // Taken before the node is made, so the node's data is never a volume the tree does not hold.
    // The use remains until the next Refill or the tree's end, even when the filter hides the
    // volume.
    TakeUse(volume);
    return InsertNode(volume, parentNode ? parentNode : TVI_ROOT, TVI_LAST, nullptr, I_IMAGECALLBACK, TVIS_EXPANDED,
                      I_CHILDRENCALLBACK);
}
