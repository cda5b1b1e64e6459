// Benchmark of the explore view's found-files list over a million files in one folder: filling the list, sorting
// it by every column both ways (beside a plain std::sort of as many keys), the user-interface thread's longest
// stall while a walk adds a million files with the view open, and the view's memory beyond the store.
// Run under Wine with a display: tests/wine.sh build/FilesListViewBench.exe [count]
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <random>
#include <vector>

#include "bench/BenchUtil.h"
#include "bench/BenchVolume.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFoundItems.h"
#include "ui/views/CVolumeExploreView.h"
#include "winlib/CMessageLoop.h"

namespace
{
class CNoFormats : public IFoundItemFormats
{
public:
    int ForItem(CFoundItem*, CFoundItemFormat*) override { return 0; }
    int ById(int, CFoundItemFormat*) override { return 0; }
    int GroupTitle(int, wchar_t*, int) override { return 0; }
};
CNoFormats g_NoFormats;

double Now()
{
    return BenchSeconds();
}

double MiB(double bytes)
{
    return bytes / (1024.0 * 1024.0);
}

SIZE_T Private()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters.PagefileUsage;
}

// The message that held the thread longest in the last PumpUntil.
UINT g_LongestMessage = 0;

// A walk's entry: a file of the root folder with a name, size and date that sort differently.
void AddEntry(CFoundItems* store, int index, int count, std::mt19937& random)
{
    static const wchar_t* const kinds[] = {L"JPG", L"txt", L"doc", L"mp3", L"bin", L"png", L"pdf", L"zip"};
    CFoundItem record;
    memset(&record, 0, sizeof(record));
    record.Id = 100 + index;
    record.ParentId = 0;
    record.Flags = (uint16_t)(FIF_FILE | ((index % 7) == 0 ? FIF_DELETED : 0));
    record.Size = (int64_t)(random() % 100000000);
    record.StartOffset = (int64_t)index * 4096;
    uint64_t created = 132000000000000000ull + (uint64_t)(random() % 1000000000) * 10000000ull;
    record.CreationTime.dwLowDateTime = (DWORD)created;
    record.CreationTime.dwHighDateTime = (DWORD)(created >> 32);
    wchar_t name[40];
    swprintf(name, 40, L"IMG_%07u.%s", (unsigned)((index * 7919u) % (unsigned)count), kinds[random() % 8]);
    record.InitName(name);
    store->AddFromWalk(&record);
}

struct CWalk
{
    CFoundItems* Store;
    int Count;
    volatile LONG Done;
};

DWORD WINAPI WalkThread(LPVOID parameter)
{
    CWalk* walk = (CWalk*)parameter;
    std::mt19937 random(99);
    for (int i = 0; i < walk->Count; ++i)
        AddEntry(walk->Store, i, walk->Count, random);
    InterlockedExchange(&walk->Done, 1);
    return 0;
}

std::string Hex(UINT message)
{
    char text[16];
    snprintf(text, sizeof(text), "message 0x%X", message);
    return text;
}

void ClickHeader(CFilesListView& list, int column)
{
    NMHEADERW click = {};
    click.hdr.hwndFrom = list.Header;
    click.hdr.code = HDN_ITEMCLICKW;
    click.iItem = column;
    SendMessageW(list.m_hWnd, WM_NOTIFY, 0, (LPARAM)&click);
}
}

