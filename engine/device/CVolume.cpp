// Drive object: construction, opening and closing the device, paths, names, children and keep-alive.
#include "engine/device/CVolume.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "engine/base/Atomic64.h"
#include "engine/device/CFileSystem.h"
#include "engine/found/CFoundItems.h"
#include "engine/base/CLanguages.h"
#include "engine/base/CLog.h"
#include "engine/found/CRangeList.h"

namespace
{

// A query thread still running when its volume goes is waited for this long (the volume list never
// drops a volume whose threads run, so only a test or the end of the program gets here).
const DWORD kThreadWaitAtDestroy = 30000;

// Nesting of found partitions inside found partitions whose paths are followed (each level is
// a partition table inside a partition); a crafted disk cannot make this recurse without end.
const int kMaxParentDepth = 8;

void TrimBlanks(const wchar_t* text, wchar_t* out, size_t outChars)
{
    while (*text == L' ')
        text++;
    size_t length = wcslen(text);
    while (length > 0 && text[length - 1] == L' ')
        length--;
    if (length >= outChars)
        length = outChars - 1;
    memcpy(out, text, length * sizeof(wchar_t));
    out[length] = 0;
}

} // namespace

static void FormatV(wchar_t* out, size_t outChars, const wchar_t* format, va_list args)
{
    _vsnwprintf(out, outChars - 1, format, args);
    out[outChars - 1] = 0;
}

void LogVolumeError(UINT textId, const wchar_t* builtIn, ...)
{
    if (!g_pLog)
        return;
    wchar_t line[2048];
    va_list args;
    va_start(args, builtIn);
    FormatV(line, 2048, textId ? SafeLangFormat(textId, builtIn) : builtIn, args);
    va_end(args);
    // A text without an id is known by its place in the program (the literal's address): the
    // same failure met at every sector of a broken disk is one kind either way.
    g_pLog->AddErrorOfKind(textId ? textId : (UINT)(uintptr_t)builtIn, line);
}

void LogVolumeErrorText(UINT kind, const std::wstring& line)
{
    if (g_pLog)
        g_pLog->AddErrorOfKind(kind, line.c_str());
}

void LogVolumeLine(UINT textId, const wchar_t* builtIn, ...)
{
    if (!g_pLog)
        return;
    wchar_t line[2048];
    va_list args;
    va_start(args, builtIn);
    FormatV(line, 2048, textId ? SafeLangFormat(textId, builtIn) : builtIn, args);
    va_end(args);
    g_pLog->Add(line);
}

bool IsThreadRunning(HANDLE thread)
{
    if (!thread || thread == INVALID_HANDLE_VALUE)
        return false;
    return WaitForSingleObject(thread, 0) == WAIT_TIMEOUT;
}

CVolume::CVolume()
{
    CFoundItem* head = this;
    memset(head, 0, sizeof(CFoundItem));
    ParentId = ITEM_ID_COMPUTER;
    Flags = FIF_VOLUME;
    Name = (wchar_t*)(CVolume*)this;
    TreeItem = FOUND_ITEM_NO_TREE_ITEM;

    memset(BootSector, 0, sizeof(BootSector));
    BootCopySector = 0;
    Device = INVALID_HANDLE_VALUE;
    FoundItems = 0;
    SectorScan = 0;
    FileSystem = 0;
    Parent = this;
    DriveType = 0;
    Kind = 0;
    Description[0] = 0;
    Label[0] = 0;
    memset(OemId, 0, sizeof(OemId));
    DisplayName[0] = 0;
    DevicePath[0] = 0;
    RootPath[0] = 0;
    DriveLetter = 0;
    DriveNumber = -1;
    Status = VOL_STATUS_NOT_READY;
    CurrentPosition = 0;
    EndPosition = 0;
    FreeBytes = 0;
    SerialNumber = 0;
    SerialNumberHigh = 0;
    TotalSectors = 0;
    TotalClusters = 0;
    DeviceOffset = 0;
    ReadErrors = 0;
    memset(&Geometry, 0, sizeof(Geometry));
    memset(&Layout, 0, sizeof(Layout));
    DeviceNumber.DeviceType = (DEVICE_TYPE)-1;
    DeviceNumber.DeviceNumber = (DWORD)-1;
    DeviceNumber.PartitionNumber = (DWORD)-1;
    SectorsPerCluster = 1;
    BytesPerSector = VOL_SECTOR_SIZE;
    ClusterSize = VOL_SECTOR_SIZE;
    FoldersFound = 0;
    FilesFound = 0;
    ScanObjects = 0;
    ScanFilesFound = 0;
    ScanMode = 0;
    memset(&Overlapped, 0, sizeof(Overlapped));
    WorkThread = INVALID_HANDLE_VALUE;
    QueryThread = INVALID_HANDLE_VALUE;
    UseCount = 0;
    StopRequests = 0;
    StopsAtStart = 0;
    m_readsInProgress = 0;
    m_mediumHeld = 0;
    m_unreadableLines = 0;
    m_lastReadSector = -1;
    for (size_t i = 0; i < sizeof(m_goodSectors) / sizeof(m_goodSectors[0]); i++)
        m_goodSectors[i] = -1;
    m_answered = 0;
    m_silent = 0;
    m_silentSince = 0;
    m_modeKnownFor = INVALID_HANDLE_VALUE;
    m_synchronous = false;

    m_fileSystemName[0] = 0;
    InitializeCriticalSection(&m_readLock);
    InitializeCriticalSection(&m_stateLock);
    InitializeCriticalSection(&m_fileSystemLock);
    // Auto-reset and initially clear: each read waits only for its own completion.
    Overlapped.hEvent = CreateEventW(0, FALSE, FALSE, 0);
    // Set while the medium is present; a removed medium holds the running analysis at its next read.
    m_mediumEvent = CreateEventW(0, TRUE, TRUE, 0);

    FileSystem = new CFileSystem(this);
    FoundItems = new CFoundItems(this);
    MakeSectorScan();
}

