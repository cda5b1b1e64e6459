// What the nine-step wizard's two scan pages share: the pass they start on the analysed volume, its progress bar,
// counters and log, Start and Stop, and which completion notice moves the wizard on.
//
// A page's pass is its own from Start until its completion or Stop. Only a completion of the page's own pass that
// arrives while the page is current moves the wizard on: a pass stopped with Stop leaves the user on the page
// (a completion that follows a Stop is ignored), and completions left in the queue by an earlier pass are dropped
// when a new one starts. While the pass runs the page holds a use of the volume.
//
//   class CStep : public CWizardMode_ScanStep<CStep> {
//       static const LONG RunningStatus = VOL_STATUS_...;   // the volume's status while the pass runs
//       static const UINT DoneMessage = WM_..._DONE;         // the engine's completion notice
//       enum { IDC_VOLUME = ... };                          // the bold volume-name label
//       HANDLE LaunchPass(CVolume* volume);                 // starts the engine's pass, gives its thread
//       void UpdateCounters();  void OnReset();  void StartTimers();  void StopTimers();
//   };
#pragma once
#include "app/CApp.h"
#include "engine/base/CLog.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"
#include "ui/controls/CLabel.h"
#include "ui/controls/PassDisplay.h"
#include "ui/dialogs/DialogText.h"
#include "ui/wizards/CWizardPageImpl.h"
#include "winlib/CThreadEndNotice.h"
#include <commctrl.h>
#include <stdint.h>

namespace scanstep
{
enum
{
    IDC_PROGRESS = 1035,
    IDC_START = 1187,
    IDC_STOP = 1188,
    IDC_FOUND = 1172,
    IDC_ERRORS = 1173,
    IDC_STATUS = 1197,
    IDC_LOG = 1171,
    IDC_SHOW_NAMES = 1218,
    IDC_NEXT_HINT = 1182,
};

// Drops the completion notices of an earlier pass still queued for the sheet.
void DropQueued(HWND sheet, UINT message);
// Asks the volume's running pass to end (cooperatively: nothing waits here).
void AskToEnd(CVolume* volume);
// The pass of the volume, or its thread, still runs.
bool IsWorking(CVolume* volume);
}

template <class T>
class CWizardMode_ScanStep : public CWizardPageImpl<T>
{
public:
    enum { ProgressTimer = 250, RefreshTimer = 2000, EndWaitMs = 3000 };
    // 1: the pass starts by itself the next time the page becomes active.
    int AutoStart;

    CWizardMode_ScanStep() : AutoStart(1), m_Bar(nullptr), m_Log(nullptr), m_Running(false),
                            m_Activating(false), m_Ending(EndingNone)
    {
    }

    // The volume the pages work on: the computer's current one.
    static CVolume* Volume() { return g_pComputer ? g_pComputer->CurrentVolume : nullptr; }
    // The page's own pass runs (started here, neither completed nor stopped).
    bool IsRunning() const { return m_Running; }
    // A stopped or completed pass's thread is being waited for (the analysis ends when it has).
    bool IsEnding() const { return m_Ending != EndingNone; }
    bool IsCurrent() const
    {
        // While it is being made current the sheet may still name the page it leaves.
        return this->m_hWnd && (m_Activating || wizardpage::CurrentIndex(this->GetPropertySheet()) == this->Index());
    }

    void Start()
    {
        AutoStart = 0;
        Refresh();
        CVolume* volume = Volume();
        // A pass still winding down (stopped a moment ago) keeps its volume: Start can be pressed again later.
        if (!volume || m_Running || m_Ending != EndingNone || scanstep::IsWorking(volume))
        {
            Refresh();
            return;
        }
        scanstep::DropQueued(this->GetPropertySheet(), T::DoneMessage);
        m_Volume.Set(volume);
        m_Running = true;
        HANDLE thread = static_cast<T*>(this)->LaunchPass(volume);
        if (!thread || thread == INVALID_HANDLE_VALUE)
        {
            InterlockedExchange(&volume->Status, VOL_STATUS_READY);
            m_Running = false;
            m_Volume.Release();
        }
        Refresh();
    }

