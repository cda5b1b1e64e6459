// Sector scan controller: the scan on the driver's thread, the reader thread, stopping, and the compound-document check.
#include "engine/scan/CSectorScan.h"

#include <new>
#include <string.h>
#include <wchar.h>

#include "engine/base/EngineHost.h"
#include "engine/base/ByteReader.h"
#include "engine/scan/CAnalyser.h"
#include "engine/found/CFoundItem.h"
#include "engine/found/CFoundItems.h"
#include "engine/base/CLanguages.h"
#include "engine/base/CLog.h"
#include "engine/base/StringIds.h"
#include "engine/device/CDriveGoneWatch.h"
#include "engine/device/CReadScope.h"
#include "engine/device/CUnreadableSectors.h"
#include "engine/device/CVolume.h"

namespace
{

uint32_t RealScanReadSectors(CVolume* volume, void* buffer, int64_t first, int64_t count)
{
    return volume ? volume->ReadSectors(buffer, first, count) : 0;
}

// Sectors a block that spent its read budget makes the scan jump at most (64 blocks, 640 MiB).
const int64_t kMaxSkipSectors = 64 * 20480;
// How long the reader waits for its worker to see the quit request at the end of a scan.
const DWORD kWorkerQuitWait = 2000;
// How long the controller's end waits for threads of stopped scans.
const DWORD kIdleWaitAtDestroy = 30000;

// Compound-document directory: 100 entries of 128 bytes read after the header.
const int kDirectorySectors = 25;
const size_t kDirectoryEntry = 128;
const size_t kDirectoryEntries = 100;
// An entry's name: UTF-16 in the first 64 bytes of the entry.
const size_t kEntryNameUnits = 32;

struct CStreamName
{
    const wchar_t* Name;
    bool Prefix;   // the entry's name need only begin with it
    int FormatId;
};

// In the order they are tried within one entry.
const CStreamName kStreamNames[] = {
    {L"Workbook", false, 101},          {L"WordDocument", false, 109},
    {L"PowerPoint Document", false, 105}, {L"Scene", false, 501},
    {L"Props", false, 106},             {L"VisioDocument", false, 107},
    {L"Envelope", false, 104},          {L"Symbol ", true, 500},
    {L"DocumentViewStyles", false, 520}, {L"BodyText", false, 521},
};

wchar_t FoldAscii(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') ? (wchar_t)(c - L'A' + L'a') : c;
}

// Compares the name at the start of a directory entry with text, without case, never reading past
// the entry's 64 name bytes (a name that fills them has no terminator).
bool EntryNameIs(const uint8_t* entry, const wchar_t* text, bool prefix)
{
    size_t length = wcslen(text);
    // A longer text cannot be the name.
    if (length > kEntryNameUnits)
        return false;
    for (size_t i = 0; i < length; i++)
        if (FoldAscii((wchar_t)Get16(entry + 2 * i)) != FoldAscii(text[i]))
            return false;
    if (prefix || length == kEntryNameUnits)
        return true;
    return Get16(entry + 2 * length) == 0;
}

} // namespace

uint32_t (*g_pfnScanReadSectors)(CVolume* volume, void* buffer, int64_t first, int64_t count) = RealScanReadSectors;

// State of one scan, shared by the driver's thread and the reader thread; freed by the last of them.
struct CSectorScanRun
{
    CSectorScan* Scan;
    HANDLE FinishedEvent;   // set by the reader at its end
    HANDLE StopEvent;       // set by Stop: releases the driver's wait at once (the reader's too, through SignalChange)
    HANDLE Thread;          // the reader
    volatile LONG Stopped;  // this scan was stopped (the worker checks it too)
    volatile LONG Refs;
    std::deque<CSectorRange> Ranges;
};

CSectorScan::CSectorScan(CVolume* volume)
    : Volume(volume), FinishedEvent(0), WaitTime(SECTOR_SCAN_WAIT_TIME), Stopped(0),
      WorkerDeadline(SECTOR_SCAN_WORKER_DEADLINE), Signatures(0), HitSink(0), HitSinkContext(0), LiveThreads(0),
      m_current(0)
{
    InitializeCriticalSection(&m_lock);
    InitializeSRWLock(&m_changeLock);
    InitializeConditionVariable(&m_changed);
    m_idleEvent = CreateEventW(0, TRUE, TRUE, 0);
}

