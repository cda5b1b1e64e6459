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
    AddStep(Step0, kTitleWelcome, true);
    AddStep(Step1, kTitleFirstStep + 0, true);
    AddStep(Step2, kTitleFirstStep + 1, true);
    AddStep(Step3, kTitleFirstStep + 2, true);
    AddStep(Step4, kTitleFirstStep + 3, true);
    AddStep(Step5, kTitleFirstStep + 4, true);
    AddStep(Step6, kTitleFirstStep + 5, true);
    AddStep(Step7, kTitleFirstStep + 6, true);
    AddStep(Step8, kTitleFirstStep + 7, true);
    AddStep(Finish, kTitleFirstStep + 8, true);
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
