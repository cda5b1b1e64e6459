// The analysis page: both passes on the chosen volume, their progress and log, Skip and Stop.
#include "ui/wizards/CWizardMode_Analysing.h"
#include "app/CApp.h"
#include "engine/base/CLog.h"
#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "engine/base/StringIds.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"
#include "engine/scan/CSectorScan.h"
#include "ui/controls/PassDisplay.h"
#include "ui/dialogs/DialogText.h"
#include <commctrl.h>

using namespace dialogtext;

namespace
{
const UINT kTextAborted = 57113;  // "Operation aborted. Incomplete drive analysis!"
const COLORREF kCountColour = RGB(200, 50, 50);
}

CWizardMode_Analysing::CWizardMode_Analysing()
    : StartPending(1), ProgressShown(0), m_FileSystemBar(nullptr), m_SectorBar(nullptr), m_Log(nullptr),
      m_Pass(PassNone), m_FileSystemDone(false), m_Skipping(false), m_ScanWaitsForWalk(false), m_Stopping(false),
      m_ScanDoneWaits(false), m_CompletionsAtStart(0), m_Active(false)
{
}

CWizardMode_Analysing::~CWizardMode_Analysing()
{
}

CVolume* CWizardMode_Analysing::Volume() const
{
    if (CVolume* volume = m_PassVolume.Get())
        return volume;
    return g_pComputer ? g_pComputer->CurrentVolume : nullptr;
}

bool CWizardMode_Analysing::IsBusy() const
{
    // The page's own pass, or an analysis by the computer's one rule (the page's pass volume is the current one).
    return m_Pass != PassNone || (g_pComputer && g_pComputer->IsAnalysisRunning());
}

LRESULT CWizardMode_Analysing::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    NotifyPageInitialized();
    m_FileSystemBar = GetDlgItem(IDC_WIZ_FS_PROGRESS);
    m_SectorBar = GetDlgItem(IDC_WIZ_SECTORS_PROGRESS);
    ::SendMessageW(m_FileSystemBar, PBM_SETRANGE32, 0, 100);
    ::SendMessageW(m_SectorBar, PBM_SETRANGE32, 0, 100);
    m_VolumeLabel.SubclassWindow(GetDlgItem(IDC_WIZ_VOLUME));
    m_VolumeLabel.SetBold(true);
    m_FoundCaption.SubclassWindow(GetDlgItem(IDC_WIZ_FOUND_TEXT));
    m_FoundCaption.SetBold(true);
    m_FoundCount.SubclassWindow(GetDlgItem(IDC_WIZ_FOUND));
    m_FoundCount.SetBold(true).SetTextColor(kCountColour);
    m_Log = GetDlgItem(IDC_WIZ_LOG);
    ::SendMessageW(m_Log, EM_LIMITTEXT, 0, 0);
    Register(L"Wizard.Step7", m_hWnd);
    Reset();
    Refresh();
    bHandled = FALSE;
    return 1;
}

void CWizardMode_Analysing::ShowVolumeName()
{
    CVolume* volume = Volume();
    m_VolumeLabel.SetBold(true);
    m_VolumeLabel.SetText(volume ? volume->GetDisplayName() : L"?:\\");
}

void CWizardMode_Analysing::Reset()
{
    if (!m_hWnd)
    {
        StartPending = 1;
        return;
    }
    ShowVolumeName();
    StartPending = 1;
    ProgressShown = 0;
    ::SetWindowTextW(m_Log, L"");
    ::SendMessageW(m_Log, EM_SETSEL, 0, -1);
    ::SendMessageW(m_Log, EM_REPLACESEL, FALSE, (LPARAM)L"");
    passdisplay::SetMarquee(m_FileSystemBar, false);
    ::SendMessageW(m_FileSystemBar, PBM_SETPOS, 0, 0);
    ::SendMessageW(m_SectorBar, PBM_SETPOS, 0, 0);
    SetDlgItemText(IDC_WIZ_FOUND, L"0");
    SetDlgItemText(IDC_WIZ_POSITION, L"0");
    SetDlgItemText(IDC_WIZ_END, L"0");
    SetDlgItemText(IDC_WIZ_ERRORS, L"0");
    ::EnableWindow(GetDlgItem(IDC_WIZ_SKIP), TRUE);
    ::EnableWindow(GetDlgItem(IDC_WIZ_STOP), FALSE);
}

