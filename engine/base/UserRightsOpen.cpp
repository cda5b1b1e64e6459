// Opening a file or folder with the signed-in user's own rights: the token decides whether the program may start
// the program itself, else the desktop shell's process does it, on a thread whose wait has a limit.
#include "engine/base/UserRightsOpen.h"

#include <exdisp.h>
#include <oleauto.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>
#include <stdarg.h>
#include <wchar.h>

#include <vector>

#include "engine/base/CLanguages.h"
#include "engine/base/EngineHost.h"
#include "engine/base/StringIds.h"
#include "engine/base/Utilities.h"

// The shell's header names the function ShellExecuteW through a macro, which would rename the automation
// object's method of the same name; this file calls the function by its full name.
#undef ShellExecute

HRESULT (*g_pfnOpenThroughDesktopShell)(const wchar_t* path, const wchar_t* verb, int show,
                                        const volatile LONG* abandoned) = OpenThroughDesktopShell;
// Explorer answers in well under a second; one that has not answered in this time is hung.
DWORD g_DesktopShellTimeLimitMs = 10000;

namespace
{
// A group list larger than this is no token's: a read that asks for more is taken as a failed read.
const DWORD kLongestGroupList = 1024 * 1024;

// The token's groups, read whole whatever their number (a domain user's token holds many). 0, or the error.
DWORD ReadTokenGroups(HANDLE token, std::vector<ULONGLONG>& buffer)
{
    DWORD needed = 0;
    if (g_pfnGetTokenInformation(token, TokenGroups, nullptr, 0, &needed))
        return ERROR_INVALID_DATA;
    DWORD error = ::GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER && error != ERROR_MORE_DATA)
        return error ? error : ERROR_INVALID_DATA;
    // The list may grow between the two reads (a group enabled meanwhile): a few tries, each with the new size.
    for (int attempt = 0; attempt < 4; attempt++)
    {
        if (needed < sizeof(TOKEN_GROUPS) || needed > kLongestGroupList)
            return ERROR_INVALID_DATA;
        buffer.assign((needed + sizeof(ULONGLONG) - 1) / sizeof(ULONGLONG), 0);
        DWORD size = (DWORD)(buffer.size() * sizeof(ULONGLONG));
        if (g_pfnGetTokenInformation(token, TokenGroups, &buffer[0], size, &needed))
            return 0;
        error = ::GetLastError();
        if (error != ERROR_INSUFFICIENT_BUFFER && error != ERROR_MORE_DATA)
            return error ? error : ERROR_INVALID_DATA;
    }
    return ERROR_INVALID_DATA;
}

// One request to the desktop shell, shared by the caller and the thread that makes it: whichever lets go last
// frees it, so a caller that stopped waiting leaves nothing behind for the thread to touch.
struct CShellRequest
{
    volatile LONG References;
    volatile LONG Abandoned;
    std::wstring Path;
    std::wstring Verb;
    int Show;
    HRESULT Result;
};

void Release(CShellRequest* request)
{
    if (::InterlockedDecrement(&request->References) == 0)
        delete request;
}

DWORD WINAPI ShellRequestThread(LPVOID parameter)
{
    CShellRequest* request = static_cast<CShellRequest*>(parameter);
    HRESULT hr = E_ABORT;
    if (!request->Abandoned && g_pfnOpenThroughDesktopShell)
        hr = g_pfnOpenThroughDesktopShell(request->Path.c_str(), request->Verb.c_str(), request->Show,
                                          &request->Abandoned);
    request->Result = hr;
    Release(request);
    return 0;
}

// How a request to the desktop shell ended for its caller.
enum
{
    SHELL_ANSWERED,
    SHELL_TIMED_OUT,
    SHELL_CALLER_STOPPED
};

// The desktop shell's answer in *result, or how the wait ended without one.
int AskDesktopShell(const wchar_t* verb, const wchar_t* path, int show, const volatile LONG* keepWaiting,
                    HRESULT* result)
{
    CShellRequest* request = new CShellRequest();
    request->References = 2;
    request->Abandoned = 0;
    request->Path = path;
    request->Verb = verb ? verb : L"open";
    request->Show = show;
    request->Result = E_FAIL;
    HANDLE thread = ::CreateThread(nullptr, 0, ShellRequestThread, request, 0, nullptr);
    if (!thread)
    {
        *result = HRESULT_FROM_WIN32(::GetLastError());
        delete request;
        return SHELL_ANSWERED;
    }
    ULONGLONG start = ::GetTickCount64();
    ULONGLONG limit = g_DesktopShellTimeLimitMs;
    int ended = SHELL_TIMED_OUT;
    for (;;)
    {
        ULONGLONG waited = ::GetTickCount64() - start;
        if (waited >= limit)
            break;
        // A caller that may be stopped (a job being cancelled, or destroyed at exit) looks at its flag now and then.
        ULONGLONG slice = limit - waited;
        if (keepWaiting && slice > 50)
            slice = 50;
        // Messages other threads send to this one's windows are handled meanwhile: the shell may send to every
        // top-level window (a DDE conversation with the program it starts), and a window thread that took none
        // would hold it until the limit.
        DWORD woke = ::MsgWaitForMultipleObjects(1, &thread, FALSE, (DWORD)slice, QS_SENDMESSAGE);
        if (woke == WAIT_OBJECT_0)
        {
            ended = SHELL_ANSWERED;
            break;
        }
        if (woke == WAIT_OBJECT_0 + 1)
        {
            MSG message;
            ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        if (keepWaiting && !*keepWaiting)
        {
            ended = SHELL_CALLER_STOPPED;
            break;
        }
    }
    ::CloseHandle(thread);
    if (ended == SHELL_ANSWERED)
        *result = request->Result;
    else
        ::InterlockedExchange(&request->Abandoned, 1);
    Release(request);
    return ended;
}
}

