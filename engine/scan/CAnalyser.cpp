// Sector-scan worker: its thread and helpers, the block hand-over, the test of each sector and the refinement of hits.
#include "engine/scan/CAnalyser.h"

#include <new>
#include <string.h>
#include <vector>

#include "engine/base/EngineHost.h"
#include "engine/base/ByteReader.h"
#include "engine/found/CFoundItem.h"
#include "engine/base/CLog.h"
#include "engine/scan/CSectorScan.h"
#include "engine/scan/CSignature.h"
#include "engine/scan/CSignatureList.h"
#include "engine/device/CVolume.h"

namespace
{

// Matches of one sector that are collected at once; a sector that matches more records than this
// is tested record by record instead.
const int kMaxHitsPerSector = 256;

// Offset of a format-504 find's real start before its matched sector.
const int64_t kStartBeforeBytes = 0x8000;

// Fields of the matched sector that refine a hit.
const size_t kNtfsRecordFlags = 22;   // uint16: bit 0 in use, bit 1 directory
const size_t kSizeAt2 = 2;
const size_t kSizeAt4 = 4;
const uint32_t kSizeAt4Extra = 2048;

// A block smaller than this is tested by the worker alone: handing it out would cost more than it saves.
const int64_t kMinSplitSectors = 2048;
// A helper looks at the stop flags and reports progress after this many sectors.
const int64_t kHelperCheckSectors = 64;
// Kept hits the parts of a block make room for before the first block (more are added as they come).
const size_t kReservedHits = 1024;
// The buffer is touched a page at a time before its first block.
const size_t kPageBytes = 4096;

// A sector of a part that matched: Count records from Hits[FirstHit] on, or, when Count is
// kMaxHitsPerSector, more than were collected (the worker tests it record by record).
struct CPartHit
{
    uint32_t Sector;
    int Count;
    size_t FirstHit;
};

} // namespace

int g_AnalyserHelperCount = -1;
void (*g_pfnAnalyserHelperPart)(CAnalyser* worker, int part) = 0;

// One part of a block. Set up by the worker before the helpers are woken; filled by whoever took
// it (Found, Hits, then Reached = the first sector not recorded), which then sets Done. The
// worker reads the lists only once Done is set. (Flags, not events: every event call is a trip to
// the system, and a block has dozens of them.)
struct CAnalyserPart
{
    volatile LONG Done;
    int64_t From;
    int64_t To;
    int64_t Reached;
    std::vector<CPartHit> Found;
    std::vector<CSignature*> Hits;
};

// A helper thread: woken once per block (a new CAnalyser::m_helperRound), it takes parts until none
// is left and then counts itself out (CAnalyser::m_helpersOut). The worker hands the block back
// only when every helper has counted itself out.
struct CAnalyserHelper
{
    CAnalyser* Worker;
    HANDLE Thread;
    LONG Round;        // the last round it took part in
};

CAnalyser::CAnalyser(CSectorScan* owner, CVolume* volume, bool startThread, volatile LONG* stopFlag)
    : Volume(volume), BufferSize(ANALYSER_BUFFER_SIZE), Owner(owner), Thread(0), SectorCount(0), FirstSector(0),
      Progress(0), Signatures(g_pSignatures), HitSink(0), HitSinkContext(0),
      m_blockSectors(0), m_hasUnreadable(false), m_helperCount(0), m_parts(0), m_partCount(0), m_nextPart(0),
      m_helpersOut(0), m_posted(0), m_blockDone(1), m_helperRound(0), m_helpersQuit(0), m_workerWaiting(0),
      m_stopFlag(stopFlag), m_quit(0), m_refs(1)
{
    for (int h = 0; h < ANALYSER_MAX_HELPERS; h++)
        m_helpers[h] = 0;
    InitializeSRWLock(&m_lock);
    InitializeConditionVariable(&m_workPosted);
    InitializeConditionVariable(&m_blockEnded);
    InitializeConditionVariable(&m_helpersGo);
    InitializeConditionVariable(&m_helperDone);
    if (!startThread)
        return;
    InterlockedExchange(&m_blockDone, 0);
    if (Owner)
        Owner->ThreadStarted();
    Thread = CreateThread(0, 0, ThreadProc, this, CREATE_SUSPENDED, 0);
    if (!Thread)
    {
        InterlockedExchange(&m_blockDone, 1);
        if (Owner)
            Owner->ThreadEnded();
        return;
    }
    // The thread holds its own reference: a worker stuck in a device read outlives its release.
    m_refs = 2;
    SetThreadPriority(Thread, THREAD_PRIORITY_LOWEST);
    StartHelpers();
    ResumeThread(Thread);
}

