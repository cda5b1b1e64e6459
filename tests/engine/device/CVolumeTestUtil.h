// Helpers for the volume, computer and volume-list tests: temp disks, a private computer, canned device answers.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"

// A file of the temporary folder with the given bytes, removed at the end of the scope.
class TempDisk
{
public:
    explicit TempDisk(const std::vector<uint8_t>& bytes, const wchar_t* name = L"vol");
    ~TempDisk();
    const std::wstring& Path() const { return m_path; }
    // An overlapped read handle on the file (closed by the caller or by the volume that takes it).
    HANDLE OpenOverlapped() const;

private:
    std::wstring m_path;
};

// A fresh computer object standing in for g_pComputer during a test; the previous one comes back
// at the end. Its volumes are left alone (the object is never freed in the program either).
class ScopedComputer
{
public:
    ScopedComputer();
    ~ScopedComputer();
    CLocalComputer* operator->() { return m_computer; }
    CLocalComputer* Get() { return m_computer; }

private:
    CLocalComputer* m_computer;
    CLocalComputer* m_previous;
    IVolumeOwner* m_previousOwner;
};

// Sets g_pTestHost->Settings.RetryAttempts for a scope.
class ScopedRetries
{
public:
    explicit ScopedRetries(LONG attempts);
    ~ScopedRetries();

private:
    LONG m_old;
};

// Sets the split read's bounds for a scope; they and the reads' clock come back at its end.
class ScopedSplitBudget
{
public:
    ScopedSplitBudget(uint32_t reads, DWORD ms) : m_saved(g_SplitReadBudget), m_clock(g_pfnSplitReadClock)
    {
        g_SplitReadBudget.MaxReads = reads;
        g_SplitReadBudget.MaxMs = ms;
    }
    ~ScopedSplitBudget()
    {
        g_SplitReadBudget = m_saved;
        g_pfnSplitReadClock = m_clock;
    }

private:
    CSplitReadBudget m_saved;
    DWORD(WINAPI* m_clock)();
};

// The reads' clock and pause for a scope: a clock that stands still but for the pauses between
// probes and what a test adds (a slow failing read's time), so a drive's silence passes at once.
class ScopedReadClock
{
public:
    ScopedReadClock();
    ~ScopedReadClock();
    static void Advance(DWORD ms);
    static DWORD Now();
    static bool Active() { return s_active; }

private:
    DWORD(WINAPI* m_clock)();
    void(WINAPI* m_pause)(DWORD);
    static volatile LONG s_now;
    static bool s_active;
};

// The read-fault seam: every device read (g_pfnVolumeReadFile) that touches one of the chosen
// sectors of the device file fails as a bad sector does (with BadError: ERROR_CRC, or the "not
// ready" that Wine makes of EIO), or, in Short mode, delivers only what lies before the first of
// them (ShortBy bytes less: a kernel that splits the request at page boundaries of a buffer that
// does not start on one ends such a read inside the sector before); any other read is the real
// one. Sectors count from the start of the file the volume reads (a found partition's sectors lie
// DeviceOffset further on). Once GoneAfter reads have been made (when it is not negative), every
// read fails as a drive that was pulled out does; with Cached set, reads of sectors that came
// before still come (the system's cache answers them), and only a fresh open of the source fails.
// Weak sectors read once and then fail as bad ones. An outage makes every read fail with
// OutageError from the first read that touches OutageSector until OutageMs have passed on the
// reads' clock (ScopedReadClock). With FailMs, each failing read moves that clock so far.
// Every read is counted, and one that a fault answered is counted again; so are the probes'
// fresh opens of the source.
class FaultyReads
{
public:
    FaultyReads();
    ~FaultyReads();
    // Sectors that fail; error 0: with BadError.
    void Fail(int64_t deviceSector, int64_t count = 1, DWORD error = 0);
    void Weak(int64_t deviceSector, int64_t count = 1);
    // A scratch of count bad sectors from first, with weak ones just before it.
    void Scratch(int64_t first, int64_t count, int64_t weakBefore);
    // Every read fails with OutageError for ms on the reads' clock from the first read of sector on.
    void Outage(int64_t sector, DWORD ms);
    void Clear();
    bool Short;              // a read over a bad sector comes back short instead of failing
    DWORD ShortBy;           // bytes a short read stops before the bad sector (0: at its start)
    DWORD BadError;          // what a read over a bad sector fails with
    LONG GoneAfter;          // reads after which the drive is gone (-1: never)
    DWORD GoneError;         // what a read of the gone drive fails with
    bool Cached;             // a gone drive's sectors read before still come through the open handle
    int64_t OutageSector;    // the first read that touches it starts the outage (-1: none)
    DWORD OutageMs;
    DWORD OutageError;
    DWORD FailMs;            // reads' clock time each failing read takes
    volatile LONG Reads;     // device reads asked for
    volatile LONG Faulted;   // of them, reads that met a bad sector
    volatile LONG Opens;     // the probes' fresh opens of the source

