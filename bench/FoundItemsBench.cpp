// Benchmark of the found-items store: time and peak memory to add a million walk entries and a
// million scan finds, to look records up by id, parent and offset and to list every folder's
// children; bytes per record and the largest store a 32-bit process can hold.
// Run: wine FoundItemsBench.exe [count]
#include <windows.h>
#include <psapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bench/BenchUtil.h"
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

// The rest of the program needs room too: its code and heap, the scan's read blocks, the
// recovery's buffer, and what fragmentation leaves unusable.
const double kReservedMiB = 512.0;

// How many records fit beside that in the user address space of a 32-bit process: 2 GiB as
// such, about 4 GiB when it is large-address-aware (this program is) under 64-bit Windows.
void PrintLargestStore(double bytesPerRecord)
{
    MEMORYSTATUSEX status;
    memset(&status, 0, sizeof(status));
    status.dwLength = sizeof(status);
    GlobalMemoryStatusEx(&status);
    const double spaces[3] = { 2048.0, 4096.0, MiB((SIZE_T)status.ullTotalVirtual) };
    const char* names[3] = { "2 GiB (not large-address-aware)", "4 GiB (large-address-aware, 64-bit Windows)",
                             "this process's address space" };
    printf("  largest store, %.0f MiB kept for the rest of the program:\n", kReservedMiB);
    for (int i = 0; i < 3; ++i)
    {
        double records = (spaces[i] - kReservedMiB) * 1024.0 * 1024.0 / bytesPerRecord;
        printf("    %-44s %6.1f million records (%.0f MiB)\n", names[i], records / 1e6, spaces[i]);
    }
}
}

int wmain(int argc, wchar_t** argv)
{
    int count = BenchCount(argc, argv, 1000000);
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

    // Lookups as the views, the scan and the recovery make them, at places spread over the store
    // (a fixed sequence, so every run asks the same).
    const int lookups = count;
    uint32_t state = 12345;
    long long hits = 0;
    double l0 = Now();
    for (int i = 0; i < lookups; ++i)
    {
        state = state * 1664525u + 1013904223u;
        hits += store.FindById(100 + (int64_t)(state % (uint32_t)(count + count / 10))) != 0;
    }
    double l1 = Now();
    for (int i = 0; i < lookups; ++i)
    {
        state = state * 1664525u + 1013904223u;
        int64_t slot = (int64_t)(state % (uint32_t)count);
        // Walk entries, finds and places where nothing lies, in turn.
        hits += store.FindByOffset(slot * 65536 + (i % 3 == 0 ? 0 : i % 3 == 1 ? 32768 : 512)) != 0;
    }
    double l2 = Now();
    for (int i = 0; i < lookups; ++i)
    {
        state = state * 1664525u + 1013904223u;
        hits += store.FindNextByOffset((int64_t)(state % (uint32_t)count) * 65536) != 0;
    }
    double l3 = Now();
    for (int i = 0; i < lookups; ++i)
    {
        state = state * 1664525u + 1013904223u;
        hits += store.FindChild(100 + (int64_t)(state % (uint32_t)(count / perFolder + 1)) * perFolder) != 0;
    }
    double l4 = Now();
    printf("  %d lookups each (%lld found):\n", lookups, hits);
    printf("    by id                     %8.3f us\n", (l1 - l0) * 1e6 / lookups);
    printf("    by offset                 %8.3f us\n", (l2 - l1) * 1e6 / lookups);
    printf("    next by offset            %8.3f us\n", (l3 - l2) * 1e6 / lookups);
    printf("    first child               %8.3f us\n", (l4 - l3) * 1e6 / lookups);
    double t3b = Now();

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
    printf("  list children of %d folders %8.2f s (%lld rows)\n", folders + 2, t4 - t3b, listed);
    // What the tree asks on every display callback of a folder: whether it has sub-folders, here of the group
    // folder that holds every scan find (no child is looked at: the store keeps the count).
    const int asks = 100000;
    long long withFolders = 0;
    double s0 = Now();
    for (int i = 0; i < asks; ++i)
        withFolders += store.CountSubFolders(i & 1 ? -65537 : 0) > 0;
    double s1 = Now();
    printf("  has sub-folders, %d asks   %8.3f us each (the group folder of %d finds and the root; %lld yes)\n", asks,
           (s1 - s0) * 1e6 / asks, count, withFolders);
    printf("  records in the store        %d\n", store.GetCount());
    PrintMemory("after the listing", baseline);
    double perRecord = (double)g_Peak / (double)store.GetCount();
    printf("  bytes per record            %8.1f (of them %.1f for the array, the indexes and the names the store made)\n",
           perRecord, (double)store.GetIndexBytes() / (double)store.GetCount());
    PrintLargestStore(perRecord);

    store.RemoveAll();
    store.FreeRetired();
    double t5 = Now();
    printf("  release everything          %8.2f s\n", t5 - t4);
    PrintMemory("at the end", baseline);
    return 0;
}
