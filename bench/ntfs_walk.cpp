// Benchmark of the NTFS walk: time to read every MFT record of an image into a store.
// Run: wine ntfs_walk.exe IMAGE [RUNS]   (bench/ntfs_walk.sh makes a 100,000-file image and runs it)
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "engine/fs/CFileSystem_NTFS.h"
#include "engine/found/CFoundItems.h"
#include "engine/device/CVolume.h"

namespace
{
// Entries go straight into the store, as the volume's hook would put them, without the log.
class BenchNtfs : public CFileSystem_NTFS
{
public:
    explicit BenchNtfs(CVolume* volume) : CFileSystem_NTFS(volume) {}

protected:
    bool KeepRunning() override { return true; }
    void HandEntry(CFoundItem* item) override { Volume->FoundItems->AddFromWalk(item); }
};

void IgnoreChange(void*, CFoundItem*, int) {}

double Now()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return (double)c.QuadPart * 1000.0 / (double)f.QuadPart;
}
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
    {
        fprintf(stderr, "usage: ntfs_walk IMAGE [RUNS]\n");
        return 2;
    }
    int runs = argc > 2 ? _wtoi(argv[2]) : 3;
    if (runs < 1)
        runs = 1;
    std::vector<double> times;
    int entries = 0;
    int64_t records = 0;
    for (int r = 0; r < runs; r++)
    {
        CVolume volume;
        volume.Kind = VOL_IMAGE;
        wcsncpy(volume.DevicePath, argv[1], VOL_PATH_LENGTH - 1);
        if (!volume.OpenDrive())
        {
            fprintf(stderr, "cannot open the image\n");
            return 1;
        }
        LARGE_INTEGER size;
        GetFileSizeEx(volume.Device, &size);
        volume.Size = size.QuadPart;
        volume.TotalSectors = size.QuadPart / 512;
        CFoundItems* store = volume.FoundItems;
        store->Formats = 0;
        store->SetSink(IgnoreChange, 0);
        store->RemoveAll(&volume);
        store->Root->Id = 5;
        store->Add(store->Root, 1);
        BenchNtfs* fs = new BenchNtfs(&volume);
        double start = Now();
        entries = fs->Load();
        times.push_back(Now() - start);
        records = fs->RecordCount;
    }
    std::sort(times.begin(), times.end());
    printf("ntfs walk: %I64d records, %d entries stored, median %.0f ms (best %.0f ms) over %d runs\n", records,
           entries, times[times.size() / 2], times[0], runs);
    return 0;
}