CSectorScan::~CSectorScan()
{
    // Threads are never terminated: a scan still winding down is told to stop and waited for.
    ReleaseRun(StopRun());
    bool idle = WaitIdle(kIdleWaitAtDestroy);
    DeleteCriticalSection(&m_lock);
    // A thread still stuck in a device read signals the event when it ends: it stays open then.
    if (idle && m_idleEvent)
        CloseHandle(m_idleEvent);
}

bool CSectorScan::IsBusy()
{
    return LiveThreads > 0;
}

void CSectorScan::ThreadStarted()
{
    if (InterlockedIncrement(&LiveThreads) == 1 && m_idleEvent)
        ResetEvent(m_idleEvent);
}

void CSectorScan::ThreadEnded()
{
    if (InterlockedDecrement(&LiveThreads) == 0 && m_idleEvent)
        SetEvent(m_idleEvent);
}

bool CSectorScan::WaitIdle(DWORD ms)
{
    DWORD start = GetTickCount();
    for (;;)
    {
        if (LiveThreads <= 0)
            return true;
        DWORD spent = GetTickCount() - start;
        if (spent >= ms || !m_idleEvent)
            return false;
        if (WaitForSingleObject(m_idleEvent, ms - spent) != WAIT_OBJECT_0 || LiveThreads <= 0)
            continue;
        // Set by a thread that ended just as a new one started: wait for the next end instead,
        // and catch an end that came between the look and the reset.
        ResetEvent(m_idleEvent);
        if (LiveThreads <= 0)
            return true;
    }
}

void CSectorScan::ReleaseRun(CSectorScanRun* run)
{
    if (!run || InterlockedDecrement(&run->Refs) != 0)
        return;
    if (run->Thread)
        CloseHandle(run->Thread);
    if (run->FinishedEvent)
        CloseHandle(run->FinishedEvent);
    if (run->StopEvent)
        CloseHandle(run->StopEvent);
    delete run;
}

int CSectorScan::Run()
{
    InterlockedExchange(&Stopped, 0);
    if (!Volume)
        return 1;
    InterlockedExchange(&Volume->ScanFilesFound, 0);
    InterlockedExchange(&Volume->ScanObjects, 0);
    InterlockedExchange(&Volume->Status, VOL_STATUS_SECTOR_SCAN);
    if (g_pLog)
        g_pLog->AddById(57313);
    if (Volume->FoundItems)
        Volume->FoundItems->ActivateOffsetIndex();
    int completed = ScanRanges();
    // A stopped scan leaves the status to the stop (a new scan may already have set its own).
    if (completed)
        InterlockedExchange(&Volume->Status, VOL_STATUS_READY);
    return completed;
}

int CSectorScan::ScanRanges()
{
    CSectorScanRun* run = new (std::nothrow) CSectorScanRun();
    if (!run)
        return 1;
    run->Scan = this;
    run->FinishedEvent = CreateEventW(0, TRUE, FALSE, 0);
    run->StopEvent = CreateEventW(0, TRUE, FALSE, 0);
    run->Thread = 0;
    run->Stopped = 0;
    run->Refs = 1;

    int64_t sectors = Volume->Size > 0 ? Volume->Size / 512 : Volume->TotalSectors;
    EnterCriticalSection(&m_lock);
    CSectorRange whole = {0, sectors, false};
    Ranges.push_back(whole);
    run->Ranges.swap(Ranges);
    Ranges.clear();
    LeaveCriticalSection(&m_lock);

    if (!run->FinishedEvent || !run->StopEvent || !Volume->OpenDrive())
    {
        ReleaseRun(run);
        return 1;
    }

    EnterCriticalSection(&m_lock);
    m_current = run;
    FinishedEvent = run->FinishedEvent;
    // A stop that came between Run and here still counts for this scan; so does one asked of the volume since
    // this pass was started (Run clears the scan's own flag, and may run after the stop).
    if (Stopped || Volume->StoppedSinceStart())
    {
        run->Stopped = 1;
        SetEvent(run->StopEvent);
    }
    LeaveCriticalSection(&m_lock);

    InterlockedIncrement(&run->Refs);
    ThreadStarted();
    run->Thread = CreateThread(0, 0, ReaderThreadProc, run, 0, 0);
    if (!run->Thread)
    {
        ThreadEnded();
        InterlockedDecrement(&run->Refs);
        if (g_pLog)
            g_pLog->AddError(L"CSectorScan: the reader thread did not start");
        SetEvent(run->FinishedEvent);
    }

    WaitTime = SECTOR_SCAN_WAIT_TIME;
    HANDLE waits[2] = {run->FinishedEvent, run->StopEvent};
    DWORD result = WaitForMultipleObjects(2, waits, FALSE, WaitTime);
    bool stopped = run->Stopped != 0;
    if (result != WAIT_OBJECT_0 && !stopped)
    {
        // The reader hung past the deadline: cancel what can be cancelled and tell the reader to
        // end at its next check; the scan is finished all the same.
        if (Volume->Device != INVALID_HANDLE_VALUE)
            CancelIo(Volume->Device);
        InterlockedExchange(&run->Stopped, 1);
        SetEvent(run->StopEvent);
        SignalChange();
    }

    EnterCriticalSection(&m_lock);
    if (m_current == run)
    {
        m_current = 0;
        FinishedEvent = 0;
    }
    LeaveCriticalSection(&m_lock);

    // A stopped scan leaves the device alone: its reader may still be inside a read.
    if (!stopped)
        Volume->Close();
    ReleaseRun(run);
    return stopped ? 0 : 1;
}

