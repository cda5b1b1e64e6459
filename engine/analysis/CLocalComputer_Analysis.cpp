// Computer object: the analysis queue (start, finish, stop) and the lost-partition search.
#include "engine/computer/CLocalComputer.h"

#include "engine/base/EngineHost.h"
#include "engine/base/Messages.h"

void CLocalComputer::StartAnalysis(CVolume* volume)
{
    if (!volume || volume->Status == VOL_STATUS_SECTOR_SCAN)
        return;
    // Queued before its thread starts: a pass that ends at once (a device that does not open) takes
    // the volume out of the queue as it finishes, and must find it there, or it would stay queued.
    EnterCriticalSection(&m_queueLock);
    bool queued = false;
    for (size_t i = 0; i < AnalysisQueue.size(); i++)
        if (AnalysisQueue[i] == volume)
            queued = true;
    if (!queued)
        AnalysisQueue.push_back(volume);
    LeaveCriticalSection(&m_queueLock);
    // Only one analysis runs at a time; a request made meanwhile waits in the queue.
    if (HostScanRunning() && InterlockedCompareExchange(HostScanRunning(), 1, 0) == 0)
    {
        CurrentVolume = volume;
        SelectedVolume = volume;
        if (!IsThreadRunning(volume->WorkThread))
        {
            InterlockedExchange(&volume->StopsAtStart, volume->StopRequests);
            HANDLE thread = CreateThread(0, 0, CVolume::AnalyseDoThreadProc, volume, CREATE_SUSPENDED, 0);
            if (thread)
            {
                SetThreadPriority(thread, THREAD_PRIORITY_LOWEST);
                volume->WorkThread = thread;
                ResumeThread(thread);
            }
        }
    }
}

bool CLocalComputer::IsAnalysisRunning() const
{
    volatile LONG* running = HostScanRunning();
    if (running && *running)
        return true;
    CVolume* volume = CurrentVolume;
    if (!volume)
        return false;
    LONG status = volume->Status;
    return status == VOL_STATUS_SECTOR_SCAN || status == VOL_STATUS_FS_ANALYSIS || IsThreadRunning(volume->WorkThread) ||
           volume->IsSectorScanBusy();
}

void CLocalComputer::AnalysisFinished(CVolume* volume)
{
    SetHostScanRunning(0);
    StopAnalysis(volume, 0);
    if (HWND window = HostMainWindow())
        PostMessageW(window, WM_ANALYSIS_FINISHED, (WPARAM)volume, 0);
}

int CLocalComputer::StopAnalysis(CVolume* volume, int quiet)
{
    SetHostScanRunning(0);
    if (!volume)
        return 1;
    EnterCriticalSection(&m_queueLock);
    for (size_t i = 0; i < AnalysisQueue.size(); i++)
    {
        if (AnalysisQueue[i] == volume)
        {
            AnalysisQueue.erase(AnalysisQueue.begin() + i);
            break;
        }
    }
    LeaveCriticalSection(&m_queueLock);
    volume->Status = VOL_STATUS_READY;
    return volume->Stop(quiet);
}

void CLocalComputer::SearchLostDrives(CVolume* volume)
{
    if (volume)
        volume->StartSectorScan(1);
}
