// Sector reading of a volume: bounded overlapped reads, retries of short reads, and the split read that loses only
// unreadable sectors and tells a bad sector from a drive that has stopped answering.
#include "engine/device/CVolume.h"
#include "engine/base/StringIds.h"

#include <string.h>

#include <algorithm>
#include <deque>

#include "engine/base/Atomic64.h"
#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "engine/device/CReadScope.h"

BOOL(WINAPI* g_pfnVolumeReadFile)(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD read,
                                  LPOVERLAPPED overlapped) = ReadFile;
DWORD g_VolumeReadWaitLimit = 100000;

// A bad sector in a 10 MiB block takes about thirty reads to find; the bounds leave room for a few
// dozen scattered ones and stop a disk whose every read fails slowly.
CSplitReadBudget g_SplitReadBudget = {1024, 30000};
DWORD(WINAPI* g_pfnSplitReadClock)() = GetTickCount;
// A USB bridge or card reader that resets after a hard error is back within a second or two; a drive
// that was pulled out never is, and a job should learn so within a few seconds.
CDriveSilence g_DriveSilence = {6000, 500, 1000};
void(WINAPI* g_pfnReadPause)(DWORD ms) = Sleep;
HANDLE(WINAPI* g_pfnProbeCreateFileW)(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                      DWORD disposition, DWORD flags, HANDLE model) = CreateFileW;

namespace
{

// Reads of a split read after its first are not logged one by one: the split logs each run of
// unreadable sectors once instead. Per thread, so another thread's reads of the volume still log.
thread_local int t_quietReads = 0;

class CQuietReads
{
public:
    CQuietReads() { t_quietReads++; }
    ~CQuietReads() { t_quietReads--; }
};

// What the last ReadSectors of this thread met when it failed: the system error, and whether the
// device did not even open. The split read asks it after each of its reads, whatever function (a
// caller's seam) made the read; it clears it first, so a read that never reached a volume tells
// nothing (and is taken as a bad sector's answer).
struct CReadFault
{
    DWORD Error;
    bool NotOpen;
};
thread_local CReadFault t_readFault = {0, false};

void NoteReadFault(DWORD error, bool notOpen)
{
    t_readFault.Error = error;
    t_readFault.NotOpen = notOpen;
}

// A wait limit in place of g_VolumeReadWaitLimit for the reads of a probe (0: none).
thread_local DWORD t_waitLimit = 0;
// The flag of the split read in progress on this thread, which a hung read hears as well as the job's.
thread_local volatile LONG* t_splitKeepGoing = 0;

// A pending read is waited for in slices this long, so that a stop is heard inside a read that hangs.
const DWORD kStopSliceMs = 100;
// A pause between probes is made of slices this long, for the same reason.
const DWORD kPauseSliceMs = 100;
// Sectors this close to a failure are its neighbours: a probe never reads them.
const int64_t kNearSectors = 256;
// Probe places tried in turn.
const int kMaxProbeCandidates = 8;

// What the probes made of a read that failed without an answer.
enum
{
    DRIVE_THERE = 0,      // the first probe read: the failure was a bad sector
    DRIVE_BACK = 1,       // the probes read only after a while: the drive was out, the range is read again
    DRIVE_GONE = 2,       // nothing answered for the drive's whole silence
    DRIVE_STOPPED = 3,    // the job was stopped meanwhile
    DRIVE_UNPROVED = 4    // there is nothing outside the failure to ask: taken as a bad sector
};

bool StopAsked(CReadScope* scope, volatile LONG* keepGoing)
{
    if (keepGoing && *keepGoing == 0)
        return true;
    return scope && scope->IsStopped();
}

// True when the job on this thread, or the split read in progress, wants the reads to end.
bool ReadStopAsked()
{
    return StopAsked(CReadScope::Current(), t_splitKeepGoing);
}

// Waits for a pending read at most limit ms; WAIT_TIMEOUT also when a stop was asked meanwhile.
DWORD WaitForRead(HANDLE event, DWORD limit)
{
    DWORD start = GetTickCount();
    for (;;)
    {
        DWORD spent = GetTickCount() - start;
        DWORD left = spent >= limit ? 0 : limit - spent;
        DWORD slice = left < kStopSliceMs ? left : kStopSliceMs;
        DWORD wait = WaitForSingleObject(event, slice);
        if (wait != WAIT_TIMEOUT || left <= slice || ReadStopAsked())
            return wait;
    }
}

// A pause of ms on the reads' clock, cut short by a stop.
void PauseFor(DWORD ms, CReadScope* scope, volatile LONG* keepGoing)
{
    const DWORD start = g_pfnSplitReadClock();
    // Bounded whatever the pause function does with the clock.
    for (DWORD slices = ms / kPauseSliceMs + 2; slices > 0; slices--)
    {
        DWORD spent = g_pfnSplitReadClock() - start;
        if (spent >= ms || StopAsked(scope, keepGoing))
            return;
        DWORD left = ms - spent;
        g_pfnReadPause(left < kPauseSliceMs ? left : kPauseSliceMs);
    }
}

// A second handle that the system refuses (sharing, rights) says nothing about the drive.
bool IsRefusal(DWORD error)
{
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_PIPE_BUSY;
}

// A volume logs this many runs of unreadable sectors; a disk with more says so once.
const LONG kMaxUnreadableLines = 500;

// The file mode of a handle (NtQueryInformationFile, FileModeInformation), declared here: not every
// SDK's headers carry it.
const ULONG kFileModeInformation = 16;
const ULONG kSynchronousModes = 0x10 | 0x20;   // FILE_SYNCHRONOUS_IO_ALERT, _NONALERT
struct CIoStatus
{
    union
    {
        LONG Status;
        PVOID Pointer;
    };
    ULONG_PTR Information;
};
typedef LONG(NTAPI* QueryFileFunction)(HANDLE, CIoStatus*, PVOID, ULONG, ULONG);

// Largest count whose byte length still fits the 32-bit result.
const int64_t kMaxSectorsPerRead = 0xFFFFFFFFu / VOL_SECTOR_SIZE;

// Keeps the in-progress counter right on every way out of ReadSectors.
class CReadGuard
{
public:
    CReadGuard(CRITICAL_SECTION* lock, volatile LONG* counter) : m_lock(lock), m_counter(counter)
    {
        InterlockedIncrement(m_counter);
        EnterCriticalSection(m_lock);
    }
    ~CReadGuard()
    {
        LeaveCriticalSection(m_lock);
        InterlockedDecrement(m_counter);
    }

private:
    CRITICAL_SECTION* m_lock;
    volatile LONG* m_counter;
};

} // namespace