    // The pass is asked to end; the analysis ends once its thread has (or after EndWaitMs), the page painting and
    // answering meanwhile.
    void Stop()
    {
        if (m_Ending == EndingStop)
            return;
        if (g_pLog)
            g_pLog->AddById(kTextAborted);
        CVolume* volume = m_Volume.Get() ? m_Volume.Get() : Volume();
        // The pass is no longer the page's: whatever completion it still posts moves nothing.
        m_Running = false;
        scanstep::AskToEnd(volume);
        // Held until the analysis has ended.
        m_Volume.Set(volume);
        if (!AwaitThreadEnd(volume, EndingStop))
            FinishStop();
    }

    // The sheet's completion notice: true (the sheet moves one page on) only for the page's own pass while the
    // page is current; the analysis of the current volume is ended either way when the pass was the page's. A
    // pass whose thread still runs is asked to end and the notice is taken again once the thread has ended.
    bool OnPassDone()
    {
        if (!m_Running)
            return false;
        CVolume* volume = m_Volume.Get();
        if (m_Ending != EndingPassDone && volume && scanstep::IsWorking(volume))
        {
            scanstep::AskToEnd(volume);
            if (AwaitThreadEnd(volume, EndingPassDone))
                return false;
        }
        m_Ending = EndingNone;
        m_End.Cancel();
        m_Running = false;
        if (g_pComputer)
            g_pComputer->StopAnalysis(g_pComputer->CurrentVolume, 0);
        m_Volume.Release();
        static_cast<T*>(this)->Refresh();
        return IsCurrent();
    }

    void Reset()
    {
        AutoStart = 1;
        if (m_Log)
            ::SetWindowTextW(m_Log, L"");
        static_cast<T*>(this)->OnReset();
    }

    // Counters, status text, Start, Stop and (while the page is current) the wizard's buttons.
    void Refresh()
    {
        if (!this->m_hWnd)
            return;
        T* self = static_cast<T*>(this);
        self->UpdateCounters();
        CVolume* volume = Volume();
        bool runs = volume && volume->Status == T::RunningStatus;
        if (IsCurrent())
            this->SetButtons(runs ? 0 : PSWIZB_BACK | PSWIZB_NEXT);
        passdisplay::ShowBusy(this->m_hWnd, scanstep::IDC_STATUS, runs);
        ::EnableWindow(this->GetDlgItem(scanstep::IDC_START), !runs);
        ::EnableWindow(this->GetDlgItem(scanstep::IDC_STOP), runs);
        if (runs)
            self->UpdateCounters();
    }

