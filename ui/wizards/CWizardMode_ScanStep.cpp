// The scan pages' shared pieces: the queued completions, the pass's state and its end.
#include "ui/wizards/CWizardMode_ScanStep.h"
#include "engine/base/EngineHost.h"
#include "engine/scan/CSectorScan.h"

namespace scanstep
{
void DropQueued(HWND sheet, UINT message)
{
    MSG msg;
    for (int i = 0; sheet && i < 64 && ::PeekMessageW(&msg, sheet, message, message, PM_REMOVE); i++)
    {
    }
}

bool IsWorking(CVolume* volume)
{
    return volume && (IsThreadRunning(volume->WorkThread) || volume->IsSectorScanBusy());
}

void AskToEnd(CVolume* volume)
{
    if (!volume)
        return;
    // Cooperative: the walk and the scan end at their next look at these flags, never terminated.
    if (volume->SectorScan)
        volume->SectorScan->Stop();
    SetHostScanRunning(0);
}
}
