// The four-step wizard sheet: its pages and header, the left bar, the link and the menu button, the engine's
// notices routed to the pages, and the exit.
#include "ui/wizards/CWizardMode_Main2.h"
#include "app/CApp.h"
#include "engine/base/CLog.h"
#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "engine/base/StringIds.h"
#include "engine/computer/CLocalComputer.h"
#include "winlib/CMenu.h"

namespace
{
const UINT kTextMenuButton = 169;  // "Menu..."
const wchar_t kMenuSection[] = L"WizardMenu";
const RECT kProductLinkRect = {0, 0, 100, 10};
}

CWizardMode_Main2::CWizardMode_Main2()
    : CWizardPropertySheetImpl<CWizardMode_Main2>(nullptr, 0, nullptr, false, true),
      MenuButton(nullptr), Centred(0), RefreshVolumesOnStart(true), m_MainMenu(nullptr), m_Header(nullptr)
{
    if (CSettings* settings = HostSettings())
        InterlockedExchange(&settings->ScanSectorsAfterAnalysis, 0);
    // The wizard's log shows lines as they come, without dates.
    if (g_pLog)
        InterlockedExchange(&g_pLog->Timestamps, 0);
    SetHeader(IDB_WIZARD_HEADER);
    // Loaded here, as a picture of its own colours: the sheet draws it as it is.
    m_Header = (HBITMAP)::LoadImageW(winlib::ModuleInstance(), MAKEINTRESOURCEW(IDB_WIZARD_HEADER), IMAGE_BITMAP, 0,
                                     0, LR_CREATEDIBSECTION);
    if (m_Header)
    {
        m_psh.dwFlags |= PSH_USEHBMHEADER;
        m_psh.hbmHeader = m_Header;
    }
    m_psh.dwFlags |= PSH_USEICONID | PSH_HASHELP;
    m_psh.pszIcon = MAKEINTRESOURCEW(IDR_MAINFRAME);

    SelectDisk.SetHeader(IDS_WIZARD4_STEP1, false);
    ScanParam.SetHeader(IDS_WIZARD4_STEP2, true);
    Analysing.SetHeader(IDS_WIZARD4_STEP3, true);
    ExploreFoundFiles.SetHeader(IDS_WIZARD4_STEP4, true);
    Finish.SetHeader(IDS_WIZARD4_FINISH, true);
    AddPage(SelectDisk);
    AddPage(ScanParam);
    AddPage(Analysing);
    AddPage(ExploreFoundFiles);
    AddPage(Finish);
}

CWizardMode_Main2::~CWizardMode_Main2()
{
    if (m_Header)
        ::DeleteObject(m_Header);
    if (m_MainMenu)
    {
        if (g_pApp && g_pApp->MainMenu == m_MainMenu)
            g_pApp->MainMenu = nullptr;
        ::DestroyMenu(m_MainMenu);
    }
}

int CWizardMode_Main2::CurrentIndex() const
{
    return m_hWnd ? wizardpage::CurrentIndex(m_hWnd) : -1;
}

RECT CWizardMode_Main2::MenuButtonRect(const RECT& help)
{
    RECT rc = help;
    rc.left = MenuButtonLeft;
    rc.right = MenuButtonRight;
    return rc;
}

void CWizardMode_Main2::OnSheetInitialized()
{
    LeftBar.Create(m_hWnd);
    if (RefreshVolumesOnStart && g_pComputer)
        g_pComputer->VolumesList.Refresh(1);
    if (LeftBar.m_hWnd)
        ::ShowWindow(LeftBar.m_hWnd, SW_SHOWNA);
    if (g_pApp)
    {
        g_pApp->SetLogWindow(m_hWnd);
        g_pApp->SetMainWindow(m_hWnd);
    }
    CreateProductLink();
    CreateMenuButton();
    if (CLanguages* languages = HostLanguages())
        languages->RegisterWindow(L"Wizard.Main", m_hWnd);
    // Its pop-ups are the hosted views' context menus.
    m_MainMenu = ::LoadMenuW(winlib::ModuleInstance(), MAKEINTRESOURCEW(IDR_MAINMENU));
    if (g_pApp && m_MainMenu)
        g_pApp->MainMenu = m_MainMenu;
}

void CWizardMode_Main2::CreateProductLink()
{
    wchar_t url[1024] = L"";
    const wchar_t* address = CApp::ProductPage();
    if (g_pApp)
        g_pApp->BuildUrl(url, 1024, address, L"WizardMain");
    ProductLink.Create(m_hWnd, kProductLinkRect, address);
    ProductLink.SetHyperLink(url[0] ? url : address);
}

