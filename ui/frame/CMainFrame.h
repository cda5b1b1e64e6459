// The explorer main frame: command bar and toolbar in a rebar, the explore view above the legend or the data
// viewer, a status bar with the status text, the analysis progress and the log box.
//
//   CMainFrame* frame = new CMainFrame();
//   frame->CreateFrame(&rc);          // from resource 128: title, menu (shown by the command bar), accelerators
// While it is the program's main window the frame receives the engine's notices and passes those of the found
// items on to its explore view; it polls the analysis every 250 ms for the progress bar and keeps the states of
// its menus and toolbar current when idle. Commands it does not take itself go to the explore view, but only
// while its own command table has them enabled (an accelerator cannot start what the toolbar shows disabled).
#pragma once
#include "engine/base/CLanguages.h"
#include "engine/base/Messages.h"
#include "ui/frame/CHexViewer_Pane.h"
#include "ui/frame/CLegend_Pane.h"
#include "ui/frame/CLogView.h"
#include "ui/frame/CMultiPaneStatusBarEx.h"
#include "ui/views/CVolumeExploreView.h"
#include "winlib/CButton.h"
#include "winlib/CCommandBarCtrl.h"
#include "winlib/CFrameWindowImpl.h"
#include "winlib/CImageList.h"
#include "winlib/CMessageLoop.h"
#include "winlib/CProgressBarCtrl.h"
#include "winlib/CSplitterWindow.h"
#include "winlib/CToolBarCtrl.h"
#include "winlib/CUpdateUI.h"

#include <map>
#include <stdint.h>
#include <string>

class CLocalComputer;

