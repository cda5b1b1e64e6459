// Tests of sector reading: retries of short reads, failures, a hung read, bounds, offsets and one read at a time.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "device/CVolumeTestUtil.h"
#include "TestHost.h"
#include "engine/device/CReadScope.h"
#include "engine/device/CVolume.h"

namespace
{

// A disk of 64 sectors whose every byte tells its position (sector number, then byte index).
std::vector<uint8_t> PatternDisk(int sectors)
{
    std::vector<uint8_t> bytes(sectors * 512);
    for (int s = 0; s < sectors; s++)
        for (int i = 0; i < 512; i++)
            bytes[s * 512 + i] = (uint8_t)(i == 0 ? s : (s * 7 + i));
    return bytes;
}

// The read seam: behaves by a script of per-call answers, then as the real read.
struct ReadScript
{
    enum Mode
    {
        REAL,    // the real ReadFile
        SHORT,   // completes at once with half of what was asked, real data
        FAIL,    // fails outright
        HALF_REAL_THEN_FULL
    };
    std::vector<Mode> Calls;  // answer of call i; past the end: Default
    Mode Default;
    std::vector<std::pair<uint64_t, DWORD>> Asked;   // position and bytes of each call
    int Count;
    volatile LONG Inside;
    volatile LONG MostInside;
};
ReadScript* g_script = 0;

BOOL WINAPI ScriptedRead(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD read, LPOVERLAPPED overlapped)
{
    ReadScript* s = g_script;
    LONG inside = InterlockedIncrement(&s->Inside);
    if (inside > s->MostInside)
        s->MostInside = inside;
    ReadScript::Mode mode = (size_t)s->Count < s->Calls.size() ? s->Calls[s->Count] : s->Default;
    s->Count++;
    s->Asked.push_back(std::make_pair(((uint64_t)overlapped->OffsetHigh << 32) | overlapped->Offset, bytes));
    BOOL result = FALSE;
    if (mode == ReadScript::FAIL)
    {
        SetLastError(ERROR_CRC);
        result = FALSE;
    }
    else
    {
        // Real read of what the mode delivers, waited for here, then reported as done at once.
        DWORD want = mode == ReadScript::SHORT ? bytes / 2 : bytes;
        DWORD got = 0;
        OVERLAPPED own;
        memset(&own, 0, sizeof(own));
        own.Offset = overlapped->Offset;
        own.OffsetHigh = overlapped->OffsetHigh;
        own.hEvent = CreateEventW(0, TRUE, FALSE, 0);
        result = ReadFile(file, buffer, want, &got, &own);
        if (!result && GetLastError() == ERROR_IO_PENDING)
            result = GetOverlappedResult(file, &own, &got, TRUE);
        DWORD error = GetLastError();
        CloseHandle(own.hEvent);
        Sleep(1);
        *read = got;
        SetLastError(error);
    }
    InterlockedDecrement(&s->Inside);
    return result;
}

class ScopedReadScript
{
public:
    explicit ScopedReadScript(ReadScript& script)
    {
        script.Count = 0;
        script.Inside = 0;
        script.MostInside = 0;
        g_script = &script;
        g_pfnVolumeReadFile = ScriptedRead;
    }
    ~ScopedReadScript()
    {
        g_pfnVolumeReadFile = ReadFile;
        g_script = 0;
    }
};

// A volume over a temp disk, as an image opened for overlapped reads.
struct DiskVolume
{
    explicit DiskVolume(int sectors) : Bytes(PatternDisk(sectors)), Disk(Bytes)
    {
        Volume.Kind = VOL_IMAGE;
        wcscpy(Volume.DevicePath, Disk.Path().c_str());
        Volume.Size = (int64_t)Bytes.size();
        Volume.Device = Disk.OpenOverlapped();
    }
    std::vector<uint8_t> Bytes;
    TempDisk Disk;
    CVolume Volume;
};

} // namespace

TEST(CVolumeReadTest, ReadTable)
{
    struct Case
    {
        const char* What;
        LONG Retries;
        std::vector<ReadScript::Mode> Calls;
        ReadScript::Mode Default;
        uint32_t Expected;   // bytes returned for a 4-sector read
        int Attempts;        // reads made
    };
    const Case cases[] = {
        {"full read", 10, {}, ReadScript::REAL, 2048, 1},
        {"short then full", 10, {ReadScript::SHORT}, ReadScript::REAL, 2048, 2},
        {"always short, no retries", 0, {}, ReadScript::SHORT, 1024, 1},
        // Each retry asks only for what has not come (half of it comes each time: 1024, 1536,
        // then 256 bytes of the last sector), and the retries end once one brings no new sector.
        {"always short, ten retries", 10, {}, ReadScript::SHORT, 1792, 3},
        {"short, then failure keeps what came", 10, {ReadScript::SHORT}, ReadScript::FAIL, 1024, 2},
        {"failure", 10, {}, ReadScript::FAIL, 0, 1},
        {"negative retries read nothing", -1, {}, ReadScript::REAL, 0, 0},
    };
    DiskVolume disk(64);
    for (const Case& c : cases)
    {
        ReadScript script;
        script.Calls = c.Calls;
        script.Default = c.Default;
        ScopedReadScript seam(script);
        ScopedRetries retries(c.Retries);
        std::vector<uint8_t> buffer(2048, 0xCC);
        uint32_t got = disk.Volume.ReadSectors(&buffer[0], 8, 4);
        EXPECT_EQ(c.Expected, got) << c.What;
        EXPECT_EQ(c.Attempts, script.Count) << c.What;
        // What was read is the disk's; everything after it is zero, never the caller's old bytes.
        for (size_t i = 0; i < buffer.size(); i++)
        {
            uint8_t want = i < got ? disk.Bytes[8 * 512 + i] : 0;
            if (buffer[i] != want)
            {
                ADD_FAILURE() << c.What << ": byte " << i << " is " << (int)buffer[i] << ", not " << (int)want;
                break;
            }
        }
    }
}

