// Volume list: rebuild from physical drives, drive letters and SCSI ports; kept images; media changes.
#include "engine/device/CVolumesList.h"

#include <dbt.h>
#include <stdio.h>
#include <wchar.h>

#include "engine/base/EngineHost.h"
#include "engine/device/IVolumeOwner.h"
#include "engine/device/CVolume.h"
#include "engine/base/Messages.h"

// Keeps the list of volumes that the rest of the program walks, and rebuilds it from what the
// system reports. A rebuild retires the old volumes, probes for devices, lists each one found and
// starts its query, waits for the queries, then ties drive letters to their disks. Readers take
// m_lock briefly or work on a copy, while m_rebuildLock keeps two rebuilds apart. Dropped volumes
// outlive the rebuild that drops them, because views may still point at them. One stop event cuts
// short the waits inside a rebuild.
static bool ProbeDevice(const wchar_t* path)
{
    // Access 0 asks for neither reading nor writing, which is enough to learn whether the device
    // can be opened.
    HANDLE h = CreateFileW(path, 0, 0, 0, OPEN_EXISTING, 0, 0);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

// Rebuild finds devices through these three pointers alone, so replacing one changes what it
// lists.
bool (*g_pfnProbeDevice)(const wchar_t* path) = ProbeDevice;
DWORD(WINAPI* g_pfnGetLogicalDrives)() = GetLogicalDrives;
UINT(WINAPI* g_pfnGetDriveTypeA)(LPCSTR root) = GetDriveTypeA;
// When false, volumes are still listed but no query thread is started for them.
bool g_VolumesListStartQueries = true;
IVolumeOwner* g_pVolumeOwner = 0;
// Milliseconds for all query threads together, not for each one.
DWORD g_VolumesListQueryWait = 6000;
DWORD g_VolumesListSettlePause = 6000;

namespace
{

// Numbers 0 to 255 are tried. A failed probe does not end the loop, so gaps in the numbering are
// fine.
const int kMaxDeviceNumber = 256;
// Longer than the query wait and settle pause together: 6000 + 6000 = 12000 ms with the default
// values.
const DWORD kRescanWait = 15000;
// A rebuild told to stop ends within the query wait; the list waits that long and a margin.
const DWORD kStopWait = 30000;
const UINT kErrorModes = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;

} // namespace

// INVALID_HANDLE_VALUE in RefreshThread means that no background rebuild is running.
CVolumesList::CVolumesList(IVolumeOwner* owner) : RefreshThread(INVALID_HANDLE_VALUE), m_owner(owner)
{
    InitializeCriticalSection(&m_lock);
    InitializeCriticalSection(&m_rebuildLock);
    // Manual reset: once set, it stays signalled, so every later Pause returns at once and the
    // loops in Rebuild end.
    m_stopEvent = CreateEventW(0, TRUE, FALSE, 0);
    SetErrorMode(kErrorModes);
}

CVolumesList::~CVolumesList()
{
    // The rebuild is told to stop and waited for; it is never terminated (it may hold a lock).
    SetEvent(m_stopEvent);
    HANDLE thread = RefreshThread;
    bool ended = true;
    if (IsThreadRunning(thread))
        ended = WaitForSingleObject(thread, kStopWait) == WAIT_OBJECT_0;
    Lock();
    Volumes.clear();
    m_kept.clear();
    for (size_t i = 0; i < QueryThreads.size(); i++)
        CloseHandle(QueryThreads[i]);
    QueryThreads.clear();
    Unlock();
    // If the wait ran out, the rebuild may still be using the event and both locks, so they are
    // left in place.
    if (ended)
    {
        CloseHandle(m_stopEvent);
        DeleteCriticalSection(&m_rebuildLock);
        DeleteCriticalSection(&m_lock);
    }
}

// Indexes run through Volumes and then m_kept, so kept images stay reachable during a rebuild.
// With 3 volumes and 2 kept, index 3 gives m_kept[0] and index 5 gives null. The caller does not
// own the result, which a later rebuild may free once it has been dropped and is idle.
CVolume* CVolumesList::GetAt(int index)
{
    CVolume* volume = 0;
    Lock();
    try
    {
        if (index >= 0 && (size_t)index < Volumes.size())
            volume = Volumes[index];
        else if (index >= 0 && (size_t)index - Volumes.size() < m_kept.size())
            volume = m_kept[index - Volumes.size()];
    }
    catch (...)
    {
        LogVolumeError(0, L"CVolumesList::GetAt except");
        volume = 0;
    }
    Unlock();
    return volume;
}

int CVolumesList::GetSize()
{
    Lock();
    int size = (int)(Volumes.size() + m_kept.size());
    Unlock();
    return size;
}

void CVolumesList::Add(CVolume* volume)
{
    if (!volume)
        return;
    Lock();
    Volumes.push_back(volume);
    Unlock();
}

// Copies the pointers, not the volumes, so callers can loop and call into volumes without holding
// m_lock.
std::vector<CVolume*> CVolumesList::Snapshot()
{
    Lock();
    std::vector<CVolume*> copy = Volumes;
    copy.insert(copy.end(), m_kept.begin(), m_kept.end());
    Unlock();
    return copy;
}

CVolume* CVolumesList::FindById(int64_t id)
{
    std::vector<CVolume*> all = Snapshot();
    for (size_t i = 0; i < all.size(); i++)
        if (all[i]->Id == id)
            return all[i];
    return 0;
}

CVolume* CVolumesList::FindPhysicalByDeviceNumber(DWORD deviceNumber)
{
    // -1 stands for a device number that is not known; matching on it would pair unrelated
    // volumes.
    if (deviceNumber == (DWORD)-1)
        return 0;
    // The last such drive, as a SCSI port lists a drive a second time.
    CVolume* found = 0;
    std::vector<CVolume*> all = Snapshot();
    for (size_t i = 0; i < all.size(); i++)
        if (all[i]->Kind == VOL_PHYSICAL && all[i]->DeviceNumber.DeviceNumber == deviceNumber)
            found = all[i];
    return found;
}

// Compares addresses only and never reads through the argument, so a pointer to a volume already
// freed can be tested.
bool CVolumesList::Contains(CVolume* volume)
{
    std::vector<CVolume*> all = Snapshot();
    for (size_t i = 0; i < all.size(); i++)
        if (all[i] == volume)
            return true;
    return false;
}

// Counts volumes, not generations: two generations of 4 and 3 give 7.
int CVolumesList::GetRetiredCount()
{
    Lock();
    int n = 0;
    for (size_t i = 0; i < m_retired.size(); i++)
        n += (int)m_retired[i].size();
    Unlock();
    return n;
}

// The result has two meanings: the volume count when run on the calling thread, or a thread handle
// otherwise. If a rebuild is already running, its handle is returned and no second thread starts;
// -1 means the thread could not be created.
INT_PTR CVolumesList::Refresh(int inThread)
{
    if (!inThread)
        return Rebuild();
    Lock();
    HANDLE thread = RefreshThread;
    if (!IsThreadRunning(thread))
    {
        // Started suspended, so the handle is recorded before the thread can clear it.
        thread = CreateThread(0, 0, RefreshThreadProc, this, CREATE_SUSPENDED, 0);
        if (thread)
        {
            RefreshThread = thread;
            ResumeThread(thread);
        }
        else
        {
            thread = INVALID_HANDLE_VALUE;
        }
    }
    Unlock();
    return (INT_PTR)thread;
}

DWORD WINAPI CVolumesList::RefreshThreadProc(LPVOID parameter)
{
    CVolumesList* list = (CVolumesList*)parameter;
    list->Rebuild();
    list->RefreshThread = INVALID_HANDLE_VALUE;
    return 0;
}

// Returns 0 even when the wait runs out, so the rebuild may still be going on afterwards.
int CVolumesList::Rescan()
{
    HCURSOR old = SetCursor(LoadCursorW(0, IDC_WAIT));
    HANDLE thread = (HANDLE)Refresh(1);
    if (thread && thread != INVALID_HANDLE_VALUE)
        WaitForSingleObject(thread, kRescanWait);
    SetCursor(old);
    return 0;
}

bool CVolumesList::IsKept(CVolume* volume)
{
    if (volume->Kind == VOL_IMAGE || volume->Kind == VOL_PARTITION)
        return true;
    if (volume->Kind != VOL_FOUND_PARTITION)
        return false;
    // A partition found on an image stays with it: the image's store still lists it.
    CVolume* drive = volume->GetParent();
    // The depth limit ends the climb even if parents form a loop. A found partition inside a
    // partition of an image is kept after two steps; one on a physical drive is dropped at the
    // first.
    for (int depth = 0; drive && depth < 8; depth++)
    {
        if (drive->Kind == VOL_IMAGE)
            return true;
        if (drive->Kind != VOL_FOUND_PARTITION && drive->Kind != VOL_PARTITION)
            return false;
        drive = drive->GetParent();
    }
    return false;
}

// Without any owner, only the volume's own use count or state, as told by IsInUse, can keep it
// alive.
bool CVolumesList::IsVolumeBusy(CVolume* volume)
{
    if (volume->IsInUse())
        return true;
    IVolumeOwner* computer = m_owner ? m_owner : g_pVolumeOwner;
    return computer && computer->IsVolumeReferenced(volume);
}

// Must be called with m_lock held. Kept volumes retain their order, and the rest form one
// generation; an empty one is not stored.
void CVolumesList::RetireDropped(std::vector<CVolume*>& kept)
{
    std::vector<CVolume*> dropped;
    for (size_t i = 0; i < Volumes.size(); i++)
    {
        if (IsKept(Volumes[i]))
            kept.push_back(Volumes[i]);
        else
            dropped.push_back(Volumes[i]);
    }
    if (!dropped.empty())
        m_retired.push_back(dropped);
}

void CVolumesList::FreeIdleGenerations()
{
    // A generation goes whole or not at all: its drives, letters and partitions point at each
    // other (parents, children, the drive's store), never at volumes outside it.
    std::vector<std::vector<CVolume*> > freeing;
    // IsVolumeBusy runs under m_lock, so the owner's check must not wait for a thread that needs
    // this lock. The deletes come after the lock is released.
    Lock();
    for (size_t g = 0; g < m_retired.size();)
    {
        bool busy = false;
        for (size_t i = 0; i < m_retired[g].size() && !busy; i++)
            busy = IsVolumeBusy(m_retired[g][i]);
        if (busy)
        {
            g++;
            continue;
        }
        freeing.push_back(m_retired[g]);
        // The next generation slides into slot g, so g is not advanced here.
        m_retired.erase(m_retired.begin() + g);
    }
    Unlock();
    for (size_t g = 0; g < freeing.size(); g++)
        for (size_t i = 0; i < freeing[g].size(); i++)
            delete freeing[g][i];
}

CVolume* CVolumesList::MakeDrive(int number, const wchar_t* descriptionFormat)
{
    CVolume* volume = new CVolume();
    // The character is only a label: drive 3 gives '3', but drive 17 gives 'A'. DriveNumber holds
    // the real number.
    volume->DriveLetter = (char)(uint8_t)('0' + number);
    volume->DriveNumber = number;
    _snwprintf(volume->Description, VOL_DESCRIPTION_LENGTH - 1, descriptionFormat, number);
    // _snwprintf writes no terminator when the text fills the buffer.
    volume->Description[VOL_DESCRIPTION_LENGTH - 1] = 0;
    volume->DriveType = DRIVE_FIXED;
    volume->Kind = VOL_PHYSICAL;
    volume->Status = VOL_STATUS_READY;
    IVolumeOwner* computer = m_owner ? m_owner : g_pVolumeOwner;
    // Without an owner the id is 0, so several volumes can share it and FindById returns the
    // first.
    volume->Id = computer ? computer->NextId() : 0;
    volume->Flags |= FIF_VOLUME;
    // Name receives the volume's own address, not text, so it must not be read as a string.
    volume->Name = (wchar_t*)volume;
    return volume;
}

// The volume is listed before its query starts, so other queries can find it. StartQuery is called
// outside m_lock, since a query searches the list and needs that lock.
void CVolumesList::AppendAndQuery(CVolume* volume)
{
    Lock();
    Volumes.push_back(volume);
    Unlock();
    if (!g_VolumesListStartQueries)
        return;
    HANDLE thread = volume->StartQuery();
    if (thread)
    {
        Lock();
        QueryThreads.push_back(thread);
        Unlock();
    }
}

// Returns true when a stop was asked for. Pause(0) only tests for it, without waiting.
bool CVolumesList::Pause(DWORD ms)
{
    return WaitForSingleObject(m_stopEvent, ms) == WAIT_OBJECT_0;
}

void CVolumesList::WaitForQueries()
{
    Lock();
    std::vector<HANDLE> threads = QueryThreads;
    Unlock();
    DWORD start = GetTickCount();
    for (size_t i = 0; i < threads.size(); i++)
    {
        // The threads share one budget: with 6000 ms allowed and 4500 spent, the next wait gets
        // 1500. Once it is used up, the wait is 0 and merely polls. Unsigned subtraction stays
        // right when the tick count wraps.
        DWORD spent = GetTickCount() - start;
        DWORD left = spent >= g_VolumesListQueryWait ? 0 : g_VolumesListQueryWait - spent;
        HANDLE both[2] = {threads[i], m_stopEvent};
        if (WaitForMultipleObjects(2, both, FALSE, left) == WAIT_OBJECT_0 + 1)
            return;
    }
}

void CVolumesList::JoinLogicalDrives()
{
    // A logical drive's own request may have looked for its disk before the disk's device number
    // was known; join every letter to its disk again once the requests are done.
    std::vector<CVolume*> all = Snapshot();
    for (size_t i = 0; i < all.size(); i++)
    {
        CVolume* letter = all[i];
        if (letter->Kind != VOL_LOGICAL || letter->DeviceNumber.DeviceNumber == (DWORD)-1)
            continue;
        CVolume* disk = FindPhysicalByDeviceNumber(letter->DeviceNumber.DeviceNumber);
        if (disk && disk != letter)
        {
            letter->Parent = disk;
            disk->AddChild(letter);
        }
    }
}

int CVolumesList::Rebuild()
{
    // Taken before m_lock and held throughout, while m_lock is held only for short steps so that
    // readers are not blocked during probing and waiting.
    EnterCriticalSection(&m_rebuildLock);
    SetErrorMode(kErrorModes);
    IVolumeOwner* computer = m_owner ? m_owner : g_pVolumeOwner;

    // Generations retired by earlier rebuilds go first, so the one retired now lives at least
    // until the next rebuild, when every view has refilled from the new list.
    FreeIdleGenerations();
    Lock();
    std::vector<CVolume*> kept;
    RetireDropped(kept);
    // Clears pointers only: each volume is by now in kept or in a retired generation. Doing this
    // and filling m_kept under one lock means readers never miss a kept volume.
    Volumes.clear();
    m_kept = kept;
    for (size_t i = 0; i < QueryThreads.size(); i++)
        CloseHandle(QueryThreads[i]);
    QueryThreads.clear();
    Unlock();

    const wchar_t* driveFormat = SafeLangFormat(268, L"Drive %d");
    wchar_t path[64];
    // Physical drives first: a logical drive's request looks for its disk among them.
    for (int n = 0; n < kMaxDeviceNumber && !Pause(0); n++)
    {
        _snwprintf(path, 63, L"\\\\.\\PHYSICALDRIVE%d", n);
        path[63] = 0;
        if (g_pfnProbeDevice(path))
            AppendAndQuery(MakeDrive(n, driveFormat));
    }

    DWORD mask = g_pfnGetLogicalDrives();
    for (int i = 0; i < 26 && !Pause(0); i++)
    {
        // Bit 0 is A, so a mask of 0x0C lists C and D.
        if (!(mask & (1u << i)))
            continue;
        char root[4] = {(char)('A' + i), ':', '\\', 0};
        UINT type = g_pfnGetDriveTypeA(root);
        // Network drives and CD-ROMs are not listed.
        if (type == DRIVE_REMOTE || type == DRIVE_CDROM)
            continue;
        CVolume* volume = new CVolume();
        volume->DriveLetter = (char)('A' + i);
        volume->Kind = VOL_LOGICAL;
        volume->Id = computer ? computer->NextId() : 0;
        volume->Flags |= FIF_VOLUME;
        volume->Name = (wchar_t*)volume;
        volume->DriveType = type;
        AppendAndQuery(volume);
    }

    for (int n = 0; n < kMaxDeviceNumber && !Pause(0); n++)
    {
        _snwprintf(path, 63, L"\\\\.\\SCSI%d", n);
        path[63] = 0;
        // A port reads the physical drive with its number.
        if (g_pfnProbeDevice(path))
            AppendAndQuery(MakeDrive(n, driveFormat));
    }

    WaitForQueries();
    Pause(g_VolumesListSettlePause);
    JoinLogicalDrives();

    Lock();
    // Kept volumes go to the end, where GetAt already showed them: with 5 new volumes, m_kept[0]
    // was index 5 and still is.
    Volumes.insert(Volumes.end(), m_kept.begin(), m_kept.end());
    m_kept.clear();
    int count = (int)Volumes.size();
    Unlock();
    LeaveCriticalSection(&m_rebuildLock);
    return count;
}

LRESULT CVolumesList::OnDeviceChange(WPARAM wParam, LPARAM lParam)
{
    if (wParam != DBT_DEVICEARRIVAL && wParam != DBT_DEVICEREMOVECOMPLETE)
        return 0;
    const DEV_BROADCAST_HDR* header = (const DEV_BROADCAST_HDR*)lParam;
    if (!header || header->dbch_devicetype != DBT_DEVTYP_VOLUME)
        return 0;
    DWORD mask = ((const DEV_BROADCAST_VOLUME*)header)->dbcv_unitmask;
    int bit = 0;
    // Finds the lowest set bit: mask 0x10 stops at bit 4, letter E. A mask with none of the 26
    // letter bits is ignored.
    while (bit < 26 && !(mask & (1u << bit)))
        bit++;
    if (bit >= 26)
        return 0;
    char letter = (char)('A' + bit);
    bool arrival = wParam == DBT_DEVICEARRIVAL;

    std::vector<CVolume*> all = Snapshot();
    for (size_t i = 0; i < all.size(); i++)
    {
        CVolume* volume = all[i];
        // Only drive letters: a physical drive's letter field is '0' + its number and can read
        // as a letter for drives 17 and above.
        if (volume->Kind != VOL_LOGICAL || volume->DriveLetter != letter)
            continue;
        if (arrival)
        {
            volume->Status = VOL_STATUS_READY;
            volume->ResumeWork();
        }
        else
        {
            volume->Status = VOL_STATUS_NOT_READY;
            volume->SuspendWork();
        }
    }
    if (arrival)
        LogVolumeLine(180, L"Volume %c: Medium connected!", (wchar_t)letter);
    else
        LogVolumeLine(181, L"Drive %c: Medium removed!", (wchar_t)letter);
    // Posted even when no listed volume has the letter, so the window also hears of drives the
    // list does not know yet.
    if (HWND window = HostMainWindow())
        PostMessageW(window, WM_MEDIUM_CHANGED, wParam, lParam);
    return 0;
}
