// The recovery job: copies chosen found items from the analysed volume into files under the target folder.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/CFolderHandle.h"
#include "engine/device/CDriveGoneWatch.h"
#include "engine/found/CFoundItemArray.h"
#include "engine/fs/CFoundItemReader.h"

class CVolume;
class CSignature;
class CSystemFolders;
class IRecoveryQuestions;

// Bytes copied per read and write.
#define RECOVERY_CHUNK_BYTES 2097152

// What became of one item.
enum
{
    RECOVERY_DONE = 0,      // the whole file was written from readable data
    RECOVERY_PARTIAL = 1,   // a file was written but it lacks data (read errors, full target, abort)
    RECOVERY_FAILED = 2,    // no file: it could not be created, or nothing could be read or written
    RECOVERY_SKIPPED = 3,   // no file: no size could be settled, or the user skipped or cancelled it
    RECOVERY_EMPTY = 4,     // no file: the item holds no bytes
    RECOVERY_REFUSED = 5    // no file: the target lies on the source drive, or the path left the target
};

// Why a job ended before every file was done, or why it wrote nothing.
enum
{
    RECOVERY_STOP_NONE = 0,
    RECOVERY_STOP_ABORTED = 1,            // the user stopped it
    RECOVERY_STOP_REFUSED = 2,            // the target lies on the source drive and no other folder was chosen
    RECOVERY_STOP_TARGET_FULL = 3,        // the target drive took no more bytes
    RECOVERY_STOP_SOURCE_UNREADABLE = 4   // the files could not be read from the source drive
};

// What a job made of its files, counted from its results: the progress dialog and the log say these, and
// Recovered and Partial (which the wizards' finish page shows) hold the same numbers for the recover job.
struct CRecoveryCounts
{
    int Files;        // items of the list that hold bytes (folders and volume nodes are not counted)
    int Whole;        // files written whole
    int Partial;      // files written with parts missing
    int NotWritten;   // files that left no file: failed, skipped, empty, refused or never reached
    int Reason;       // RECOVERY_STOP_*
};

// A file a job wrote and left on the target, as it can be known again later whatever became of the path to it:
// the final path of the folder it was written in, its name there and its file identity.
struct CKeptFile
{
    std::wstring Path;          // as the job's results give it
    std::wstring FolderFinal;   // FinalPathOf the folder's handle
    std::wstring Name;
    DWORD Serial;               // the volume's serial number
    uint64_t Index;             // the file's index on it
};

struct CRecoveryResult
{
    int Outcome;           // RECOVERY_*
    int64_t Expected;      // the size the file should have
    int64_t Written;       // bytes in the file
    int64_t Saved;         // bytes of the file that came from the disk (Written less unreadable parts)
    int64_t BadSectors;    // sectors that could not be read and were written as zeros
    std::wstring Path;     // the file written; empty when none is left
    std::wstring Name;     // the item's name as found
};

// Writes of the copy loop; tests make them fail or come back short.
extern BOOL(WINAPI* g_pfnRecoveryWriteFile)(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD written,
                                            LPOVERLAPPED overlapped);
// Creation of the files that go with a recovered copy by path (its Internet zone mark); tests make it fail. The
// copies and the folders below the target are made through g_pfnFolderOpenRelative (CFolderHandle.h).
extern HANDLE(WINAPI* g_pfnRecoveryCreateFileW)(LPCWSTR path, DWORD access, DWORD share,
                                                LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD attributes,
                                                HANDLE model);
// Creation of a missing target folder itself (CreateFolderPath); tests make it fail as a full target does.
extern int (*g_pfnRecoveryCreateFolderPath)(const wchar_t* path, DWORD* error);
// Free bytes of the drive a recovered file is written to; tests make the target full.
extern BOOL(WINAPI* g_pfnRecoveryGetDiskFreeSpaceExW)(LPCWSTR folder, PULARGE_INTEGER available, PULARGE_INTEGER total,
                                                      PULARGE_INTEGER free);

class CRecovery
{
public:
    CRecovery();
    virtual ~CRecovery();

    // Size rule for all remaining scan finds: 0 ask, 1 the format's default size, 2 up to the next
    // found item, 3 up to the next found item of the same format, 4 FixedSize KB.
    int32_t SizeMode;
    int32_t FixedSize;              // KB, for rule 4; -1 when made
    volatile LONG Running;          // 1 while the job may go on; Cancel clears it
    CFoundItemArray Files;          // the items to recover; not changed while the job runs
    volatile LONG Current;          // index in Files of the item being recovered
    volatile int64_t TotalSize;     // written whole by ComputeTotalSize; read it with GetTotalSize
    volatile LONG Recovered;        // complete files written
    volatile LONG Partial;          // files written incomplete
    volatile LONG Progress;         // percent of the current file
    CVolume* Volume;
    HANDLE Thread;                  // INVALID_HANDLE_VALUE when none
    IRecoveryQuestions* Questions;  // who answers the job's questions; none: nothing is asked
    // The system error that stopped the job because its drive no longer answered (removed, not
    // ready); 0 when it did not stop so. The files after the one in hand were not tried.
    volatile LONG DriveGone;

    // Starts the recover job on its own thread (volume null: the computer's current volume).
    // The target-drive check and the open sizes are settled here, on the calling thread.
    // Returns the thread, or INVALID_HANDLE_VALUE when it cannot start (a job still runs).
    HANDLE Start(CVolume* volume = 0);
    void Cancel();
    int64_t ComputeTotalSize();
    int64_t GetTotalSize() const;

