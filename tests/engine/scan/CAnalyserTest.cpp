// The scan worker's test of a block: hit offsets from the block, record order, and the refinements by format id.
#include <gtest/gtest.h>

#include <string.h>
#include <vector>

#include "TestHost.h"
#include "engine/scan/CAnalyser.h"
#include "engine/found/CFoundItem.h"
#include "engine/scan/CSignatureList.h"
#include "scan/CSectorScanTestUtil.h"

namespace
{

// Feeds hand-made sectors to CAnalyser and checks the hits it hands to its sink. Most tests go
// through AnalyserBench: they add records to its list, write bytes into the worker's buffer, call
// Parse on their own thread and read the collected hits. The last test runs a real worker thread
// with helpers, posts blocks to it and measures the processor time spent while it waits. The
// host's ScanRunning flag is shared by all of them; it must be nonzero for a block to be tested,
// and it is put back afterwards, as are the replaced allocation and helper hooks.
struct CHitRecord
{
    int64_t StartOffset;
    int64_t Size;
    int64_t Id;
    uint16_t Flags;
    int FormatId;
};

// The sink owns the item it is given: it copies the fields the tests compare and then frees it, so
// no test holds a pointer to a hit. The context is the vector set as HitSinkContext.
void CollectHit(void* context, CFoundItem* hit)
{
    std::vector<CHitRecord>* hits = (std::vector<CHitRecord>*)context;
    CHitRecord r = {hit->StartOffset, hit->Size, hit->Id, hit->Flags, hit->FormatId};
    hits->push_back(r);
    CFoundItem::Free(hit);
}

// Writes the value low byte first, one byte at a time, so p needs no alignment: 5000 (0x1388)
// becomes 88 13 00 00.
void Put32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// Has HeapAlloc's signature so that it can stand in the found items' allocation hook, and reports
// failure for every request.
LPVOID WINAPI FailingAlloc(HANDLE, DWORD, SIZE_T)
{
    return 0;
}

// A worker without a thread whose hits land in a vector; ParseBlock is called on the test's thread.
class AnalyserBench
{
public:
    AnalyserBench() : Worker(new CAnalyser(0, 0, false))
    {
        Worker->Signatures = &List;
        Worker->HitSink = CollectHit;
        Worker->HitSinkContext = &Hits;
        // Only the first 64 sectors are cleared, so a test on this bench must keep its blocks
        // within them.
        memset(Worker->Buffer, 0, 64 * 512);
        m_saved = g_pTestHost->ScanRunning;
        g_pTestHost->ScanRunning = 1;
    }
    ~AnalyserBench()
    {
        // The worker goes while List and Hits, which it points to, still exist; members are
        // destroyed after this body has run.
        CAnalyser::Release(Worker, 0);
        g_pTestHost->ScanRunning = m_saved;
    }
    uint8_t* Sector(int i) { return Worker->Buffer + 512 * i; }
    // The block's data always begins at the start of Buffer; first only says where on the volume
    // it lies. A plain hit in Sector(i) is therefore expected at (first + i) * 512.
    void Parse(int64_t first, int64_t count)
    {
        Worker->FirstSector = first;
        Worker->SectorCount = count;
        Worker->ParseBlock();
    }

    CSignatureList List;
    std::vector<CHitRecord> Hits;
    CAnalyser* Worker;

private:
    LONG m_saved;
};

} // namespace

TEST(CAnalyser, TwoRecordsMatchingOneSectorGiveTwoHitsInRecordOrderAtTheBlocksOffset)
{
    AnalyserBench bench;
    // The record with the higher id is added first, so the order of the hits shows the list's
    // order and not a sorting by id.
    bench.List.Add(NewScanRecord(77, L"0=$FF,1=$D8,2=$FF"));
    bench.List.Add(NewScanRecord(31, L"0=$FF,1=$D8"));
    uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0};
    memcpy(bench.Sector(7), jpeg, sizeof(jpeg));

    bench.Parse(40960, 16);

    ASSERT_EQ(2u, bench.Hits.size());
    EXPECT_EQ(77, bench.Hits[0].FormatId);
    EXPECT_EQ(31, bench.Hits[1].FormatId);
    for (size_t i = 0; i < bench.Hits.size(); i++)
    {
        // Sector 7 of a block that begins at sector 40960 is sector 40967, and 40967 * 512 =
        // 20975104.
        EXPECT_EQ(20975104, bench.Hits[i].StartOffset);
        EXPECT_EQ(-1, bench.Hits[i].Size);
        EXPECT_EQ(FIF_DELETED | FIF_SIZE_BY_NEXT, bench.Hits[i].Flags);
    }
}

