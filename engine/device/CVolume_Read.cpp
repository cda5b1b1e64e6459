// Sector reading of a volume: overlapped reads with a bounded wait, cancel of a hung read, retries of short reads.
#include "engine/device/CVolume.h"

#include <string.h>

#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"

BOOL(WINAPI* g_pfnVolumeReadFile)(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD read,
                                  LPOVERLAPPED overlapped) = ReadFile;
DWORD g_VolumeReadWaitLimit = 100000;

namespace
{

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
uint32_t CVolume::ReadOnce(void* buffer, uint32_t bytes, int64_t position, int attempt, bool* failed)
{
    *failed = false;

    Overlapped.Internal = 0;
    Overlapped.InternalHigh = 0;
    Overlapped.Offset = (DWORD)((uint64_t)position & 0xFFFFFFFFu);
    Overlapped.OffsetHigh = (DWORD)((uint64_t)position >> 32);
    // No ResetEvent here: ReadFile clears the event when it starts, so a signal left from an
    // attempt that completed at once cannot end the next wait early.

    DWORD got = 0;
    BOOL ok = g_pfnVolumeReadFile(Device, buffer, bytes, &got, &Overlapped);
    if (!ok)
    {
        if (GetLastError() != ERROR_IO_PENDING)
        {
            got = 0;
        }
        else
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
                CancelIo(Device);
                DWORD ignored = 0;
                GetOverlappedResult(Device, &Overlapped, &ignored, TRUE);
                memset(buffer, 0, bytes);
                return 0;
            }
        }
    }
    if (!ok)
    {
        memset(buffer, 0, bytes);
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
    if (((Device == INVALID_HANDLE_VALUE || Device == 0) && !OpenDrive()) || DeviceOffset < 0 || inVolume > INT64_MAX - DeviceOffset ||
        inVolume > Size)
    {
        memset(buffer, 0, bytes);
        return 0;
    }
    int64_t position = inVolume + DeviceOffset;

    uint32_t result = 0;
    bool attempted = false;
    for (int attempt = 0; attempt <= (int)(HostSettings() ? HostSettings()->RetryAttempts : 10); attempt++)
    {
        attempted = true;
        bool failed = false;
        result = ReadOnce(buffer, bytes, position, attempt, &failed);
        if (failed)
            return 0;
        if (result == bytes)
            return result;
    }
    // A negative retry setting makes no attempt; the caller still gets a zero buffer.
    if (!attempted)
        memset(buffer, 0, bytes);
    return result;
}
