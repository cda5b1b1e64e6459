// The nine-step wizard's file-system page: the file-system pass on the chosen volume, its progress and log.
#pragma once
#include "resources/WizardNineStepResources.h"
#include "ui/wizards/CWizardMode_ScanStep.h"

class CWizardMode_Step5 : public CWizardMode_ScanStep<CWizardMode_Step5>
{
public:
    enum { IDD = IDD_WIZARD9_FILE_SYSTEM };
    enum { IDC_VOLUME = 1274, IDC_POSITION = 1174, IDC_END = 1175, UpdateTimer = 200 };
    static const LONG RunningStatus = VOL_STATUS_FS_ANALYSIS;
    static const UINT DoneMessage = WM_FS_ANALYSIS_DONE;

    // 1 while the bar shows a running pass.
    int BarActive;

    CWizardMode_Step5() : BarActive(1) {}

    HANDLE LaunchPass(CVolume* volume);
    void UpdateCounters();
    void OnReset();
    void StartTimers() { SetTimer(UpdateTimer, 200); }
    void StopTimers() { KillTimer(UpdateTimer); }

    BEGIN_MSG_MAP(CWizardMode_Step5)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        COMMAND_ID_HANDLER(scanstep::IDC_SHOW_NAMES, OnShowNames)
        CHAIN_MSG_MAP(CWizardMode_ScanStep<CWizardMode_Step5>)
    END_MSG_MAP()

    // Back: only after the user agrees to start again from the drive page.
    int OnWizardBack() override;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnShowNames(WORD, WORD, HWND, BOOL&);
};