int ProgramRights(DWORD* error)
{
    if (error)
        *error = 0;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
    {
        if (error)
            *error = ::GetLastError();
        return PROGRAM_RIGHTS_UNKNOWN;
    }
    int rights = PROGRAM_RIGHTS_UNKNOWN;
    DWORD failure = 0;
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    if (!g_pfnGetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size))
        failure = ::GetLastError();
    else if (elevation.TokenIsElevated)
        rights = PROGRAM_RIGHTS_ELEVATED;
    else
    {
        // Not elevated may still be a full administrator: a token that is not split (UAC off) or SYSTEM's has the
        // Administrators group enabled. A split pair's limited half holds it for deny checks only.
        std::vector<ULONGLONG> buffer;
        failure = ReadTokenGroups(token, buffer);
        if (!failure)
        {
            const SID_AND_ATTRIBUTES* admins = FindAdministratorsGroup(
                reinterpret_cast<const TOKEN_GROUPS*>(&buffer[0]), buffer.size() * sizeof(ULONGLONG));
            bool enabled = admins && (admins->Attributes & SE_GROUP_ENABLED) &&
                           !(admins->Attributes & SE_GROUP_USE_FOR_DENY_ONLY);
            rights = enabled ? PROGRAM_RIGHTS_ELEVATED : PROGRAM_RIGHTS_USER;
        }
    }
    ::CloseHandle(token);
    if (rights == PROGRAM_RIGHTS_UNKNOWN && error)
        *error = failure ? failure : ERROR_INVALID_DATA;
    return rights;
}

CUserOpenResult OpenWithUserRights(HWND owner, const wchar_t* verb, const wchar_t* path, int show,
                                   const volatile LONG* keepWaiting)
{
    CUserOpenResult result = {USER_OPEN_FAILED, false, SE_ERR_FNF};
    if (!path || !*path)
        return result;
    DWORD error = 0;
    int rights = ProgramRights(&error);
    if (rights == PROGRAM_RIGHTS_UNKNOWN)
    {
        result.Outcome = USER_OPEN_TOKEN_UNREADABLE;
        result.Code = (LONG_PTR)error;
        return result;
    }
    if (rights == PROGRAM_RIGHTS_ELEVATED)
    {
        // Whatever the program started itself would run as administrator. The desktop shell starts it with the
        // user's own token instead; where that shell is elevated itself (UAC off, the built-in Administrator) the
        // user's own rights are the administrator's, and that is what the user has anyway.
        result.ThroughDesktop = true;
        HRESULT hr = E_FAIL;
        int ended = AskDesktopShell(verb, path, show, keepWaiting, &hr);
        if (ended != SHELL_ANSWERED)
        {
            result.Outcome = ended == SHELL_TIMED_OUT ? USER_OPEN_SHELL_HUNG : USER_OPEN_STOPPED;
            result.Code = (LONG_PTR)g_DesktopShellTimeLimitMs;
            return result;
        }
        result.Outcome = hr == S_OK ? USER_OPEN_OPENED : USER_OPEN_SHELL_REFUSED;
        result.Code = (LONG_PTR)hr;
        return result;
    }
    HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    HINSTANCE opened = g_pfnShellExecuteW ? g_pfnShellExecuteW(owner, verb, path, nullptr, nullptr, show) : nullptr;
    if (SUCCEEDED(com))
        ::CoUninitialize();
    result.Code = (LONG_PTR)(INT_PTR)opened;
    result.Outcome = result.Code >= 32 ? USER_OPEN_OPENED : USER_OPEN_FAILED;
    return result;
}

bool UserOpenRefusal(const CUserOpenResult& result, const wchar_t* path, UINT* textId, std::wstring* text)
{
    const wchar_t* name = path ? path : L"";
    UINT id = 0;
    std::wstring said;
    switch (result.Outcome)
    {
    case USER_OPEN_TOKEN_UNREADABLE:
        id = IDS_USER_OPEN_TOKEN_UNREADABLE;
        said = FormatLangText(id,
                          L"\"%s\" was not opened: the program could not read its own rights (system error %d), so it "
                          L"cannot make sure that what opens it runs with your normal rights only.",
                          name, (int)result.Code);
        break;
    case USER_OPEN_SHELL_REFUSED:
        id = IDS_USER_OPEN_NO_SHELL;
        said = FormatLangText(id,
                          L"\"%s\" was not opened: the program runs as administrator, and Windows Explorer could not "
                          L"open it with your normal rights (error 0x%08X).",
                          name, (unsigned)result.Code);
        break;
    case USER_OPEN_SHELL_HUNG:
        id = IDS_USER_OPEN_SHELL_HUNG;
        said = FormatLangText(id,
                          L"\"%s\" was not opened: the program runs as administrator, and Windows Explorer, which "
                          L"opens it with your normal rights, did not answer within %d seconds.",
                          name, (int)(((DWORD)result.Code + 999) / 1000));
        break;
    default:
        return false;
    }
    if (textId)
        *textId = id;
    if (text)
        *text = said;
    return true;
}

