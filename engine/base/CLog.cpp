// The program's running log: lines in memory from every thread, posted to the log window as they come.
#include "engine/base/CLog.h"
#include "engine/base/CFolderHandle.h"
#include "engine/base/EngineHost.h"
#include "engine/base/CLanguages.h"
#include "engine/base/Messages.h"
#include "engine/base/StringIds.h"
#include "engine/base/UserRightsOpen.h"
#include "engine/base/Utilities.h"
#include <shellapi.h>
#include <stdarg.h>
#include <string.h>
#include <wchar.h>
#include <memory>
#include <string>

CLog* g_pLog = nullptr;

DWORD(WINAPI* g_pfnLogGetTempPathW)(DWORD, LPWSTR) = ::GetTempPathW;
bool (*g_pfnOwnFilesFolder)(const std::wstring& tempFolder, std::wstring& folder) = nullptr;

namespace
{
// Names tried for one of the program's own files when its name is taken by a link ("name (2).txt" ...).
const int kOwnFileNames = 16;
}

bool OwnFilesFolder(std::wstring& folder, bool* onSource)
{
    folder.clear();
    if (onSource)
        *onSource = false;
    wchar_t temp[MAX_PATH + 1];
    DWORD length = g_pfnLogGetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH)
        return false;
    std::wstring tempFolder(temp, length);
    if (tempFolder.back() != L'\\')
        tempFolder += L'\\';
    if (!g_pfnOwnFilesFolder)
    {
        folder = tempFolder;
        return true;
    }
    std::wstring chosen;
    if (!g_pfnOwnFilesFolder(tempFolder, chosen) || chosen.empty())
    {
        if (onSource)
            *onSource = true;
        return false;
    }
    if (chosen.back() != L'\\')
        chosen += L'\\';
    folder = chosen;
    return true;
}

HANDLE CreateOwnFile(const std::wstring& folder, const wchar_t* name, DWORD access, DWORD share, DWORD attributes,
                     std::wstring& path)
{
    path.clear();
    CFolderHandle dir;
    DWORD error = 0;
    if (!name || !*name || !dir.OpenChosen(folder, &error))
        return INVALID_HANDLE_VALUE;
    std::wstring base(name);
    std::wstring type;
    size_t dot = base.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0)
    {
        type = base.substr(dot);
        base.resize(dot);
    }
    for (int n = 1; n <= kOwnFileNames; n++)
    {
        std::wstring tried = name;
        if (n > 1)
        {
            wchar_t tag[24];
            _snwprintf(tag, 23, L" (%d)", n);
            tag[23] = 0;
            tried = base + tag + type;
        }
        HANDLE file = dir.OpenFile(tried, FOLDER_FILE_REPLACE, access, share, attributes, &error);
        if (file != INVALID_HANDLE_VALUE)
        {
            path = folder;
            if (!path.empty() && path.back() != L'\\')
                path += L'\\';
            path += tried;
            return file;
        }
        if (error != ERROR_FILE_EXISTS)
            break;
    }
    return INVALID_HANDLE_VALUE;
}

namespace
{
const wchar_t kLogFileName[] = L"Recovery log file.txt";
const UINT kCantCreateTemporaryFile = 186;

const wchar_t* LevelPrefix(int level)
{
    switch (level)
    {
    case LOG_DEBUG:
        return L"DBG: ";
    case LOG_ERROR:
        return L"ERR: ";
    case LOG_CRITICAL:
        return L"CRITICALERR: ";
    default:
        return L"";
    }
}

// Appends at most limit - out.size() characters of text.
void AppendBounded(std::wstring& out, const wchar_t* text, size_t limit)
{
    if (!text || out.size() >= limit)
        return;
    size_t room = limit - out.size();
    size_t length = wcslen(text);
    out.append(text, length < room ? length : room);
}
}

CLog::CLog() : Timestamps(1)
{
    LastTime.dwLowDateTime = 0;
    LastTime.dwHighDateTime = 0;
}

CLog::~CLog()
{
    for (size_t i = 0; i < Lines.size(); ++i)
        delete[] Lines[i];
}

int CLog::AddLine(const wchar_t* text, int level)
{
    try
    {
        wchar_t timeText[202];
        timeText[0] = 0;
        if (Timestamps)
        {
            FILETIME now;
            ::GetSystemTimeAsFileTime(&now);
            {
                std::lock_guard<std::mutex> guard(m_Lock);
                LastTime = now;
            }
            FileTimeToText(&now, timeText);
            timeText[201] = 0;
        }
        return AddEntry(level, text, timeText);
    }
    catch (...)
    {
        return 0;
    }
}