TEST(CVolumeReadTest, ARetryReadsOnlyWhatHasNotCome)
{
    DiskVolume disk(64);
    ReadScript script;
    script.Calls = {ReadScript::SHORT, ReadScript::SHORT};
    script.Default = ReadScript::REAL;
    ScopedReadScript seam(script);
    ScopedRetries retries(10);
    std::vector<uint8_t> buffer(8 * 512, 0xCC);
    EXPECT_EQ(8u * 512, disk.Volume.ReadSectors(&buffer[0], 8, 8));
    EXPECT_EQ(0, memcmp(&buffer[0], &disk.Bytes[8 * 512], buffer.size()));
    // Eight sectors, then the four that did not come, then the last two.
    std::vector<std::pair<uint64_t, DWORD>> asked = {{8 * 512, 4096}, {12 * 512, 2048}, {14 * 512, 1024}};
    EXPECT_EQ(asked, script.Asked);
}

TEST(CVolumeReadTest, BoundsAndCounts)
{
    DiskVolume disk(64);
    ReadScript script;
    script.Default = ReadScript::REAL;
    ScopedReadScript seam(script);
    std::vector<uint8_t> buffer(512 * 4, 0xCC);

    EXPECT_EQ(0u, disk.Volume.ReadSectors(&buffer[0], 0, 0)) << "count 0";
    EXPECT_EQ(0u, disk.Volume.ReadSectors(&buffer[0], 0, -3)) << "negative count";
    EXPECT_EQ(0u, disk.Volume.ReadSectors(&buffer[0], -1, 1)) << "negative sector";
    EXPECT_EQ(0u, disk.Volume.ReadSectors(&buffer[0], INT64_MAX / 100, 1)) << "byte position overflows";
    EXPECT_EQ(0u, disk.Volume.ReadSectors(&buffer[0], 0, 0x800000)) << "byte count does not fit 32 bits";
    EXPECT_EQ(0, script.Count) << "none of these may reach the device";

    // Past the size: refused without a read. At the size: still read (the file then fails it).
    EXPECT_EQ(0u, disk.Volume.ReadSectors(&buffer[0], 65, 1));
    EXPECT_EQ(0, script.Count);
    disk.Volume.ReadSectors(&buffer[0], 64, 1);
    EXPECT_EQ(1, script.Count) << "a position equal to the size is read";
    EXPECT_EQ(512u, disk.Volume.ReadSectors(&buffer[0], 63, 1)) << "last sector";
    EXPECT_EQ(0, memcmp(&buffer[0], &disk.Bytes[63 * 512], 512));
}

TEST(CVolumeReadTest, VolumeOfUnknownSizeReadsOnlySectorZero)
{
    DiskVolume disk(8);
    disk.Volume.Size = 0;
    std::vector<uint8_t> buffer(1024);
    EXPECT_EQ(1024u, disk.Volume.ReadSectors(&buffer[0], 0, 2));
    EXPECT_EQ(0u, disk.Volume.ReadSectors(&buffer[0], 1, 1));
}

TEST(CVolumeReadTest, ClosedDeviceIsOpenedByPath)
{
    DiskVolume disk(8);
    disk.Volume.Close();
    EXPECT_FALSE(CVolume::IsHandleValid(disk.Volume.Device));
    std::vector<uint8_t> buffer(512);
    EXPECT_EQ(512u, disk.Volume.ReadSectors(&buffer[0], 3, 1));
    EXPECT_EQ(0, memcmp(&buffer[0], &disk.Bytes[3 * 512], 512));
    EXPECT_TRUE(CVolume::IsHandleValid(disk.Volume.Device));

    CVolume computer;
    computer.Kind = VOL_COMPUTER;
    EXPECT_EQ((HANDLE)0, computer.OpenDrive()) << "the computer node never opens";
    EXPECT_EQ(0u, computer.ReadSectors(&buffer[0], 0, 1));
}

