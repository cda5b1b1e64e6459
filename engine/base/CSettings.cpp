// Loading, defaulting and saving of the settings block.
#include "engine/base/CSettings.h"
#include <new>
#include <stddef.h>
#include <string.h>
#include <wchar.h>

// Keeps the program's settings as one fixed-size block that moves to and from a single binary
// registry value under the current user's key. Load accepts the stored block only when its type,
// size and checksum fit, and otherwise falls back to SetDefaults, which fills the fields and
// writes them out at once. Save compares a fresh checksum with the one in the record, so an
// unchanged block costs no registry access. Both writing paths end in Write, which stores the
// bytes as they stand.
static_assert(sizeof(CSettings) == CSettings::RECORD_BYTES, "the settings record has a fixed size");
// Fields are found in the stored block by position alone, so a shifted offset would make old
// values land in the wrong settings.
static_assert(offsetof(CSettings, StartupRefreshPending) == 36, "layout");
static_assert(offsetof(CSettings, LanguageIndex) == 44, "layout");
static_assert(offsetof(CSettings, ShowLegend) == 56, "layout");
static_assert(offsetof(CSettings, ShowSplash) == 72, "layout");
static_assert(offsetof(CSettings, HideTryOpenWarning) == 92, "layout");
static_assert(offsetof(CSettings, NextUpdateCheck) == 120, "layout");
static_assert(offsetof(CSettings, ExitProcessOnClose) == 136, "layout");
static_assert(offsetof(CSettings, ScanSectorsAfterAnalysis) == 144, "layout");
static_assert(offsetof(CSettings, RetryAttempts) == 164, "layout");
static_assert(offsetof(CSettings, Reserved176) == 176, "layout");
static_assert(offsetof(CSettings, Mode) == 1204, "layout");
static_assert(offsetof(CSettings, Placement) == 1344, "layout");
static_assert(offsetof(CSettings, WindowLeft) == 1372, "layout");
static_assert(offsetof(CSettings, WindowHeight) == 1384, "layout");
static_assert(offsetof(CSettings, TargetFolder) == 1388, "layout");
static_assert(offsetof(CSettings, TempFolder) == 9580, "layout");
static_assert(offsetof(CSettings, LogFileName) == 17772, "layout");
static_assert(offsetof(CSettings, FileMask) == 19820, "layout");

const wchar_t* g_SettingsKeyPath = L"Software\\Vantrell\\Media\\1.0";

namespace
{
const wchar_t kValueName[] = L"Settings";
// One day in FILETIME units of 100 ns: 86400 seconds times 10,000,000.
const uint64_t kDay100ns = 864000000000ULL;
}

CSettings::CSettings()
{
    // Clears padding as well as fields, since the checksum runs over every word after the first.
    memset(static_cast<void*>(this), 0, RECORD_BYTES);
    // WINDOWPLACEMENT begins with its own length. Its 44 bytes reach from offset 1344 to 1388, so
    // they span the four window fields after Placement too.
    Placement[0] = sizeof(WINDOWPLACEMENT);
}

// Sums the given block, or this record when block is null; unsigned overflow simply wraps.
uint32_t CSettings::GetChecksum(const uint32_t* block) const
{
    const uint32_t* words = block ? block : reinterpret_cast<const uint32_t*>(Bytes());
    uint32_t sum = 0;
    // Word 0 holds the sum itself and is left out, so storing the result does not change it.
    for (uint32_t i = 1; i < RECORD_WORDS; ++i)
        sum += words[i];
    return sum;
}

