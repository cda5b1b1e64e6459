// Analysis driver: the work threads of a volume, both passes, the hooks of the readers and the scan, and stopping.
#include "engine/device/CVolume.h"

#include <string.h>
#include <wchar.h>

#include <vector>

#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "engine/base/IEngineQuestions.h"
#include "engine/device/CFileSystem.h"
#include "engine/fs/CFileSystem_FAT.h"
#include "engine/base/ByteReader.h"
#include "engine/fs/CFileSystem_NTFS.h"
#include "engine/found/CFoundItems.h"
#include "engine/base/CLanguages.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/base/CLog.h"
#include "engine/scan/CSectorScan.h"
#include "engine/scan/CAnalyser.h"
#include "engine/base/Messages.h"


namespace
{

// How long a stop waits for the volume's work thread to see the cleared flag.
const DWORD kWorkThreadStopWait = 1000;

// The id the store's "Filesystem" root gets: the id of the walked root directory, so that root
// entries find it as their parent. A FAT12/16 root has no cluster (0) and NTFS's is record 5. A FAT32
// root is named by its first cluster, which is 2 on nearly every volume but is whatever the boot
// sector says; taking 2 regardless would put every root entry of such a volume under a placeholder
// in the lost fragments.
int64_t RootIdFor(uint32_t type, const uint8_t* bootSector)
{
    if (CFileSystem::FamilyOf(type) == FS_FAMILY_NTFS)
        return 5;
    if (PartitionTypeToFileSystem((int)type).Type != FS_TYPE_FAT32)
        return 0;
    uint32_t cluster = Get32(bootSector + 44) & 0x0FFFFFFF;
    if (cluster >= 2 && cluster < 0x0FFFFFF0)
        return cluster;
    return 2;
}

void Post(UINT message, WPARAM wParam)
{
    HWND window = HostMainWindow();
    if (window)
        PostMessageW(window, message, wParam, 0);
}

// A pass's completion, counted on the volume first (see CVolume::FileSystemCompletions).
void PostCompletion(volatile LONG* counter, UINT message, WPARAM wParam)
{
    InterlockedIncrement(counter);
    Post(message, wParam);
}

bool IsCallingThread(HANDLE thread)
{
    return thread && thread != INVALID_HANDLE_VALUE && GetThreadId(thread) == GetCurrentThreadId();
}

// Handles of ended work threads. A caller may still hold the handle it was given, so a handle
// is closed only when a later pass retires its own.
struct CRetiredHandles
{
    CRITICAL_SECTION Lock;
    std::vector<HANDLE> Handles;
    CRetiredHandles() { InitializeCriticalSection(&Lock); }
};

CRetiredHandles& Retired()
{
    static CRetiredHandles retired;
    return retired;
}

void RetireWorkHandle(HANDLE handle)
{
    CRetiredHandles& retired = Retired();
    EnterCriticalSection(&retired.Lock);
    std::vector<HANDLE> kept;
    for (size_t i = 0; i < retired.Handles.size(); i++)
    {
        if (IsThreadRunning(retired.Handles[i]))
            kept.push_back(retired.Handles[i]);
        else
            CloseHandle(retired.Handles[i]);
    }
    if (handle && handle != INVALID_HANDLE_VALUE)
        kept.push_back(handle);
    retired.Handles.swap(kept);
    LeaveCriticalSection(&retired.Lock);
}

// Copies a stored record's name for a log line (the store may change it under us).
void LogFoundName(CFoundItems* store, const CFoundItem* stored)
{
    if (!g_pLog || !store || !stored)
        return;
    wchar_t name[FOUND_ITEM_NAME_MAX + 1];
    name[0] = 0;
    CFoundItem copy;
    if (store->CopyItem(stored, &copy, name, FOUND_ITEM_NAME_MAX + 1))
        g_pLog->AddById(134, name);
}

int SettingValue(int which)
{
    CSettings* settings = HostSettings();
    if (!settings)
        return 0;
    switch (which)
    {
    case 0:
        return settings->ScanSectorsAfterAnalysis;
    case 1:
        return settings->ShowFileNames;
    default:
        return settings->ConfirmScanAbort;
    }
}

void LogDuration(DWORD start)
{
    if (!g_pLog)
        return;
    DWORD elapsed = GetTickCount() - start;
    g_pLog->AddById(135, (int)(elapsed / 60000), (int)((elapsed / 1000) % 60));
}

} // namespace

