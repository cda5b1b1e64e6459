// The program's last word on a fault nothing caught: the log saved, a short report written, the user told.
#include "app/CCrashReport.h"

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <new>
#include <string>
#include <vector>

#include "app/CApp.h"
#include "engine/base/CLanguages.h"
#include "engine/base/CLog.h"
#include "engine/base/StringIds.h"

const wchar_t CCrashReport::REPORT_FILE_NAME[] = L"Media Vantrell crash report.txt";

namespace
{

// The message box's texts, taken while nothing had faulted.
wchar_t g_Caption[256];
wchar_t g_Message[1024];
wchar_t g_LogLine[512];
wchar_t g_LogNotSaved[256];
wchar_t g_NotSavedOnSource[512];

DWORD g_UiThread = 0;
volatile LONG g_Entered = 0;
volatile DWORD g_ReportThread = 0;

// Log lines the report repeats.
const size_t kLastLogLines = 40;
// How long the report waits for the log's lock: the thread that faulted may hold it for good.
const DWORD kLogLockWait = 2000;
// The report text, kept out of the stack (a stack overflow may be what is reported).
const size_t kReportChars = 32768;
wchar_t g_Report[kReportChars];
// The thread that writes the report, with a stack of its own.
const SIZE_T kReportStack = 1024 * 1024;

// Set by GetProcessUserModeExceptionPolicy when the system swallows exceptions in callbacks.
const DWORD kCallbackFilterEnabled = 0x1;

void CopyText(wchar_t* out, size_t capacity, const wchar_t* text)
{
    wcsncpy(out, text ? text : L"", capacity - 1);
    out[capacity - 1] = 0;
}

// printf onto the end of out, never past capacity.
void Append(wchar_t* out, size_t capacity, size_t& used, const wchar_t* format, ...)
{
    if (used + 1 >= capacity)
        return;
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(out + used, capacity - used - 1, format, args);
    va_end(args);
    used = n < 0 ? capacity - 1 : used + (size_t)n;
    out[used] = 0;
}

const wchar_t* ExceptionName(DWORD code)
{
    switch (code)
    {
    case EXCEPTION_ACCESS_VIOLATION:
        return L"access violation";
    case EXCEPTION_STACK_OVERFLOW:
        return L"stack overflow";
    case EXCEPTION_IN_PAGE_ERROR:
        return L"in-page error";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
        return L"integer division by zero";
    case EXCEPTION_INT_OVERFLOW:
        return L"integer overflow";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
        return L"illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION:
        return L"privileged instruction";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        return L"array bounds exceeded";
    case EXCEPTION_DATATYPE_MISALIGNMENT:
        return L"misaligned data";
    case EXCEPTION_BREAKPOINT:
        return L"breakpoint";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
        return L"floating-point fault";
    default:
        return L"exception";
    }
}

// "Module.exe+0x1234" for an address inside a loaded module, else the bare address.
void DescribeAddress(const void* address, wchar_t* out, size_t capacity)
{
    HMODULE module = 0;
    wchar_t path[MAX_PATH];
    if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             (LPCWSTR)address, &module) &&
        ::GetModuleFileNameW(module, path, MAX_PATH))
    {
        path[MAX_PATH - 1] = 0;
        const wchar_t* name = wcsrchr(path, L'\\');
        name = name ? name + 1 : path;
        _snwprintf(out, capacity - 1, L"%s+0x%I64X", name,
                   (unsigned long long)((uintptr_t)address - (uintptr_t)module));
    }
    else
    {
        _snwprintf(out, capacity - 1, L"0x%I64X", (unsigned long long)(uintptr_t)address);
    }
    out[capacity - 1] = 0;
}

// The report goes where the saved log goes: never onto the drive being analysed or recovered from. Learning
// where that is asks the volume list and opens the target folder, so it runs on a thread of its own for a bounded
// time: the thread that faulted may hold the list's lock for good, and a target on a share may no longer answer.
// A choice that does not come in time writes nothing; its record is left to the ending process.
struct CFolderChoice
{
    std::wstring Folder;
    bool OnSource = false;
    bool Chosen = false;
};

DWORD WINAPI ChooseFolderProc(LPVOID parameter)
{
    CFolderChoice* choice = (CFolderChoice*)parameter;
    choice->Chosen = OwnFilesFolder(choice->Folder, &choice->OnSource);
    return 0;
}