// One read attempt. Returns the bytes it delivered; *failed is set when the read failed outright
// or was cancelled, which ends the whole read.
bool CVolume::IsDeviceSynchronous()
{
    if (Device == m_modeKnownFor)
        return m_synchronous;
    static QueryFileFunction query =
        (QueryFileFunction)(void*)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile");
    ULONG mode = 0;
    CIoStatus status;
    memset(&status, 0, sizeof(status));
    m_synchronous = query && query(Device, &status, &mode, sizeof(mode), kFileModeInformation) >= 0 &&
                    (mode & kSynchronousModes) != 0;
    m_modeKnownFor = Device;
    return m_synchronous;
}

bool CVolume::IsMediaError(DWORD error)
{
    switch (error)
    {
    case ERROR_CRC:                      // the sector's data failed its check
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_NOT_DOS_DISK:
    case ERROR_HANDLE_EOF:               // a read past the end of the source: it answered
    case ERROR_IO_DEVICE:                // the device reported an I/O error for the request
    case ERROR_DISK_OPERATION_FAILED:
    case ERROR_DISK_RECALIBRATE_FAILED:
    case ERROR_DISK_RESET_FAILED:
    case ERROR_FILE_CORRUPT:
    case ERROR_DISK_CORRUPT:
    case 483:                            // ERROR_DEVICE_HARDWARE_ERROR (not in every SDK's headers)
        return true;
    default:
        // Not ready, not connected, no medium, a general failure, a cancelled or timed-out read, a
        // path that no longer opens: what a drive that went away answers, and under Wine a bad
        // sector too.
        return false;
    }
}

DWORD CVolume::ReadWaitLimit()
{
    return t_waitLimit ? t_waitLimit : g_VolumeReadWaitLimit;
}

