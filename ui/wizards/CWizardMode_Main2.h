// The four-step wizard: the program's main window, a modeless, resizable Wizard97 sheet with the left bar, a link
// to the product's page, the "Menu..." button and five pages (drive, scan options, analysis, view and recover,
// finish).
//
// The sheet is the application's main and first log window, so the engine's notices come here: the analysis
// page gets the ends of its passes, the view-and-recover page's view the start of a recovery, the drive page a
// medium change. Cancel, the close box, Escape and Finish go through the program's exit (with its questions
// when the settings ask for them); the sheet never closes itself.
#pragma once
#include "resources/resource.h"
#include "ui/wizards/CWizardMode_Analysing.h"
#include "ui/wizards/CWizardMode_ExploreFoundFiles.h"
#include "ui/wizards/CWizardMode_Finish.h"
#include "ui/wizards/CWizardMode_ScanParam.h"
#include "ui/wizards/CWizardMode_SelectDisk.h"
#include "ui/wizards/CWizardSheetImpl.h"

class CWizardMode_Main2 : public CWizardSheetImpl<CWizardMode_Main2>
{
public:
    // The pages by index.
    enum { PageSelectDisk = 0, PageScanParam = 1, PageAnalysing = 2, PageExploreFoundFiles = 3, PageFinish = 4 };

    CWizardMode_Main2();

    CWizardMode_SelectDisk SelectDisk;
    CWizardMode_ScanParam ScanParam;
    CWizardMode_Analysing Analysing;
    CWizardMode_ExploreFoundFiles ExploreFoundFiles;
    CWizardMode_Finish Finish;

    // The exit's stop of the analysis page's pass.
    void StopRunningPass();

    BEGIN_MSG_MAP(CWizardMode_Main2)
        MESSAGE_HANDLER(WM_FS_ANALYSIS_DONE, OnFileSystemAnalysisDone)
        MESSAGE_HANDLER(WM_SECTOR_SCAN_DONE, OnSectorScanDone)
        MESSAGE_HANDLER(WM_START_RECOVERY, OnStartRecovery)
        MESSAGE_HANDLER(WM_CLEAR, OnClear)
        MESSAGE_HANDLER(WM_MEDIUM_CHANGED, OnMediumChanged)
        CHAIN_MSG_MAP(CWizardSheetImpl<CWizardMode_Main2>)
    END_MSG_MAP()

private:
    LRESULT OnFileSystemAnalysisDone(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSectorScanDone(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnStartRecovery(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnClear(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMediumChanged(UINT, WPARAM, LPARAM, BOOL&);
};
