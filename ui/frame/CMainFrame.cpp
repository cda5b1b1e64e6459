// The explorer main frame: its windows, their layout, the analysis notices and progress, timers and closing.
#include "ui/frame/CMainFrame.h"
#include "ui/controls/PassDisplay.h"

#include "app/CApp.h"
#include "engine/base/CLog.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"
#include "resources/MainFrameResources.h"

namespace
{
const UINT kTitleAndMenu = 128;     // title string, menu and accelerators of the frame
const UINT kStatusReady = 57345;    // "Ready"
const UINT kLegendTitle = 190;      // "Legend"
const UINT kDataViewerTitle = 369;  // "Data viewer"
const UINT kProgramRunning = 289;   // "Program running."
const UINT kStatusBarId = 0xE801;
// The style includes WS_VISIBLE, so the legend and the data viewer are born visible and
// CreatePanes has to hide both right after creating them.
const DWORD kPaneStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
}

// No window is made here; CreateFrame does that and OnCreate builds the children. m_ProgressShown
// starts true, and OnCreate's ShowProgress(0) brings it in line with the bar, which is created
// hidden.
CMainFrame::CMainFrame(CLocalComputer* computer)
    : View(computer), m_Computer(computer), m_Menu(nullptr), m_ProgressShown(true), m_FindShown(false),
      m_LastCheckClick(0)
{
    // The hook's handlers work through this pointer, so it is set before CreatePanes subclasses
    // the view.
    m_ViewHook.Frame = this;
}

CMainFrame::~CMainFrame()
{
    // A window that outlives its owner is destroyed here, while the members still exist, because
    // OnDestroy uses the hook, the log box and the waiting clicks.
    if (m_hWnd && ::IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);
    ForgetCheckClicks();
    // CreateCommandBar detached the menu from the window, so Windows does not free it along with
    // the window and the frame has to.
    if (m_Menu)
        ::DestroyMenu(m_Menu);
}

// Resolved at each call, not once in the constructor, so a frame built without a computer follows
// g_pComputer as it is now. The result can be null and callers test for that.
CLocalComputer* CMainFrame::LocalComputer() const
{
    return m_Computer ? m_Computer : g_pComputer;
}

HWND CMainFrame::CreateFrame(const RECT* rc)
{
    return CreateEx(kTitleAndMenu, nullptr, rc);
}

// --- creation ------------------------------------------------------------------------------------

LRESULT CMainFrame::OnCreate(UINT, WPARAM, LPARAM, BOOL&)
{
    if (g_pApp)
        InterlockedExchange(&g_pApp->Settings.ScanSectorsAfterAnalysis, 1);
    // Read before CreateCommandBar, which takes the menu off the window; after that GetMenu would
    // return null and the handle would be lost.
    m_Menu = GetMenu();
    if (g_pApp)
        g_pApp->MainMenu = m_Menu;
    CreateCommandBar();
    CreateToolBar();

    CreateSimpleReBar();
    AddSimpleReBarBand(CommandBar, nullptr, false, true, CommandBarBand);
    if (ToolBar.m_hWnd)
        AddSimpleReBarBand(ToolBar, nullptr, true, false, ToolBarBand);
    UpdateLayout();

    CreateStatusBar();
    CreatePanes();
    PlaceStatusBarChildren();
    // This needs the status bar and the progress bar, both made by CreateStatusBar: without the
    // bar ShowProgress returns at once and m_ProgressShown would stay true.
    ShowProgress(0);
    if (ToolBar.m_hWnd)
        UIAddToolBar(ToolBar);

    // The timer ids have the same values as the intervals, 250 and 2000, but the two are separate
    // arguments: changing an interval here does not change the id OnTimer switches on.
    SetTimer(ProgressTimer, 250);
    SetTimer(RepaintTimer, 2000);
    // The outer splitter has no bottom pane yet, so this sets the menu check and keeps the top
    // pane alone. The split itself comes with WM_LAYOUT_PANES, whose handler calls SetLegend again
    // once a pane is in place.
    SetLegend(g_pApp ? g_pApp->Settings.ShowLegend : 1);
    // The bars the user hid last time stay hidden.
    ApplyBarSettings();

    if (CMessageLoop* loop = g_Module.GetMessageLoop())
    {
        // The loop is given this object itself as filter and idle handler, so OnDestroy must
        // remove both before the frame can be deleted.
        loop->AddMessageFilter(this);
        loop->AddIdleHandler(this);
    }
    if (g_pApp)
        g_pApp->MainWindow = m_hWnd;
    if (CLocalComputer* computer = LocalComputer())
        computer->Log.Add(GetLangString(kProgramRunning));
    // Posted, not sent, so the panes are laid out after WM_CREATE has returned and the creation
    // steps here are complete.
    PostMessage(WM_LAYOUT_PANES);
    if (g_pApp)
    {
        g_pApp->Languages.RegisterMainMenu(this);
        // Registered for the notice that the texts changed: the toolbar and the pane titles follow.
        g_pApp->Languages.RegisterWindow(L"MainFrame", m_hWnd);
        g_pApp->Languages.SetLanguage(g_pApp->Settings.LanguageIndex);
    }
    return 0;
}