TEST(CVolumeReadTest, SynchronousHandleReadsLikeAnOverlappedOne)
{
    DiskVolume disk(16);
    CloseHandle(disk.Volume.Device);
    disk.Volume.Device = CreateFileW(disk.Disk.Path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, 0,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    std::vector<uint8_t> buffer(512 * 3);
    EXPECT_EQ(1536u, disk.Volume.ReadSectors(&buffer[0], 5, 3));
    EXPECT_EQ(0, memcmp(&buffer[0], &disk.Bytes[5 * 512], 1536));
    EXPECT_EQ(512u, disk.Volume.ReadSectors(&buffer[0], 1, 1)) << "a second read after one that completed at once";
    EXPECT_EQ(0, memcmp(&buffer[0], &disk.Bytes[512], 512));

    // Its failures and short reads count as on an overlapped handle.
    struct Case
    {
        ReadScript::Mode Default;
        LONG Retries;
        uint32_t Expected;
        int Attempts;
    };
    const Case cases[] = {{ReadScript::FAIL, 10, 0, 1}, {ReadScript::SHORT, 2, 1792, 3}, {ReadScript::REAL, 10, 2048, 1}};
    for (const Case& c : cases)
    {
        ReadScript script;
        script.Default = c.Default;
        ScopedReadScript seam(script);
        ScopedRetries retries(c.Retries);
        std::vector<uint8_t> four(2048, 0xCC);
        EXPECT_EQ(c.Expected, disk.Volume.ReadSectors(&four[0], 8, 4));
        EXPECT_EQ(c.Attempts, script.Count);
        for (size_t i = 0; i < four.size(); i++)
        {
            uint8_t want = i < c.Expected ? disk.Bytes[8 * 512 + i] : 0;
            if (four[i] != want)
            {
                ADD_FAILURE() << "byte " << i;
                break;
            }
        }
    }
    // A device past its end: a failed read, not data.
    EXPECT_EQ(0u, disk.Volume.ReadSectors(&buffer[0], 16, 1));
}

TEST(CVolumeReadTest, DeviceOffsetShiftsEveryRead)
{
    DiskVolume disk(64);
    CVolume partition;
    partition.Kind = VOL_FOUND_PARTITION;
    partition.Parent = &disk.Volume;
    partition.DeviceOffset = 40 * 512;
    partition.Size = disk.Volume.Size - partition.DeviceOffset;
    std::vector<uint8_t> buffer(512);
    ASSERT_EQ(512u, partition.ReadSectors(&buffer[0], 0, 1)) << "opens its parent's path";
    EXPECT_EQ(0, memcmp(&buffer[0], &disk.Bytes[40 * 512], 512));
    EXPECT_EQ(512u, partition.ReadSectors(&buffer[0], 23, 1)) << "last sector of the drive";
    EXPECT_EQ(0, memcmp(&buffer[0], &disk.Bytes[63 * 512], 512));
    EXPECT_EQ(0u, partition.ReadSectors(&buffer[0], 25, 1)) << "past the end of the drive";
}

namespace
{

struct HungPipe
{
    HungPipe()
    {
        wchar_t name[128];
        _snwprintf(name, 127, L"\\\\.\\pipe\\vantrell_hung_%lu", GetCurrentProcessId());
        name[127] = 0;
        Server = CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, 0);
        Client = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, 0, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, 0);
    }
    ~HungPipe()
    {
        if (Server != INVALID_HANDLE_VALUE)
            CloseHandle(Server);
    }
    HANDLE Server;
    HANDLE Client;
};

} // namespace

TEST(CVolumeReadTest, HungReadIsCancelledAfterTheWaitLimit)
{
    // A pipe nobody writes to: the read stays pending until it is cancelled.
    HungPipe pipe;
    ASSERT_NE(INVALID_HANDLE_VALUE, pipe.Server);
    ASSERT_NE(INVALID_HANDLE_VALUE, pipe.Client);
    CVolume volume;
    volume.Kind = VOL_IMAGE;
    volume.Size = 1 << 20;
    volume.Device = pipe.Client;
    DWORD oldLimit = g_VolumeReadWaitLimit;
    g_VolumeReadWaitLimit = 200;
    ScopedRetries retries(10);
    std::vector<uint8_t> buffer(512, 0xCC);
    uint32_t got = volume.ReadSectors(&buffer[0], 0, 1);
    g_VolumeReadWaitLimit = oldLimit;
    EXPECT_EQ(0u, got) << "a cancelled read is a failure, not retried";
    for (size_t i = 0; i < buffer.size(); i++)
        ASSERT_EQ(0, buffer[i]) << "byte " << i;

    // The volume can read again at once: the cancelled read is no longer in flight.
    DWORD written = 0;
    OVERLAPPED ov;
    memset(&ov, 0, sizeof(ov));
    ov.hEvent = CreateEventW(0, TRUE, FALSE, 0);
    std::vector<uint8_t> data(512, 0x5A);
    if (!WriteFile(pipe.Server, &data[0], 512, &written, &ov) && GetLastError() == ERROR_IO_PENDING)
        GetOverlappedResult(pipe.Server, &ov, &written, TRUE);
    CloseHandle(ov.hEvent);
    EXPECT_EQ(512u, volume.ReadSectors(&buffer[0], 0, 1));
    EXPECT_EQ(0x5A, buffer[0]);
}

namespace
{

struct Reader
{
    CVolume* Volume;
    int Rounds;
    int Bad;
};

DWORD WINAPI ReadLoop(LPVOID parameter)
{
    Reader* r = (Reader*)parameter;
    std::vector<uint8_t> buffer(512 * 2);
    for (int i = 0; i < r->Rounds; i++)
        if (r->Volume->ReadSectors(&buffer[0], i % 30, 2) != 1024)
            r->Bad++;
    return 0;
}

} // namespace

TEST(CVolumeReadTest, OnlyOneReadOfAVolumeIsInFlight)
{
    DiskVolume disk(64);
    ReadScript script;
    script.Default = ReadScript::REAL;
    ScopedReadScript seam(script);
    Reader readers[4];
    HANDLE threads[4];
    for (int i = 0; i < 4; i++)
    {
        readers[i].Volume = &disk.Volume;
        readers[i].Rounds = 25;
        readers[i].Bad = 0;
        threads[i] = CreateThread(0, 0, ReadLoop, &readers[i], 0, 0);
    }
    WaitForMultipleObjects(4, threads, TRUE, INFINITE);
    for (int i = 0; i < 4; i++)
    {
        CloseHandle(threads[i]);
        EXPECT_EQ(0, readers[i].Bad);
    }
    EXPECT_EQ(100, script.Count);
    EXPECT_EQ(1, script.MostInside) << "two reads shared the volume's one overlapped block";
}

// --- the split read ---------------------------------------------------------------------------------