// --- threads ---------------------------------------------------------------------------------------

void CVolume::EndWorkThread()
{
    // Only the pass whose thread is still recorded clears the record: a later pass may already
    // have put its own thread there. The thread then ends by returning; nothing is terminated.
    HANDLE work = WorkThread;
    if (IsCallingThread(work) || !IsThreadRunning(work))
    {
        if (InterlockedCompareExchangePointer((PVOID volatile*)&WorkThread, INVALID_HANDLE_VALUE, work) == work)
        {
            InterlockedExchange(&Status, VOL_STATUS_READY);
            RetireWorkHandle(work);
        }
    }
}

DWORD WINAPI CVolume::AnalyseDoThreadProc(LPVOID parameter)
{
    CVolume* volume = (CVolume*)parameter;
    try
    {
        volume->Analyse_Do();
    }
    catch (...)
    {
        if (g_pLog)
            g_pLog->AddError(L"pVolume->Analyse_Do.FatalError");
    }
    return 0;
}

DWORD WINAPI CVolume::AnalyseFileSystemThreadProc(LPVOID parameter)
{
    CVolume* volume = (CVolume*)parameter;
    InterlockedExchange(&volume->Status, VOL_STATUS_FS_ANALYSIS);
    try
    {
        // Stopped before this thread had its turn (the user left at once): the walk would set the running
        // flag again and go on as if nobody had asked.
        if (!volume->StoppedSinceStart())
            volume->AnalyseFileSystem();
    }
    catch (...)
    {
        if (g_pLog)
            g_pLog->AddError(L"AnalyseFileSystem.FatalError");
    }
    InterlockedExchange(&volume->Status, VOL_STATUS_READY);
    volume->EndWorkThread();
    return 0;
}

DWORD WINAPI CVolume::AnalyseSectorsThreadProc(LPVOID parameter)
{
    CVolume* volume = (CVolume*)parameter;
    try
    {
        // As for the file-system pass: a scan stopped before this thread had its turn does not start (it would
        // set the running flag and the status again behind the stop).
        if (!volume->StoppedSinceStart())
        {
            InterlockedExchange(&volume->Status, VOL_STATUS_SECTOR_SCAN);
            volume->AnalyseSectors();
        }
    }
    catch (...)
    {
        if (g_pLog)
            g_pLog->AddError(L"AnalyseSectors.FatalError");
    }
    volume->EndWorkThread();
    return 0;
}

static HANDLE StartWorkThread(CVolume* volume, LPTHREAD_START_ROUTINE proc)
{
    HANDLE thread = CreateThread(0, 0, proc, volume, CREATE_SUSPENDED, 0);
    if (!thread)
        return 0;
    SetThreadPriority(thread, THREAD_PRIORITY_LOWEST);
    // Recorded before the thread runs, so it finds itself there.
    volume->WorkThread = thread;
    ResumeThread(thread);
    return thread;
}

HANDLE CVolume::StartFileSystemAnalysis()
{
    if (g_pComputer)
    {
        g_pComputer->CurrentVolume = this;
        g_pComputer->SelectedVolume = this;
    }
    ProgressPosition(0);
    ProgressEnd(TotalClusters);
    InterlockedExchange(&StopsAtStart, StopRequests);
    return StartWorkThread(this, AnalyseFileSystemThreadProc);
}

HANDLE CVolume::StartSectorScan(int mode)
{
    InterlockedExchange(&StopsAtStart, StopRequests);
    ScanMode = (uint32_t)mode;
    ProgressPosition(0);
    ProgressEnd(TotalClusters);
    if (g_pComputer)
        g_pComputer->CurrentVolume = this;
    return StartWorkThread(this, AnalyseSectorsThreadProc);
}

// --- the passes ------------------------------------------------------------------------------------

