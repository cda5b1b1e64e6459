// The recovery job: size settlement, folder paths under the target, the 2 MiB copy loop and file times.
#include "engine/recovery/CRecovery.h"
#include "engine/base/StringIds.h"

#include <string.h>
#include <wchar.h>

#include "engine/base/Atomic64.h"
#include "engine/base/CLog.h"
#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "engine/device/CFileSystem.h"
#include "engine/device/CReadScope.h"
#include "engine/found/CFoundItems.h"
#include "engine/device/IVolumeOwner.h"
#include "engine/scan/CSignatureList.h"
#include "engine/device/CVolume.h"
#include "engine/recovery/IRecoveryQuestions.h"
#include "engine/recovery/ProbableSize.h"
#include "engine/base/Messages.h"
#include "engine/recovery/CSystemFolders.h"
#include "engine/recovery/RecoveryPath.h"

BOOL(WINAPI* g_pfnRecoveryWriteFile)(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD written,
                                     LPOVERLAPPED overlapped) = WriteFile;
HANDLE(WINAPI* g_pfnRecoveryCreateFileW)(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                         DWORD disposition, DWORD attributes, HANDLE model) = CreateFileW;
int (*g_pfnRecoveryCreateFolderPath)(const wchar_t* path, DWORD* error) = CreateFolderPath;
BOOL(WINAPI* g_pfnRecoveryGetDiskFreeSpaceExW)(LPCWSTR folder, PULARGE_INTEGER available, PULARGE_INTEGER total,
                                               PULARGE_INTEGER free) = GetDiskFreeSpaceExW;

namespace
{

// How the size of an item was settled.
enum
{
    SETTLE_OK = 0,       // the copy's size is usable
    SETTLE_NONE = 1,     // no size could be had
    SETTLE_SKIP = 2,     // the user chose "Skip File"
    SETTLE_CANCEL = 3    // the user chose Cancel
};

const int64_t kSector = 512;
// A user who keeps choosing folders on the source drive is asked this many times at most.
const int kMaxTargetQuestions = 64;
// Distinct names tried for one file before giving up ("name (2).ext" ... ).
const int kMaxDistinctNames = 10000;

bool IsZeroTime(const FILETIME& t)
{
    return t.dwLowDateTime == 0 && t.dwHighDateTime == 0;
}

const FILETIME* TimeOrNull(const FILETIME& t)
{
    return IsZeroTime(t) ? 0 : &t;
}

// The folder path from the store ("C:\a\b\", "\a\", "lost_folder_7\") as safe components, with
// the drive prefix or the leading backslash dropped.
std::vector<std::wstring> SafeComponents(const std::wstring& folderPath)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    if (folderPath.size() >= 2 && folderPath[1] == L':')
        start = 2;
    size_t pos = start;
    while (pos <= folderPath.size())
    {
        size_t slash = folderPath.find(L'\\', pos);
        if (slash == std::wstring::npos)
            slash = folderPath.size();
        if (slash > pos)
            parts.push_back(MakeSafeComponent(folderPath.substr(pos, slash - pos).c_str()));
        pos = slash + 1;
    }
    return parts;
}

// An error line of the copy loop: the failure's own text, where in which file it happened, and why.
void LogCopyError(UINT kind, const std::wstring& failure, const std::wstring& path, int64_t offset,
                  const std::wstring& why = std::wstring())
{
    std::wstring line = failure + L" - " + FormatLangText(IDS_LOG_FILE_AT_OFFSET, L"file '%s', offset %I64d", path.c_str(), offset);
    if (!why.empty())
        line += L" - " + why;
    LogVolumeErrorText(kind, line);
}

bool IsTargetFull(DWORD error)
{
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

// True when the drive of folder has less room than bytes (false when it cannot say).
bool HasNoRoomFor(const std::wstring& folder, uint64_t bytes)
{
    ULARGE_INTEGER available;
    available.QuadPart = 0;
    return g_pfnRecoveryGetDiskFreeSpaceExW(folder.c_str(), &available, 0, 0) && available.QuadPart < bytes;
}

} // namespace

std::wstring RecoveryCountsText(const CRecoveryCounts& counts)
{
    return FormatLangText(IDS_RECOVERY_COUNTS, L"Files recovered whole: %d, partly: %d, not recovered: %d.",
                          counts.Whole, counts.Partial, counts.NotWritten);
}

namespace
{
struct CReasonText
{
    int Reason;
    UINT Id;
    const wchar_t* BuiltIn;
};

const CReasonText kReasonTexts[] = {
    {RECOVERY_STOP_ABORTED, IDS_RECOVERY_STOP_ABORTED, L"The recovery was stopped before all files were done."},
    {RECOVERY_STOP_REFUSED, IDS_RECOVERY_STOP_REFUSED,
     L"Nothing was recovered: the target folder is on the drive the files come from."},
    {RECOVERY_STOP_TARGET_FULL, IDS_RECOVERY_STOP_TARGET_FULL, L"The recovery stopped: the target drive is full."},
    {RECOVERY_STOP_SOURCE_UNREADABLE, IDS_RECOVERY_STOP_UNREADABLE,
     L"The files could not be read from the source drive."},
};

const CReasonText* FindReasonText(int reason)
{
    for (size_t i = 0; i < sizeof(kReasonTexts) / sizeof(kReasonTexts[0]); i++)
        if (kReasonTexts[i].Reason == reason)
            return &kReasonTexts[i];
    return 0;
}
} // namespace