void CWizardMode_Analysing::StartTimers()
{
    SetTimer(ProgressTimer, 250);
    SetTimer(RefreshTimer, 2000);
}

BOOL CWizardMode_Analysing::OnSetActive()
{
    m_Active = true;
    ForgetButtons();
    ShowVolumeName();
    if (g_pApp)
        g_pApp->SetLogWindow(m_hWnd);
    if (StartPending == 1)
        StartFileSystemAnalysis();
    StartTimers();
    Refresh();
    return TRUE;
}

BOOL CWizardMode_Analysing::OnKillActive()
{
    m_Active = false;
    KillTimer(ProgressTimer);
    KillTimer(RefreshTimer);
    return FALSE;
}

// --- the passes ---------------------------------------------------------------------------------------

bool CWizardMode_Analysing::CanStartPass(CVolume* volume)
{
    if (!volume)
        return false;
    // One pass at a time on a volume: a thread still winding down would share the device and the store.
    if (!IsThreadRunning(volume->WorkThread) && !volume->IsSectorScanBusy())
        return true;
    if (g_pLog)
        g_pLog->Add(Format(IDS_LOG_PASS_REFUSED, L"The analysis of %s did not start: a pass on the drive is still "
                                                 L"running.", volume->GetDisplayName()).c_str());
    return false;
}

LONG CWizardMode_Analysing::CompletionsOf(CVolume* volume, Pass pass)
{
    if (!volume)
        return 0;
    return CVolume::CompletionCount(pass == PassFileSystem ? volume->FileSystemCompletions
                                                           : volume->SectorScanCompletions);
}

bool CWizardMode_Analysing::PassCompleted() const
{
    return m_Pass != PassNone && CompletionsOf(m_PassVolume.Get(), m_Pass) != m_CompletionsAtStart;
}

void CWizardMode_Analysing::BeginPass(Pass pass, CVolume* volume)
{
    m_PassVolume.Set(volume);
    m_Pass = pass;
    // Before the pass's thread starts, so that only this pass's completion can move the count on.
    m_CompletionsAtStart = CompletionsOf(volume, pass);
    m_FileSystemDone = false;
    m_Skipping = false;
    m_ScanWaitsForWalk = false;
    m_Stopping = false;
    m_ScanDoneWaits = false;
    m_WorkEnd.Cancel();
}

void CWizardMode_Analysing::EndPass()
{
    m_Pass = PassNone;
    m_FileSystemDone = m_Skipping = m_ScanWaitsForWalk = m_Stopping = m_ScanDoneWaits = false;
    m_WorkEnd.Cancel();
    m_PassVolume.Release();
}

void CWizardMode_Analysing::StartFileSystemAnalysis()
{
    StartPending = 0;
    Refresh();
    CVolume* volume = g_pComputer ? g_pComputer->CurrentVolume : nullptr;
    if (!CanStartPass(volume))
    {
        Refresh();
        return;
    }
    // The page chains the two passes itself; the engine must not.
    if (CSettings* settings = HostSettings())
    {
        InterlockedExchange(&settings->ScanSectorsAfterAnalysis, 0);
        settings->AnalyseQueuedVolumes = 0;
    }
    BeginPass(PassFileSystem, volume);
    InterlockedExchange(&volume->Status, VOL_STATUS_FS_ANALYSIS);
    HANDLE thread = volume->StartFileSystemAnalysis();
    if (!thread || thread == INVALID_HANDLE_VALUE)
    {
        InterlockedExchange(&volume->Status, VOL_STATUS_READY);
        EndPass();
    }
    Refresh();
}

