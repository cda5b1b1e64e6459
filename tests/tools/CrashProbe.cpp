// CrashProbe: installs the program's crash filter as its start-up does, then faults on purpose, for the crash report's test.
//
//   CrashProbe.exe MARKER main|scan|source|held [TARGET]
//
// main: an access violation on the process's first (user-interface) thread; scan: one on the
// reader thread of a sector scan, inside the engine's own thread body; source: as main, with the
// drive of the temporary folder as the drive being analysed and TARGET (when given) as the target folder; held: as
// main, with a question of where the program's own files may go that never comes back (the faulting thread holding
// a lock it needs); second: as main, with that question answered at once the first time and never again after (the
// report must ask it once). The message box the filter
// shows goes into MARKER instead (UTF-8: the caption, a line feed, the text). Exit code: the
// exception's, set by the filter; 3 when no fault was reported; 1 for bad arguments.
#include <windows.h>
#include <stdint.h>
#include <string.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "TestHost.h"
#include "app/CApp.h"
#include "app/CCrashReport.h"
#include "engine/base/CLog.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"
#include "engine/scan/CSectorScan.h"
#include "engine/scan/CSignatureList.h"

namespace
{

std::wstring g_Marker;

void AppendUtf8(std::string& out, const wchar_t* text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, 0, 0, 0, 0);
    if (n <= 1)
        return;
    size_t at = out.size();
    out.resize(at + (size_t)n);
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[at], n, 0, 0);
    out.resize(out.size() - 1);
}

int WINAPI RecordMessageBox(HWND, LPCWSTR text, LPCWSTR caption, UINT)
{
    std::string bytes;
    AppendUtf8(bytes, caption ? caption : L"");
    bytes += '\n';
    AppendUtf8(bytes, text ? text : L"");
    HANDLE file = CreateFileW(g_Marker.c_str(), GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
    if (file != INVALID_HANDLE_VALUE)
    {
        DWORD done = 0;
        WriteFile(file, bytes.data(), (DWORD)bytes.size(), &done, 0);
        CloseHandle(file);
    }
    return IDOK;
}

// An address no program may write to, kept out of the compiler's sight so that the write is a
// real access violation and not a trap instruction put in its place.
volatile uintptr_t g_Bad = 16;

void Fault()
{
    *(volatile int*)g_Bad = 1;
}

uint32_t FaultingRead(CVolume*, void*, int64_t, int64_t)
{
    Fault();
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3 && argc != 4)
        return 1;
    g_Marker = argv[1];
    std::wstring mode = argv[2];
    g_pfnMessageBoxW = RecordMessageBox;

    g_pTestHost = new CTestHost();
    g_pEngineHost = &g_pTestHost->Host;
    g_pComputer = new CLocalComputer();
    g_pLog = &g_pComputer->Log;
    g_pSignatures = &g_pComputer->Signatures;
    CCrashReport::Install();
    g_pLog->Add(L"probe: before the fault");

    if (mode == L"source")
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        static CVolume drive;
        drive.Kind = VOL_LOGICAL;
        drive.DriveLetter = (char)towupper(temp[0]);
        g_pComputer->CurrentVolume = &drive;
        wcscpy(g_pTestHost->Settings.TargetFolder, argc == 4 ? argv[3] : L"");
        mode = L"main";
    }
    if (mode == L"held")
    {
        g_pfnOwnFilesFolder = [](const std::wstring&, std::wstring&) -> bool {
            Sleep(INFINITE);
            return false;
        };
        mode = L"main";
    }
    if (mode == L"second")
    {
        static volatile LONG asked = 0;
        g_pfnOwnFilesFolder = [](const std::wstring& temp, std::wstring& folder) -> bool {
            if (InterlockedIncrement(&asked) > 1)
                Sleep(INFINITE);
            folder = temp;
            return true;
        };
        mode = L"main";
    }
    if (mode == L"main")
    {
        Fault();
        return 3;
    }
    if (mode != L"scan")
        return 1;
    // A small image to scan; its reads fault on the scan's reader thread.
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + L"crash_probe.img";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    std::vector<char> zeros(1024 * 1024, 0);
    DWORD done = 0;
    WriteFile(file, &zeros[0], (DWORD)zeros.size(), &done, 0);
    CloseHandle(file);
    CVolume* volume = g_pComputer->OpenImage(path.c_str());
    if (!volume)
        return 1;
    g_pfnScanReadSectors = FaultingRead;
    HANDLE thread = volume->StartSectorScan(0);
    if (thread && thread != INVALID_HANDLE_VALUE)
        WaitForSingleObject(thread, 60000);
    return 3;
}