std::wstring RecoveryReasonText(int reason)
{
    const CReasonText* text = FindReasonText(reason);
    return text ? FormatLangText(text->Id, text->BuiltIn) : std::wstring();
}

int CheckTargetDrive(wchar_t* folder, int capacity, CVolume* source, IRecoveryQuestions* questions)
{
    if (!folder || capacity <= 0)
        return 0;
    for (int asked = 0; IsOnSourceDrive(source, folder); asked++)
    {
        if (!questions || asked >= kMaxTargetQuestions)
        {
            LogVolumeError(0, L"The target folder '%s' is on the drive being recovered; nothing is written there.", folder);
            return 0;
        }
        if (!questions->ChooseOtherTarget(folder, capacity))
            return 0;
        folder[capacity - 1] = 0;
    }
    return 1;
}

CRecovery::CRecovery()
    : SizeMode(0), FixedSize(-1), Running(0), Current(0), TotalSize(0), Recovered(0), Partial(0), Progress(0),
      Volume(0), Thread(INVALID_HANDLE_VALUE), Questions(0), DriveGone(0), m_folder(0), m_tryOpen(false),
      m_refused(false), m_stopReason(RECOVERY_STOP_NONE), m_unreadable(0), m_fileItems(0)
{
    InitializeCriticalSection(&m_lock);
    m_itemName[0] = 0;
}

CRecovery::~CRecovery()
{
    Cancel();
    Wait();
    if (Thread != INVALID_HANDLE_VALUE && Thread)
        CloseHandle(Thread);
    DeleteCriticalSection(&m_lock);
}

void CRecovery::Cancel()
{
    InterlockedExchange(&Running, 0);
}

void CRecovery::Stop(int reason)
{
    SetStopReason(reason);
    Cancel();
}

void CRecovery::SetStopReason(int reason)
{
    InterlockedCompareExchange(&m_stopReason, reason, RECOVERY_STOP_NONE);
}

CRecoveryCounts CRecovery::GetCounts()
{
    CRecoveryCounts counts = {};
    counts.Files = m_fileItems;
    EnterCriticalSection(&m_lock);
    for (size_t i = 0; i < m_results.size(); i++)
    {
        if (m_results[i].Outcome == RECOVERY_DONE)
            counts.Whole++;
        else if (m_results[i].Outcome == RECOVERY_PARTIAL)
            counts.Partial++;
    }
    LeaveCriticalSection(&m_lock);
    counts.NotWritten = counts.Files - counts.Whole - counts.Partial;
    if (counts.NotWritten < 0)
        counts.NotWritten = 0;
    counts.Reason = (int)m_stopReason;
    return counts;
}

// The end of a recover job in the log, in the words the progress dialog uses.
void CRecovery::LogOutcome()
{
    CRecoveryCounts counts = GetCounts();
    if (g_pLog)
        g_pLog->Add(RecoveryCountsText(counts).c_str());
    // An abort has its own line already.
    const CReasonText* reason = FindReasonText(counts.Reason);
    if (reason && counts.Reason != RECOVERY_STOP_ABORTED)
        LogVolumeErrorText(reason->Id, RecoveryReasonText(counts.Reason));
}

void CRecovery::Wait()
{
    if (Thread != INVALID_HANDLE_VALUE && Thread)
        WaitForSingleObject(Thread, INFINITE);
}

int64_t CRecovery::ComputeTotalSize()
{
    int64_t total = 0;
    for (int i = 0; i < Files.GetCount(); i++)
    {
        CFoundItem* item = Files.GetAt(i);
        if (item)
            total += item->Size;
    }
    // The progress dialog reads it on its own thread.
    AtomicWrite64(&TotalSize, total);
    return total;
}

int64_t CRecovery::GetTotalSize() const
{
    return AtomicRead64(&TotalSize);
}

std::wstring CRecovery::GetTargetPath()
{
    EnterCriticalSection(&m_lock);
    std::wstring path = m_targetPath;
    LeaveCriticalSection(&m_lock);
    return path;
}

void CRecovery::SetTargetPath(const std::wstring& path)
{
    EnterCriticalSection(&m_lock);
    m_targetPath = path;
    LeaveCriticalSection(&m_lock);
}

std::vector<CRecoveryResult> CRecovery::GetResults()
{
    EnterCriticalSection(&m_lock);
    std::vector<CRecoveryResult> results = m_results;
    LeaveCriticalSection(&m_lock);
    return results;
}

void CRecovery::AddResult(const CRecoveryResult& result)
{
    EnterCriticalSection(&m_lock);
    m_results.push_back(result);
    LeaveCriticalSection(&m_lock);
}

HANDLE CRecovery::Start(CVolume* volume)
{
    if (!HostSettings())
        return INVALID_HANDLE_VALUE;
    InterlockedExchange(&Recovered, 0);
    InterlockedExchange(&Partial, 0);
    return StartJob(volume, false, HostSettings()->TargetFolder, CSettings::TEXT_CHARS);
}