void CMainFrame::CreateCommandBar()
{
    CommandBar.Create(m_hWnd);
    CommandBar.AttachMenu(m_Menu);
    CommandBar.SetImageSize(16, 16);
    static const struct
    {
        UINT Icon, Command;
    } icons[] = {{IDI_FRAME_ANALYZE, ID_START_ANALYZING}, {IDI_FRAME_STOP, ID_STOP_ANALYZING},
                 {IDI_FRAME_RECOVER, ID_RECOVER},         {IDI_FRAME_FIND, ID_VIEW_SEARCH},
                 {IDI_FRAME_SETTINGS, ID_SETTINGS},       {IDI_FRAME_WEBSITE, ID_VISIT_WEBSITE},
                 {IDI_FRAME_HELP, ID_HELP},               {IDI_FRAME_ABOUT, ID_APP_ABOUT}};
    for (const auto& entry : icons)
    {
        // Loaded without LR_SHARED, so each icon belongs to this loop and is destroyed once it has
        // been added. An icon that fails to load is skipped and its command stays in the menu
        // without a picture.
        HICON icon = (HICON)::LoadImageW(winlib::ModuleInstance(), MAKEINTRESOURCEW(entry.Icon), IMAGE_ICON, 16, 16,
                                         LR_CREATEDIBSECTION);
        if (!icon)
            continue;
        CommandBar.AddIcon(icon, entry.Command);
        ::DestroyIcon(icon);
    }
    // The command bar shows the menu; the frame keeps it to destroy it.
    ::SetMenu(m_hWnd, nullptr);
}

void CMainFrame::CreateStatusBar()
{
    RECT none = {0, 0, 0, 0};
    StatusBar.Create(m_hWnd, none, GetLangString(kStatusReady),
                     WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | SBARS_SIZEGRIP | SBARS_TOOLTIPS, 0,
                     kStatusBarId);
    m_hWndStatusBar = StatusBar.m_hWnd;
    static const int panes[] = {PaneStatusText, PaneProgress, ID_DEFAULT_PANE};
    StatusBar.SetPanes(panes, 3, false);
    StatusBar.SetPaneWidth(PaneStatusText, StatusTextWidth);
    StatusBar.SetPaneWidth(PaneProgress, ProgressWidth);
    StatusBar.SetPaneText(PaneStatusText, GetLangString(kStatusReady));

    RECT rc = {0, 0, 0, 0};
    StatusBar.GetPaneRect(PaneProgress, &rc);
    // Created without WS_VISIBLE: the bar stays hidden until ShowProgress shows it.
    Progress.Create(StatusBar, rc, nullptr, WS_CHILD | PBS_SMOOTH);
    Progress.SetRange32(0, 100);

    StatusBar.GetPaneRect(ID_DEFAULT_PANE, &rc);
    rc.bottom -= 1;
    RECT button = rc;
    // A square button at the right end of the pane, with the log box taking the rest. For a pane
    // from 450 to 1000 across and 2 to 22 down, the bottom becomes 21 and the side 19: the button
    // spans 981 to 1000, the box 450 to 981, and its bottom with the open list is 321.
    // PlaceStatusBarChildren repeats this arithmetic, so the two must change together.
    button.left = button.right - (button.bottom - button.top);
    LogButton.Create(StatusBar, button, L"...", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | BS_FLAT, 0, ID_SHOW_LOG_FILE);
    LogButton.SendMessage(WM_SETFONT, (WPARAM)::GetStockObject(DEFAULT_GUI_FONT));
    RECT log = rc;
    log.right -= rc.bottom - rc.top;
    log.bottom += LogListHeight;
    LogView.Create(StatusBar, log, LogViewId);
    if (g_pApp)
        g_pApp->SetLogWindow(LogView);
}

