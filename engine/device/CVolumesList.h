// The list of drive objects of the computer: rebuilt from the system's drives, images kept, media changes.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <vector>

class CVolume;
class IVolumeOwner;

// Seams of the enumeration, so tests can present drives that Wine does not have.
// Probe: true when a device path opens (no access rights, no sharing, OPEN_EXISTING).
extern bool (*g_pfnProbeDevice)(const wchar_t* path);
extern DWORD(WINAPI* g_pfnGetLogicalDrives)();
extern UINT(WINAPI* g_pfnGetDriveTypeA)(LPCSTR root);
// Whether the rebuild starts the information request of each new volume (tests switch it off).
extern bool g_VolumesListStartQueries;
// The longest wait for the information requests, and the pause after it, in ms.
extern DWORD g_VolumesListQueryWait;
extern DWORD g_VolumesListSettlePause;

// Lifetime of volumes: a rebuild drops every drive, letter, SCSI port and found partition, but a
// dropped volume is not freed at once. It is retired with the rest of its rebuild's generation and
// the whole generation is freed at a later rebuild, and only when none of its volumes is in use
// (a use taken with CVolume::AddUse by a recovery, image job or view; a running work or query
// thread; a read in progress; an analysis status; or being the computer's current or selected
// volume). Views refill from the list after every rebuild, so their pointers are one generation old
// at most. Images, table partitions and the found partitions on a kept image are kept.
class CVolumesList
{
public:
    explicit CVolumesList(IVolumeOwner* owner = 0);
    ~CVolumesList();

    // inThread non-zero: starts the rebuild on a thread and returns its handle (also kept in
    // RefreshThread; a rebuild already running is returned instead of starting another).
    // inThread 0: rebuilds on the calling thread and returns the number of volumes.
    INT_PTR Refresh(int inThread);
    // Rebuild while the user waits (wait cursor), at most 15,000 ms. Returns 0.
    int Rescan();

    CVolume* GetAt(int index);
    int GetSize();
    // Handles WM_DEVICECHANGE for volumes arriving and leaving. Returns 0.
    LRESULT OnDeviceChange(WPARAM wParam, LPARAM lParam);

    // Appends a volume (images, found partitions).
    void Add(CVolume* volume);
    CVolume* FindById(int64_t id);
    CVolume* FindPhysicalByDeviceNumber(DWORD deviceNumber);
    // Copy of the list in its order, for walks that must not hold the lock.
    std::vector<CVolume*> Snapshot();
    // True when the volume is listed (or kept through the running rebuild).
    bool Contains(CVolume* volume);

    void Lock() { EnterCriticalSection(&m_lock); }
    void Unlock() { LeaveCriticalSection(&m_lock); }

    // Number of dropped volumes not yet freed (tests).
    int GetRetiredCount();

    std::vector<CVolume*> Volumes;      // guarded by the lock; read through the methods above
    std::vector<HANDLE> QueryThreads;   // requests started by the current rebuild
    volatile HANDLE RefreshThread;      // background rebuild; INVALID_HANDLE_VALUE = none

private:
    CVolumesList(const CVolumesList&);
    CVolumesList& operator=(const CVolumesList&);

    static DWORD WINAPI RefreshThreadProc(LPVOID list);
    int Rebuild();
    void RetireDropped(std::vector<CVolume*>& kept);
    void FreeIdleGenerations();
    bool IsKept(CVolume* volume);
    bool IsVolumeBusy(CVolume* volume);
    CVolume* MakeDrive(int number, const wchar_t* descriptionFormat);
    void AppendAndQuery(CVolume* volume);
    void WaitForQueries();
    void JoinLogicalDrives();
    bool Pause(DWORD ms);

    IVolumeOwner* m_owner;
    CRITICAL_SECTION m_lock;           // the arrays
    CRITICAL_SECTION m_rebuildLock;    // one rebuild at a time
    std::vector<CVolume*> m_kept;      // kept volumes while a rebuild runs (still listed)
    std::vector<std::vector<CVolume*> > m_retired;  // dropped generations not yet freed
    HANDLE m_stopEvent;                // set when the list goes, ends a running rebuild early
};