void CWizardMode_Main2::CreateMenuButton()
{
    MenuButton = ::CreateWindowExW(0, L"BUTTON", GetLangString(kTextMenuButton),
                                   WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, m_hWnd,
                                   (HMENU)(UINT_PTR)ID_WIZARD_MENU, winlib::ModuleInstance(), nullptr);
    HWND help = GetDlgItem(winlib::kSheetHelpButton);
    if (MenuButton && help)
        ::SendMessageW(MenuButton, WM_SETFONT, ::SendMessageW(help, WM_GETFONT, 0, 0), FALSE);
}

bool CWizardMode_Main2::QueryCloseSheet()
{
    if (g_pApp)
        g_pApp->Exit(0);
    return false;
}

// --- the engine's notices ------------------------------------------------------------------------------

LRESULT CWizardMode_Main2::OnFileSystemAnalysisDone(UINT, WPARAM, LPARAM, BOOL&)
{
    Analysing.OnFileSystemAnalysisDone();
    return 0;
}

LRESULT CWizardMode_Main2::OnSectorScanDone(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    Analysing.OnSectorScanDone((CVolume*)wParam);
    return 0;
}

LRESULT CWizardMode_Main2::OnStartRecovery(UINT, WPARAM, LPARAM, BOOL&)
{
    if (CurrentIndex() == PageExploreFoundFiles && ExploreFoundFiles.View.m_hWnd)
        ExploreFoundFiles.View.PostMessage(WM_START_RECOVERY, 0, 0);
    return 0;
}

LRESULT CWizardMode_Main2::OnMediumChanged(UINT, WPARAM, LPARAM, BOOL&)
{
    // The list is being rebuilt for the change; the drive page fills its tree once it is done.
    if (CurrentIndex() == PageSelectDisk)
        SelectDisk.RefillWhenListSettled();
    return 0;
}

LRESULT CWizardMode_Main2::OnClear(UINT, WPARAM, LPARAM, BOOL&)
{
    // A pass still running keeps its page as it is (the drive page is not reachable then).
    if (!Analysing.IsBusy())
        Analysing.Reset();
    return 0;
}

// --- the sheet's own -----------------------------------------------------------------------------------

LRESULT CWizardMode_Main2::OnPageInitialized(UINT, WPARAM, LPARAM, BOOL&)
{
    if (!Centred)
    {
        Centred = 1;
        CenterWindow(nullptr);
    }
    if (g_pApp)
        ::SendMessageW(m_hWnd, PSM_SETTITLEW, 0, (LPARAM)g_pApp->GetTitle());
    return 0;
}

LRESULT CWizardMode_Main2::OnSheetLayout(UINT, WPARAM, LPARAM, BOOL&)
{
    LeftBar.PlaceInSheet(m_hWnd);
    RECT help;
    if (MenuButton && winlib::GetNormalWindowRect(GetDlgItem(winlib::kSheetHelpButton), help))
    {
        RECT rc = MenuButtonRect(help);
        ::SetWindowPos(MenuButton, HWND_TOP, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                       SWP_FRAMECHANGED | SWP_NOACTIVATE);
    }
    return 0;
}

LRESULT CWizardMode_Main2::OnUpdateTitle(UINT, WPARAM, LPARAM, BOOL&)
{
    if (g_pApp)
        g_pApp->UpdateTitle();
    return 0;
}

LRESULT CWizardMode_Main2::OnSettings(WORD, WORD, HWND, BOOL&)
{
    if (g_pApp)
        g_pApp->ShowSettings(0);
    return 0;
}

LRESULT CWizardMode_Main2::OnWizardMenu(WORD, WORD, HWND button, BOOL&)
{
    HWND from = button ? button : MenuButton;
    RECT rc = {};
    if (from)
        ::GetWindowRect(from, &rc);
    PostMessage(WM_NULL);
    CMenu menu;
    if (!menu.LoadMenu(winlib::ModuleInstance(), IDR_WIZARD_MENU))
        return 0;
    CLanguages* languages = HostLanguages();
    if (languages)
        languages->RegisterMenu(kMenuSection, menu);
    winlib::g_pfnTrackPopupMenuEx(menu.GetSubMenu(0), TPM_RIGHTBUTTON, rc.left, rc.top, m_hWnd, nullptr);
    if (languages)
        languages->UnregisterMenu(kMenuSection, menu);
    return 0;
}

LRESULT CWizardMode_Main2::OnClose(UINT, WPARAM, LPARAM, BOOL&)
{
    if (g_pApp)
        g_pApp->Exit(0);
    return 0;
}

LRESULT CWizardMode_Main2::OnCancel(WORD, WORD, HWND, BOOL&)
{
    if (g_pApp)
        g_pApp->Exit(0);
    return 1;
}

LRESULT CWizardMode_Main2::OnAbout(WORD, WORD, HWND, BOOL&)
{
    if (g_pApp)
        g_pApp->ShowAbout();
    return 0;
}

LRESULT CWizardMode_Main2::OnHelpCommand(WORD, WORD id, HWND, BOOL&)
{
    if (g_pApp)
        g_pApp->OnHelp(0, id, 0);
    return 0;
}
