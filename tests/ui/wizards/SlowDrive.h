// A drive whose every read takes its time (the volume's read seam), for the wizards' Stop benchmarks: the passes run
// long enough to be stopped in their middle. Put back when it goes.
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
