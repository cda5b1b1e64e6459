// Benchmark of Rescan Drives in the explore view: the window thread's longest stall from the command until the
// tree is filled again (the volume list's rebuild runs on its own thread and takes 6 to 12 seconds).
// Run under Wine with a display: tests/wine.sh build/RescanViewBench.exe
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>

#include "bench/BenchUtil.h"
#include "bench/BenchVolume.h"
#include "engine/computer/CLocalComputer.h"
#include "ui/views/CVolumeExploreView.h"
#include "winlib/CMessageLoop.h"

int wmain()
{
    CLocalComputer computer;
    BenchStartViews(computer);

    HWND host = BenchHostWindow();
    RECT rc;
    GetClientRect(host, &rc);
    CVolumeExploreView* view = new CVolumeExploreView(&computer);
    view->Create(host, rc);
    PumpUntil([] { return false; }, 0.5, nullptr);
    for (int round = 0; round < 2; ++round)
    {
        double t = BenchSeconds();
        view->RescanDrives();
        double command = BenchSeconds() - t;
        double worst = 0;
        PumpUntil([&] { return !view->IsRescanning(); }, 30, &worst);
        if (command > worst)
            worst = command;
        printf("LINE Rescan Drives: tree filled again after %.0f ms, longest stall %.0f ms (goal 100 ms)\n",
               (BenchSeconds() - t) * 1000, worst * 1000);
    }
    DestroyWindow(view->m_hWnd);
    delete view;
    DestroyWindow(host);
    return 0;
}