class CMainFrame : public CFrameWindowImpl<CMainFrame>,
                   public CUpdateUI<CMainFrame>,
                   public CMessageFilter,
                   public CIdleHandler,
                   public ILanguageCommandBar
{
public:
    static LPCWSTR GetWndClassName() { return L"VantrellMainFrame"; }
    static HBRUSH GetWndBackground() { return (HBRUSH)(COLOR_3DFACE + 1); }

    enum { ProgressTimer = 250, RepaintTimer = 2000 };
    // Status-bar panes by id (string ids whose texts only size the panes at first).
    enum { PaneStatusText = 133, PaneProgress = 159, StatusTextWidth = 250, ProgressWidth = 200 };
    enum { CommandBarBand = 0xEB00, ToolBarBand = 0xEB01, ToolBarId = 59392, LogViewId = 1 };
    // Extra height of the log box's open list below the status bar.
    enum { LogListHeight = 300 };
    // Images of the toolbar; the toolbar holds its buttons in this order.
    enum { ToolBarButtons = 9, ToolBarImageSize = 24 };

    // computer: whose volumes, log, jobs and queue the frame and its view use (null: the program's).
    explicit CMainFrame(CLocalComputer* computer = nullptr);
    ~CMainFrame();

    // The window from resource 128 at rc (the system's default place when null); null when it cannot be made.
    HWND CreateFrame(const RECT* rc = nullptr);

    CCommandBarCtrl CommandBar;
    CHorSplitterWindow InnerSplitter;   // holds the explore view alone
    CHorSplitterWindow OuterSplitter;   // the client: the inner splitter above, the legend or data viewer below
    CLegend_Pane Legend;
    CHexViewer_Pane DataViewer;
    CVolumeExploreView View;
    CProgressBarCtrl Progress;
    CMultiPaneStatusBarEx StatusBar;
    CButton LogButton;
    CLogView LogView;
    CToolBarCtrl ToolBar;

    HWND GetLogWindow() const { return LogView.m_hWnd; }
    HWND GetToolBarBand() const { return ToolBar.m_hWnd; }

    // -1 flips the setting, any other value is stored; the lower pane shows while it is set.
    void SetLegend(int value);
    void ShowProgress(int show);
    bool IsProgressShown() const { return m_ProgressShown; }
    // The 250 ms poll: progress bar shown while an analysis runs, at the current volume's per cent.
    void UpdateProgress();
    // Works out every command's state and pushes it to the menus and the toolbar.
    void UpdateCommandStates();
    bool IsCommandEnabled(UINT command);
    // The pane the lower half shows for the mode in force (legend or data viewer), or null.
    HWND LowerPane() const;

    // A copy of the icon in greys (0.299 R + 0.587 G + 0.114 B) over the icon's own mask; black stays black.
    // Null when it cannot be made. The source icon is the caller's.
    static HICON MakeGrayIcon(HICON icon);

    // Three-state check marks of the files tree: the node's count of checked nodes below it.
    int GetCheckedCount(HTREEITEM node) const;
    // The click on a node's check icon (what WM_TREE_CHECK_CLICKED does).
    void ToggleCheck(HTREEITEM node);

    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnIdle() override;

    HMENU GetCommandBarMenu() override { return CommandBar.GetMenu(); }
    void AttachCommandBarMenu(HMENU menu) override;
    // Hints and tooltips in the interface language.
    bool GetCommandText(UINT id, std::wstring& text);

    BEGIN_UPDATE_UI_MAP(CMainFrame)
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
        UPDATE_ELEMENT(ID_VIEW_TOOLBAR, UPDUI_MENUPOPUP)
        UPDATE_ELEMENT(ID_VIEW_STATUS_BAR, UPDUI_MENUPOPUP)
        UPDATE_ELEMENT(ID_VIEW_LEGEND, UPDUI_MENUPOPUP)
    END_UPDATE_UI_MAP()

    BEGIN_MSG_MAP(CMainFrame)
        MESSAGE_HANDLER(WM_STATUS_TEXT, OnStatusText)
        MESSAGE_HANDLER(WM_ANALYSIS_FINISHED, OnAnalysisFinished)
        MESSAGE_HANDLER(WM_FS_ANALYSIS_DONE, OnFsAnalysisDone)
        MESSAGE_HANDLER(WM_SECTOR_SCAN_DONE, OnSectorScanDone)
        MESSAGE_HANDLER(WM_FS_ANALYSIS_STARTED, OnFsAnalysisStarted)
        MESSAGE_HANDLER(WM_SECTOR_SCAN_STARTED, OnSectorScanStarted)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        MESSAGE_HANDLER(WM_LAYOUT_PANES, OnLayoutPanes)
        MESSAGE_HANDLER(WM_CLOSE, OnClose)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_TREE_CHECK_CLICKED, OnTreeCheckClicked)
        MESSAGE_HANDLER(WM_MEDIUM_CHANGED, OnMediumChanged)
        MESSAGE_HANDLER(WM_DEVICECHANGE, OnDeviceChange)
        MESSAGE_HANDLER(WM_TEXTS_TRANSLATED, OnTextsTranslated)
        MESSAGE_HANDLER(WM_TREE_SELECTION, OnTreeSelection)
        MESSAGE_HANDLER(WM_INITMENUPOPUP, OnInitMenuPopup)
        // The engine's notices of what the analysis found, and the find bar's and the Recover dialog's, are the
        // view's.
        MESSAGE_HANDLER(WM_FOUND_ITEM_CHANGED, OnViewMessage)
        MESSAGE_HANDLER(WM_FOUND_VOLUME, OnViewMessage)
        MESSAGE_HANDLER(WM_FIND, OnViewMessage)
        MESSAGE_HANDLER(WM_FIND_RESET, OnViewMessage)
        MESSAGE_HANDLER(WM_START_RECOVERY, OnViewMessage)
        COMMAND_ID_HANDLER(ID_VIEW_TOOLBAR, OnViewToolBar)
        COMMAND_ID_HANDLER(ID_VIEW_STATUS_BAR, OnViewStatusBar)
        COMMAND_ID_HANDLER(ID_VIEW_LEGEND, OnViewLegend)
        COMMAND_ID_HANDLER(ID_FILTERS, OnFilters)
        COMMAND_ID_HANDLER(ID_SHOW_LOG_FILE, OnShowLogFile)
        COMMAND_ID_HANDLER(ID_VIEW_SEARCH, OnViewSearch)
        COMMAND_RANGE_HANDLER(ID_SETTINGS, ID_SETTINGS_COMMON, OnSettings)
        COMMAND_ID_HANDLER(ID_SETTINGS_TEMPORARY_FOLDER, OnSettings)
        COMMAND_ID_HANDLER(ID_SETTINGS_LOGGING, OnSettings)
        COMMAND_ID_HANDLER(ID_SETTINGS_FILE_TYPES, OnSettings)
        COMMAND_ID_HANDLER(ID_PANE_CLOSE, OnPaneClose)
        COMMAND_RANGE_HANDLER(ID_MODE_EXPLORER_LEGEND, ID_MODE_EXPLORER2, OnSwitchMode)
        COMMAND_ID_HANDLER(ID_HELP, OnHelp)
        COMMAND_ID_HANDLER(ID_RECOVERY_GUIDE, OnHelp)
        COMMAND_ID_HANDLER(ID_HELP_SEARCH, OnHelp)
        COMMAND_ID_HANDLER(ID_SEND_FEEDBACK, OnHelp)
        COMMAND_ID_HANDLER(ID_VISIT_WEBSITE, OnHelp)
        COMMAND_ID_HANDLER(ID_EMAIL_SUPPORT, OnHelp)
        COMMAND_ID_HANDLER(ID_APP_ABOUT, OnAbout)
        COMMAND_ID_HANDLER(ID_APP_EXIT, OnExit)
        // The explore view's own commands (the drive and file commands of the menus and the toolbar).
        COMMAND_RANGE_HANDLER(ID_START_ANALYZING, ID_STOP_ANALYZING, OnViewCommand)
        COMMAND_RANGE_HANDLER(ID_RESCAN_DRIVES, ID_LOAD_DRIVE_IMAGE, OnViewCommand)
        COMMAND_ID_HANDLER(ID_RECOVER, OnViewCommand)
        COMMAND_ID_HANDLER(ID_INFORMATION, OnViewCommand)
        COMMAND_ID_HANDLER(ID_TRY_TO_OPEN, OnViewCommand)
        COMMAND_ID_HANDLER(ID_SET_NEW_SIZE, OnViewCommand)
        COMMAND_ID_HANDLER(ID_RESET_SIZE, OnViewCommand)
        COMMAND_ID_HANDLER(ID_SEARCH_LOST_DRIVES, OnViewCommand)
        COMMAND_ID_HANDLER(ID_REFRESH_DRIVES, OnViewCommand)
        COMMAND_ID_HANDLER(ID_DRIVE_PROPERTIES, OnViewCommand)
        COMMAND_ID_HANDLER(ID_EDIT_SELECT_ALL, OnViewCommand)
        // The view tells its host of a double click on a drive; the frame has nothing to do with it.
        COMMAND_ID_HANDLER(ID_SELECT_DRIVE, OnIgnoredCommand)
        CHAIN_MSG_MAP(CUpdateUI<CMainFrame>)
        CHAIN_MSG_MAP(CFrameWindowImpl<CMainFrame>)
    END_MSG_MAP()

