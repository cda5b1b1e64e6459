// One drive object: physical drive, logical drive, found partition, drive image or the computer node.
#pragma once

#include <windows.h>
#include <winioctl.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "engine/base/CLanguages.h"
#include "engine/device/CFileSystem.h"
#include "engine/device/CUnreadableSectors.h"
#include "engine/found/CFoundItem.h"

class CFoundItems;
class CReadScope;
class CSectorScan;
class CRangeList;

// Kinds of volume (CVolume::Kind).
enum
{
    VOL_PHYSICAL = 1,
    VOL_LOGICAL = 2,
    VOL_PARTITION = 4,
    VOL_IMAGE = 8,
    VOL_FOUND_PARTITION = 16,
    VOL_COMPUTER = 32
};

// Values of CVolume::Status.
#define VOL_STATUS_QUERYING ((LONG)0)
#define VOL_STATUS_READY ((LONG)1)
#define VOL_STATUS_SECTOR_SCAN ((LONG)2)
#define VOL_STATUS_FS_ANALYSIS ((LONG)4)
#define VOL_STATUS_NOT_READY ((LONG)0x80004005)

// Text buffers of a volume, in characters with the terminator.
#define VOL_DESCRIPTION_LENGTH 4096
#define VOL_LABEL_LENGTH 30
#define VOL_OEM_ID_LENGTH 16
#define VOL_PATH_LENGTH 260
#define VOL_DISPLAY_NAME_LENGTH (VOL_DESCRIPTION_LENGTH + 64)

// Sector size of every read, whatever the device reports.
#define VOL_SECTOR_SIZE 512

// Drive layout with room for four partition entries (the layout of a physical drive; a logical
// drive keeps its own partition information as entry 0 with count 1).
struct CVolumeLayout
{
    DWORD PartitionCount;
    DWORD Signature;
    PARTITION_INFORMATION PartitionEntry[4];
};

// Device-control function used for every device query; tests feed it canned answers.
extern BOOL(WINAPI* g_pfnDeviceIoControl)(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out,
                                          DWORD outSize, LPDWORD returned, LPOVERLAPPED overlapped);

// Read function used by CVolume::ReadSectors, and the wait limit of one read attempt in ms.
extern BOOL(WINAPI* g_pfnVolumeReadFile)(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD read,
                                         LPOVERLAPPED overlapped);
extern DWORD g_VolumeReadWaitLimit;

// A sector read as CVolume::ReadSectors gives it: the bytes read, 0 when nothing was. Callers with
// seams of their own (the scan, the item reader, the image writer) split their own read.
typedef uint32_t (*SectorReadFunction)(CVolume* volume, void* buffer, int64_t first, int64_t count);

// What LogUnreadableRun says of a run.
enum
{
    UNREADABLE_TAKEN_AS_ZEROS = 0,
    UNREADABLE_NOT_SEARCHED = 1
};

// How one split read goes about its work; every field may be left null or false.
struct CSplitReadOptions
{
    SectorReadFunction Read;       // the read that is split (null: CVolume::ReadSectors)
    volatile LONG* KeepGoing;      // once this is 0 the split reads no more (the rest counted untried); its first read is made
    bool Quiet;                    // the caller logs the unreadable runs itself
};

// Bounds of one chunk's reads (a CReadScope, or one split read on a thread that has none), so a dying
// disk cannot hold a job for hours per chunk: at most MaxReads counted reads and MaxMs spent in them.
// A read counts unless it is the first of a split read and gives everything: healthy reads cost nothing.
struct CSplitReadBudget
{
    uint32_t MaxReads;
    DWORD MaxMs;
};
extern CSplitReadBudget g_SplitReadBudget;
// The clock of the reads, the budget and the drive's silence (tests make time pass with it).
extern DWORD(WINAPI* g_pfnSplitReadClock)();

// When a drive that has answered before answers nothing (no data, no bad-sector error, not even a
// sector that read well before) for GoneAfterMs, it is gone. Meanwhile it is probed every PauseMs.
// A probe after a read that hung gets what is left of that time, but at least MinProbeWaitMs.
struct CDriveSilence
{
    DWORD GoneAfterMs;
    DWORD PauseMs;
    DWORD MinProbeWaitMs;
};
extern CDriveSilence g_DriveSilence;
// The pause between probes (Sleep; tests move their clock instead of waiting).
extern void(WINAPI* g_pfnReadPause)(DWORD ms);
// The probe's fresh open of the source (CreateFileW; tests fail it as for a drive gone behind a cache).
extern HANDLE(WINAPI* g_pfnProbeCreateFileW)(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                             DWORD disposition, DWORD flags, HANDLE model);

