// Sector scan controller: reads a volume in 10 MiB blocks on a reader thread and hands them to the worker.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <deque>

class CVolume;
class CAnalyser;
class CSignatureList;
struct CFoundItem;
struct CSectorScanRun;

// One range of sectors still to read.
struct CSectorRange
{
    int64_t First;
    int64_t Count;
    bool Returned;   // jumped over past a damaged area, and read after the rest: not jumped over again
};

// Sector read used by the reader thread (CVolume::ReadSectors unless a test replaces it).
extern uint32_t (*g_pfnScanReadSectors)(CVolume* volume, void* buffer, int64_t first, int64_t count);

// Deadline of the wait for the reader, in ms (50 hours).
#define SECTOR_SCAN_WAIT_TIME 180000000u
// A worker that has made no progress on its block for this long is replaced, in ms.
#define SECTOR_SCAN_WORKER_DEADLINE 10000u

// One per volume (CVolume::SectorScan). The reader reads the next block while a worker tests the
// one before it (two workers with their own buffers take turns; one tests at a time). Each scan (Run) gets its own run state with its own
// events, so a stopped scan whose threads are still winding down never touches the next one.
class CSectorScan
{
public:
    explicit CSectorScan(CVolume* volume);
    ~CSectorScan();

    CVolume* Volume;
    // Set by the reader of the current scan when it has read the last range (an alias of the
    // current run's event; 0 between scans).
    HANDLE FinishedEvent;
    DWORD WaitTime;
    std::deque<CSectorRange> Ranges;
    volatile LONG Stopped;
    // How long a worker may go without progress before it is replaced (tests shorten it).
    DWORD WorkerDeadline;
    // What the workers test against (null: g_pSignatures) and where their hits go (null: the
    // volume's OnScanHit); tests set these.
    const CSignatureList* Signatures;
    void (*HitSink)(void* context, CFoundItem* hit);
    void* HitSinkContext;

    // The whole scan on the calling thread (the driver's); returns when the last range was read,
    // when the deadline passed or at once when the scan is stopped. Posts nothing. Returns 1 when
    // this scan was not stopped (its driver then posts the completion), 0 when it was.
    int Run();
    // Reads the queued ranges through the reader thread; returns 0 when this scan was stopped.
    int ScanRanges();
    // Stops the running scan: the driver's thread is released at once and the reader and worker
    // are woken from their waits and end at once (a reader inside a device read, when the read
    // returns). Returns 1 without waiting for them.
    int Stop();

    // Reader and worker threads of this controller's scans still alive (a stopped scan's threads
    // end at their next check; a worker given up as hung ends when its device read returns).
    // Counted through ThreadStarted and ThreadEnded.
    volatile LONG LiveThreads;
    void ThreadStarted();
    void ThreadEnded();

    // True while a reader or worker thread of any scan of this controller is still alive.
    bool IsBusy();
    // Waits, blocked, until no thread of any scan of this controller is left (for the volume's end
    // and tests); true when none is left within the time.
    bool WaitIdle(DWORD ms);

    static DWORD WINAPI ReaderThreadProc(LPVOID run);

    // A worker finished its block (or the scan was stopped): wakes the reader if it waits for that.
    void SignalChange();

    // The compound-document check of a format-100 hit: its size from the header and its format
    // id from the directory's stream names. Never trusts the header. The directory is taken from
    // the block in hand when it lies inside it (block: its bytes, from byte blockStart of the
    // volume, blockBytes long), else read from the volume.
    static void IdentifyCompoundDocument(CVolume* volume, CFoundItem* hit, const uint8_t* sector,
                                         const uint8_t* block = 0, int64_t blockStart = 0, int64_t blockBytes = 0);
    // Format id of a compound document from its directory entries (128 bytes each).
    static int CompoundStreamFormat(const uint8_t* entries, size_t bytes);

private:
    CSectorScan(const CSectorScan&);
    CSectorScan& operator=(const CSectorScan&);

    void ReadRanges(CSectorScanRun* run);
    CAnalyser* MakeWorker(CSectorScanRun* run);
    void WaitForWorker(CSectorScanRun* run, CAnalyser** slot);
    // Waits, blocked, until the worker's block is done or the run is stopped (true), at most ms.
    bool WaitForChange(CSectorScanRun* run, CAnalyser* worker, DWORD ms);
    static void ReleaseRun(CSectorScanRun* run);
    // Marks the current scan stopped and releases its waits; returns it with a reference held
    // (or null when no scan runs).
    CSectorScanRun* StopRun();

    CRITICAL_SECTION m_lock;   // m_current, FinishedEvent and the hand-over of Ranges
    HANDLE m_idleEvent;        // manual reset: set when the last live thread ended
    SRWLOCK m_changeLock;      // the reader's sleep on m_changed
    CONDITION_VARIABLE m_changed; // a worker's block ended or a scan was stopped
    CSectorScanRun* m_current; // the scan in progress, 0 between scans
};
