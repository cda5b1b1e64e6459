// The explore view: the drive and folder tree beside the found-files list (or the volume information, the computer
// page or the find pane), turning selections and file commands into engine calls on the volume shown.
//
// Hosting. A wizard page makes the view fill its placeholder control and follow its size:
//   m_View.CreateInPlaceholder(GetDlgItem(1220));   // notices go to the page (the placeholder's parent)
// the main frame makes it its client window:
//   m_View.Create(m_hWnd, rcClient);                // notices go to the frame
// Notices the view sends its host: WM_TREE_SELECTION (0, selected node's item) after every tree selection, and
// WM_COMMAND ID_SELECT_DRIVE. Hosts send the view the file and drive commands (WM_COMMAND ID_RECOVER and the rest)
// and forward what only top-level windows receive: WM_DEVICECHANGE (or call OnDeviceChange). The main frame also
// forwards the engine's WM_FOUND_ITEM_CHANGED, WM_FOUND_VOLUME, WM_SECTOR_SCAN_STARTED, WM_FIND and WM_FIND_RESET,
// and calls UpdateCommandUI when idle. Dialogs come through CExploreDialogs (ExploreDialogs(), or SetDialogs).
//
// The engine's change notices are not acted on one by one: each marks what changed, and a 250 ms timer brings the
// tree and the list in line with the store (new rows merged into the list in slices), so a walk that adds a
// million files never floods the thread. The same timer finds stores that were emptied (a new analysis) and
// drops what the view held of them before it can go stale.
#pragma once
#include "winlib/CThreadEndNotice.h"
#include "ui/views/CExploreDialogs.h"
#include "ui/views/CFilesListView.h"
#include "ui/views/CFilesTreeView.h"
#include "ui/views/CFindInFound.h"
#include "ui/views/CMyComputerView.h"
#include "ui/views/CVolumeInfoView.h"
#include "winlib/CSplitterWindow.h"
#include "winlib/CUpdateUI.h"
#include "winlib/CWindowImpl.h"

#include <set>
#include <vector>

class CFoundItemArray;

class CVolumeExploreView : public CWindowImpl<CVolumeExploreView>, public CUpdateUI<CVolumeExploreView>
{
public:
    static LPCWSTR GetWndClassName() { return L"VantrellVolumeExploreView"; }
    static HBRUSH GetWndBackground() { return nullptr; }

    // Pane numbers of ShowPane.
    enum
    {
        PaneVolume = 1,
        PaneFolder = 2,
        PaneFind = 3,
        PanePhysicalDrive = 4,
        PaneLogicalDrive = 5,
        PaneComputer = 8
    };
    enum { TickTimer = 1, TickMs = 250 };
    // Posted by a tick to bring the list in line after the tree, so that neither waits for the other.
    enum { WM_UPDATE_LIST = WM_APP + 0x301 };
    // Posted when the tree control closed the computer node: the view opens it again.
    enum { WM_REOPEN_COMPUTER = WM_APP + 0x303 };
    // The longest a rescan waits for the rebuild before it refills the tree with what the list holds then.
    enum { RescanWaitMs = 15000 };
    // Beyond this many changed folders in one tick every node shown is brought in line instead.
    enum { MaxDirtyFolders = 4096 };

    // computer: whose volumes, filter, jobs and log the view uses (null: the program's).
    explicit CVolumeExploreView(CLocalComputer* computer = nullptr);
    ~CVolumeExploreView();

    HWND Create(HWND parent, const RECT& rc, HWND notifyWindow = nullptr);
    // A child that fills the placeholder and follows its size; notices go to the placeholder's parent.
    HWND CreateInPlaceholder(HWND placeholder);

    void ShowAnalysedVolume(int volumeView, int lostFilesView);
    void ShowLostFilesOnly(int ignored, int lostFilesView);
    void SetSelectRootOnRefill(int select);
    int RefillTree();
    // Rebuilds the volume list on its thread and refills the tree when it has ended, or after 15 s at most; the
    // view goes on painting and answering meanwhile, under the busy cursor.
    void RescanDrives();
    // A rescan's rebuild is being waited for.
    bool IsRescanning() const { return m_RescanEnd.IsWatching(); }
    void EnableTreeMenu(int enable);
    // Works out the commands' states and pushes them to the menus and tool bars added to the table.
    void UpdateCommandUI();
    // Whether a command can run now (its state in the table after UpdateCommandUI).
    bool IsCommandEnabled(UINT command);
    // WM_DEVICECHANGE reaches top-level windows only: the main windows pass it on here.
    LRESULT OnDeviceChange(WPARAM wParam, LPARAM lParam);
    // The dialogs the commands open (null: the program's registrations).
    void SetDialogs(const CExploreDialogs* dialogs) { m_Dialogs = dialogs; }