CAnalyser::~CAnalyser()
{
    StopHelpers();
    if (Thread)
        CloseHandle(Thread);
}

bool CAnalyser::IsValid() const
{
    return Thread || m_refs == 1;
}

void CAnalyser::Release(CAnalyser* worker, DWORD waitMs)
{
    if (!worker)
        return;
    InterlockedExchange(&worker->m_quit, 1);
    if (worker->Thread)
    {
        worker->Signal(&worker->m_workPosted);
        WaitForSingleObject(worker->Thread, waitMs);
    }
    if (InterlockedDecrement(&worker->m_refs) == 0)
        delete worker;
}

DWORD WINAPI CAnalyser::ThreadProc(LPVOID parameter)
{
    CAnalyser* worker = (CAnalyser*)parameter;
    try
    {
        worker->WorkLoop();
    }
    catch (...)
    {
        if (g_pLog)
            g_pLog->AddError(L"CAnalyser.WorkLoop: fault");
    }
    // The helpers end with the worker, before it counts as ended.
    worker->StopHelpers();
    // The owner may have given the worker up while it was stuck; the last one out frees it.
    CSectorScan* owner = worker->Owner;
    if (InterlockedDecrement(&worker->m_refs) == 0)
        delete worker;
    if (owner)
        owner->ThreadEnded();
    return 0;
}

void CAnalyser::Signal(CONDITION_VARIABLE* condition)
{
    // Taking the lock once orders this wake after the waiter's look at its flag: a waiter either
    // saw the change or is asleep on the condition by now.
    AcquireSRWLockExclusive(&m_lock);
    ReleaseSRWLockExclusive(&m_lock);
    WakeAllConditionVariable(condition);
}

void CAnalyser::EndBlock()
{
    InterlockedExchange(&m_blockDone, 1);
    Signal(&m_blockEnded);
    if (Owner)
        Owner->SignalChange();
}

void CAnalyser::WorkLoop()
{
    for (size_t at = 0; at < BufferSize && !m_quit; at += kPageBytes)
        Buffer[at] = 0;
    EndBlock();
    for (;;)
    {
        AcquireSRWLockExclusive(&m_lock);
        while (!m_posted && !m_quit)
            SleepConditionVariableSRW(&m_workPosted, &m_lock, INFINITE, 0);
        InterlockedExchange(&m_posted, 0);
        ReleaseSRWLockExclusive(&m_lock);
        if (m_quit)
            return;
        try
        {
            ParseBlock();
        }
        catch (...)
        {
            // A fault ends the block only; the reader goes on with the next one.
        }
        EndBlock();
    }
}

void CAnalyser::PostBlock(int64_t firstSector, int64_t sectorCount)
{
    FirstSector = firstSector;
    SectorCount = sectorCount;
    InterlockedExchange(&m_blockDone, 0);
    InterlockedExchange(&m_posted, 1);
    Signal(&m_workPosted);
}

DWORD CAnalyser::WaitDone(DWORD ms)
{
    DWORD start = GetTickCount();
    DWORD result = WAIT_OBJECT_0;
    AcquireSRWLockExclusive(&m_lock);
    while (!m_blockDone)
    {
        DWORD spent = GetTickCount() - start;
        if (spent >= ms)
        {
            result = WAIT_TIMEOUT;
            break;
        }
        SleepConditionVariableSRW(&m_blockEnded, &m_lock, ms == INFINITE ? INFINITE : ms - spent, 0);
    }
    ReleaseSRWLockExclusive(&m_lock);
    return result;
}

bool CAnalyser::Running() const
{
    if (m_quit)
        return false;
    if (m_stopFlag && *m_stopFlag)
        return false;
    volatile LONG* running = HostScanRunning();
    return running && *running;
}