int CLog::AddEntry(int level, const wchar_t* text, const wchar_t* timeText)
{
    std::wstring line;
    if (timeText && *timeText)
    {
        AppendBounded(line, timeText, MAX_LINE_CHARS);
        AppendBounded(line, L" - ", MAX_LINE_CHARS);
    }
    AppendBounded(line, LevelPrefix(level), MAX_LINE_CHARS);
    AppendBounded(line, text, MAX_LINE_CHARS);

    wchar_t* stored = new wchar_t[line.size() + 1];
    wmemcpy(stored, line.c_str(), line.size() + 1);
    std::lock_guard<std::mutex> guard(m_Lock);
    try
    {
        Lines.push_back(stored);
    }
    catch (...)
    {
        delete[] stored;
        throw;
    }
    // Posted under the lock so that the log window receives the lines in the order they are stored;
    // a post never waits for the receiver.
    HWND window = HostLogWindow();
    if (!window)
        return 1;
    return ::PostMessageW(window, WM_LOG_LINE, (WPARAM)stored, 0);
}

int CLog::Add(const wchar_t* text)
{
    return AddLine(text, LOG_INFO);
}

int CLog::AddById(UINT id, ...)
{
    try
    {
        // The format may come from a language file; GetLangString hands out only texts whose
        // conversions match the built-in text's, and the output is bounded here.
        const wchar_t* format = GetLangString(id);
        std::unique_ptr<wchar_t[]> buffer(new wchar_t[MAX_LINE_CHARS + 1]);
        va_list args;
        va_start(args, id);
        _vsnwprintf(buffer.get(), MAX_LINE_CHARS, format, args);
        va_end(args);
        buffer[MAX_LINE_CHARS] = 0;
        Add(buffer.get());
    }
    catch (...)
    {
    }
    return 1;
}

int CLog::AddException(const wchar_t* text)
{
    return AddLine(text, LOG_EXCEPTION);
}

int CLog::AddError(const wchar_t* text)
{
    return AddLine(text, LOG_ERROR);
}

int CLog::AddErrorOfKind(UINT kind, const wchar_t* text)
{
    unsigned count = 0;
    try
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        unsigned& logged = m_ErrorsOfKind[kind];
        // Counted two past the limit only: the notice comes once and the count never wraps.
        if (logged <= MAX_ERRORS_PER_KIND + 1)
            logged++;
        count = logged;
    }
    catch (...)
    {
        return 0;
    }
    if (count <= MAX_ERRORS_PER_KIND)
        return AddError(text);
    if (count == MAX_ERRORS_PER_KIND + 1)
        AddError(GetLangString(IDS_LOG_ERRORS_CUT));
    return 0;
}

void CLog::ResetErrorBudgets()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_ErrorsOfKind.clear();
}

std::wstring CLog::SystemErrorText(DWORD code)
{
    wchar_t message[512];
    message[0] = 0;
    DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                    message, 512, nullptr);
    if (length >= 512)
        length = 511;
    // The system's texts end in a line break.
    while (length > 0 && (message[length - 1] == L'\r' || message[length - 1] == L'\n' || message[length - 1] == L' '))
        length--;
    message[length] = 0;
    wchar_t text[700];
    _snwprintf(text, 699, GetLangString(IDS_LOG_SYSTEM_ERROR), (int)code, message);
    text[699] = 0;
    return text;
}

int CLog::SetStatusText(UINT id, LPARAM lParam)
{
    // The text travels as a string id, so nothing the receiver reads can go away: the worker need
    // not wait. A sent message would block it until the UI thread answers, and a UI thread that
    // waits for that worker (stopping an analysis) would then never answer.
    HWND window = HostMainWindow();
    if (window)
        ::SendNotifyMessageW(window, WM_STATUS_TEXT, (WPARAM)id, lParam);
    return 1;
}

size_t CLog::GetCount()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return Lines.size();
}

const wchar_t* CLog::GetLine(size_t index)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return index < Lines.size() ? Lines[index] : nullptr;
}

