// The sector scan: block boundaries and short reads, the worker deadline, stopping, and the compound-document check.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TestUtil.h"
#include "TestHost.h"
#include "engine/base/CLog.h"
#include "engine/scan/CAnalyser.h"
#include "engine/found/CFoundItem.h"
#include "engine/scan/CSectorScan.h"
#include "engine/scan/CSignature.h"
#include "engine/scan/CSignatureList.h"
#include "engine/scan/CSignatureStamp.h"
#include "scan/CSectorScanTestUtil.h"
#include "engine/device/CDriveGoneWatch.h"
#include "engine/device/CVolume.h"
#include "device/CVolumeTestUtil.h"

namespace
{

// A disk behind the scan's read seam: zero sectors with marks, a record of every read.
struct CFakeDisk
{
    int64_t Sectors = 0;
    std::map<int64_t, std::string> Marks;                 // sector -> bytes at its start
    std::map<int64_t, std::vector<uint8_t>> Blobs;        // sector -> bytes from its start
    std::vector<std::pair<int64_t, int64_t>> Reads;
    int64_t FirstReadDelivers = -1;                       // sectors the first read gives, -1 all
    uint32_t FirstReadBytes = 0xFFFFFFFFu;                // raw byte count of the first read
    std::set<int64_t> Bad;                                // a read that touches one of them fails
    int64_t BadFrom = -1, BadTo = -1;                     // so does one that touches [BadFrom, BadTo)
    DWORD FailMs = 0;                                     // reads' clock time a failing read takes
    DWORD DelayMs = 0;
    size_t HoldRead = 0;                                  // this read (1-based) waits for ReleaseRead
    HANDLE ReadHeld = 0;                                  // set when it does
    HANDLE ReleaseRead = 0;
};

CFakeDisk* g_disk = 0;

uint32_t FakeRead(CVolume*, void* buffer, int64_t first, int64_t count)
{
    CFakeDisk& d = *g_disk;
    d.Reads.push_back(std::make_pair(first, count));
    if (d.DelayMs)
        Sleep(d.DelayMs);
    if (d.HoldRead && d.Reads.size() == d.HoldRead)
    {
        SetEvent(d.ReadHeld);
        WaitForSingleObject(d.ReleaseRead, 30000);
    }
    memset(buffer, 0, (size_t)count * 512);
    if (first >= d.Sectors)
        return 0;
    std::set<int64_t>::const_iterator bad = d.Bad.lower_bound(first);
    if ((bad != d.Bad.end() && *bad < first + count) || (d.BadFrom >= 0 && first < d.BadTo && first + count > d.BadFrom))
    {
        if (d.FailMs)
            ScopedReadClock::Advance(d.FailMs);
        return 0;
    }
    if (first + count > d.Sectors)
        count = d.Sectors - first;
    if (d.Reads.size() == 1 && d.FirstReadDelivers >= 0)
        count = d.FirstReadDelivers;
    uint8_t* out = (uint8_t*)buffer;
    for (std::map<int64_t, std::string>::iterator it = d.Marks.begin(); it != d.Marks.end(); ++it)
        if (it->first >= first && it->first < first + count)
            memcpy(out + (it->first - first) * 512, it->second.data(), it->second.size());
    for (std::map<int64_t, std::vector<uint8_t>>::iterator it = d.Blobs.begin(); it != d.Blobs.end(); ++it)
        for (size_t i = 0; i < it->second.size(); i++)
        {
            int64_t at = it->first * 512 + (int64_t)i - first * 512;
            if (at >= 0 && at < count * 512)
                out[at] = it->second[i];
        }
    if (d.Reads.size() == 1 && d.FirstReadBytes != 0xFFFFFFFFu)
        return d.FirstReadBytes;
    return (uint32_t)(count * 512);
}

// Hits from the worker threads, guarded (a replaced worker may still deliver while its successor runs).
struct CHitLog
{
    CRITICAL_SECTION Lock;
    std::vector<int64_t> Offsets;
    DWORD SleepPerHit = 0;
    int64_t BlockOnOffset = -1;   // this hit's delivery waits for Release (or BlockMs)
    DWORD BlockMs = INFINITE;
    HANDLE Entered;
    HANDLE Release;
    CHitLog()
    {
        InitializeCriticalSection(&Lock);
        Entered = CreateEventW(0, TRUE, FALSE, 0);
        Release = CreateEventW(0, TRUE, FALSE, 0);
    }
    ~CHitLog()
    {
        CloseHandle(Entered);
        CloseHandle(Release);
        DeleteCriticalSection(&Lock);
    }
    std::vector<int64_t> Get()
    {
        EnterCriticalSection(&Lock);
        std::vector<int64_t> copy = Offsets;
        LeaveCriticalSection(&Lock);
        return copy;
    }
};

void LogHit(void* context, CFoundItem* hit)
{
    CHitLog* log = (CHitLog*)context;
    int64_t offset = hit->StartOffset;
    CFoundItem::Free(hit);
    if (offset == log->BlockOnOffset)
    {
        SetEvent(log->Entered);
        WaitForSingleObject(log->Release, log->BlockMs);
    }
    if (log->SleepPerHit)
        Sleep(log->SleepPerHit);
    EnterCriticalSection(&log->Lock);
    log->Offsets.push_back(offset);
    LeaveCriticalSection(&log->Lock);
}

// A volume over a one-sector temp file (so the device opens), whose sectors come from a fake disk.
class ScanBench
{
public:
    explicit ScanBench(int64_t sectors) : Scan(0)
    {
        wchar_t dir[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        GetTempFileNameW(dir, L"scn", 0, m_path);
        HANDLE h = CreateFileW(m_path, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
        char zero[512] = {0};
        DWORD written = 0;
        WriteFile(h, zero, sizeof(zero), &written, 0);
        CloseHandle(h);

        Volume.Kind = VOL_IMAGE;
        wcscpy(Volume.DevicePath, m_path);
        Volume.Size = sectors * 512;
        Volume.TotalSectors = sectors;
        Disk.Sectors = sectors;
        g_disk = &Disk;
        m_savedRead = g_pfnScanReadSectors;
        g_pfnScanReadSectors = FakeRead;
        List.Add(NewScanRecord(40, L"0='HIT'"));
        Scan = Volume.SectorScan;
        Scan->Signatures = &List;
        Scan->HitSink = LogHit;
        Scan->HitSinkContext = &Hits;
    }
    ~ScanBench()
    {
        SetEvent(Hits.Release);
        Scan->WaitIdle(10000);
        Scan->Signatures = 0;
        Scan->HitSink = 0;
        Scan->HitSinkContext = 0;
        Scan->WorkerDeadline = SECTOR_SCAN_WORKER_DEADLINE;
        g_pfnScanReadSectors = m_savedRead;
        g_disk = 0;
        Volume.Close();
        DeleteFileW(m_path);
    }
    void Mark(int64_t sector) { Disk.Marks[sector] = "HIT"; }

    CFakeDisk Disk;
    CSignatureList List;
    CHitLog Hits;
    CVolume Volume;
    CSectorScan* Scan;

private:
    wchar_t m_path[MAX_PATH];
    uint32_t (*m_savedRead)(CVolume*, void*, int64_t, int64_t);
};

typedef std::vector<std::pair<int64_t, int64_t>> ReadList;

} // namespace

TEST(CSectorScan, AVolumeOf20481SectorsIsReadAsTwoBlocksAndItsLastSectorHits)
{
    ScanBench bench(20481);
    bench.Mark(20480);
    EXPECT_EQ(1, bench.Scan->Run());
    ReadList expected = {{0, 20480}, {20480, 1}};
    EXPECT_EQ(expected, bench.Disk.Reads);
    std::vector<int64_t> hits = bench.Hits.Get();
    ASSERT_EQ(1u, hits.size());
    EXPECT_EQ(20480ll * 512, hits[0]);
    EXPECT_EQ(20481, bench.Volume.CurrentPosition);
    EXPECT_EQ(VOL_STATUS_READY, bench.Volume.Status);
    EXPECT_EQ(0, g_pTestHost->ScanRunning);
}

TEST(CSectorScan, AShortReadIsCompletedBeforeTheBlockIsHandedOver)
{
    ScanBench bench(30000);
    bench.Disk.FirstReadDelivers = 1000;
    bench.Mark(999);
    bench.Mark(1000);
    EXPECT_EQ(1, bench.Scan->Run());
    // The rest of the block is asked for at once, and the next block starts where it always does.
    ReadList expected = {{0, 20480}, {1000, 19480}, {20480, 9520}};
    EXPECT_EQ(expected, bench.Disk.Reads);
    std::vector<int64_t> hits = bench.Hits.Get();
    std::vector<int64_t> expectedHits = {999ll * 512, 1000ll * 512};
    EXPECT_EQ(expectedHits, hits);
}

TEST(CSectorScan, AFailedReadLosesOnlyItsUnreadableSectors)
{
    struct Case
    {
        const char* What;
        uint32_t FirstBytes;      // what the first read of the block says it gave
    };
    const Case cases[] = {{"the block's read fails", 0}, {"it gives part of a sector", 100},
                          {"it gives all but a byte of one", 511}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        ScanBench bench(20480 + 10);
        bench.Disk.FirstReadBytes = c.FirstBytes;
        bench.Mark(5);
        bench.Mark(20482);   // in the next block
        EXPECT_EQ(1, bench.Scan->Run());
        std::vector<int64_t> hits = bench.Hits.Get();
        std::vector<int64_t> expected = {5ll * 512, 20482ll * 512};
        EXPECT_EQ(expected, hits);
    }
}

TEST(CSectorScan, HitsBesideUnreadableSectorsAreFoundAndEachRunIsLoggedOnce)
{
    ScanBench bench(3 * 20480);
    // A bad sector inside the first block, with finds right before and right after it; a bad run
    // across the boundary of the second and third blocks.
    bench.Disk.Bad = {700, 40958, 40959, 40960, 40961};
    bench.Mark(699);
    bench.Mark(700);     // unreadable: never seen
    bench.Mark(701);
    bench.Mark(40957);
    bench.Mark(40962);
    size_t lines = g_pLog->GetCount();
    EXPECT_EQ(1, bench.Scan->Run());
    std::vector<int64_t> hits = bench.Hits.Get();
    std::vector<int64_t> expected = {699ll * 512, 701ll * 512, 40957ll * 512, 40962ll * 512};
    EXPECT_EQ(expected, hits);
    std::vector<std::wstring> logged;
    for (size_t i = lines; i < g_pLog->GetCount(); i++)
        if (wcsstr(g_pLog->GetLine(i), L"were not searched"))
            logged.push_back(g_pLog->GetLine(i));
    ASSERT_EQ(2u, logged.size());
    EXPECT_NE(std::wstring::npos, logged[0].find(L"sectors 700 to 700 "));
    EXPECT_NE(std::wstring::npos, logged[1].find(L"sectors 40958 to 40961 "));
    EXPECT_EQ(3 * 20480, bench.Volume.CurrentPosition);
}

// A drive that answers "not connected", or "not ready" (what Wine makes of every Linux EIO), or a
// general failure (what Wine makes of a file system that went away) to every read once it gave its
// first sector: the probes of that sector fail too for the drive's whole silence, so it is gone.
TEST(CSectorScan, ADriveThatIsGoneEndsTheScanAtTheBlockThatFoundItGone)
{
    const DWORD errors[] = {ERROR_DEVICE_NOT_CONNECTED, ERROR_NOT_READY, ERROR_GEN_FAILURE};
    const LONG probes = (LONG)(g_DriveSilence.GoneAfterMs / g_DriveSilence.PauseMs) + 1;
    for (DWORD error : errors)
    {
        SCOPED_TRACE(error);
        ScopedReadClock clock;
        // The volume's own reads, through the device seam.
        uint32_t (*volumeReads)(CVolume*, void*, int64_t, int64_t) = g_pfnScanReadSectors;
        ScanBench bench(8 * 20480);
        g_pfnScanReadSectors = volumeReads;
        // The drive gave its first sector before it went.
        uint8_t first[512];
        ASSERT_EQ(512u, bench.Volume.ReadSectors(first, 0, 1));
        FaultyReads faults;
        faults.GoneAfter = 0;
        faults.GoneError = error;
        size_t lines = g_pLog->GetCount();
        EXPECT_EQ(1, bench.Scan->Run());
        // The first block's read and the probes of the drive's silence, not the split of every
        // block, and the scan ends there with a word why.
        EXPECT_EQ(1 + probes, faults.Reads);
        EXPECT_EQ(0, bench.Volume.CurrentPosition);
        size_t told = 0;
        for (size_t i = lines; i < g_pLog->GetCount(); i++)
            if (wcsstr(g_pLog->GetLine(i), L"no longer answers"))
                told++;
        EXPECT_EQ(1u, told);
        EXPECT_EQ(VOL_STATUS_READY, bench.Volume.Status);
    }
}

// A bad sector that answers as if the drive were gone ("not ready" under Wine, "not connected"
// from a USB bridge) while every other sector reads: the scan loses that sector and nothing else.
TEST(CSectorScan, ABadSectorThatAnswersAsIfTheDriveWereGoneLosesOnlyTheFindThatStartsThere)
{
    const int64_t sectors = 20480 + 4096;
    std::vector<uint8_t> bytes((size_t)sectors * 512, 0);
    const int64_t marks[] = {699, 700, 701, 20479, 20480, 20481, sectors - 1};
    for (int64_t m : marks)
        memcpy(&bytes[(size_t)(m * 512)], "HIT", 3);
    TempDisk disk(bytes, L"scanbad");
    const DWORD errors[] = {ERROR_NOT_READY, ERROR_DEVICE_NOT_CONNECTED};
    for (DWORD error : errors)
    {
        SCOPED_TRACE(error);
        uint32_t (*volumeReads)(CVolume*, void*, int64_t, int64_t) = g_pfnScanReadSectors;
        ScanBench bench(sectors);
        g_pfnScanReadSectors = volumeReads;
        bench.Volume.Close();
        wcscpy(bench.Volume.DevicePath, disk.Path().c_str());
        // The scan follows the analysis, which read the boot sector.
        uint8_t boot[512];
        ASSERT_EQ(512u, bench.Volume.ReadSectors(boot, 0, 1));
        FaultyReads faults;
        faults.BadError = error;
        faults.Fail(700);
        faults.Fail(20480);   // the first sector of the second block
        EXPECT_EQ(1, bench.Scan->Run());
        std::vector<int64_t> hits = bench.Hits.Get();
        std::vector<int64_t> expected = {699ll * 512, 701ll * 512, 20479ll * 512, 20481ll * 512, (sectors - 1) * 512};
        EXPECT_EQ(expected, hits);
        EXPECT_EQ(sectors, bench.Volume.CurrentPosition);
        // Each failed read of the splitting and its probe: a few dozen reads, not one a sector.
        EXPECT_LE(faults.Reads, 2 + 2 * 3 * 16);
        bench.Volume.Close();
    }
}

TEST(CSectorScan, APatternPastTheSectorSeesOnlyItsOwnBlock)
{
    // A record that wants "TOP" at the start of a sector and "END" 600 bytes on, in the next one.
    ScanBench bench(2 * 20480 + 10);
    CSignature* record = new CSignature();
    record->Id = 41;
    uint8_t head[SIGRULE_BUFFER_BYTES] = {0};
    uint8_t tail[SIGRULE_BUFFER_BYTES] = {0};
    memcpy(head, "TOP", 3);
    memcpy(tail, "END", 3);
    memset(head + SIGRULE_SECTOR_BYTES, 0xFF, 3);
    memset(tail + SIGRULE_SECTOR_BYTES, 0xFF, 3);
    CSignatureStamp* stamp = new CSignatureStamp();
    stamp->AddRule(SIGRULE_MASKED, head, 0, 3, 0);
    stamp->AddRule(SIGRULE_MASKED, tail, 600, 3, 0);
    record->AppendStamp(stamp);
    bench.List.Add(record);

    // The short last block (sectors 40960 to 40969) goes into the buffer the first block used;
    // that block left "END" where sector 9 of the short block would reach past its end.
    const int64_t last = 2 * 20480;
    bench.Disk.Marks[last + 9] = "TOP";
    bench.Disk.Blobs[10] = std::vector<uint8_t>(100, 0);
    memcpy(&bench.Disk.Blobs[10][88], "END", 3);
    // Inside the block the same record matches.
    bench.Disk.Marks[last + 3] = "TOP";
    bench.Disk.Blobs[last + 4] = std::vector<uint8_t>(100, 0);
    memcpy(&bench.Disk.Blobs[last + 4][88], "END", 3);

    EXPECT_EQ(1, bench.Scan->Run());
    std::vector<int64_t> hits = bench.Hits.Get();
    std::vector<int64_t> expected = {(last + 3) * 512};
    EXPECT_EQ(expected, hits);
}

TEST(CSectorScan, ABusyWorkerThatMakesProgressIsNotReplacedAtTheDeadline)
{
    ScanBench bench(64);
    bench.Scan->WorkerDeadline = 100;
    bench.Hits.SleepPerHit = 60; // ten hits: 600 ms for the block, six deadlines
    for (int s = 0; s < 10; s++)
        bench.Mark(s * 3);
    EXPECT_EQ(1, bench.Scan->Run());
    EXPECT_EQ(10u, bench.Hits.Get().size());
}

TEST(CSectorScan, AWorkerWithoutProgressIsReplacedAndTheScanGoesOn)
{
    int baseline = CountThreads();
    {
        ScanBench bench(20480 + 10);
        bench.Scan->WorkerDeadline = 100;
        bench.Hits.BlockOnOffset = 0;
        bench.Hits.BlockMs = 800;
        bench.Mark(0);
        bench.Mark(5);       // the rest of the hung block is lost
        bench.Mark(20483);   // found by the new worker
        EXPECT_EQ(1, bench.Scan->Run());
        // The given-up worker ends by itself once its call returns.
        EXPECT_TRUE(bench.Scan->WaitIdle(5000));
        std::vector<int64_t> hits = bench.Hits.Get();
        ASSERT_EQ(2u, hits.size());
        EXPECT_EQ(20483ll * 512, hits[0]); // delivered while the old worker still waited
        EXPECT_EQ(0, hits[1]);
    }
    EXPECT_TRUE(ThreadsBackTo(baseline));
}

TEST(CSectorScan, StopReleasesTheDriverAtOnceLeavesNoThreadAndANewScanCompletes)
{
    int baseline = CountThreads();
    ScanBench bench(40000);
    bench.Hits.BlockOnOffset = 512;
    bench.Mark(1);
    bench.Mark(30000);

    int result = -1;
    std::thread driver([&] { result = bench.Scan->Run(); });
    ASSERT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(bench.Hits.Entered, 5000));
    DWORD start = GetTickCount();
    EXPECT_EQ(1, bench.Scan->Stop());
    driver.join();
    EXPECT_LT(GetTickCount() - start, 2000u);
    EXPECT_EQ(0, result);
    EXPECT_EQ(VOL_STATUS_READY, bench.Volume.Status);