// Builds the nesting from the outside in, since each window needs its parent: the outer splitter
// in the frame, the inner splitter in that, the view in the inner one. The legend and the data
// viewer are both children of the outer splitter, and OnLayoutPanes makes one of them its bottom
// pane.
void CMainFrame::CreatePanes()
{
    RECT rc;
    GetClientRect(&rc);
    OuterSplitter.Create(m_hWnd, rc);
    InnerSplitter.Create(OuterSplitter, rc);
    View.Create(InnerSplitter, rc, m_hWnd);
    // Needs the view's window, so it follows View.Create; from here the hook sees the view's
    // messages first, until OnDestroy takes it off.
    m_ViewHook.SubclassWindow(View.m_hWnd);
    InnerSplitter.SetSplitterPane(SPLIT_PANE_TOP, View);
    InnerSplitter.SetDefaultActivePane(SPLIT_PANE_TOP);
    InnerSplitter.SetSinglePaneMode(SPLIT_PANE_TOP);

    Legend.Create(OuterSplitter, GetLangString(kLegendTitle), kPaneStyle);
    DataViewer.Create(OuterSplitter, GetLangString(kDataViewerTitle), kPaneStyle);
    // Neither shows until the layout for the mode puts one below the view.
    Legend.ShowWindow(SW_HIDE);
    DataViewer.ShowWindow(SW_HIDE);
    OuterSplitter.SetDefaultActivePane(SPLIT_PANE_TOP);
    OuterSplitter.SetSplitterPane(SPLIT_PANE_TOP, InnerSplitter);
    // Makes the outer splitter the frame's client window, the one UpdateLayout fits into the space
    // the bars leave.
    m_hWndClient = OuterSplitter;
}

// Only hides: the bars were created visible, so a setting that is on needs no work.
void CMainFrame::ApplyBarSettings()
{
    if (!g_pApp)
        return;
    const CSettings& settings = g_pApp->Settings;
    CReBarCtrl rebar(m_hWndToolBar);
    int band = rebar.IdToIndex(ToolBarBand);
    // The index is negative when the rebar has no such band, as when the toolbar could not be
    // created and OnCreate added none.
    if (band >= 0 && !settings.ShowToolBar)
        rebar.ShowBand(band, FALSE);
    if (!settings.ShowStatusBar)
        StatusBar.ShowWindow(SW_HIDE);
    // Hiding a bar changes the space left for the client, so the layout is worked out again, and
    // the status bar's children after it.
    UpdateLayout();
    PlaceStatusBarChildren();
}