bool CLog::LockFor(DWORD ms)
{
    if (ms == INFINITE)
    {
        m_Lock.lock();
        return true;
    }
    DWORD start = ::GetTickCount();
    while (!m_Lock.try_lock())
    {
        if (::GetTickCount() - start >= ms)
            return false;
        ::Sleep(1);
    }
    return true;
}

bool CLog::GetLastLines(size_t count, std::vector<const wchar_t*>& lines, DWORD lockWaitMs)
{
    lines.clear();
    if (!LockFor(lockWaitMs))
        return false;
    std::lock_guard<std::mutex> guard(m_Lock, std::adopt_lock);
    size_t first = Lines.size() > count ? Lines.size() - count : 0;
    try
    {
        lines.assign(Lines.begin() + (ptrdiff_t)first, Lines.end());
    }
    catch (...)
    {
        return false;
    }
    return true;
}

HANDLE CLog::WriteLogFile(std::wstring& path, DWORD lockWaitMs, const std::wstring* chosen)
{
    // A waiting caller reports its failure in the log; the crash report must not take the lock
    // again, so it only gets the result.
    bool report = lockWaitMs == INFINITE;
    std::wstring folder;
    bool onSource = false;
    if (chosen)
    {
        folder = *chosen;
        if (!folder.empty() && folder.back() != L'\\')
            folder += L'\\';
    }
    else if (!OwnFilesFolder(folder, &onSource))
    {
        // The user asked for the file: the log window says why there is none.
        if (report && onSource)
            AddById(IDS_LOG_NOT_SAVED_ON_SOURCE);
        else if (report)
            AddError(GetLangString(kCantCreateTemporaryFile));
        return INVALID_HANDLE_VALUE;
    }
    HANDLE file = CreateOwnFile(folder, kLogFileName, GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NORMAL, path);
    if (file == INVALID_HANDLE_VALUE)
    {
        if (report)
            AddError(GetLangString(kCantCreateTemporaryFile));
        return INVALID_HANDLE_VALUE;
    }
    std::vector<const wchar_t*> lines;
    if (!GetLastLines((size_t)-1, lines, lockWaitMs))
    {
        ::CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    // UTF-16LE without a byte-order mark, CR LF after every line, written in large pieces.
    std::wstring chunk;
    bool written = true;
    for (size_t i = 0; i <= lines.size() && written; ++i)
    {
        if (i < lines.size())
        {
            chunk += lines[i];
            chunk += L"\r\n";
        }
        if (!chunk.empty() && (i == lines.size() || chunk.size() >= 65536))
        {
            DWORD bytes = (DWORD)(chunk.size() * sizeof(wchar_t)), done = 0;
            written = ::WriteFile(file, chunk.data(), bytes, &done, nullptr) && done == bytes;
            chunk.clear();
        }
    }
    if (!written)
    {
        ::CloseHandle(file);
        if (report)
            AddError(GetLangString(kCantCreateTemporaryFile));
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

int CLog::Save(std::wstring* path, DWORD lockWaitMs)
{
    return SaveTo(nullptr, path, lockWaitMs);
}

int CLog::SaveInto(const std::wstring& folder, std::wstring* path, DWORD lockWaitMs)
{
    return SaveTo(&folder, path, lockWaitMs);
}

int CLog::SaveTo(const std::wstring* folder, std::wstring* path, DWORD lockWaitMs)
{
    try
    {
        std::wstring written;
        HANDLE file = WriteLogFile(written, lockWaitMs, folder);
        if (file == INVALID_HANDLE_VALUE)
            return 0;
        ::CloseHandle(file);
        if (path)
            *path = written;
        return 1;
    }
    catch (...)
    {
        return 0;
    }
}

int CLog::SaveAndShow()
{
    try
    {
        std::wstring path;
        HANDLE file = WriteLogFile(path, INFINITE);
        if (file == INVALID_HANDLE_VALUE)
            return 0;
        // The file opens while our handle is still open; the sharing mode lets the viewer read it. The viewer
        // never gets more rights than the user's own: the program runs as administrator.
        CUserOpenResult opened = OpenWithUserRights(nullptr, L"open", path.c_str(), SW_SHOWMAXIMIZED);
        ::CloseHandle(file);
        std::wstring refusal;
        if (UserOpenRefusal(opened, path.c_str(), nullptr, &refusal))
        {
            // The user asked to see it: the log window says why nothing opened.
            Add(refusal.c_str());
            return 0;
        }
        return 1;
    }
    catch (...)
    {
        return 0;
    }
}
