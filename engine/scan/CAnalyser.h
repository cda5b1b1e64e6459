// Sector-scan worker: tests every sector of a handed-over 10 MiB block against the signature database.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "engine/device/CUnreadableSectors.h"

class CVolume;
class CSectorScan;
class CSignatureList;
struct CFoundItem;

// Block buffer of a worker: 10 MiB = 20,480 sectors.
#define ANALYSER_BUFFER_SIZE 0xA00000u
#define ANALYSER_BLOCK_SECTORS (ANALYSER_BUFFER_SIZE / 512u)

// Most helper threads that test parts of a block beside the worker.
#define ANALYSER_MAX_HELPERS 3
// Parts a block is cut into for the worker and its helpers.
#define ANALYSER_BLOCK_PARTS 16

struct CAnalyserHelper;
struct CAnalyserPart;
class CAnalyser;

// Helper threads a worker starts: -1 as the processors allow (one core each for the reader and the
// worker), else that many (tests fix it).
extern int g_AnalyserHelperCount;
// Called by a helper thread as it takes a part of a block (tests hold a helper there).
extern void (*g_pfnAnalyserHelperPart)(CAnalyser* worker, int part);

// Receiver of the worker's hits instead of the volume's hook (tests). It owns the hit it is given.
typedef void (*AnalyserHitSink)(void* context, CFoundItem* hit);

// Format ids the worker refines from the matched sector.
enum
{
    FORMAT_FAT12_BOOT = 1,
    FORMAT_FAT16_BOOT = 4,
    FORMAT_NTFS_BOOT = 7,
    FORMAT_FAT32_BOOT = 11,
    FORMAT_NTFS_FILE_RECORD = 24,
    FORMAT_FAT_DIRECTORY = 25,
    FORMAT_FIRST_FILE = 30,
    FORMAT_COMPOUND_DOCUMENT = 100,
    FORMAT_SIZE_AT_4 = 502,
    FORMAT_SIZE_AT_2 = 503,
    FORMAT_START_BEFORE = 504
};

// The worker owns its buffer and its thread. The reader hands it a block (PostBlock) and waits until
// it is done (IsDone; the owner is told through CSectorScan::SignalChange, tests use WaitDone).
// Every hand-over (reader to worker, worker to helpers and back) is a condition variable: a thread
// that waits is blocked, and one that has nobody to wake makes no system call. Helper threads (up
// to ANALYSER_MAX_HELPERS, as cores allow) and the worker match the parts of a block, each taking
// the next part not yet taken; the hits of a part are kept and handed over by the worker alone,
// part after part in sector order, so the store still gets them one by one and in order. The block's first sector travels with it, so a hit's offset never
// depends on a progress position. The worker is stopped cooperatively: it checks the host's
// ScanRunning, the scan's stop flag and its own quit flag between sectors and between records, never
// mid-insertion (helpers every few dozen sectors); a block is handed back only when every helper
// has left it.
class CAnalyser
{
public:
    // Makes the worker and, unless startThread is false (tests that call ParseBlock directly), the
    // worker thread at the lowest priority. stopFlag (optional) is the scan's own stop flag.
    CAnalyser(CSectorScan* owner, CVolume* volume, bool startThread = true,
              volatile LONG* stopFlag = 0);

    // Ends the worker: asks the thread to quit and waits up to waitMs for it. When it ended the
    // object is freed at once; otherwise (a worker stuck in a device read) the thread frees the
    // object itself when it comes back, and touches nothing else.
    static void Release(CAnalyser* worker, DWORD waitMs);

    CVolume* Volume;
    uint8_t Buffer[ANALYSER_BUFFER_SIZE];
    uint32_t BufferSize;
    CSectorScan* Owner;
    HANDLE Thread;
    int64_t SectorCount;
    int64_t FirstSector;              // the block's first sector on the volume
    // Sectors of the block the disk could not give (zeros in Buffer): they are not tested. The
    // reader fills it with the block, before PostBlock.
    CUnreadableSectors Unreadable;
    volatile LONG Progress;           // bumped for every sector and hit handled
    const CSignatureList* Signatures; // g_pSignatures unless a test gives another
    AnalyserHitSink HitSink;          // null: the volume's OnScanHit
    void* HitSinkContext;

    // True when the thread was made (or none was asked for).
    bool IsValid() const;