// WM_DESTROY reaches the frame before its child windows go, so the view and the log box still have
// their handles here. Timers, message loop and hook are released first, then the program's
// pointers to this frame.
LRESULT CMainFrame::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    KillTimer(ProgressTimer);
    KillTimer(RepaintTimer);
    ForgetCheckClicks();
    if (CMessageLoop* loop = g_Module.GetMessageLoop())
    {
        loop->RemoveMessageFilter(this);
        loop->RemoveIdleHandler(this);
    }
    if (m_ViewHook.m_hWnd)
        m_ViewHook.UnsubclassWindow(TRUE);
    if (g_pApp)
    {
        // Nothing of the program may go on reaching a window or a menu that is about to go.
        CLanguages& languages = g_pApp->Languages;
        languages.UnregisterMenu(L"MainMenu", m_Menu);
        // Each shared pointer is cleared only if it still names this frame's object; if another
        // window has taken the place meanwhile, its entry is left alone.
        if (languages.CommandBar == this)
            languages.CommandBar = nullptr;
        if (g_pApp->MainMenu == m_Menu)
            g_pApp->MainMenu = nullptr;
        if (g_pApp->MainWindow == m_hWnd)
            g_pApp->MainWindow = nullptr;
        if (g_pApp->LogWindow == LogView.m_hWnd)
            g_pApp->LogWindow = nullptr;
    }
    // Passes WM_DESTROY on to the base classes chained at the end of the message map.
    bHandled = FALSE;
    return 0;
}

// --- layout ------------------------------------------------------------------------------------------

LRESULT CMainFrame::OnSize(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    // A minimized frame has no useful client area, so the last layout is kept. The size in the
    // message is not read, which lets other methods post WM_SIZE with zeros (0 is SIZE_RESTORED)
    // simply to get a new layout.
    if (wParam != SIZE_MINIMIZED)
    {
        // The order matters: UpdateLayout resizes the status bar, and only then are its pane
        // rectangles right for the children.
        UpdateLayout();
        PlaceStatusBarChildren();
    }
    return 0;
}

// The progress bar and the log box are plain child windows lying over status-bar panes and do not
// move with them. This has to run after each change of the bar's size or of a pane's width.
void CMainFrame::PlaceStatusBarChildren()
{
    if (!StatusBar.m_hWnd)
        return;
    RECT rc;
    if (Progress.m_hWnd && StatusBar.GetPaneRect(PaneProgress, &rc))
        Progress.SetWindowPos(nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                              SWP_NOZORDER | SWP_NOACTIVATE);
    if (!LogView.m_hWnd || !StatusBar.GetPaneRect(ID_DEFAULT_PANE, &rc))
        return;
    rc.bottom -= 1;
    int side = rc.bottom - rc.top;
    LogButton.SetWindowPos(nullptr, rc.right - side, rc.top, side, side, SWP_NOZORDER | SWP_NOACTIVATE);
    // A combo box's height includes its open list: room for a usable list below the bar.
    int width = rc.right - side - rc.left;
    // In a narrow frame the button can be wider than the pane: 10 pixels of pane less a 19 pixel
    // button gives -9, which is passed as 0.
    LogView.SetWindowPos(nullptr, rc.left, rc.top, width > 0 ? width : 0, side + LogListHeight,
                         SWP_NOZORDER | SWP_NOACTIVATE);
}

// Without an application object the legend mode is assumed, and a mode not named below gets the
// legend too. Null, for the wizard modes and none, makes OnLayoutPanes leave the splitter as it
// is.
HWND CMainFrame::LowerPane() const
{
    int mode = g_pApp ? g_pApp->SwitchMode(-1) : ID_MODE_EXPLORER_LEGEND;
    if (mode == ID_MODE_EXPLORER || mode == ID_MODE_EXPLORER2)
        return DataViewer.m_hWnd;
    if (mode == ID_MODE_WIZARD || mode == ID_MODE_WIZARD4 || mode == ID_MODE_NONE)
        return nullptr;
    return Legend.m_hWnd;
}

