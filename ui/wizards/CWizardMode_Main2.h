// The four-step wizard: the program's main window, a modeless, resizable Wizard97 sheet with the left bar, a link
// to the product's page, the "Menu..." button and five pages (drive, scan options, analysis, view and recover,
// finish).
//
// The sheet is the application's main and first log window, so the engine's notices come here: the analysis
// page gets the ends of its passes, the view-and-recover page's view the start of a recovery, the drive page a
// medium change. Cancel, the close box, Escape and Finish go through the application's exit (with its question
// when the settings ask for it); the sheet never closes itself.
#pragma once
#include "resources/resource.h"
#include "ui/wizards/CWizardMode_Analysing.h"
#include "ui/wizards/CWizardMode_ExploreFoundFiles.h"
#include "ui/wizards/CWizardMode_Finish.h"
#include "ui/wizards/CWizardMode_LeftBar.h"
#include "ui/wizards/CWizardMode_ScanParam.h"
#include "ui/wizards/CWizardMode_SelectDisk.h"
#include "winlib/CHyperLink.h"
#include "winlib/CResizablePropertySheetImpl.h"

class CWizardMode_Main2 : public CWizardPropertySheetImpl<CWizardMode_Main2>
{
public:
    enum { SheetLayoutMessage = WM_SHEET_LAYOUT };
    // The pages by index.
    enum { PageSelectDisk = 0, PageScanParam = 1, PageAnalysing = 2, PageExploreFoundFiles = 3, PageFinish = 4 };
    // Where the menu button goes: the Help button's row, between these two x positions.
    enum { MenuButtonLeft = 20, MenuButtonRight = 100 };

    CWizardMode_Main2();
    ~CWizardMode_Main2();

    HWND MenuButton;
    CHyperLink ProductLink;
    CWizardMode_SelectDisk SelectDisk;
    CWizardMode_ScanParam ScanParam;
    CWizardMode_Analysing Analysing;
    CWizardMode_ExploreFoundFiles ExploreFoundFiles;
    CWizardMode_Finish Finish;
    CWizardMode_LeftBar LeftBar;
    BYTE Centred;
    // Whether the sheet starts the background rebuild of the volume list when it opens (tests that bring
    // their own volumes switch it off before Create).
    bool RefreshVolumesOnStart;

    // The current page's index (-1 before the sheet exists).
    int CurrentIndex() const;
    // The menu button's place for a Help button at help (the sheet's client coordinates).
    static RECT MenuButtonRect(const RECT& help);

    void OnSheetInitialized();
    // The close box: the application's exit; the sheet itself never closes.
    bool QueryCloseSheet();

    BEGIN_MSG_MAP(CWizardMode_Main2)
        MESSAGE_HANDLER(WM_STATUS_TEXT, OnStatusText)
        MESSAGE_HANDLER(WM_FS_ANALYSIS_DONE, OnFileSystemAnalysisDone)
        MESSAGE_HANDLER(WM_SECTOR_SCAN_DONE, OnSectorScanDone)
        MESSAGE_HANDLER(WM_START_RECOVERY, OnStartRecovery)
        MESSAGE_HANDLER(WM_PAGE_INITIALIZED, OnPageInitialized)
        MESSAGE_HANDLER(WM_SHEET_LAYOUT, OnSheetLayout)
        MESSAGE_HANDLER(WM_UPDATE_TITLE, OnUpdateTitle)
        COMMAND_ID_HANDLER(ID_WIZARD_SETTINGS, OnSettings)
        COMMAND_ID_HANDLER(ID_WIZARD_MENU, OnWizardMenu)
        MESSAGE_HANDLER(WM_CLOSE, OnClose)
        MESSAGE_HANDLER(WM_CLEAR, OnClear)
        COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
        COMMAND_ID_HANDLER(ID_APP_ABOUT, OnAbout)
        COMMAND_ID_HANDLER(ID_HELP, OnHelpCommand)
        COMMAND_ID_HANDLER(ID_RECOVERY_GUIDE, OnHelpCommand)
        COMMAND_ID_HANDLER(ID_HELP_SEARCH, OnHelpCommand)
        COMMAND_ID_HANDLER(ID_SEND_FEEDBACK, OnHelpCommand)
        COMMAND_ID_HANDLER(ID_VISIT_WEBSITE, OnHelpCommand)
        COMMAND_ID_HANDLER(ID_EMAIL_SUPPORT, OnHelpCommand)
        MESSAGE_HANDLER(WM_MEDIUM_CHANGED, OnMediumChanged)
        CHAIN_MSG_MAP(CWizardPropertySheetImpl<CWizardMode_Main2>)
    END_MSG_MAP()

private:
    LRESULT OnStatusText(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    LRESULT OnFileSystemAnalysisDone(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSectorScanDone(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnStartRecovery(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnPageInitialized(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSheetLayout(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnUpdateTitle(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSettings(WORD, WORD, HWND, BOOL&);
    LRESULT OnWizardMenu(WORD, WORD, HWND, BOOL&);
    LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnClear(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
    LRESULT OnAbout(WORD, WORD, HWND, BOOL&);
    LRESULT OnHelpCommand(WORD, WORD id, HWND, BOOL&);
    LRESULT OnMediumChanged(UINT, WPARAM, LPARAM, BOOL&);
    void CreateMenuButton();
    void CreateProductLink();

    HMENU m_MainMenu;
    HBITMAP m_Header;
};