void CAnalyser::StartHelpers()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    // One core stays for the reader and one is the worker's own.
    int wanted = g_AnalyserHelperCount >= 0 ? g_AnalyserHelperCount : (int)info.dwNumberOfProcessors - 2;
    if (wanted > ANALYSER_MAX_HELPERS)
        wanted = ANALYSER_MAX_HELPERS;
    if (wanted <= 0)
        return;
    m_parts = new (std::nothrow) CAnalyserPart[ANALYSER_BLOCK_PARTS];
    if (!m_parts)
        return;
    for (int p = 0; p < ANALYSER_BLOCK_PARTS; p++)
    {
        m_parts[p].From = m_parts[p].To = m_parts[p].Reached = 0;
        m_parts[p].Done = 1;
        try
        {
            m_parts[p].Found.reserve(kReservedHits / ANALYSER_BLOCK_PARTS);
            m_parts[p].Hits.reserve(kReservedHits / ANALYSER_BLOCK_PARTS);
        }
        catch (...)
        {
            // Room is made as hits come; a part that cannot keep one is left to the worker.
        }
    }
    for (int h = 0; h < wanted; h++)
    {
        CAnalyserHelper* helper = new (std::nothrow) CAnalyserHelper();
        if (!helper)
            break;
        helper->Worker = this;
        helper->Round = m_helperRound;
        helper->Thread = CreateThread(0, 0, HelperProc, helper, CREATE_SUSPENDED, 0);
        if (!helper->Thread)
        {
            delete helper;
            break;
        }
        SetThreadPriority(helper->Thread, THREAD_PRIORITY_LOWEST);
        ResumeThread(helper->Thread);
        m_helpers[m_helperCount++] = helper;
    }
}

void CAnalyser::StopHelpers()
{
    // Helpers never wait for anything but the next round, so they end as soon as they see the quit.
    InterlockedExchange(&m_helpersQuit, 1);
    Signal(&m_helpersGo);
    for (int h = 0; h < m_helperCount; h++)
    {
        CAnalyserHelper* helper = m_helpers[h];
        WaitForSingleObject(helper->Thread, INFINITE);
        CloseHandle(helper->Thread);
        delete helper;
        m_helpers[h] = 0;
    }
    m_helperCount = 0;
    delete[] m_parts;
    m_parts = 0;
}

DWORD WINAPI CAnalyser::HelperProc(LPVOID parameter)
{
    CAnalyserHelper* helper = (CAnalyserHelper*)parameter;
    CAnalyser* worker = helper->Worker;
    for (;;)
    {
        AcquireSRWLockExclusive(&worker->m_lock);
        while (helper->Round == worker->m_helperRound && !worker->m_helpersQuit)
            SleepConditionVariableSRW(&worker->m_helpersGo, &worker->m_lock, INFINITE, 0);
        helper->Round = worker->m_helperRound;
        ReleaseSRWLockExclusive(&worker->m_lock);
        if (worker->m_helpersQuit)
            return 0;
        worker->MatchParts();
        InterlockedIncrement(&worker->m_helpersOut);
        worker->WakeWorker();
    }
}

void CAnalyser::WakeWorker()
{
    // The flag is read after the helper's own interlocked write, and the worker sets it before it
    // looks at what it waits for: either the worker sees the change, or the helper sees it waiting
    // (and then a wake-up costs no system call when nobody waits).
    if (m_workerWaiting)
        Signal(&m_helperDone);
}

void CAnalyser::WaitForHelpers(const volatile LONG* value, LONG target)
{
    AcquireSRWLockExclusive(&m_lock);
    InterlockedExchange(&m_workerWaiting, 1);
    while (*value < target)
        SleepConditionVariableSRW(&m_helperDone, &m_lock, INFINITE, 0);
    InterlockedExchange(&m_workerWaiting, 0);
    ReleaseSRWLockExclusive(&m_lock);
}

void CAnalyser::MatchParts()
{
    for (;;)
    {
        LONG p = InterlockedIncrement(&m_nextPart) - 1;
        if (p >= m_partCount)
            return;
        if (g_pfnAnalyserHelperPart)
            g_pfnAnalyserHelperPart(this, (int)p);
        try
        {
            MatchPart(&m_parts[p]);
        }
        catch (...)
        {
            // What was not recorded (from Reached on) is tested by the worker.
        }
        InterlockedExchange(&m_parts[p].Done, 1);
        WakeWorker();
    }
}

