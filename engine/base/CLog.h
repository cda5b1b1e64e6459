// The program's running log: lines in memory from every thread, posted to the log window as they come.
#pragma once
#include <windows.h>
#include <mutex>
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
    // The error channel: engine failures come here; nothing is recorded or shown.
    int AddError(const wchar_t* text);
    int SetStatusText(UINT id, LPARAM lParam);
    // Writes every line into "Recovery log file.txt" in the temporary folder and opens it.
    int SaveAndShow();

    size_t GetCount();
    // The stored line (valid for the life of the log), or null past the end.
    const wchar_t* GetLine(size_t index);

private:
    CLog(const CLog&);
    CLog& operator=(const CLog&);

    std::mutex m_Lock;
};

extern CLog* g_pLog;

// Seams for SaveAndShow: where the file goes and how it is opened.
extern DWORD(WINAPI* g_pfnLogGetTempPathW)(DWORD, LPWSTR);
extern HINSTANCE(WINAPI* g_pfnLogShellExecuteW)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