HANDLE CRecovery::StartJob(CVolume* volume, bool tryOpen, wchar_t* folder, int folderCapacity)
{
    // The copy buffer and the plan belong to one job at a time.
    if (IsThreadRunning(Thread))
        return INVALID_HANDLE_VALUE;
    if (Thread != INVALID_HANDLE_VALUE && Thread)
        CloseHandle(Thread);
    Thread = INVALID_HANDLE_VALUE;

    if (!volume && g_pVolumeOwner)
        volume = g_pVolumeOwner->GetCurrentVolume();
    Volume = volume;
    m_tryOpen = tryOpen;
    m_folder = folder;
    ComputeTotalSize();
    InterlockedExchange(&Current, 0);
    InterlockedExchange(&Progress, 0);
    EnterCriticalSection(&m_lock);
    m_results.clear();
    m_targetPath.clear();
    LeaveCriticalSection(&m_lock);
    m_folders.clear();
    m_system.reset();
    m_refusedTarget.clear();
    CloseTarget();
    m_gone.Reset();
    InterlockedExchange(&DriveGone, 0);
    InterlockedExchange(&m_stopReason, RECOVERY_STOP_NONE);
    InterlockedExchange(&m_unreadable, 0);
    m_fileItems = 0;
    {
        CFoundItems* store = Volume ? Volume->FoundItems : 0;
        CFoundItemsLock lock(store);
        for (int i = 0; i < Files.GetCount(); i++)
        {
            CFoundItem* item = Files.GetAt(i);
            if (item && !(item->Flags & (FIF_FOLDER | FIF_VOLUME)))
                m_fileItems++;
        }
    }
    // A new job reports its own failures, however many the last one had.
    if (g_pLog)
        g_pLog->ResetErrorBudgets();

    // Both questions are asked here, on the caller's (user-interface) thread: the warning before
    // the first file, and the size of every open scan find in list order, so that an answer kept
    // for a format or for all files applies to the finds after it exactly as during the copy.
    m_refused = !CheckTargetDrive(folder, folderCapacity, Volume, Questions);
    m_jobFolder = folder;
    m_plan.assign((size_t)Files.GetCount(), CPlanned());
    for (int i = 0; !m_refused && i < Files.GetCount(); i++)
    {
        m_plan[(size_t)i].Settle = SETTLE_OK;
        m_plan[(size_t)i].Size = -1;
        CFoundItem* item = Files.GetAt(i);
        if (!item || !Volume || !(item->Flags & FIF_SIZE_BY_NEXT))
            continue;
        CFoundItemReader copy;
        wchar_t name[FOUND_ITEM_NAME_MAX + 1];
        if (!Volume->FoundItems || !Volume->FoundItems->CopyItem(item, &copy, name, FOUND_ITEM_NAME_MAX + 1))
            copy.Attach(Volume, item);
        copy.Volume = Volume;
        copy.Position = 0;
        m_plan[(size_t)i].Settle = SettleSize(copy, true);
        m_plan[(size_t)i].Size = copy.Size;
    }

    if (m_buffer.size() != RECOVERY_CHUNK_BYTES)
        m_buffer.assign(RECOVERY_CHUNK_BYTES, 0);
    InterlockedExchange(&Running, 1);
    // The volume list keeps a volume in use through a rebuild, and its store keeps the listed
    // records through a new analysis of it.
    if (Volume)
    {
        Volume->AddUse();
        if (Volume->FoundItems)
            Volume->FoundItems->HoldRecords();
        // The program's own files (the saved log, a crash report) stay off the drive the job reads.
        NoteVolumeRead(Volume);
    }
    HANDLE thread = CreateThread(0, 0, ThreadProc, this, 0, 0);
    if (!thread)
    {
        if (Volume)
            ReleaseVolume(Volume);
        InterlockedExchange(&Running, 0);
        return INVALID_HANDLE_VALUE;
    }
    Thread = thread;
    return thread;
}

DWORD WINAPI CRecovery::ThreadProc(LPVOID job)
{
    CRecovery* self = (CRecovery*)job;
    CVolume* volume = self->Volume;
    try
    {
        self->RunJob();
    }
    catch (...)
    {
        LogVolumeError(0, L"Recovery_Thread.except0");
    }
    // The target stays held only while the job writes into it.
    self->CloseTarget();
    if (volume)
        ReleaseVolume(volume);
    return 0;
}

void CRecovery::ReleaseVolume(CVolume* volume)
{
    EndVolumeRead(volume);
    if (volume->FoundItems)
        volume->FoundItems->ReleaseRecords();
    volume->ReleaseUse();
}