void CAnalyser::MatchPart(CAnalyserPart* part)
{
    CSignature* hits[kMaxHitsPerSector];
    for (int64_t i = part->From; i < part->To; i++)
    {
        if ((i - part->From) % kHelperCheckSectors == 0)
        {
            if (!Running())
                return;
            InterlockedExchangeAdd(&Progress, (LONG)kHelperCheckSectors);
        }
        if (IsUnreadable(i))
        {
            part->Reached = i + 1;
            continue;
        }
        const uint8_t* sector = Buffer + (size_t)i * 512;
        int n = Signatures->MatchSector(sector, AvailableAt(i), hits, kMaxHitsPerSector);
        if (n > 0)
        {
            CPartHit found;
            found.Sector = (uint32_t)i;
            found.Count = n;
            found.FirstHit = part->Hits.size();
            if (n < kMaxHitsPerSector)
                part->Hits.insert(part->Hits.end(), hits, hits + n);
            part->Found.push_back(found);
        }
        part->Reached = i + 1;
    }
}

bool CAnalyser::DeliverPart(CAnalyserPart* part)
{
    const int64_t first = FirstSector;
    for (size_t f = 0; f < part->Found.size(); f++)
    {
        const CPartHit& found = part->Found[f];
        if (!Running())
            return false;
        const uint8_t* sector = Buffer + (size_t)found.Sector * 512;
        size_t available = AvailableAt(found.Sector);
        int64_t offset = (first + found.Sector) * 512;
        if (found.Count >= kMaxHitsPerSector)
        {
            if (!TestRecords(sector, available, offset))
                return false;
            continue;
        }
        for (int k = 0; k < found.Count; k++)
        {
            if (!Running())
                return false;
            if (!HandleHit((int)part->Hits[found.FirstHit + k]->Id, offset, sector))
                return false;
        }
    }
    return TestSectors(part->Reached, part->To);
}

void CAnalyser::ParseBlock()
{
    if (!Running() || !Signatures)
        return;
    int64_t count = SectorCount;
    if (count > (int64_t)(BufferSize / 512))
        count = BufferSize / 512;
    if (count < 0)
        count = 0;
    m_blockSectors = count;
    m_hasUnreadable = !Unreadable.IsEmpty();
    if (m_helperCount == 0 || count < kMinSplitSectors)
    {
        TestSectors(0, count);
        return;
    }

    int64_t size = (count + ANALYSER_BLOCK_PARTS - 1) / ANALYSER_BLOCK_PARTS;
    LONG parts = 0;
    for (int64_t from = 0; from < count && parts < ANALYSER_BLOCK_PARTS; from += size, parts++)
    {
        CAnalyserPart& part = m_parts[parts];
        part.From = from;
        part.To = from + size < count ? from + size : count;
        part.Reached = from;
        part.Found.clear();
        part.Hits.clear();
        part.Done = 0;
    }
    m_partCount = parts;
    m_helpersOut = 0;
    InterlockedExchange(&m_nextPart, 0);
    InterlockedIncrement(&m_helperRound);
    Signal(&m_helpersGo);

    // Parts are handed over in order; while the next one is still being matched elsewhere the
    // worker matches one of those not yet taken, and waits only when every part is taken.
    bool going = true;
    for (LONG p = 0; p < parts; p++)
    {
        while (!m_parts[p].Done)
        {
            LONG take = InterlockedIncrement(&m_nextPart) - 1;
            if (take >= parts)
            {
                // Taken by a helper: the worker sleeps until the helper says it is done.
                WaitForHelpers(&m_parts[p].Done, 1);
                break;
            }
            try
            {
                MatchPart(&m_parts[take]);
            }
            catch (...)
            {
            }
            InterlockedExchange(&m_parts[take].Done, 1);
        }
        if (going)
            going = DeliverPart(&m_parts[p]);
    }
    // Every helper is waited for, stopped or not: the reader refills this buffer once the block is done.
    WaitForHelpers(&m_helpersOut, m_helperCount);
}

