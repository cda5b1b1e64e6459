// The four-step wizard sheet: its pages and their titles, and the engine's notices routed to them.
#include "ui/wizards/CWizardMode_Main2.h"
#include "engine/base/StringIds.h"
#include "engine/computer/CLocalComputer.h"

CWizardMode_Main2::CWizardMode_Main2()
{
    AddStep(SelectDisk, IDS_WIZARD4_STEP1, false);
    AddStep(ScanParam, IDS_WIZARD4_STEP2, true);
    AddStep(Analysing, IDS_WIZARD4_STEP3, true);
    AddStep(ExploreFoundFiles, IDS_WIZARD4_STEP4, true);
    AddStep(Finish, IDS_WIZARD4_FINISH, true);
}

void CWizardMode_Main2::StopRunningPass()
{
    if (Analysing.IsBusy())
        CApp::StopPassOnExit(g_pComputer, Analysing.Volume());
}

LRESULT CWizardMode_Main2::OnFileSystemAnalysisDone(UINT, WPARAM, LPARAM, BOOL&)
{
    if (!Exiting)
        Analysing.OnFileSystemAnalysisDone();
    return 0;
}

LRESULT CWizardMode_Main2::OnSectorScanDone(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    if (!Exiting)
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
