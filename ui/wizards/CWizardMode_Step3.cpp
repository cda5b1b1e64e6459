// The scan-mode page: the radio group over CSettings::SectorScanMode.
#include "ui/wizards/CWizardMode_Step3.h"
#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "ui/dialogs/DialogText.h"
#include "winlib/CWinDataExchange.h"

LRESULT CWizardMode_Step3::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    NotifyPageInitialized();
    // The stored mode is the button's place in the group, counted from IDC_ENTIRE_DRIVE: 1 checks
    // free space only.
    if (CSettings* settings = HostSettings())
        winlib::SetRadioGroup(m_hWnd, IDC_ENTIRE_DRIVE, settings->SectorScanMode);
    dialogtext::Register(L"Wizard.Step3", m_hWnd);
    // Left unhandled so that the chained base map sees WM_INITDIALOG too.
    bHandled = FALSE;
    return 1;
}

int CWizardMode_Step3::OnWizardNext()
{
    int mode = winlib::GetRadioGroup(m_hWnd, IDC_ENTIRE_DRIVE);
    CSettings* settings = HostSettings();
    // A negative result, no choice, keeps the stored mode.
    if (settings && mode >= 0)
        settings->SectorScanMode = mode;
    return 0;
}
