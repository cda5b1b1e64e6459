// A drive whose every read takes its time (the volume's read seam), for the wizards' Stop benchmarks: the passes run
// long enough to be stopped in their middle. Put back when it goes. CHeldDrive: every read waits until Release (or
// the harness's watchdog), so a page can be looked at while its pass is in its middle.
#pragma once
#include <windows.h>
#include "engine/device/CVolume.h"

class CSlowDrive
{
public:
    explicit CSlowDrive(DWORD readMs)
    {
        Ms() = readMs;
        g_pfnVolumeReadFile = SlowRead;
    }
    ~CSlowDrive() { g_pfnVolumeReadFile = ::ReadFile; }
    CSlowDrive(const CSlowDrive&) = delete;
    CSlowDrive& operator=(const CSlowDrive&) = delete;

private:
    static DWORD& Ms()
    {
        static DWORD ms = 0;
        return ms;
    }
    static BOOL WINAPI SlowRead(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD read, LPOVERLAPPED overlapped)
    {
        ::Sleep(Ms());
        return ::ReadFile(file, buffer, bytes, read, overlapped);
    }
};

class CHeldDrive
{
public:
    CHeldDrive()
    {
        Held() = 1;
        g_pfnVolumeReadFile = HeldRead;
    }
    ~CHeldDrive()
    {
        Release();
        g_pfnVolumeReadFile = ::ReadFile;
    }
    void Release() { InterlockedExchange(&Held(), 0); }
    CHeldDrive(const CHeldDrive&) = delete;
    CHeldDrive& operator=(const CHeldDrive&) = delete;

private:
    static volatile LONG& Held()
    {
        static volatile LONG held = 0;
        return held;
    }
    static BOOL WINAPI HeldRead(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD read, LPOVERLAPPED overlapped)
    {
        ULONGLONG start = ::GetTickCount64();
        while (Held() && ::GetTickCount64() - start < 60000)
            ::Sleep(5);
        return ::ReadFile(file, buffer, bytes, read, overlapped);
    }
};