void CVolume::Analyse_Do()
{
    try
    {
        if (g_pLog)
            g_pLog->AddById(57111, GetDisplayName());
        // Stopped before this thread had its turn: nothing runs, and the end below is told as always.
        if (!StoppedSinceStart() && OpenDrive())
        {
            InterlockedExchange(&Status, VOL_STATUS_FS_ANALYSIS);
            Analyse_Boot();
            AnalyseFileSystem();
            // A pass that was stopped (the flag is cleared) goes no further.
            if (SettingValue(0) == 1 && Status == VOL_STATUS_READY && HostScanRunning() &&
                *HostScanRunning())
            {
                // A lost-partition search before must not turn this scan into one.
                ScanMode = 0;
                AnalyseSectors();
            }
        }
    }
    catch (...)
    {
        if (g_pLog)
            g_pLog->AddError(L"pVolume->Analyse_Do.FatalError");
    }
    // Whatever happened (a device that does not open included), the flag is cleared, the queue
    // lets the volume go and WM_ANALYSIS_FINISHED says so: the next analysis can start.
    try
    {
        if (g_pComputer)
            g_pComputer->AnalysisFinished(this);
        else
            SetHostScanRunning(0);
    }
    catch (...)
    {
        if (g_pLog)
            g_pLog->AddError(L"pVolume->Analyse_Do.FatalError");
    }
    EndWorkThread();
}

void CVolume::AnalyseFileSystem()
{
    InterlockedExchange(&FoldersFound, 0);
    InterlockedExchange(&FilesFound, 0);
    DWORD start = GetTickCount();
    ProgressPosition(0);
    SetHostScanRunning(1);
    InterlockedExchange(&Status, VOL_STATUS_FS_ANALYSIS);
    if (g_pLog)
    {
        // Each pass reports its own failures, however many the last one had.
        g_pLog->ResetErrorBudgets();
        g_pLog->SetStatusText(57211, 0);
        g_pLog->AddById(57212);
    }

    try
    {
        if (FoundItems)
        {
            FoundItems->RemoveAll(this);
            FoundItems->Add(this, 1);
        }
        uint32_t type = FileSystem ? FileSystem->Type : 0;
        int family = CFileSystem::FamilyOf(type);
        CFileSystem* reader = 0;
        if (family == FS_FAMILY_FAT)
            reader = new CFileSystem_FAT(this);
        else if (family == FS_FAMILY_NTFS)
            reader = new CFileSystem_NTFS(this);

        if (reader && FoundItems)
        {
            {
                CFoundItemsLock hold(FoundItems);
                FoundItems->Root->Id = RootIdFor(type, BootSector);
                FoundItems->Root->ParentId = Id;
            }
            FoundItems->Add(FoundItems->Root, 1);
            try
            {
                reader->Load();
            }
            catch (...)
            {
                if (g_pLog)
                    g_pLog->AddError(L"AnalyseFileSystem.FatalError");
            }
            // A reader that gave up before it took the volume's place is still only ours.
            if (FileSystem != reader)
                reader->Release();
        }
        else
        {
            if (reader)
                reader->Release();
            if (g_pLog)
                g_pLog->Add(GetLangString(57214));
        }
    }
    catch (...)
    {
        if (g_pLog)
            g_pLog->AddError(L"AnalyseFileSystem.FatalError");
    }

    FileSystemAnalysisDone();
    LogDuration(start);
    if (g_pLog)
        g_pLog->AddById(136, (int)FoldersFound, (int)FilesFound);
}

void CVolume::FileSystemAnalysisDone()
{
    PostCompletion(&FileSystemCompletions, WM_FS_ANALYSIS_DONE, 0);
    InterlockedExchange(&Status, VOL_STATUS_READY);
}

void CVolume::AnalyseSectors()
{
    InterlockedExchange(&ScanFilesFound, 0);
    InterlockedExchange(&ScanObjects, 0);
    if (g_pComputer)
        g_pComputer->CurrentVolume = this;
    InterlockedExchange(&Status, VOL_STATUS_SECTOR_SCAN);
    if (g_pLog)
    {
        g_pLog->ResetErrorBudgets();
        g_pLog->SetStatusText(57311, 0);
    }
    DWORD start = GetTickCount();
    if (FoundItems)
        FoundItems->ActivateOffsetIndex();
    Post(WM_SECTOR_SCAN_STARTED, (WPARAM)this);
    // The bar's end is what the scan reads, so it reaches its end.
    ProgressEnd(Size > 0 ? Size / VOL_SECTOR_SIZE : TotalSectors);

    int completed = SectorScan ? SectorScan->Run() : 1;
    if (!completed)
    {
        // Stopped: no completion, and the device is left to the reader still winding down. A stop that came
        // before the status above was set found nothing to reset; a scan started since has its own count.
        if (StoppedSinceStart())
            InterlockedExchange(&Status, VOL_STATUS_READY);
        return;
    }

    PostCompletion(&SectorScanCompletions, WM_SECTOR_SCAN_DONE, (WPARAM)this);
    InterlockedExchange(&Status, VOL_STATUS_READY);
    if (g_pLog)
        g_pLog->AddById(136, (int)ScanObjects, (int)ScanFilesFound);
    LogDuration(start);
    Close();
}