namespace
{

struct BadRun
{
    int64_t First;
    int64_t Count;
};

std::vector<BadRun> RunsOf(const CUnreadableSectors& unreadable)
{
    std::vector<BadRun> runs;
    for (size_t i = 0; i < unreadable.Runs().size(); i++)
    {
        BadRun run = {unreadable.Runs()[i].First, unreadable.Runs()[i].Count};
        runs.push_back(run);
    }
    return runs;
}

bool operator==(const BadRun& a, const BadRun& b)
{
    return a.First == b.First && a.Count == b.Count;
}

// Every byte of the read is the disk's, except the unreadable sectors, which are zeros.
void ExpectDiskBytesAroundTheBadOnes(const std::vector<uint8_t>& disk, const std::vector<uint8_t>& buffer, int64_t first,
                                     const CUnreadableSectors& unreadable, const char* what)
{
    static const uint8_t zeros[512] = {0};
    for (size_t at = 0; at < buffer.size(); at += 512)
    {
        int64_t sector = first + (int64_t)(at / 512);
        size_t n = buffer.size() - at < 512 ? buffer.size() - at : 512;
        const uint8_t* want = unreadable.Overlaps(sector, 1) ? zeros : &disk[(size_t)(first * 512) + at];
        if (memcmp(&buffer[at], want, n) == 0)
            continue;
        for (size_t i = 0; i < n; i++)
            if (buffer[at + i] != want[i])
            {
                ADD_FAILURE() << what << ": byte " << at + i << " (sector " << sector << ") is " << (int)buffer[at + i]
                              << ", not " << (int)want[i];
                return;
            }
    }
}

// A clock that moves ten seconds at every look.
DWORD g_steppedNow = 0;
DWORD WINAPI SteppedClock()
{
    g_steppedNow += 10000;
    return g_steppedNow;
}


} // namespace

TEST(CVolumeSplitReadTest, OnlyTheUnreadableSectorsAreLost)
{
    struct Case
    {
        const char* What;
        std::vector<BadRun> Bad;        // on the device
        std::vector<BadRun> Expected;   // as reported
        int MostReads;                  // device reads the split may take
    };
    // A failed first read costs one probe more, of a sector read before, that the drive still answers.
    const Case cases[] = {
        {"no bad sector", {}, {}, 1},
        {"one in the middle", {{100, 1}}, {{100, 1}}, 1 + 2 * 8 + 1},
        {"the first", {{0, 1}}, {{0, 1}}, 1 + 2 * 8 + 1},
        {"the last", {{255, 1}}, {{255, 1}}, 1 + 2 * 8 + 1},
        {"a run across the middle", {{125, 7}}, {{125, 7}}, 1 + 6 * 8 + 1},
        {"two far apart", {{3, 1}, {200, 2}}, {{3, 1}, {200, 2}}, 1 + 4 * 8 + 2 + 1},
        {"every sector", {{0, 256}}, {{0, 256}}, 511 + 1},
        {"outside the read", {{300, 4}}, {}, 1},
    };
    DiskVolume disk(320);
    ScopedRetries retries(0);
    const char* modes[] = {"reads over a bad sector fail", "reads end short before a bad sector",
                           "reads end short inside the sector before a bad one"};
    for (int mode = 0; mode < 3; mode++)
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(modes[mode]);
            FaultyReads faults;
            faults.Short = mode != 0;
            faults.ShortBy = mode == 2 ? 32 : 0;
            int64_t bad = 0;
            for (const BadRun& run : c.Bad)
            {
                faults.Fail(run.First, run.Count);
                if (run.First < 256)
                    bad += run.Count;
            }
            std::vector<uint8_t> buffer(256 * 512, 0xCC);
            CUnreadableSectors unreadable;
            uint32_t got = disk.Volume.ReadSectorsSplit(&buffer[0], 0, 256, &unreadable);
            EXPECT_EQ((uint32_t)(256 - bad) * 512, got) << c.What;
            EXPECT_TRUE(c.Expected == RunsOf(unreadable)) << c.What;
            EXPECT_EQ(bad, unreadable.SectorCount()) << c.What;
            EXPECT_FALSE(unreadable.GaveUp) << c.What;
            EXPECT_LE(faults.Reads, c.MostReads) << c.What;
            ExpectDiskBytesAroundTheBadOnes(disk.Bytes, buffer, 0, unreadable, c.What);
        }
    }
}

TEST(CVolumeSplitReadTest, EveryPieceIsAReadWithItsRetries)
{
    // Sixteen sectors, the ninth bad, reads over it short: the first read ends at the bad sector,
    // and its retry (RetryAttempts 2) asks only for the rest, which fails at once, as a read that
    // starts on a bad sector does; the split goes on with the halves of that rest.
    DiskVolume disk(64);
    ScopedRetries retries(2);
    FaultyReads faults;
    faults.Short = true;
    faults.Fail(8);
    std::vector<uint8_t> buffer(16 * 512);
    CUnreadableSectors unreadable;
    EXPECT_EQ(15u * 512, disk.Volume.ReadSectorsSplit(&buffer[0], 0, 16, &unreadable));
    std::vector<BadRun> expected = {{8, 1}};
    EXPECT_TRUE(expected == RunsOf(unreadable));
    // A short attempt and the failed retry of its rest [8,16), then [8,12) fails and [12,16)
    // reads, [8,10) and [10,12), [8,9) and [9,10).
    EXPECT_EQ(2 + 2 + 2 + 2, faults.Reads);
    ExpectDiskBytesAroundTheBadOnes(disk.Bytes, buffer, 0, unreadable, "retries");
}

