// Tests of sector reading: retries of short reads, failures, a hung read, bounds, offsets and one read at a time.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "device/CVolumeTestUtil.h"
#include "TestHost.h"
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
        {"always short, ten retries", 10, {}, ReadScript::SHORT, 1024, 11},
        {"short, then failure", 10, {ReadScript::SHORT}, ReadScript::FAIL, 0, 2},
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
