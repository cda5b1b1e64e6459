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
#include "engine/device/CReadScope.h"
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
BOOL(WINAPI* g_pfnImageMoveFileExW)(LPCWSTR from, LPCWSTR to, DWORD flags) = MoveFileExW;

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

// Sectors a chunk that spent its read budget makes the copy jump at most: a scratch of any length is
// left behind in a few chunks, and the healthy sectors jumped over past its end are few.
const int64_t kMaxSkipSectors = 128 * IMAGE_CHUNK_SECTORS;
// A set-aside that the system refuses for a moment (a scanner reading the new file) is tried again.
const int kMoveTries = 5;
const DWORD kMoveRetryMs = 200;
// The longest name one part of a path may have.
const size_t kMaxNameChars = 255;

// Reads one chunk; a failed read is split down to the sectors that cannot be read, which stay
// zero and are listed in unreadable. The chunk's reads share one budget and hear the job's stop.
uint32_t ReadChunk(CImageJob* job, CVolume* volume, uint8_t* buffer, int64_t first, int64_t count,
                   CUnreadableSectors& unreadable)
{
    CReadScope scope(&job->Running);
    CSplitReadOptions split = {g_pfnImageReadSectors, 0, false};
    uint32_t got = volume->ReadSectorsSplit(buffer, first, count, &unreadable, &split);
    if (got == 0 && unreadable.UntriedCount() < count)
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

// One copy of a drive into its image file.
struct CImageCopy
{
    CImageJob* Job;
    CVolume* Volume;
    HANDLE File;
    std::vector<uint8_t> Buffer;
    int64_t Tried;       // sectors a read was tried for
    int64_t Bad;         // of them, those that could not be read (zeros in the file)
    int64_t Readable;    // sectors in the file that came from the drive
    int64_t End;         // one past the last sector read from the drive and written
    DWORD Error;         // the system error that ends the copy (a write, a gone drive)
    bool Failed;
    bool Stopped;
    CDriveGoneWatch Gone;
};

bool WriteChunk(CImageCopy& copy, int64_t first, int64_t count)
{
    LARGE_INTEGER at;
    at.QuadPart = first * VOL_SECTOR_SIZE;
    DWORD bytes = (DWORD)count * VOL_SECTOR_SIZE;
    DWORD written = 0;
    // Chunks come out of order once the copy has jumped over a damaged area.
    if (!SetFilePointerEx(copy.File, at, 0, FILE_BEGIN))
    {
        copy.Error = GetLastError();
        return false;
    }
    BOOL ok = g_pfnImageWriteFile(copy.File, &copy.Buffer[0], bytes, &written, 0);
    if (ok && written == bytes)
        return true;
    // A full disk or a failing target: the image is not whole, and must not be taken for one.
    copy.Error = ok ? ERROR_WRITE_FAULT : GetLastError();
    return false;
}

// Copies [first, first + count) chunk by chunk. With skipped given, a chunk that spent its read budget
// (a damaged area) makes the copy jump ahead, twice as far each time until a chunk reads well again, and
// the sectors jumped over are listed there, to be copied once everything else is: the healthy sectors
// past a long scratch are copied within minutes, before a dying drive may give up. False once the copy
// is to end (a stop, a write that failed, the drive gone).
bool CopyRange(CImageCopy& copy, int64_t first, int64_t count, std::vector<CUnreadableRun>* skipped)
{
    CImageJob* job = copy.Job;
    const int64_t end = first + count;
    int64_t skip = 0;
    for (int64_t p = first; p < end;)
    {
        InterlockedExchange64(&job->Position, copy.Tried);
        if (job->Running != 1)
        {
            copy.Stopped = true;
            return false;
        }
        int64_t chunk = end - p < IMAGE_CHUNK_SECTORS ? end - p : IMAGE_CHUNK_SECTORS;
        CUnreadableSectors unreadable;
        ReadChunk(job, copy.Volume, &copy.Buffer[0], p, chunk, unreadable);
        const int64_t untried = unreadable.UntriedCount();
        // A chunk no read was tried for (a stop, a drive gone) has nothing to write: it ends the copy below.
        if (untried < chunk && !WriteChunk(copy, p, chunk))
        {
            LogVolumeError(192, L"Image_Create: Can't write sector: 0x%I64x", p);
            copy.Failed = true;
            return false;
        }
        copy.Tried += chunk - untried;
        copy.Bad += unreadable.TriedCount();
        copy.Readable += chunk - unreadable.SectorCount();
        // The last sector of the chunk that came from the drive.
        std::vector<CUnreadableRun> read = SectorsOutside(unreadable.Runs(), p, chunk);
        if (!read.empty() && read.back().First + read.back().Count > copy.End)
            copy.End = read.back().First + read.back().Count;
        InterlockedExchange64(&job->BadSectors, copy.Bad);
        Notify(job, WM_IMAGE_PROGRESS, 0, 0);
        // A drive that was pulled out would otherwise cost every chunk left its silence.
        if (copy.Gone.Note(unreadable))
        {
            copy.Gone.LogStop(copy.Volume);
            copy.Error = copy.Gone.Error();
            copy.Failed = true;
            return false;
        }
        // Sectors left untried by a stop inside the chunk: the last chunk too leaves the image partial.
        if (untried > 0)
        {
            copy.Stopped = true;
            return false;
        }
        p += chunk;
        if (!unreadable.GaveUp)
        {
            skip = 0;
            continue;
        }
        if (!skipped || p >= end)
            continue;
        skip = skip ? (skip * 2 < kMaxSkipSectors ? skip * 2 : kMaxSkipSectors) : IMAGE_CHUNK_SECTORS;
        CUnreadableRun jumped = {p, end - p < skip ? end - p : skip};
        skipped->push_back(jumped);
        p += jumped.Count;
    }
    return true;
}

// A name for the set-aside image: path with tag and ".partial" added, the file's own name cut as
// far as needed for the whole name part to fit. Empty when nothing of the name would be left.
std::wstring PartialName(const std::wstring& path, const wchar_t* tag)
{
    std::wstring suffix = std::wstring(tag) + IMAGE_PARTIAL_SUFFIX;
    size_t slash = path.find_last_of(L"\\/");
    size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    std::wstring folder = path.substr(0, nameStart);
    std::wstring name = path.substr(nameStart);
    size_t room = kMaxNameChars;
    if (IMAGE_PATH_CHARS - 1 < folder.size() + kMaxNameChars)
        room = IMAGE_PATH_CHARS - 1 > folder.size() ? IMAGE_PATH_CHARS - 1 - folder.size() : 0;
    if (room <= suffix.size())
        return std::wstring();
    if (name.size() + suffix.size() > room)
        name.resize(room - suffix.size());
    return folder + name + suffix;
}

// Renames the image to partial; false with the system's reason in *error when it cannot be done.
// A refusal of the moment (a scanner holding the new file) is waited out a little.
bool MoveImage(const std::wstring& from, const std::wstring& to, DWORD* error)
{
    for (int attempt = 0; attempt < kMoveTries; attempt++)
    {
        if (g_pfnImageMoveFileExW(ToExtendedPath(from).c_str(), ToExtendedPath(to).c_str(), 0))
            return true;
        *error = GetLastError();
        if (*error != ERROR_SHARING_VIOLATION && *error != ERROR_ACCESS_DENIED && *error != ERROR_LOCK_VIOLATION)
            return false;
        Sleep(kMoveRetryMs);
    }
    return false;
}

// A set-aside image never replaces an earlier one: a second try on a dying card may copy less than the first did,
// so the name taken is the first free one of "<name>.partial", "<name> (2).partial", "<name> (3).partial", ...
// (the name cut short when that part of the path would be too long), then one marked with the time.
bool MovePartialAside(const std::wstring& path, std::wstring& partial, DWORD* error)
{
    *error = ERROR_ALREADY_EXISTS;
    for (int n = 1; n <= kMaxPartialNames + 1; n++)
    {
        wchar_t tag[48];
        tag[0] = 0;
        if (n > kMaxPartialNames)
        {
            SYSTEMTIME now;
            GetLocalTime(&now);
            _snwprintf(tag, 47, L" (%04u-%02u-%02u %02u%02u%02u)", now.wYear, now.wMonth, now.wDay, now.wHour,
                       now.wMinute, now.wSecond);
        }
        else if (n > 1)
        {
            _snwprintf(tag, 47, L" (%d)", n);
        }
        tag[47] = 0;
        partial = PartialName(path, tag);
        if (partial.empty())
        {
            *error = ERROR_FILENAME_EXCED_RANGE;
            return false;
        }
        if (MoveImage(path, partial, error))
            return true;
        if (*error != ERROR_ALREADY_EXISTS && *error != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

// An image that is not whole must not be taken for the drive. The sectors it holds from the drive
// (readable) are kept under a name that says it is partial, or, when no such name can be had, under
// its own name, and the log says where; a file that holds nothing from the drive goes.
void SetPartialImageAside(CImageJob* job, const std::wstring& path, int64_t readable)
{
    if (readable <= 0)
    {
        if (!DeleteFileW(ToExtendedPath(path).c_str()))
            LogVolumeError(0, L"Image_Create: the empty image '%s' could not be deleted - %s", path.c_str(),
                           CLog::SystemErrorText(GetLastError()).c_str());
        return;
    }
    std::wstring partial;
    DWORD error = 0;
    if (MovePartialAside(path, partial, &error))
    {
        wcscpy(job->PartialPath, partial.c_str());
        LogVolumeLine(IDS_LOG_IMAGE_KEPT,
                      L"Image_Create: the image is not complete; the %I64d sector(s) read from the drive are kept as '%s'",
                      readable, partial.c_str());
        return;
    }
    // The copy of a dying drive may be the last one there will be: it is never deleted.
    wcscpy(job->PartialPath, path.c_str());
    std::wstring reason = CLog::SystemErrorText(error);
    LogVolumeLine(IDS_LOG_IMAGE_KEPT_IN_PLACE,
                  L"Image_Create: the image is not complete and could not be renamed (%s); it stays as '%s'",
                  reason.c_str(), path.c_str());
}

void RefuseSystemFolder(CImageJob* job, const std::wstring& folder)
{
    LogSystemFolderRefused(folder);
    Fail(job, ERROR_ACCESS_DENIED);
}

} // namespace

CImageJob::CImageJob()
    : Running(0), Window(0), Volume(0), TotalSectors(0), Position(0), StartTick(0), Owner(0), BadSectors(0), Error(0),
      Complete(0), UntriedSectors(0)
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
    job->UntriedSectors = 0;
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
    CImageCopy copy;
    copy.Job = job;
    copy.Volume = volume;
    copy.File = file;
    copy.Tried = copy.Bad = copy.Readable = copy.End = 0;
    copy.Error = 0;
    copy.Failed = copy.Stopped = false;
    try
    {
        copy.Buffer.assign((size_t)IMAGE_CHUNK_SECTORS * VOL_SECTOR_SIZE, 0);
        std::vector<CUnreadableRun> skipped;
        bool going = CopyRange(copy, 0, total, &skipped);
        // Then the sectors jumped over, each chunk with its own budget once more.
        for (size_t i = 0; going && i < skipped.size(); i++)
            going = CopyRange(copy, skipped[i].First, skipped[i].Count, 0);
    }
    catch (...)
    {
        LogVolumeError(0, L"Image_Create except");
        copy.Error = ERROR_NOT_ENOUGH_MEMORY;
        copy.Failed = true;
    }
    const int64_t neverTried = total - copy.Tried;
    // Zeros in place of every sector are no image of the drive either, nor is an empty file of a
    // drive whose size was never learnt; nor is one with sectors that were never tried.
    bool whole = !copy.Failed && !copy.Stopped && neverTried == 0 && copy.Readable > 0;
    if (!whole && copy.Readable > 0)
    {
        // What comes after the last sector read was never read: the file ends there.
        LARGE_INTEGER end;
        end.QuadPart = copy.End * VOL_SECTOR_SIZE;
        if (!SetFilePointerEx(file, end, 0, FILE_BEGIN) || !SetEndOfFile(file))
            LogVolumeError(0, L"Image_Create: the partial image could not be cut at its last sector read - %s",
                           CLog::SystemErrorText(GetLastError()).c_str());
    }
    CloseHandle(file);
    InterlockedExchange64(&job->UntriedSectors, neverTried);
    int64_t bad = copy.Bad;
    if (bad > 0)
    {
        LogVolumeError(0, L"Image_Create: %I64d unreadable sector(s) written as zeros", bad);
        LogVolumeLine(IDS_LOG_IMAGE_BAD_SECTORS, L"Image_Create: %I64d unreadable sector(s) written as zeros", bad);
    }
    if (neverTried > 0 && total > 0)
        LogVolumeLine(IDS_LOG_IMAGE_UNTRIED, L"Image_Create: %I64d sector(s) were never read, so the image is not complete",
                      neverTried);
    if (!whole)
        SetPartialImageAside(job, full, copy.Readable);
    if (copy.Failed)
    {
        Fail(job, copy.Error);
        return 0;
    }
    if (whole)
        InterlockedExchange(&job->Complete, 1);
    InterlockedExchange(&job->Running, 0);
    Notify(job, WM_IMAGE_DONE, (WPARAM)(bad > 0xFFFFFFFFLL ? 0xFFFFFFFFu : (uint32_t)bad), 0);
    return 0;
}