// Fields not set here, Placement among them, keep what they held before the call.
int CSettings::SetDefaults()
{
    LanguageIndex = -1;
    Reserved48 = 0;
    Reserved52 = 1;
    ShowLegend = 1;
    ShowLog = 1;
    ShowStatusBar = 1;
    ShowToolBar = 1;
    ShowSplash = 1;
    ConfirmShutdown = 1;
    ConfirmScanAbort = 1;
    ConfirmRecoveryAbort = 1;
    ConfirmFileOverwrite = 1;
    HideTryOpenWarning = 0;
    CustomTempFolder = 0;
    SaveLogInFile = 0;
    LogToDebugWindow = 1;
    ClearLogOnStartup = 1;
    MaxLogSize = 10240;
    UpdateCheckDays = 30;

    SYSTEMTIME st;
    FILETIME ft;
    ::GetSystemTime(&st);
    ::SystemTimeToFileTime(&st, &ft);
    uint64_t next = ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
    // Thirty days are 25,920,000,000,000 units, far beyond 32 bits, so the sum is made in 64 bits
    // and then split, low word first.
    next += (uint64_t)((int64_t)UpdateCheckDays * (int64_t)kDay100ns);
    NextUpdateCheck[0] = (uint32_t)next;
    NextUpdateCheck[1] = (uint32_t)(next >> 32);

    AutoPilot = 0;
    KeepFolderStructure = 0;
    ExitProcessOnClose = 0;
    ShowFileNames = 0;
    ScanSectorsAfterAnalysis = 0;
    AnalyseQueuedVolumes = 1;
    SectorScanMode = 1;
    Reserved156 = 0;
    Reserved160 = 1;
    RetryAttempts = 10;
    RetryPause = 0;
    ScanBufferSize = 0xA00000;
    Reserved176 = 1;
    Mode = 0;

    // These values stand if the system call fails: 1024 by 768 gives left 112 and top 84, which
    // centres an 800 by 600 window.
    RECT area = {0, 0, 1024, 768};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    WindowLeft = area.right / 2 - 400;
    WindowTop = area.bottom / 2 - 300;
    WindowWidth = 800;
    WindowHeight = 600;

    wcscpy(TargetFolder, L"C:\\Recovered Files");
    DWORD n = ::GetTempPathW(TEXT_CHARS, TempFolder);
    // A result of TEXT_CHARS or more is the size needed, not a length written.
    if (n == 0 || n >= TEXT_CHARS)
        TempFolder[0] = 0;
    TempFolder[TEXT_CHARS - 1] = 0;
    wcscpy(LogFileName, L"Media Vantrell.log");
    wcscpy(FileMask, L"*");

    Write();
    return 1;
}

int CSettings::Write()
{
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, g_SettingsKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 0;
    LONG r = ::RegSetValueExW(key, kValueName, 0, REG_BINARY, Bytes(), RECORD_BYTES);
    ::RegCloseKey(key);
    return r == ERROR_SUCCESS ? 1 : 0;
}

int CSettings::Save()
{
    uint32_t sum = GetChecksum();
    if (sum == Checksum)
        return 1;
    // Must precede Write, which would otherwise store the old sum beside the new fields.
    Checksum = sum;
    return Write();
}

int CSettings::Load()
{
    int taken = 0;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, g_SettingsKeyPath, 0, KEY_READ | KEY_WRITE, &key) == ERROR_SUCCESS)
    {
        // One word more than the record, so that a longer value is seen as longer instead of as an error code
        // that depends on the platform.
        uint32_t* buffer = new (std::nothrow) uint32_t[RECORD_WORDS + 1];
        if (buffer)
        {
            DWORD type = 0, size = (RECORD_WORDS + 1) * 4;
            LONG r = ::RegQueryValueExW(key, kValueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
            // Only a value of exactly the record's size and type is taken: a shorter one is a record of
            // another layout, and its missing words would silently become zero settings.
            if (r == ERROR_SUCCESS && type == REG_BINARY && size == RECORD_BYTES && GetChecksum(buffer) == buffer[0])
            {
                // Word 0 comes along, giving Save the sum to compare with.
                memcpy(Bytes(), buffer, RECORD_BYTES);
                taken = 1;
            }
            delete[] buffer;
        }
        ::RegCloseKey(key);
    }
    if (!taken)
        SetDefaults();
    // Set on both paths, so a stored value of this field never outlasts a load.
    StartupRefreshPending = 1;
    return taken;
}