CVolume::~CVolume()
{
    // Threads are never terminated here: one might hold a lock the rest of the program needs.
    HANDLE query = QueryThread;
    if (IsThreadRunning(query))
        WaitForSingleObject(query, kThreadWaitAtDestroy);
    HANDLE work = WorkThread;
    if (IsThreadRunning(work))
        WaitForSingleObject(work, kThreadWaitAtDestroy);
    // A stopped scan's reader and worker may still be winding down; they use this volume.
    WaitSectorScanIdle(kThreadWaitAtDestroy);
    Close();
    FreeSectorScan();
    if (FoundItems)
    {
        FoundItems->RemoveAll(this);
        delete FoundItems;
        FoundItems = 0;
    }
    SetFileSystem(0);
    if (Overlapped.hEvent)
        CloseHandle(Overlapped.hEvent);
    if (m_mediumEvent)
        CloseHandle(m_mediumEvent);
    DeleteCriticalSection(&m_fileSystemLock);
    DeleteCriticalSection(&m_stateLock);
    DeleteCriticalSection(&m_readLock);
}

bool CVolume::IsHandleValid(HANDLE handle)
{
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != 0;
}

HANDLE CVolume::OpenDrive()
{
    if (Kind == VOL_COMPUTER)
        return 0;
    EnterCriticalSection(&m_readLock);
    HANDLE result = 0;
    try
    {
        if (IsHandleValid(Device))
        {
            result = Device;
        }
        else
        {
            const wchar_t* path = 0;
            if (Kind == VOL_PHYSICAL || Kind == VOL_LOGICAL || Kind == VOL_IMAGE)
            {
                path = GetDevicePath();
            }
            else if (Kind == VOL_PARTITION || Kind == VOL_FOUND_PARTITION)
            {
                CVolume* parent = GetParent();
                if (parent)
                    path = parent->GetDevicePath();
            }
            if (path && *path)
            {
                UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
                HANDLE h = CreateFileW(path, FILE_GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING,
                                       FILE_FLAG_OVERLAPPED, 0);
                DWORD error = GetLastError();
                SetErrorMode(oldMode);
                if (h == INVALID_HANDLE_VALUE)
                {
                    wchar_t message[512];
                    message[0] = 0;
                    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, 0, error, 0, message,
                                   512, 0);
                    message[511] = 0;
                    size_t length = wcslen(message);
                    while (length > 0 && (message[length - 1] == L'\n' || message[length - 1] == L'\r'))
                        message[--length] = 0;
                    LogVolumeError(0, L"Can't open volume '%s', System Error: %s", path, message);
                }
                else
                {
                    Device = h;
                    m_modeKnownFor = INVALID_HANDLE_VALUE;
                    result = h;
                }
            }
        }
    }
    catch (...)
    {
        LogVolumeError(0, L"OpenDrive except");
        result = 0;
    }
    LeaveCriticalSection(&m_readLock);
    return result;
}

void CVolume::Close()
{
    // Under the read lock, so a handle is never closed under a read or a device query.
    EnterCriticalSection(&m_readLock);
    try
    {
        HANDLE h = Device;
        Device = INVALID_HANDLE_VALUE;
        // The next handle may come back with this one's value and another mode.
        m_modeKnownFor = INVALID_HANDLE_VALUE;
        DWORD flags = 0;
        if (h && h != INVALID_HANDLE_VALUE && GetHandleInformation(h, &flags) &&
            !(flags & HANDLE_FLAG_PROTECT_FROM_CLOSE))
            CloseHandle(h);
    }
    catch (...)
    {
        if (g_pLog)
            g_pLog->AddException(L"CVolume::Close except");
    }
    LeaveCriticalSection(&m_readLock);
}

