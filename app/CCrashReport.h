// The program's last word on a fault nothing caught: the log saved, a short report written, the user told.
#pragma once

#include <windows.h>

// mingw's catch(...) does not catch an access violation, so without this a fault on any thread
// (the user-interface thread or an engine worker) ends the program with nothing logged.
class CCrashReport
{
public:
    // The report's name in the user's temporary folder, beside the saved log.
    static const wchar_t REPORT_FILE_NAME[];

    // Installs the process-wide filter of unhandled exceptions (every thread, the engine's
    // workers included) and takes the texts it will show. Called first thing at start-up.
    static void Install();
    // Takes the message box's texts again in the language now in force. The filter cannot ask
    // the language layer: the thread that faulted may hold its lock.
    static void TakeTexts();

    // The filter: writes the report and the log, tells the user through g_pfnMessageBoxW, ends
    // the process with the exception's code. Never returns to the thread that faulted.
    static LONG WINAPI Filter(EXCEPTION_POINTERS* info);

    // The head of the report for an exception (lines ending in CR LF) into out (capacity
    // characters): time, code and what it means, address and module offset, thread, registers.
    // The filter adds the last lines of the log after it. Allocates nothing.
    static void FormatReport(const EXCEPTION_RECORD* record, const CONTEXT* context, DWORD threadId, wchar_t* out,
                             size_t capacity);
};