LRESULT CMainFrame::OnLayoutPanes(UINT, WPARAM, LPARAM, BOOL&)
{
    if (!OuterSplitter.m_hWnd || !::IsWindow(OuterSplitter.m_hWnd))
        return 0;
    RECT rc;
    GetClientRect(&rc);
    int height = rc.bottom - rc.top;
    HWND lower = LowerPane();
    if (lower && lower == Legend.m_hWnd)
    {
        OuterSplitter.SetSplitterPane(SPLIT_PANE_BOTTOM, Legend);
        // The position is the height of the upper pane. With a client height of 600 the view gets
        // 400 and the legend 200; the data viewer below gets the larger share instead, with the
        // split at 200.
        OuterSplitter.SetSplitterPos(height - height / 3);
        DataViewer.ShowWindow(SW_HIDE);
        Legend.ShowWindow(SW_SHOW);
    }
    else if (lower && lower == DataViewer.m_hWnd)
    {
        OuterSplitter.SetSplitterPane(SPLIT_PANE_BOTTOM, DataViewer);
        OuterSplitter.SetSplitterPos(height / 3);
        Legend.ShowWindow(SW_HIDE);
        DataViewer.ShowWindow(SW_SHOW);
        if (DataViewer.m_hWnd)
            DataViewer.PostMessage(WM_LAYOUT_PANES);
    }
    // The pane just placed follows the setting that shows or hides the lower half.
    if (lower && g_pApp)
        SetLegend(g_pApp->Settings.ShowLegend);
    // Posted so that the bars and the status bar's children are placed again after this handler is
    // done.
    PostMessage(WM_SIZE, 0, 0);
    return 0;
}

void CMainFrame::SetLegend(int value)
{
    if (!g_pApp)
        return;
    CSettings& settings = g_pApp->Settings;
    // -1 turns 0 into 1 and any nonzero value into 0; other values are stored unchanged, and
    // nonzero counts as shown.
    settings.ShowLegend = value == -1 ? !settings.ShowLegend : value;
    UISetCheck(ID_VIEW_LEGEND, settings.ShowLegend ? 1 : 0);
    if (OuterSplitter.m_hWnd)
    {
        // The splitter is divided only when a bottom pane has been set; otherwise the view keeps
        // the whole area even though the setting is on.
        bool lower = settings.ShowLegend && OuterSplitter.GetSplitterPane(SPLIT_PANE_BOTTOM);
        OuterSplitter.SetSinglePaneMode(lower ? SPLIT_PANE_NONE : SPLIT_PANE_TOP);
    }
    UpdateLayout();
}

// --- progress ------------------------------------------------------------------------------------------

void CMainFrame::ShowProgress(int show)
{
    if (!Progress.m_hWnd)
        return;
    m_ProgressShown = show != 0;
    Progress.ShowWindow(show ? SW_SHOWNA : SW_HIDE);
    // A hidden bar gives up its pane's width as well, which moves the other panes, so the children
    // are placed again afterwards.
    StatusBar.SetPaneWidth(PaneProgress, show ? ProgressWidth : 0);
    PlaceStatusBarChildren();
}

// Runs from the 250 ms timer and from OnIdle. ScanRunning decides whether the bar shows, and the
// layout is touched only when that differs from m_ProgressShown, not at each poll.
void CMainFrame::UpdateProgress()
{
    if (!Progress.m_hWnd)
        return;
    if (!g_pApp || !g_pApp->ScanRunning)
    {
        if (m_ProgressShown)
        {
            ShowProgress(0);
            PostMessage(WM_SIZE, 0, 0);
        }
        StatusBar.SetPaneText(PaneStatusText, GetLangString(kStatusReady));
        return;
    }
    if (!m_ProgressShown)
    {
        ShowProgress(1);
        PostMessage(WM_SIZE, 0, 0);
    }
    // A failure while reading the volume's progress costs this one update: the bar keeps its last
    // position and the next poll tries again. The same holds when there is no volume or Percent
    // returns false.
    try
    {
        CLocalComputer* computer = LocalComputer();
        CVolume* volume = computer ? computer->CurrentVolume : nullptr;
        int percent = 0;
        if (volume && passdisplay::Percent(volume->ProgressPosition(-1), volume->ProgressEnd(-1), &percent))
            Progress.SetPos(percent);
    }
    catch (...)
    {
    }
}