DWORD WINAPI CSectorScan::ReaderThreadProc(LPVOID parameter)
{
    CSectorScanRun* run = (CSectorScanRun*)parameter;
    CSectorScan* scan = run->Scan;
    try
    {
        scan->ReadRanges(run);
    }
    catch (...)
    {
        if (g_pLog)
            g_pLog->AddError(L"CSectorScan.ReadRanges: fault");
    }
    SetEvent(run->FinishedEvent);
    ReleaseRun(run);
    scan->ThreadEnded();
    return 0;
}

CAnalyser* CSectorScan::MakeWorker(CSectorScanRun* run)
{
    CAnalyser* worker = new (std::nothrow) CAnalyser(this, Volume, true, &run->Stopped);
    if (!worker)
    {
        if (g_pLog)
            g_pLog->AddError(L"CSectorScan: no memory for the worker");
        return 0;
    }
    if (Signatures)
        worker->Signatures = Signatures;
    worker->HitSink = HitSink;
    worker->HitSinkContext = HitSinkContext;
    if (!worker->IsValid())
    {
        CAnalyser::Release(worker, 0);
        if (g_pLog)
            g_pLog->AddError(L"CSectorScan: the worker did not start");
        return 0;
    }
    return worker;
}

bool CSectorScan::WaitForChange(CSectorScanRun* run, CAnalyser* worker, DWORD ms)
{
    DWORD start = GetTickCount();
    bool ended = true;
    AcquireSRWLockExclusive(&m_changeLock);
    while (!worker->IsDone() && !run->Stopped)
    {
        DWORD spent = GetTickCount() - start;
        if (spent >= ms)
        {
            ended = false;
            break;
        }
        SleepConditionVariableSRW(&m_changed, &m_changeLock, ms - spent, 0);
    }
    ReleaseSRWLockExclusive(&m_changeLock);
    return ended;
}

void CSectorScan::SignalChange()
{
    // Taking the lock once orders the wake after the reader's look at what it waits for.
    AcquireSRWLockExclusive(&m_changeLock);
    ReleaseSRWLockExclusive(&m_changeLock);
    WakeAllConditionVariable(&m_changed);
}

// Waits until the worker in slot has finished its block, the scan is stopped, or the worker made
// no progress for a whole deadline; in the last case the worker is given up (it ends by itself
// when its call returns) and a fresh one takes the slot, and the rest of its block is lost.
void CSectorScan::WaitForWorker(CSectorScanRun* run, CAnalyser** slot)
{
    CAnalyser* worker = *slot;
    LONG seen = worker->Progress;
    for (;;)
    {
        if (WaitForChange(run, worker, WorkerDeadline))
            return;
        if (worker->Progress != seen)
        {
            // Busy, but moving: a slow block is not a hung worker.
            seen = worker->Progress;
            continue;
        }
        if (g_pLog)
        {
            wchar_t text[400];
            _snwprintf(text, 399, GetLangString(IDS_LOG_SCAN_WORKER_REPLACED), worker->FirstSector,
                       worker->FirstSector + worker->SectorCount - 1);
            text[399] = 0;
            g_pLog->AddError(text);
        }
        CAnalyser::Release(worker, 0);
        *slot = run->Stopped ? 0 : MakeWorker(run);
        return;
    }
}

