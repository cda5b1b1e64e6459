// What the engine takes from the program that runs it: settings, texts, windows to notify, the stop flag.
#pragma once

#include <windows.h>

class CSettings;
class CLanguages;
class IEngineQuestions;

// Filled by the application object at start-up (by a test's main or a tool otherwise) and never
// changed while the engine runs; every pointer stays valid for the life of the process. The
// window handles and the flag are read through pointers because their owner changes them: the
// engine reads them at each use. A null field stands for "none", as a missing host does.
struct CEngineHost
{
    CSettings* Settings;           // the settings block
    CLanguages* Languages;         // the interface language
    volatile LONG* ScanRunning;    // 1 while a walk or scan may go on; 0 stops them (Interlocked)
    HWND* MainWindow;              // receives the engine's notifications (posted, never sent)
    HWND* LogWindow;               // receives WM_LOG_LINE
    const wchar_t* RegistryKey;    // the program's registry key under HKEY_CURRENT_USER
    IEngineQuestions* Questions;   // answers what the engine must ask the user
};

// The host in force; null until the program (or a test) sets one.
extern CEngineHost* g_pEngineHost;

// Seam for opening a document with its program (tests record the call instead).
extern HINSTANCE(WINAPI* g_pfnShellExecuteW)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);

inline CSettings* HostSettings()
{
    return g_pEngineHost ? g_pEngineHost->Settings : nullptr;
}

inline CLanguages* HostLanguages()
{
    return g_pEngineHost ? g_pEngineHost->Languages : nullptr;
}

inline HWND HostMainWindow()
{
    return g_pEngineHost && g_pEngineHost->MainWindow ? *g_pEngineHost->MainWindow : nullptr;
}

inline HWND HostLogWindow()
{
    return g_pEngineHost && g_pEngineHost->LogWindow ? *g_pEngineHost->LogWindow : nullptr;
}

// The stop flag, or null without a host.
inline volatile LONG* HostScanRunning()
{
    return g_pEngineHost ? g_pEngineHost->ScanRunning : nullptr;
}

// Sets the stop flag when there is one.
inline void SetHostScanRunning(LONG value)
{
    if (volatile LONG* running = HostScanRunning())
        ::InterlockedExchange(running, value);
}

// The registry key, "" without a host.
inline const wchar_t* HostRegistryKey()
{
    return g_pEngineHost && g_pEngineHost->RegistryKey ? g_pEngineHost->RegistryKey : L"";
}

inline IEngineQuestions* HostQuestions()
{
    return g_pEngineHost ? g_pEngineHost->Questions : nullptr;
}