    void ShowPane(int pane, int force);
    // Fills the array with what the file commands act on, from the control that had the focus last; *volume (when
    // given) receives the volume whose store the items belong to. Returns the count.
    int CollectSelection(CFoundItemArray& items, CVolume** volume = nullptr);
    // Shows the found file's folder in the tree and list and selects its row (the find pane's Enter); the file
    // belongs to the volume's store.
    void GoToFoundFile(CFoundItem* file, CVolume* volume);
    // The control the file commands take their selection from: the last of the found-files list, the tree and the
    // find pane's results to have had the focus, while it is shown; else the results while the find pane is shown
    // (it hides the other two), or the found-files list shown again after it. Null when none.
    HWND GetSelectionSource() const;

    CFoundItem* GetCurrentItem() const { return CurrentItem; }
    HWND GetFocusedControl() const { return FocusedControl; }
    CVolume* GetCurrentItemVolume() const { return m_CurrentVolume; }

    CSplitterWindow Splitter;
    int PreviousPane;
    int CurrentPane;
    CFilesTreeView Tree;
    CFilesListView List;
    CVolumeInfoView Info;           // the volume information list
    CMyComputerView ComputerPage;   // the computer page
    CFindInFound Find;              // the find pane: its bar (Find.Pane()) and its results (Find.Results)
    CFoundItem* CurrentItem;
    HWND FocusedControl;

    BEGIN_UPDATE_UI_MAP(CVolumeExploreView)
        UPDATE_ELEMENT(ID_STOP_ANALYZING, UPDUI_MENUPOPUP | UPDUI_TOOLBAR)
        UPDATE_ELEMENT(ID_START_ANALYZING, UPDUI_MENUPOPUP | UPDUI_TOOLBAR)
        UPDATE_ELEMENT(ID_CREATE_DRIVE_IMAGE, UPDUI_MENUPOPUP | UPDUI_TOOLBAR)
        UPDATE_ELEMENT(ID_LOAD_DRIVE_IMAGE, UPDUI_MENUPOPUP | UPDUI_TOOLBAR)
        UPDATE_ELEMENT(ID_SEARCH_LOST_DRIVES, UPDUI_MENUPOPUP | UPDUI_TOOLBAR)
        UPDATE_ELEMENT(ID_RESCAN_DRIVES, UPDUI_MENUPOPUP | UPDUI_TOOLBAR)
        UPDATE_ELEMENT(ID_INFORMATION, UPDUI_MENUPOPUP | UPDUI_TOOLBAR)
        UPDATE_ELEMENT(ID_TRY_TO_OPEN, UPDUI_MENUPOPUP | UPDUI_TOOLBAR)
        UPDATE_ELEMENT(ID_RESET_SIZE, UPDUI_MENUPOPUP | UPDUI_TOOLBAR)
        UPDATE_ELEMENT(ID_SET_NEW_SIZE, UPDUI_MENUPOPUP | UPDUI_TOOLBAR)
        UPDATE_ELEMENT(ID_RECOVER, UPDUI_MENUPOPUP | UPDUI_TOOLBAR)
        UPDATE_ELEMENT(ID_VIEW_SEARCH, UPDUI_MENUPOPUP | UPDUI_TOOLBAR)
        UPDATE_ELEMENT(ID_DRIVE_PROPERTIES, UPDUI_MENUPOPUP)
    END_UPDATE_UI_MAP()

