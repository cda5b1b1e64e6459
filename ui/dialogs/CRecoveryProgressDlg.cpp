// "Recovering files...": follows a recovery job on a 250 ms timer (files done, the current file and its percent)
// and offers the recovered files at the end; Abort stops the job after its current chunk.
#include "ui/dialogs/CRecoveryProgressDlg.h"
#include "app/CApp.h"
#include "engine/base/StringIds.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFoundItems.h"
#include "engine/recovery/CTryOpenRecovery.h"
#include "ui/controls/ShownName.h"
#include "ui/dialogs/CRecoveryQuestions.h"
#include "ui/dialogs/DialogText.h"
#include "winlib/CThreadEndNotice.h"
#include <commctrl.h>

using namespace dialogtext;

namespace
{
std::wstring CountText(int done, int files)
{
    return Format(IDS_FILES_OF_TOTAL, L"%d of %d", done, files);
}

std::wstring FileText(const wchar_t* name, int64_t size)
{
    return Format(266, L"%s [size: %I64d]", name, size);
}

// The job's questions are answered over owner while it starts; what the job had before comes back after.
class CQuestionsInForce
{
public:
    CQuestionsInForce(CRecovery& job, HWND owner) : m_Job(job), m_Before(job.Questions), m_Questions(owner)
    {
        job.Questions = &m_Questions;
    }
    ~CQuestionsInForce() { m_Job.Questions = m_Before; }

private:
    CRecovery& m_Job;
    IRecoveryQuestions* m_Before;
    CRecoveryQuestions m_Questions;
};

INT_PTR ShowProgress(HWND owner, CRecovery& job, HANDLE thread, int closeWhenDone)
{
    if (thread == INVALID_HANDLE_VALUE || !thread)
        return -1;
    CRecoveryProgressDlg dialog(&job);
    dialog.SetCloseWhenDone(closeWhenDone);
    return dialog.DoModal(owner);
}

void SetBar(HWND bar, int range, int position)
{
    ::SendMessageW(bar, PBM_SETRANGE32, 0, range > 0 ? range : 1);
    ::SendMessageW(bar, PBM_SETPOS, position, 0);
}
}

std::wstring (*g_pfnProgressCountText)(int done, int files) = CountText;
std::wstring (*g_pfnProgressFileText)(const wchar_t* name, int64_t size) = FileText;

// An aborted job stops after the chunk in hand, which takes a moment; a failing drive can make it slow, and the
// window does not paint while it waits: after two seconds the user is told rather than left with a window that
// does not answer or a command that did nothing.
DWORD CRecoveryProgressDlg::StopWaitMs = 2000;

bool CRecoveryProgressDlg::WaitForStoppingJob(HWND owner, CRecovery& job)
{
    if (!IsThreadRunning(job.Thread))
        return true;
    HCURSOR before = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    bool ended = CThreadEndNotice::WaitAnsweringSent(job.Thread, StopWaitMs);
    ::SetCursor(before);
    if (ended)
        return true;
    LogVolumeError(IDS_RECOVERY_STILL_STOPPING, L"The last recovery is still stopping. Please try again in a moment.");
    if (g_pfnMessageBoxW)
        g_pfnMessageBoxW(owner, Format(IDS_RECOVERY_STILL_STOPPING,
                                       L"The last recovery is still stopping. Please try again in a moment.").c_str(),
                         GetLangString(283), MB_ICONWARNING | MB_OK);
    return false;
}

INT_PTR CRecoveryProgressDlg::RunRecovery(HWND owner, CRecovery& job, CVolume* volume)
{
    HANDLE thread;
    {
        CQuestionsInForce questions(job, owner);
        thread = job.Start(volume);
    }
    return ShowProgress(owner, job, thread, 0);
}

INT_PTR CRecoveryProgressDlg::RunTryOpen(HWND owner, CTryOpenRecovery& job, CVolume* volume)
{
    HANDLE thread;
    {
        CQuestionsInForce questions(job, owner);
        thread = job.StartAndOpen(volume);
    }
    return ShowProgress(owner, job, thread, 1);
}

CRecoveryProgressDlg::CRecoveryProgressDlg(CRecovery* job)
    : CloseWhenDone(0), m_Job(job), m_Finished(false), m_FaultsLogged(0)
{
}

LRESULT CRecoveryProgressDlg::OnInitDialog(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    if (lParam)
        m_Job = (CRecovery*)lParam;
    CenterWindow(GetParent());
    int files = m_Job ? m_Job->Files.GetCount() : 0;
    SetBar(GetDlgItem(IDC_TOTAL_PROGRESS), files, 0);
    SetBar(GetDlgItem(IDC_FILE_PROGRESS), 100, 0);
    Register(L"RecoveryProgressDialog", m_hWnd);
    UpdateProgress();
    if (!m_Finished)
        SetTimer(TimerId, TimerMilliseconds);
    return TRUE;
}

LRESULT CRecoveryProgressDlg::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
{
    if (wParam != TimerId)
    {
        bHandled = FALSE;
        return 0;
    }
    UpdateProgress();
    return 0;
}

void CRecoveryProgressDlg::LogFault(int step, const wchar_t* text)
{
    if (m_FaultsLogged & (1 << step))
        return;
    m_FaultsLogged |= 1 << step;
    LogVolumeError(0, text);
}

