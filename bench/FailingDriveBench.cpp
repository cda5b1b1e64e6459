// Benchmark of a failing drive: the reads and seconds one bad sector costs a split read in the scan's and the
// image writer's chunks, when a read over it fails and when it comes back short, ending inside the sector before
// it (as a kernel that splits a request at page boundaries delivers it); then what a drive that is pulled out
// costs a drive image (its silence passes for real); then how soon a drive image reaches the healthy sectors
// after a 1 GiB scratch whose every read takes two seconds to fail (on the reads' clock, which the bench moves
// instead of waiting), and how long the whole image takes with the scratch's sectors tried as well.
// A read that meets a bad sector (or the gone drive) takes the given time before it fails.
// Run: wine FailingDriveBench.exe [ms a failing read takes, default 20]
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/computer/CImageJob.h"
#include "engine/device/CVolume.h"
#include "BenchUtil.h"

namespace
{

// The drive: its bad sectors, how a read over one ends, and what the reads cost.
struct CFailingDrive
{
    int64_t BadSector;     // -1: none
    bool Short;            // a read over it delivers what lies before it, less ShortBy bytes
    DWORD ShortBy;
    LONG GoneAfter;        // reads after which every read fails as a pulled-out drive's (-1: never)
    DWORD FailMs;
    volatile LONG Reads;
    volatile LONG Failing;
};
CFailingDrive g_drive;

BOOL WINAPI FailingRead(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD read, LPOVERLAPPED overlapped)
{
    LONG n = InterlockedIncrement(&g_drive.Reads);
    uint64_t position = overlapped ? ((uint64_t)overlapped->OffsetHigh << 32) | overlapped->Offset : 0;
    DWORD error = 0;
    DWORD before = bytes;
    if (g_drive.GoneAfter >= 0 && n > g_drive.GoneAfter)
    {
        error = ERROR_DEVICE_NOT_CONNECTED;
        before = 0;
    }
    else if (g_drive.BadSector >= 0)
    {
        uint64_t bad = (uint64_t)g_drive.BadSector * 512;
        if (bad >= position && bad < position + bytes)
        {
            before = (DWORD)(bad - position);
            before = g_drive.Short && before > g_drive.ShortBy ? before - g_drive.ShortBy : 0;
            error = before ? 0 : ERROR_CRC;
        }
    }
    if (before < bytes)
    {
        InterlockedIncrement(&g_drive.Failing);
        Sleep(g_drive.FailMs);
    }
    if (error)
    {
        if (read)
            *read = 0;
        SetLastError(error);
        return FALSE;
    }
    return ReadFile(file, buffer, before, read, overlapped);
}

void OpenVolume(CVolume& volume, const wchar_t* path, int mib)
{
    volume.Kind = VOL_IMAGE;
    wcsncpy(volume.DevicePath, path, VOL_PATH_LENGTH - 1);
    volume.Size = (int64_t)mib << 20;
    volume.TotalSectors = volume.Size / 512;
}

// One split read of count sectors with a bad sector in its middle: reads, failing reads, seconds, and the bytes
// outside the sectors it listed as unreadable that are not the disk's.
void OneBadSector(const wchar_t* path, const char* what, int64_t count, int mode)
{
    const int mib = 16;
    CVolume volume;
    OpenVolume(volume, path, mib);
    HANDLE disk = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING, 0, 0);
    std::vector<uint8_t> truth((size_t)count * 512);
    DWORD got = 0;
    ReadFile(disk, &truth[0], (DWORD)truth.size(), &got, 0);
    CloseHandle(disk);

    g_drive.BadSector = count / 2 + 3;
    g_drive.Short = mode != 0;
    g_drive.ShortBy = mode == 2 ? 32 : 0;
    g_drive.GoneAfter = -1;
    g_drive.Reads = g_drive.Failing = 0;
    std::vector<uint8_t> buffer((size_t)count * 512, 0xCC);
    CUnreadableSectors unreadable;
    double start = BenchSeconds();
    volume.ReadSectorsSplit(&buffer[0], 0, count, &unreadable);
    double seconds = BenchSeconds() - start;
    int64_t wrong = 0;
    for (size_t i = 0; i < buffer.size(); i++)
        if (!unreadable.Overlaps((int64_t)(i / 512), 1) && buffer[i] != truth[i])
            wrong++;
    const char* modes[] = {"fails", "short, ending at the bad sector", "short, ending 32 bytes early"};
    printf("%-48s %-32s reads %4ld (failing %4ld)  %7.3f s  sectors listed %lld  wrong bytes %lld\n", what, modes[mode],
           (long)g_drive.Reads, (long)g_drive.Failing, seconds, (long long)unreadable.SectorCount(), (long long)wrong);
    volume.Close();
}