void CWizardMode_Analysing::OnFileSystemAnalysisDone()
{
    // Only the end of the pass this page started (its count moved on); one scan for it, however many notices come.
    if (m_Pass != PassFileSystem || m_FileSystemDone || !PassCompleted())
        return;
    m_FileSystemDone = true;
    ContinueAfterFileSystemPass();
}

bool CWizardMode_Analysing::WorkThreadEnded(DWORD ms)
{
    CVolume* volume = Volume();
    if (!volume)
        return true;
    HANDLE work = volume->WorkThread;
    if (!IsThreadRunning(work))
        return true;
    if (!m_WorkEnd.IsWatching() && !m_WorkEnd.Watch(work, ms, m_hWnd, WM_THREAD_ENDED))
        return !IsThreadRunning(volume->WorkThread);
    return false;
}

LRESULT CWizardMode_Analysing::OnWorkThreadEnded(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    if (!m_WorkEnd.Takes(wParam))
        return 0;
    if (m_Pass == PassFileSystem && m_FileSystemDone && m_ScanWaitsForWalk)
        ContinueAfterFileSystemPass();
    else if (m_Pass == PassSectorScan && m_ScanDoneWaits)
        FinishSectorScan();
    return 0;
}

void CWizardMode_Analysing::ContinueAfterFileSystemPass()
{
    CVolume* volume = Volume();
    if (!volume)
    {
        m_ScanWaitsForWalk = false;
        Refresh();
        return;
    }
    // The walk posts its completion just before its thread returns; the scan waits for that return, told of it
    // by the notice. On a loaded machine the return can take long: the page tries again at every tick too
    // instead of staying with no scan and nothing to move it on.
    if (!WorkThreadEnded(INFINITE))
    {
        m_ScanWaitsForWalk = true;
        StartTimers();
        Refresh();
        return;
    }
    m_ScanWaitsForWalk = false;
    if (g_pComputer)
        g_pComputer->StopAnalysis(volume, 1);
    ShowVolumeName();
    if (g_pApp)
        g_pApp->SetLogWindow(m_hWnd);
    StartSectorScan();
    StartTimers();
    Refresh();
}

void CWizardMode_Analysing::StartSectorScan()
{
    StartPending = 0;
    CVolume* volume = Volume();
    if (!CanStartPass(volume))
    {
        EndPass();
        Refresh();
        return;
    }
    BeginPass(PassSectorScan, volume);
    // Before the thread: a scan that ends at once must leave its own status, not this one.
    InterlockedExchange(&volume->Status, VOL_STATUS_SECTOR_SCAN);
    HANDLE thread = volume->StartSectorScan(0);
    if (!thread || thread == INVALID_HANDLE_VALUE)
    {
        InterlockedExchange(&volume->Status, VOL_STATUS_READY);
        EndPass();
    }
    ::EnableWindow(GetDlgItem(IDC_WIZ_STOP), FALSE);
    Refresh();
}

void CWizardMode_Analysing::OnSectorScanDone(CVolume* volume)
{
    // Only the end of the scan this page started, on its volume (its count moved on): a completion that comes after
    // the tick already finished the scan, or one of an earlier scan, finds another pass or none and does nothing.
    if (m_Pass != PassSectorScan || (volume && volume != m_PassVolume.Get()) || !PassCompleted())
        return;
    if (m_Stopping)
    {
        FinishStop();
        return;
    }
    // The scan's thread returns just after its completion: the analysis ends once it has, or after the
    // longest wait.
    m_ScanDoneWaits = true;
    if (!WorkThreadEnded(ThreadEndWaitMs))
    {
        Refresh();
        return;
    }
    FinishSectorScan();
}