// A CVolume begins with its CFoundItem header (no virtual functions in this class), so a volume
// is also a node of the drive tree and of a found-items store. Its Name field holds its address.
class CVolume : public CFoundItem
{
public:
    CVolume();
    ~CVolume();

    // --- device --------------------------------------------------------------------------------
    static bool IsHandleValid(HANDLE handle);
    HANDLE OpenDrive();
    void Close();
    const wchar_t* GetDevicePath();
    CVolume* GetParent();
    // The drive, letter or image under this volume and the found partitions it sits in.
    CVolume* GetRootDrive();
    int GetDriveNumber() const;
    const wchar_t* GetDisplayName();
    const wchar_t* GetFileSystemName();

    // --- its file-system object (references: see CFileSystem) ----------------------------------
    // The current object with a reference taken for the caller, who releases it (CFileSystemHold);
    // null when there is none.
    CFileSystem* AcquireFileSystem();
    // Puts fileSystem in FileSystem, taking over the caller's reference to it, and releases the
    // volume's reference to the object it replaces (freed once no reader holds it any more).
    void SetFileSystem(CFileSystem* fileSystem);

    // --- information request (its own thread) --------------------------------------------------
    HANDLE StartQuery();
    void QueryInformation();
    void QueryPhysical();
    void QueryLogical();
    void QueryPartition();
    void QueryImage();

    BOOL QueryStorageProperty();
    DISK_GEOMETRY* GetGeometry(DISK_GEOMETRY* buffer);
    BOOL GetDeviceNumber();
    BOOL GetDriveLayout();
    PARTITION_INFORMATION* GetPartitionInfo();
    // Exact length of the device in bytes (IOCTL_DISK_GET_LENGTH_INFO); false when not answered.
    bool GetLengthInfo(int64_t* length);
    // The device's length without its boot sector: GetLengthInfo, else the size of the file behind the
    // handle (a drive letter on an image file). Sets Size and TotalSectors; false when neither answers.
    bool QueryDeviceLength();
    // Makes the physical drive with this logical drive's device number its parent.
    void JoinPhysicalDrive();

    // Sets Description from a storage-device descriptor answer of the given length.
    void SetDescriptionFromDescriptor(const uint8_t* answer, DWORD length);

    // --- progress and small queries -------------------------------------------------------------
    // The work thread writes the positions and the user interface reads them: both go through
    // these, which read and write all 64 bits at once.
    int64_t ProgressPosition(int64_t value);
    int64_t ProgressEnd(int64_t value);
    int64_t ClustersToSectors(int64_t clusters);
    // The places of an item's data as {byte offset on the volume, 512-byte sectors}: the file
    // system's pieces of a file it places, else one range {StartOffset, Size / 512}. Returns 0.
    int GetFragments(CFoundItem* item, CRangeList& ranges);
    void SuspendWork();
    void ResumeWork();
    bool IsMediumHeld();

    // --- sector reading -------------------------------------------------------------------------
    // Reads count 512-byte sectors from sector first of this volume into buffer (count x 512
    // bytes, zero-filled where nothing was read). Returns the bytes read, 0 on failure. Only one
    // read of a volume is in flight at a time; other callers wait for it.
    uint32_t ReadSectors(void* buffer, int64_t first, int64_t count);

