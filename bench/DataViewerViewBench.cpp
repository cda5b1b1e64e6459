// Benchmark of the data viewer on a drive in trouble: the window thread's longest stall while the viewer shows a
// drive whose every read takes 5 seconds and then fails (the device seam), when the user selects something else
// meanwhile and when the pane goes; then on a drive whose medium is held. Figures on the window thread only: the
// reads themselves take as long as the drive makes them.
// Run under Wine with a display: tests/wine.sh build/DataViewerViewBench.exe [ms a failing read takes, default 5000]
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>

#include "bench/BenchUtil.h"
#include "bench/BenchVolume.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"
#include "ui/frame/CHexViewer_Pane.h"
#include "winlib/CMessageLoop.h"

namespace
{
DWORD g_FailMs = 5000;
volatile LONG g_Reads = 0;
volatile LONG g_Failing = 0;

BOOL WINAPI SlowFailingRead(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD read, LPOVERLAPPED overlapped)
{
    if (!g_Failing)
        return ::ReadFile(file, buffer, bytes, read, overlapped);
    InterlockedIncrement(&g_Reads);
    ::Sleep(g_FailMs);
    if (read)
        *read = 0;
    ::SetLastError(ERROR_CRC);
    return FALSE;
}

volatile LONG g_Ticks = 0;
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD)
{
    InterlockedIncrement(&g_Ticks);
}

// One call on the window thread, its seconds.
template <class Call>
double Timed(Call call)
{
    double t = BenchSeconds();
    call();
    return BenchSeconds() - t;
}

double Max(double a, double b)
{
    return a > b ? a : b;
}
}

int wmain(int argc, wchar_t** argv)
{
    if (argc > 1 && _wtoi(argv[1]) > 0)
        g_FailMs = (DWORD)_wtoi(argv[1]);
    CLocalComputer computer;
    BenchStartViews(computer);

    wchar_t folder[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    swprintf(path, MAX_PATH, L"%lsvantrell_viewer_bench.img", folder);
    if (!MakeBenchImage(path, 4))
    {
        printf("FAIL: no image at %ls\n", path);
        return 1;
    }
    CVolume* volume = new CVolume();
    volume->Kind = VOL_IMAGE;
    volume->DriveType = 7;
    volume->Flags |= FIF_VOLUME;
    volume->Name = (wchar_t*)volume;
    wcsncpy(volume->DevicePath, path, VOL_PATH_LENGTH - 1);
    volume->Size = 4 << 20;
    volume->TotalSectors = volume->Size / 512;
    volume->Status = VOL_STATUS_READY;

    HWND host = BenchHostWindow();
    RECT rc;
    GetClientRect(host, &rc);
    CHexViewer_Pane* pane = new CHexViewer_Pane();
    pane->Create(host, L"Data viewer", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    pane->SetWindowPos(nullptr, 0, 0, rc.right, rc.bottom, SWP_NOZORDER);
    PumpUntil([] { return false; }, 0.3, nullptr);
    g_pfnVolumeReadFile = SlowFailingRead;

    printf("Data viewer on a drive whose reads each take %lu ms and then fail\n", g_FailMs);
    // --- the drive shown: its reads run while the window goes on ---------------------------------------------------
    InterlockedExchange(&g_Failing, 1);
    UINT_PTR timer = SetTimer(nullptr, 0, 10, CountTick);
    g_Ticks = 0;
    double worst = Timed([&] { pane->Show(volume, nullptr); });
    double held = 0;
    double watched = 2.5 * g_FailMs / 1000.0;
    PumpUntil([] { return false; }, watched, &held);
    worst = Max(worst, held);
    printf("  shown for %.1f s: %ld failing reads, %ld timer ticks of 10 ms, longest stall %.0f ms\n", watched,
           (long)g_Reads, (long)g_Ticks, worst * 1000);
    // --- another selection while a read is in hand: cancelled, not waited for ------------------------------------
    pane->Forget();
    double select = Timed([&] { pane->Show(volume, nullptr); });
    PumpUntil([] { return false; }, 0.5, &held);
    printf("  another selection meanwhile: %.0f ms, longest stall after it %.0f ms\n", select * 1000, held * 1000);
    worst = Max(worst, Max(select, held));
    // --- the pane goes with a read still in hand ---------------------------------------------------------------------
    double gone = Timed([&] {
        DestroyWindow(pane->m_hWnd);
        delete pane;
    });
    printf("  the pane closed with a read in hand: %.0f ms\n", gone * 1000);
    worst = Max(worst, gone);
    printf("  LINE data viewer on a drive whose reads take %lu ms and fail: longest stall %.0f ms (goal 100 ms)\n",
           g_FailMs, worst * 1000);
    // The workers end after the read the drive holds; the seam stays until they have.
    double ended = PumpUntil([] { return CHexEditor_Pane::ReadsInFlight() == 0; }, 10.0 * g_FailMs / 1000.0, nullptr);
    printf("  its reads ended %.1f s later (%ld failing reads in all)\n", ended, (long)g_Reads);
    KillTimer(nullptr, timer);
    InterlockedExchange(&g_Failing, 0);

    // --- a drive whose medium is held: not asked at all ---------------------------------------------------------------
    pane = new CHexViewer_Pane();
    pane->Create(host, L"Data viewer", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    pane->SetWindowPos(nullptr, 0, 0, rc.right, rc.bottom, SWP_NOZORDER);
    volume->SuspendWork();
    LONG before = g_Reads;
    InterlockedExchange(&g_Failing, 1);
    worst = Timed([&] { pane->Show(volume, nullptr); });
    PumpUntil([] { return false; }, 2.0, &held);
    worst = Max(worst, held);
    char title[256] = {};
    WideCharToMultiByte(CP_UTF8, 0, pane->HexEditor.GetTitle(), -1, title, sizeof(title) - 1, nullptr, nullptr);
    printf("  LINE data viewer on a drive whose medium is held: longest stall %.0f ms (goal 100 ms), %ld reads, "
           "caption \"%s\"\n",
           worst * 1000, (long)(g_Reads - before), title);
    volume->ResumeWork();
    InterlockedExchange(&g_Failing, 0);
    DestroyWindow(pane->m_hWnd);
    delete pane;
    PumpUntil([] { return CHexEditor_Pane::ReadsInFlight() == 0; }, 30, nullptr);
    g_pfnVolumeReadFile = ReadFile;
    DestroyWindow(host);
    delete volume;
    DeleteFileW(path);
    return 0;
}
