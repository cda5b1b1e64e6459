// The explorer main frame's commands: its own, those it passes to the explore view, and their states.
#include "ui/frame/CMainFrame.h"

#include "app/CApp.h"
#include "engine/base/CLog.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"
#include "ui/dialogs/CFiltersView.h"

namespace
{
const UINT kFiltersCaption = 141;  // "Filters"

// The commands whose state the explore view works out; the frame adds what it knows of a running analysis.
const UINT kViewCommands[] = {ID_STOP_ANALYZING,    ID_START_ANALYZING, ID_CREATE_DRIVE_IMAGE, ID_LOAD_DRIVE_IMAGE,
                              ID_SEARCH_LOST_DRIVES, ID_RESCAN_DRIVES,   ID_INFORMATION,        ID_TRY_TO_OPEN,
                              ID_RESET_SIZE,         ID_SET_NEW_SIZE,    ID_RECOVER,            ID_VIEW_SEARCH};
// What an analysis that runs leaves disabled: another start, the drive commands and the file commands.
const UINT kIdleOnlyCommands[] = {ID_START_ANALYZING, ID_CREATE_DRIVE_IMAGE, ID_LOAD_DRIVE_IMAGE,
                                  ID_SEARCH_LOST_DRIVES, ID_RESCAN_DRIVES, ID_VIEW_SEARCH, ID_INFORMATION,
                                  ID_TRY_TO_OPEN, ID_RESET_SIZE, ID_SET_NEW_SIZE, ID_RECOVER};
}

void CMainFrame::UpdateCommandStates()
{
    if (!View.m_hWnd)
        return;
    View.UpdateCommandUI();
    UISetCheck(ID_VIEW_SEARCH, (View.UIGetState(ID_VIEW_SEARCH) & UPDUI_CHECKED) ? 1 : 0);
    for (UINT command : kViewCommands)
        UIEnable(command, !(View.UIGetState((int)command) & UPDUI_DISABLED));
    bool running = g_pApp && g_pApp->ScanRunning;
    if (running)
    {
        for (UINT command : kIdleOnlyCommands)
            UIEnable(command, FALSE);
        UIEnable(ID_STOP_ANALYZING, TRUE);
    }
    UIUpdateToolBar();
}

bool CMainFrame::IsCommandEnabled(UINT command)
{
    UpdateCommandStates();
    return !(UIGetState((int)command) & UPDUI_DISABLED);
}

LRESULT CMainFrame::OnInitMenuPopup(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    UpdateCommandStates();
    // The command table fills the pop-up next.
    bHandled = FALSE;
    return 0;
}

LRESULT CMainFrame::OnViewCommand(WORD code, WORD id, HWND control, BOOL&)
{
    // Accelerators and posted commands arrive whatever the toolbar shows.
    for (UINT command : kViewCommands)
        if (command == id && !IsCommandEnabled(id))
            return 0;
    View.SendMessage(WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)control);
    return 0;
}

LRESULT CMainFrame::OnViewMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    return View.m_hWnd ? View.SendMessage(uMsg, wParam, lParam) : 0;
}

LRESULT CMainFrame::OnMediumChanged(UINT, WPARAM, LPARAM, BOOL&)
{
    View.RefillTree();
    return 0;
}

LRESULT CMainFrame::OnDeviceChange(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    return View.OnDeviceChange(wParam, lParam);
}

LRESULT CMainFrame::OnTreeSelection(UINT, WPARAM, LPARAM, BOOL&)
{
    FollowViewSelection();
    return 0;
}

// --- the frame's own commands ----------------------------------------------------------------------------

LRESULT CMainFrame::OnViewToolBar(WORD, WORD, HWND, BOOL&)
{
    if (!g_pApp)
        return 0;
    CSettings& settings = g_pApp->Settings;
    settings.ShowToolBar = !settings.ShowToolBar;
    CReBarCtrl rebar(m_hWndToolBar);
    int band = rebar.IdToIndex(ToolBarBand);
    if (band >= 0)
        rebar.ShowBand(band, settings.ShowToolBar ? TRUE : FALSE);
    UpdateLayout();
    PlaceStatusBarChildren();
    return 0;
}

LRESULT CMainFrame::OnViewStatusBar(WORD, WORD, HWND, BOOL&)
{
    if (!g_pApp)
        return 0;
    bool show = !StatusBar.IsWindowVisible();
    g_pApp->Settings.ShowStatusBar = show ? 1 : 0;
    StatusBar.ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
    UpdateLayout();
    PlaceStatusBarChildren();
    return 0;
}

LRESULT CMainFrame::OnViewLegend(WORD, WORD, HWND, BOOL&)
{
    SetLegend(-1);
    return 0;
}