uint32_t CVolume::ReadOnce(void* buffer, uint32_t bytes, int64_t position, int attempt, bool* failed)
{
    *failed = false;

    DWORD got = 0;
    BOOL ok = FALSE;
    if (IsDeviceSynchronous() && g_pfnVolumeReadFile == ReadFile)
    {
        // The read is done when the call returns. The handle's own position is used (reads of a
        // volume are one at a time): a position passed in an OVERLAPPED block costs the system
        // more per read, and that block's event would be set for nobody.
        LARGE_INTEGER to;
        to.QuadPart = position;
        ok = SetFilePointerEx(Device, to, 0, FILE_BEGIN) && ReadFile(Device, buffer, bytes, &got, 0);
        // Nothing at all is the end of the file, which a read at a position reports as a failure.
        if (ok && got == 0)
        {
            ok = FALSE;
            SetLastError(ERROR_HANDLE_EOF);
        }
    }
    else if (IsDeviceSynchronous())
    {
        // A test's read seam takes the position from the OVERLAPPED block.
        OVERLAPPED at;
        memset(&at, 0, sizeof(at));
        at.Offset = (DWORD)((uint64_t)position & 0xFFFFFFFFu);
        at.OffsetHigh = (DWORD)((uint64_t)position >> 32);
        ok = g_pfnVolumeReadFile(Device, buffer, bytes, &got, &at);
    }
    else
    {
        Overlapped.Internal = 0;
        Overlapped.InternalHigh = 0;
        Overlapped.Offset = (DWORD)((uint64_t)position & 0xFFFFFFFFu);
        Overlapped.OffsetHigh = (DWORD)((uint64_t)position >> 32);
        // No ResetEvent here: ReadFile clears the event when it starts, so a signal left from an
        // attempt that completed at once cannot end the next wait early.
        ok = g_pfnVolumeReadFile(Device, buffer, bytes, &got, &Overlapped);
        if (!ok && GetLastError() == ERROR_IO_PENDING)
        {
            DWORD wait = WaitForRead(Overlapped.hEvent, ReadWaitLimit());
            if (wait == WAIT_OBJECT_0)
            {
                ok = GetOverlappedResult(Device, &Overlapped, &got, TRUE);
            }
            else if (wait == WAIT_TIMEOUT)
            {
                // A hung read (or one the job no longer waits for): cancel it, then collect it, so
                // neither the block nor the caller's buffer is used by the device after we return.
                CancelIo(Device);
                ok = GetOverlappedResult(Device, &Overlapped, &got, TRUE);
            }
            else
            {
                DWORD error = GetLastError();
                CancelIo(Device);
                DWORD ignored = 0;
                GetOverlappedResult(Device, &Overlapped, &ignored, TRUE);
                NoteReadFault(error, false);
                memset(buffer, 0, bytes);
                return 0;
            }
        }
        else if (!ok)
        {
            got = 0;
        }
    }
    if (!ok)
    {
        DWORD error = GetLastError();
        NoteReadFault(error, false);
        if (IsMediaError(error))
            NoteAnswer();
        memset(buffer, 0, bytes);
        if (!t_quietReads)
            LogVolumeError(172, L"Volume %s at position %I64d not read, retry %d", GetDisplayName(), position, attempt + 1);
        *failed = true;
        return 0;
    }
    if (got > bytes)
        got = bytes;
    // Everything past what this attempt delivered is zero, whatever an earlier attempt left there.
    // (Zeroing only the tail, after the read, gives the same buffer as clearing it all before.)
    if (got < bytes)
        memset((uint8_t*)buffer + got, 0, bytes - got);
    return got;
}

