// The nine-step wizard's sector-scan page: the scan of the whole chosen volume, its progress and log.
#pragma once
#include "resources/WizardNineStepResources.h"
#include "ui/wizards/CWizardMode_ScanStep.h"

class CWizardMode_Step7 : public CWizardMode_ScanStep<CWizardMode_Step7>
{
public:
    enum { IDD = IDD_WIZARD9_SECTOR_SCAN };
    enum { IDC_VOLUME = 1275, IDC_POSITION = 1192, IDC_END = 1191 };
    static const LONG RunningStatus = VOL_STATUS_SECTOR_SCAN;
    static const UINT DoneMessage = WM_SECTOR_SCAN_DONE;

    // 1 once the bar has reached 100; it then stays until the page is reset.
    int BarFinished;

    CWizardMode_Step7() : BarFinished(0) {}

    HANDLE LaunchPass(CVolume* volume);
    void UpdateCounters();
    void OnReset();
    void StartTimers()
    {
        SetTimer(ProgressTimer, 250);
        SetTimer(RefreshTimer, 2000);
    }
    void StopTimers()
    {
        KillTimer(ProgressTimer);
        KillTimer(RefreshTimer);
    }

    BEGIN_MSG_MAP(CWizardMode_Step7)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        CHAIN_MSG_MAP(CWizardMode_ScanStep<CWizardMode_Step7>)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
};
