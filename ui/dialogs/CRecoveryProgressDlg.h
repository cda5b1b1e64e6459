// "Recovering files...": follows a recovery job on a 250 ms timer (files done, the current file and its percent)
// and offers the recovered files at the end; Abort stops the job after its current chunk.
//
//   CRecoveryProgressDlg::RunRecovery(view, g_pComputer->Recovery);    // asks, starts the job, shows its progress
//   CRecoveryProgressDlg::RunTryOpen(view, g_pComputer->TryOpenRecovery);
// or, for a job already started:
//   CRecoveryProgressDlg dlg(&job); dlg.SetCloseWhenDone(0); dlg.DoModal(view);
#pragma once
#include "resources/resource.h"
#include "winlib/CDialogImpl.h"
#include <stdint.h>
#include <string>

class CRecovery;
class CTryOpenRecovery;
class CVolume;

// The two texts the timer writes ("%d of %d" and "%s [size: %I64d]"); tests make them fail as a fault would.
extern std::wstring (*g_pfnProgressCountText)(int done, int files);
extern std::wstring (*g_pfnProgressFileText)(const wchar_t* name, int64_t size);

class CRecoveryProgressDlg : public CDialogImpl<CRecoveryProgressDlg>
{
public:
    enum { IDD = IDD_RECOVERY_PROGRESS };
    enum { TimerId = 250, TimerMilliseconds = 250 };

    // job: the job shown (null: the one given as DoModal's parameter).
    explicit CRecoveryProgressDlg(CRecovery* job = nullptr);

    // 1: the dialog closes by itself (with 0) when the job ends; set before it runs.
    void SetCloseWhenDone(int flag) { CloseWhenDone = flag; }
    int CloseWhenDone;

    // Starts the recover job on the volume (null: the computer's current one) with the window answers to its
    // questions over owner (the target-drive warning and the probable sizes are asked now, on this thread), then
    // shows its progress modally. The dialog's result; -1 when the job did not start.
    static INT_PTR RunRecovery(HWND owner, CRecovery& job, CVolume* volume = nullptr);
    // The same for the try-to-open job; the dialog closes by itself when the file has been opened.
    static INT_PTR RunTryOpen(HWND owner, CTryOpenRecovery& job, CVolume* volume = nullptr);

    // Before a job is filled and started again: true when its thread has ended, waiting up to StopWaitMs for
    // one that is still stopping after an Abort (sent messages are answered meanwhile); false, with the user
    // told over owner, when it still runs.
    static bool WaitForStoppingJob(HWND owner, CRecovery& job);
    static DWORD StopWaitMs;

    // One step of the timer: the counts, the current file and the end of the job.
    void UpdateProgress();
    bool IsFinished() const { return m_Finished; }

    BEGIN_MSG_MAP(CRecoveryProgressDlg)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        COMMAND_ID_HANDLER(IDCANCEL, OnAbort)
        COMMAND_ID_HANDLER(IDOK, OnOK)
        COMMAND_ID_HANDLER(IDC_GO_TO_RECOVERED, OnGoToRecovered)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM lParam, BOOL&);
    LRESULT OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& bHandled);
    LRESULT OnAbort(WORD, WORD, HWND, BOOL&);
    LRESULT OnOK(WORD, WORD, HWND, BOOL&);
    LRESULT OnGoToRecovered(WORD, WORD, HWND, BOOL&);
    void ShowFinished();
    void Close(INT_PTR result);
    // The step's fault goes to the log once a dialog: the timer would repeat it four times a second.
    void LogFault(int step, const wchar_t* text);

    CRecovery* m_Job;
    bool m_Finished;
    int m_FaultsLogged;   // bit per step of UpdateProgress
};