    // The worker is still inside the hook; once it returns, everything of the stopped scan ends.
    SetEvent(bench.Hits.Release);
    EXPECT_TRUE(bench.Scan->WaitIdle(5000));
    EXPECT_TRUE(ThreadsBackTo(baseline));
    std::vector<int64_t> hits = bench.Hits.Get();
    EXPECT_EQ(1u, hits.size()); // sector 30000 was never reached

    // A stop does not carry over into the next scan.
    bench.Hits.BlockOnOffset = -1;
    bench.Disk.Reads.clear();
    EXPECT_EQ(1, bench.Scan->Run());
    hits = bench.Hits.Get();
    ASSERT_EQ(3u, hits.size());
    EXPECT_EQ(30000ll * 512, hits[2]);
    EXPECT_TRUE(bench.Scan->WaitIdle(5000));
}

TEST(CSectorScan, AScanWaitingForAReadTakesNoProcessorAndAStopLetsEveryThreadEnd)
{
    int baseline = CountThreads();
    std::vector<DWORD> before = ThreadIds();
    ScanBench bench(4 * 20480);
    bench.Mark(7);
    // The third read hangs: the first two blocks are tested, and the workers wait for the next.
    bench.Disk.HoldRead = 3;
    bench.Disk.ReadHeld = CreateEventW(0, TRUE, FALSE, 0);
    bench.Disk.ReleaseRead = CreateEventW(0, TRUE, FALSE, 0);
    int result = -1;
    std::thread driver([&] { result = bench.Scan->Run(); });
    ASSERT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(bench.Disk.ReadHeld, 10000));
    // Once the block before it is done, the reader is inside the held read and nothing else has work.
    for (int i = 0; i < 1000 && bench.Hits.Get().empty(); i++)
        Sleep(10);
    ASSERT_EQ(1u, bench.Hits.Get().size());