void CRecovery::RunJob()
{
    if (m_refused)
    {
        SetStopReason(RECOVERY_STOP_REFUSED);
        if (!m_tryOpen)
        {
            LogVolumeLine(214, L"Recovery completed.");
            LogOutcome();
        }
        return;
    }
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
    bool abortTold = false;
    for (LONG i = 0; i < (LONG)Files.GetCount(); i = InterlockedIncrement(&Current))
    {
        // The drive is gone: the files left would each cost failing reads for nothing.
        if (DriveGone)
        {
            SetStopReason(RECOVERY_STOP_SOURCE_UNREADABLE);
            break;
        }
        if (!Running)
        {
            // A job that stopped itself (a full target) has given its reason already.
            SetStopReason(RECOVERY_STOP_ABORTED);
            if (m_stopReason == RECOVERY_STOP_ABORTED)
                LogVolumeLine(213, L"Recovery aborted.");
            abortTold = true;
            if (m_tryOpen)
                return;
            break;
        }
        CRecoveryResult result;
        CFoundItem* item = Files.GetAt((int)i);
        const CPlanned* plan = (size_t)i < m_plan.size() ? &m_plan[(size_t)i] : 0;
        try
        {
            RecoverItem(item, m_jobFolder.c_str(), plan, result);
        }
        catch (...)
        {
            LogVolumeError(0, L"Recovery_Thread.RecoveryCycle.except1");
        }
    }
    // A stop during the last file is told as one during any other: the drive gone, or an abort
    // that left the file in hand unfinished.
    if (DriveGone)
        SetStopReason(RECOVERY_STOP_SOURCE_UNREADABLE);
    if (m_stopReason == RECOVERY_STOP_ABORTED && !abortTold)
    {
        LogVolumeLine(213, L"Recovery aborted.");
        if (m_tryOpen)
            return;
    }
    CRecoveryCounts counts = GetCounts();
    if (counts.Whole + counts.Partial == 0 && m_unreadable > 0)
        SetStopReason(RECOVERY_STOP_SOURCE_UNREADABLE);
    if (m_tryOpen)
    {
        AfterLastFile();
        return;
    }
    LogVolumeLine(214, L"Recovery completed.");
    LogOutcome();
}

int CRecovery::RecoverFile(CFoundItem* item, const wchar_t* folder)
{
    if (!Volume && g_pVolumeOwner)
        Volume = g_pVolumeOwner->GetCurrentVolume();
    if (m_buffer.size() != RECOVERY_CHUNK_BYTES)
        m_buffer.assign(RECOVERY_CHUNK_BYTES, 0);
    if (!folder && HostSettings())
        folder = HostSettings()->TargetFolder;
    // A call on its own is a job of one file; inside a running job it honours that job's stop.
    bool alone = !IsThreadRunning(Thread);
    if (alone)
    {
        InterlockedExchange(&Running, 1);
        m_gone.Reset();
        InterlockedExchange(&DriveGone, 0);
    }
    if (alone)
    {
        // A file on its own reads the system folders as they are now.
        m_system.reset();
        m_refusedTarget.clear();
    }
    CRecoveryResult result;
    int written = RecoverItem(item, folder, 0, result);
    if (alone)
    {
        CloseTarget();
        InterlockedExchange(&Running, 0);
    }
    return written;
}

int CRecovery::RecoverItem(CFoundItem* item, const wchar_t* folder, const CPlanned* plan, CRecoveryResult& result)
{
    result = CRecoveryResult();
    result.Outcome = RECOVERY_FAILED;
    result.Expected = -1;
    result.Written = result.Saved = result.BadSectors = 0;
    if (!item || !Volume)
        return 0;

    CFoundItemReader& copy = m_item;
    if (!Volume->FoundItems || !Volume->FoundItems->CopyItem(item, &copy, m_itemName, FOUND_ITEM_NAME_MAX + 1))
    {
        copy.Attach(Volume, item);
        copy.Name = 0;
    }
    copy.Volume = Volume;
    copy.Position = 0;
    result.Name = copy.Name ? copy.Name : L"";
    // Folders, roots and volume nodes hold no bytes of their own.
    if (copy.Flags & (FIF_FOLDER | FIF_VOLUME))
    {
        result.Outcome = RECOVERY_SKIPPED;
        AddResult(result);
        return 0;
    }
    std::wstring target;
    if (!folder || !NormalizeFolder(folder, target))
    {
        LogVolumeError(210, L"Can't create folder: %s", folder ? folder : L"");
        AddResult(result);
        return 0;
    }
    // The user settled this at the start; a folder that still (or again) lies on the source is
    // never written into.
    if (IsOnSourceDrive(Volume, target.c_str()))
    {
        LogVolumeError(0, L"The target folder '%s' is on the drive being recovered; nothing is written there.",
                       target.c_str());
        result.Outcome = RECOVERY_REFUSED;
        AddResult(result);
        return 0;
    }

    int settle = SETTLE_OK;
    if (plan && (copy.Flags & FIF_SIZE_BY_NEXT))
    {
        settle = plan->Settle;
        copy.Size = plan->Size;
    }
    else if (copy.Flags & FIF_SIZE_BY_NEXT)
    {
        settle = SettleSize(copy, true);
    }
    const wchar_t* shownName = copy.Name ? copy.Name : L"";
    if (settle == SETTLE_CANCEL)
    {
        LogVolumeError(203, L"FileRecovery: File '%s' recovery cancelled", shownName);
        result.Outcome = RECOVERY_SKIPPED;
        AddResult(result);
        return 0;
    }
    if (settle != SETTLE_OK || copy.Size < 0)
    {
        LogVolumeError(202, L"FileRecovery: File '%s' recovery skipped", shownName);
        result.Outcome = RECOVERY_SKIPPED;
        AddResult(result);
        return 0;
    }
    result.Expected = copy.Size;

    int opened = OpenTarget(target);
    if (opened != RECOVERY_DONE)
    {
        result.Outcome = opened;
        AddResult(result);
        return 0;
    }
    std::vector<CFolderHandle> chain;
    std::wstring directory;
    if (!MakeItemDirectory(target, copy, chain, directory))
    {
        AddResult(result);
        return 0;
    }
    const CFolderHandle& folderHandle = chain.empty() ? m_target : chain.back();
    std::wstring name;
    if (copy.Name && copy.Name[0])
    {
        name = MakeSafeComponent(copy.Name);
    }
    else
    {
        wchar_t made[64];
        _snwprintf(made, 63, L"lost_file_%I64d", copy.StartOffset);
        made[63] = 0;
        name = made;
    }
    std::wstring itemPath = Volume->FoundItems ? Volume->FoundItems->GetFolderPath(&copy) : std::wstring();
    LogVolumeLine(201, L"FileRecovery: Recovering file: %s [from '%s' to '%s']", shownName, itemPath.c_str(),
                  directory.c_str());

    FileRecovery(copy, target, folderHandle, directory, name, result);
    AddResult(result);
    if (result.Outcome == RECOVERY_DONE)
    {
        InterlockedIncrement(&Recovered);
        return 1;
    }
    if (result.Outcome == RECOVERY_PARTIAL)
        InterlockedIncrement(&Partial);
    return 0;
}

