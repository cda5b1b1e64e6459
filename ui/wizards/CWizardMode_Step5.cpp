// The file-system page: starts the walk on the current volume and shows its records, files and log as it goes.
#include "ui/wizards/CWizardMode_Step5.h"
#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "resources/resource.h"

namespace
{
const UINT kTextStartAgain = 223;  // "You are not allowed to change options after recovery is started..."
const UINT kTextConfirmation = 157;
}

LRESULT CWizardMode_Step5::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    NotifyPageInitialized();
    if (CSettings* settings = HostSettings())
        ::CheckDlgButton(m_hWnd, scanstep::IDC_SHOW_NAMES, settings->ShowFileNames ? BST_CHECKED : BST_UNCHECKED);
    Refresh();
    AttachControls();
    dialogtext::Register(L"Wizard.Step5", m_hWnd);
    Reset();
    bHandled = FALSE;
    return 1;
}

void CWizardMode_Step5::OnReset()
{
    BarActive = 1;
    ::SendMessageW(m_Bar, PBM_SETRANGE32, 0, 99);
    ::SendMessageW(m_Bar, PBM_SETSTEP, 1, 0);
    LONG_PTR style = ::GetWindowLongPtrW(m_Bar, GWL_STYLE);
    ::SetWindowLongPtrW(m_Bar, GWL_STYLE, style | PBS_SMOOTH);
    // The drive page resets the page before it hands over the next drive: whether that one's walk has a known
    // end is for its pass to show, not the drive analysed before.
    passdisplay::SetMarquee(m_Bar, false);
}

HANDLE CWizardMode_Step5::LaunchPass(CVolume* volume)
{
    // The wizard walks to the sector scan itself: the engine must not chain it, nor take other volumes.
    if (CSettings* settings = HostSettings())
    {
        InterlockedExchange(&settings->ScanSectorsAfterAnalysis, 0);
        settings->AnalyseQueuedVolumes = 0;
    }
    InterlockedExchange(&volume->Status, VOL_STATUS_FS_ANALYSIS);
    return volume->StartFileSystemAnalysis();
}

void CWizardMode_Step5::UpdateCounters()
{
    CVolume* volume = Volume();
    int64_t position = 0, end = 0;
    if (!ShowProgress(volume, volume ? (int)volume->FilesFound : 0, position, end))
        return;
    SetCounter(scanstep::IDC_ERRORS, (int)volume->ReadErrors);
    if (!m_Bar)
        return;
    LONG status = volume->Status;
    if (status == VOL_STATUS_READY && BarActive)
    {
        BarActive = 0;
        passdisplay::SetMarquee(m_Bar, false);
        ::SendMessageW(m_Bar, PBM_SETRANGE32, 0, 100);
        ::SendMessageW(m_Bar, PBM_SETPOS, 100, 0);
    }
    else if (status == RunningStatus)
    {
        passdisplay::ShowFileSystemPass(m_Bar, volume, position, end);
        BarActive = 1;
    }
}

LRESULT CWizardMode_Step5::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
{
    if (wParam != UpdateTimer)
    {
        bHandled = FALSE;
        return 0;
    }
    UpdateCounters();
    // The buttons follow the pass's end even when its notice went elsewhere.
    Refresh();
    return 0;
}

LRESULT CWizardMode_Step5::OnShowNames(WORD, WORD, HWND, BOOL&)
{
    if (CSettings* settings = HostSettings())
        settings->ShowFileNames = ::IsDlgButtonChecked(m_hWnd, scanstep::IDC_SHOW_NAMES) == BST_CHECKED ? 1 : 0;
    return 0;
}

int CWizardMode_Step5::OnWizardBack()
{
    if (!g_pfnMessageBoxW || g_pfnMessageBoxW(m_hWnd, GetLangString(kTextStartAgain), GetLangString(kTextConfirmation),
                                              MB_ICONQUESTION | MB_YESNO) != IDYES)
        return -1;
    AutoStart = 1;
    return IDD_WIZARD_SELECT_DISK;
}