TEST(CVolumeSplitReadTest, ABudgetBoundsTheReadsOfADyingDisk)
{
    DiskVolume disk(20480);
    ScopedRetries retries(10);
    std::vector<uint8_t> buffer(20480 * 512, 0xCC);
    {
        SCOPED_TRACE("every read fails");
        ScopedSplitBudget budget(32, 30000);
        FaultyReads faults;
        faults.Fail(0, 20480);
        CUnreadableSectors unreadable;
        EXPECT_EQ(0u, disk.Volume.ReadSectorsSplit(&buffer[0], 0, 20480, &unreadable));
        // The first read failed, so it counts too: one budget for the whole chunk.
        EXPECT_EQ(32, faults.Reads);
        EXPECT_TRUE(unreadable.GaveUp);
        EXPECT_EQ(20480, unreadable.SectorCount());
        EXPECT_EQ(0, unreadable.UntriedCount()) << "given up, not untried";
        for (size_t i = 0; i < buffer.size(); i++)
            ASSERT_EQ(0, buffer[i]) << "byte " << i;
    }
    {
        SCOPED_TRACE("the wider ranges are read first");
        ScopedSplitBudget budget(3, 30000);
        FaultyReads faults;
        faults.Fail(5);
        CUnreadableSectors unreadable;
        // The whole read fails, then its halves: the second reads, the first fails and is all
        // that is left when the budget runs out.
        EXPECT_EQ(10240u * 512, disk.Volume.ReadSectorsSplit(&buffer[0], 0, 20480, &unreadable));
        std::vector<BadRun> expected = {{0, 10240}};
        EXPECT_TRUE(expected == RunsOf(unreadable));
        EXPECT_TRUE(unreadable.GaveUp);
        ExpectDiskBytesAroundTheBadOnes(disk.Bytes, buffer, 0, unreadable, "budget");
    }
    {
        SCOPED_TRACE("time runs out");
        ScopedSplitBudget budget(100000, 30000);
        g_steppedNow = 0;
        g_pfnSplitReadClock = SteppedClock;
        FaultyReads faults;
        faults.Fail(0, 20479);
        CUnreadableSectors unreadable;
        EXPECT_EQ(0u, disk.Volume.ReadSectorsSplit(&buffer[0], 0, 20480, &unreadable));
        EXPECT_TRUE(unreadable.GaveUp);
        // Each failing read takes ten seconds on this clock: three of them spend the thirty.
        EXPECT_EQ(3, faults.Reads);
    }
    {
        SCOPED_TRACE("the caller stops");
        FaultyReads faults;
        faults.Fail(7);
        volatile LONG keepGoing = 0;
        CSplitReadOptions options = {0, &keepGoing, false};
        CUnreadableSectors unreadable;
        EXPECT_EQ(0u, disk.Volume.ReadSectorsSplit(&buffer[0], 0, 64, &unreadable, &options));
        EXPECT_EQ(1, faults.Reads);
        EXPECT_FALSE(unreadable.GaveUp);
        EXPECT_EQ(64, unreadable.SectorCount());
        EXPECT_EQ(64, unreadable.UntriedCount()) << "what a stop leaves was never tried";
    }
}

namespace
{

// The probes of a drive's whole silence: one at once and one after each pause.
LONG SilenceProbes()
{
    return (LONG)(g_DriveSilence.GoneAfterMs / g_DriveSilence.PauseMs) + 1;
}

} // namespace