    // Reads count sectors like ReadSectors, but when that fails or comes back short the part not
    // read is read again in pieces, down to single sectors, so that only the sectors the disk
    // really cannot give are lost. Those are zeros in the buffer and listed in unreadable (which
    // may be null); each run of them is logged once unless the options say Quiet. Every read it
    // makes is one ReadSectors call (through the options' read), retries included. The pieces next
    // to what has read are read first (so the edge of a damaged area is found in a few reads), then
    // the widest. Only whole sectors count as read: a read that ends inside a sector leaves that
    // sector to be read again (unless the volume itself ends there).
    //
    // The reads share the budget and the stop flag of the thread's CReadScope (a job's chunk), or
    // have a budget of their own. A spent budget lists the rest as unreadable (GaveUp); a stop lists
    // it as untried, and so does a drive that is gone.
    //
    // A read that fails without an answer from the drive (no data and no bad-sector error, such as
    // "not ready", which Wine makes of every EIO, or a read that hung and was cancelled) is followed
    // by probes: reads of a sector that read before, far from the failure, through the source opened
    // anew (a handle that was open before may be answered from a cache after the drive went). A probe
    // that reads proves the drive there and the failure a bad sector; when probes read only after
    // failing for a while, the drive was out for that while and the range is read again as it was.
    // A drive that answers nothing for g_DriveSilence.GoneAfterMs (a drive that never answered: one
    // that fails every probe at once) is gone: the rest is untried and unreadable's GoneError is
    // the error. A device that does not open at all is gone at once.
    // Returns the bytes of the range that came from the disk: count x 512 less 512 per unreadable
    // sector (0 when none could be read, or for an ask ReadSectors refuses).
    uint32_t ReadSectorsSplit(void* buffer, int64_t first, int64_t count, CUnreadableSectors* unreadable,
                              const CSplitReadOptions* options = 0);
    // True for a read error that says the medium failed those sectors while the drive was there
    // (a bad CRC, a sector not found, an I/O error of the device): an answer of the drive. Any
    // other error (not ready, not connected, a general failure, a cancelled read) is no answer:
    // under Wine a bad sector's EIO arrives as "not ready", the same as a drive that went away, and
    // only a probe tells them apart.
    static bool IsMediaError(DWORD error);
    // How long a read made now on the calling thread is waited for before it is cancelled:
    // g_VolumeReadWaitLimit, or what is left of the drive's silence for a probe's read.
    static DWORD ReadWaitLimit();
    // Logs a run of unreadable sectors as taken for zeros, or (UNREADABLE_NOT_SEARCHED) as left
    // out of the sector scan; a volume logs at most a few hundred such lines.
    void LogUnreadableRun(int64_t first, int64_t count, int what = UNREADABLE_TAKEN_AS_ZEROS);

    // --- boot sector and partition tables -------------------------------------------------------
    // Reads the boot sectors (sector BootCopySector and the one after it) into BootSector.
    uint32_t ReadBoot();
    HRESULT Analyse_Boot();
    void ParsePartitionTable(int64_t tableSector, int64_t extendedBase);
    // Where a FAT32 or NTFS boot sector the scan found at byte offset (of this volume) belongs.
    // When it is the backup copy of a file system whose main boot sector lies where the copy says,
    // *partitionOffset is that main copy's offset, and *copySector is 0 when the main copy is
    // sound or the copy's sector within that partition when the main copy is gone (wiped,
    // unreadable); returns true. Any other sector is a partition of its own: *partitionOffset =
    // offset, *copySector = 0, false. Defined in device/CVolume_BootCopy.cpp.
    bool PlaceFoundBootSector(int64_t offset, int64_t* partitionOffset, int64_t* copySector);

    // --- children (logical drives and partitions placed on this drive) ---------------------------
    void AddChild(CVolume* child);
    void RemoveChild(CVolume* child);
    std::vector<CVolume*> GetChildren();

    // --- keep-alive -------------------------------------------------------------------------------
    // A job that holds on to a volume across a rebuild of the volume list (recovery, image job,
    // a view) takes a use; the list never frees a volume that has one (see CVolumesList).
    void AddUse() { InterlockedIncrement(&UseCount); }
    void ReleaseUse() { InterlockedDecrement(&UseCount); }
    // True while a use is held, a work or query thread runs, or a read is in progress.
    bool IsInUse();

    // --- its sector scan (made and freed with the volume; defined in scan/CVolume_Scan.cpp) ------
    void MakeSectorScan();
    void WaitSectorScanIdle(DWORD ms);
    void FreeSectorScan();
    bool IsSectorScanBusy();

