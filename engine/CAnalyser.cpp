// Sector-scan worker: its thread, the block hand-over, the test of each sector and the refinement of hits.
#include "engine/CAnalyser.h"

#include <new>
#include <string.h>

#include "app/CApp.h"
#include "engine/ByteReader.h"
#include "engine/CFoundItem.h"
#include "engine/CLog.h"
#include "engine/CSectorScan.h"
#include "engine/CSignature.h"
#include "engine/CSignatureList.h"
#include "engine/CVolume.h"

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

} // namespace

CAnalyser::CAnalyser(CSectorScan* owner, CVolume* volume, bool startThread, volatile LONG* stopFlag)
    : Volume(volume), BufferSize(ANALYSER_BUFFER_SIZE), Owner(owner), Thread(0), DoneEvent(0), WorkEvent(0),
      SectorCount(0), FirstSector(0), Progress(0), Signatures(g_pSignatures), HitSink(0), HitSinkContext(0),
      m_stopFlag(stopFlag), m_quit(0), m_refs(1)
{
    DoneEvent = CreateEventW(0, TRUE, TRUE, 0);
    WorkEvent = CreateEventW(0, TRUE, FALSE, 0);
    if (!startThread || !DoneEvent || !WorkEvent)
        return;
    if (Owner)
        InterlockedIncrement(&Owner->LiveThreads);
    Thread = CreateThread(0, 0, ThreadProc, this, CREATE_SUSPENDED, 0);
    if (!Thread)
    {
        if (Owner)
            InterlockedDecrement(&Owner->LiveThreads);
        return;
    }
    // The thread holds its own reference: a worker stuck in a device read outlives its release.
    m_refs = 2;
    SetThreadPriority(Thread, THREAD_PRIORITY_LOWEST);
    ResumeThread(Thread);
}

CAnalyser::~CAnalyser()
{
    if (Thread)
        CloseHandle(Thread);
    if (DoneEvent)
        CloseHandle(DoneEvent);
    if (WorkEvent)
        CloseHandle(WorkEvent);
}

bool CAnalyser::IsValid() const
{
    return DoneEvent && WorkEvent && (Thread || m_refs == 1);
}

void CAnalyser::Release(CAnalyser* worker, DWORD waitMs)
{
    if (!worker)
        return;
    InterlockedExchange(&worker->m_quit, 1);
    if (worker->Thread)
    {
        SetEvent(worker->WorkEvent);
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
    // The owner may have given the worker up while it was stuck; the last one out frees it.
    CSectorScan* owner = worker->Owner;
    if (InterlockedDecrement(&worker->m_refs) == 0)
        delete worker;
    if (owner)
        InterlockedDecrement(&owner->LiveThreads);
    return 0;
}

void CAnalyser::WorkLoop()
{
    for (;;)
    {
        WaitForSingleObject(WorkEvent, INFINITE);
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
        ResetEvent(WorkEvent);
        SetEvent(DoneEvent);
        // A quit request that came while the block was parsed may have had its wake-up reset.
        if (m_quit)
            return;
    }
}

void CAnalyser::PostBlock(int64_t firstSector, int64_t sectorCount)
{
    FirstSector = firstSector;
    SectorCount = sectorCount;
    ResetEvent(DoneEvent);
    SetEvent(WorkEvent);
}

DWORD CAnalyser::WaitDone(DWORD ms)
{
    return WaitForSingleObject(DoneEvent, ms);
}

bool CAnalyser::Running() const
{
    if (m_quit)
        return false;
    if (m_stopFlag && *m_stopFlag)
        return false;
    return g_pApp && g_pApp->ScanRunning;
}

void CAnalyser::ParseBlock()
{
    if (!Running() || !Signatures)
        return;
    int64_t count = SectorCount;
    if (count > (int64_t)(BufferSize / 512))
        count = BufferSize / 512;
    const int64_t first = FirstSector;
    CSignature* hits[kMaxHitsPerSector];

    for (int64_t i = 0; i < count && Running(); i++)
    {
        InterlockedIncrement(&Progress);
        const uint8_t* sector = Buffer + (size_t)i * 512;
        size_t available = BufferSize - (size_t)i * 512;
        int64_t offset = (first + i) * 512;
        int n = Signatures->MatchSector(sector, available, hits, kMaxHitsPerSector);
        if (n < kMaxHitsPerSector)
        {
            for (int k = 0; k < n && Running(); k++)
            {
                if (!HandleHit((int)hits[k]->Id, offset, sector))
                    return;
            }
            continue;
        }
        // More matches than fit: every record in list order, as the collected form would give.
        for (size_t r = 0; r < Signatures->Signatures.size() && Running(); r++)
        {
            CSignature* record = Signatures->Signatures[r];
            if (!record || !record->SearchEnable || !record->Matches(sector, available))
                continue;
            if (!HandleHit((int)record->Id, offset, sector))
                return;
        }
    }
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
        CSectorScan::IdentifyCompoundDocument(Volume, hit, sector);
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