// --- hooks -----------------------------------------------------------------------------------------

void CVolume::OnFileSystemItem(CFoundItem* record)
{
    if (!record || !FoundItems)
        return;
    CFoundItem* stored = FoundItems->AddFromWalk(record);
    if (!stored)
        return;
    bool folder;
    {
        CFoundItemsLock hold(FoundItems);
        folder = (stored->Flags & FIF_FOLDER) != 0;
    }
    if (folder)
    {
        InterlockedIncrement(&FoldersFound);
        return;
    }
    InterlockedIncrement(&FilesFound);
    if (SettingValue(1))
        LogFoundName(FoundItems, stored);
}

void CVolume::OnScanHit(CFoundItem* record)
{
    if (!record)
        return;
    int format = record->FormatId;
    if (format == FORMAT_FAT12_BOOT || format == FORMAT_FAT16_BOOT || format == FORMAT_NTFS_BOOT ||
        format == FORMAT_FAT32_BOOT)
    {
        // A boot sector: a partition the drive may have lost from its table. The computer makes
        // its own volume from the record's fields; the record itself is not kept. A FAT32 or NTFS
        // backup copy stands for the partition its main copy starts (or would start).
        record->ParentId = Id;
        int64_t start = record->StartOffset;
        int64_t copySector = 0;
        PlaceFoundBootSector(record->StartOffset, &start, &copySector);
        record->StartOffset = start;
        if (g_pComputer)
            g_pComputer->AddFoundPartition(record, copySector);
        CFoundItem::Free(record);
        return;
    }
    if (ScanMode != 0)
    {
        CFoundItem::Free(record);
        return;
    }
    if (format == FORMAT_NTFS_FILE_RECORD || format == FORMAT_FAT_DIRECTORY)
    {
        // Each kind of structure goes only to the reader that understands it: a FAT directory cluster
        // read as an MFT record (or the other way round) would only add garbage to the store.
        int family = format == FORMAT_NTFS_FILE_RECORD ? FS_FAMILY_NTFS : FS_FAMILY_FAT;
        CFileSystemHold fileSystem(AcquireFileSystem());
        if (fileSystem.Get() && fileSystem->Type != 0 && CFileSystem::FamilyOf(fileSystem->Type) == family)
            fileSystem->ParseAtOffset(record->StartOffset);
        CFoundItem::Free(record);
        return;
    }
    if (format >= FORMAT_FIRST_FILE && FoundItems)
    {
        CFoundItem* stored = 0;
        // The store takes the hit whatever becomes of it (kept, merged or refused).
        int outcome = FoundItems->TakeScanHit(record, &stored);
        if (outcome == SCAN_HIT_MERGED)
            InterlockedIncrement(&ScanObjects);
        else if (outcome == SCAN_HIT_KEPT && SettingValue(1))
            LogFoundName(FoundItems, stored);
        return;
    }
    CFoundItem::Free(record);
}

// --- stopping --------------------------------------------------------------------------------------

int CVolume::Stop(int quiet)
{
    if (SettingValue(2) == 1 && !quiet && g_pComputer)
    {
        CVolume* current = g_pComputer->CurrentVolume;
        LONG status = current ? current->Status : VOL_STATUS_READY;
        if (status == VOL_STATUS_SECTOR_SCAN || status == VOL_STATUS_FS_ANALYSIS)
        {
            // Nobody to ask (a tool, a test): the stop goes ahead as asked.
            IEngineQuestions* questions = HostQuestions();
            if (questions && !questions->ConfirmStopScan(GetLangString(170), GetLangString(157)))
                return 0;
        }
    }

    InterlockedIncrement(&StopRequests);
    if (SectorScan)
        SectorScan->Stop();
    else
        InterlockedExchange(&Status, VOL_STATUS_READY);

    // The work thread ends at its next check of the cleared flag; it is never terminated, since
    // it may hold the store's or the device's lock.
    HANDLE work = WorkThread;
    if (IsThreadRunning(work) && !IsCallingThread(work))
    {
        if (WaitForSingleObject(work, kWorkThreadStopWait) == WAIT_TIMEOUT)
        {
            InterlockedExchange(&Status, VOL_STATUS_READY);
            if (g_pLog)
                g_pLog->AddById(385, GetDisplayName());
        }
    }
    return 1;
}