uint32_t CVolume::ReadSectors(void* buffer, int64_t first, int64_t count)
{
    if (count <= 0 || !buffer)
        return 0;
    // The byte count must fit the 32-bit result; a larger ask is a caller's fault, not a read.
    if (count > kMaxSectorsPerRead || first < 0 || first > INT64_MAX / VOL_SECTOR_SIZE)
        return 0;
    uint32_t bytes = (uint32_t)count * VOL_SECTOR_SIZE;

    // A removed medium holds the running analysis here until it comes back or the analysis stops.
    while (IsMediumHeld() && HostScanRunning() && *HostScanRunning())
        WaitForSingleObject(m_mediumEvent, 250);

    // One OVERLAPPED block per volume: a second reader waits here until the first is done.
    CReadGuard guard(&m_readLock, &m_readsInProgress);

    int64_t inVolume = first * VOL_SECTOR_SIZE;
    // A position equal to the size is still read (sector 0 of a volume whose size is unknown).
    // Device is only ever closed through Close, which marks it closed, so a cheap test suffices
    // here (asking the system about the handle on every read doubles the cost of small reads).
    if ((Device == INVALID_HANDLE_VALUE || Device == 0) && !OpenDrive())
    {
        // A device that does not open has nothing to read.
        DWORD error = GetLastError();
        NoteReadFault(error ? error : ERROR_NOT_READY, true);
        memset(buffer, 0, bytes);
        return 0;
    }
    if (DeviceOffset < 0 || inVolume > INT64_MAX - DeviceOffset || inVolume > Size)
    {
        memset(buffer, 0, bytes);
        return 0;
    }
    int64_t position = inVolume + DeviceOffset;

    // A short read is not asked for again whole: a retry reads only from the first sector that has
    // not come yet, and the retries end once one brings no new whole sector. So the part that came
    // is read once, and a failing area is met once or twice, not RetryAttempts times over.
    uint32_t delivered = 0;
    bool attempted = false;
    for (int attempt = 0; attempt <= (int)(HostSettings() ? HostSettings()->RetryAttempts : 10); attempt++)
    {
        attempted = true;
        uint32_t from = delivered / VOL_SECTOR_SIZE * VOL_SECTOR_SIZE;
        bool failed = false;
        uint32_t got = ReadOnce((uint8_t*)buffer + from, bytes - from, position + from, attempt, &failed);
        // A failure after a short attempt keeps the whole sectors that came (the attempt cleared
        // everything from its own start on).
        if (failed)
        {
            NoteDelivered(first, from);
            return from;
        }
        uint32_t now = from + got;
        if (now == bytes)
        {
            NoteDelivered(first, bytes);
            return bytes;
        }
        bool progress = now / VOL_SECTOR_SIZE > delivered / VOL_SECTOR_SIZE;
        delivered = now;
        if (!progress)
            break;
    }
    // A negative retry setting makes no attempt; the caller still gets a zero buffer.
    if (!attempted)
        memset(buffer, 0, bytes);
    NoteDelivered(first, delivered);
    return delivered;
}

void CVolume::NoteDelivered(int64_t first, uint32_t bytes)
{
    if (bytes < VOL_SECTOR_SIZE || first < 0)
        return;
    int64_t last = first + bytes / VOL_SECTOR_SIZE - 1;
    AtomicWrite64(&m_lastReadSector, last);
    // One sector of each sixteenth of the volume is kept, so a probe can read one far from any failure.
    const int slots = (int)(sizeof(m_goodSectors) / sizeof(m_goodSectors[0]));
    const int64_t sectors = Size > 0 ? (Size + VOL_SECTOR_SIZE - 1) / VOL_SECTOR_SIZE : 0;
    const int64_t ends[2] = {first, last};
    for (int i = 0; i < 2; i++)
    {
        int64_t slot = sectors > 0 ? (ends[i] < sectors ? ends[i] / ((sectors + slots - 1) / slots) : slots - 1)
                                   : (ends[i] >> 12) % slots;
        AtomicWrite64(&m_goodSectors[slot], ends[i]);
    }
    NoteAnswer();
}

void CVolume::NoteAnswer()
{
    if (!m_answered)
        InterlockedExchange(&m_answered, 1);
    if (m_silent)
        InterlockedExchange(&m_silent, 0);
}