    // --- analysis (the analysis driver; defined in analysis/CVolume_Analyse.cpp) ---------------
    void Analyse_Do();
    void AnalyseFileSystem();
    void AnalyseSectors();
    void FileSystemAnalysisDone();
    HANDLE StartFileSystemAnalysis();
    HANDLE StartSectorScan(int mode);
    void OnFileSystemItem(CFoundItem* record);
    void OnScanHit(CFoundItem* record);
    int Stop(int quiet);
    void EndWorkThread();
    static DWORD WINAPI AnalyseDoThreadProc(LPVOID volume);
    static DWORD WINAPI AnalyseFileSystemThreadProc(LPVOID volume);
    static DWORD WINAPI AnalyseSectorsThreadProc(LPVOID volume);

    // --- fields -----------------------------------------------------------------------------------
    uint8_t BootSector[1024];
    // Sector of the volume whose copy of the boot sector stands in for a main copy that is gone
    // (a FAT32 backup at sector 6, an NTFS one in the last sector); 0 = the volume's first sector.
    int64_t BootCopySector;
    HANDLE Device;             // INVALID_HANDLE_VALUE = closed; closed only through Close
    CFoundItems* FoundItems;
    CSectorScan* SectorScan;
    CFileSystem* FileSystem;   // holds one reference; replaced only through SetFileSystem
    CVolume* Parent;
    uint32_t DriveType;
    uint32_t Kind;
    wchar_t Description[VOL_DESCRIPTION_LENGTH];
    wchar_t Label[VOL_LABEL_LENGTH];
    char OemId[VOL_OEM_ID_LENGTH];
    wchar_t DisplayName[VOL_DISPLAY_NAME_LENGTH];
    wchar_t DevicePath[VOL_PATH_LENGTH];
    wchar_t RootPath[VOL_PATH_LENGTH];
    char DriveLetter;
    int DriveNumber;           // number of a physical drive or SCSI port (the letter field wraps above 207); -1 else
    volatile LONG Status;
    volatile int64_t CurrentPosition;   // read and written through ProgressPosition
    volatile int64_t EndPosition;       // read and written through ProgressEnd
    int64_t FreeBytes;
    uint32_t SerialNumber;
    uint32_t SerialNumberHigh;
    int64_t TotalSectors;
    int64_t TotalClusters;
    int64_t DeviceOffset;
    uint32_t ReadErrors;
    DISK_GEOMETRY Geometry;
    CVolumeLayout Layout;
    STORAGE_DEVICE_NUMBER DeviceNumber;
    uint32_t SectorsPerCluster;
    uint32_t BytesPerSector;
    uint32_t ClusterSize;
    volatile LONG FoldersFound;
    volatile LONG FilesFound;
    volatile LONG ScanObjects;
    volatile LONG ScanFilesFound;
    uint32_t ScanMode;
    OVERLAPPED Overlapped;
    HANDLE WorkThread;
    HANDLE QueryThread;
    volatile LONG UseCount;
    // Stops asked for (Stop counts them), and their count when the last pass was started: a pass whose thread
    // comes to run (or whose sector reader comes to start) only after a stop was asked for does not run.
    bool StoppedSinceStart() const { return StopRequests != StopsAtStart; }
    volatile LONG StopRequests;
    volatile LONG StopsAtStart;
    // Completions posted, one count per kind of pass. The driver counts a completion just before it posts it, and
    // the pass's thread ends after both: a window that finds the thread gone tells by the count a pass that finished
    // (its completion perhaps still in the queue) from one that ended without one. Written with interlocked
    // increments; windows read them without a lock through CompletionCount.
    volatile LONG FileSystemCompletions = 0;
    volatile LONG SectorScanCompletions = 0;
    static LONG CompletionCount(const volatile LONG& counter)
    {
        return InterlockedCompareExchange(const_cast<volatile LONG*>(&counter), 0, 0);
    }

private:
    CVolume(const CVolume&);
    CVolume& operator=(const CVolume&);

    static DWORD WINAPI QueryThreadProc(LPVOID volume);

