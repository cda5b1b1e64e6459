// The parts both wizard sheets share: header, icon, left bar, link, menu button, title and the "Menu..." pop-up.
#include "ui/wizards/CWizardSheetImpl.h"
#include "engine/base/CLog.h"
#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "engine/computer/CLocalComputer.h"
#include "resources/resource.h"
#include "winlib/CMenu.h"
#include "winlib/WindowPlacement.h"

namespace
{
const UINT kTextMenuButton = 169;  // "Menu..."
const wchar_t kMenuSection[] = L"WizardMenu";
const wchar_t kSheetSection[] = L"Wizard.Main";
const RECT kProductLinkRect = {0, 0, 100, 10};
const int kMenuButtonLeft = 20;
const int kMenuButtonRight = 100;
}

namespace wizardsheet
{
RECT MenuButtonRect(const RECT& help)
{
    // Only the horizontal edges are replaced: a Help button at (300, 400) to (375, 423) gives (20,
    // 400) to (100, 423), so both buttons share a row and a height.
    RECT rc = help;
    rc.left = kMenuButtonLeft;
    rc.right = kMenuButtonRight;
    return rc;
}

CChrome::~CChrome()
{
    // A header bitmap passed by handle stays the caller's, so it is freed here, once the sheet has
    // no more use for it.
    if (Header)
        ::DeleteObject(Header);
    if (MainMenu)
    {
        // The application only borrows this menu. Its pointer is cleared before the menu is
        // destroyed, and only when it still names this one, so a menu set by someone else in the
        // meantime stays.
        if (g_pApp && g_pApp->MainMenu == MainMenu)
            g_pApp->MainMenu = nullptr;
        ::DestroyMenu(MainMenu);
    }
}

void CChrome::Prepare(PROPSHEETHEADERW& header)
{
    if (CSettings* settings = HostSettings())
        InterlockedExchange(&settings->ScanSectorsAfterAnalysis, 0);
    // The wizard's log shows lines as they come, without dates.
    if (g_pLog)
        InterlockedExchange(&g_pLog->Timestamps, 0);
    // PSH_WIZARD selects the older wizard style, so it is taken out before the Wizard97 style goes
    // in.
    header.dwFlags &= ~PSH_WIZARD;
    header.dwFlags |= PSH_WIZARD97 | PSH_HEADER | PSH_USEICONID | PSH_HASHELP;
    // The resource name is the fallback. It shares a union with hbmHeader, so a successful load
    // below overwrites it, and PSH_USEHBMHEADER tells the sheet which of the two it holds.
    header.pszbmHeader = MAKEINTRESOURCEW(IDB_WIZARD_HEADER);
    header.pszIcon = MAKEINTRESOURCEW(IDR_MAINFRAME);
    // Loaded here, as a picture of its own colours: the sheet draws it as it is.
    Header = (HBITMAP)::LoadImageW(winlib::ModuleInstance(), MAKEINTRESOURCEW(IDB_WIZARD_HEADER), IMAGE_BITMAP, 0, 0,
                                   LR_CREATEDIBSECTION);
    if (Header)
    {
        header.dwFlags |= PSH_USEHBMHEADER;
        header.hbmHeader = Header;
    }
}

void CChrome::Initialize(HWND sheet, bool refreshVolumes)
{
    LeftBar.Create(sheet);
    if (refreshVolumes && g_pComputer)
        g_pComputer->VolumesList.Refresh(1);
    // Shown without being activated, so the focus stays where it is.
    if (LeftBar.m_hWnd)
        ::ShowWindow(LeftBar.m_hWnd, SW_SHOWNA);
    if (g_pApp)
    {
        g_pApp->SetLogWindow(sheet);
        g_pApp->SetMainWindow(sheet);
    }

    wchar_t url[1024] = L"";
    const wchar_t* address = CApp::ProductPage();
    if (g_pApp)
        g_pApp->BuildUrl(url, 1024, address);
    ProductLink.Create(sheet, kProductLinkRect, address);
    // BuildUrl leaves its result in url. When that is empty, as it is without the application, the
    // link opens the plain address, which is also its visible text.
    ProductLink.SetHyperLink(url[0] ? url : address);

    // Created with no size at all: the button can't be seen until Layout places it beside the Help
    // button.
    MenuButton = ::CreateWindowExW(0, L"BUTTON", GetLangString(kTextMenuButton),
                                   WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, sheet,
                                   (HMENU)(UINT_PTR)ID_WIZARD_MENU, winlib::ModuleInstance(), nullptr);
    HWND help = ::GetDlgItem(sheet, winlib::kSheetHelpButton);
    // A new button starts with the system font, so it borrows the one the sheet gave its Help
    // button. The font remains the sheet's and is not freed here.
    if (MenuButton && help)
        ::SendMessageW(MenuButton, WM_SETFONT, ::SendMessageW(help, WM_GETFONT, 0, 0), FALSE);

    if (CLanguages* languages = HostLanguages())
        languages->RegisterWindow(kSheetSection, sheet);
    // Its pop-ups are the hosted views' context menus.
    MainMenu = ::LoadMenuW(winlib::ModuleInstance(), MAKEINTRESOURCEW(IDR_MAINMENU));
    // Lent to the application, not given: the destructor takes it back and destroys it.
    if (g_pApp && MainMenu)
        g_pApp->MainMenu = MainMenu;
}

void CChrome::Layout(HWND sheet)
{
    LeftBar.PlaceInSheet(sheet);
    RECT help;
    // help is filled only when the call succeeds, so the test must come before any use of it.
    // Without a Help button the menu button stays where it was.
    if (MenuButton && winlib::GetNormalWindowRect(::GetDlgItem(sheet, winlib::kSheetHelpButton), help))
    {
        RECT rc = MenuButtonRect(help);
        ::SetWindowPos(MenuButton, HWND_TOP, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                       SWP_FRAMECHANGED | SWP_NOACTIVATE);
    }
}

void CChrome::ShowMenu(HWND sheet, HWND button)
{
    // A command that came from no control brings no button, and the sheet's own one is used. With
    // neither, rc stays zero and the menu opens at the screen's corner.
    HWND from = button ? button : MenuButton;
    RECT rc = {};
    if (from)
        ::GetWindowRect(from, &rc);
    ::PostMessageW(sheet, WM_NULL, 0, 0);
    CMenu menu;
    if (!menu.LoadMenu(winlib::ModuleInstance(), IDR_WIZARD_MENU))
        return;
    CLanguages* languages = HostLanguages();
    if (languages)
        languages->RegisterMenu(kMenuSection, menu);
    winlib::g_pfnTrackPopupMenuEx(menu.GetSubMenu(0), TPM_RIGHTBUTTON, rc.left, rc.top, sheet, nullptr);
    // The menu is destroyed when this function returns, so its registration has to end first.
    if (languages)
        languages->UnregisterMenu(kMenuSection, menu);
}

void CChrome::OnTextsTranslated(HWND sheet)
{
    if (MenuButton)
        ::SetWindowTextW(MenuButton, GetLangString(kTextMenuButton));
    // The position in HeaderTitles is the page index the sheet expects: entry 2 becomes the title
    // of the third page. A page added without an entry here would shift the titles of those after
    // it.
    for (size_t i = 0; i < HeaderTitles.size(); ++i)
        ::SendMessageW(sheet, PSM_SETHEADERTITLEW, (WPARAM)i, (LPARAM)GetLangString(HeaderTitles[i]));
}

void CChrome::OnPageInitialized(HWND sheet, BYTE& centred)
{
    // Pages initialise when they are first shown, so this runs again later in the wizard. The flag
    // belongs to the sheet and keeps a window the user has moved from jumping back to the centre.
    if (!centred)
    {
        centred = 1;
        CWindow(sheet).CenterWindow(nullptr);
    }
    if (g_pApp)
        ::SendMessageW(sheet, PSM_SETTITLEW, 0, (LPARAM)g_pApp->GetTitle());
}

void Exit(const std::function<void()>& stopPass)
{
    // stopPass is only handed over here; ExitWindow decides when to run it. Without the
    // application nothing happens and the sheet stays open.
    if (g_pApp)
        g_pApp->ExitWindow(stopPass, g_pComputer ? &g_pComputer->TryOpenRecovery : nullptr);
}
}
