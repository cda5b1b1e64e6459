// The analysis page: runs the file-system pass and then the sector scan on the volume the drive page chose, with
// their progress, the found count, the log, Skip (ends the file-system pass early) and Stop (ends the scan).
//
// The page chains the two passes itself: the sheet hands it WM_FS_ANALYSIS_DONE and WM_SECTOR_SCAN_DONE, and it
// acts on them only while the pass they end is one it started. Stopping is cooperative: Skip and Stop ask the
// pass to end, and the page goes on (to the scan, or to idle) only once the volume's work thread has ended, so
// each pass ends with exactly one completion and no pass ever starts while another still runs. While a pass or
// its winding down lasts the wizard's buttons are off, so nothing can empty the store under it.
#pragma once
#include "resources/resource.h"
#include "ui/controls/CLabel.h"
#include "ui/wizards/CWizardPageImpl.h"
#include "winlib/CThreadEndNotice.h"

#include "engine/device/CVolume.h"

#include <functional>

class CWizardMode_Analysing : public CWizardPageImpl<CWizardMode_Analysing>
{
public:
    enum { IDD = IDD_WIZARD_ANALYSING };
    enum { ProgressTimer = 250, RefreshTimer = 2000 };
    // The longest the page waits for an ended pass's thread to return before it lets a timer tick try again.
    // (The waits are a notice of the thread's end: the page paints and its timers tick meanwhile.)
    enum { ThreadEndWaitMs = 2000 };
    // What the page is running: the pass it started and has not seen the end of.
    enum Pass { PassNone = 0, PassFileSystem = 1, PassSectorScan = 2 };

    CWizardMode_Analysing();
    ~CWizardMode_Analysing();

    // 1: the analysis starts the next time the page becomes current.
    int StartPending;
    // 1 while a progress bar has been driven by a running pass.
    int ProgressShown;

    // The page made ready for a new analysis of the current volume (also on the sheet's WM_CLEAR).
    void Reset();
    void StartFileSystemAnalysis();
    // The engine's WM_FS_ANALYSIS_DONE: once the pass's thread has ended, the sector scan starts.
    void OnFileSystemAnalysisDone();
    void StartSectorScan();
    // The engine's WM_SECTOR_SCAN_DONE for the volume: the analysis ends and the sheet moves one page on.
    void OnSectorScanDone(CVolume* volume);
    // Skip and Stop as their buttons do them.
    void Skip();
    void Stop();
    void Refresh();
    void UpdateProgress();

    // Run at the start of every progress tick, before it looks at the pass; empty in the program. Tests hold the
    // tick there to let a pass end while a tick is being handled.
    std::function<void()> BeforeTick;

    Pass RunningPass() const { return m_Pass; }
    // A pass runs or winds down: the page's own, or the volume's work thread or scan.
    bool IsBusy() const;
    // The volume analysed: the computer's current one, or the one the running pass was started on.
    CVolume* Volume() const;

    BEGIN_DLGRESIZE_MAP(CWizardMode_Analysing)
        DLGRESIZE_CONTROL(IDC_WIZ_FOUND_TEXT, DLSZ_MOVE_X)
        DLGRESIZE_CONTROL(IDC_WIZ_FOUND, DLSZ_MOVE_X)
        DLGRESIZE_CONTROL(IDC_WIZ_ERRORS_TEXT, DLSZ_MOVE_X)
        DLGRESIZE_CONTROL(IDC_WIZ_ERRORS, DLSZ_MOVE_X)
        DLGRESIZE_CONTROL(IDC_WIZ_NEXT_HINT, DLSZ_MOVE_Y)
        DLGRESIZE_CONTROL(IDC_WIZ_LOG, DLSZ_SIZE_X | DLSZ_SIZE_Y)
        DLGRESIZE_CONTROL(IDC_WIZ_FS_PROGRESS, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(IDC_WIZ_SECTORS_PROGRESS, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(IDC_WIZ_STOP, DLSZ_MOVE_X)
        DLGRESIZE_CONTROL(IDC_WIZ_SKIP, DLSZ_MOVE_X)
        DLGRESIZE_CONTROL(IDC_WIZ_LINE_TOP, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(IDC_WIZ_LINE_LOG, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(IDC_WIZ_STATUS_TEXT, DLSZ_MOVE_X | DLSZ_MOVE_Y)
        DLGRESIZE_CONTROL(IDC_WIZ_STATUS, DLSZ_MOVE_X | DLSZ_MOVE_Y)
    END_DLGRESIZE_MAP()

    BEGIN_MSG_MAP(CWizardMode_Analysing)
        MESSAGE_HANDLER(WM_LOG_LINE, OnLogLine)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_THREAD_ENDED, OnWorkThreadEnded)
        COMMAND_ID_HANDLER(IDC_WIZ_SKIP, OnSkip)
        COMMAND_ID_HANDLER(IDC_WIZ_STOP, OnStop)
        CHAIN_MSG_MAP(CWizardPageImpl<CWizardMode_Analysing>)
    END_MSG_MAP()

    BOOL OnSetActive() override;
    BOOL OnKillActive() override;

private:
    LRESULT OnLogLine(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSkip(WORD, WORD, HWND, BOOL&);
    LRESULT OnStop(WORD, WORD, HWND, BOOL&);
    LRESULT OnWorkThreadEnded(UINT, WPARAM wParam, LPARAM, BOOL&);

    // What the 250 ms tick does besides the figures: the passes' ends that wait for their thread.
    void Tick();
    // After the file-system pass: the scan starts once the pass's thread has ended.
    void ContinueAfterFileSystemPass();
    // After Stop: idle once the scan's threads have ended.
    void FinishStop();
    // True when the volume's work thread does not run; otherwise the page hears of its end (or of ms passing) by
    // the notice, and false.
    bool WorkThreadEnded(DWORD ms);
    // After the scan's completion, once its thread has ended: the analysis ends and the sheet moves on.
    void FinishSectorScan();
    bool CanStartPass(CVolume* volume);
    // The volume's count of completed passes of the kind.
    static LONG CompletionsOf(CVolume* volume, Pass pass);
    // The running pass has counted its completion (the count moved on since the pass began).
    bool PassCompleted() const;
    void BeginPass(Pass pass, CVolume* volume);
    void EndPass();
    void ShowVolumeName();
    void ShowBusy(bool busy);
    void StartTimers();
    void ShowFullBar(HWND bar);

    CLabel m_VolumeLabel;
    CLabel m_FoundCaption;
    CLabel m_FoundCount;
    HWND m_FileSystemBar;
    HWND m_SectorBar;
    HWND m_Log;
    Pass m_Pass;
    CVolumeUseHold m_PassVolume;   // held in use from a pass's start to its end
    bool m_FileSystemDone;   // the running file-system pass posted its completion
    bool m_Skipping;
    bool m_ScanWaitsForWalk;  // the walk's thread had not ended when its completion came: the tick tries again
    bool m_Stopping;
    bool m_ScanDoneWaits;     // the scan's completion came; its thread's end is awaited
    LONG m_CompletionsAtStart;  // the volume's count of completions of the running pass's kind when it began
    CThreadEndNotice m_WorkEnd;
    // Between set-active and kill-active (while the sheet still names the page it leaves as its current one).
    bool m_Active;
};