void CWizardMode_Analysing::FinishSectorScan()
{
    m_WorkEnd.Cancel();
    if (g_pComputer && m_PassVolume.Get())
        g_pComputer->StopAnalysis(m_PassVolume.Get(), 1);
    EndPass();
    Refresh();
    HWND sheet = GetPropertySheet();
    if (wizardpage::CurrentIndex(sheet) == Index())
        wizardpage::MoveToPage(sheet, Index() + 1);
}

void CWizardMode_Analysing::Skip()
{
    if (m_Pass != PassFileSystem || m_FileSystemDone || m_Skipping)
        return;
    if (g_pLog)
        g_pLog->AddById(kTextAborted);
    // The walk ends at its next look at the flag and posts its completion; the scan follows as after a full walk.
    m_Skipping = true;
    SetHostScanRunning(0);
    Refresh();
}

void CWizardMode_Analysing::Stop()
{
    CVolume* volume = Volume();
    if (m_Pass != PassSectorScan || m_Stopping || !volume)
        return;
    if (g_pLog)
        g_pLog->AddById(kTextAborted);
    m_Stopping = true;
    // Asks the scan's threads to end; nothing here waits for them (the tick sees them gone).
    if (volume->SectorScan)
        volume->SectorScan->Stop();
    else
        SetHostScanRunning(0);
    Refresh();
}

void CWizardMode_Analysing::FinishStop()
{
    CVolume* volume = Volume();
    if (!volume)
    {
        EndPass();
        Refresh();
        return;
    }
    if (IsThreadRunning(volume->WorkThread) || volume->IsSectorScanBusy())
    {
        // A scan whose start had not yet seen the stop takes it again.
        if (volume->SectorScan)
            volume->SectorScan->Stop();
        Refresh();
        return;
    }
    if (g_pComputer)
        g_pComputer->StopAnalysis(volume, 1);
    EndPass();
    Refresh();
}

void CWizardMode_Analysing::Tick()
{
    if (BeforeTick)
        BeforeTick();
    CVolume* volume = Volume();
    if (!volume)
        return;
    switch (m_Pass)
    {
    case PassFileSystem:
        // A skip asked before the walk began is asked again: the walk sets the flag when it starts.
        if (m_Skipping && !m_FileSystemDone)
            SetHostScanRunning(0);
        if (!m_FileSystemDone && !IsThreadRunning(volume->WorkThread))
        {
            // The walk's thread is gone, but its completion may still be in the queue (the window thread can take
            // this tick between the post and the message). The count, read after the look at the thread, tells:
            // it goes up before the post and the thread ends after both. Moved on: the walk finished and the scan
            // follows as on its completion, which then finds the scan running and does nothing. Unchanged: the walk
            // ended without a completion (stopped before it began), and so does the pass.
            if (!PassCompleted())
            {
                EndPass();
                Refresh();
                break;
            }
            m_FileSystemDone = true;
        }
        if (m_FileSystemDone)
            ContinueAfterFileSystemPass();
        break;
    case PassSectorScan:
        if (m_Stopping)
            FinishStop();
        else if (m_ScanDoneWaits)
        {
            // The notice comes too; whichever sees the thread gone first ends the analysis.
            if (!IsThreadRunning(volume->WorkThread))
                FinishSectorScan();
        }
        else if (!IsThreadRunning(volume->WorkThread))
        {
            // As for the walk: with the count moved on the scan finished, and the analysis ends and the sheet moves
            // on here as on its completion (still queued, it then finds no pass and does nothing). Unchanged: the
            // scan ended without one (stopped from elsewhere), and so does the pass once its threads are gone.
            if (PassCompleted())
                FinishSectorScan();
            else if (!volume->IsSectorScanBusy())
            {
                EndPass();
                Refresh();
            }
        }
        break;
    default:
        break;
    }
}

// --- what the page shows ------------------------------------------------------------------------------

void CWizardMode_Analysing::ShowFullBar(HWND bar)
{
    passdisplay::SetMarquee(bar, false);
    ::SendMessageW(bar, PBM_SETRANGE32, 0, 100);
    ::SendMessageW(bar, PBM_SETPOS, 100, 0);
}