namespace
{
// Releases an interface pointer at the end of the scope.
template <class T> class CReleased
{
public:
    CReleased() : Pointer(nullptr) {}
    ~CReleased()
    {
        if (Pointer)
            Pointer->Release();
    }
    T* Pointer;

private:
    CReleased(const CReleased&);
    CReleased& operator=(const CReleased&);
};

// S_OK when a step gave the interface it was asked for; else its failure, E_NOINTERFACE when it said yes but gave
// none (a pointer a shell extension left empty).
HRESULT Failure(HRESULT hr, const void* got)
{
    if (FAILED(hr))
        return hr;
    return got ? S_OK : E_NOINTERFACE;
}

// The shell's automation object of the desktop's own view, which lives in the desktop's process.
HRESULT DesktopShellDispatch(IShellDispatch2** out)
{
    *out = nullptr;
    CReleased<IShellWindows> windows;
    HRESULT hr = ::CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                    (void**)&windows.Pointer);
    if ((hr = Failure(hr, windows.Pointer)) != S_OK)
        return hr;
    VARIANT location;
    VARIANT root;
    ::VariantInit(&location);
    ::VariantInit(&root);
    location.vt = VT_I4;
    location.lVal = CSIDL_DESKTOP;
    LONG window = 0;
    CReleased<IDispatch> desktop;
    hr = windows.Pointer->FindWindowSW(&location, &root, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, &desktop.Pointer);
    // S_FALSE: no desktop window is registered (no shell runs in this session).
    if (hr != S_OK || !desktop.Pointer)
        return FAILED(hr) ? hr : E_FAIL;
    CReleased<IServiceProvider> services;
    hr = desktop.Pointer->QueryInterface(IID_IServiceProvider, (void**)&services.Pointer);
    if ((hr = Failure(hr, services.Pointer)) != S_OK)
        return hr;
    CReleased<IShellBrowser> browser;
    hr = services.Pointer->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, (void**)&browser.Pointer);
    if ((hr = Failure(hr, browser.Pointer)) != S_OK)
        return hr;
    CReleased<IShellView> view;
    hr = browser.Pointer->QueryActiveShellView(&view.Pointer);
    if ((hr = Failure(hr, view.Pointer)) != S_OK)
        return hr;
    CReleased<IDispatch> background;
    hr = view.Pointer->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, (void**)&background.Pointer);
    if ((hr = Failure(hr, background.Pointer)) != S_OK)
        return hr;
    CReleased<IShellFolderViewDual> folderView;
    hr = background.Pointer->QueryInterface(IID_IShellFolderViewDual, (void**)&folderView.Pointer);
    if ((hr = Failure(hr, folderView.Pointer)) != S_OK)
        return hr;
    CReleased<IDispatch> application;
    hr = folderView.Pointer->get_Application(&application.Pointer);
    if ((hr = Failure(hr, application.Pointer)) != S_OK)
        return hr;
    hr = application.Pointer->QueryInterface(IID_IShellDispatch2, (void**)out);
    return Failure(hr, *out);
}
}

HRESULT OpenThroughDesktopShell(const wchar_t* path, const wchar_t* verb, int show, const volatile LONG* abandoned)
{
    if (!path || !*path)
        return E_INVALIDARG;
    HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    HRESULT hr;
    {
        CReleased<IShellDispatch2> shell;
        hr = DesktopShellDispatch(&shell.Pointer);
        // Reaching the desktop's view is where a hung Explorer holds the call: a caller that has given up by then
        // is told nothing was opened, and nothing is.
        if (hr == S_OK && abandoned && *abandoned)
            hr = E_ABORT;
        if (hr == S_OK)
        {
            BSTR file = ::SysAllocString(path);
            VARIANT arguments, folder, operation, showCommand;
            ::VariantInit(&arguments);
            ::VariantInit(&folder);
            ::VariantInit(&operation);
            ::VariantInit(&showCommand);
            operation.vt = VT_BSTR;
            operation.bstrVal = ::SysAllocString(verb && *verb ? verb : L"open");
            showCommand.vt = VT_I4;
            showCommand.lVal = show;
            hr = E_OUTOFMEMORY;
            if (file && operation.bstrVal)
                hr = shell.Pointer->ShellExecute(file, arguments, folder, operation, showCommand);
            ::VariantClear(&operation);
            ::SysFreeString(file);
        }
    }
    if (SUCCEEDED(com))
        ::CoUninitialize();
    return hr;
}
