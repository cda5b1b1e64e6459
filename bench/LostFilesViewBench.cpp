// Benchmark of the explore view while a sector scan fills "Lost files": a thread adds a million finds of one format
// through the store's own calls, as the scan does, while the user expands "Lost files" and its format's folder in
// the tree and the list shows that folder. Prints the window thread's longest stall until every find is shown.
// Run under Wine with a display: tests/wine.sh build/LostFilesViewBench.exe [finds, default 1000000]
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bench/BenchUtil.h"
#include "bench/BenchVolume.h"
#include "engine/base/Messages.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFoundItems.h"
#include "engine/scan/CAnalyser.h"
#include "ui/views/CVolumeExploreView.h"
#include "winlib/CMessageLoop.h"

namespace
{
const int kFormat = 1001;
const int kGroup = -65537;

// One format, in one group, as the signature set would give them.
class CBenchFormats : public IFoundItemFormats
{
public:
    int ForItem(CFoundItem* item, CFoundItemFormat* out) override
    {
        return item && item->FormatId == kFormat ? ById(kFormat, out) : 0;
    }
    int ById(int id, CFoundItemFormat* out) override
    {
        if (id != kFormat || !out)
            return 0;
        memset(out, 0, sizeof(*out));
        out->Id = kFormat;
        out->GroupId = kGroup;
        out->SearchEnable = 1;
        wcscpy(out->Prefix, L"IMG");
        wcscpy(out->Extension, L"jpg");
        return 1;
    }
    int GroupTitle(int id, wchar_t* out, int capacity) override
    {
        if (id != kGroup || !out || capacity <= 0)
            return 0;
        wcsncpy(out, L"Pictures", (size_t)capacity - 1);
        out[capacity - 1] = 0;
        return 1;
    }
};
CBenchFormats g_Formats;

struct CScan
{
    CFoundItems* Store;
    int Count;
    volatile LONG Added;
};

DWORD WINAPI ScanThread(LPVOID parameter)
{
    CScan* scan = (CScan*)parameter;
    for (int i = 0; i < scan->Count; ++i)
    {
        scan->Store->TakeScanHit(CAnalyser::NewHit(kFormat, (int64_t)(i + 1) * 4096), nullptr);
        InterlockedIncrement(&scan->Added);
    }
    return 0;
}
}

int wmain(int argc, wchar_t** argv)
{
    int count = BenchCount(argc, argv, 1000000);
    CLocalComputer computer;
    BenchStartViews(computer);

    CVolume* volume = MakeBenchVolume(computer, L"Z:\\bench\\scanned.dsk", &g_Formats);
    CFoundItems* store = volume->FoundItems;
    store->ActivateOffsetIndex();
    computer.CurrentVolume = volume;
    computer.SelectedVolume = volume;

    HWND host = BenchHostWindow();
    RECT rc;
    GetClientRect(host, &rc);
    CVolumeExploreView* view = new CVolumeExploreView(&computer);
    view->Create(host, rc);
    view->ShowAnalysedVolume(1, 0);
    PumpUntil([] { return false; }, 0.5, nullptr);
    BenchNoticeWindow() = view->m_hWnd;
    store->SetSink(BenchPostToView, nullptr);

    printf("Explore view while a scan adds %d finds of one format to \"Lost files\"\n", count);
    CScan scan = {store, count, 0};
    double t = BenchSeconds();
    HANDLE thread = CreateThread(nullptr, 0, ScanThread, &scan, 0, nullptr);
    double worst = 0, held = 0;
    UINT message = 0, worstMessage = 0;
    auto note = [&](double seconds, UINT what) {
        if (seconds > worst)
        {
            worst = seconds;
            worstMessage = what;
        }
    };
    // The user opens "Lost files" once the scan has found some, then its format's folder, and looks at it.
    PumpUntil([&] { return scan.Added >= count / 20 && store->LostFilesRoot && store->LostFilesRoot->Id != 0; }, 600,
              &held, &message);
    note(held, message);
    printf("  %ld finds added after %.0f ms (longest stall so far %.0f ms, message 0x%X)\n", (long)scan.Added,
           (BenchSeconds() - t) * 1000, held * 1000, message);
    HTREEITEM lost = nullptr;
    // The drive's node open, as the user has it to see its roots.
    if (HTREEITEM drive = view->Tree.FindVolumeNode(volume))
        TreeView_Expand(view->Tree.m_hWnd, drive, TVE_EXPAND);
    PumpUntil([&] {
        HTREEITEM drive = view->Tree.FindVolumeNode(volume);
        return drive && (lost = view->Tree.FindChildNode(drive, store->LostFilesRoot)) != nullptr;
    }, 30, &held, &message);
    note(held, message);
    double expand = 0, select = 0;
    HTREEITEM group = nullptr;
    if (lost)
    {
        double c = BenchSeconds();
        TreeView_Expand(view->Tree.m_hWnd, lost, TVE_EXPAND);
        expand = BenchSeconds() - c;
        PumpUntil([&] { return (group = TreeView_GetChild(view->Tree.m_hWnd, lost)) != nullptr; }, 30, &held, &message);
        note(held, message);
    }
    if (!lost || !group)
        printf("  no %s node in the tree\n", lost ? "format folder" : "\"Lost files\"");
    if (group)
    {
        double c = BenchSeconds();
        TreeView_Expand(view->Tree.m_hWnd, group, TVE_EXPAND);
        TreeView_SelectItem(view->Tree.m_hWnd, group);
        select = BenchSeconds() - c;
    }
    printf("  \"Lost files\" expanded at %ld finds: %.0f ms; its format's folder opened and shown: %.0f ms\n",
           (long)scan.Added, expand * 1000, select * 1000);
    note(expand, 0);
    note(select, 0);
    double report = BenchSeconds();
    int shownAtEnd = 0;
    PumpUntil([&] {
        if (BenchSeconds() - report > 2)
        {
            report = BenchSeconds();
            printf("    ... %.0f s: %ld added, rows %d\n", report - t, (long)scan.Added, view->List.GetRowCount());
        }
        shownAtEnd = view->List.GetRowCount();
        return scan.Added >= count && shownAtEnd >= count;
    }, 900, &held, &message);
    note(held, message);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    printf("  every find added after %.0f ms, rows shown %d\n", (BenchSeconds() - t) * 1000, view->List.GetRowCount());
    printf("  LINE \"Lost files\" of %d finds expanded while the scan adds: longest stall %.0f ms (message 0x%X) "
           "(goal 100 ms)\n",
           count, worst * 1000, worstMessage);
    store->SetSink(nullptr, nullptr);
    DestroyWindow(view->m_hWnd);
    delete view;
    DestroyWindow(host);
    return 0;
}
