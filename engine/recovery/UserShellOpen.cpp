// Opening a temporary copy with the signed-in user's own rights: the desktop shell starts the viewer, and the copy
// carries the mark of a file from the Internet zone.
#include "engine/recovery/UserShellOpen.h"

#include <exdisp.h>
#include <oleauto.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include <string>

#include "engine/base/Utilities.h"
#include "engine/recovery/CRecovery.h"
#include "engine/recovery/RecoveryPath.h"

// The shell's header names the function ShellExecuteW through a macro, which would rename the automation
// object's method of the same name; this file calls only the method.
#undef ShellExecute

HRESULT (*g_pfnOpenThroughDesktopShell)(const wchar_t* path) = OpenThroughDesktopShell;

TOKEN_ELEVATION_TYPE ProgramElevationType()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return TokenElevationTypeDefault;
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    BOOL ok = g_pfnGetTokenInformation(token, TokenElevationType, &type, sizeof(type), &size);
    ::CloseHandle(token);
    return ok ? type : TokenElevationTypeDefault;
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

HRESULT OpenThroughDesktopShell(const wchar_t* path)
{
    if (!path || !*path)
        return E_INVALIDARG;
    HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    HRESULT hr;
    {
        CReleased<IShellDispatch2> shell;
        hr = DesktopShellDispatch(&shell.Pointer);
        if (hr == S_OK)
        {
            BSTR file = ::SysAllocString(path);
            VARIANT arguments, folder, verb, show;
            ::VariantInit(&arguments);
            ::VariantInit(&folder);
            ::VariantInit(&verb);
            ::VariantInit(&show);
            verb.vt = VT_BSTR;
            verb.bstrVal = ::SysAllocString(L"open");
            show.vt = VT_I4;
            show.lVal = SW_SHOWNORMAL;
            hr = E_OUTOFMEMORY;
            if (file && verb.bstrVal)
                hr = shell.Pointer->ShellExecute(file, arguments, folder, verb, show);
            ::VariantClear(&verb);
            ::SysFreeString(file);
        }
    }
    if (SUCCEEDED(com))
        ::CoUninitialize();
    return hr;
}

DWORD WriteInternetZoneMark(const wchar_t* path)
{
    if (!path || !*path)
        return ERROR_INVALID_PARAMETER;
    std::wstring file = ToExtendedPath(path);
    WIN32_FILE_ATTRIBUTE_DATA before;
    bool timesKnown = ::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &before) != FALSE;
    HANDLE stream = g_pfnRecoveryCreateFileW((file + ZONE_IDENTIFIER_STREAM).c_str(), GENERIC_WRITE, 0, nullptr,
                                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (stream == INVALID_HANDLE_VALUE)
    {
        DWORD error = ::GetLastError();
        return error ? error : ERROR_INVALID_FUNCTION;
    }
    static const char mark[] = ZONE_IDENTIFIER_INTERNET;
    DWORD written = 0;
    DWORD error = 0;
    if (!::WriteFile(stream, mark, sizeof(mark) - 1, &written, nullptr))
        error = ::GetLastError();
    else if (written != sizeof(mark) - 1)
        error = ERROR_WRITE_FAULT;
    // A write to a stream is a change of the file: the times the recovery gave it are set back through the same
    // handle, after which the file system no longer moves them for it.
    if (timesKnown)
        ::SetFileTime(stream, &before.ftCreationTime, &before.ftLastAccessTime, &before.ftLastWriteTime);
    ::CloseHandle(stream);
    return error;
}