LRESULT CMainFrame::OnFilters(WORD, WORD, HWND, BOOL&)
{
    CLocalComputer* computer = LocalComputer();
    if (!computer)
        return 0;
    HWND owner = ::GetActiveWindow();
    CFiltersView sheet(GetLangString(kFiltersCaption), 0, owner, computer->Filter, computer->Signatures);
    sheet.DoModal(owner);
    // What the lists show follows the new filter at once, not at the next refill.
    if (sheet.FilterChanged())
        View.RefillTree();
    return 0;
}

LRESULT CMainFrame::OnShowLogFile(WORD, WORD, HWND, BOOL&)
{
    if (CLocalComputer* computer = LocalComputer())
        computer->Log.SaveAndShow();
    return 0;
}

LRESULT CMainFrame::OnViewSearch(WORD, WORD, HWND, BOOL&)
{
    if (!IsCommandEnabled(ID_VIEW_SEARCH))
        return 0;
    // The view leaves the find pane by itself (Enter on a result, Cancel): the flag follows what is shown.
    m_FindShown = View.Find.Results.m_hWnd && View.Find.Results.IsWindowVisible();
    if (m_FindShown)
    {
        LeaveFindPane();
        return 0;
    }
    m_FindShown = true;
    View.ShowPane(CVolumeExploreView::PaneFind, 0);
    return 0;
}

void CMainFrame::LeaveFindPane()
{
    m_FindShown = false;
    // Back to what showed before; before anything else showed, the computer's page.
    int previous = View.PreviousPane;
    View.ShowPane(previous && previous != CVolumeExploreView::PaneFind ? previous : CVolumeExploreView::PaneComputer,
                  0);
}

LRESULT CMainFrame::OnSettings(WORD, WORD id, HWND, BOOL&)
{
    if (g_pApp)
        g_pApp->ShowSettings(id);
    return 0;
}

LRESULT CMainFrame::OnPaneClose(WORD, WORD, HWND from, BOOL&)
{
    if (from && from == Legend.m_hWnd)
    {
        SetLegend(0);
    }
    else if (from && m_FindShown && ::IsChild(View.m_hWnd, from))
    {
        // The find pane's close button.
        LeaveFindPane();
    }
    return 0;
}

LRESULT CMainFrame::OnSwitchMode(WORD, WORD id, HWND, BOOL&)
{
    if (!g_pApp)
        return 0;
    g_pApp->SwitchMode(id);
    // The switch closes this frame later, or was refused; either way the tree shows the drives as they are.
    if (m_hWnd && ::IsWindow(m_hWnd))
        View.RefillTree();
    return 0;
}

LRESULT CMainFrame::OnHelp(WORD, WORD id, HWND, BOOL&)
{
    if (g_pApp)
        g_pApp->OnHelp(0, id, 0);
    return 0;
}

LRESULT CMainFrame::OnAbout(WORD, WORD, HWND, BOOL&)
{
    if (g_pApp)
        g_pApp->ShowAbout();
    return 0;
}

LRESULT CMainFrame::OnExit(WORD, WORD, HWND, BOOL&)
{
    PostMessage(WM_CLOSE);
    return 0;
}

bool CMainFrame::GetCommandText(UINT id, std::wstring& text)
{
    text = GetLangString(id);
    return !text.empty();
}

void CMainFrame::AttachCommandBarMenu(HMENU menu)
{
    // The language layer translated the menu's top-level texts: the bar's buttons take them again.
    if (CommandBar.m_hWnd && menu == CommandBar.GetMenu())
        CommandBar.UpdateButtons();
    UpdateLayout();
}

LRESULT CMainFrame::OnTextsTranslated(UINT, WPARAM, LPARAM, BOOL&)
{
    SetToolBarTexts();
    Legend.SetTitle(GetLangString(190));
    DataViewer.SetTitle(GetLangString(369));
    UpdateLayout();
    return 0;
}

// --- the explore view's messages the frame sees first ----------------------------------------------------

LRESULT CMainFrame::CViewHook::OnNotify(UINT, WPARAM, LPARAM lParam, BOOL& bHandled)
{
    const NMHDR* header = (const NMHDR*)lParam;
    if (!Frame || !header || header->code != NM_CLICK || !Frame->OnTreeClick(header))
        bHandled = FALSE;
    return 0;
}

LRESULT CMainFrame::CViewHook::OnPaneClose(WORD, WORD, HWND from, BOOL& bHandled)
{
    if (!Frame || !Frame->m_hWnd)
    {
        bHandled = FALSE;
        return 0;
    }
    ::SendMessageW(Frame->m_hWnd, WM_COMMAND, MAKEWPARAM(ID_PANE_CLOSE, 0), (LPARAM)from);
    return 0;
}