// Gone is a matter of time: a drive that answered before and then answers nothing, not even a sector
// that read well before it, for the drive's whole silence. A bad sector's own error (a CRC) is an answer;
// so is a probe that meets one. A drive that is back after a moment loses nothing, and one whose
// handle the system's cache still answers is gone when the source no longer opens.
TEST(CVolumeSplitReadTest, ADriveIsGoneOnlyWhenItAnswersNothingForItsWholeSilence)
{
    struct Case
    {
        const char* What;
        DWORD Error;             // what a read of the gone drive fails with (0: it is not gone)
        bool Cached;
        DWORD OutageMs;          // the drive is out from the split's first read on (0: never)
        DWORD BadError;          // every sector of the split is bad and answers so (0: none is)
        bool ProbeSectorGoesBad; // the sector that read before fails with a CRC when probed
        DWORD GoneError;         // the verdict
        int64_t Unreadable;      // sectors of the split listed
        int64_t Untried;         // of them, never tried
    };
    const Case cases[] = {
        {"pulled out, not connected", ERROR_DEVICE_NOT_CONNECTED, false, 0, 0, false, ERROR_DEVICE_NOT_CONNECTED, 16384, 16384},
        {"pulled out, not ready", ERROR_NOT_READY, false, 0, 0, false, ERROR_NOT_READY, 16384, 16384},
        {"pulled out, a general failure", ERROR_GEN_FAILURE, false, 0, 0, false, ERROR_GEN_FAILURE, 16384, 16384},
        {"no medium", ERROR_NO_MEDIA_IN_DRIVE, false, 0, 0, false, ERROR_NO_MEDIA_IN_DRIVE, 16384, 16384},
        {"gone behind a cache", ERROR_GEN_FAILURE, true, 0, 0, false, ERROR_GEN_FAILURE, 16384, 16384},
        {"out for 0.6 s", 0, false, 600, 0, false, 0, 0, 0},
        {"out for longer than its silence", 0, false, 60000, 0, false, ERROR_NOT_READY, 16384, 16384},
        {"every sector bad, answering not ready", 0, false, 0, ERROR_NOT_READY, false, 0, 16384, 0},
        {"every sector bad, answering a CRC", 0, false, 0, ERROR_CRC, false, 0, 16384, 0},
        {"the probe's sector went bad", 0, false, 0, 0, true, 0, 16384, 0},
    };
    DiskVolume disk(20480);
    ScopedRetries retries(0);
    ScopedSplitBudget budget(64, 30000);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        ScopedReadClock clock;
        CVolume volume;
        volume.Kind = VOL_IMAGE;
        wcscpy(volume.DevicePath, disk.Disk.Path().c_str());
        volume.Size = (int64_t)disk.Bytes.size();
        // The drive gave its last sector before.
        std::vector<uint8_t> one(512);
        ASSERT_EQ(512u, volume.ReadSectors(&one[0], 20479, 1));
        FaultyReads faults;
        if (c.Error)
        {
            faults.GoneAfter = 0;
            faults.GoneError = c.Error;
            faults.Cached = c.Cached;
        }
        if (c.OutageMs)
        {
            faults.OutageSector = 0;
            faults.OutageMs = c.OutageMs;
        }
        if (c.BadError)
        {
            faults.BadError = c.BadError;
            faults.Fail(0, 16384);
        }
        if (c.ProbeSectorGoesBad)
        {
            // The split's sectors answer a general failure; the one the probe reads fails with a CRC.
            faults.Fail(0, 16384, ERROR_GEN_FAILURE);
            faults.Fail(20479, 1, ERROR_CRC);
        }
        std::vector<uint8_t> buffer(16384 * 512, 0xCC);
        CUnreadableSectors unreadable;
        uint32_t got = volume.ReadSectorsSplit(&buffer[0], 0, 16384, &unreadable);
        EXPECT_EQ(c.GoneError, unreadable.GoneError);
        EXPECT_EQ(c.Unreadable, unreadable.SectorCount());
        EXPECT_EQ(c.Untried, unreadable.UntriedCount());
        EXPECT_EQ((uint32_t)(16384 - c.Unreadable) * 512, got);
        ExpectDiskBytesAroundTheBadOnes(disk.Bytes, buffer, 0, unreadable, c.What);
        if (c.Error)
        {
            // The split's one read, then a probe at once and one after each pause of the silence:
            // each opens the source anew (the cached source's opens fail, so its probes read nothing).
            EXPECT_EQ(1 + (c.Cached ? 0 : SilenceProbes()), faults.Reads);
            EXPECT_EQ(SilenceProbes(), faults.Opens);
            EXPECT_GE(ScopedReadClock::Now() - 1000000, g_DriveSilence.GoneAfterMs);
        }
        if (c.OutageMs == 600)
        {
            EXPECT_LE(faults.Opens, 3) << "the drive is asked again every pause until it answers";
        }
        volume.Close();
    }
}

// A scratch with weak sectors before it (they gave their data once, as the disk went bad while it was
// read): the probe never reads beside the damage, where the weak ones lie, but a sector far from it, and
// the split loses only the scratch.
TEST(CVolumeSplitReadTest, AScratchWithWeakSectorsBesideItCostsOnlyItsOwnSectors)
{
    DiskVolume disk(3 * 4096);
    ScopedRetries retries(0);
    // Enough to find each edge of the scratch in a few halvings.
    ScopedSplitBudget budget(128, 30000);
    const DWORD errors[] = {ERROR_NOT_READY, ERROR_GEN_FAILURE, ERROR_DEVICE_NOT_CONNECTED};
    for (DWORD error : errors)
    {
        SCOPED_TRACE(error);
        ScopedReadClock clock;
        CVolume volume;
        volume.Kind = VOL_IMAGE;
        wcscpy(volume.DevicePath, disk.Disk.Path().c_str());
        volume.Size = (int64_t)disk.Bytes.size();
        FaultyReads faults;
        faults.BadError = error;
        faults.Weak(4088, 8);
        faults.Fail(4096, 4096);
        std::vector<uint8_t> buffer(3 * 4096 * 512, 0xCC);
        CUnreadableSectors all;
        for (int chunk = 0; chunk < 3; chunk++)
        {
            CUnreadableSectors unreadable;
            volume.ReadSectorsSplit(&buffer[(size_t)chunk * 4096 * 512], chunk * 4096, 4096, &unreadable);
            EXPECT_EQ(0u, unreadable.GoneError) << "chunk " << chunk;
            all.Add(unreadable);
        }
        std::vector<BadRun> expected = {{4096, 4096}};
        EXPECT_TRUE(expected == RunsOf(all));
        ExpectDiskBytesAroundTheBadOnes(disk.Bytes, buffer, 0, all, "weak");
        volume.Close();
    }
}

namespace
{

// A read that hangs until it is cancelled: it takes the whole time it is waited for (on the reads'
// clock) and fails as a cancelled read. The limit each read was given is kept.
std::vector<DWORD> g_hungLimits;
BOOL WINAPI HungRead(HANDLE, LPVOID, DWORD, LPDWORD read, LPOVERLAPPED)
{
    DWORD limit = CVolume::ReadWaitLimit();
    g_hungLimits.push_back(limit);
    ScopedReadClock::Advance(limit);
    if (read)
        *read = 0;
    SetLastError(ERROR_OPERATION_ABORTED);
    return FALSE;
}

} // namespace

