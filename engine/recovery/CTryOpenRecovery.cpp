// The try-to-open job: one file recovered into the temporary folder and opened by its associated program, and the
// record of the temporary copies.
#include "engine/recovery/CTryOpenRecovery.h"

#include <objbase.h>
#include <shellapi.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>

#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "engine/base/IEngineQuestions.h"
#include "engine/base/CLanguages.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFoundItem.h"
#include "engine/recovery/RecoveryPath.h"

bool IsExecutableType(const wchar_t* name)
{
    if (!name)
        return false;
    // Windows ignores trailing dots and blanks: "a.exe. " runs as "a.exe".
    std::wstring whole(name);
    while (!whole.empty() && (whole.back() == L'.' || whole.back() == L' '))
        whole.pop_back();
    size_t dot = whole.rfind(L'.');
    size_t slash = whole.find_last_of(L"\\/");
    if (dot == std::wstring::npos || (slash != std::wstring::npos && slash > dot))
        return false;
    std::wstring ext = whole.substr(dot + 1);
    static const wchar_t* const kTypes[] = {
        L"exe", L"com", L"scr", L"bat", L"cmd", L"pif", L"cpl", L"msi", L"msp", L"mst", L"msc", L"js", L"jse",
        L"vbs", L"vbe", L"vb", L"wsf", L"wsh", L"ws", L"wsc", L"sct", L"hta", L"lnk", L"url", L"website", L"reg",
        L"ps1", L"ps1xml", L"ps2", L"psc1", L"psm1", L"psd1", L"inf", L"ins", L"isp", L"scf", L"shb", L"shs",
        L"jar", L"application", L"appref-ms", L"gadget", L"xbap", L"chm", L"hlp", L"dll", L"ocx", L"sys", L"drv",
        L"job", L"settingcontent-ms", L"library-ms", L"search-ms", L"searchconnector-ms", L"diagcab", L"mof",
        L"xll", L"appx", L"msix", L"appxbundle", L"msixbundle", L"cab"};
    for (size_t i = 0; i < sizeof(kTypes) / sizeof(kTypes[0]); i++)
        if (_wcsicmp(ext.c_str(), kTypes[i]) == 0)
            return true;
    return false;
}

CTryOpenRecovery::CTryOpenRecovery()
{
    InitializeCriticalSection(&m_filesLock);
}

CTryOpenRecovery::~CTryOpenRecovery()
{
    // The worker may still be in AfterLastFile, which takes the list's lock.
    Cancel();
    Wait();
    DeleteCriticalSection(&m_filesLock);
}

HANDLE CTryOpenRecovery::StartAndOpen(CVolume* volume)
{
    if (!HostSettings())
        return INVALID_HANDLE_VALUE;
    if (IsThreadRunning(Thread))
        return INVALID_HANDLE_VALUE;
    // One file is opened, and so one is written: several programs started at once on files of a
    // broken disk help nobody, and every copy is a temporary file to clean up.
    CFoundItem* file = 0;
    for (int i = 0; i < Files.GetCount() && !file; i++)
    {
        CFoundItem* item = Files.GetAt(i);
        if (item && !(item->Flags & (FIF_FOLDER | FIF_VOLUME)))
            file = item;
    }
    Files.RemoveAll();
    if (!file)
        return INVALID_HANDLE_VALUE;
    Files.Add(file);
    return StartJob(volume, true, HostSettings()->TempFolder, CSettings::TEXT_CHARS);
}

void CTryOpenRecovery::FileKept(const std::wstring& path)
{
    EnterCriticalSection(&m_filesLock);
    if (std::find(TemporaryFiles.begin(), TemporaryFiles.end(), path) == TemporaryFiles.end())
        TemporaryFiles.push_back(path);
    LeaveCriticalSection(&m_filesLock);
}

std::vector<std::wstring> CTryOpenRecovery::GetTemporaryFiles()
{
    EnterCriticalSection(&m_filesLock);
    std::vector<std::wstring> files = TemporaryFiles;
    LeaveCriticalSection(&m_filesLock);
    return files;
}

void CTryOpenRecovery::AfterLastFile()
{
    // A job stopped in the last file's copy opens nothing: the user asked it to stop.
    if (!Running)
        return;
    std::wstring path = GetTargetPath();
    // The copy is in the record already (FileKept); a file that was not kept is not opened.
    if (path.empty() || GetFileAttributesW(ToExtendedPath(path).c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    // A file from a broken disk is untrusted: a type that runs code is never started.
    if (IsExecutableType(path.c_str()))
    {
        LogVolumeError(0, L"Opening file: \"%s\" refused: files of this type run programs", path.c_str());
        LogVolumeLine(0, L"Opening file: \"%s\" refused: files of this type run programs", path.c_str());
        return;
    }
    HRESULT com = CoInitializeEx(0, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    HWND owner = HostMainWindow();
    HINSTANCE opened = g_pfnShellExecuteW ? g_pfnShellExecuteW(owner, L"open", path.c_str(), 0, 0, SW_SHOWNORMAL) : 0;
    INT_PTR code = (INT_PTR)opened;
    if (code >= 32)
        LogVolumeLine(205, L"File '%s'  opened successfully", path.c_str());
    else if (code == SE_ERR_NOASSOC)
        LogVolumeError(206, L"Opening file: \"%s\" failed! No application associated with this file", path.c_str());
    else
        LogVolumeError(207, L"Opening file: \"%s\" failed! System error code: %d", path.c_str(), (int)code);
    if (SUCCEEDED(com))
        CoUninitialize();
}

int CTryOpenRecovery::DeleteTemporaryFiles()
{
    std::vector<std::wstring> files = GetTemporaryFiles();
    if (files.empty())
        return 1;
    // Nobody to ask: the files stay.
    IEngineQuestions* questions = HostQuestions();
    if (questions && questions->ConfirmDeleteTemporaryFiles(GetLangString(200), GetLangString(157)))
    {
        for (size_t i = 0; i < files.size(); i++)
            DeleteFileW(ToExtendedPath(files[i]).c_str());
        EnterCriticalSection(&m_filesLock);
        TemporaryFiles.clear();
        LeaveCriticalSection(&m_filesLock);
    }
    return 1;
}
