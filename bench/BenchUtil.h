// What the benchmarks share: the clock, a made-up disk image, a message loop that measures the window
// thread's longest stall, and a shown top-level window to hold the windows measured.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "engine/base/Messages.h"

struct CFoundItem;

// Seconds on the performance counter.
inline double BenchSeconds()
{
    LARGE_INTEGER frequency, counter;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&counter);
    return (double)counter.QuadPart / (double)frequency.QuadPart;
}

// Dispatches this thread's messages until done() holds or the limit passes; the longest time one message held
// the thread (in seconds) goes to *longest and its message to *message. Returns the seconds taken.
template <class Done>
double PumpUntil(Done done, double limitSeconds, double* longest, UINT* message = nullptr)
{
    double start = BenchSeconds();
    double worst = 0;
    UINT worstMessage = 0;
    while (!done() && BenchSeconds() - start < limitSeconds)
    {
        MSG msg;
        if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            double t = BenchSeconds();
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
            double held = BenchSeconds() - t;
            if (held > worst)
            {
                worst = held;
                worstMessage = msg.message;
            }
        }
        else
        {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
        }
    }
    if (longest)
        *longest = worst;
    if (message)
        *message = worstMessage;
    return BenchSeconds() - start;
}

// A shown 900 x 600 top-level window of a class of its own, for the windows a benchmark makes inside it.
inline HWND BenchHostWindow()
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VantrellBenchHost";
    ::RegisterClassW(&wc);
    HWND host = ::CreateWindowExW(0, wc.lpszClassName, L"bench", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 900, 600,
                                  nullptr, nullptr, wc.hInstance, nullptr);
    ::ShowWindow(host, SW_SHOWNORMAL);
    return host;
}

// What a benchmark of windows does first: each figure printed as soon as it is measured, and the common controls.
inline void BenchStartWindows()
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    INITCOMMONCONTROLSEX icc = {sizeof(icc), 0xFFFF};
    ::InitCommonControlsEx(&icc);
}

// The count a benchmark is given as its first argument, or fallback when none or no positive number is given.
inline int BenchCount(int argc, wchar_t** argv, int fallback)
{
    int count = argc > 1 ? _wtoi(argv[1]) : 0;
    return count > 0 ? count : fallback;
}

// A file of mib MiB with non-zero contents (a byte pattern), for a volume to read.
inline bool MakeBenchImage(const wchar_t* path, int mib)
{
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    std::vector<uint8_t> block(1 << 20);
    for (size_t i = 0; i < block.size(); i++)
        block[i] = (uint8_t)(i * 31 + 7);
    DWORD written = 0;
    for (int i = 0; i < mib; i++)
        WriteFile(h, &block[0], (DWORD)block.size(), &written, 0);
    CloseHandle(h);
    return true;
}

// A store's change notices posted to a window as the frame forwards them to its view: the window is set here, then
// store->SetSink(BenchPostToView, nullptr).
inline HWND& BenchNoticeWindow()
{
    static HWND window = nullptr;
    return window;
}

inline void BenchPostToView(void*, CFoundItem* item, int code)
{
    ::PostMessageW(BenchNoticeWindow(), WM_FOUND_ITEM_CHANGED, (WPARAM)item, (LPARAM)code);
}