// Marquee while a FAT walk runs (it has no end to measure against), the bar's position for every other pass. Each
// pass decides for itself: a FAT walk stopped before its scan must not leave the marquee to the next volume's pass.
LRESULT CMainFrame::OnFsAnalysisStarted(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    passdisplay::SetMarquee(Progress.m_hWnd, passdisplay::IsFat((CVolume*)wParam), 10);
    // Posted, so the view handles the notice after this handler has returned.
    View.PostMessage(uMsg, wParam, lParam);
    ShowProgress(1);
    return 0;
}

LRESULT CMainFrame::OnSectorScanStarted(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    View.PostMessage(uMsg, wParam, lParam);
    ShowProgress(1);
    passdisplay::SetMarquee(Progress.m_hWnd, false, 10);
    // Restores the 0 to 100 range that UpdateProgress's per cent values are meant for, once the
    // marquee is off.
    Progress.SetRange32(0, 100);
    return 0;
}

// ScanRunning is left as it is, so if it is still set the next UpdateProgress shows the bar again.
LRESULT CMainFrame::OnFsAnalysisDone(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    View.PostMessage(uMsg, wParam, lParam);
    ShowProgress(0);
    passdisplay::SetMarquee(Progress.m_hWnd, false, 10);
    return 0;
}

LRESULT CMainFrame::OnSectorScanDone(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    View.PostMessage(uMsg, wParam, lParam);
    ShowProgress(0);
    // Clearing the flag keeps the next UpdateProgress from bringing the bar back. Timer and idle
    // work run on this same thread, so neither can come between hiding the bar and this line.
    if (g_pApp)
        InterlockedExchange(&g_pApp->ScanRunning, 0);
    StatusBar.SetPaneText(PaneStatusText, GetLangString(kStatusReady));
    return 0;
}

// Starts at most one queued volume per notice, the first in the queue; the rest wait for later
// notices. Nothing starts when the setting is off or the queue is empty.
LRESULT CMainFrame::OnAnalysisFinished(UINT, WPARAM, LPARAM, BOOL&)
{
    CLocalComputer* computer = LocalComputer();
    if (!computer || !g_pApp || !g_pApp->Settings.AnalyseQueuedVolumes)
        return 0;
    std::vector<CVolume*> queue = computer->GetQueue();
    if (!queue.empty())
        computer->StartAnalysis(queue.front());
    return 0;
}

LRESULT CMainFrame::OnStatusText(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    // The message carries a string id, not text, so the words are looked up here in the interface
    // language.
    StatusBar.SetPaneText(PaneStatusText, GetLangString((UINT)wParam));
    return 0;
}

// --- timers and idle ------------------------------------------------------------------------------------

LRESULT CMainFrame::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
{
    switch (wParam)
    {
    case ProgressTimer:
        // One timer drives three polls: the progress, check icons for tree nodes that came on
        // screen since the last tick, and the data viewer's follow-up of the selection.
        UpdateProgress();
        AssignCheckImages();
        FollowViewSelection();
        return 0;
    case RepaintTimer:
        // Found items show up while the scan runs.
        if (g_pApp && g_pApp->ScanRunning)
        {
            View.Tree.Invalidate(TRUE);
            View.List.Invalidate(TRUE);
        }
        return 0;
    default:
        // A timer with another id is not the frame's own and goes on to the base classes.
        bHandled = FALSE;
        return 0;
    }
}

BOOL CMainFrame::PreTranslateMessage(MSG* pMsg)
{
    // Only keys meant for this frame: another window of the thread keeps its own.
    if (!pMsg || !m_hWnd || (pMsg->hwnd != m_hWnd && !::IsChild(m_hWnd, pMsg->hwnd)))
        return FALSE;
    return TranslateAccelerators(pMsg);
}