// False when no answer came in time (nothing may then be saved); otherwise folder is empty when nothing may be
// written, and onSource says whether the drive being read is why.
bool ChooseReportFolder(std::wstring& folder, bool* onSource)
{
    folder.clear();
    *onSource = false;
    CFolderChoice* choice = new (std::nothrow) CFolderChoice;
    if (!choice)
        return false;
    HANDLE thread = ::CreateThread(nullptr, 0, ChooseFolderProc, choice, 0, nullptr);
    if (!thread)
    {
        delete choice;
        return false;
    }
    bool answered = ::WaitForSingleObject(thread, kLogLockWait) == WAIT_OBJECT_0;
    ::CloseHandle(thread);
    if (!answered)
        return false;
    if (choice->Chosen)
        folder = choice->Folder;
    *onSource = choice->OnSource;
    delete choice;
    return true;
}

// The report as UTF-8 with a byte-order mark, so any editor shows its names right. It is made through the folder's
// handle, never through a link put in the folder's or the report's place; *path gets where it went.
bool WriteUtf8File(const std::wstring& folder, const wchar_t* name, const wchar_t* text, std::wstring& path)
{
    path.clear();
    if (folder.empty())
        return false;
    HANDLE file = CreateOwnFile(folder, name, GENERIC_WRITE, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL, path);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8 = "\xEF\xBB\xBF";
    if (bytes > 1)
    {
        size_t head = utf8.size();
        utf8.resize(head + (size_t)bytes);
        ::WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[head], bytes, nullptr, nullptr);
        utf8.resize(utf8.size() - 1);
    }
    DWORD done = 0;
    BOOL ok = ::WriteFile(file, utf8.data(), (DWORD)utf8.size(), &done, nullptr) && done == utf8.size();
    ::CloseHandle(file);
    return ok != FALSE;
}

struct CCrash
{
    EXCEPTION_POINTERS* Info;
    DWORD ThreadId;
};