int CVolume::ProbeCandidates(int64_t failFirst, int64_t failCount, int64_t* out, int room, bool* known)
{
    const int64_t failEnd = failFirst + failCount;
    const int64_t lastInside = Size > 0 ? (Size - 1) / VOL_SECTOR_SIZE : 0;
    // Sectors that read before, away from the failure and its neighbours, farthest first: a sector
    // beside a damaged area may be going bad itself (it read once, and fails now).
    struct CPlace
    {
        int64_t Sector;
        int64_t Distance;
    };
    CPlace places[16];
    int n = 0;
    for (size_t i = 0; i < sizeof(m_goodSectors) / sizeof(m_goodSectors[0]); i++)
    {
        int64_t s = AtomicRead64(&m_goodSectors[i]);
        if (s < 0 || (Size > 0 && s > lastInside))
            continue;
        int64_t distance = s < failFirst ? failFirst - s : s - (failEnd - 1);
        if (s >= failFirst && s < failEnd)
            continue;
        if (distance <= kNearSectors)
            continue;
        bool seen = false;
        for (int k = 0; k < n; k++)
            seen = seen || places[k].Sector == s;
        if (seen)
            continue;
        CPlace place = {s, distance};
        places[n++] = place;
    }
    std::sort(places, places + n, [](const CPlace& a, const CPlace& b) { return a.Distance > b.Distance; });
    int count = 0;
    for (int i = 0; i < n && count < room; i++)
        out[count++] = places[i].Sector;
    *known = count > 0;
    if (count > 0)
        return count;
    // Nothing away from the failure has read yet: the drive's last sector, its middle and its first,
    // as long as they lie outside the failure (a sector inside it proves nothing when it fails).
    const int64_t fixed[3] = {lastInside, lastInside / 2, 0};
    for (int i = 0; i < 3 && count < room; i++)
    {
        int64_t s = fixed[i];
        bool taken = false;
        for (int k = 0; k < count; k++)
            taken = taken || out[k] == s;
        if (!taken && (s < failFirst || s >= failEnd))
            out[count++] = s;
    }
    return count;
}

bool CVolume::ProbeAnswers(SectorReadFunction read, int64_t sector, DWORD waitMs, DWORD* error)
{
    *error = 0;
    // The source opened anew: a handle opened before the drive went away may still be answered from
    // the system's cache (Wine reads cached pages through it, with or without FILE_FLAG_NO_BUFFERING),
    // while a new open of a source that is gone fails at once.
    wchar_t path[VOL_PATH_LENGTH];
    path[0] = 0;
    EnterCriticalSection(&m_readLock);
    const wchar_t* source = 0;
    if (Kind == VOL_PHYSICAL || Kind == VOL_LOGICAL || Kind == VOL_IMAGE)
        source = GetDevicePath();
    else if ((Kind == VOL_PARTITION || Kind == VOL_FOUND_PARTITION) && GetParent())
        source = GetParent()->GetDevicePath();
    if (source)
    {
        wcsncpy(path, source, VOL_PATH_LENGTH - 1);
        path[VOL_PATH_LENGTH - 1] = 0;
    }
    LeaveCriticalSection(&m_readLock);
    HANDLE fresh = INVALID_HANDLE_VALUE;
    if (path[0])
    {
        UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        fresh = g_pfnProbeCreateFileW(path, FILE_GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING,
                                      FILE_FLAG_OVERLAPPED, 0);
        DWORD openError = GetLastError();
        SetErrorMode(oldMode);
        // A source that no longer opens is no answer; one that refuses a second handle tells nothing,
        // and the handle in hand is asked instead.
        if (fresh == INVALID_HANDLE_VALUE && !IsRefusal(openError))
        {
            *error = openError ? openError : ERROR_NOT_READY;
            return false;
        }
    }
    uint8_t probe[VOL_SECTOR_SIZE];
    uint32_t got = 0;
    // Under the read lock for the whole read, so no other read of the volume uses the new handle.
    EnterCriticalSection(&m_readLock);
    HANDLE held = Device;
    if (fresh != INVALID_HANDLE_VALUE)
    {
        Device = fresh;
        m_modeKnownFor = INVALID_HANDLE_VALUE;
    }
    DWORD savedLimit = t_waitLimit;
    t_waitLimit = waitMs;
    NoteReadFault(0, false);
    {
        CQuietReads quiet;
        got = read(this, probe, sector, 1);
    }
    t_waitLimit = savedLimit;
    if (fresh != INVALID_HANDLE_VALUE)
    {
        Device = held;
        m_modeKnownFor = INVALID_HANDLE_VALUE;
    }
    LeaveCriticalSection(&m_readLock);
    if (fresh != INVALID_HANDLE_VALUE)
        CloseHandle(fresh);
    if (got >= VOL_SECTOR_SIZE)
    {
        NoteDelivered(sector, VOL_SECTOR_SIZE);
        return true;
    }
    *error = t_readFault.Error;
    // A bad sector's error is an answer too (and so is a read that says nothing of the drive).
    return t_readFault.Error == 0 || IsMediaError(t_readFault.Error);
}

