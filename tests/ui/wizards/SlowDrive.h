// A drive whose every read takes its time (the volume's read seam), for the wizards' Stop benchmarks: the passes run
// long enough to be stopped in their middle. Put back when it goes. CHeldDrive: every read waits until Release (or
// the harness's watchdog), so a page can be looked at while its pass is in its middle. CHeldScan: the same for the
// sector scan's reads alone (the scan's read seam), so a test lets the file-system pass run and chooses when the
// scan may end.
#pragma once
#include <windows.h>
#include "engine/device/CVolume.h"
#include "engine/scan/CSectorScan.h"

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

namespace helddrive
{
// Waits while held is set, a minute at most.
inline void WaitWhileHeld(volatile LONG& held)
{
    ULONGLONG start = ::GetTickCount64();
    while (held && ::GetTickCount64() - start < 60000)
        ::Sleep(5);
}
}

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
        helddrive::WaitWhileHeld(Held());
        return ::ReadFile(file, buffer, bytes, read, overlapped);
    }
};

class CHeldScan
{
public:
    CHeldScan() : m_Saved(g_pfnScanReadSectors)
    {
        Held() = 1;
        Next() = m_Saved;
        g_pfnScanReadSectors = HeldRead;
    }
    ~CHeldScan()
    {
        Release();
        g_pfnScanReadSectors = m_Saved;
    }
    void Release() { InterlockedExchange(&Held(), 0); }
    CHeldScan(const CHeldScan&) = delete;
    CHeldScan& operator=(const CHeldScan&) = delete;

private:
    typedef uint32_t (*ScanRead)(CVolume* volume, void* buffer, int64_t first, int64_t count);
    static volatile LONG& Held()
    {
        static volatile LONG held = 0;
        return held;
    }
    static ScanRead& Next()
    {
        static ScanRead next = nullptr;
        return next;
    }
    static uint32_t HeldRead(CVolume* volume, void* buffer, int64_t first, int64_t count)
    {
        helddrive::WaitWhileHeld(Held());
        return Next()(volume, buffer, first, count);
    }
    ScanRead m_Saved;
};
