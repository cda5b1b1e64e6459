// The sector-scan page: scans every sector of the current volume and shows the sectors, files and log as it goes.
#include "ui/wizards/CWizardMode_Step7.h"

LRESULT CWizardMode_Step7::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    NotifyPageInitialized();
    Refresh();
    AttachControls();
    ::SendMessageW(m_Bar, PBM_SETRANGE32, 0, 100);
    dialogtext::Register(L"Wizard.Step7", m_hWnd);
    Reset();
    bHandled = FALSE;
    return 1;
}

void CWizardMode_Step7::OnReset()
{
    ShowVolumeName();
    if (m_VolumeLabel.m_hWnd)
        ::InvalidateRect(m_VolumeLabel.m_hWnd, nullptr, TRUE);
    BarFinished = 0;
}

HANDLE CWizardMode_Step7::LaunchPass(CVolume* volume)
{
    // The whole drive, whatever the scan-mode page stored. The status first: a scan that ends at once leaves
    // its own status, not this one.
    InterlockedExchange(&volume->Status, VOL_STATUS_SECTOR_SCAN);
    return volume->StartSectorScan(0);
}

void CWizardMode_Step7::UpdateCounters()
{
    CVolume* volume = Volume();
    int64_t position = 0, end = 0;
    if (!ShowProgress(volume, volume ? (int)volume->ScanFilesFound : 0, position, end))
        return;
    int value = 0;
    if (!BarFinished && m_Bar && passdisplay::Percent(position, end, &value))
    {
        ::SendMessageW(m_Bar, PBM_SETPOS, value, 0);
        if (value == 100)
            BarFinished = 1;
    }
}

LRESULT CWizardMode_Step7::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
{
    if (wParam == ProgressTimer)
        UpdateCounters();
    else if (wParam == RefreshTimer)
        Refresh();
    else
        bHandled = FALSE;
    return 0;
}