int CVolume::AwaitAnswer(SectorReadFunction read, int64_t failFirst, int64_t failCount, DWORD readBegan,
                         CReadScope* scope, volatile LONG* keepGoing, DWORD* error)
{
    int64_t candidates[kMaxProbeCandidates];
    bool known = false;
    const int n = ProbeCandidates(failFirst, failCount, candidates, kMaxProbeCandidates, &known);
    if (n == 0)
        return DRIVE_UNPROVED;
    // A drive that has never answered has no silence to wait out: it fails every probe at once or it
    // is there. One that answered before is given the drive's whole silence, counted from the start of
    // the read that failed (a read that hung for long has used it up).
    const bool answeredBefore = m_answered != 0;
    if (!m_silent)
    {
        InterlockedExchange(&m_silentSince, (LONG)readBegan);
        InterlockedExchange(&m_silent, 1);
    }
    const DWORD since = (DWORD)m_silentSince;
    const DWORD goneAfter = g_DriveSilence.GoneAfterMs;
    for (int probes = 0;; probes++)
    {
        if (StopAsked(scope, keepGoing))
        {
            // Nothing is known of the drive: the next failure starts its own silence.
            InterlockedExchange(&m_silent, 0);
            return DRIVE_STOPPED;
        }
        DWORD elapsed = g_pfnSplitReadClock() - since;
        DWORD waitMs = elapsed < goneAfter ? goneAfter - elapsed : 0;
        if (waitMs < g_DriveSilence.MinProbeWaitMs)
            waitMs = g_DriveSilence.MinProbeWaitMs;
        if (waitMs > g_VolumeReadWaitLimit)
            waitMs = g_VolumeReadWaitLimit;
        DWORD probeError = 0;
        if (ProbeAnswers(read, candidates[probes % n], waitMs, &probeError))
            return probes == 0 ? DRIVE_THERE : DRIVE_BACK;
        if (!*error)
            *error = probeError;
        if (!answeredBefore && probes + 1 >= n)
            return DRIVE_GONE;
        elapsed = g_pfnSplitReadClock() - since;
        if (elapsed >= goneAfter)
            return DRIVE_GONE;
        DWORD left = goneAfter - elapsed;
        PauseFor(left < g_DriveSilence.PauseMs ? left : g_DriveSilence.PauseMs, scope, keepGoing);
    }
}

static uint32_t ReadOwnSectors(CVolume* volume, void* buffer, int64_t first, int64_t count)
{
    return volume->ReadSectors(buffer, first, count);
}

namespace
{

// A range of a split read still to read.
struct CPending
{
    int64_t First;
    int64_t Count;
    bool Again;   // failed while the drive was out, and read again once as it was
};

// The thread's flag for reads that hang while a split read runs (set once its first read, which is made
// whatever the flag says, is behind), restored at the end.
class CSplitStopFlag
{
public:
    CSplitStopFlag() : m_saved(t_splitKeepGoing) { t_splitKeepGoing = 0; }
    ~CSplitStopFlag() { t_splitKeepGoing = m_saved; }
    void Set(volatile LONG* keepGoing) { t_splitKeepGoing = keepGoing; }

private:
    volatile LONG* m_saved;
};

// The next range to read: one read again after an outage, else one beside sectors that have read
// (the edge of a damaged area, found in a few halvings), else the widest (the front: the halves of
// a failed range go to the back, so a spent budget leaves the narrowest ranges unread).
size_t PickNext(const std::deque<CPending>& pending, const CUnreadableSectors& delivered)
{
    if (pending.front().Again)
        return 0;
    if (!delivered.IsEmpty())
        for (size_t i = 0; i < pending.size(); i++)
        {
            const CPending& p = pending[i];
            if ((p.First > 0 && delivered.Overlaps(p.First - 1, 1)) || delivered.Overlaps(p.First + p.Count, 1))
                return i;
        }
    return 0;
}

} // namespace