// Runs the image job on its own thread to its end; the seconds it took.
double RunImageJob(CImageJob& job)
{
    double start = BenchSeconds();
    HANDLE thread = StartImageJob(&job);
    if (thread != INVALID_HANDLE_VALUE)
    {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    return BenchSeconds() - start;
}

// A drive image of a drive that is pulled out after its first chunk.
void PulledOut(const wchar_t* path, const wchar_t* target, int mib)
{
    CVolume volume;
    OpenVolume(volume, path, mib);
    g_drive.BadSector = -1;
    g_drive.GoneAfter = 1;
    g_drive.Reads = g_drive.Failing = 0;
    CImageJob job;
    job.Volume = &volume;
    wcsncpy(job.Path, target, IMAGE_PATH_CHARS - 1);
    double seconds = RunImageJob(job);
    printf("%-48s %-32s reads %4ld (failing %4ld)  %7.3f s  for %d chunks, error %ld\n", "drive image, drive pulled out",
           "after the first chunk", (long)g_drive.Reads, (long)g_drive.Failing, seconds,
           (int)(volume.TotalSectors / IMAGE_CHUNK_SECTORS), (long)job.Error);
    volume.Close();
    DeleteFileW(target);
}

// The reads' clock of the scratch: it moves two seconds at every failing read, and at every pause.
volatile LONG g_scratchNow = 0;
DWORD WINAPI ScratchClock()
{
    return (DWORD)g_scratchNow;
}
void WINAPI ScratchPause(DWORD ms)
{
    InterlockedExchangeAdd(&g_scratchNow, (LONG)ms);
}

// A drive of 2 GiB whose sectors from 256 MiB on are a 1 GiB scratch: every read that touches it fails after
// two seconds (a real disk's own retries). What came first after the scratch, and when.
const int64_t kScratchFirst = (int64_t)256 << 11, kScratchEnd = kScratchFirst + ((int64_t)1024 << 11);
const int64_t kScratchDrive = (int64_t)2048 << 11;
const DWORD kScratchFailMs = 2000;
volatile LONG g_scratchReads = 0;
volatile LONG g_scratchReadsToHealthy = -1;
volatile LONG g_scratchMsToHealthy = -1;

uint32_t ScratchRead(CVolume*, void* buffer, int64_t first, int64_t count)
{
    LONG n = InterlockedIncrement(&g_scratchReads);
    memset(buffer, 0, (size_t)count * 512);
    if (first < kScratchEnd && first + count > kScratchFirst)
    {
        ScratchPause(kScratchFailMs);
        return 0;
    }
    if (first >= kScratchEnd && g_scratchReadsToHealthy < 0)
    {
        g_scratchReadsToHealthy = n;
        g_scratchMsToHealthy = g_scratchNow;
    }
    return (uint32_t)count * 512;
}

// The image's writes go nowhere: the figures are the reads'.
BOOL WINAPI DiscardWrite(HANDLE, LPCVOID, DWORD bytes, LPDWORD written, LPOVERLAPPED)
{
    *written = bytes;
    return TRUE;
}

void ScratchOfSlowErrors(const wchar_t* source, const wchar_t* target)
{
    CVolume volume;
    volume.Kind = VOL_IMAGE;
    // Any file opens; the seam serves the sectors.
    wcsncpy(volume.DevicePath, source, VOL_PATH_LENGTH - 1);
    volume.Size = kScratchDrive * 512;
    volume.TotalSectors = kScratchDrive;
    DWORD(WINAPI * savedClock)() = g_pfnSplitReadClock;
    void(WINAPI * savedPause)(DWORD) = g_pfnReadPause;
    g_pfnSplitReadClock = ScratchClock;
    g_pfnReadPause = ScratchPause;
    g_pfnImageReadSectors = ScratchRead;
    g_pfnImageWriteFile = DiscardWrite;
    CImageJob job;
    job.Volume = &volume;
    wcsncpy(job.Path, target, IMAGE_PATH_CHARS - 1);
    double seconds = RunImageJob(job);
    g_pfnSplitReadClock = savedClock;
    g_pfnReadPause = savedPause;
    g_pfnImageWriteFile = WriteFile;
    printf("FailingDriveBench: 1 GiB scratch of 2-s errors: first healthy sector after it at %.1f min (reads' clock), "
           "after %ld reads; the whole image %.1f h with the scratch tried (%lld sectors unreadable, complete %ld), "
           "%.3f s real\n",
           g_scratchMsToHealthy / 60000.0, (long)g_scratchReadsToHealthy, g_scratchNow / 3600000.0,
           (long long)job.BadSectors, (long)job.Complete, seconds);
    volume.Close();
    DeleteFileW(target);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    g_drive.FailMs = argc > 1 ? (DWORD)_wtoi(argv[1]) : 20;
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    std::wstring image = std::wstring(folder) + L"vantrell_failing_drive.img";
    std::wstring copy = std::wstring(folder) + L"vantrell_failing_drive_copy.dsk";
    if (!MakeBenchImage(image.c_str(), 16))
    {
        printf("cannot make %ls\n", image.c_str());
        return 1;
    }
    g_pfnVolumeReadFile = FailingRead;
    printf("A failing read takes %lu ms; retries 10 (the default).\n", (unsigned long)g_drive.FailMs);
    for (int mode = 0; mode < 3; mode++)
    {
        OneBadSector(image.c_str(), "one bad sector in a 10 MiB scan block", 20480, mode);
        OneBadSector(image.c_str(), "one bad sector in a 2 MiB image/recovery chunk", 4096, mode);
    }
    // A pulled-out drive fails fast: every failing read costs it 2 ms here, or the old figure would take minutes.
    DWORD failMs = g_drive.FailMs;
    g_drive.FailMs = 2;
    PulledOut(image.c_str(), copy.c_str(), 16);
    g_drive.FailMs = failMs;
    g_pfnVolumeReadFile = ReadFile;
    ScratchOfSlowErrors(image.c_str(), copy.c_str());
    DeleteFileW(image.c_str());
    return 0;
}