    static FaultyReads* Current;
    // True when a read of bytes at position touches a bad sector; *before gets the bytes ahead of it,
    // *error what the first of them fails with.
    bool Meets(uint64_t position, DWORD bytes, DWORD* before, DWORD* error);
    // The fault for a read that is not of a bad sector (gone, out), or 0; *cached when the cache of a
    // gone drive answers it.
    DWORD DriveFault(uint64_t position, DWORD bytes, bool* cached);
    // Notes what a read delivered (for weak sectors and the cache).
    void Delivered(uint64_t position, DWORD bytes);
    bool IsGone() const { return GoneAfter >= 0 && Reads >= GoneAfter; }

private:
    CRITICAL_SECTION m_lock;
    struct CBadRun
    {
        int64_t Count;
        DWORD Error;   // 0: BadError
    };
    std::map<int64_t, CBadRun> m_bad;    // first sector -> its run
    std::map<int64_t, int64_t> m_weak;   // weak sectors not yet delivered
    CUnreadableSectors m_delivered;      // sectors delivered so far (the cache)
    bool m_outageStarted;
    DWORD m_outageStart;
    HANDLE(WINAPI* m_savedOpen)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
};

// A sector read (SectorReadFunction) through the volume's own reads that calls Call at the second read
// that meets Sector: a test stops its job there, while a failed read of it is split.
struct SecondMeeting
{
    static int64_t Sector;
    static int Met;
    static void (*Call)(void* context);
    static void* Context;
    static void Set(int64_t sector, void (*call)(void*), void* context);
    static uint32_t Read(CVolume* volume, void* buffer, int64_t first, int64_t count);
};

// Lines of the log from line first on that hold the text.
size_t LogLinesWith(size_t first, const wchar_t* text);

// Canned answers for g_pfnDeviceIoControl, by control code; every call is recorded.
class FakeDevice
{
public:
    FakeDevice();
    ~FakeDevice();
    void Answer(DWORD code, const void* bytes, size_t size);
    void Fail(DWORD code, DWORD error);
    std::vector<DWORD> Calls;
    std::map<DWORD, std::vector<uint8_t> > Answers;
    std::map<DWORD, DWORD> Failures;

    static FakeDevice* Current;
};

// Facts of the generated disk images (tests/fixtures/disk_images.sh, manifest.txt).
class DiskManifest
{
public:
    DiskManifest();
    bool Loaded() const { return m_loaded; }
    // Values of a key for an image, in file order ("" when absent).
    std::vector<std::string> All(const std::string& image, const std::string& key) const;
    std::string One(const std::string& image, const std::string& key) const;
    int64_t Number(const std::string& image, const std::string& key) const;

private:
    bool m_loaded;
    std::multimap<std::string, std::pair<std::string, std::string> > m_facts;
};

// Windows path of a disk image of that script.
std::wstring DiskImagePath(const char* name);

// Boot-sector bytes: an MBR with the given entries (type, start, count) and the 0xAA55 mark.
struct TestPartitionEntry
{
    uint8_t Type;
    uint32_t Start;
    uint32_t Count;
};
void WriteTable(uint8_t* sector, const TestPartitionEntry* entries, int count);

// The found partitions of a drive, in the order listed: byte offset and partition type.
struct FoundPartition
{
    int64_t Offset;
    int Type;
    CVolume* Volume;
};
std::vector<FoundPartition> FoundPartitionsOf(CLocalComputer* computer, CVolume* drive);