void CRecoveryProgressDlg::UpdateProgress()
{
    if (m_Finished || !m_hWnd)
        return;
    if (!m_Job)
    {
        ShowFinished();
        return;
    }
    int files = m_Job->Files.GetCount();
    // Current passes the last index once the last file is done.
    LONG current = m_Job->Current;
    int done = current < 0 ? 0 : (current > files ? files : (int)current);
    try
    {
        SetDlgItemText(IDC_TOTAL_COUNT, g_pfnProgressCountText(done, files).c_str());
        ::SendMessageW(GetDlgItem(IDC_TOTAL_PROGRESS), PBM_SETPOS, done, 0);
    }
    catch (...)
    {
        LogFault(1, L"RecoveryDlg::UpdateProgress exept1");
    }

    try
    {
        std::wstring currentFile;
        int percent = 100;
        CFoundItem* item = done < files ? m_Job->Files.GetAt(done) : nullptr;
        CVolume* volume = m_Job->Volume;
        if (item && volume && volume->FoundItems)
        {
            // The store's record, copied under its lock: the name can change while an analysis runs.
            CFoundItem copy;
            wchar_t name[FOUND_ITEM_NAME_MAX + 1];
            if (volume->FoundItems->CopyItem(item, &copy, name, FOUND_ITEM_NAME_MAX + 1))
            {
                currentFile = g_pfnProgressFileText(ShownName(copy.Name).c_str(), copy.Size);
                LONG progress = m_Job->Progress;
                percent = progress < 0 ? 0 : (progress > 100 ? 100 : (int)progress);
            }
        }
        SetDlgItemText(IDC_CURRENT_FILE, currentFile.c_str());
        ::SendMessageW(GetDlgItem(IDC_FILE_PROGRESS), PBM_SETPOS, percent, 0);
    }
    catch (...)
    {
        LogFault(2, L"RecoveryDlg::UpdateProgress exept2");
    }

    HANDLE thread = m_Job->Thread;
    if (thread == INVALID_HANDLE_VALUE || !thread || ::WaitForSingleObject(thread, 0) != WAIT_TIMEOUT)
        ShowFinished();
}

// The end tells what the job made of its files and, when it stopped early or wrote nothing, why; the bars show
// how far it came, and the written files are offered only when there are some.
void CRecoveryProgressDlg::ShowFinished()
{
    m_Finished = true;
    KillTimer(TimerId);
    if (m_Job)
        m_Job->Cancel();
    CRecoveryCounts counts = {};
    if (m_Job)
        counts = m_Job->GetCounts();
    bool written = counts.Whole + counts.Partial > 0;
    // A file to open was written: its program shows the outcome, or, when it was not handed to one, the user is
    // told why. Otherwise the user reads why nothing opened.
    if (CloseWhenDone && written)
    {
        std::wstring refusal = m_Job ? m_Job->GetOpenRefusal() : std::wstring();
        if (!refusal.empty() && g_pfnMessageBoxW)
            g_pfnMessageBoxW(m_hWnd, refusal.c_str(), GetLangString(283), MB_ICONWARNING | MB_OK);
        Close(0);
        return;
    }
    int files = m_Job ? m_Job->Files.GetCount() : 0;
    LONG current = m_Job ? m_Job->Current : 0;
    int done = current < 0 ? 0 : (current > files ? files : (int)current);
    SetDlgItemText(IDC_TOTAL_COUNT, CountText(done, files).c_str());
    SetDlgItemText(IDC_CURRENT_FILE, L"");
    SetBar(GetDlgItem(IDC_TOTAL_PROGRESS), files, done);
    ::SendMessageW(GetDlgItem(IDC_FILE_PROGRESS), PBM_SETPOS, done == files ? 100 : 0, 0);
    std::wstring outcome = RecoveryCountsText(counts);
    std::wstring reason = RecoveryReasonText(counts.Reason);
    if (!reason.empty())
        outcome += L"\r\n" + reason;
    SetDlgItemText(IDC_RECOVERY_OUTCOME, outcome.c_str());
    const int currentFileControls[] = {IDC_CURRENT_FILE_TEXT, IDC_CURRENT_FILE, IDC_FILE_PROGRESS};
    for (int id : currentFileControls)
        ::ShowWindow(GetDlgItem(id), SW_HIDE);
    ::ShowWindow(GetDlgItem(IDC_RECOVERY_OUTCOME), SW_SHOW);
    ::ShowWindow(GetDlgItem(IDCANCEL), SW_HIDE);
    ::ShowWindow(GetDlgItem(IDOK), SW_SHOW);
    ::ShowWindow(GetDlgItem(IDC_GO_TO_RECOVERED), written ? SW_SHOW : SW_HIDE);
    SendMessage(DM_SETDEFID, IDOK, 0);
    ::SetFocus(GetDlgItem(IDOK));
}

void CRecoveryProgressDlg::Close(INT_PTR result)
{
    // The job stops after the chunk in hand; the dialog does not wait for its thread.
    if (m_Job)
        m_Job->Cancel();
    KillTimer(TimerId);
    EndDialog(result);
}

LRESULT CRecoveryProgressDlg::OnAbort(WORD, WORD, HWND, BOOL&)
{
    CSettings* settings = HostSettings();
    if (!m_Finished && settings && settings->ConfirmRecoveryAbort && g_pfnMessageBoxW &&
        g_pfnMessageBoxW(m_hWnd, GetLangString(217), GetLangString(157), MB_ICONQUESTION | MB_YESNO) != IDYES)
        return 0;
    Close(IDCANCEL);
    return 0;
}

LRESULT CRecoveryProgressDlg::OnOK(WORD, WORD, HWND, BOOL&)
{
    // OK exists only at the end; Enter while the job runs must not stop it unasked.
    if (!m_Finished)
        return 0;
    Close(IDOK);
    return 0;
}

LRESULT CRecoveryProgressDlg::OnGoToRecovered(WORD, WORD, HWND, BOOL&)
{
    if (g_pApp)
        g_pApp->OpenTargetFolder();
    Close(0);
    return 0;
}