TEST(CAnalyser, TestsOnlyTheHandedOverSectorsAndNothingOnceStopped)
{
    AnalyserBench bench;
    bench.List.Add(NewScanRecord(40, L"0='HIT'"));
    memcpy(bench.Sector(3), "HIT", 3);
    memcpy(bench.Sector(9), "HIT", 3);

    bench.Parse(0, 5); // sector 9 lies past the block
    ASSERT_EQ(1u, bench.Hits.size());
    EXPECT_EQ(3 * 512, bench.Hits[0].StartOffset);

    // Emptied so that the hit from the first pass cannot hide what the second one does; sectors 3
    // and 9 would both match now if the scan were still running.
    bench.Hits.clear();
    g_pTestHost->ScanRunning = 0;
    bench.Parse(0, 16);
    EXPECT_TRUE(bench.Hits.empty());
}

TEST(CAnalyser, DisabledRecordsAreNotTested)
{
    AnalyserBench bench;
    CSignature* off = NewScanRecord(40, L"0='HIT'");
    // The sector does hold the record's bytes, so this switch alone keeps the hit away.
    off->SearchEnable = 0;
    bench.List.Add(off);
    memcpy(bench.Sector(0), "HIT", 3);
    bench.Parse(0, 1);
    EXPECT_TRUE(bench.Hits.empty());
}