    // One device control on Device (opened first when closed), under the read lock.
    BOOL Ioctl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned, bool* opened);
    uint32_t ReadOnce(void* buffer, uint32_t bytes, int64_t position, int attempt, bool* failed);
    // Remembers that bytes delivered from sector first came (nothing for less than one sector): the
    // drive answered, and those sectors can prove it is there later.
    void NoteDelivered(int64_t first, uint32_t bytes);
    // The drive answered (data, or an error only a drive that is there gives).
    void NoteAnswer();
    // What the probes make of a read that failed without an answer (DRIVE_* in CVolume_Read.cpp).
    int AwaitAnswer(SectorReadFunction read, int64_t failFirst, int64_t failCount, DWORD readBegan,
                    CReadScope* scope, volatile LONG* keepGoing, DWORD* error);
    // One probe: sector read through the source opened anew; true when the drive answered.
    bool ProbeAnswers(SectorReadFunction read, int64_t sector, DWORD waitMs, DWORD* error);
    // The sectors to probe a failure of [failFirst, failFirst + failCount) with, best first; *known
    // is false when none of them has read before (the drive gave nothing outside the failure yet).
    int ProbeCandidates(int64_t failFirst, int64_t failCount, int64_t* out, int room, bool* known);
    // True when Device was opened without overlapped mode (an image opened by the computer): its
    // reads complete at once and need no OVERLAPPED block. Asked of the system once per handle
    // (the volume forgets the answer whenever it closes or opens its device).
    bool IsDeviceSynchronous();
    void ParseTableInWalk(struct CPartitionWalk& walk, int64_t tableSector, int64_t extendedBase, int depth);
    // An image's size is its file's (the handle's, when it is open).
    void TakeImageSize();
    void ApplyGeometry();
    bool IsPartitionListed(int64_t byteOffset);
    int PartitionDepth();

    CRITICAL_SECTION m_readLock;      // one read (one use of Overlapped) at a time; also guards Device
    CRITICAL_SECTION m_stateLock;     // Children, DisplayName and the file-system name's copy
    CRITICAL_SECTION m_fileSystemLock;   // FileSystem while a reference to it is taken or it is replaced
    wchar_t m_fileSystemName[FS_NAME_LENGTH];
    std::vector<CVolume*> m_children;
    volatile LONG m_readsInProgress;
    HANDLE m_mediumEvent;             // set while the medium is present
    volatile LONG m_mediumHeld;       // 1 while the medium is away (read without a system call)
    volatile LONG m_unreadableLines;  // runs of unreadable sectors logged so far
    // The last sector a read of this volume delivered (-1: none yet): the split read starts next to it.
    volatile int64_t m_lastReadSector;
    // Sectors that read, one per sixteenth of the volume (-1: none yet): what a probe reads.
    volatile int64_t m_goodSectors[16];
    volatile LONG m_answered;         // 1 once the drive answered anything
    volatile LONG m_silent;           // 1 while the drive answers nothing, since m_silentSince (split clock)
    volatile LONG m_silentSince;
    HANDLE m_modeKnownFor;            // the handle m_synchronous was asked for (under the read lock)
    bool m_synchronous;
};

// A log line from the text of a string id (0: the built-in text itself) and printf arguments:
// to CLog::AddError (within the budget of errors of that kind, CLog::AddErrorOfKind) and to CLog::Add.
void LogVolumeError(UINT textId, const wchar_t* builtIn, ...);
void LogVolumeLine(UINT textId, const wchar_t* builtIn, ...);
// The same text as a string (FormatLangText, engine/base/CLanguages.h) serves a line put together from several texts.
// An error line put together from such texts, within the budget of its kind (the id of its main text).
void LogVolumeErrorText(UINT kind, const std::wstring& line);

// Status test of a thread handle recorded in a volume: true when it is set and still runs.
bool IsThreadRunning(HANDLE thread);

// A use of a volume held from Set (or the constructor) until Release, another Set or the object's end, so that the
// volume list does not free the volume meanwhile. Null holds nothing.
class CVolumeUseHold
{
public:
    explicit CVolumeUseHold(CVolume* volume = nullptr) : m_Volume(nullptr) { Set(volume); }
    ~CVolumeUseHold() { Release(); }
    CVolumeUseHold(const CVolumeUseHold&) = delete;
    CVolumeUseHold& operator=(const CVolumeUseHold&) = delete;

    // Takes a use of the volume first, then lets go of the one held (the same volume never drops to no use).
    void Set(CVolume* volume)
    {
        if (volume == m_Volume)
            return;
        if (volume)
            volume->AddUse();
        Release();
        m_Volume = volume;
    }
    void Release()
    {
        CVolume* volume = m_Volume;
        m_Volume = nullptr;
        if (volume)
            volume->ReleaseUse();
    }
    CVolume* Get() const { return m_Volume; }

private:
    CVolume* m_Volume;
};