int CVolume::GetDriveNumber() const
{
    if (DriveNumber >= 0)
        return DriveNumber;
    return (int)(uint8_t)((uint8_t)DriveLetter - (uint8_t)'0');
}

const wchar_t* CVolume::GetDevicePath()
{
    switch (Kind)
    {
    case VOL_PHYSICAL:
        _snwprintf(DevicePath, VOL_PATH_LENGTH - 1, L"\\\\.\\PHYSICALDRIVE%d", GetDriveNumber());
        DevicePath[VOL_PATH_LENGTH - 1] = 0;
        wcscpy(RootPath, DevicePath);
        break;
    case VOL_PARTITION:
    case VOL_FOUND_PARTITION:
    {
        CVolume* parent = GetParent();
        int depth = 0;
        // Follow nested found partitions up to the drive that holds them.
        while (parent && (parent->Kind == VOL_PARTITION || parent->Kind == VOL_FOUND_PARTITION) &&
               depth < kMaxParentDepth)
        {
            parent = parent->GetParent();
            depth++;
        }
        if (parent && depth < kMaxParentDepth)
        {
            wcsncpy(DevicePath, parent->GetDevicePath(), VOL_PATH_LENGTH - 1);
            DevicePath[VOL_PATH_LENGTH - 1] = 0;
        }
        break;
    }
    case VOL_IMAGE:
        break;
    case VOL_COMPUTER:
        DevicePath[0] = 0;
        RootPath[0] = 0;
        break;
    default:
    {
        wchar_t letter = (wchar_t)(uint8_t)DriveLetter;
        _snwprintf(DevicePath, VOL_PATH_LENGTH - 1, L"\\\\.\\%c:", letter);
        DevicePath[VOL_PATH_LENGTH - 1] = 0;
        _snwprintf(RootPath, VOL_PATH_LENGTH - 1, L"\\\\.\\%c:\\", letter);
        RootPath[VOL_PATH_LENGTH - 1] = 0;
        break;
    }
    }
    return DevicePath;
}

CVolume* CVolume::GetParent()
{
    return Parent == this ? 0 : Parent;
}

CVolume* CVolume::GetRootDrive()
{
    CVolume* drive = this;
    for (int depth = 0; depth < kMaxParentDepth && drive->GetParent() &&
                        (drive->Kind == VOL_FOUND_PARTITION || drive->Kind == VOL_PARTITION);
         depth++)
        drive = drive->GetParent();
    return drive;
}

const wchar_t* CVolume::GetDisplayName()
{
    wchar_t text[VOL_DISPLAY_NAME_LENGTH];
    text[0] = 0;
    switch (Kind)
    {
    case VOL_PHYSICAL:
        wcsncpy(text, Description, VOL_DISPLAY_NAME_LENGTH - 1);
        text[VOL_DISPLAY_NAME_LENGTH - 1] = 0;
        break;
    case VOL_LOGICAL:
    {
        wchar_t label[VOL_LABEL_LENGTH];
        wchar_t raw[VOL_LABEL_LENGTH];
        memcpy(raw, Label, sizeof(raw));
        raw[VOL_LABEL_LENGTH - 1] = 0;
        TrimBlanks(raw, label, VOL_LABEL_LENGTH);
        wchar_t letter = (wchar_t)(uint8_t)DriveLetter;
        if (label[0])
            _snwprintf(text, VOL_DISPLAY_NAME_LENGTH - 1, L"%c: (%s)", letter, label);
        else
            _snwprintf(text, VOL_DISPLAY_NAME_LENGTH - 1, L"%c:", letter);
        break;
    }
    case VOL_PARTITION:
    case VOL_FOUND_PARTITION:
        _snwprintf(text, VOL_DISPLAY_NAME_LENGTH - 1, L"Volume at: %I64d", DeviceOffset);
        break;
    case VOL_IMAGE:
    {
        const wchar_t* name = DevicePath;
        for (const wchar_t* p = DevicePath; *p && p < DevicePath + VOL_PATH_LENGTH; p++)
            if (*p == L'\\' || *p == L'/')
                name = p + 1;
        wcsncpy(text, name, VOL_DISPLAY_NAME_LENGTH - 1);
        break;
    }
    default:
        break;
    }
    text[VOL_DISPLAY_NAME_LENGTH - 1] = 0;
    EnterCriticalSection(&m_stateLock);
    wcscpy(DisplayName, text);
    LeaveCriticalSection(&m_stateLock);
    return DisplayName;
}