namespace
{

// Unreadable sectors of consecutive blocks, logged as one run when the run ends.
class CUnreadableLog
{
public:
    explicit CUnreadableLog(CVolume* volume) : m_volume(volume), m_first(0), m_end(0) {}
    ~CUnreadableLog() { Flush(); }
    void Add(const CUnreadableSectors& unreadable)
    {
        // Sectors never tried (the scan stopped, the drive went) were not found unreadable.
        const std::vector<CUnreadableRun> runs = unreadable.TriedRuns();
        for (size_t i = 0; i < runs.size(); i++)
        {
            if (m_end > m_first && runs[i].First == m_end)
            {
                m_end += runs[i].Count;
                continue;
            }
            Flush();
            m_first = runs[i].First;
            m_end = runs[i].First + runs[i].Count;
        }
    }
    void Flush()
    {
        if (m_end > m_first && m_volume)
            m_volume->LogUnreadableRun(m_first, m_end - m_first, UNREADABLE_NOT_SEARCHED);
        m_first = m_end = 0;
    }

private:
    CVolume* m_volume;
    int64_t m_first;
    int64_t m_end;
};

} // namespace

void CSectorScan::ReadRanges(CSectorScanRun* run)
{
    // Two workers take turns: the next block is read into one while the other tests the block
    // before it. Only one of them tests at a time, so hits reach the volume one by one and in
    // block order; the volume's read lock keeps a worker's own reads apart from the reader's.
    CAnalyser* workers[2] = {MakeWorker(run), MakeWorker(run)};
    int next = 0;        // slot the next block is read into
    int busy = -1;       // slot whose block is being tested
    if (HostScanRunning() && !run->Stopped)
    {
        SetHostScanRunning(1);
        // A stop between the test and the store must not be undone.
        if (run->Stopped)
            SetHostScanRunning(0);
    }
    // A failed read is split down to the sectors that cannot be read; the rest of the block is
    // tested. Each block's reads share one budget and hear the stop (which clears the host's running
    // flag) at once. A block that spends its budget (a damaged area) makes the scan jump ahead, twice as
    // far each time until a block reads well again; the sectors jumped over are read after the rest.
    CSplitReadOptions split = {g_pfnScanReadSectors, 0, true};
    CUnreadableLog unreadableLog(Volume);
    CDriveGoneWatch gone;
    int64_t scanned = 0;   // sectors read or tried, for the progress

    while (workers[0] && workers[1] && !run->Stopped && !run->Ranges.empty() && !gone.IsGone())
    {
        CSectorRange range = run->Ranges.front();
        run->Ranges.pop_front();
        // Ranges queued after the first are those jumped over: they are not jumped over again.
        const bool mayJump = !range.Returned;
        int64_t skip = 0;
        int64_t done = 0;
        while (range.Count - done > 0 && !run->Stopped)
        {
            // A new worker readies its buffer first (see CAnalyser::IsDone).
            if (workers[next] && !workers[next]->IsDone())
                WaitForWorker(run, &workers[next]);
            CAnalyser* worker = workers[next];
            if (!worker || run->Stopped)
                break;
            int64_t chunk = range.Count - done;
            if (chunk > (int64_t)(worker->BufferSize / 512))
                chunk = worker->BufferSize / 512;
            uint32_t bytes = 0;
            {
                CReadScope scope(HostScanRunning());
                bytes = Volume->ReadSectorsSplit(worker->Buffer, range.First + done, chunk, &worker->Unreadable, &split);
            }
            if (busy >= 0)
            {
                WaitForWorker(run, &workers[busy]);
                busy = -1;
            }
            if (run->Stopped)
                break;
            unreadableLog.Add(worker->Unreadable);
            // A drive that was pulled out ends the scan with what was found so far, instead of
            // costing every block left the drive's silence.
            if (gone.Note(worker->Unreadable))
            {
                unreadableLog.Flush();
                gone.LogStop(Volume);
                break;
            }
            // A block of which nothing could be read is not handed over at all.
            if (bytes > 0)
            {
                worker->PostBlock(range.First + done, chunk);
                busy = next;
                next ^= 1;
            }
            done += chunk;
            scanned += chunk;
            Volume->ProgressPosition(scanned);
            if (!worker->Unreadable.GaveUp)
            {
                skip = 0;
                continue;
            }
            if (!mayJump || range.Count - done <= 0)
                continue;
            skip = skip ? (skip * 2 < kMaxSkipSectors ? skip * 2 : kMaxSkipSectors) : chunk;
            CSectorRange jumped = {range.First + done, range.Count - done < skip ? range.Count - done : skip, true};
            run->Ranges.push_back(jumped);
            done += jumped.Count;
        }
        if (!workers[0] || !workers[1])
            break;
    }
    if (busy >= 0 && !run->Stopped)
        WaitForWorker(run, &workers[busy]);
    unreadableLog.Flush();

    if (!run->Stopped)
        SetHostScanRunning(0);
    if (!run->Stopped)
        InterlockedExchange(&Volume->Status, VOL_STATUS_READY);
    CAnalyser::Release(workers[0], kWorkerQuitWait);
    CAnalyser::Release(workers[1], kWorkerQuitWait);
}