void CWizardMode_Analysing::ShowBusy(bool busy)
{
    passdisplay::ShowBusy(m_hWnd, IDC_WIZ_STATUS, busy);
}

void CWizardMode_Analysing::Refresh()
{
    if (!m_hWnd)
        return;
    HWND skip = GetDlgItem(IDC_WIZ_SKIP);
    HWND stop = GetDlgItem(IDC_WIZ_STOP);
    bool active = m_Active;
    UpdateProgress();
    if (m_Pass == PassSectorScan)
    {
        if (active)
            SetButtons(0);
        ShowBusy(true);
        ::EnableWindow(stop, !m_Stopping);
        ::EnableWindow(skip, FALSE);
        ShowFullBar(m_FileSystemBar);
        UpdateProgress();
    }
    else if (m_Pass == PassFileSystem)
    {
        if (active)
            SetButtons(0);
        ShowBusy(true);
        ::EnableWindow(stop, FALSE);
        ::EnableWindow(skip, !m_Skipping && !m_FileSystemDone);
        UpdateProgress();
    }
    else if (IsBusy())
    {
        // A pass of the volume that is not this page's, or one still winding down.
        if (active)
            SetButtons(0);
        ShowBusy(true);
        ::EnableWindow(stop, FALSE);
        ::EnableWindow(skip, FALSE);
    }
    else
    {
        ShowBusy(false);
        if (active)
            SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
        ::EnableWindow(stop, FALSE);
        ::EnableWindow(skip, StartPending == 1);
    }
}

void CWizardMode_Analysing::UpdateProgress()
{
    CVolume* volume = Volume();
    if (!volume || !m_hWnd)
        return;
    int64_t position = volume->ProgressPosition(-1);
    int64_t end = volume->ProgressEnd(-1);
    SetDlgItemText(IDC_WIZ_POSITION, Printf(L"%I64d", position).c_str());
    SetDlgItemText(IDC_WIZ_END, Printf(L"%I64d", end).c_str());
    m_FoundCount.SetText(Printf(L"%d", (int)(volume->FilesFound + volume->ScanFilesFound)).c_str());
    SetDlgItemText(IDC_WIZ_ERRORS, Printf(L"%d", (int)volume->ReadErrors).c_str());
    int percent = 0;
    if (m_Pass == PassFileSystem && !m_FileSystemDone)
    {
        ProgressShown = 1;
        passdisplay::ShowFileSystemPass(m_FileSystemBar, volume, position, end);
    }
    else if (m_Pass == PassSectorScan)
    {
        ProgressShown = 1;
        if (passdisplay::Percent(position, end, &percent))
            ::SendMessageW(m_SectorBar, PBM_SETPOS, percent, 0);
    }
    else if (ProgressShown == 1 && !IsBusy())
    {
        ProgressShown = 0;
        ShowFullBar(m_FileSystemBar);
        ShowFullBar(m_SectorBar);
    }
}

// --- messages -----------------------------------------------------------------------------------------

LRESULT CWizardMode_Analysing::OnLogLine(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    passdisplay::AppendLogLine(m_Log, (const wchar_t*)wParam);
    return 0;
}

LRESULT CWizardMode_Analysing::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
{
    if (wParam == ProgressTimer)
    {
        UpdateProgress();
        Tick();
        if (m_ScanWaitsForWalk && m_Pass == PassFileSystem && m_FileSystemDone)
            ContinueAfterFileSystemPass();
    }
    else if (wParam == RefreshTimer)
    {
        Refresh();
    }
    else
    {
        bHandled = FALSE;
    }
    return 0;
}

LRESULT CWizardMode_Analysing::OnSkip(WORD, WORD, HWND, BOOL&)
{
    Skip();
    return 0;
}

LRESULT CWizardMode_Analysing::OnStop(WORD, WORD, HWND, BOOL&)
{
    Stop();
    return 0;
}
