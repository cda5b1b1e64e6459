// The engine tests' host: what the application object would give the engine.
#include "TestHost.h"

#include <wchar.h>

CTestHost* g_pTestHost = nullptr;

CTestHost::CTestHost()
    : Languages(L"Languages", 2048), MainWindow(nullptr), LogWindow(nullptr), ScanRunning(0)
{
    wcscpy(RegistryKey, L"Software\\Vantrell\\Media\\1.0");
    Settings.SetDefaults();
    Host.Settings = &Settings;
    Host.Languages = &Languages;
    Host.ScanRunning = &ScanRunning;
    Host.MainWindow = &MainWindow;
    Host.LogWindow = &LogWindow;
    Host.RegistryKey = RegistryKey;
    Host.Questions = nullptr;
}