    BEGIN_DLGRESIZE_MAP(CWizardMode_ScanStep)
        DLGRESIZE_CONTROL(T::IDC_VOLUME, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(scanstep::IDC_PROGRESS, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(scanstep::IDC_START, DLSZ_MOVE_X)
        DLGRESIZE_CONTROL(scanstep::IDC_STOP, DLSZ_MOVE_X)
        DLGRESIZE_CONTROL(scanstep::IDC_LOG, DLSZ_SIZE_X | DLSZ_SIZE_Y)
        DLGRESIZE_CONTROL(scanstep::IDC_SHOW_NAMES, DLSZ_MOVE_Y)
        DLGRESIZE_CONTROL(scanstep::IDC_NEXT_HINT, DLSZ_MOVE_Y)
    END_DLGRESIZE_MAP()

    BEGIN_MSG_MAP(CWizardMode_ScanStep)
        MESSAGE_HANDLER(WM_LOG_LINE, OnLogLine)
        MESSAGE_HANDLER(WM_THREAD_ENDED, OnThreadEnded)
        COMMAND_ID_HANDLER(scanstep::IDC_START, OnStart)
        COMMAND_ID_HANDLER(scanstep::IDC_STOP, OnStop)
        CHAIN_MSG_MAP(CWizardPageImpl<T>)
    END_MSG_MAP()

    BOOL OnSetActive() override
    {
        m_Activating = true;
        ShowVolumeName();
        if (g_pApp)
            g_pApp->SetLogWindow(this->m_hWnd);
        this->ForgetButtons();
        if (AutoStart)
            Start();
        static_cast<T*>(this)->StartTimers();
        Refresh();
        m_Activating = false;
        return TRUE;
    }
    BOOL OnKillActive() override
    {
        static_cast<T*>(this)->StopTimers();
        return FALSE;
    }

protected:
    enum { kTextAborted = 57113 };  // "Operation aborted. Incomplete drive analysis!"

    // What every scan page's initialisation does after its own first steps: the bar, the label and the log.
    void AttachControls()
    {
        m_Bar = this->GetDlgItem(scanstep::IDC_PROGRESS);
        m_Log = this->GetDlgItem(scanstep::IDC_LOG);
        m_VolumeLabel.SubclassWindow(this->GetDlgItem(T::IDC_VOLUME));
        m_VolumeLabel.SetBold(true);
        ::SendMessageW(m_Log, EM_LIMITTEXT, 0, 0);
    }
    void ShowVolumeName()
    {
        CVolume* volume = Volume();
        if (m_VolumeLabel.m_hWnd)
            m_VolumeLabel.SetText(volume ? volume->GetDisplayName() : L"");
    }
    void SetCounter(int id, const wchar_t* format, int64_t value)
    {
        this->SetDlgItemText(id, dialogtext::Printf(format, value).c_str());
    }
    // The volume's position and end (in T's IDC_POSITION and IDC_END) and the found count; false when there is
    // no volume or no page.
    bool ShowProgress(CVolume* volume, int found, int64_t& position, int64_t& end)
    {
        if (!volume || !this->m_hWnd)
            return false;
        position = volume->ProgressPosition(-1);
        end = volume->ProgressEnd(-1);
        SetCounter(T::IDC_POSITION, L"%I64d", position);
        SetCounter(T::IDC_END, L"%I64d", end);
        SetCounter(scanstep::IDC_FOUND, found);
        return true;
    }
    void SetCounter(int id, int value) { this->SetDlgItemText(id, dialogtext::Printf(L"%d", value).c_str()); }

    HWND m_Bar;
    HWND m_Log;
    CLabel m_VolumeLabel;

private:
    // What the end of the pass's thread is awaited for.
    enum Ending { EndingNone, EndingStop, EndingPassDone };

    // Starts the wait for the volume's work thread; false when none runs (or it cannot be watched).
    bool AwaitThreadEnd(CVolume* volume, Ending ending)
    {
        HANDLE work = volume ? volume->WorkThread : nullptr;
        if (!IsThreadRunning(work) || !this->m_hWnd || !m_End.Watch(work, EndWaitMs, this->m_hWnd, WM_THREAD_ENDED))
            return false;
        m_Ending = ending;
        Refresh();
        return true;
    }
    void FinishStop()
    {
        m_Ending = EndingNone;
        m_End.Cancel();
        CVolume* volume = m_Volume.Get() ? m_Volume.Get() : Volume();
        if (g_pComputer && volume)
            g_pComputer->StopAnalysis(volume, 0);
        m_Volume.Release();
        Refresh();
        Refresh();
    }
    LRESULT OnThreadEnded(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        if (!m_End.Takes(wParam))
            return 0;
        if (m_Ending == EndingStop)
            FinishStop();
        else if (m_Ending == EndingPassDone)
            // The completion again, now that the thread has ended: the sheet moves on as it would have.
            ::PostMessageW(this->GetPropertySheet(), T::DoneMessage, 0, 0);
        return 0;
    }
    LRESULT OnLogLine(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        passdisplay::AppendLogLine(m_Log, (const wchar_t*)wParam);
        return 0;
    }
    LRESULT OnStart(WORD, WORD, HWND, BOOL&)
    {
        Start();
        return 0;
    }
    LRESULT OnStop(WORD, WORD, HWND, BOOL&)
    {
        Stop();
        return 0;
    }

    CVolumeUseHold m_Volume;  // held in use while the page's pass runs (or winds down after Stop)
    bool m_Running;
    bool m_Activating;
    Ending m_Ending;
    CThreadEndNotice m_End;
};
