// Opening a file or folder with its associated program with no more rights than the signed-in user's own: the one
// road of every open the program makes for the user (Try to Open's copy, the target folder, the saved log).
#pragma once

#include <windows.h>

#include <string>

// What the program's process token says of its rights.
enum
{
    PROGRAM_RIGHTS_USER = 0,       // not elevated, and no enabled Administrators group: the user's own rights
    PROGRAM_RIGHTS_ELEVATED = 1,   // TokenIsElevated, or an enabled Administrators group (UAC off, SYSTEM)
    PROGRAM_RIGHTS_UNKNOWN = 2     // the token could not be read
};
// Read through the token seam of Utilities.h. error (may be null): the system error when the token could not be
// read, else 0.
int ProgramRights(DWORD* error = nullptr);

// How an open ended.
enum
{
    USER_OPEN_OPENED = 0,          // the program's own ShellExecuteW (its rights are the user's) or the desktop shell
    USER_OPEN_FAILED,              // the program's own ShellExecuteW failed; Code is its result (below 32)
    USER_OPEN_TOKEN_UNREADABLE,    // refused: the program cannot tell its rights; Code is the system error
    USER_OPEN_SHELL_REFUSED,       // refused: the desktop shell could not open it; Code is its HRESULT
    USER_OPEN_SHELL_HUNG,          // refused: the desktop shell did not answer in time; Code is the limit (ms)
    USER_OPEN_STOPPED              // nothing opened: the caller stopped waiting for the desktop shell
};

struct CUserOpenResult
{
    int Outcome;          // USER_OPEN_*
    bool ThroughDesktop;  // the desktop shell was asked
    LONG_PTR Code;        // see the outcomes
};

// Opens path with verb ("open", "explore") and the show command. A program whose rights are the user's opens it
// itself (the engine's g_pfnShellExecuteW, over owner). An elevated one has the desktop shell's process open it:
// that shell runs with the signed-in user's token (elevated only where the user's own shell is, as with UAC off
// or the built-in Administrator), and nothing is started with the program's token. A token that cannot be read
// opens nothing. The desktop shell is asked on a thread of its own: the wait ends after
// g_DesktopShellTimeLimitMs, or as soon as *keepWaiting (when given) turns 0, and the call is then abandoned
// (told to start nothing more; it ends by itself whenever the shell answers), never killed.
CUserOpenResult OpenWithUserRights(HWND owner, const wchar_t* verb, const wchar_t* path, int show,
                                   const volatile LONG* keepWaiting = nullptr);

// Why the open was refused, in the interface language, naming path, with the string id of its text; false (and
// nothing set) when it was not refused (opened, the program's own ShellExecuteW failed, or the caller stopped).
bool UserOpenRefusal(const CUserOpenResult& result, const wchar_t* path, UINT* textId, std::wstring* text);

// Asks the desktop shell's own process (IShellDispatch2::ShellExecute of the desktop's view) to open path with
// verb and show. S_OK when the shell took the request; otherwise the step that failed gave its code (S_FALSE when
// the shell turned it down) and nothing was started. *abandoned turns 1 when the caller no longer waits: the
// request is then not made (E_ABORT).
HRESULT OpenThroughDesktopShell(const wchar_t* path, const wchar_t* verb, int show, const volatile LONG* abandoned);
// Seam of that road (tests record the call, or hold it to play a hung shell); OpenThroughDesktopShell by default.
extern HRESULT (*g_pfnOpenThroughDesktopShell)(const wchar_t* path, const wchar_t* verb, int show,
                                               const volatile LONG* abandoned);
// How long an open waits for the desktop shell: a hung Explorer refuses the open instead of holding the caller.
extern DWORD g_DesktopShellTimeLimitMs;