CFileSystem* CVolume::AcquireFileSystem()
{
    EnterCriticalSection(&m_fileSystemLock);
    CFileSystem* fileSystem = FileSystem;
    if (fileSystem)
        fileSystem->AddRef();
    LeaveCriticalSection(&m_fileSystemLock);
    return fileSystem;
}

void CVolume::SetFileSystem(CFileSystem* fileSystem)
{
    EnterCriticalSection(&m_fileSystemLock);
    CFileSystem* previous = FileSystem;
    FileSystem = fileSystem;
    LeaveCriticalSection(&m_fileSystemLock);
    // Outside the lock: freeing a reader may take a while, and no reader needs the old one's slot.
    if (previous && previous != fileSystem)
        previous->Release();
}

const wchar_t* CVolume::GetFileSystemName()
{
    // The user interface asks while a walk may replace the object: the name handed out is the
    // volume's own copy, never a pointer into an object that may go.
    CFileSystemHold fileSystem(AcquireFileSystem());
    if (!fileSystem.Get())
        return 0;
    if (_wcsicmp(fileSystem->Name, L"Unknown") != 0)
    {
        EnterCriticalSection(&m_stateLock);
        memcpy(m_fileSystemName, fileSystem->Name, sizeof(m_fileSystemName));
        m_fileSystemName[FS_NAME_LENGTH - 1] = 0;
        LeaveCriticalSection(&m_stateLock);
        return m_fileSystemName;
    }
    uint32_t code = fileSystem->Type;
    if (code == 0)
        code = fileSystem->DetectType(BootSector);
    fileSystem->SetTypeName(code);
    return 0;
}

int64_t CVolume::ProgressPosition(int64_t value)
{
    if (value != -1)
        AtomicWrite64(&CurrentPosition, value);
    return AtomicRead64(&CurrentPosition);
}

int64_t CVolume::ProgressEnd(int64_t value)
{
    if (value != -1)
        AtomicWrite64(&EndPosition, value);
    return AtomicRead64(&EndPosition);
}

int64_t CVolume::ClustersToSectors(int64_t clusters)
{
    if (clusters == 0 || SectorsPerCluster == 0)
        return -1;
    return clusters * (int64_t)SectorsPerCluster;
}

int CVolume::GetFragments(CFoundItem* item, CRangeList& ranges)
{
    if (!item)
        return 0;
    // A file-system reader knows where a file in pieces lies; anything else is one run from its start.
    // The reader is held for the question: a new analysis may put another in its place meanwhile.
    CFileSystemHold fileSystem(AcquireFileSystem());
    if (fileSystem.Get() && fileSystem.Get()->GetFragments(item, ranges) > 0)
        return 0;
    ranges.Add(item->StartOffset, item->Size > 0 ? item->Size / VOL_SECTOR_SIZE : 0);
    return 0;
}

void CVolume::SuspendWork()
{
    // The work thread is held at its next read rather than suspended outright: a suspended
    // thread could be holding the heap's or a store's lock and freeze the whole program.
    InterlockedExchange(&m_mediumHeld, 1);
    ResetEvent(m_mediumEvent);
}

void CVolume::ResumeWork()
{
    InterlockedExchange(&m_mediumHeld, 0);
    SetEvent(m_mediumEvent);
}

bool CVolume::IsMediumHeld()
{
    return m_mediumHeld != 0;
}

void CVolume::AddChild(CVolume* child)
{
    if (!child || child == this)
        return;
    EnterCriticalSection(&m_stateLock);
    bool known = false;
    for (size_t i = 0; i < m_children.size(); i++)
        if (m_children[i] == child)
            known = true;
    if (!known)
        m_children.push_back(child);
    LeaveCriticalSection(&m_stateLock);
}

void CVolume::RemoveChild(CVolume* child)
{
    EnterCriticalSection(&m_stateLock);
    for (size_t i = 0; i < m_children.size(); i++)
    {
        if (m_children[i] == child)
        {
            m_children.erase(m_children.begin() + i);
            break;
        }
    }
    LeaveCriticalSection(&m_stateLock);
}

std::vector<CVolume*> CVolume::GetChildren()
{
    EnterCriticalSection(&m_stateLock);
    std::vector<CVolume*> copy = m_children;
    LeaveCriticalSection(&m_stateLock);
    return copy;
}

bool CVolume::IsInUse()
{
    if (UseCount > 0 || m_readsInProgress > 0)
        return true;
    if (Status == VOL_STATUS_SECTOR_SCAN || Status == VOL_STATUS_FS_ANALYSIS)
        return true;
    if (QueryThread != INVALID_HANDLE_VALUE && QueryThread != 0)
        return true;
    // A stopped scan's reader and worker may still be winding down on this volume.
    if (IsSectorScanBusy())
        return true;
    return IsThreadRunning(WorkThread);
}
