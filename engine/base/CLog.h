// The program's running log: lines in memory from every thread, posted to the log window as they come.
#pragma once
#include <windows.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Levels of CLog::AddLine.
enum
{
    LOG_DEBUG = 1,
    LOG_ERROR = 2,
    LOG_INFO = 4,
    LOG_CRITICAL = 8,
    LOG_EXCEPTION = 10
};

class CLog
{
public:
    // A line longer than this many characters (without its terminator) is cut: texts come from
    // disk names of any length.
    static constexpr size_t MAX_LINE_CHARS = 8192;

    // Every line in the order added; never trimmed, never freed while the program runs. Guarded
    // by the log's lock: read it through GetCount and GetLine.
    std::vector<wchar_t*> Lines;
    FILETIME LastTime;              // UTC time of the last time-stamped line
    volatile LONG Timestamps;       // 1: lines start with the local date and time

    CLog();
    virtual ~CLog();

    int AddLine(const wchar_t* text, int level);
    int AddEntry(int level, const wchar_t* text, const wchar_t* timeText);
    int Add(const wchar_t* text);
    // printf-style (Windows rules: %s is wide) on the interface text of the string id.
    int AddById(UINT id, ...);
    int AddException(const wchar_t* text);
    // The error channel: engine failures come here as LOG_ERROR lines.
    int AddError(const wchar_t* text);
    // An error of a kind (its string id) that a failing disk can repeat for every sector: the
    // first MAX_ERRORS_PER_KIND of each kind are logged, then one notice, then nothing of that
    // kind until ResetErrorBudgets (a new analysis, recovery or drive image).
    int AddErrorOfKind(UINT kind, const wchar_t* text);
    void ResetErrorBudgets();
    static constexpr unsigned MAX_ERRORS_PER_KIND = 1000;
    int SetStatusText(UINT id, LPARAM lParam);
    // Writes every line into "Recovery log file.txt" in the temporary folder (or wherever OwnFilesFolder says)
    // and opens it with the user's own rights; when no folder is safe, writes nothing and says so in the log. 0,
    // with the reason in the log, when the file could not be opened with no more than the user's rights.
    int SaveAndShow();
    // Writes every line into that file without opening it; *path (when given) gets its full
    // path. lockWaitMs bounds the wait for the line array's lock (the crash report cannot wait
    // for a thread that faulted while holding it); INFINITE waits as long as it takes.
    int Save(std::wstring* path = nullptr, DWORD lockWaitMs = INFINITE);
    // The same into a folder the caller has already chosen by OwnFilesFolder (the crash report asks that question
    // once, with a time limit, and keeps its answer).
    int SaveInto(const std::wstring& folder, std::wstring* path, DWORD lockWaitMs);
    // The last count lines (fewer when the log holds fewer), waiting for the lock as Save does;
    // false when the lock could not be had in time.
    bool GetLastLines(size_t count, std::vector<const wchar_t*>& lines, DWORD lockWaitMs = INFINITE);
    // "system error N: <the system's text>" through the language layer.
    static std::wstring SystemErrorText(DWORD code);

    size_t GetCount();
    // The stored line (valid for the life of the log), or null past the end.
    const wchar_t* GetLine(size_t index);

private:
    CLog(const CLog&);
    CLog& operator=(const CLog&);

    // The log file written and left open (the viewer opens it while it is), or INVALID_HANDLE_VALUE. folder: where
    // it goes; null asks OwnFilesFolder. The file is made through the folder's handle and never through a link:
    // when its name is taken by a link (or by a file with other names), it takes the next free name instead.
    HANDLE WriteLogFile(std::wstring& path, DWORD lockWaitMs, const std::wstring* folder = nullptr);
    // Save and SaveInto: folder null asks OwnFilesFolder.
    int SaveTo(const std::wstring* folder, std::wstring* path, DWORD lockWaitMs);
    bool LockFor(DWORD ms);

    std::mutex m_Lock;
    std::map<UINT, unsigned> m_ErrorsOfKind;  // errors logged per kind since the last reset
};

extern CLog* g_pLog;

// Seam for SaveAndShow: where the file goes (it is opened through the user's-rights road of UserRightsOpen.h).
extern DWORD(WINAPI* g_pfnLogGetTempPathW)(DWORD, LPWSTR);

// Where the program's own files (the saved log, a crash report) go: given the temporary folder (with its
// backslash), the folder to write them in, or false when none is safe. The temporary folder may lie on the drive
// being analysed or recovered from, where any file written could take the clusters of a file still to be saved.
// None set: the temporary folder. The computer object sets the rule that knows the drives.
extern bool (*g_pfnOwnFilesFolder)(const std::wstring& tempFolder, std::wstring& folder);
// The folder for the program's own files, with a backslash at its end; false when there is none. *onSource
// (when given) tells whether the rule above refused it (rather than the temporary folder being unknown).
bool OwnFilesFolder(std::wstring& folder, bool* onSource = nullptr);
// Makes (or empties and reuses) one of the program's own files, name in folder, through the folder's handle and
// never through a link: a name taken by a link or by a file with other names gives way to "name (2).ext" and so
// on. *path gets the file's full path; INVALID_HANDLE_VALUE when no name would do or the folder does not open.
HANDLE CreateOwnFile(const std::wstring& folder, const wchar_t* name, DWORD access, DWORD share, DWORD attributes,
                     std::wstring& path);
