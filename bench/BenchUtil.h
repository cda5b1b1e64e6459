// Small helpers the benchmark programs share: a clock in seconds and a made-up disk image.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <vector>

inline double BenchNow()
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return (double)counter.QuadPart / (double)frequency.QuadPart;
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