    BEGIN_MSG_MAP(CVolumeExploreView)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        MESSAGE_HANDLER(WM_INITMENUPOPUP, OnInitMenuPopup)
        MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
        MESSAGE_HANDLER(WM_FOUND_ITEM_CHANGED, OnFoundItemChanged)
        MESSAGE_HANDLER(WM_FOUND_VOLUME, OnFoundVolume)
        MESSAGE_HANDLER(WM_SECTOR_SCAN_STARTED, OnSectorScanStarted)
        MESSAGE_HANDLER(WM_FS_ANALYSIS_STARTED, OnAnalysisNotice)
        MESSAGE_HANDLER(WM_FS_ANALYSIS_DONE, OnAnalysisNotice)
        MESSAGE_HANDLER(WM_SECTOR_SCAN_DONE, OnAnalysisNotice)
        MESSAGE_HANDLER(WM_START_RECOVERY, OnStartRecovery)
        MESSAGE_HANDLER(WM_FIND, OnFind)
        MESSAGE_HANDLER(WM_FIND_RESET, OnFindReset)
        MESSAGE_HANDLER(WM_FILES_FOCUS, OnFilesFocus)
        MESSAGE_HANDLER(WM_FILES_KEY, OnFilesKey)
        MESSAGE_HANDLER(WM_LAYOUT_PANES, OnLayoutPanes)
        MESSAGE_HANDLER(WM_DEVICECHANGE, OnDeviceChangeMessage)
        MESSAGE_HANDLER(WM_MEDIUM_CHANGED, OnMediumChanged)
        MESSAGE_HANDLER(WM_UPDATE_LIST, OnUpdateList)
        MESSAGE_HANDLER(WM_REOPEN_COMPUTER, OnReopenComputer)
        MESSAGE_HANDLER(WM_THREAD_ENDED, OnRescanEnded)
        MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
        COMMAND_ID_HANDLER(ID_START_ANALYZING, OnStartAnalyzing)
        COMMAND_ID_HANDLER(ID_STOP_ANALYZING, OnStopAnalyzing)
        COMMAND_ID_HANDLER(ID_CREATE_DRIVE_IMAGE, OnCreateDriveImage)
        COMMAND_ID_HANDLER(ID_LOAD_DRIVE_IMAGE, OnLoadDriveImage)
        COMMAND_ID_HANDLER(ID_RESCAN_DRIVES, OnRescanDrives)
        COMMAND_ID_HANDLER(ID_REFRESH_DRIVES, OnRefreshDrives)
        COMMAND_ID_HANDLER(ID_SEARCH_LOST_DRIVES, OnSearchLostDrives)
        COMMAND_ID_HANDLER(ID_SELECT_DRIVE, OnSelectDrive)
        COMMAND_ID_HANDLER(ID_DRIVE_PROPERTIES, OnDriveProperties)
        COMMAND_ID_HANDLER(ID_INFORMATION, OnInformation)
        COMMAND_ID_HANDLER(ID_RECOVER, OnRecover)
        COMMAND_ID_HANDLER(ID_TRY_TO_OPEN, OnTryToOpen)
        COMMAND_ID_HANDLER(ID_SET_NEW_SIZE, OnSetNewSize)
        COMMAND_ID_HANDLER(ID_RESET_SIZE, OnResetSize)
        COMMAND_ID_HANDLER(ID_EDIT_SELECT_ALL, OnSelectAll)
        COMMAND_ID_HANDLER(ID_APP_EXIT, OnExit)
        CHAIN_MSG_MAP(CUpdateUI<CVolumeExploreView>)
    END_MSG_MAP()

private:
    // Keeps the view filling the placeholder it was made in.
    class CPlaceholderHook : public CWindowImpl<CPlaceholderHook>
    {
    public:
        CVolumeExploreView* View = nullptr;
        BEGIN_MSG_MAP(CPlaceholderHook)
            MESSAGE_HANDLER(WM_SIZE, OnSize)
        END_MSG_MAP()
        LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled);
    };

    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnInitMenuPopup(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnNotify(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnFoundItemChanged(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnFoundVolume(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSectorScanStarted(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnAnalysisNotice(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    LRESULT OnStartRecovery(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnFind(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnFindReset(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnFilesFocus(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnFilesKey(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLayoutPanes(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDeviceChangeMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL&) { return OnDeviceChange(wParam, lParam); }
    LRESULT OnMediumChanged(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnUpdateList(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnReopenComputer(UINT, WPARAM, LPARAM, BOOL&);

    LRESULT OnStartAnalyzing(WORD, WORD, HWND, BOOL&);
    LRESULT OnStopAnalyzing(WORD, WORD, HWND, BOOL&);
    LRESULT OnCreateDriveImage(WORD, WORD, HWND, BOOL&);
    LRESULT OnLoadDriveImage(WORD, WORD, HWND, BOOL&);
    LRESULT OnRescanDrives(WORD, WORD, HWND, BOOL&);
    LRESULT OnRefreshDrives(WORD, WORD, HWND, BOOL&);
    LRESULT OnRescanEnded(UINT, WPARAM wParam, LPARAM, BOOL&);
    LRESULT OnSetCursor(UINT, WPARAM, LPARAM, BOOL& bHandled);
    LRESULT OnSearchLostDrives(WORD, WORD, HWND, BOOL&);
    LRESULT OnSelectDrive(WORD, WORD, HWND, BOOL&);
    LRESULT OnDriveProperties(WORD, WORD, HWND, BOOL&);
    LRESULT OnInformation(WORD, WORD, HWND, BOOL&);
    LRESULT OnRecover(WORD, WORD, HWND, BOOL&);
    LRESULT OnTryToOpen(WORD, WORD, HWND, BOOL&);
    LRESULT OnSetNewSize(WORD, WORD, HWND, BOOL&);
    LRESULT OnResetSize(WORD, WORD, HWND, BOOL&);
    LRESULT OnSelectAll(WORD, WORD, HWND, BOOL&);
    LRESULT OnExit(WORD, WORD, HWND, BOOL&);

    LRESULT OnTreeSelectionChanged(NMTREEVIEWW* info);
    LRESULT OnTreeExpanding(NMTREEVIEWW* info);
    void OnTreeExpanded(NMTREEVIEWW* info);
    // The change asked for closes the node (a toggle of an open one included).
    bool IsCollapse(const NMTREEVIEWW* info) const;
    void ShowFolder(HTREEITEM node, CFoundItem* item, int keep);
    void ShowVolume(HTREEITEM node);
    void OnListEnter();
    void ClearAnalysis();
    void Tick();
    void ForgetEmptiedStores();
    void ApplyNotices();
    void FollowNewItems(bool following, bool reset);
    void MarkDirty(int64_t folder);
    int AddFolderContents(CFoundItems* store, CFoundItem* folder, CFoundItemArray& items,
                          std::set<int64_t>& visited, int depth);
    void SetSizes(int64_t size, bool ask);
    CVolume* SelectedNodeVolume(bool allowComputer) const;
    bool HasSelection() const;
    // The item ID_INFORMATION and ID_RECOVER act on and the volume whose store holds it: the first selected
    // result while the results are the selection source, else the current item.
    CFoundItem* CommandItem(CVolume** volume) const;
    // Whether CommandItem has an item to give (the commands' state, asked at every idle).
    bool HasCommandItem() const;
    // The volume whose store the selection's items belong to, without collecting them.
    CVolume* SelectionVolume() const;
    // The volume a search runs over: the tree's selected drive (or the drive above its selected folder) when its
    // store holds anything, else the one under analysis.
    CVolume* SearchVolume() const;
    bool IsAnalysing() const;
    const CExploreDialogs& Dialogs() const;
    CLocalComputer* LocalComputer() const;

    CLocalComputer* m_Computer;
    const CExploreDialogs* m_Dialogs;
    HWND m_NotifyWindow;
    CPlaceholderHook m_PlaceholderHook;
    CVolume* m_CurrentVolume;              // whose store CurrentItem belongs to
    // Engine notices since the last tick.
    int m_NoticeKinds;
    bool m_AllDirty;
    std::set<int64_t> m_DirtyFolders;      // parent ids of what was added or moved
    // The store the notices came from, which the view follows from then on, and its change generation as far
    // as the view has applied the changes: the store counts every change, notified or dropped.
    CFoundItems* m_NoticeStore;
    uint64_t m_SeenGeneration;
    // What the posted list update is to look at.
    bool m_ListAllDirty;
    bool m_ListNewItems;
    std::vector<int64_t> m_ListFolders;
    bool m_ListUpdatePosted;
    // The current store's records in the order added, as far as the view has looked at them.
    CFoundItems* m_CursorStore;
    int m_CursorSeen;
    CThreadEndNotice m_RescanEnd;          // the rebuild of Rescan Drives
};