    void PostBlock(int64_t firstSector, int64_t sectorCount);
    // True once the block handed over last is done. A worker with a thread starts out not done:
    // its thread first touches every page of the buffer (a read into fresh memory stops at each
    // page, which costs the reader several times what the worker pays), and the buffer may be
    // filled only once it is done.
    bool IsDone() const { return m_blockDone != 0; }
    // Waits, blocked, until the block is done: WAIT_OBJECT_0, or WAIT_TIMEOUT after ms.
    DWORD WaitDone(DWORD ms);

    // Tests the handed-over block; on the worker thread (or a test's).
    void ParseBlock();

    // A new heap record for a hit: offset in bytes, size -1, the format id, FIF_DELETED |
    // FIF_SIZE_BY_NEXT. Null (and a log line) when no memory is left. The one way a scan hit is
    // made (the tests make theirs here too).
    static CFoundItem* NewHit(int formatId, int64_t offset);

    // Refines a hit from its matched sector. False when the hit is to be dropped (the caller frees it).
    bool Refine(CFoundItem* hit, const uint8_t* sector);

    static DWORD WINAPI ThreadProc(LPVOID worker);

private:
    ~CAnalyser();
    CAnalyser(const CAnalyser&);
    CAnalyser& operator=(const CAnalyser&);

    void WorkLoop();
    // The block in hand (or the touching of the buffer) is done: tells whoever waits for it.
    void EndBlock();
    bool Running() const;
    // Bytes a record may look at from sector i of the block on: up to the block's end, never into
    // what an earlier, longer block left in the buffer.
    size_t AvailableAt(int64_t i) const { return (size_t)(m_blockSectors - i) * 512; }
    // True for a sector of the block the disk could not give.
    bool IsUnreadable(int64_t i) const { return m_hasUnreadable && Unreadable.Overlaps(FirstSector + i, 1); }
    // Tests sectors [from, to) of the block and hands over their hits. False when the scan stopped
    // or a hit failed (the rest of the block is then left untested).
    bool TestSectors(int64_t from, int64_t to);
    // Hands over the hits of every record that matches the sector, record by record (a sector with
    // more matches than are collected at once).
    bool TestRecords(const uint8_t* sector, size_t available, int64_t offset);
    // Takes and matches parts of the block until none is left (the helpers).
    void MatchParts();
    // The worker waits, blocked, until *value reaches target; the helpers wake it.
    void WaitForHelpers(const volatile LONG* value, LONG target);
    // A helper has finished a part or left the block: the worker is woken if it waits for that.
    void WakeWorker();
    // Wakes whoever waits on the condition after a change made under (or before) the lock.
    void Signal(CONDITION_VARIABLE* condition);
    // Matches one part and keeps its hits.
    void MatchPart(CAnalyserPart* part);
    // Hands over what was kept for a part and tests whatever its matching did not reach.
    bool DeliverPart(CAnalyserPart* part);
    void StartHelpers();
    void StopHelpers();
    static DWORD WINAPI HelperProc(LPVOID helper);
    // Makes, refines and hands over one hit. False when making or refining it failed (the rest
    // of the block is then left untested).
    bool HandleHit(int formatId, int64_t offset, const uint8_t* sector);
    void Deliver(CFoundItem* hit);

    int64_t m_blockSectors;   // sectors of the block in hand
    bool m_hasUnreadable;     // the block in hand has unreadable sectors
    CAnalyserHelper* m_helpers[ANALYSER_MAX_HELPERS];
    int m_helperCount;
    CAnalyserPart* m_parts;   // ANALYSER_BLOCK_PARTS of them while there are helpers
    LONG m_partCount;         // parts of the block in hand
    volatile LONG m_nextPart; // the next part not yet taken
    volatile LONG m_helpersOut; // helpers that have left the block in hand
    SRWLOCK m_lock;                  // the hand-over flags below and the sleeps on the conditions
    CONDITION_VARIABLE m_workPosted; // the worker waits here for a block (or to quit)
    CONDITION_VARIABLE m_blockEnded; // WaitDone waits here for the block's end
    CONDITION_VARIABLE m_helpersGo;  // the helpers wait here for the next block (or to quit)
    CONDITION_VARIABLE m_helperDone; // the worker waits here for its helpers
    volatile LONG m_posted;          // a block waits for the worker
    volatile LONG m_blockDone;       // the block handed over last is done
    volatile LONG m_helperRound;     // bumped for each block the helpers are to take parts of
    volatile LONG m_helpersQuit;     // the helpers are to end
    volatile LONG m_workerWaiting;   // 1 while the worker waits (or is about to) for its helpers
    volatile LONG* m_stopFlag;
    volatile LONG m_quit;
    volatile LONG m_refs;   // the owner's and the thread's
};