void Report(const CCrash& crash)
{
    const EXCEPTION_RECORD* record = crash.Info->ExceptionRecord;
    std::vector<const wchar_t*> lines;
    bool logFree = g_pLog && g_pLog->GetLastLines(kLastLogLines, lines, kLogLockWait);
    CCrashReport::FormatReport(record, crash.Info->ContextRecord, crash.ThreadId, g_Report, kReportChars);
    if (logFree)
    {
        size_t used = wcslen(g_Report);
        Append(g_Report, kReportChars, used, L"Last log lines:\r\n");
        for (size_t i = 0; i < lines.size(); i++)
            Append(g_Report, kReportChars, used, L"  %s\r\n", lines[i]);
    }
    bool onSource = false;
    std::wstring folder;
    bool folderKnown = ChooseReportFolder(folder, &onSource);
    std::wstring reportPath;
    bool reportWritten = WriteUtf8File(folder, CCrashReport::REPORT_FILE_NAME, g_Report, reportPath);

    wchar_t code[16];
    _snwprintf(code, 15, L"0x%08lX", (unsigned long)record->ExceptionCode);
    code[15] = 0;
    wchar_t where[MAX_PATH + 40];
    DescribeAddress(record->ExceptionAddress, where, MAX_PATH + 40);

    // The log learns of it and is saved beside the report, unless the thread that faulted holds it.
    std::wstring logPath;
    bool logSaved = false;
    if (logFree)
    {
        wchar_t line[1200];
        _snwprintf(line, 1199, g_LogLine, code, where, reportWritten ? reportPath.c_str() : L"-");
        line[1199] = 0;
        g_pLog->AddLine(line, LOG_CRITICAL);
        if (onSource)
            g_pLog->AddLine(g_NotSavedOnSource, LOG_CRITICAL);
        // The question is asked once, with its time limit: the save goes where that answer said.
        if (folderKnown && !folder.empty())
            logSaved = g_pLog->SaveInto(folder, &logPath, kLogLockWait) != 0;
    }

    wchar_t text[4096];
    _snwprintf(text, 4095, g_Message, code, reportWritten ? reportPath.c_str() : L"-",
               logSaved ? logPath.c_str() : onSource ? g_NotSavedOnSource : g_LogNotSaved);
    text[4095] = 0;
    if (g_pfnMessageBoxW)
        g_pfnMessageBoxW(nullptr, text, g_Caption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

DWORD WINAPI ReportThreadProc(LPVOID crash)
{
    Report(*(const CCrash*)crash);
    return 0;
}

} // namespace

void CCrashReport::TakeTexts()
{
    CopyText(g_Caption, 256, GetLangString(IDS_CRASH_CAPTION));
    CopyText(g_Message, 1024, GetLangString(IDS_CRASH_MESSAGE));
    CopyText(g_LogLine, 512, GetLangString(IDS_LOG_CRASH));
    CopyText(g_LogNotSaved, 256, GetLangString(IDS_CRASH_LOG_NOT_SAVED));
    CopyText(g_NotSavedOnSource, 512, GetLangString(IDS_CRASH_NOT_SAVED_ON_SOURCE));
}

void CCrashReport::Install()
{
    g_UiThread = ::GetCurrentThreadId();
    TakeTexts();
    ::SetUnhandledExceptionFilter(Filter);

    // A 32-bit program on 64-bit Windows 7 may have an exception that leaves a window procedure
    // through a system callback swallowed, and run on broken; the system's own switch (where it
    // has one) makes it an unhandled exception like any other.
    typedef BOOL(WINAPI * GetPolicy)(LPDWORD);
    typedef BOOL(WINAPI * SetPolicy)(DWORD);
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    GetPolicy get = kernel ? (GetPolicy)(void (*)(void))::GetProcAddress(kernel, "GetProcessUserModeExceptionPolicy") : 0;
    SetPolicy set = kernel ? (SetPolicy)(void (*)(void))::GetProcAddress(kernel, "SetProcessUserModeExceptionPolicy") : 0;
    DWORD flags = 0;
    if (get && set && get(&flags))
        set(flags & ~kCallbackFilterEnabled);
}

void CCrashReport::FormatReport(const EXCEPTION_RECORD* record, const CONTEXT* context, DWORD threadId, wchar_t* out,
                                size_t capacity)
{
    if (!out || capacity == 0)
        return;
    out[0] = 0;
    size_t used = 0;
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    Append(out, capacity, used, L"Media Vantrell crash report\r\n");
    Append(out, capacity, used, L"Time: %04u-%02u-%02u %02u:%02u:%02u\r\n", now.wYear, now.wMonth, now.wDay, now.wHour,
           now.wMinute, now.wSecond);
    if (!record)
        return;
    DWORD code = record->ExceptionCode;
    Append(out, capacity, used, L"Exception: 0x%08lX (%s)", (unsigned long)code, ExceptionName(code));
    if ((code == EXCEPTION_ACCESS_VIOLATION || code == EXCEPTION_IN_PAGE_ERROR) && record->NumberParameters >= 2)
    {
        ULONG_PTR kind = record->ExceptionInformation[0];
        const wchar_t* verb = kind == 0 ? L"reading" : kind == 1 ? L"writing" : L"executing";
        Append(out, capacity, used, L", %s address 0x%I64X", verb, (unsigned long long)record->ExceptionInformation[1]);
    }
    Append(out, capacity, used, L"\r\n");
    wchar_t where[MAX_PATH + 40];
    DescribeAddress(record->ExceptionAddress, where, MAX_PATH + 40);
    Append(out, capacity, used, L"Address: 0x%I64X (%s)\r\n", (unsigned long long)(uintptr_t)record->ExceptionAddress,
           where);
    Append(out, capacity, used, L"Thread: %lu (%s)\r\n", (unsigned long)threadId,
           threadId == g_UiThread ? L"user-interface thread" : L"worker thread");
#if defined(_M_IX86) || defined(__i386__)
    if (context)
        Append(out, capacity, used,
               L"Registers: EAX=%08lX EBX=%08lX ECX=%08lX EDX=%08lX ESI=%08lX EDI=%08lX EBP=%08lX ESP=%08lX EIP=%08lX\r\n",
               (unsigned long)context->Eax, (unsigned long)context->Ebx, (unsigned long)context->Ecx,
               (unsigned long)context->Edx, (unsigned long)context->Esi, (unsigned long)context->Edi,
               (unsigned long)context->Ebp, (unsigned long)context->Esp, (unsigned long)context->Eip);
#else
    (void)context;
#endif
}

LONG WINAPI CCrashReport::Filter(EXCEPTION_POINTERS* info)
{
    DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : (DWORD)E_UNEXPECTED;
    if (::InterlockedExchange(&g_Entered, 1))
    {
        // The report itself faulted: end at once. Any other thread that faults meanwhile waits
        // for the report, which ends the process.
        if (::GetCurrentThreadId() == g_ReportThread)
            ::TerminateProcess(::GetCurrentProcess(), code);
        for (;;)
            ::Sleep(INFINITE);
    }
    if (info && info->ExceptionRecord)
    {
        CCrash crash = {info, ::GetCurrentThreadId()};
        // On a thread of its own: the one that faulted may have no stack left.
        DWORD id = 0;
        HANDLE thread = ::CreateThread(nullptr, kReportStack, ReportThreadProc, &crash,
                                       CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
        if (thread)
        {
            g_ReportThread = id;
            ::ResumeThread(thread);
            ::WaitForSingleObject(thread, INFINITE);
        }
        else
        {
            g_ReportThread = ::GetCurrentThreadId();
            Report(crash);
        }
    }
    // Not ExitProcess: the other threads may hold locks that the ending process would wait for.
    ::TerminateProcess(::GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}
