// The drive-image writer: 4,096-sector chunks, bad sectors written as zeros, progress and end posted to the dialog.
#include "engine/computer/CImageJob.h"
#include "engine/base/StringIds.h"

#include <string.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "engine/base/CFolderHandle.h"
#include "engine/base/CLog.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CDriveGoneWatch.h"
#include "engine/device/CVolume.h"
#include "engine/base/Messages.h"
#include "engine/recovery/CSystemFolders.h"
#include "engine/recovery/RecoveryPath.h"

static uint32_t ReadVolumeSectors(CVolume* volume, void* buffer, int64_t first, int64_t count)
{
    return volume->ReadSectors(buffer, first, count);
}

uint32_t (*g_pfnImageReadSectors)(CVolume* volume, void* buffer, int64_t first, int64_t count) = ReadVolumeSectors;
BOOL(WINAPI* g_pfnImageWriteFile)(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD written,
                                  LPOVERLAPPED overlapped) = WriteFile;

namespace
{

// Set-aside names tried before the partial image is given up.
const int kMaxPartialNames = 1000;

void Notify(CImageJob* job, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (job->Window)
        PostMessageW(job->Window, message, wParam, lParam);
}

void Fail(CImageJob* job, DWORD error)
{
    InterlockedExchange(&job->Error, error ? (LONG)error : (LONG)ERROR_GEN_FAILURE);
    InterlockedExchange(&job->Running, 0);
    Notify(job, WM_IMAGE_ERROR, 0, (LPARAM)job->Error);
}

// Reads one chunk; a failed read is split down to the sectors that cannot be read, which stay
// zero (a stop ends the splitting) and are listed in unreadable. Returns the bytes read.
uint32_t ReadChunk(CImageJob* job, CVolume* volume, uint8_t* buffer, int64_t first, int64_t count,
                   CUnreadableSectors& unreadable)
{
    CSplitReadOptions split = {g_pfnImageReadSectors, &job->Running, false};
    uint32_t got = volume->ReadSectorsSplit(buffer, first, count, &unreadable, &split);
    if (got == 0)
        LogVolumeError(191, L"Image_Create: Can't read sector: 0x%I64x", first);
    return got;
}

// Sectors of the image: the volume's count, or its size in whole sectors when no count is known.
int64_t SectorsOf(CVolume* volume)
{
    if (volume->TotalSectors > 0)
        return volume->TotalSectors;
    if (volume->Size > 0)
        return (volume->Size + VOL_SECTOR_SIZE - 1) / VOL_SECTOR_SIZE;
    return 0;
}

// A set-aside image never replaces an earlier one: a second try on a dying card may copy less than the first did,
// so the name taken is the first free one of "<name>.partial", "<name> (2).partial", "<name> (3).partial", ...
bool MovePartialAside(const std::wstring& path, std::wstring& partial)
{
    for (int n = 1; n <= kMaxPartialNames; n++)
    {
        partial = path;
        if (n > 1)
        {
            wchar_t tag[24];
            _snwprintf(tag, 23, L" (%d)", n);
            tag[23] = 0;
            partial += tag;
        }
        partial += IMAGE_PARTIAL_SUFFIX;
        if (partial.size() >= IMAGE_PATH_CHARS)
            return false;
        if (MoveFileExW(ToExtendedPath(path).c_str(), ToExtendedPath(partial).c_str(), 0))
            return true;
        DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

// An image that is not whole must not be taken for the drive: the sectors it holds from the drive
// (readable) are kept under a name that says it is partial, or the file goes when it holds none.
void SetPartialImageAside(CImageJob* job, const std::wstring& path, int64_t readable)
{
    std::wstring partial;
    if (readable > 0 && MovePartialAside(path, partial))
    {
        wcscpy(job->PartialPath, partial.c_str());
        LogVolumeLine(0, L"Image_Create: the image is not whole; the %I64d sector(s) copied are kept as '%s'",
                      readable, partial.c_str());
        return;
    }
    if (!DeleteFileW(ToExtendedPath(path).c_str()))
        LogVolumeError(0, L"Image_Create: the partial image '%s' could not be deleted - %s", path.c_str(),
                       CLog::SystemErrorText(GetLastError()).c_str());
}

void RefuseSystemFolder(CImageJob* job, const std::wstring& folder)
{
    LogSystemFolderRefused(folder);
    Fail(job, ERROR_ACCESS_DENIED);
}

} // namespace

CImageJob::CImageJob()
    : Running(0), Window(0), Volume(0), TotalSectors(0), Position(0), StartTick(0), Owner(0), BadSectors(0), Error(0),
      Complete(0)
{
    Path[0] = 0;
    PartialPath[0] = 0;
    StartTime.dwLowDateTime = StartTime.dwHighDateTime = 0;
}

CImageProgress CImageJob::ReadProgress() const
{
    CImageProgress progress;
    progress.Running = Running;
    progress.TotalSectors = AtomicRead64(&TotalSectors);
    progress.Position = AtomicRead64(&Position);
    progress.BadSectors = AtomicRead64(&BadSectors);
    return progress;
}

HANDLE StartImageJob(CImageJob* job)
{
    if (!job || !job->Volume)
        return INVALID_HANDLE_VALUE;
    job->Owner = g_pComputer;
    job->Error = 0;
    job->BadSectors = 0;
    job->Complete = 0;
    job->PartialPath[0] = 0;
    // Set before the thread runs, so a stop asked at once is not overwritten by the thread.
    InterlockedExchange(&job->Running, 1);
    job->Volume->AddUse();
    // The program's own files (the saved log, a crash report) stay off the drive being imaged.
    NoteVolumeRead(job->Volume);
    HANDLE thread = INVALID_HANDLE_VALUE;
    if (g_pComputer)
    {
        thread = g_pComputer->StartImage(job, ImageJobThreadProc);
    }
    else
    {
        HANDLE made = CreateThread(0, 0x400000, ImageJobThreadProc, job, STACK_SIZE_PARAM_IS_A_RESERVATION, 0);
        thread = made ? made : INVALID_HANDLE_VALUE;
    }
    if (thread == INVALID_HANDLE_VALUE || !thread)
    {
        EndVolumeRead(job->Volume);
        job->Volume->ReleaseUse();
        InterlockedExchange(&job->Running, 0);
        return INVALID_HANDLE_VALUE;
    }
    return thread;
}

DWORD WINAPI ImageJobThreadProc(LPVOID param)
{
    CImageJob* job = (CImageJob*)param;
    GetSystemTimeAsFileTime(&job->StartTime);
    job->StartTick = GetTickCount();
    CVolume* volume = job->Volume;
    try
    {
        Image_Create(job, volume);
    }
    catch (...)
    {
        LogVolumeError(0, L"Image_Create except");
        Fail(job, ERROR_GEN_FAILURE);
    }
    if (volume)
    {
        EndVolumeRead(volume);
        volume->ReleaseUse();
    }
    return 0;
}

HRESULT Image_Create(CImageJob* job, CVolume* volume)
{
    if (!job)
        return E_FAIL;
    // A drive image reports its own unreadable sectors, however many earlier jobs had.
    if (g_pLog)
        g_pLog->ResetErrorBudgets();
    if (!volume)
    {
        Fail(job, ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
    job->Path[IMAGE_PATH_CHARS - 1] = 0;
    std::wstring full;
    if (!NormalizeFolder(job->Path, full))
    {
        Fail(job, ERROR_INVALID_NAME);
        return 0;
    }
    full.pop_back();
    // An image written onto the drive it copies would overwrite the very data it is to save.
    std::wstring folder = full.substr(0, full.rfind(L'\\') + 1);
    if (IsOnSourceDrive(volume, folder.c_str()) || IsSourceFile(volume, full))
    {
        LogVolumeError(0, L"Image_Create: the image file '%s' would lie on the drive being imaged", full.c_str());
        LogVolumeLine(0, L"Image_Create: the image file '%s' would lie on the drive being imaged", full.c_str());
        Fail(job, ERROR_ACCESS_DENIED);
        return 0;
    }
    // Nothing written from a drive may land where Windows runs it.
    CSystemFolders systemFolders;
    if (systemFolders.Holds(folder))
    {
        RefuseSystemFolder(job, folder);
        return 0;
    }
    if (!volume->OpenDrive())
    {
        // The dialog would otherwise wait for a notification that never comes.
        Fail(job, GetLastError());
        return E_FAIL;
    }
    // The file is made through its folder's handle: a link that appears in the folder's place or under the file's
    // name after the checks receives nothing.
    CFolderHandle folderHandle;
    DWORD openError = 0;
    if (!folderHandle.OpenChosen(ToExtendedPath(folder), &openError))
    {
        Fail(job, openError == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : openError);
        return 0;
    }
    if (systemFolders.HoldsOpened(folderHandle.FinalPath(), folderHandle.Handle()))
    {
        RefuseSystemFolder(job, folder);
        return 0;
    }
    HANDLE file = folderHandle.OpenFile(full.substr(folder.size()), FOLDER_FILE_REPLACE, GENERIC_READ | GENERIC_WRITE,
                                        0, FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_ARCHIVE, &openError);
    if (file == INVALID_HANDLE_VALUE)
    {
        if (openError == ERROR_FILE_EXISTS)
            LogVolumeError(0, L"Image_Create: '%s' is a link or has other names; the image is not written through it",
                           full.c_str());
        Fail(job, openError);
        return 0;
    }
    // The folder stays held to the end: what is done with the file by its path afterwards (setting a partial image
    // aside) happens in this very folder.

    int64_t total = SectorsOf(volume);
    InterlockedExchange64(&job->TotalSectors, total);
    DWORD writeError = 0;
    bool failed = false;
    bool stopped = false;
    int64_t bad = 0;
    int64_t readable = 0;   // sectors in the file that came from the drive
    CDriveGoneWatch gone;
    try
    {
        std::vector<uint8_t> buffer((size_t)IMAGE_CHUNK_SECTORS * VOL_SECTOR_SIZE);
        for (uint64_t p = 0; p < (uint64_t)total; p += IMAGE_CHUNK_SECTORS)
        {
            InterlockedExchange64(&job->Position, (int64_t)p);
            if (job->Running != 1)
            {
                stopped = true;
                break;
            }
            int64_t chunk = (uint64_t)total - p < IMAGE_CHUNK_SECTORS ? (int64_t)((uint64_t)total - p) : IMAGE_CHUNK_SECTORS;
            CUnreadableSectors unreadable;
            uint32_t got = ReadChunk(job, volume, &buffer[0], (int64_t)p, chunk, unreadable);
            int64_t badHere = unreadable.SectorCount();
            bad += badHere;
            InterlockedExchange64(&job->BadSectors, bad);
            // A drive that was pulled out would otherwise cost every chunk left a failing read.
            if (gone.Note(unreadable, got == 0))
            {
                gone.LogStop(volume);
                writeError = gone.Error();
                failed = true;
                break;
            }
            DWORD bytes = (DWORD)chunk * VOL_SECTOR_SIZE;
            DWORD written = 0;
            BOOL ok = g_pfnImageWriteFile(file, &buffer[0], bytes, &written, 0);
            if (!ok || written != bytes)
            {
                // A full disk or a failing target: the image is not whole, and must not be taken for one.
                writeError = ok ? ERROR_WRITE_FAULT : GetLastError();
                LogVolumeError(192, L"Image_Create: Can't write sector: 0x%I64x", (int64_t)p);
                failed = true;
                break;
            }
            readable += chunk - badHere;
            Notify(job, WM_IMAGE_PROGRESS, 0, 0);
            // A stop that came while a failed read was split left sectors untried, not unreadable:
            // on the last chunk no later turn of the loop would see it.
            if (unreadable.GaveUp && job->Running != 1)
            {
                stopped = true;
                break;
            }
        }
    }
    catch (...)
    {
        LogVolumeError(0, L"Image_Create except");
        writeError = ERROR_NOT_ENOUGH_MEMORY;
        failed = true;
    }
    CloseHandle(file);
    // Zeros in place of every sector are no image of the drive either, nor is an empty file of a
    // drive whose size was never learnt.
    bool nothingRead = readable == 0;
    if (failed || stopped || nothingRead)
        SetPartialImageAside(job, full, readable);
    if (failed)
    {
        Fail(job, writeError);
        return 0;
    }
    if (!stopped && !nothingRead)
        InterlockedExchange(&job->Complete, 1);
    if (bad > 0)
    {
        LogVolumeError(0, L"Image_Create: %I64d unreadable sector(s) written as zeros", bad);
        LogVolumeLine(IDS_LOG_IMAGE_BAD_SECTORS, L"Image_Create: %I64d unreadable sector(s) written as zeros", bad);
    }
    InterlockedExchange(&job->Running, 0);
    Notify(job, WM_IMAGE_DONE, (WPARAM)(bad > 0xFFFFFFFFLL ? 0xFFFFFFFFu : (uint32_t)bad), 0);
    return 0;
}