    std::vector<DWORD> scanThreads;
    for (DWORD id : ThreadIds())
        if (std::find(before.begin(), before.end(), id) == before.end())
            scanThreads.push_back(id);
    ASSERT_GE(scanThreads.size(), 4u) << "the driver, the reader and two workers at least";
    double cpu = ThreadsCpuMs(scanThreads);
    Sleep(500);
    EXPECT_LT(ThreadsCpuMs(scanThreads) - cpu, 125.0) << "a waiting scan kept the processor";

    // The stop releases the driver at once; when the read returns, the reader, the workers and
    // their helpers end by themselves.
    EXPECT_EQ(1, bench.Scan->Stop());
    driver.join();
    EXPECT_EQ(0, result);
    SetEvent(bench.Disk.ReleaseRead);
    EXPECT_TRUE(bench.Scan->WaitIdle(10000));
    EXPECT_EQ(0, bench.Scan->LiveThreads);
    EXPECT_TRUE(ThreadsBackTo(baseline));
    EXPECT_EQ(3u, bench.Disk.Reads.size()) << "nothing is read after the stop";
    CloseHandle(bench.Disk.ReadHeld);
    CloseHandle(bench.Disk.ReleaseRead);
}

// --- compound documents ---------------------------------------------------------------------------

namespace
{

void SetEntryName(std::vector<uint8_t>& dir, size_t entry, const wchar_t* name, bool terminate = true)
{
    uint8_t* p = &dir[entry * 128];
    memset(p, 0, 64);
    size_t i = 0;
    for (; name[i] && i < 32; i++)
    {
        p[2 * i] = (uint8_t)name[i];
        p[2 * i + 1] = (uint8_t)(name[i] >> 8);
    }
    if (!terminate)
        return;
    // The rest of the entry (after the name field) holds non-zero bytes, as real entries do.
    for (size_t k = 64; k < 128; k++)
        p[k] = 0x41;
}

std::vector<uint8_t> Directory(std::initializer_list<const wchar_t*> names)
{
    std::vector<uint8_t> dir(100 * 128, 0);
    size_t i = 0;
    for (const wchar_t* n : names)
        SetEntryName(dir, i++, n);
    return dir;
}

} // namespace

