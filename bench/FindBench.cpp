// Benchmark of the find pane's search: a million found items searched by name mask and by size on the
// search thread, the user interface thread's longest stall meanwhile, and a plain loop over the same
// names in the same run. Run: wine FindBench.exe [count]
#include <windows.h>

#include "bench/BenchUtil.h"
#include <stdio.h>
#include <stdlib.h>
#include <vector>

#include "engine/found/CFoundItem.h"
#include "engine/found/CFoundItems.h"
#include "ui/views/CFindInFound.h"

namespace
{
// Milliseconds.
double Now()
{
    return BenchSeconds() * 1000.0;
}

const UINT kPing = WM_APP + 1;

// Runs the search and, on this thread, a message loop that posts itself a notice and measures the
// longest time between two of them: how long the user interface could not answer.
struct Run
{
    double Milliseconds;
    double LongestStall;
    int Found;
};

Run SearchWhilePumping(CFindInFound& find, CFoundItems& store, const CFindCriteria& criteria)
{
    Run run = {0, 0, 0};
    HWND window = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    find.Reset();
    double start = Now();
    double last = start;
    find.StartSearch(&store, criteria);
    ::PostMessageW(window, kPing, 0, 0);
    while (find.IsSearching())
    {
        MSG msg;
        if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
            continue;
        }
        if (msg.message == kPing)
        {
            double now = Now();
            if (now - last > run.LongestStall)
                run.LongestStall = now - last;
            last = now;
            ::PostMessageW(window, kPing, 0, 0);
            continue;
        }
        ::DispatchMessageW(&msg);
    }
    find.WaitForSearch();
    run.Milliseconds = Now() - start;
    run.Found = find.GetResultCount();
    ::DestroyWindow(window);
    return run;
}
}

int wmain(int argc, wchar_t** argv)
{
    int count = BenchCount(argc, argv, 1000000);
    CFoundItems store;
    std::vector<CFoundItem*> items;
    items.reserve((size_t)count);
    double made = Now();
    for (int i = 0; i < count; ++i)
    {
        CFoundItem* item = CFoundItem::Alloc();
        wchar_t name[64];
        static const wchar_t* const kinds[] = {L"IMG_%07d.JPG", L"document_%d.pdf", L"Track %d.mp3", L"notes_%d.txt"};
        _snwprintf(name, 64, kinds[i % 4], i);
        name[63] = L'\0';
        item->InitName(name);
        item->Flags |= (i % 3) ? FIF_DELETED : 0;
        item->Size = (int64_t)(i % 5000) * 1024;
        item->Id = 100 + i;
        store.Add(item, 1);
        items.push_back(item);
    }
    printf("store of %d found items made in %.0f ms\n", count, Now() - made);

    CFindInFound find;
    CFindCriteria byName;
    byName.NameMask = L"*12345*.jpg";
    CFindCriteria byExtension;
    byExtension.NameMask = L"*.jpg";
    CFindCriteria bySize;
    bySize.SizeChoice = 3;
    bySize.SizeLimit = 1048576;
    bySize.SizeCompare = 1;
    const struct
    {
        const char* What;
        const CFindCriteria* Criteria;
    } cases[] = {{"name mask *12345*.jpg", &byName}, {"name mask *.jpg", &byExtension}, {"size > 1 MB", &bySize}};
    for (const auto& c : cases)
    {
        Run run = SearchWhilePumping(find, store, *c.Criteria);
        // The same names in a plain loop on this thread: the matcher's own cost, without the thread,
        // the store's lock and the results.
        double start = Now();
        int plain = 0;
        for (CFoundItem* item : items)
            plain += CFindInFound::Matches(item, *c.Criteria) ? 1 : 0;
        double loop = Now() - start;
        printf("%-24s search %7.1f ms (%7d found), UI longest stall %5.1f ms; plain loop %7.1f ms (%7d)\n", c.What,
               run.Milliseconds, run.Found, run.LongestStall, loop, plain);
    }
    // Find over every item, then Cancel (the bar's WM_FIND_RESET) once the search is well under way: the call's own
    // time is the window thread's stall. The second time a writer (as a scan adding finds) holds the store's lock
    // for a second around the Cancel.
    for (int held = 0; held < 2; ++held)
    {
        CFindCriteria all;
        find.Reset();
        find.StartSearch(&store, all);
        while (find.IsSearching() && find.GetResultCount() < count / 4)
            ::Sleep(1);
        struct Holder
        {
            CFoundItems* Store;
            HANDLE Taken;
            static DWORD WINAPI Run(LPVOID p)
            {
                Holder* h = (Holder*)p;
                CFoundItemsLock hold(h->Store);
                ::SetEvent(h->Taken);
                ::Sleep(1000);
                return 0;
            }
        } holder = {&store, ::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        HANDLE writer = nullptr;
        if (held)
        {
            writer = ::CreateThread(nullptr, 0, Holder::Run, &holder, 0, nullptr);
            ::WaitForSingleObject(holder.Taken, INFINITE);
        }
        double start = Now();
        find.OnFindReset();
        double cancel = Now() - start;
        int kept = find.GetResultCount();
        if (writer)
        {
            ::WaitForSingleObject(writer, INFINITE);
            ::CloseHandle(writer);
        }
        ::CloseHandle(holder.Taken);
        find.WaitForSearch();
        printf("LINE Find over %d items, then Cancel%s: Cancel held the window %.1f ms (goal 100 ms), %d found kept\n",
               count, held ? " while a writer holds the store" : "", cancel, kept);
    }
    find.Reset();
    store.RemoveAll();
    for (CFoundItem* item : items)
        CFoundItem::Free(item);
    return 0;
}