// --- sizes of scan finds -------------------------------------------------------------------------

int CRecovery::SettleSize(CFoundItemReader& copy, bool mayAsk)
{
    CSignature* format = g_pSignatures ? g_pSignatures->FindForItem(&copy) : 0;
    int64_t size = -1;
    if (SizeMode != 0)
    {
        size = ProbableFileSize(Volume, copy, SizeMode, (int64_t)FixedSize * 1024);
    }
    else if (format && format->SizeChoice != 0)
    {
        size = ProbableFileSize(Volume, copy, (int)format->SizeChoice, (int64_t)format->DefaultSize * 1024);
    }
    else
    {
        if (!mayAsk || !Questions)
            return SETTLE_NONE;
        CProbableSizeAnswer answer;
        answer.Rule = 3;
        answer.Bytes = 0;
        answer.Scope = PROBABLE_SCOPE_THIS_FILE;
        int button = Questions->AskProbableSize(&copy, &answer);
        if (button == PROBABLE_SIZE_SKIP)
            return SETTLE_SKIP;
        if (button != PROBABLE_SIZE_OK)
            return SETTLE_CANCEL;
        size = ProbableFileSize(Volume, copy, answer.Rule, answer.Bytes);
        if (answer.Scope == PROBABLE_SCOPE_THIS_TYPE && format)
        {
            format->SizeChoice = (uint32_t)answer.Rule;
            if (answer.Rule == 4)
                format->DefaultSize = (uint32_t)(answer.Bytes / 1024);
        }
        else if (answer.Scope == PROBABLE_SCOPE_ANY_TYPE)
        {
            SizeMode = answer.Rule;
            if (answer.Rule == 4)
                FixedSize = (int32_t)(answer.Bytes / 1024);
        }
    }
    copy.Size = size;
    return size >= 0 ? SETTLE_OK : SETTLE_NONE;
}

// --- where the file goes -------------------------------------------------------------------------

int CRecovery::OpenTarget(const std::wstring& target)
{
    if (!m_system)
        m_system.reset(new CSystemFolders);
    if (!m_refusedTarget.empty() && m_refusedTarget == target)
        return RECOVERY_REFUSED;
    if (m_target.IsOpen() && m_targetText == target)
        return RECOVERY_DONE;
    CloseTarget();
    // The target may be anywhere the user picked, a drive's root too, but never a folder of the system's.
    if (m_system->Holds(target))
    {
        m_refusedTarget = target;
        LogSystemFolderRefused(target);
        return RECOVERY_REFUSED;
    }
    DWORD error = 0;
    if (!IsDirectory(target.c_str()) && !g_pfnRecoveryCreateFolderPath(target.c_str(), &error))
    {
        if (IsTargetFull(error))
            Stop(RECOVERY_STOP_TARGET_FULL);
        LogVolumeErrorText(210, FormatLangText(210, L"Can't create folder: %s", target.c_str()) + L" - " +
                                    CLog::SystemErrorText(error));
        return RECOVERY_FAILED;
    }
    if (!m_target.OpenChosen(ToExtendedPath(target), &error))
    {
        LogVolumeErrorText(210, FormatLangText(210, L"Can't create folder: %s", target.c_str()) + L" - " +
                                    CLog::SystemErrorText(error));
        return RECOVERY_FAILED;
    }
    // What the handle reached, whatever the path went through.
    if (m_system->HoldsOpened(m_target.FinalPath(), m_target.Handle()))
    {
        m_target.Close();
        m_refusedTarget = target;
        LogSystemFolderRefused(target);
        return RECOVERY_REFUSED;
    }
    m_targetText = target;
    return RECOVERY_DONE;
}

