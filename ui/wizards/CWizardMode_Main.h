// The nine-step wizard: the main window of its mode, a modeless, resizable Wizard97 sheet that leads through the
// job in finer steps than the four-step one (welcome, drive, file types, scan mode, options, the file-system pass,
// its view page, the sector scan, its view page, the finish page).
//
// The sheet is the application's main window, so the engine's notices come here: the end of a pass moves the
// wizard on from the page that ran it (only that page's own pass, only while it is current), the recovery's start
// goes to the current view page's view, a medium change to the drive page.
#pragma once
#include "ui/wizards/CWizardMode_ExploreFoundFiles.h"
#include "ui/wizards/CWizardMode_Finish.h"
#include "ui/wizards/CWizardMode_SelectDisk.h"
#include "ui/wizards/CWizardMode_Step0.h"
#include "ui/wizards/CWizardMode_Step2.h"
#include "ui/wizards/CWizardMode_Step3.h"
#include "ui/wizards/CWizardMode_Step4.h"
#include "ui/wizards/CWizardMode_Step5.h"
#include "ui/wizards/CWizardMode_Step6.h"
#include "ui/wizards/CWizardMode_Step7.h"
#include "ui/wizards/CWizardMode_Step8.h"
#include "ui/wizards/CWizardSheetImpl.h"

// The nine-step wizard's drive page is the drive page both wizards share.
using CWizardMode_Step1 = CWizardMode_SelectDisk;

class CWizardMode_Main : public CWizardSheetImpl<CWizardMode_Main>
{
public:
    // The pages by index.
    enum
    {
        PageWelcome = 0,
        PageDrive = 1,
        PageFileTypes = 2,
        PageScanMode = 3,
        PageOptions = 4,
        PageFileSystem = 5,
        PageViewFileSystem = 6,
        PageSectorScan = 7,
        PageViewSectors = 8,
        PageFinish = 9,
    };

    CWizardMode_Main();

    CWizardMode_Step0 Step0;
    CWizardMode_Step1 Step1;
    CWizardMode_Step2 Step2;
    CWizardMode_Step3 Step3;
    CWizardMode_Step4 Step4;
    CWizardMode_Step5 Step5;
    CWizardMode_Step6 Step6;
    CWizardMode_Step7 Step7;
    CWizardMode_Step8 Step8;
    CWizardMode_Finish Finish;

    // The exit's stop of the pass that the file-system or the scan page runs.
    void StopRunningPass();

    BEGIN_MSG_MAP(CWizardMode_Main)
        MESSAGE_HANDLER(WM_FS_ANALYSIS_DONE, OnFileSystemAnalysisDone)
        MESSAGE_HANDLER(WM_SECTOR_SCAN_DONE, OnSectorScanDone)
        MESSAGE_HANDLER(WM_START_RECOVERY, OnStartRecovery)
        MESSAGE_HANDLER(WM_CLEAR, OnClear)
        MESSAGE_HANDLER(WM_MEDIUM_CHANGED, OnMediumChanged)
        CHAIN_MSG_MAP(CWizardSheetImpl<CWizardMode_Main>)
    END_MSG_MAP()

private:
    LRESULT OnFileSystemAnalysisDone(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSectorScanDone(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnStartRecovery(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnClear(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMediumChanged(UINT, WPARAM, LPARAM, BOOL&);
    void MoveOnFrom(int page);
};