int wmain(int argc, wchar_t** argv)
{
    int count = BenchCount(argc, argv, 1000000);
    CLocalComputer computer;
    BenchStartViews(computer);

    printf("Found-files list over %d files in one folder\n", count);
    // --- the store, filled with the engine's own calls -----------------------------------------------------
    CVolume* volume = MakeBenchVolume(computer, L"Z:\\bench\\million.dsk", &g_NoFormats);
    SIZE_T beforeStore = Private();
    double t = Now();
    std::mt19937 random(7);
    for (int i = 0; i < count; ++i)
        AddEntry(volume->FoundItems, i, count, random);
    printf("  store filled                   %8.0f ms, %7.1f MiB\n", (Now() - t) * 1000, MiB((double)(Private() - beforeStore)));
    computer.CurrentVolume = volume;
    computer.SelectedVolume = volume;

    // --- the list shows the folder ---------------------------------------------------------------------------------
    HWND host = BenchHostWindow();
    RECT rc;
    GetClientRect(host, &rc);
    SIZE_T beforeView = Private();
    CVolumeExploreView* view = new CVolumeExploreView(&computer);
    view->Create(host, rc);
    t = Now();
    view->ShowAnalysedVolume(1, 1);
    double longest = 0;
    PumpUntil([&] { return view->List.GetRowCount() > 0; }, 600, &longest, &g_LongestMessage);
    double firstPage = Now() - t;
    int firstRows = view->List.GetRowCount();
    PumpUntil([&] { return view->List.GetRowCount() == count; }, 600, &longest, &g_LongestMessage);
    double fill = Now() - t;
    printf("  first page shown               %8.0f ms (rows %d then)\n", firstPage * 1000, firstRows);
    printf("  list filled, every row in order %7.0f ms (rows %d), longest stall %.0f ms (message 0x%X)\n",
           fill * 1000, view->List.GetRowCount(), longest * 1000, g_LongestMessage);
    printf("  LINE folder of %d files filled: first rows after %.0f ms, longest stall %.0f ms (goals 100 ms)\n", count,
           firstPage * 1000, longest * 1000);
    printf("  view memory beyond the store   %7.1f MiB (rows and keys %.1f MiB)\n",
           MiB((double)(Private() - beforeView)), MiB((double)view->List.Sorter.MemoryBytes()));

    // The floor under every line below: one page of the list drawn by the control itself (Wine's, themed), the
    // rows' texts given from copies taken before the paint.
    double paintFloor = 1e9;
    for (int i = 0; i < 3; ++i)
    {
        t = Now();
        view->List.Invalidate(FALSE);
        view->List.UpdateWindow();
        paintFloor = std::min(paintFloor, Now() - t);
    }
    printf("  one page of %d rows painted by the control %.0f ms (the least of three)\n", view->List.GetCountPerPage(),
           paintFloor * 1000);

    // --- sorting by every column both ways, as header clicks do -------------------------------------------------
    // The click's own time, then the longest the window thread was held until the new order was shown.
    static const char* const columns[] = {"Name", "Size", "Type", "Date"};
    double worstSort = 0;
    auto sortBy = [&](int column, const char* again) {
        t = Now();
        ClickHeader(view->List, column);
        double click = Now() - t;
        double held = 0;
        PumpUntil([&] { return !view->List.IsSorting() && view->List.Sorter.IsOrdered(); }, 600, &held,
                  &g_LongestMessage);
        double shown = Now() - t;
        double stall = click > held ? click : held;
        if (stall > worstSort)
            worstSort = stall;
        printf("  sort by %-4s %-10s %-7s click %5.0f ms, in order after %5.0f ms, longest stall %4.0f ms (%s)\n",
               columns[column], view->List.SortDescending ? "descending" : "ascending", again, click * 1000,
               shown * 1000, stall * 1000, click > held ? "the click" : Hex(g_LongestMessage).c_str());
    };
    for (int column = 0; column < 4; ++column)
        for (int click = 0; click < 2; ++click)
            sortBy(column, "");
    // The direction turned on the column last sorted.
    sortBy(3, "(again)");
    printf("  LINE sorted by every column both ways: longest stall %.0f ms (goal 100 ms)\n", worstSort * 1000);
    std::vector<uint64_t> keys((size_t)count);
    std::mt19937_64 keyRandom(5);
    for (uint64_t& key : keys)
        key = keyRandom();
    t = Now();
    std::sort(keys.begin(), keys.end());
    printf("  plain std::sort of %d 64-bit keys %5.0f ms\n", count, (Now() - t) * 1000);

    // --- a walk adds the files while the view shows their folder ----------------------------------------------------
    CVolume* walked = MakeBenchVolume(computer, L"Z:\\bench\\walked.dsk", &g_NoFormats);
    computer.CurrentVolume = walked;
    computer.SelectedVolume = walked;
    view->ShowAnalysedVolume(1, 1);
    PumpUntil([] { return false; }, 0.5, nullptr, &g_LongestMessage);
    BenchNoticeWindow() = view->m_hWnd;
    walked->FoundItems->SetSink(BenchPostToView, nullptr);
    CWalk walk = {walked->FoundItems, count, 0};
    t = Now();
    HANDLE thread = CreateThread(nullptr, 0, WalkThread, &walk, 0, nullptr);
    double added = 0;
    double report = Now();
    PumpUntil([&] {
        if (walk.Done && added == 0)
            added = Now() - t;
        if (Now() - report > 1)
        {
            report = Now();
            printf("    ... %.0f s: rows %d of %d, sorter %d (%d in order), walk %s\n", report - t, view->List.GetRowCount(),
                   walked->FoundItems->GetCount(), view->List.Sorter.GetCount(), view->List.Sorter.GetOrderedCount(),
                   walk.Done ? "done" : "running");
        }
        return walk.Done && view->List.GetRowCount() == count;
    }, 900, &longest, &g_LongestMessage);
    double shown = Now() - t;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    printf("  walk of %d files with the view open: added in %.0f ms, all shown after %.0f ms (rows %d)\n", count,
           added * 1000, shown * 1000, view->List.GetRowCount());
    printf("  notices dropped by the store   %u\n", walked->FoundItems->GetDroppedNotifications());
    printf("  longest stall of the UI thread %8.0f ms (message 0x%X)\n", longest * 1000, g_LongestMessage);

    DestroyWindow(view->m_hWnd);
    delete view;
    DestroyWindow(host);
    return 0;
}