void CRecovery::CloseTarget()
{
    m_target.Close();
    m_targetText.clear();
}

// Makes the item's folder path under the target, each component safe, each folder opened through the handle of the
// one above it and never through a link: whatever appears in the target while the job runs, every file lands below
// the target, and nothing lands in a folder of the system's. A component that is taken by a file, is a link, or would
// be a system folder gets a distinct folder name; the choice is kept for the rest of the job, so every file of one
// folder on the disk lands in the same folder, until that folder stops being the one made for it.
bool CRecovery::MakeItemDirectory(const std::wstring& target, const CFoundItemReader& copy,
                                  std::vector<CFolderHandle>& chain, std::wstring& directory)
{
    enum
    {
        WHY_NONE,
        WHY_LINK,
        WHY_SYSTEM
    };
    std::wstring folderPath = Volume->FoundItems ? Volume->FoundItems->GetFolderPath(&copy) : std::wstring();
    std::vector<std::wstring> parts = SafeComponents(folderPath);
    chain.clear();
    // The parent of each level is the element before it: nothing may move while the walk goes down.
    chain.reserve(parts.size());
    directory = target;
    std::wstring key;
    for (size_t i = 0; i < parts.size(); i++)
    {
        const CFolderHandle& parent = chain.empty() ? m_target : chain.back();
        key += parts[i];
        key += L'\\';
        std::map<std::wstring, int>::iterator known = m_folders.find(key);
        int first = known != m_folders.end() ? known->second : 1;
        int chosen = 0;
        int why = WHY_NONE;
        DWORD error = ERROR_BAD_PATHNAME;
        CFolderHandle child;
        std::wstring candidate;
        for (int n = first; n <= kMaxDistinctNames; n++)
        {
            std::wstring name = n == 1 ? parts[i] : MakeDistinctName(parts[i], n);
            candidate = directory + name + L'\\';
            if (!IsPathInside(target, candidate))
                break;
            // An existing junction or symbolic link is never entered: it could lead anywhere, the source drive
            // included. The items go to a folder of the next free name instead.
            if (IsReparsePoint(candidate.c_str()))
            {
                why = WHY_LINK;
                continue;
            }
            // A system folder is never made either, not even empty.
            if (m_system->HoldsOpened(parent.ChildPath(name), INVALID_HANDLE_VALUE))
            {
                why = WHY_SYSTEM;
                continue;
            }
            int opened = child.OpenChild(parent, name, true, &error);
            if (opened == FOLDER_IS_LINK)
            {
                why = WHY_LINK;
                continue;
            }
            if (opened == FOLDER_IS_FILE)
                continue;
            if (opened != FOLDER_OK)
                break;   // not in the way of a file: the folder cannot be made at all
            if (m_system->HoldsOpened(child.FinalPath(), child.Handle()))
            {
                child.Close();
                why = WHY_SYSTEM;
                continue;
            }
            chosen = n;
            break;
        }
        if (!chosen)
        {
            // Every later file would meet the same full drive.
            if (IsTargetFull(error))
                Stop(RECOVERY_STOP_TARGET_FULL);
            LogVolumeErrorText(210, FormatLangText(210, L"Can't create folder: %s", (directory + parts[i]).c_str()) +
                                        L" - " + CLog::SystemErrorText(error));
            return false;
        }
        std::wstring meant = directory + (first == 1 ? parts[i] : MakeDistinctName(parts[i], first));
        if (known != m_folders.end() && chosen != first)
            LogVolumeLine(IDS_LOG_FOLDER_NOT_AS_MADE,
                          L"The folder %s is no longer the folder made for the recovered files (it became a link, or "
                          L"something else took its place): the rest of its files go to %s.",
                          meant.c_str(), candidate.c_str());
        else if (why == WHY_SYSTEM)
            LogVolumeLine(IDS_LOG_SYSTEM_FOLDER_AVOIDED,
                          L"The folder %s belongs to Windows or to the installed programs, or is a Startup folder: the "
                          L"recovered files meant for it go to %s.",
                          meant.c_str(), candidate.c_str());
        m_folders[key] = chosen;
        chain.push_back(std::move(child));
        directory = candidate;
    }
    return true;
}

// Creates the file under a name not yet taken: a deleted and a live file of the same name in one
// folder both survive, and an earlier recovery into the same folder is never overwritten. The file is made through
// the folder's handle and checked by its own before a byte is written.
HANDLE CRecovery::CreateTargetFile(const std::wstring& target, const CFolderHandle& folder,
                                   const std::wstring& directory, const std::wstring& name, std::wstring& path,
                                   std::wstring& created, DWORD* error)
{
    // Every name taken, unless a failure says otherwise.
    *error = ERROR_FILE_EXISTS;
    for (int n = 1; n <= kMaxDistinctNames; n++)
    {
        created = n == 1 ? name : MakeDistinctName(name, n);
        path = directory + created;
        if (!IsPathInside(target, path))
        {
            *error = ERROR_BAD_PATHNAME;
            break;
        }
        if (IsSourceFile(Volume, path))
            continue;
        HANDLE file = folder.OpenFile(created, FOLDER_FILE_NEW, GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_ATTRIBUTE_NORMAL,
                                      error);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        if (*error != ERROR_FILE_EXISTS)
            break;
    }
    path.clear();
    created.clear();
    return INVALID_HANDLE_VALUE;
}

