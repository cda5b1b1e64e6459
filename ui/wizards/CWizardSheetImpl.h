// What both wizard sheets are besides their pages: a modeless, resizable Wizard97 sheet with the header picture,
// the program's icon, the left bar, a link to the product's page, the "Menu..." button, the title, the help and
// web commands, and the program's exit for Cancel, the close box, Escape and Finish.
//
//   class CMyWizard : public CWizardSheetImpl<CMyWizard> {
//       CMyWizard() { page.SetHeader(IDS_..., true); AddPage(page); }
//       void StopRunningPass();   // the exit's stop of the pass a page runs
//       BEGIN_MSG_MAP(CMyWizard) ...its own messages... CHAIN_MSG_MAP(CWizardSheetImpl<CMyWizard>) END_MSG_MAP()
//   };
// The sheet is the application's main and first log window once it exists, so the engine's notices come to the
// deriving sheet, which hands them to its pages (none once Exiting is set). The sheet never closes itself: the
// program ends through CApp::ExitWindow (with its questions when the settings ask for them).
#pragma once
#include "app/CApp.h"
#include "engine/base/Messages.h"
#include "ui/wizards/CWizardMode_LeftBar.h"
#include "ui/wizards/CWizardPageImpl.h"
#include "winlib/CHyperLink.h"
#include "winlib/CResizablePropertySheetImpl.h"
#include <functional>
#include <vector>

namespace wizardsheet
{
// Where the menu button goes for the sheet's Help button at help (client coordinates): its row, x 20 to 100.
RECT MenuButtonRect(const RECT& help);

// The parts of a wizard sheet that are the same in both wizards, on the sheet's window.
struct CChrome
{
    HWND MenuButton = nullptr;
    CHyperLink ProductLink;
    CWizardMode_LeftBar LeftBar;
    HMENU MainMenu = nullptr;
    HBITMAP Header = nullptr;
    // The pages' header titles (string ids) in page order: made again when the language changes.
    std::vector<UINT> HeaderTitles;

    ~CChrome();
    // Header picture, icon and help flag into the sheet's header; the wizard's log lines without dates.
    void Prepare(PROPSHEETHEADERW& header);
    // The sheet window exists: left bar, the volume list's first rebuild (when refreshVolumes), the
    // application's windows, the link, the menu button, the texts and the views' context menus.
    void Initialize(HWND sheet, bool refreshVolumes);
    // WM_SHEET_LAYOUT: the left bar and the menu button where they belong after a size change.
    void Layout(HWND sheet);
    // The "Menu..." pop-up at the button, its command sent to the sheet.
    void ShowMenu(HWND sheet, HWND button);
    // After the sheet's texts were translated: the menu button's text and the pages' header titles, which the
    // sheet made, not its section.
    void OnTextsTranslated(HWND sheet);
    // The sheet's title and its one centring, on every page's first initialisation.
    void OnPageInitialized(HWND sheet, BYTE& centred);
};

// The program's exit from a wizard: the exit question, stopPass, the temporary files' question, the end.
void Exit(const std::function<void()>& stopPass);
}

template <class T>
class CWizardSheetImpl : public CWizardPropertySheetImpl<T>
{
public:
    enum { SheetLayoutMessage = WM_SHEET_LAYOUT };

    // The parts every wizard sheet has: MenuButton, ProductLink, LeftBar.
    wizardsheet::CChrome Chrome;
    BYTE Centred;
    // Whether the sheet starts the background rebuild of the volume list when it opens (tests that bring their
    // own volumes switch it off before Create).
    bool RefreshVolumesOnStart;
    // Set once the user agreed to end the program: the pass is stopped, and a completion it still posts must not
    // move the wizard on or start the next pass while the loop winds down.
    bool Exiting;

    CWizardSheetImpl() : CWizardPropertySheetImpl<T>(nullptr, 0, nullptr, false, true), Centred(0),
                         RefreshVolumesOnStart(true), Exiting(false)
    {
        Chrome.Prepare(this->m_psh);
    }

