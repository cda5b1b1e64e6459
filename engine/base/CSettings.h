// The settings block: one fixed-layout record of 23,902 little-endian words, stored whole in the registry.
#pragma once
#include <windows.h>
#include <stdint.h>

class CSettings
{
public:
    enum : uint32_t
    {
        RECORD_BYTES = 95608,
        RECORD_WORDS = RECORD_BYTES / 4,
        TEXT_CHARS = 4096,
        LOG_NAME_CHARS = 1024,
        FILE_MASK_CHARS = 1024,
    };

    uint32_t Checksum;                 // 0
    uint32_t Reserved4[8];             // 4
    int32_t StartupRefreshPending;     // 36
    uint32_t Reserved40;               // 40
    int32_t LanguageIndex;             // 44
    int32_t Reserved48;                // 48
    int32_t Reserved52;                // 52
    int32_t ShowLegend;                // 56
    int32_t ShowLog;                   // 60
    int32_t ShowStatusBar;             // 64
    int32_t ShowToolBar;               // 68
    int32_t ShowSplash;                // 72
    int32_t ConfirmShutdown;           // 76
    int32_t ConfirmScanAbort;          // 80
    int32_t ConfirmRecoveryAbort;      // 84
    int32_t ConfirmFileOverwrite;      // 88
    int32_t HideTryOpenWarning;        // 92
    int32_t CustomTempFolder;          // 96
    int32_t SaveLogInFile;             // 100
    int32_t LogToDebugWindow;          // 104
    int32_t ClearLogOnStartup;         // 108
    int32_t MaxLogSize;                // 112
    int32_t UpdateCheckDays;           // 116
    uint32_t NextUpdateCheck[2];       // 120: a FILETIME, low word first
    int32_t AutoPilot;                 // 128
    int32_t KeepFolderStructure;       // 132
    int32_t ExitProcessOnClose;        // 136
    int32_t ShowFileNames;             // 140
    volatile LONG ScanSectorsAfterAnalysis; // 144: read and written by analysis threads
    int32_t AnalyseQueuedVolumes;      // 148
    int32_t SectorScanMode;            // 152
    int32_t Reserved156;               // 156
    int32_t Reserved160;               // 160
    volatile LONG RetryAttempts;       // 164: read by reader threads
    int32_t RetryPause;                // 168
    int32_t ScanBufferSize;            // 172
    int32_t Reserved176;               // 176
    uint32_t Reserved180[256];         // 180
    int32_t Mode;                      // 1204
    uint32_t Reserved1208[34];         // 1208
    uint32_t Placement[7];             // 1344: WINDOWPLACEMENT up to its normal-position rectangle
    int32_t WindowLeft;                // 1372: rcNormalPosition.left
    int32_t WindowTop;                 // 1376
    int32_t WindowWidth;               // 1380: held in rcNormalPosition.right
    int32_t WindowHeight;              // 1384: held in rcNormalPosition.bottom
    wchar_t TargetFolder[TEXT_CHARS];  // 1388
    wchar_t TempFolder[TEXT_CHARS];    // 9580
    wchar_t LogFileName[LOG_NAME_CHARS]; // 17772
    wchar_t FileMask[FILE_MASK_CHARS]; // 19820
    uint8_t ReservedTail[RECORD_BYTES - 19820 - FILE_MASK_CHARS * 2]; // 21868 to the end

    CSettings();
    ~CSettings() {}

    // Wrapping sum of words 1 to the last of a record-sized block (this record when null).
    uint32_t GetChecksum(const uint32_t* block = nullptr) const;
    int SetDefaults();
    int Write();
    int Save();
    int Load();

    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this); }
};

// Where the record lives; tests point it at a key of their own.
extern const wchar_t* g_SettingsKeyPath;