CSectorScanRun* CSectorScan::StopRun()
{
    InterlockedExchange(&Stopped, 1);
    EnterCriticalSection(&m_lock);
    CSectorScanRun* run = m_current;
    if (run)
    {
        InterlockedIncrement(&run->Refs);
        InterlockedExchange(&run->Stopped, 1);
        SetEvent(run->StopEvent);
    }
    LeaveCriticalSection(&m_lock);
    SignalChange();
    return run;
}

int CSectorScan::Stop()
{
    // Every wait of the reader and of the driver's thread includes the run's stop event, and the
    // reader releases its workers as it leaves; a file-system walker sees the cleared flag at its
    // next check (its caller waits for the work thread). Nothing here waits.
    ReleaseRun(StopRun());
    SetHostScanRunning(0);
    if (Volume)
        InterlockedExchange(&Volume->Status, VOL_STATUS_READY);
    return 1;
}

int CSectorScan::CompoundStreamFormat(const uint8_t* entries, size_t bytes)
{
    if (!entries)
        return 100;
    size_t count = bytes / kDirectoryEntry;
    if (count > kDirectoryEntries)
        count = kDirectoryEntries;
    if (count == 0 || !EntryNameIs(entries, L"Root Entry", false))
        return 100;
    for (size_t i = 0; i < count; i++)
    {
        const uint8_t* entry = entries + i * kDirectoryEntry;
        for (size_t k = 0; k < sizeof(kStreamNames) / sizeof(kStreamNames[0]); k++)
        {
            if (EntryNameIs(entry, kStreamNames[k].Name, kStreamNames[k].Prefix))
                return kStreamNames[k].FormatId;
        }
    }
    return 100;
}

void CSectorScan::IdentifyCompoundDocument(CVolume* volume, CFoundItem* hit, const uint8_t* sector,
                                           const uint8_t* block, int64_t blockStart, int64_t blockBytes)
{
    if (!hit || !sector)
        return;
    try
    {
        // The header is untrusted: only the two sector sizes the format defines are taken.
        uint16_t shift = Get16(sector + 30);
        if (shift != 9 && shift != 12)
            return;
        int64_t s = (int64_t)1 << shift;
        int64_t fatSectors = Get32(sector + 44);
        int64_t directorySector = Get32(sector + 48);
        int64_t volumeSize = volume ? volume->Size : 0;

        // Each FAT sector maps s / 4 sectors of s bytes.
        int64_t size = (s / 4) * (fatSectors * s);
        if (size > 0 && (volumeSize <= 0 || size <= volumeSize - hit->StartOffset))
            hit->Size = size;

        int64_t position = hit->StartOffset + directorySector * s + s;
        int64_t sectors = kDirectorySectors;
        if (volumeSize > 0)
        {
            if (position >= volumeSize)
                return;
            int64_t left = (volumeSize - position) / 512;
            if (left < sectors)
                sectors = left;
        }
        if (sectors <= 0)
            return;
        // Mostly the directory follows the header closely: the block in hand holds it, and the
        // worker need not wait for the volume (which the reader is reading the next block from).
        int64_t first = position / 512 * 512;
        if (block && first >= blockStart && first - blockStart <= blockBytes - sectors * 512)
        {
            hit->FormatId = (int16_t)CompoundStreamFormat(block + (first - blockStart), (size_t)(sectors * 512));
            return;
        }
        if (!volume)
            return;
        uint8_t directory[kDirectorySectors * 512];
        uint32_t read = g_pfnScanReadSectors(volume, directory, position / 512, sectors);
        if (read == 0)
            return;
        hit->FormatId = (int16_t)CompoundStreamFormat(directory, read);
    }
    catch (...)
    {
        hit->FormatId = 100;
    }
}