    // Recovers one item into folder (null: the target folder) on the calling thread; questions
    // are asked there. Returns non-zero when the whole file was written.
    int RecoverFile(CFoundItem* item, const wchar_t* folder);

    // Full path of the file being (or last) written.
    std::wstring GetTargetPath();
    // Outcome of every item handled since the last start, in order.
    std::vector<CRecoveryResult> GetResults();
    // Waits for the job's thread (tests and the command-line driver).
    void Wait();
    // Stops the job as Cancel does, giving the reason (the first reason given is kept).
    void Stop(int reason);
    // The counts and the reason of the job since its last start; final once its thread has ended.
    CRecoveryCounts GetCounts();
    // Why the job's file was not handed to a program ("" when it was, and for a job that opens nothing).
    virtual std::wstring GetOpenRefusal() { return std::wstring(); }

protected:
    // Starts a thread that runs either job; the folder is checked and the sizes settled first.
    HANDLE StartJob(CVolume* volume, bool tryOpen, wchar_t* folder, int folderCapacity);
    virtual void AfterLastFile() {}
    // A file the job wrote stays on the target (whole or partial), on the worker thread; file is the copy's own
    // handle, still open, so that what goes with the copy reaches that very file whatever its path leads to now.
    virtual void FileKept(const std::wstring& path, HANDLE file)
    {
        (void)path;
        (void)file;
    }
    // The same file as it can be known again (called just before FileKept).
    virtual void FileIdentityKept(const CKeptFile& kept) { (void)kept; }
    void SetTargetPath(const std::wstring& path);

    wchar_t* m_folder;              // the settings field the job writes into
    bool m_tryOpen;

private:
    CRecovery(const CRecovery&);
    CRecovery& operator=(const CRecovery&);

    // An item's size as settled before the worker runs.
    struct CPlanned
    {
        int Settle;       // SETTLE_* (CRecovery.cpp)
        int64_t Size;
    };

    static DWORD WINAPI ThreadProc(LPVOID job);
    // Gives back what a started job took of its volume (its use and the hold on its records).
    static void ReleaseVolume(CVolume* volume);
    void RunJob();
    int SettleSize(CFoundItemReader& copy, bool mayAsk);
    int RecoverItem(CFoundItem* item, const wchar_t* folder, const CPlanned* plan, CRecoveryResult& result);
    // Opens the target folder for the files that go there (made when missing): RECOVERY_DONE when it is open,
    // RECOVERY_REFUSED for a system folder, RECOVERY_FAILED when it cannot be had.
    int OpenTarget(const std::wstring& target);
    void CloseTarget();
    // Opens (making what is missing) the item's folder path below the open target, one folder at a time through the
    // handle of the one above, into chain (its last element is the item's folder; empty for the target itself).
    bool MakeItemDirectory(const std::wstring& target, const CFoundItemReader& copy, std::vector<CFolderHandle>& chain,
                           std::wstring& directory);
    // The file under a name not yet taken in folder, or INVALID_HANDLE_VALUE with the system's reason in *error.
    HANDLE CreateTargetFile(const std::wstring& target, const CFolderHandle& folder, const std::wstring& directory,
                            const std::wstring& name, std::wstring& path, std::wstring& created, DWORD* error);
    void FileRecovery(CFoundItemReader& copy, const std::wstring& target, const CFolderHandle& folder,
                      const std::wstring& directory, const std::wstring& name, CRecoveryResult& result);
    uint32_t ReadChunk(CFoundItemReader& copy, int64_t offset, uint32_t bytes, int64_t* badSectors, uint32_t* keep);
    // Notes a chunk's verdict on the drive; true (and DriveGone set, once) when the drive is gone.
    bool NoteDriveGone(unsigned long goneError);
    void AddResult(const CRecoveryResult& result);
    void SetStopReason(int reason);
    void LogOutcome();

    std::vector<uint8_t> m_buffer;                   // the one copy buffer
    std::vector<CPlanned> m_plan;                    // parallel to Files for the running job
    bool m_refused;                                  // the user refused to move off the source drive
    volatile LONG m_stopReason;                      // RECOVERY_STOP_*, set once per job
    volatile LONG m_unreadable;                      // files of which nothing could be read
    int m_fileItems;                                 // items of Files that hold bytes
    std::wstring m_jobFolder;                        // the folder the running job writes into
    std::map<std::wstring, int> m_folders;           // folder path from disk -> which name was made for it (1 the
                                                     // disk's own, n "name (n)")
    std::unique_ptr<CSystemFolders> m_system;        // the folders nothing is written into, read once per job
    CFolderHandle m_target;                          // the target folder the running job writes into
    std::wstring m_targetText;                       // its path as the job was given it
    std::wstring m_refusedTarget;                    // a target refused as a system folder (said once)
    CDriveGoneWatch m_gone;                          // whether a chunk found the drive gone
    CFoundItemReader m_item;                         // the job's copy of the item in hand
    wchar_t m_itemName[FOUND_ITEM_NAME_MAX + 1];
    CRITICAL_SECTION m_lock;                         // target path and results
    std::wstring m_targetPath;
    std::vector<CRecoveryResult> m_results;
};

// The log's and the progress dialog's texts of a job's counts and of its reason ("" for none).
std::wstring RecoveryCountsText(const CRecoveryCounts& counts);
std::wstring RecoveryReasonText(int reason);

// 1 when folder (capacity characters, changed in place) is not on the source drive, asking the
// user for another folder while it is; 0 when there is nobody to ask or the user refuses.
int CheckTargetDrive(wchar_t* folder, int capacity, CVolume* source, IRecoveryQuestions* questions);
