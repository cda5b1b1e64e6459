// The scan pages' shared pieces: the bar's value and style, the log box, the status text and the pass's end.
#include "ui/wizards/CWizardMode_ScanStep.h"
#include "engine/base/EngineHost.h"
#include "engine/scan/CSectorScan.h"
#include "ui/views/CFilesListView.h"
#include <string>

namespace scanstep
{
namespace
{
const UINT kTextBusy = 161;
const UINT kTextIdle = 162;
}

bool BarValue(int64_t position, int64_t end, int* value)
{
    int64_t hundredth = end / 100;
    if (position == 0 || end == 0 || hundredth == 0)
        return false;
    *value = (int)(uint32_t)(position / hundredth);
    return true;
}

void AppendLine(HWND log, const wchar_t* line)
{
    if (!log || !line)
        return;
    int length = ::GetWindowTextLengthW(log);
    ::SendMessageW(log, EM_SETSEL, length, length);
    std::wstring text = line;
    text += L"\r\n";
    ::SendMessageW(log, EM_REPLACESEL, FALSE, (LPARAM)text.c_str());
    ::SendMessageW(log, EM_SCROLLCARET, 0, 0);
}

void ShowStatus(HWND page, bool busy)
{
    ::SetDlgItemTextW(page, IDC_STATUS, GetLangString(busy ? kTextBusy : kTextIdle));
}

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

void AskToEnd(CVolume* volume, DWORD ms)
{
    if (!volume)
        return;
    // Cooperative: the walk and the scan end at their next look at these flags, never terminated.
    if (volume->SectorScan)
        volume->SectorScan->Stop();
    SetHostScanRunning(0);
    HANDLE work = volume->WorkThread;
    if (IsThreadRunning(work))
        CFilesListView::WaitAnsweringSent(work, ms);
}
}