TEST(CAnalyser, NtfsFileRecordHitsTakeTheirFlagsFromTheRecord)
{
    struct Case
    {
        const char* Start;
        uint16_t RecordFlags;
        bool Hit;
        uint16_t Flags;
    };
    // Bit 0 of the record's flags clears FIF_DELETED and bit 1 sets FIF_FOLDER: 0 is a deleted
    // file, 2 a deleted folder, 3 a folder in use. FIL0 differs from FILE in its last character
    // only, so all four must be compared.
    const Case cases[] = {
        {"FILE", 0, true, FIF_CHECKED | FIF_DELETED},
        {"FILE", 1, true, FIF_CHECKED},
        {"FILE", 2, true, FIF_CHECKED | FIF_DELETED | FIF_FOLDER},
        {"FILE", 3, true, FIF_CHECKED | FIF_FOLDER},
        {"BAAD", 1, false, 0},
        {"FIL0", 1, false, 0},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    {
        AnalyserBench bench;
        // A record that matches every sector, so only the refinement decides.
        bench.List.Add(NewScanRecord(24, L" "));
        memcpy(bench.Sector(0), cases[i].Start, 4);
        // The flags are a 16-bit value at offset 22, low byte first.
        bench.Sector(0)[22] = (uint8_t)cases[i].RecordFlags;
        bench.Sector(0)[23] = (uint8_t)(cases[i].RecordFlags >> 8);
        bench.Parse(100, 1);
        SCOPED_TRACE(i);
        ASSERT_EQ(cases[i].Hit ? 1u : 0u, bench.Hits.size());
        if (!cases[i].Hit)
            continue;
        EXPECT_EQ(cases[i].Flags, bench.Hits[0].Flags);
        EXPECT_EQ(-1, bench.Hits[0].Id);
        EXPECT_EQ(100 * 512, bench.Hits[0].StartOffset);
    }
}

TEST(CAnalyser, SizeAndStartRefinementsByFormat)
{
    struct Case
    {
        int FormatId;
        int64_t FirstSector;
        uint32_t FieldAt2;
        uint32_t FieldAt4;
        bool Hit;
        int64_t StartOffset;
        int64_t Size;
    };
    // Format 503 takes its size from offset 2; format 502 adds 2048 to the value at offset 4, and
    // the largest value shows that the sum must be made in 64 bits. Format 504 starts 32768 bytes,
    // or 64 sectors, before the matching sector: sector 64 gives 0, sector 100 gives 18432, and
    // sector 63 would give -512, so there is no hit. Format 45 has both fields filled and still
    // reports no size.
    const Case cases[] = {
        {503, 10, 123456, 0, true, 10 * 512, 123456},
        {502, 10, 0, 5000, true, 10 * 512, 5000 + 2048},
        {502, 10, 0, 0xFFFFFFFFu, true, 10 * 512, 0xFFFFFFFFll + 2048},
        {504, 64, 0, 0, true, 0, -1},
        {504, 100, 0, 0, true, 100 * 512 - 32768, -1},
        {504, 63, 0, 0, false, 0, 0}, // would start before the volume
        {504, 0, 0, 0, false, 0, 0},
        {25, 7, 0, 0, true, 7 * 512, -1},
        {45, 7, 99, 99, true, 7 * 512, -1},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    {
        AnalyserBench bench;
        bench.List.Add(NewScanRecord(cases[i].FormatId, L" "));
        uint8_t* s = bench.Sector(0);
        if (cases[i].FieldAt2)
            Put32(s + 2, cases[i].FieldAt2);
        // The two fields overlap in bytes 4 and 5, so an unused one is left unwritten. A zero
        // written here would turn 123456 (0x1E240) at offset 2 into 57920 (0xE240).
        if (cases[i].FieldAt4)
            Put32(s + 4, cases[i].FieldAt4);
        bench.Parse(cases[i].FirstSector, 1);
        SCOPED_TRACE(i);
        ASSERT_EQ(cases[i].Hit ? 1u : 0u, bench.Hits.size());
        if (!cases[i].Hit)
            continue;
        EXPECT_EQ(cases[i].StartOffset, bench.Hits[0].StartOffset);
        EXPECT_EQ(cases[i].Size, bench.Hits[0].Size);
        if (cases[i].FormatId == 25)
        {
            EXPECT_EQ(-1, bench.Hits[0].Id);
            EXPECT_EQ(FIF_CHECKED, bench.Hits[0].Flags);
        }
    }
}

TEST(CAnalyser, AFailedAllocationEndsTheBlockWithoutAHit)
{
    AnalyserBench bench;
    bench.List.Add(NewScanRecord(40, L"0='HIT'"));
    memcpy(bench.Sector(0), "HIT", 3);
    memcpy(bench.Sector(1), "HIT", 3);
    LPVOID(WINAPI * saved)(HANDLE, DWORD, SIZE_T) = g_pfnFoundItemHeapAlloc;
    // Replaced only around Parse, so that the failure strikes the making of hits and not the
    // setting up of the bench.
    g_pfnFoundItemHeapAlloc = FailingAlloc;
    bench.Parse(0, 2);
    g_pfnFoundItemHeapAlloc = saved;
    EXPECT_TRUE(bench.Hits.empty());
}

namespace
{

// Holds the first helper thread that takes a part of a block until it is released.
struct HelperGate
{
    HANDLE Entered;
    HANDLE Release;
    volatile LONG Held;
    // Written before Entered is set, so the test may read it once its wait for Entered has
    // succeeded.
    DWORD HelperId;
};
// The hook is a plain function without a context argument, so it finds its gate here.
HelperGate* g_gate = 0;

void HoldFirstHelper(CAnalyser*, int)
{
    // The exchange lets exactly one caller through, even when both helpers arrive together. Held
    // is not cleared afterwards, so later parts and later blocks pass without stopping.
    if (InterlockedExchange(&g_gate->Held, 1) != 0)
        return;
    g_gate->HelperId = GetCurrentThreadId();
    SetEvent(g_gate->Entered);
    // The limit lets the helper go on by itself if the test never releases it.
    WaitForSingleObject(g_gate->Release, 30000);
}

// Two helpers and the hold for the scope of a test.
class ScopedHelpers
{
public:
    ScopedHelpers(HelperGate* gate) : m_count(g_AnalyserHelperCount)
    {
        gate->Entered = CreateEventW(0, TRUE, FALSE, 0);
        // Manual reset, as is Entered: once set it stays set, so a release that comes before the
        // helper's wait is not lost.
        gate->Release = CreateEventW(0, TRUE, FALSE, 0);
        gate->Held = 0;
        gate->HelperId = 0;
        g_gate = gate;
        g_AnalyserHelperCount = 2;
        g_pfnAnalyserHelperPart = HoldFirstHelper;
    }
    ~ScopedHelpers()
    {
        // When an ASSERT leaves the test early, this is what releases a held helper; after the
        // test's own release, setting the event again changes nothing.
        SetEvent(g_gate->Release);
        g_pfnAnalyserHelperPart = 0;
        g_AnalyserHelperCount = m_count;
        CloseHandle(g_gate->Entered);
        CloseHandle(g_gate->Release);
        g_gate = 0;
    }

private:
    int m_count;
};

// How long the threads are watched while they wait; a thread that spins takes about all of it.
const DWORD kWatchMs = 500;

} // namespace

TEST(CAnalyser, AWorkerWaitingForAHelperOrForItsNextBlockTakesNoProcessorAndAStopEndsIt)
{
    HelperGate gate;
    // Made before the worker, so that the helper count and the hook are already in place when its
    // threads start.
    ScopedHelpers helpers(&gate);
    LONG saved = g_pTestHost->ScanRunning;
    g_pTestHost->ScanRunning = 1;
    CSignatureList list;
    list.Add(NewScanRecord(40, L"0='HIT'"));
    std::vector<CHitRecord> hits;
    CAnalyser* worker = new CAnalyser(0, 0, true);
    ASSERT_TRUE(worker->IsValid());
    worker->Signatures = &list;
    worker->HitSink = CollectHit;
    worker->HitSinkContext = &hits;
    ASSERT_EQ((DWORD)WAIT_OBJECT_0, worker->WaitDone(60000)) << "the buffer is ready";
    memset(worker->Buffer, 0, ANALYSER_BUFFER_SIZE);
    for (int s = 0; s < (int)ANALYSER_BLOCK_SECTORS; s += 1000)
        memcpy(worker->Buffer + 512 * s, "HIT", 3);
    HANDLE thread = 0;
    // The test needs a handle of its own, because it still waits on the thread after the worker
    // has been released.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), worker->Thread, GetCurrentProcess(), &thread, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));

    // A helper is held inside its part: the worker matches what is left and then waits for it.
    worker->PostBlock(0, ANALYSER_BLOCK_SECTORS);
    // Helpers take parts as they wake; on a loaded machine the worker can match every part itself before
    // either helper has had a turn. Such a block is given again until a helper takes a part.
    bool entered = false;
    // At most 600 waits of 100 ms, about a minute in all. While a helper is held the block cannot
    // be done, so the block is posted again only if it was finished without a held helper.
    for (int round = 0; round < 600 && !entered; ++round)
    {
        entered = WaitForSingleObject(gate.Entered, 100) == WAIT_OBJECT_0;
        if (!entered && worker->WaitDone(0) == WAIT_OBJECT_0)
        {
            // Hits of the finished round must go before the next post, or they would be counted
            // twice at the end.
            hits.clear();
            worker->PostBlock(0, ANALYSER_BLOCK_SECTORS);
        }
    }
    ASSERT_TRUE(entered) << "no helper took a part of the block";
    double before = ThreadCpuMs(thread);
    Sleep(kWatchMs);
    double waiting = ThreadCpuMs(thread) - before;
    // A thread that spins would use nearly all of the 500 ms; the limit of 125 ms leaves room for
    // matching the parts still left when the watch begins.
    EXPECT_LT(waiting, kWatchMs / 4.0) << "the worker kept the processor while it waited for its helper";
    // The block must not count as done while one of its parts is still held by a helper.
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, worker->WaitDone(0));

    SetEvent(gate.Release);
    ASSERT_EQ((DWORD)WAIT_OBJECT_0, worker->WaitDone(60000));
    // HIT was written to sectors 0, 1000 and so on up to 20000, which makes 21. The exact count
    // shows that sharing the block among threads neither loses a part nor matches one twice.
    EXPECT_EQ(21u, hits.size());

    // Between blocks the worker and its helpers sleep.
    std::vector<DWORD> ids(1, GetThreadId(thread));
    ids.push_back(gate.HelperId);
    before = ThreadsCpuMs(ids);
    Sleep(kWatchMs);
    EXPECT_LT(ThreadsCpuMs(ids) - before, kWatchMs / 4.0) << "an idle worker or helper kept the processor";

    // A stop wakes the worker from its wait, and it ends with its helpers.
    CAnalyser::Release(worker, 10000);
    // A wait of 0 ms succeeds only if the thread has already ended by the time Release returns.
    EXPECT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(thread, 0));
    CloseHandle(thread);
    g_pTestHost->ScanRunning = saved;
}