// A read that never returns is cancelled at its wait limit and counts toward the drive's silence: the
// probe that follows waits only for what is left of it (at least its least wait), not a whole limit more.
TEST(CVolumeSplitReadTest, AReadThatHangsCountsTowardTheSilenceAndItsProbeSharesTheWait)
{
    DiskVolume disk(256);
    ScopedRetries retries(0);
    ScopedReadClock clock;
    std::vector<uint8_t> one(512);
    ASSERT_EQ(512u, disk.Volume.ReadSectors(&one[0], 255, 1));
    g_hungLimits.clear();
    g_pfnVolumeReadFile = HungRead;
    std::vector<uint8_t> buffer(64 * 512);
    CUnreadableSectors unreadable;
    EXPECT_EQ(0u, disk.Volume.ReadSectorsSplit(&buffer[0], 0, 64, &unreadable));
    g_pfnVolumeReadFile = ReadFile;
    EXPECT_EQ((DWORD)ERROR_OPERATION_ABORTED, unreadable.GoneError);
    EXPECT_EQ(64, unreadable.UntriedCount());
    std::vector<DWORD> expected = {g_VolumeReadWaitLimit, g_DriveSilence.MinProbeWaitMs};
    EXPECT_EQ(expected, g_hungLimits);
}

namespace
{

// A read that stays pending on a pipe nobody writes to, and tells when it is.
HANDLE g_readPending = 0;
BOOL WINAPI PendingRead(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD read, LPOVERLAPPED overlapped)
{
    BOOL ok = ReadFile(file, buffer, bytes, read, overlapped);
    DWORD error = GetLastError();
    SetEvent(g_readPending);
    SetLastError(error);
    return ok;
}

struct CHungSplit
{
    CVolume* Volume;
    volatile LONG KeepGoing;
    CUnreadableSectors Unreadable;
    bool Stopped;
};

DWORD WINAPI SplitInAScope(LPVOID parameter)
{
    CHungSplit* split = (CHungSplit*)parameter;
    std::vector<uint8_t> buffer(16 * 512);
    CReadScope scope(&split->KeepGoing);
    split->Volume->ReadSectorsSplit(&buffer[0], 0, 16, &split->Unreadable);
    split->Stopped = scope.Stopped;
    return 0;
}

} // namespace

// A job's stop is heard inside a read that hangs: the read is cancelled, not waited for to its limit.
TEST(CVolumeSplitReadTest, AStopIsHeardInsideAReadThatHangs)
{
    HungPipe pipe;
    ASSERT_NE(INVALID_HANDLE_VALUE, pipe.Client);
    CVolume volume;
    volume.Kind = VOL_IMAGE;
    volume.Size = 1 << 20;
    volume.Device = pipe.Client;
    ScopedRetries retries(0);
    g_readPending = CreateEventW(0, TRUE, FALSE, 0);
    g_pfnVolumeReadFile = PendingRead;
    CHungSplit split;
    split.Volume = &volume;
    split.KeepGoing = 1;
    split.Stopped = false;
    HANDLE thread = CreateThread(0, 0, SplitInAScope, &split, 0, 0);
    ASSERT_TRUE(thread != 0);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_readPending, 30000));
    InterlockedExchange(&split.KeepGoing, 0);
    // A watchdog far below the read's own limit of a hundred seconds.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 30000)) << "the read was waited for to its limit";
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    g_pfnVolumeReadFile = ReadFile;
    CloseHandle(g_readPending);
    EXPECT_TRUE(split.Stopped);
    EXPECT_EQ(16, split.Unreadable.UntriedCount());
    EXPECT_EQ(0u, split.Unreadable.GoneError);
}

// The reads of one chunk share one budget and one stop, whichever reader makes them and in however
// many pieces: a spent budget or a stop leaves the pieces after it unread.
TEST(CVolumeSplitReadTest, ThePiecesOfAChunkShareItsBudgetAndItsStop)
{
    DiskVolume disk(1024);
    ScopedRetries retries(0);
    ScopedSplitBudget budget(16, 30000);
    FaultyReads faults;
    faults.Fail(0, 1024);
    std::vector<uint8_t> buffer(8 * 512);
    {
        SCOPED_TRACE("a spent budget");
        volatile LONG keepGoing = 1;
        CReadScope scope(&keepGoing);
        for (int piece = 0; piece < 64; piece++)
        {
            CUnreadableSectors unreadable;
            disk.Volume.ReadSectorsSplit(&buffer[0], piece * 8, 8, &unreadable);
            EXPECT_EQ(8, unreadable.SectorCount());
        }
        EXPECT_EQ(16, faults.Reads) << "one budget for all the pieces";
        EXPECT_TRUE(scope.GaveUp);
    }
    {
        SCOPED_TRACE("a stop");
        LONG before = faults.Reads;
        volatile LONG keepGoing = 0;
        CReadScope scope(&keepGoing);
        CUnreadableSectors unreadable;
        EXPECT_EQ(0u, disk.Volume.ReadSectorsSplit(&buffer[0], 0, 8, &unreadable));
        EXPECT_EQ(before, faults.Reads) << "no read at all once the job is stopped";
        EXPECT_EQ(8, unreadable.UntriedCount());
        EXPECT_TRUE(scope.Stopped);
    }
}