BOOL CMainFrame::OnIdle()
{
    if (!m_hWnd)
        return FALSE;
    if (g_pApp)
    {
        const CSettings& settings = g_pApp->Settings;
        UISetCheck(ID_VIEW_TOOLBAR, settings.ShowToolBar ? 1 : 0);
        UISetCheck(ID_VIEW_STATUS_BAR, settings.ShowStatusBar ? 1 : 0);
        UISetCheck(ID_VIEW_LEGEND, settings.ShowLegend ? 1 : 0);
    }
    UpdateCommandStates();
    UpdateProgress();
    if (g_pApp && g_pApp->Settings.StartupRefreshPending)
    {
        // Once after each settings load: the drives are listed afresh and the computer's page shows.
        g_pApp->Settings.StartupRefreshPending = 0;
        // Goes through the command map as a menu choice would, after the idle pass is over.
        PostMessage(WM_COMMAND, ID_RESCAN_DRIVES);
        View.ShowPane(CVolumeExploreView::PaneComputer, 1);
    }
    return FALSE;
}

// --- closing -------------------------------------------------------------------------------------------

bool CMainFrame::IsAnalysisRunning() const
{
    // Either sign is enough: the program's scan flag or the computer's own answer, so
    // StopRunningAnalysis acts on both.
    if (g_pApp && g_pApp->ScanRunning)
        return true;
    CLocalComputer* computer = LocalComputer();
    return computer && computer->IsAnalysisRunning();
}

void CMainFrame::StopRunningAnalysis()
{
    CLocalComputer* computer = LocalComputer();
    if (!computer || !IsAnalysisRunning())
        return;
    CApp::StopPassOnExit(computer, computer->CurrentVolume);
}

// The user is asked first and the analysis stopped only after a yes: a declined exit leaves it running. A mode
// switch asks nothing and keeps the temporary files the next window may still open.
LRESULT CMainFrame::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    if (!g_pApp)
    {
        bHandled = FALSE;
        return 0;
    }
    CLocalComputer* computer = LocalComputer();
    // On a refusal bHandled keeps the TRUE it came in with, so WM_CLOSE ends here and the window
    // stays open. Without a computer there is no recovery object to hand over and null goes
    // instead.
    if (!g_pApp->ExitWindow([this] { StopRunningAnalysis(); }, computer ? &computer->TryOpenRecovery : nullptr))
        return 0;
    // The default handling destroys the window.
    bHandled = FALSE;
    return 0;
}

// --- the data viewer -----------------------------------------------------------------------------------

void CMainFrame::FollowViewSelection()
{
    // Nothing is read for a viewer nobody sees.
    if (!DataViewer.m_hWnd || !DataViewer.IsWindowVisible() || !View.m_hWnd)
        return;
    // Both stay null for a folder, for a volume record and when nothing is selected, and Show is
    // then called with two nulls. A file sets both, a drive node only the volume.
    CVolume* volume = nullptr;
    const CFoundItem* item = nullptr;
    CFoundItem* current = View.GetCurrentItem();
    // A file is any record that is neither a folder nor a volume: the FAT reader and the sector scan mark none
    // of theirs FIF_FILE, only the NTFS reader does.
    if (current && !(current->Flags & (FIF_FOLDER | FIF_VOLUME)))
    {
        volume = View.GetCurrentItemVolume();
        // A file without a volume is dropped, so Show does not get an item alone.
        item = volume ? current : nullptr;
    }
    else if (!current)
    {
        // A drive of the tree: its first sectors.
        HTREEITEM node = View.Tree.GetSelectedItem();
        CFoundItem* nodeItem = node ? View.Tree.GetNodeItem(node) : nullptr;
        // The flag is what permits the cast: a node record with FIF_VOLUME is itself the CVolume.
        if (nodeItem && (nodeItem->Flags & FIF_VOLUME))
            volume = (CVolume*)nodeItem;
    }
    DataViewer.Show(volume, item);
}