    // A page with its header title (a string id) and Help button, after those added before it.
    template <class Page>
    void AddStep(Page& page, UINT titleId, bool hasHelp)
    {
        page.SetHeader(titleId, hasHelp);
        Chrome.HeaderTitles.push_back(titleId);
        this->AddPage(page);
    }

    // The current page's index (-1 before the sheet exists).
    int CurrentIndex() const { return this->m_hWnd ? wizardpage::CurrentIndex(this->m_hWnd) : -1; }

    void OnSheetInitialized() { Chrome.Initialize(this->m_hWnd, RefreshVolumesOnStart); }
    // Cancel, the close box, Escape and Finish: the program's exit; the sheet itself never closes.
    void ExitProgram()
    {
        wizardsheet::Exit([this] {
            Exiting = true;
            static_cast<T*>(this)->StopRunningPass();
        });
    }
    bool QueryCloseSheet()
    {
        ExitProgram();
        return false;
    }

    BEGIN_MSG_MAP(CWizardSheetImpl)
        MESSAGE_HANDLER(WM_STATUS_TEXT, OnStatusText)
        MESSAGE_HANDLER(WM_PAGE_INITIALIZED, OnPageInitialized)
        MESSAGE_HANDLER(WM_SHEET_LAYOUT, OnSheetLayout)
        MESSAGE_HANDLER(WM_UPDATE_TITLE, OnUpdateTitle)
        MESSAGE_HANDLER(WM_TEXTS_TRANSLATED, OnTextsTranslated)
        COMMAND_ID_HANDLER(ID_WIZARD_SETTINGS, OnSettings)
        COMMAND_ID_HANDLER(ID_WIZARD_MENU, OnWizardMenu)
        MESSAGE_HANDLER(WM_CLOSE, OnClose)
        COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
        COMMAND_ID_HANDLER(ID_APP_ABOUT, OnAbout)
        COMMAND_ID_HANDLER(ID_HELP, OnHelpCommand)
        COMMAND_ID_HANDLER(ID_RECOVERY_GUIDE, OnHelpCommand)
        COMMAND_ID_HANDLER(ID_HELP_SEARCH, OnHelpCommand)
        COMMAND_ID_HANDLER(ID_SEND_FEEDBACK, OnHelpCommand)
        COMMAND_ID_HANDLER(ID_VISIT_WEBSITE, OnHelpCommand)
        COMMAND_ID_HANDLER(ID_EMAIL_SUPPORT, OnHelpCommand)
        CHAIN_MSG_MAP(CWizardPropertySheetImpl<T>)
    END_MSG_MAP()

private:
    LRESULT OnStatusText(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    LRESULT OnPageInitialized(UINT, WPARAM, LPARAM, BOOL&)
    {
        Chrome.OnPageInitialized(this->m_hWnd, Centred);
        return 0;
    }
    LRESULT OnSheetLayout(UINT, WPARAM, LPARAM, BOOL&)
    {
        Chrome.Layout(this->m_hWnd);
        return 0;
    }
    LRESULT OnUpdateTitle(UINT, WPARAM, LPARAM, BOOL&)
    {
        if (g_pApp)
            g_pApp->UpdateTitle();
        return 0;
    }
    LRESULT OnTextsTranslated(UINT, WPARAM, LPARAM, BOOL&)
    {
        Chrome.OnTextsTranslated(this->m_hWnd);
        return 0;
    }
    LRESULT OnSettings(WORD, WORD, HWND, BOOL&)
    {
        if (g_pApp)
            g_pApp->ShowSettings(0);
        return 0;
    }
    LRESULT OnWizardMenu(WORD, WORD, HWND button, BOOL&)
    {
        Chrome.ShowMenu(this->m_hWnd, button);
        return 0;
    }
    LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&)
    {
        ExitProgram();
        return 0;
    }
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&)
    {
        ExitProgram();
        return 1;
    }
    LRESULT OnAbout(WORD, WORD, HWND, BOOL&)
    {
        if (g_pApp)
            g_pApp->ShowAbout();
        return 0;
    }
    LRESULT OnHelpCommand(WORD, WORD id, HWND, BOOL&)
    {
        if (g_pApp)
            g_pApp->OnHelp(0, id, 0);
        return 0;
    }
};