private:
    // Sees the explore view's messages before it: a click on a check icon of the tree, and the find pane's
    // close button, which the view leaves alone.
    class CViewHook : public CWindowImpl<CViewHook>
    {
    public:
        CMainFrame* Frame = nullptr;
        BEGIN_MSG_MAP(CViewHook)
            MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
            COMMAND_ID_HANDLER(ID_PANE_CLOSE, OnPaneClose)
        END_MSG_MAP()
        LRESULT OnNotify(UINT, WPARAM, LPARAM, BOOL&);
        LRESULT OnPaneClose(WORD, WORD, HWND, BOOL&);
    };

    // A click on a check icon waiting for its WM_TREE_CHECK_CLICKED, which carries the click's number: the node is
    // found again from its record, because a refill in between frees the handle.
    struct CCheckClick
    {
        const CFoundItem* Item;   // compared only
        CFoundItems* Store;       // null for a volume node
        uint64_t Generation;      // the store's change generation at the click
        CVolume* Volume;          // the node's volume, whose use is held until the message is handled
    };
    struct CCheckCount
    {
        const void* Item;   // the node's record when the count was taken: a reused handle starts again
        int Count;
    };

    LRESULT OnStatusText(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnAnalysisFinished(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnFsAnalysisDone(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSectorScanDone(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnFsAnalysisStarted(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSectorScanStarted(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLayoutPanes(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTreeCheckClicked(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMediumChanged(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDeviceChange(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTextsTranslated(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTreeSelection(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnInitMenuPopup(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnViewMessage(UINT, WPARAM, LPARAM, BOOL&);

    LRESULT OnViewToolBar(WORD, WORD, HWND, BOOL&);
    LRESULT OnViewStatusBar(WORD, WORD, HWND, BOOL&);
    LRESULT OnViewLegend(WORD, WORD, HWND, BOOL&);
    LRESULT OnFilters(WORD, WORD, HWND, BOOL&);
    LRESULT OnShowLogFile(WORD, WORD, HWND, BOOL&);
    LRESULT OnViewSearch(WORD, WORD, HWND, BOOL&);
    LRESULT OnSettings(WORD, WORD, HWND, BOOL&);
    LRESULT OnPaneClose(WORD, WORD, HWND, BOOL&);
    LRESULT OnSwitchMode(WORD, WORD, HWND, BOOL&);
    LRESULT OnHelp(WORD, WORD, HWND, BOOL&);
    LRESULT OnAbout(WORD, WORD, HWND, BOOL&);
    LRESULT OnExit(WORD, WORD, HWND, BOOL&);
    LRESULT OnViewCommand(WORD, WORD, HWND, BOOL&);
    LRESULT OnIgnoredCommand(WORD, WORD, HWND, BOOL&) { return 0; }

    // Creation steps.
    void CreateCommandBar();
    HWND CreateToolBar();
    void SetToolBarTexts();
    void CreateStatusBar();
    void CreatePanes();
    void PlaceStatusBarChildren();
    void ApplyBarSettings();

    // The tree's click on a check icon (from the view hook); true when it was one.
    bool OnTreeClick(const NMHDR* header);
    // The node a click was on as the tree is now; null when it went (or a new analysis released its record).
    HTREEITEM FindClickedNode(const CCheckClick& click) const;
    // Takes the click of that number out of those waiting and lets go of its volume's use.
    void ForgetCheckClick(UINT number);
    // Lets go of every click still waiting (the window goes).
    void ForgetCheckClicks();
    // Check icons for the nodes on screen that have none yet, from their records.
    void AssignCheckImages();
    void SetCheckImage(HTREEITEM node, int image);
    bool IsNodeChecked(HTREEITEM node) const;
    void SetNodeChecked(HTREEITEM node, bool checked);
    int& CheckCount(HTREEITEM node);

    void LeaveFindPane();
    bool IsAnalysisRunning() const;
    void StopRunningAnalysis();
    // Shows the current item (or drive) of the view in the data viewer when it changed.
    void FollowViewSelection();
    CLocalComputer* LocalComputer() const;

    CLocalComputer* m_Computer;
    CViewHook m_ViewHook;
    CImageListManaged m_ToolBarImages;
    CImageListManaged m_ToolBarDisabledImages;
    HMENU m_Menu;                     // resource 128 as loaded with the window; the command bar shows it
    bool m_ProgressShown;
    bool m_FindShown;
    std::map<HTREEITEM, CCheckCount> m_CheckCounts;
    // By the number each one's message carries (never 0: a message without one came from another sender).
    std::map<UINT, CCheckClick> m_CheckClicks;
    UINT m_LastCheckClick;
};