// --- the copy loop -------------------------------------------------------------------------------

// Reads bytes of the item at offset into the buffer. A read that fails is split down to the
// sectors that cannot be read (CVolume::ReadSectorsSplit, through the file system that places the
// item's data or along the one run from its start), so one bad sector costs 512 bytes, not the
// chunk or the rest of the file; those sectors are zeros. All the reads of the chunk share one
// budget and hear the job's Abort. Returns the bytes of the first *keep that came from the disk;
// *keep is bytes, or less when an Abort or a drive gone left the end of the chunk unread (the file
// then ends at its last byte read); *badSectors counts the sectors of *keep that are zeros.
uint32_t CRecovery::ReadChunk(CFoundItemReader& copy, int64_t offset, uint32_t bytes, int64_t* badSectors,
                              uint32_t* keep)
{
    uint8_t* buffer = &m_buffer[0];
    // Whole sectors only: a small read cannot tell a failed sector from zeros.
    uint32_t whole = (uint32_t)(((int64_t)bytes + kSector - 1) / kSector * kSector);
    memset(buffer, 0, whole);
    CUnreadableSectors unreadable;
    copy.SetPosition(offset);
    int got = 0;
    uint32_t unread = 0;
    unsigned long goneError = 0;
    {
        CReadScope scope(&Running);
        got = copy.Read(buffer, (int)whole, &unreadable);
        goneError = scope.GoneError ? scope.GoneError : unreadable.GoneError;
        if (scope.Stopped || goneError)
            unread = (uint32_t)scope.UntriedTail(buffer, whole);
    }
    if (got < 0)
        got = 0;
    int64_t bad = unreadable.SectorCount();
    if ((uint32_t)got < whole)
    {
        // A read that could not even say which sectors failed: nothing after what it gave counts.
        memset(buffer + got, 0, whole - (uint32_t)got);
        bad += ((int64_t)whole - got + kSector - 1) / kSector;
    }
    uint32_t kept = bytes;
    if (unread > 0)
    {
        // The untried end is left out: those sectors are no part of what the file holds.
        kept = whole - unread < bytes ? whole - unread : bytes;
        bad -= (int64_t)(unread / kSector);
        if (bad < 0)
            bad = 0;
    }
    *keep = kept;
    *badSectors = bad;
    int64_t lost = bad * kSector;
    uint32_t readable = lost >= (int64_t)kept ? 0 : (uint32_t)((int64_t)kept - lost);
    NoteDriveGone(goneError);
    return readable;
}

bool CRecovery::NoteDriveGone(unsigned long goneError)
{
    if (!m_gone.NoteError(goneError))
        return false;
    if (InterlockedCompareExchange(&DriveGone, (LONG)m_gone.Error(), 0) == 0)
        m_gone.LogStop(Volume);
    return true;
}

