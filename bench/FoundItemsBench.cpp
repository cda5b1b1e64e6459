// Benchmark of the found-items store: time and peak memory to add a million walk entries and a
// million scan finds, and to list every folder's children. Run: wine FoundItemsBench.exe [count]
#include <windows.h>
#include <psapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/found/CFoundItems.h"
#include "engine/device/CVolume.h"

namespace
{
// One known format, so every find gets a made-up name and a group folder as in a real scan.
class BenchFormats : public IFoundItemFormats
{
public:
    int ForItem(CFoundItem* item, CFoundItemFormat* out) { return ById(item->FormatId, out); }
    int ById(int formatId, CFoundItemFormat* out)
    {
        if (formatId != 1001)
            return 0;
        memset(out, 0, sizeof(*out));
        out->Id = 1001;
        out->GroupId = -65537;
        out->SearchEnable = 1;
        wcscpy(out->Prefix, L"IMG");
        wcscpy(out->Extension, L"jpg");
        return 1;
    }
    int GroupTitle(int, wchar_t* out, int capacity)
    {
        wcsncpy(out, L"Pictures", (size_t)capacity - 1);
        out[capacity - 1] = 0;
        return 1;
    }
};

double Now()
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return (double)counter.QuadPart / (double)frequency.QuadPart;
}

double MiB(SIZE_T bytes)
{
    return (double)bytes / (1024.0 * 1024.0);
}

// Wine does not keep the peak counter, so the peak is the largest figure seen at these points.
SIZE_T g_Peak = 0;

void PrintMemory(const char* when, SIZE_T baseline)
{
    PROCESS_MEMORY_COUNTERS counters;
    memset(&counters, 0, sizeof(counters));
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    SIZE_T used = counters.PagefileUsage > baseline ? counters.PagefileUsage - baseline : 0;
    if (used > g_Peak)
        g_Peak = used;
    printf("  %-28s private %8.1f MiB, peak %8.1f MiB\n", when, MiB(used), MiB(g_Peak));
}
}

int wmain(int argc, wchar_t** argv)
{
    int count = argc > 1 ? _wtoi(argv[1]) : 1000000;
    if (count <= 0)
        count = 1000000;
    PROCESS_MEMORY_COUNTERS start;
    GetProcessMemoryInfo(GetCurrentProcess(), &start, sizeof(start));
    SIZE_T baseline = start.PagefileUsage;

    CVolume volume;
    volume.DriveLetter = 'C';
    BenchFormats formats;
    CFoundItems store(&volume);
    store.Formats = &formats;
    store.Add(&volume, 1);
    store.Add(store.Root, 1);
    printf("Found-items store, %d walk entries and %d scan finds\n", count, count);

    // A walk: one folder per 100 entries, entries 64 KiB apart, names as a camera writes them.
    double t0 = Now();
    const int perFolder = 100;
    int folders = 0;
    for (int i = 0; i < count; ++i)
    {
        CFoundItem entry;
        entry.Reset();
        bool folder = i % perFolder == 0;
        entry.Id = 100 + i;
        entry.ParentId = folder ? 0 : 100 + (i / perFolder) * perFolder;
        entry.Flags = folder ? FIF_FOLDER : 0;
        entry.StartOffset = (int64_t)i * 65536;
        entry.Size = 40000;
        wchar_t name[32];
        _snwprintf(name, 31, folder ? L"DIR%05d" : L"IMG_%07d.JPG", i);
        name[31] = 0;
        entry.InitName(name);
        store.AddFromWalk(&entry);
        folders += folder;
    }
    double t1 = Now();
    printf("  add walk entries            %8.2f s\n", t1 - t0);
    PrintMemory("after the walk", baseline);

    store.ActivateOffsetIndex();
    double t2 = Now();
    printf("  build the offset index      %8.2f s\n", t2 - t1);

    // A scan: finds between the walk entries, so each is sized by the next item.
    for (int i = 0; i < count; ++i)
    {
        CFoundItem* hit = CFoundItem::Alloc();
        if (!hit)
            break;
        hit->Reset();
        hit->StartOffset = (int64_t)i * 65536 + 32768;
        hit->FormatId = 1001;
        hit->Flags = FIF_DELETED | FIF_SIZE_BY_NEXT;
        store.TakeScanHit(hit, 0);
    }
    double t3 = Now();
    printf("  add scan finds              %8.2f s\n", t3 - t2);
    PrintMemory("after the scan", baseline);

    // What the views do: list the children of every folder.
    CFoundItemArray children;
    long long listed = 0;
    for (int i = 0; i < count; i += perFolder)
    {
        children.RemoveAll();
        listed += store.GetChildren(100 + i, children);
    }
    children.RemoveAll();
    listed += store.GetChildren(0, children);
    children.RemoveAll();
    listed += store.GetChildren(-65537, children);
    double t4 = Now();
    printf("  list children of %d folders %8.2f s (%lld rows)\n", folders + 2, t4 - t3, listed);
    printf("  records in the store        %d\n", store.GetCount());
    PrintMemory("after the listing", baseline);
    printf("  bytes per record            %8.1f\n", (double)g_Peak / (double)store.GetCount());

    store.RemoveAll();
    store.FreeRetired();
    double t5 = Now();
    printf("  release everything          %8.2f s\n", t5 - t4);
    PrintMemory("at the end", baseline);
    return 0;
}
