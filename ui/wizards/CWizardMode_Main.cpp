// The nine-step wizard sheet: its pages and their titles, and the engine's notices routed to them.
#include "ui/wizards/CWizardMode_Main.h"
#include "engine/computer/CLocalComputer.h"

namespace
{
// The pages' header titles: "Welcome!", then "Step 1 of 9: Select drive" to "Step 9 of 9: Recovery completed".
const UINT kTitleWelcome = 142;
const UINT kTitleFirstStep = 144;
}

CWizardMode_Main::CWizardMode_Main()
{
    Step0.SetHeader(kTitleWelcome, true);
    Step1.SetHeader(kTitleFirstStep + 0, true);
    Step2.SetHeader(kTitleFirstStep + 1, true);
    Step3.SetHeader(kTitleFirstStep + 2, true);
    Step4.SetHeader(kTitleFirstStep + 3, true);
    Step5.SetHeader(kTitleFirstStep + 4, true);
    Step6.SetHeader(kTitleFirstStep + 5, true);
    Step7.SetHeader(kTitleFirstStep + 6, true);
    Step8.SetHeader(kTitleFirstStep + 7, true);
    Finish.SetHeader(kTitleFirstStep + 8, true);
    AddPage(Step0);
    AddPage(Step1);
    AddPage(Step2);
    AddPage(Step3);
    AddPage(Step4);
    AddPage(Step5);
    AddPage(Step6);
    AddPage(Step7);
    AddPage(Step8);
    AddPage(Finish);
}

void CWizardMode_Main::StopRunningPass()
{
    if (Step5.IsRunning() || Step7.IsRunning())
        CApp::StopPassOnExit(g_pComputer, CWizardMode_Step5::Volume());
}

void CWizardMode_Main::MoveOnFrom(int page)
{
    if (CurrentIndex() == page)
        wizardpage::MoveToPage(m_hWnd, page + 1);
}

LRESULT CWizardMode_Main::OnFileSystemAnalysisDone(UINT, WPARAM, LPARAM, BOOL&)
{
    if (!Exiting && Step5.OnPassDone())
        MoveOnFrom(PageFileSystem);
    return 0;
}

LRESULT CWizardMode_Main::OnSectorScanDone(UINT, WPARAM, LPARAM, BOOL&)
{
    if (!Exiting && Step7.OnPassDone())
        MoveOnFrom(PageSectorScan);
    return 0;
}

LRESULT CWizardMode_Main::OnStartRecovery(UINT, WPARAM, LPARAM, BOOL&)
{
    int page = CurrentIndex();
    CVolumeExploreView* view = page == PageViewFileSystem ? &Step6.View : page == PageViewSectors ? &Step8.View : nullptr;
    if (view && view->m_hWnd)
        view->PostMessage(WM_START_RECOVERY, 0, 0);
    return 0;
}

LRESULT CWizardMode_Main::OnClear(UINT, WPARAM, LPARAM, BOOL&)
{
    Step5.Reset();
    Step7.Reset();
    return 0;
}

LRESULT CWizardMode_Main::OnMediumChanged(UINT, WPARAM, LPARAM, BOOL&)
{
    // The list is being rebuilt for the change; the drive page fills its tree once it is done.
    if (CurrentIndex() == PageDrive)
        Step1.RefillWhenListSettled();
    return 0;
}