void CRecovery::FileRecovery(CFoundItemReader& copy, const std::wstring& target, const CFolderHandle& folder,
                             const std::wstring& directory, const std::wstring& name, CRecoveryResult& result)
{
    result.Outcome = RECOVERY_FAILED;
    if (FAILED(copy.CheckRange()))
    {
        LogVolumeError(0, L"FileRecovery: File '%s' lies outside the volume", name.c_str());
        InterlockedIncrement(&m_unreadable);
        return;
    }
    std::wstring path;
    std::wstring fileName;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD createError = 0;
    try
    {
        file = CreateTargetFile(target, folder, directory, name, path, fileName, &createError);
    }
    catch (...)
    {
        LogVolumeError(0, L"Recovery_Thread.except0");
        return;
    }
    if (file == INVALID_HANDLE_VALUE)
    {
        if (IsTargetFull(createError))
            Stop(RECOVERY_STOP_TARGET_FULL);
        LogVolumeErrorText(196, FormatLangText(196, L"CRecovery::FileRecovery.CreateFile '%s' failed",
                                               (directory + name).c_str()) +
                                    L" - " + CLog::SystemErrorText(createError));
        return;
    }
    SetTargetPath(path);

    const int64_t size = copy.Size;
    int64_t done = 0;
    int64_t saved = 0;
    int64_t bad = 0;
    bool cut = false;
    bool writeFailed = false;
    bool itemFault = false;
    InterlockedExchange(&Progress, 0);
    try
    {
        while (done < size)
        {
            uint32_t n = size - done > RECOVERY_CHUNK_BYTES ? RECOVERY_CHUNK_BYTES : (uint32_t)(size - done);
            int64_t badHere = 0;
            // A chunk of which nothing could be read is written as zeros all the same: the
            // readable data after it keeps its place in the file.
            uint32_t keep = n;
            uint32_t readable = ReadChunk(copy, done, n, &badHere, &keep);
            // An Abort or a drive gone inside the chunk: the file ends at its last byte read.
            const bool chunkCut = keep < n;
            n = keep;
            if (n == 0 && (DriveGone || chunkCut))
            {
                // What is left of the file would only be zeros.
                cut = true;
                if (!DriveGone)
                    SetStopReason(RECOVERY_STOP_ABORTED);
                break;
            }
            if (copy.ItemFault)
            {
                // Where the file's data lies is not known any more (its own record cannot be read):
                // every chunk of it would be zeros, and a large file would fill the target with them.
                LogCopyError(0, L"FileRecovery: the file's own record could not be read; its data cannot be found",
                             path, done);
                cut = true;
                itemFault = true;
                break;
            }
            if (readable < n)
                LogCopyError(197,
                             FormatLangText(197, L"CRecovery::FileRecovery.ReadError: ReadedSize = %d, ReqSize = %d",
                                            (int)readable, (int)n),
                             path, done);
            DWORD written = 0;
            BOOL ok = g_pfnRecoveryWriteFile(file, &m_buffer[0], n, &written, 0);
            if (written > n)
                written = n;
            if (!ok)
            {
                // A full target or a failing one: the file keeps what was written before.
                DWORD error = GetLastError();
                LogCopyError(211, FormatLangText(211, L"FileRecovery: Write system error %d", (int)error), path, done,
                             CLog::SystemErrorText(error));
                done += written;
                saved += written < readable ? written : readable;
                cut = true;
                writeFailed = true;
                // Every later file would meet the same full drive.
                if (IsTargetFull(error))
                    Stop(RECOVERY_STOP_TARGET_FULL);
                break;
            }
            if (written < n)
            {
                // Going on would put every later byte at the wrong place in the file.
                LogCopyError(198,
                             FormatLangText(198, L"CRecovery::FileRecovery.WriteError: WritedSize = %d, ReqSize = %d",
                                            (int)written, (int)n),
                             path, done);
                // A write that reports success but wrote less failed all the same: a drive that ran
                // out of room in the middle of a write says so only this way (the system writes what
                // fits), and every later file would meet the same full drive.
                if (HasNoRoomFor(directory, n - written))
                    Stop(RECOVERY_STOP_TARGET_FULL);
                done += written;
                saved += written < readable ? written : readable;
                cut = true;
                writeFailed = true;
                break;
            }
            LONG percent = size > 0 ? (LONG)(done * 100 / size) : 0;
            // Read by the progress dialog on its timer; no window is told per chunk.
            InterlockedExchange(&Progress, percent);
            done += n;
            saved += readable;
            bad += badHere;
            if (DriveGone)
            {
                // What is left of the file would only be zeros.
                cut = done < size;
                break;
            }
            if (!Running || chunkCut)
            {
                cut = done < size;
                if (cut)
                    SetStopReason(RECOVERY_STOP_ABORTED);
                break;
            }
        }
    }
    catch (...)
    {
        LogVolumeError(0, L"Recovery_Thread.RecoveryCycle.except1");
        cut = true;
    }
    InterlockedExchange(&Progress, 100);

    // Each time the disk gave is kept (a FAT entry may have no creation time but a last-write time).
    if (!IsZeroTime(copy.CreationTime) || !IsZeroTime(copy.LastWriteTime) || !IsZeroTime(copy.LastAccessTime))
        SetFileTime(file, TimeOrNull(copy.CreationTime), TimeOrNull(copy.LastAccessTime),
                    TimeOrNull(copy.LastWriteTime));

    result.Written = done;
    result.Saved = saved;
    result.BadSectors = bad;
    // A file of nothing but zeros where the disk gave nothing is no recovered file.
    if (done == 0 || saved == 0)
    {
        if (size == 0)
            LogVolumeError(215, L"CRecovery::FileRecovery of '%s' failed because file size == 0", path.c_str());
        else if (!writeFailed && saved == 0 && (bad > 0 || itemFault))
            InterlockedIncrement(&m_unreadable);
        // The very file made, not whatever a path to it leads to now.
        DeleteByHandle(file);
        CloseHandle(file);
        result.Outcome = size == 0 ? RECOVERY_EMPTY : RECOVERY_FAILED;
        result.Written = 0;
        return;
    }
    CKeptFile kept;
    kept.Path = path;
    kept.FolderFinal = folder.FinalPath();
    kept.Name = fileName;
    kept.Serial = 0;
    kept.Index = 0;
    // Only a Try to Open copy is looked for again (its cleanup); the volume's serial number is costly to ask.
    BY_HANDLE_FILE_INFORMATION info;
    if (m_tryOpen && GetFileInformationByHandle(file, &info))
    {
        kept.Serial = info.dwVolumeSerialNumber;
        kept.Index = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    }
    result.Path = path;
    FileIdentityKept(kept);
    FileKept(path, file);
    CloseHandle(file);
    if (!cut && done == size && bad == 0)
    {
        result.Outcome = RECOVERY_DONE;
        return;
    }
    result.Outcome = RECOVERY_PARTIAL;
    LogVolumeLine(IDS_LOG_FILE_INCOMPLETE, L"FileRecovery: File '%s' is incomplete: %I64d of %I64d bytes saved", path.c_str(), saved, size);
}
