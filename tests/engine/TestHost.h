// The engine tests' host: what the application object would give the engine, owned by the test program.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "engine/base/CLanguages.h"
#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"

// Built once by the test program's main and published as the engine's host; tests change its
// fields for a scope and put them back.
struct CTestHost
{
    CTestHost();

    CSettings Settings;
    CLanguages Languages;
    HWND MainWindow;
    HWND LogWindow;
    wchar_t RegistryKey[1024];
    volatile LONG ScanRunning;
    CEngineHost Host;
};

extern CTestHost* g_pTestHost;

// Puts a questions object into the host for a scope.
class ScopedQuestions
{
public:
    explicit ScopedQuestions(IEngineQuestions* questions) : m_old(g_pTestHost->Host.Questions)
    {
        g_pTestHost->Host.Questions = questions;
    }
    ~ScopedQuestions() { g_pTestHost->Host.Questions = m_old; }

private:
    IEngineQuestions* m_old;
};

// The error lines ("ERR: ") the program log received from line index first on.
std::vector<std::wstring> LogErrorLinesSince(size_t first);
// True when one of the lines holds every one of the parts.
bool AnyLineHasAll(const std::vector<std::wstring>& lines, const std::vector<std::wstring>& parts);
