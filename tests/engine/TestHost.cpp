// The engine tests' host: what the application object would give the engine.
#include "TestHost.h"

#include <wchar.h>

#include "engine/base/CLog.h"

// Bundles the settings, languages, window handles and scan flag of an engine host in one object,
// and offers two searches over the program log's error lines. A test notes the log's count first,
// then matches the lines added since.
CTestHost* g_pTestHost = nullptr;

CTestHost::CTestHost()
    : Languages(L"Languages", 2048), MainWindow(nullptr), LogWindow(nullptr), ScanRunning(0)
{
    wcscpy(RegistryKey, L"Software\\Vantrell\\Media\\1.0");
    Settings.SetDefaults();
    // Host keeps addresses of sibling members, so a test that changes MainWindow or ScanRunning
    // changes what the engine sees through Host.
    Host.Settings = &Settings;
    Host.Languages = &Languages;
    Host.ScanRunning = &ScanRunning;
    Host.MainWindow = &MainWindow;
    Host.LogWindow = &LogWindow;
    Host.RegistryKey = RegistryKey;
    Host.Questions = nullptr;
}

std::vector<std::wstring> LogErrorLinesSince(size_t first)
{
    std::vector<std::wstring> lines;
    // Without a log the list stays empty.
    for (size_t i = first; g_pLog && i < g_pLog->GetCount(); i++)
        if (const wchar_t* line = g_pLog->GetLine(i))
            if (wcsstr(line, L"ERR: "))
                lines.push_back(line);
    return lines;
}

bool AnyLineHasAll(const std::vector<std::wstring>& lines, const std::vector<std::wstring>& parts)
{
    for (const std::wstring& line : lines)
    {
        bool all = true;
        for (const std::wstring& part : parts)
            all = all && line.find(part) != std::wstring::npos;
        if (all)
            return true;
    }
    return false;
}
