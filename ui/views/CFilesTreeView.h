// The drive and folder tree: the computer, its drives, volumes, images and found partitions, and the folders
// the analyses found, filled one level at a time from the volumes' stores.
//
//   CFilesTreeView tree;               // the explore view's left pane
//   tree.Create(parent);               // the parent (then the notification window) answers TVN_GETDISPINFO by
//   tree.Refill();                     // passing it to OnGetDispInfo, and TVN_ITEMEXPANDING by ExpandChildren
// Every node's data is a CFoundItem: a volume (FIF_VOLUME, a CVolume) or a record of a store. The tree holds a
// use of every volume it shows, so the volume list never frees one under it; the view refills the tree when a
// store it shows has been emptied (see CVolumeExploreView).
#pragma once
#include "winlib/CImageList.h"
#include "winlib/CMenu.h"
#include "winlib/CTreeViewCtrl.h"
#include "winlib/CWindowImpl.h"

#include <stdint.h>
#include <vector>

struct CFoundItem;
class CFoundItems;
class CFilesFilter;
class CLocalComputer;
class CVolume;

class CFilesTreeView : public CWindowImpl<CFilesTreeView, CTreeViewCtrl>
{
public:
    static LPCWSTR GetWndClassName() { return L"VantrellFilesTree"; }
    static LPCWSTR GetWndSuperClassName() { return WC_TREEVIEWW; }

    // Images of the normal list by index (the first 14 are those of the found-files list).
    enum
    {
        ImageFile = 0,
        ImageFolder = 2,
        ImageRoot = 3,
        ImageLostFragments = 8,
        ImageComputer = 12,
        ImagePhysical = 14,
        ImageLogical = 15,
        ImagePartition = 16,
        ImageImage = 17,
        ImageFoundPartition = 18,
        ImageRemovable = 19,
        ImageScanDrive = 20
    };

    // computer: whose volume list, filter, selected and current volumes the tree shows (null: the program's).
    explicit CFilesTreeView(CLocalComputer* computer = nullptr);
    ~CFilesTreeView();

    HWND Create(HWND parent, UINT id = 0);

    // Rebuilds every node in one of three layouts: the analysed volume with its roots, the volume with its
    // lost files only, or the computer with its drives.
    void Refill();
    void SetAnalysedVolumeView(int analysedVolume, int lostFiles);
    void SetLostFilesView(int ignored, int lostFiles);
    void SetSelectRootOnRefill(int select);
    void EnableContextMenu(int enable) { ContextMenuEnabled = enable; }

    LRESULT OnGetDispInfo(NMTVDISPINFOW* info);

    // A node for a volume under its parent volume's node (null: at the top level), appended.
    HTREEITEM AddVolumeNode(CVolume* volume, CVolume* parent);
    // The volume's "Lost files" root under its node, expanded.
    HTREEITEM AddLostFilesRoot(CVolume* volume);
    // A placeholder folder under "Filesystem (lost fragments)" while that node is expanded.
    HTREEITEM AddLostFolder(CFoundItem* item);
    // The store's "Filesystem" root first under the volume's node.
    HTREEITEM AddFilesystemRoot(CVolume* volume);
    // The store's lost-fragments root under the volume's node when the store holds a child of it.
    HTREEITEM AddLostFragmentsRoot(CVolume* volume);

    // The folder children of the node's item from its volume's store, sorted by name; returns how many.
    int ExpandChildren(HTREEITEM node);
    // Removes every child node (after a collapse: the next expansion reads the store again).
    void RemoveChildren(HTREEITEM node);
    // Brings a node in line with its store: an expanded node's children gain the folders the store gained and
    // lose the nodes whose records moved to another folder; a collapsed node's button follows whether it has
    // sub-folders. True when children changed.
    bool UpdateNode(HTREEITEM node);
    // Folder and volume nodes whose items have one of these ids, sorted (every such node when ids is null).
    std::vector<HTREEITEM> NodesForIds(const std::vector<int64_t>* ids) const;

    CFoundItem* GetNodeItem(HTREEITEM node) const;
    bool IsVolumeNode(HTREEITEM node) const;
    // The volume of the node, or of the first volume node above it.
    CVolume* GetNodeVolume(HTREEITEM node) const;
    HTREEITEM FindVolumeNode(const CVolume* volume) const;
    // The node whose data is the record (compared, never followed), or null: a handle kept across a refill may
    // have been freed, the record's node is looked up again.
    HTREEITEM FindItemNode(const CFoundItem* item) const;
    // Whether the handle is one of the tree's nodes now (compared only).
    bool HasNode(HTREEITEM node) const;
    HTREEITEM FindChildNode(HTREEITEM parent, const CFoundItem* item) const;
    // The volumes the tree holds a use of (every volume it shows).
    const std::vector<CVolume*>& ShownVolumes() const { return m_Uses; }
    // Shown volumes whose stores have been emptied since the tree read them (their nodes are stale).
    std::vector<CVolume*> EmptiedStores() const;

    HTREEITEM LostFragmentsItem;   // (HTREEITEM)-1 when absent
    HTREEITEM ComputerItem;
    int RefillPending;
    HWND NotifyWindow;
    CFilesFilter* Filter;
    int SelectRootOnRefill;
    int AnalysedVolumeView;
    int LostFilesView;
    int ContextMenuEnabled;

    BEGIN_MSG_MAP(CFilesTreeView)
        MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
        MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnLButtonDblClk)
        MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
        MESSAGE_HANDLER(WM_RBUTTONDOWN, OnRButtonDown)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

private:
    LRESULT OnKeyDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonDblClk(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnRButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);

    // Every node is made here: none for an item the filter hides (its TreeItem becomes 0).
    HTREEITEM InsertNode(CFoundItem* item, HTREEITEM parent, HTREEITEM after, LPCWSTR text, int image, UINT state,
                         int children);
    HTREEITEM InsertFolderNode(CFoundItem* item, HTREEITEM parent, HTREEITEM after, CFoundItems* store);
    void RefillAnalysedVolume();
    void RefillComputer();
    void MarkVolume(CVolume* volume);
    void TakeUse(CVolume* volume);
    void ReleaseUses(std::vector<CVolume*>& uses);
    int HasFolderChildren(CFoundItems* store, int64_t id) const;
    int VolumeImage(const CVolume* volume) const;
    int FolderImage(HTREEITEM node, const CFoundItem& fields, CFoundItems* store) const;
    void ShowContextMenu(POINT screen);
    HMENU MenuFor(const CFoundItem* item) const;
    // Every node, depth first (only volume nodes, when asked: folders are not entered).
    std::vector<HTREEITEM> Nodes(bool volumesOnly) const;
    void BuildImageLists();
    CLocalComputer* Computer() const;

    CLocalComputer* m_Computer;
    CImageListManaged m_Images;
    CImageListManaged m_StateImages;
    CMenu m_MainMenu;    // pop-ups "&Disk" and "&File", registered for translation once
    CMenu m_DriveMenu;   // the nine-step wizard's drive menu, registered once
    std::vector<CVolume*> m_Uses;
    std::vector<uint64_t> m_Generations;   // each shown volume's store's change generation when taken in
};