// Under Wine a bad sector's EIO arrives as "not ready", and a failing USB bridge may answer one
// with "not connected": the probe of a sector that read before tells such a sector from a drive
// that is gone, and the split loses that sector only.
TEST(CVolumeSplitReadTest, ABadSectorThatAnswersAsIfTheDriveWereGoneIsOnlyThatSector)
{
    DiskVolume disk(320);
    ScopedRetries retries(0);
    struct Case
    {
        const char* What;
        DWORD Error;
        std::vector<BadRun> Bad;
        int64_t ReadBefore;   // a sector read before the split (-1: none)
    };
    const Case cases[] = {
        {"not ready, in the middle", ERROR_NOT_READY, {{100, 1}}, -1},
        {"not connected, in the middle", ERROR_DEVICE_NOT_CONNECTED, {{100, 1}}, -1},
        {"not ready, a run", ERROR_NOT_READY, {{125, 7}}, -1},
        {"not ready, the first of a volume nothing was read of", ERROR_NOT_READY, {{0, 1}}, -1},
        {"not ready, the first, after another read", ERROR_NOT_READY, {{0, 1}}, 300},
    };
    for (const Case& c : cases)
    {
        for (int shortReads = 0; shortReads < 2; shortReads++)
        {
            SCOPED_TRACE(c.What);
            SCOPED_TRACE(shortReads ? "reads end short before it" : "reads over it fail");
            CVolume volume;
            volume.Kind = VOL_IMAGE;
            wcscpy(volume.DevicePath, disk.Disk.Path().c_str());
            volume.Size = (int64_t)disk.Bytes.size();
            if (c.ReadBefore >= 0)
            {
                std::vector<uint8_t> one(512);
                ASSERT_EQ(512u, volume.ReadSectors(&one[0], c.ReadBefore, 1));
            }
            FaultyReads faults;
            faults.BadError = c.Error;
            faults.Short = shortReads != 0;
            int64_t bad = 0;
            for (const BadRun& run : c.Bad)
            {
                faults.Fail(run.First, run.Count);
                bad += run.Count;
            }
            std::vector<uint8_t> buffer(256 * 512, 0xCC);
            CUnreadableSectors unreadable;
            EXPECT_EQ((uint32_t)(256 - bad) * 512, volume.ReadSectorsSplit(&buffer[0], 0, 256, &unreadable));
            EXPECT_TRUE(c.Bad == RunsOf(unreadable));
            EXPECT_EQ(0u, unreadable.GoneError);
            EXPECT_FALSE(unreadable.GaveUp);
            // Each failed read costs one probe more than a bad sector's own error does.
            EXPECT_LE(faults.Reads, 1 + 2 * (6 * 8) + 2 * (int)c.Bad.size());
            ExpectDiskBytesAroundTheBadOnes(disk.Bytes, buffer, 0, unreadable, c.What);
            volume.Close();
        }
    }
}

TEST(CVolumeSplitReadTest, EachUnreadableRunIsLoggedOnce)
{
    DiskVolume disk(128);
    FaultyReads faults;
    faults.Fail(10, 3);
    faults.Fail(40);
    size_t lines = g_pLog->GetCount();
    std::vector<uint8_t> buffer(128 * 512);
    CUnreadableSectors unreadable;
    EXPECT_EQ(124u * 512, disk.Volume.ReadSectorsSplit(&buffer[0], 0, 128, &unreadable));
    EXPECT_EQ(2u, LogLinesWith(lines, L"could not be read"));
    EXPECT_EQ(1u, LogLinesWith(lines, L"sectors 10 to 12 "));
    EXPECT_EQ(1u, LogLinesWith(lines, L"sectors 40 to 40 "));

    // A caller that logs itself gets the runs and no line.
    lines = g_pLog->GetCount();
    CSplitReadOptions quiet = {0, 0, true};
    EXPECT_EQ(124u * 512, disk.Volume.ReadSectorsSplit(&buffer[0], 0, 128, &unreadable, &quiet));
    EXPECT_EQ(0u, LogLinesWith(lines, L"could not be read"));
    EXPECT_EQ(4, unreadable.SectorCount());

    // Past the volume's end there is nothing to read: listed, but neither split nor logged.
    lines = g_pLog->GetCount();
    ScopedRetries once(0);
    LONG reads = faults.Reads;
    EXPECT_EQ(8u * 512, disk.Volume.ReadSectorsSplit(&buffer[0], 120, 16, &unreadable));
    std::vector<BadRun> past = {{128, 8}};
    EXPECT_TRUE(past == RunsOf(unreadable));
    EXPECT_EQ(0u, LogLinesWith(lines, L"could not be read"));
    EXPECT_EQ(1, faults.Reads - reads) << "the first read, short at the end of the file";

    // Nor is anything read or logged when the device does not open.
    CVolume missing;
    missing.Kind = VOL_IMAGE;
    missing.Size = 1 << 20;
    wcscpy(missing.DevicePath, L"Z:\\nonexistent\\vantrell-split.img");
    lines = g_pLog->GetCount();
    EXPECT_EQ(0u, missing.ReadSectorsSplit(&buffer[0], 0, 64, &unreadable));
    EXPECT_EQ(64, unreadable.SectorCount());
    EXPECT_EQ(0u, LogLinesWith(lines, L"could not be read"));
}

TEST(CUnreadableSectorsTest, RunsMergeAndAnswerRangeQuestions)
{
    CUnreadableSectors u;
    u.Add(10, 2);
    u.Add(20, 1);
    u.Add(12, 3);   // touches the first
    u.Add(5, 1);
    u.Add(19, 3);   // covers the third
    std::vector<BadRun> expected = {{5, 1}, {10, 5}, {19, 3}};
    EXPECT_TRUE(expected == RunsOf(u));
    EXPECT_EQ(9, u.SectorCount());
    EXPECT_FALSE(u.Overlaps(6, 4));
    EXPECT_TRUE(u.Overlaps(0, 6));
    EXPECT_TRUE(u.Overlaps(14, 1));
    EXPECT_FALSE(u.Overlaps(15, 4));
    EXPECT_EQ(4, u.CountIn(13, 8));
    u.Add(4, 20);
    expected = {{4, 20}};
    EXPECT_TRUE(expected == RunsOf(u));
    EXPECT_EQ(20, u.SectorCount());
}
