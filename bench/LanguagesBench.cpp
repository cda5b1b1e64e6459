// Benchmark of interface-text lookups with a language file in force: what a lookup costs when the text is read
// from the file (the first lookup of an id after a language switch) and when it comes from the cache, over the
// 65,536 lookups a scan's 65,536 unnamed finds make (each find's name is made from the text "lost_file_%I64d")
// and the few a window's idle pass and timer tick make (the status pane's "Ready", "Busy", "Idle").
// Run: tests/wine.sh build/LanguagesBench.exe (the build's Languages folder holds the shipped files)
#include <windows.h>

#include "bench/BenchUtil.h"
#include <stdio.h>

#include "engine/base/CLanguages.h"
#include "engine/base/EngineHost.h"

namespace
{
// Milliseconds.
double Now()
{
    return BenchSeconds() * 1000.0;
}
}

int wmain()
{
    // The shipped language files, beside the program in the build.
    CLanguages languages(L"Languages", 0);
    if (languages.FileName.empty())
    {
        printf("no language file in force (Languages\\English.lng beside the program)\n");
        return 1;
    }
    static CEngineHost host = {};
    host.Languages = &languages;
    g_pEngineHost = &host;

    const int kFinds = 65536;
    const UINT kIdleTexts[] = {57345, 161, 162};
    printf("Interface texts with %ls in force\n", languages.FileName.c_str());

    // Read from the file, as each lookup was before texts were kept (a lookup with a default of its own still is).
    double start = Now();
    const int kRead = 2000;
    for (int i = 0; i < kRead; ++i)
        languages.GetString(4355, L"lost_file_%I64d");
    double read = (Now() - start) / kRead;
    start = Now();
    for (int i = 0; i < kFinds; ++i)
        GetLangString(4355);
    double cached = (Now() - start) / kFinds;
    printf("  a lookup read from the file      %8.1f us\n", read * 1000);
    printf("  a lookup from the cache          %8.3f us\n", cached * 1000);
    printf("LINE scan of %d unnamed finds: lookups %.0f ms from the cache (%.0f ms when each read the file)\n", kFinds,
           cached * kFinds, read * kFinds);
    start = Now();
    const int kPasses = 10000;
    for (int pass = 0; pass < kPasses; ++pass)
        for (UINT id : kIdleTexts)
            GetLangString(id);
    double idle = (Now() - start) / kPasses;
    printf("LINE idle pass or timer tick (3 texts): %.3f ms from the cache (%.2f ms when each read the file)\n", idle,
           read * 3);
    g_pEngineHost = nullptr;
    return 0;
}
