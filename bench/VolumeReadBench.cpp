// Benchmark of sector reading: CVolume::ReadSectors in the scan's and the image writer's chunks and one sector at
// a time, beside a plain ReadFile loop over the same file. Run: wine VolumeReadBench.exe [image path] [MiB to make]
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "engine/device/CVolume.h"
#include "BenchUtil.h"

namespace
{

// Returns the seconds taken to read the file from start to end with one request outstanding at a
// time, or -1 when it cannot be opened. Opening the file and allocating the buffer stay outside
// the timed part.
double PlainRead(const wchar_t* path, int64_t size, DWORD chunk)
{
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, 0);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    std::vector<uint8_t> buffer(chunk);
    OVERLAPPED ov;
    memset(&ov, 0, sizeof(ov));
    ov.hEvent = CreateEventW(0, FALSE, FALSE, 0);
    double start = BenchSeconds();
    for (int64_t at = 0; at < size; at += chunk)
    {
        // An overlapped handle keeps no file position, so each read carries its own 64-bit offset
        // in two halves: at 5 GiB, Offset is 0x40000000 and OffsetHigh is 1.
        ov.Offset = (DWORD)(at & 0xFFFFFFFF);
        ov.OffsetHigh = (DWORD)(at >> 32);
        DWORD got = 0;
        // A pending read is waited for here, because the next pass reuses both the buffer and the
        // OVERLAPPED.
        if (!ReadFile(h, &buffer[0], chunk, &got, &ov) && GetLastError() == ERROR_IO_PENDING)
            GetOverlappedResult(h, &ov, &got, TRUE);
    }
    double seconds = BenchSeconds() - start;
    CloseHandle(ov.hEvent);
    CloseHandle(h);
    return seconds;
}

double VolumeRead(const wchar_t* path, int64_t size, int64_t sectors)
{
    CVolume volume;
    volume.Kind = VOL_IMAGE;
    wcsncpy(volume.DevicePath, path, VOL_PATH_LENGTH - 1);
    volume.Size = size;
    std::vector<uint8_t> buffer((size_t)sectors * 512);
    double start = BenchSeconds();
    for (int64_t first = 0; first * 512 < size; first += sectors)
    {
        int64_t count = sectors;
        // The last request is cut to the whole sectors left: a file of 1,000,000 bytes read 4,096
        // sectors at a time gives one request of 1,953.
        if ((first + count) * 512 > size)
            count = size / 512 - first;
        // A tail shorter than a sector leaves nothing to ask for. In that same file read by single
        // sectors, first = 1,953 still lies below the size but count becomes 0.
        if (count <= 0)
            break;
        volume.ReadSectors(&buffer[0], first, count);
    }
    return BenchSeconds() - start;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    wchar_t path[MAX_PATH];
    bool made = false;
    if (argc > 1)
    {
        wcsncpy(path, argv[1], MAX_PATH - 1);
        path[MAX_PATH - 1] = 0;
    }
    else
    {
        int mib = argc > 2 ? _wtoi(argv[2]) : 512;
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        _snwprintf(path, MAX_PATH - 1, L"%svantrell_read_bench.img", folder);
        path[MAX_PATH - 1] = 0;
        if (!MakeBenchImage(path, mib > 0 ? mib : 512))
        {
            printf("cannot make the image\n");
            return 1;
        }
        made = true;
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data))
    {
        printf("cannot read the image\n");
        return 1;
    }
    // The high half is widened before the shift; otherwise sizes from 4 GiB up would be lost.
    int64_t size = ((int64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    double mib = (double)size / (1024.0 * 1024.0);

    // One pass first, so every figure below reads from the page cache alike.
    PlainRead(path, size, 10 << 20);
    // 10 MiB is 20,480 sectors, so this baseline makes requests as large as the scan's.
    double plain = PlainRead(path, size, 10 << 20);
    double scanChunks = VolumeRead(path, size, 20480);
    double imageChunks = VolumeRead(path, size, 4096);
    // Single-sector passes stop at 16 MiB, which is already 32,768 reads.
    int64_t small = size < (16 << 20) ? size : (16 << 20);
    double plainSectors = PlainRead(path, small, 512);
    double tableReads = VolumeRead(path, small, 1);
    printf("image: %.0f MiB\n", mib);
    printf("plain ReadFile, 10 MiB chunks:          %8.1f ms  %8.0f MiB/s\n", plain * 1000, mib / plain);
    printf("ReadSectors, 20,480 sectors (scan):     %8.1f ms  %8.0f MiB/s\n", scanChunks * 1000, mib / scanChunks);
    printf("ReadSectors, 4,096 sectors (image):     %8.1f ms  %8.0f MiB/s\n", imageChunks * 1000, mib / imageChunks);
    double tableMib = (double)small / (1024.0 * 1024.0);
    // A MiB holds 2,048 sectors, so tableMib * 2048 is the number of reads.
    printf("plain ReadFile, 1 sector, first %.0f MiB: %8.1f ms  %8.0f reads/s\n", tableMib, plainSectors * 1000,
           tableMib * 2048 / plainSectors);
    printf("ReadSectors, 1 sector, first %.0f MiB:   %8.1f ms  %8.0f reads/s\n", tableMib, tableReads * 1000,
           tableMib * 2048 / tableReads);
    // An image named on the command line is kept.
    if (made)
        DeleteFileW(path);
    return 0;
}