TEST(CSectorScan, CompoundDocumentStreamNamesDecideTheFormat)
{
    struct Case
    {
        std::vector<const wchar_t*> Names;
        int Format;
    };
    const Case cases[] = {
        {{L"Root Entry", L"\x05SummaryInformation", L"WordDocument"}, 109},
        {{L"Root Entry", L"Workbook"}, 101},
        {{L"Root Entry", L"PowerPoint Document", L"Current User"}, 105},
        {{L"Root Entry", L"Scene"}, 501},
        {{L"Root Entry", L"Props"}, 106},
        {{L"Root Entry", L"VisioDocument"}, 107},
        {{L"Root Entry", L"Envelope"}, 104},
        {{L"Root Entry", L"Symbol 12"}, 500},
        {{L"Root Entry", L"DocumentViewStyles"}, 520},
        {{L"Root Entry", L"BodyText"}, 521},
        {{L"ROOT ENTRY", L"workbook"}, 101},
        {{L"Root Entry", L"Workbook", L"WordDocument"}, 101},     // first entry that matches decides
        {{L"Root Entry", L"Workbooks"}, 100},                     // whole name, not a prefix
        {{L"Root Entry", L"Symbol"}, 100},                        // the blank belongs to the prefix
        {{L"Workbook", L"Root Entry"}, 100},                      // no "Root Entry" first
        {{L"Root Entry"}, 100},
        {{}, 100},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    {
        SCOPED_TRACE(i);
        std::vector<uint8_t> dir(100 * 128, 0);
        for (size_t k = 0; k < cases[i].Names.size(); k++)
            SetEntryName(dir, k, cases[i].Names[k]);
        EXPECT_EQ(cases[i].Format, CSectorScan::CompoundStreamFormat(&dir[0], dir.size()));
    }
}

TEST(CSectorScan, CompoundDocumentNamesAreComparedWithinTheirField)
{
    // A name that fills its 64 bytes without a terminator is compared up to there and no further.
    std::vector<uint8_t> dir = Directory({L"Root Entry"});
    SetEntryName(dir, 1, L"WordDocumentWordDocumentWordDocu", false);
    dir[1 * 128 + 64] = 0; // what follows the field would end the name if it were read
    EXPECT_EQ(100, CSectorScan::CompoundStreamFormat(&dir[0], dir.size()));

    // A 32-character stream name that the table holds exactly would match; "Symbol " prefixes do.
    SetEntryName(dir, 1, L"Symbol 0123456789012345678901234", false);
    EXPECT_EQ(500, CSectorScan::CompoundStreamFormat(&dir[0], dir.size()));

    // Only the entries that were read are examined.
    std::vector<uint8_t> two = Directory({L"Root Entry", L"x", L"WordDocument"});
    EXPECT_EQ(100, CSectorScan::CompoundStreamFormat(&two[0], 2 * 128));
    EXPECT_EQ(109, CSectorScan::CompoundStreamFormat(&two[0], 3 * 128));
    EXPECT_EQ(100, CSectorScan::CompoundStreamFormat(&two[0], 127));
}

TEST(CSectorScan, CompoundDocumentHeaderIsCheckedBeforeAnythingIsRead)
{
    struct Case
    {
        uint16_t Shift;
        uint32_t FatSectors;
        uint32_t DirectorySector;
        int64_t VolumeSectors;
        bool Reads;
        int64_t ReadSector;     // start + (r + 1) x s, in sectors
        int64_t Size;
        int Format;
    };
    const int64_t start = 64; // the hit's sector
    const Case cases[] = {
        {9, 2, 1, 4096, true, start + 2, 128 * 2 * 512, 109},
        {12, 1, 0, 16384, true, start + 8, 1024ll * 4096, 109},
        {12, 0xFFFFFFFFu, 0, 4096, true, start + 8, -1, 109},       // size beyond the volume: unknown
        {9, 0, 0, 4096, true, start + 1, -1, 109},
        {9, 1, 0xFFFFFFFEu, 4096, false, 0, 65536, 100},           // directory beyond the volume
        {0, 1, 0, 4096, false, 0, -1, 100},
        {8, 1, 0, 4096, false, 0, -1, 100},
        {10, 1, 0, 4096, false, 0, -1, 100},
        {13, 1, 0, 4096, false, 0, -1, 100},
        {0xFFFF, 1, 0, 4096, false, 0, -1, 100},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    {
        SCOPED_TRACE(i);
        CFakeDisk disk;
        disk.Sectors = cases[i].VolumeSectors;
        g_disk = &disk;
        uint32_t (*saved)(CVolume*, void*, int64_t, int64_t) = g_pfnScanReadSectors;
        g_pfnScanReadSectors = FakeRead;
        std::vector<uint8_t> dir = Directory({L"Root Entry", L"WordDocument"});
        disk.Blobs[cases[i].Reads ? cases[i].ReadSector : 1] = dir;

        CVolume volume;
        volume.Size = cases[i].VolumeSectors * 512;
        uint8_t header[512] = {0};
        header[30] = (uint8_t)cases[i].Shift;
        header[31] = (uint8_t)(cases[i].Shift >> 8);
        for (int b = 0; b < 4; b++)
        {
            header[44 + b] = (uint8_t)(cases[i].FatSectors >> (8 * b));
            header[48 + b] = (uint8_t)(cases[i].DirectorySector >> (8 * b));
        }
        CFoundItem hit;
        memset(&hit, 0, sizeof(hit));
        hit.StartOffset = start * 512;
        hit.Size = -1;
        hit.FormatId = 100;
        CSectorScan::IdentifyCompoundDocument(&volume, &hit, header);

        g_pfnScanReadSectors = saved;
        g_disk = 0;
        if (cases[i].Reads)
        {
            ASSERT_EQ(1u, disk.Reads.size());
            EXPECT_EQ(cases[i].ReadSector, disk.Reads[0].first);
            EXPECT_EQ(25, disk.Reads[0].second);
        }
        else
        {
            EXPECT_TRUE(disk.Reads.empty());
        }
        EXPECT_EQ(cases[i].Size, hit.Size);
        EXPECT_EQ(cases[i].Format, hit.FormatId);
    }
}

TEST(CSectorScan, ACompoundDirectoryInsideTheBlockIsTakenFromItWithoutAReadOfTheVolume)
{
    // A header at sector 4 of a block of 64 sectors whose directory starts at sector 6 (sector 1
    // of the document, after the header's own sector).
    std::vector<uint8_t> block(64 * 512, 0);
    uint8_t* header = &block[4 * 512];
    header[30] = 9;
    header[44] = 1;
    header[48] = 1;
    std::vector<uint8_t> dir = Directory({L"Root Entry", L"WordDocument"});
    struct Case
    {
        const char* What;
        int64_t BlockStart;     // the block's first sector on the volume
        int64_t BlockSectors;   // sectors of it that the block holds
        bool Reads;
    };
    const Case cases[] = {
        {"inside the block", 1000, 64, false},
        {"past the short block's end", 1000, 20, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        CFakeDisk disk;
        disk.Sectors = 4096;
        disk.Blobs[c.BlockStart + 6] = dir;
        memcpy(&block[6 * 512], &dir[0], 25 * 512);
        g_disk = &disk;
        uint32_t (*saved)(CVolume*, void*, int64_t, int64_t) = g_pfnScanReadSectors;
        g_pfnScanReadSectors = FakeRead;
        CVolume volume;
        volume.Size = disk.Sectors * 512;
        CFoundItem hit;
        memset(&hit, 0, sizeof(hit));
        hit.StartOffset = (c.BlockStart + 4) * 512;
        hit.Size = -1;
        hit.FormatId = 100;
        CSectorScan::IdentifyCompoundDocument(&volume, &hit, header, &block[0], c.BlockStart * 512,
                                              c.BlockSectors * 512);
        g_pfnScanReadSectors = saved;
        g_disk = 0;
        EXPECT_EQ(109, hit.FormatId);
        EXPECT_EQ(c.Reads ? 1u : 0u, disk.Reads.size());
    }
}

TEST(CSectorScan, HitsFromEveryPartOfFullBlocksArriveInSectorOrder)
{
    // Full blocks are matched in parts by several threads; the store must still see the hits one by
    // one in sector order, two records on one sector in record order.
    ScanBench bench(2 * 20480 + 3000);
    bench.List.Add(NewScanRecord(41, L"1='IT'"));
    std::vector<int64_t> expected;
    for (int64_t s = 0; s < bench.Disk.Sectors; s += 97)
    {
        bench.Mark(s);
        expected.push_back(s * 512);
        expected.push_back(s * 512);
    }
    for (int run = 0; run < 3; run++)
    {
        SCOPED_TRACE(run);
        bench.Hits.Offsets.clear();
        EXPECT_EQ(1, bench.Scan->Run());
        EXPECT_EQ(expected, bench.Hits.Get());
    }
}

// --- a dying drive -------------------------------------------------------------------------------

namespace
{

// A disk of "HIT" marks in a file, scanned through the volume's own reads (and the fault seam).
struct MarkedFile
{
    MarkedFile(int64_t sectors, const std::vector<int64_t>& marks) : Bytes((size_t)sectors * 512, 0)
    {
        for (int64_t m : marks)
            memcpy(&Bytes[(size_t)(m * 512)], "HIT", 3);
        Disk.reset(new TempDisk(Bytes, L"scanmarks"));
    }
    std::vector<uint8_t> Bytes;
    std::unique_ptr<TempDisk> Disk;
};

std::vector<int64_t> Offsets(const std::vector<int64_t>& sectors)
{
    std::vector<int64_t> offsets;
    for (int64_t s : sectors)
        offsets.push_back(s * 512);
    return offsets;
}

} // namespace

// Through the volume's own reads, as a failing card answers them ("not ready" for every bad sector):
// a card whose first sector is bad is scanned whole (its size comes from its file, not its boot sector),
// a short outage costs nothing, and a scratch with weak sectors before it costs only the finds inside it.
TEST(CSectorScan, ADyingDriveIsScannedForEveryFindItCanStillGive)
{
    struct Case
    {
        const char* What;
        int64_t Sectors;
        int64_t BadFrom, BadCount;
        int64_t Weak;
        int64_t OutageAt;
        bool LearnSize;
        std::vector<int64_t> Marks;
        std::vector<int64_t> Found;
    };
    const Case cases[] = {
        {"a card whose sector 0 is bad", 2880, 0, 1, 0, -1, true, {0, 1, 1500, 2879}, {1, 1500, 2879}},
        {"an outage of 0.6 s", 2 * 20480 + 100, 0, 0, 0, 20480, false, {5, 20480, 20481, 40999}, {5, 20480, 20481, 40999}},
        {"a scratch with weak sectors before it", 2 * 20480 + 100, 20000, 4096, 8, -1, false,
         {5, 19992, 19999, 20000, 22000, 24095, 24096, 40999}, {5, 19992, 19999, 24096, 40999}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        ScopedReadClock clock;
        ScopedRetries retries(0);
        MarkedFile file(c.Sectors, c.Marks);
        uint32_t (*volumeReads)(CVolume*, void*, int64_t, int64_t) = g_pfnScanReadSectors;
        ScanBench bench(c.Sectors);
        g_pfnScanReadSectors = volumeReads;
        bench.Volume.Close();
        wcscpy(bench.Volume.DevicePath, file.Disk->Path().c_str());
        FaultyReads faults;
        faults.BadError = ERROR_NOT_READY;
        faults.Scratch(c.BadFrom, c.BadCount, c.Weak);
        faults.Outage(c.OutageAt, 600);
        if (c.LearnSize)
        {
            bench.Volume.Size = 0;
            bench.Volume.TotalSectors = 0;
            bench.Volume.Analyse_Boot();
        }
        else
        {
            // The scan follows the analysis, which read the boot sector.
            uint8_t boot[512];
            ASSERT_EQ(512u, bench.Volume.ReadSectors(boot, 0, 1));
        }
        EXPECT_EQ(c.Sectors * 512, bench.Volume.Size);
        EXPECT_EQ(1, bench.Scan->Run());
        EXPECT_EQ(Offsets(c.Found), bench.Hits.Get());
        EXPECT_EQ(c.Sectors, bench.Volume.CurrentPosition);
        bench.Volume.Close();
    }
}

// A long scratch whose every read takes two seconds to fail: the scan jumps ahead past it, twice as far
// at each block that spends its budget, finds what lies after it soon, and still reads what it jumped over.
TEST(CSectorScan, AJumpPastALongScratchFindsWhatLiesAfterItSoonAndComesBackToTheRest)
{
    const int64_t block = 20480;
    ScopedReadClock clock;
    ScanBench bench(24 * block);
    bench.Disk.BadFrom = 2 * block;
    bench.Disk.BadTo = 14 * block;
    bench.Disk.FailMs = 2000;
    const std::vector<int64_t> marks = {7, 2 * block - 1, 14 * block, 15 * block + 3, 20 * block, 24 * block - 1};
    for (int64_t m : marks)
        bench.Mark(m);
    bench.Mark(5 * block);   // inside the scratch: never seen
    EXPECT_EQ(1, bench.Scan->Run());
    size_t before = 0;
    while (before < bench.Disk.Reads.size() && bench.Disk.Reads[before].first < 14 * block)
        before++;
    ASSERT_LT(before, bench.Disk.Reads.size());
    // A few blocks' budgets, not one for each of the twelve blocks of the scratch (15 reads each).
    EXPECT_LT(before, (size_t)(2 + 5 * 16)) << "reads before the first block past the scratch";
    std::vector<int64_t> hits = bench.Hits.Get();
    std::sort(hits.begin(), hits.end());
    EXPECT_EQ(Offsets(marks), hits);
    EXPECT_EQ(24 * block, bench.Volume.CurrentPosition) << "every block was read or tried";
}

namespace
{

struct CScanOnAThread
{
    CSectorScan* Scan;
    int Completed;
};

DWORD WINAPI RunScan(LPVOID parameter)
{
    CScanOnAThread* run = (CScanOnAThread*)parameter;
    run->Completed = run->Scan->Run();
    return 0;
}

} // namespace

// A stop inside a scratch whose every read takes its time to fail ends the scan's reading at once: the
// read in hand when it came, and no read after it.
TEST(CSectorScan, AStopInsideAScratchOfSlowReadsEndsTheReadingAtOnce)
{
    ScopedRetries retries(0);
    uint32_t (*volumeReads)(CVolume*, void*, int64_t, int64_t) = g_pfnScanReadSectors;
    MarkedFile file(2 * 20480, {5});
    ScanBench bench(2 * 20480);
    g_pfnScanReadSectors = volumeReads;
    bench.Volume.Close();
    wcscpy(bench.Volume.DevicePath, file.Disk->Path().c_str());
    FaultyReads faults;
    faults.BadError = ERROR_NOT_READY;
    faults.FailMs = 30;
    faults.Fail(100, 2 * 20480 - 100);
    // The scan follows the analysis, which read the boot sector.
    uint8_t boot[512];
    ASSERT_EQ(512u, bench.Volume.ReadSectors(boot, 0, 1));
    CScanOnAThread run = {bench.Scan, -1};
    HANDLE thread = CreateThread(0, 0, RunScan, &run, 0, 0);
    ASSERT_TRUE(thread != 0);
    for (int i = 0; i < 3000 && faults.Faulted < 3; i++)
        Sleep(10);
    ASSERT_GE(faults.Faulted, 3);
    bench.Scan->Stop();
    LONG atStop = faults.Reads;
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 60000));
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_TRUE(bench.Scan->WaitIdle(60000)) << "the scan's reader went on reading";
    EXPECT_LE(faults.Reads - atStop, 1);
    EXPECT_EQ(0, run.Completed);
    bench.Volume.Close();
}