uint32_t CVolume::ReadSectorsSplit(void* buffer, int64_t first, int64_t count, CUnreadableSectors* unreadable,
                                   const CSplitReadOptions* options)
{
    CUnreadableSectors local;
    CUnreadableSectors& bad = unreadable ? *unreadable : local;
    bad.Clear();
    if (count <= 0 || !buffer || count > kMaxSectorsPerRead || first < 0 || first > INT64_MAX / VOL_SECTOR_SIZE - count)
        return 0;
    SectorReadFunction read = options && options->Read ? options->Read : ReadOwnSectors;
    volatile LONG* keepGoing = options ? options->KeepGoing : 0;
    CSplitStopFlag stopFlag;
    // The job's chunk, whose budget and stop flag every reader shares, or a budget of this read's own.
    CReadScope own(0, false);
    CReadScope* job = CReadScope::Current();
    CReadScope* scope = job ? job : &own;
    uint8_t* out = (uint8_t*)buffer;
    const uint32_t bytes = (uint32_t)count * VOL_SECTOR_SIZE;

    std::deque<CPending> pending;
    CPending whole = {first, count, false};
    pending.push_back(whole);
    // Sectors this split delivered; the sector before it counts when the volume read it just before.
    CUnreadableSectors delivered;
    if (first > 0 && AtomicRead64(&m_lastReadSector) == first - 1)
        delivered.Add(first - 1, 1);
    // Sectors past the volume's end hold nothing of it: they are listed, never read again or
    // logged. (A volume whose size is still 0 has its sector 0, as ReadSectors reads it.)
    const int64_t lastInside = Size > 0 ? (Size - 1) / VOL_SECTOR_SIZE : 0;
    bool firstRead = true;
    while (!pending.empty())
    {
        size_t pick = PickNext(pending, delivered);
        CPending range = pending[pick];
        pending.erase(pending.begin() + (std::ptrdiff_t)pick);
        uint8_t* at = out + (range.First - first) * VOL_SECTOR_SIZE;
        const uint32_t want = (uint32_t)range.Count * VOL_SECTOR_SIZE;
        // No read once the drive is gone or the job stopped (untried), or the chunk's budget is spent
        // (unreadable: given up). A split of its own reads its first piece whatever its flag says.
        bool stopped = (job && job->IsStopped()) || (!firstRead && keepGoing && !*keepGoing);
        if (scope->GoneError || stopped || scope->IsSpent())
        {
            memset(at, 0, want);
            if (scope->GoneError || stopped)
            {
                bad.AddUntried(range.First, range.Count);
                scope->NoteUntried(at, want);
                scope->Stopped = scope->Stopped || (stopped && !scope->GoneError);
            }
            else
            {
                bad.Add(range.First, range.Count);
                bad.GaveUp = scope->GaveUp = true;
            }
            continue;
        }
        if (!firstRead && range.First + range.Count - 1 > lastInside)
        {
            int64_t inside = range.First > lastInside ? 0 : lastInside - range.First + 1;
            memset(at + inside * VOL_SECTOR_SIZE, 0, (size_t)((range.Count - inside) * VOL_SECTOR_SIZE));
            bad.Add(range.First + inside, range.Count - inside);
            if (inside == 0)
                continue;
            range.Count = inside;
        }
        NoteReadFault(0, false);
        const bool wasFirst = firstRead;
        const DWORD began = g_pfnSplitReadClock();
        uint32_t part = 0;
        if (firstRead)
        {
            // The first read is an ordinary one, logged as such when it fails.
            part = read(this, at, range.First, range.Count);
            firstRead = false;
            stopFlag.Set(keepGoing);
        }
        else
        {
            CQuietReads quiet;
            part = read(this, at, range.First, range.Count);
        }
        if (!(wasFirst && part >= want))
            scope->CountRead(g_pfnSplitReadClock() - began);
        if (part >= want)
        {
            NoteDelivered(range.First, want);
            if (wasFirst)
                return bytes;
            delivered.Add(range.First, range.Count);
            continue;
        }
        // Only whole sectors came: the rest of a sector the read ended in is not the disk's, unless
        // the volume itself ends inside that sector.
        int64_t done = part / VOL_SECTOR_SIZE;
        if (part % VOL_SECTOR_SIZE && range.First + done == lastInside &&
            range.First * VOL_SECTOR_SIZE + (int64_t)part >= Size)
            done++;
        memset(at + done * VOL_SECTOR_SIZE, 0, (size_t)(want - done * VOL_SECTOR_SIZE));
        if (done > 0)
        {
            NoteDelivered(range.First, (uint32_t)done * VOL_SECTOR_SIZE);
            delivered.Add(range.First, done);
        }
        const CReadFault fault = t_readFault;
        // A device that never answered and does not even open has nothing to read: gone, unlogged.
        if (fault.NotOpen && !m_answered)
        {
            bad.GoneError = scope->GoneError = fault.Error;
            bad.AddUntried(range.First, range.Count);
            scope->NoteUntried(at, want);
            for (size_t i = 0; i < pending.size(); i++)
            {
                memset(out + (pending[i].First - first) * VOL_SECTOR_SIZE, 0, (size_t)pending[i].Count * VOL_SECTOR_SIZE);
                bad.AddUntried(pending[i].First, pending[i].Count);
                scope->NoteUntried(out + (pending[i].First - first) * VOL_SECTOR_SIZE,
                                   (size_t)pending[i].Count * VOL_SECTOR_SIZE);
            }
            return 0;
        }
        if (done == 0 && fault.Error != 0 && !IsMediaError(fault.Error))
        {
            // No answer at all: a bad sector that answers as a gone drive does, a drive that is out for a
            // moment, or one that is gone. The probes tell which.
            DWORD error = fault.Error;
            int verdict = AwaitAnswer(read, range.First, range.Count, began, scope, keepGoing, &error);
            error = fault.Error ? fault.Error : error;
            t_readFault = fault;
            if (verdict == DRIVE_GONE || verdict == DRIVE_STOPPED)
            {
                if (verdict == DRIVE_GONE)
                    bad.GoneError = scope->GoneError = error;
                else
                    scope->Stopped = true;
                bad.AddUntried(range.First + done, range.Count - done);
                scope->NoteUntried(at + done * VOL_SECTOR_SIZE, (size_t)(want - done * VOL_SECTOR_SIZE));
                continue;   // the rest goes as untried at the top of the loop
            }
            if (verdict == DRIVE_BACK && !range.Again)
            {
                // The drive was out when this range failed: it is read again as it was.
                range.Again = true;
                pending.push_front(range);
                continue;
            }
        }
        else
        {
            NoteAnswer();
        }
        if (done > 0)
        {
            // A short read moves on: the rest is asked for again as it stands, or in halves when
            // the read's own retry has just asked for it so and failed.
            CPending rest = {range.First + done, range.Count - done, false};
            if (rest.Count > 1 && t_readFault.Error)
            {
                CPending low = {rest.First, rest.Count / 2, false};
                CPending high = {rest.First + rest.Count / 2, rest.Count - rest.Count / 2, false};
                pending.push_back(low);
                pending.push_back(high);
            }
            else if (rest.Count > 0)
            {
                pending.push_back(rest);
            }
            continue;
        }
        if (range.Count == 1)
        {
            bad.Add(range.First, 1);
            continue;
        }
        CPending low = {range.First, range.Count / 2, false};
        CPending high = {range.First + range.Count / 2, range.Count - range.Count / 2, false};
        pending.push_back(low);
        pending.push_back(high);
    }
    if (!(options && options->Quiet))
    {
        // Sectors that were never tried were not found unreadable: the job that stopped says so itself.
        std::vector<CUnreadableRun> tried = bad.TriedRuns();
        for (size_t i = 0; i < tried.size(); i++)
        {
            const CUnreadableRun& run = tried[i];
            int64_t end = run.First + run.Count - 1 < lastInside ? run.First + run.Count - 1 : lastInside;
            if (end >= run.First)
                LogUnreadableRun(run.First, end - run.First + 1);
        }
    }
    return (uint32_t)(count - bad.SectorCount()) * VOL_SECTOR_SIZE;
}

void CVolume::LogUnreadableRun(int64_t first, int64_t count, int what)
{
    if (count <= 0)
        return;
    LONG line = InterlockedIncrement(&m_unreadableLines);
    if (line > kMaxUnreadableLines + 1)
        return;
    if (line == kMaxUnreadableLines + 1)
    {
        LogVolumeLine(IDS_LOG_MORE_UNREADABLE, L"Volume %s: more sectors could not be read; they are not listed",
                      GetDisplayName());
        return;
    }
    if (what == UNREADABLE_NOT_SEARCHED)
        LogVolumeLine(IDS_LOG_SCAN_UNREADABLE,
                      L"Sector scan of %s: sectors %I64d to %I64d could not be read and were not searched",
                      GetDisplayName(), first, first + count - 1);
    else
        LogVolumeLine(IDS_LOG_UNREADABLE_SECTORS,
                      L"Volume %s: sectors %I64d to %I64d could not be read and are taken as zeros",
                      GetDisplayName(), first, first + count - 1);
}