bool CAnalyser::TestSectors(int64_t from, int64_t to)
{
    const int64_t first = FirstSector;
    CSignature* hits[kMaxHitsPerSector];

    for (int64_t i = from; i < to; i++)
    {
        if (!Running())
            return false;
        InterlockedIncrement(&Progress);
        if (IsUnreadable(i))
            continue;
        const uint8_t* sector = Buffer + (size_t)i * 512;
        size_t available = AvailableAt(i);
        int64_t offset = (first + i) * 512;
        int n = Signatures->MatchSector(sector, available, hits, kMaxHitsPerSector);
        if (n < kMaxHitsPerSector)
        {
            for (int k = 0; k < n; k++)
            {
                if (!Running())
                    return false;
                if (!HandleHit((int)hits[k]->Id, offset, sector))
                    return false;
            }
            continue;
        }
        if (!TestRecords(sector, available, offset))
            return false;
    }
    return true;
}

bool CAnalyser::TestRecords(const uint8_t* sector, size_t available, int64_t offset)
{
    // More matches than fit: every record in list order, as the collected form would give.
    for (size_t r = 0; r < Signatures->Signatures.size(); r++)
    {
        if (!Running())
            return false;
        CSignature* record = Signatures->Signatures[r];
        if (!record || !record->SearchEnable || !record->Matches(sector, available))
            continue;
        if (!HandleHit((int)record->Id, offset, sector))
            return false;
    }
    return true;
}

bool CAnalyser::HandleHit(int formatId, int64_t offset, const uint8_t* sector)
{
    CFoundItem* hit = 0;
    try
    {
        hit = NewHit(formatId, offset);
        if (!hit)
            return false;
        if (!Refine(hit, sector))
        {
            CFoundItem::Free(hit);
            return true;
        }
    }
    catch (...)
    {
        CFoundItem::Free(hit);
        return false;
    }
    InterlockedIncrement(&Progress);
    Deliver(hit);
    return true;
}

void CAnalyser::Deliver(CFoundItem* hit)
{
    if (HitSink)
    {
        HitSink(HitSinkContext, hit);
        return;
    }
    if (!Volume)
    {
        CFoundItem::Free(hit);
        return;
    }
    // The hit belongs to the volume that was scanned, whichever volume is current by now.
    Volume->OnScanHit(hit);
}

CFoundItem* CAnalyser::NewHit(int formatId, int64_t offset)
{
    CFoundItem* hit = CFoundItem::Alloc();
    if (!hit)
    {
        if (g_pLog)
            g_pLog->AddError(L"CAnalyser.ParseBlock: Can't allocate memory");
        return 0;
    }
    hit->Reset();
    hit->StartOffset = offset;
    hit->Size = -1;
    hit->FormatId = (int16_t)formatId;
    hit->Flags = FIF_DELETED | FIF_SIZE_BY_NEXT;
    return hit;
}

bool CAnalyser::Refine(CFoundItem* hit, const uint8_t* sector)
{
    switch (hit->FormatId)
    {
    case FORMAT_COMPOUND_DOCUMENT:
        // A block with unreadable sectors leaves the directory to the volume read, as before.
        if (m_hasUnreadable)
            CSectorScan::IdentifyCompoundDocument(Volume, hit, sector);
        else
            CSectorScan::IdentifyCompoundDocument(Volume, hit, sector, Buffer, FirstSector * 512, m_blockSectors * 512);
        break;
    case FORMAT_SIZE_AT_2:
        hit->Size = (int64_t)Get32(sector + kSizeAt2);
        break;
    case FORMAT_SIZE_AT_4:
        hit->Size = (int64_t)Get32(sector + kSizeAt4) + kSizeAt4Extra;
        break;
    case FORMAT_START_BEFORE:
        // A find whose start would lie before the volume is no find at all.
        if (hit->StartOffset < kStartBeforeBytes)
            return false;
        hit->StartOffset -= kStartBeforeBytes;
        break;
    case FORMAT_NTFS_FILE_RECORD:
    {
        if (memcmp(sector, "FILE", 4) != 0)
            return false;
        uint16_t flags = Get16(sector + kNtfsRecordFlags);
        hit->Id = -1;
        hit->Flags = FIF_CHECKED;
        if (!(flags & 1))
            hit->Flags |= FIF_DELETED;
        if (flags & 2)
            hit->Flags |= FIF_FOLDER;
        break;
    }
    case FORMAT_FAT_DIRECTORY:
        hit->Id = -1;
        hit->Flags = FIF_CHECKED;
        break;
    default:
        break;
    }
    return true;
}
