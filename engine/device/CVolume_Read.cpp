// Sector reading of a volume: bounded overlapped reads, retries of short reads, and the split read that loses only unreadable sectors.
#include "engine/device/CVolume.h"
#include "engine/base/StringIds.h"

#include <string.h>

#include <deque>

#include "engine/base/Atomic64.h"
#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"

BOOL(WINAPI* g_pfnVolumeReadFile)(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD read,
                                  LPOVERLAPPED overlapped) = ReadFile;
DWORD g_VolumeReadWaitLimit = 100000;

// A bad sector in a 10 MiB block takes about thirty reads to find; the bounds leave room for a few
// dozen scattered ones and stop a disk whose every read fails slowly.
CSplitReadBudget g_SplitReadBudget = {1024, 30000};
DWORD(WINAPI* g_pfnSplitReadClock)() = GetTickCount;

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

// What the last ReadSectors of this thread met when it failed: the system error, and whether it
// says the device is gone. The split read asks it after each of its reads, whatever function
// (a caller's seam) made the read; it clears it first, so a read that never reached a volume
// tells nothing.
struct CReadFault
{
    DWORD Error;
    bool Gone;
};
thread_local CReadFault t_readFault = {0, false};

void NoteReadFault(DWORD error, bool gone)
{
    t_readFault.Error = error;
    t_readFault.Gone = gone;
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

bool CVolume::IsGoneError(DWORD error)
{
    switch (error)
    {
    case ERROR_NOT_READY:             // removable medium taken out, drive spun down for good
    case ERROR_DEVICE_NOT_CONNECTED:  // USB and card readers pulled out
    case ERROR_DEVICE_REMOVED:
    case 433:                         // ERROR_NO_SUCH_DEVICE (not in every SDK's headers)
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_UNIT:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_MEDIA_CHANGED:         // another medium: what follows is not the drive analysed
    case ERROR_FILE_NOT_FOUND:        // the device path no longer opens
    case ERROR_PATH_NOT_FOUND:
        return true;
    default:
        // A bad sector (ERROR_CRC, ERROR_SECTOR_NOT_FOUND, ERROR_IO_DEVICE, ERROR_GEN_FAILURE...)
        // or a hung read that was cancelled: the sectors around it may still be read.
        return false;
    }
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
            DWORD wait = WaitForSingleObject(Overlapped.hEvent, g_VolumeReadWaitLimit);
            if (wait == WAIT_OBJECT_0)
            {
                ok = GetOverlappedResult(Device, &Overlapped, &got, TRUE);
            }
            else if (wait == WAIT_TIMEOUT)
            {
                // A hung read: cancel it, then collect it, so neither the block nor the
                // caller's buffer is used by the device after we return.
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
        NoteReadFault(error, IsGoneError(error));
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
        // A device that does not open has nothing to read: to a split read it is gone.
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
    if (bytes >= VOL_SECTOR_SIZE)
        AtomicWrite64(&m_lastReadSector, first + bytes / VOL_SECTOR_SIZE - 1);
}

bool CVolume::ProbeAnswers(SectorReadFunction read, int64_t sector)
{
    uint8_t probe[VOL_SECTOR_SIZE];
    NoteReadFault(0, false);
    return read(this, probe, sector, 1) >= VOL_SECTOR_SIZE;
}

static uint32_t ReadOwnSectors(CVolume* volume, void* buffer, int64_t first, int64_t count)
{
    return volume->ReadSectors(buffer, first, count);
}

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
    uint8_t* out = (uint8_t*)buffer;
    const uint32_t bytes = (uint32_t)count * VOL_SECTOR_SIZE;
    const DWORD start = g_pfnSplitReadClock();

    struct CPending
    {
        int64_t First;
        int64_t Count;
    };
    // Ranges still to read, widest first: the halves of a failed range go to the back, so a
    // spent budget leaves the narrowest ranges unread, never a large readable one.
    std::deque<CPending> pending;
    CPending whole = {first, count};
    pending.push_back(whole);
    // Sectors past the volume's end hold nothing of it: they are listed, never read again or
    // logged. (A volume whose size is still 0 has its sector 0, as ReadSectors reads it.)
    const int64_t lastInside = Size > 0 ? (Size - 1) / VOL_SECTOR_SIZE : 0;
    bool firstRead = true;
    uint32_t reads = 0;   // after the first
    // The last sector this split delivered (-1: none yet), the best one to probe a "gone" error with.
    int64_t lastDelivered = -1;
    // The device answered during this split (a read delivered, or a probe read).
    bool answered = false;
    while (!pending.empty())
    {
        CPending range = pending.front();
        pending.pop_front();
        uint8_t* at = out + (range.First - first) * VOL_SECTOR_SIZE;
        const uint32_t want = (uint32_t)range.Count * VOL_SECTOR_SIZE;
        // The clock is looked at only once the first read is behind and reads are left.
        bool giveUp = !firstRead && (reads >= g_SplitReadBudget.MaxReads ||
                                     g_pfnSplitReadClock() - start >= g_SplitReadBudget.MaxMs || (keepGoing && !*keepGoing));
        if (giveUp)
        {
            bad.GaveUp = true;
            memset(at, 0, want);
            bad.Add(range.First, range.Count);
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
        uint32_t part = 0;
        NoteReadFault(0, false);
        const bool wasFirst = firstRead;
        if (firstRead)
        {
            // The first read is an ordinary one, logged as such when it fails.
            part = read(this, at, range.First, range.Count);
            if (part >= want)
            {
                NoteDelivered(range.First, want);
                return bytes;
            }
            firstRead = false;
        }
        else
        {
            CQuietReads quiet;
            reads++;
            part = read(this, at, range.First, range.Count);
            if (part >= want)
            {
                lastDelivered = range.First + range.Count - 1;
                NoteDelivered(range.First, want);
                continue;
            }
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
            lastDelivered = range.First + done - 1;
            NoteDelivered(range.First, (uint32_t)done * VOL_SECTOR_SIZE);
        }
        if (lastDelivered >= 0)
            answered = true;
        // A "gone" error alone proves nothing (see IsGoneError): the device is gone only when a
        // sector that was read before does not read either. Any other error is probed so too
        // while nothing of the split has read: a drive whose link went away may answer with a
        // general failure (Wine does, for a file system that is gone), and would otherwise cost
        // every chunk left the whole budget of split reads. The probe is one read of the budget;
        // with none left, or once the caller has stopped, the error is taken at its word.
        const CReadFault fault = t_readFault;
        bool gone = fault.Gone;
        // (Only where a sector of the volume is known to have read: a disk that has given nothing yet has
        // nothing to prove it is there with, and a bad first sector must not cost it its first chunk.)
        const int64_t everRead = AtomicRead64(&m_lastReadSector);
        bool unproved = !gone && fault.Error != 0 && !answered && done == 0 && everRead >= 0 &&
                        (Size <= 0 || everRead <= lastInside);
        if ((gone || unproved) && reads < g_SplitReadBudget.MaxReads && !(keepGoing && !*keepGoing))
        {
            int64_t known = lastDelivered >= 0 ? lastDelivered : everRead;
            if (!unproved && (known < 0 || known > lastInside))
            {
                // Nothing of the volume has read yet. Its first sector is the one to try, unless
                // it is the very sector under suspicion: then the one after the failed range.
                known = 0;
                if (range.First + done == 0 && range.Count < lastInside + 1)
                    known = range.First + range.Count;
            }
            CQuietReads quiet;
            reads++;
            gone = !ProbeAnswers(read, known);
            answered = answered || !gone;
            t_readFault = fault;
        }
        if (gone)
        {
            // The device is gone: splitting would cost every sector a failing read for nothing.
            bad.GoneError = t_readFault.Error;
            bad.Add(range.First + done, range.Count - done);
            for (size_t i = 0; i < pending.size(); i++)
            {
                memset(out + (pending[i].First - first) * VOL_SECTOR_SIZE, 0, (size_t)pending[i].Count * VOL_SECTOR_SIZE);
                bad.Add(pending[i].First, pending[i].Count);
            }
            pending.clear();
            // Nothing of a device that does not even open is known, and it is not logged.
            if (wasFirst && done == 0)
                return 0;
            break;
        }
        if (done > 0)
        {
            // A short read moves on: the rest is asked for again as it stands, or in halves when
            // the read's own retry has just asked for it so and failed.
            CPending rest = {range.First + done, range.Count - done};
            if (rest.Count > 1 && t_readFault.Error)
            {
                CPending low = {rest.First, rest.Count / 2};
                CPending high = {rest.First + rest.Count / 2, rest.Count - rest.Count / 2};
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
        CPending low = {range.First, range.Count / 2};
        CPending high = {range.First + range.Count / 2, range.Count - range.Count / 2};
        pending.push_back(low);
        pending.push_back(high);
    }
    if (!(options && options->Quiet))
        for (size_t i = 0; i < bad.Runs().size(); i++)
        {
            const CUnreadableRun& run = bad.Runs()[i];
            int64_t end = run.First + run.Count - 1 < lastInside ? run.First + run.Count - 1 : lastInside;
            if (end >= run.First)
                LogUnreadableRun(run.First, end - run.First + 1);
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
