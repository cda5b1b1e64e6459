// The try-to-open job: one file recovered into the temporary folder and opened by its associated program, and the
// record of the temporary copies.
#include "engine/recovery/CTryOpenRecovery.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>

#include "engine/base/CFolderHandle.h"
#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "engine/base/IEngineQuestions.h"
#include "engine/base/CLanguages.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFoundItem.h"
#include "engine/recovery/RecoveryPath.h"
#include "engine/recovery/UserShellOpen.h"
#include "engine/base/StringIds.h"

BOOL(WINAPI* g_pfnAssocIsDangerous)(LPCWSTR type) = ::AssocIsDangerous;

namespace
{
// The part of the name after its last dot, without the trailing dots and blanks that Windows drops ("a.exe. " runs
// as "a.exe"); false when the name has no type.
bool TypeOf(const wchar_t* name, std::wstring& type)
{
    if (!name)
        return false;
    std::wstring whole(name);
    while (!whole.empty() && (whole.back() == L'.' || whole.back() == L' '))
        whole.pop_back();
    size_t dot = whole.rfind(L'.');
    size_t slash = whole.find_last_of(L"\\/");
    if (dot == std::wstring::npos || (slash != std::wstring::npos && slash > dot))
        return false;
    type = whole.substr(dot + 1);
    return true;
}
} // namespace

bool IsExecutableType(const wchar_t* name)
{
    if (!name)
        return false;
    // Without a type the shell decides by the contents what to do with the file.
    std::wstring ext;
    if (!TypeOf(name, ext))
        return true;
    static const wchar_t* const kTypes[] = {
        L"exe", L"com", L"scr", L"bat", L"cmd", L"pif", L"cpl", L"msi", L"msp", L"mst", L"msc", L"js", L"jse",
        L"vbs", L"vbe", L"vb", L"wsf", L"wsh", L"ws", L"wsc", L"sct", L"hta", L"lnk", L"url", L"website", L"reg",
        L"ps1", L"ps1xml", L"ps2", L"psc1", L"psm1", L"psd1", L"inf", L"ins", L"isp", L"scf", L"shb", L"shs",
        L"jar", L"application", L"appref-ms", L"gadget", L"xbap", L"chm", L"hlp", L"dll", L"ocx", L"sys", L"drv",
        L"job", L"settingcontent-ms", L"library-ms", L"search-ms", L"searchconnector-ms", L"diagcab", L"mof",
        L"xll", L"appx", L"msix", L"appxbundle", L"msixbundle", L"cab",
        // Documents that carry macros, scripts of an installed interpreter, disk images that mount when opened,
        // web archives, and files that start a download, an installation, a remote session, a sandbox or a
        // change of the desktop.
        L"docm", L"dotm", L"xlsm", L"xltm", L"xlam", L"pptm", L"potm", L"ppam", L"py", L"pyw", L"iso", L"img",
        L"vhd", L"vhdx", L"mht", L"mhtml", L"jnlp", L"appinstaller", L"msu", L"rdp", L"wsb", L"theme",
        L"themepack", L"cdxml", L"psc2", L"mdb", L"accde",
        // Office's older and binary formats, which carry macros as well as the "m" types do, its add-ins, web
        // queries and links, and the documents that run script or fetch content when their program shows them.
        L"xlsb", L"xls", L"xlt", L"xla", L"xlm", L"xlw", L"doc", L"dot", L"ppt", L"pot", L"pps", L"ppa", L"ppsm",
        L"sldm", L"one", L"iqy", L"slk", L"vsto", L"wll", L"pub", L"rtf", L"html", L"htm", L"xhtml", L"shtml",
        L"svg", L"svgz"};
    for (size_t i = 0; i < sizeof(kTypes) / sizeof(kTypes[0]); i++)
        if (_wcsicmp(ext.c_str(), kTypes[i]) == 0)
            return true;
    // The system's own list, which follows what is installed on this computer.
    return g_pfnAssocIsDangerous && g_pfnAssocIsDangerous((L"." + ext).c_str());
}

bool IsInertType(const wchar_t* name)
{
    std::wstring type;
    if (!TypeOf(name, type) || IsExecutableType(name))
        return false;
    // Pictures (camera raw images among them), plain text, audio and video: their programs show or play them and
    // run nothing that the file brings. Text that a spreadsheet opens (csv) or a picture made of markup (svg) is
    // no such type.
    static const wchar_t* const kTypes[] = {
        L"jpg", L"jpeg", L"jpe", L"jfif", L"png", L"gif", L"bmp", L"dib", L"tif", L"tiff", L"webp", L"heic", L"heif",
        L"ico", L"cr2", L"cr3", L"crw", L"nef", L"nrw", L"arw", L"srf", L"sr2", L"dng", L"orf", L"raf", L"rw2",
        L"pef", L"srw", L"x3f", L"kdc", L"dcr", L"mrw", L"3fr", L"txt", L"log", L"mp3", L"wav", L"wma", L"aac",
        L"m4a", L"flac", L"ogg", L"oga", L"opus", L"aif", L"aiff", L"amr", L"mid", L"midi", L"avi", L"mp4", L"m4v",
        L"mov", L"wmv", L"mkv", L"mpg", L"mpeg", L"3gp", L"3g2", L"flv", L"webm", L"mts", L"m2ts", L"vob", L"ogv"};
    for (size_t i = 0; i < sizeof(kTypes) / sizeof(kTypes[0]); i++)
        if (_wcsicmp(type.c_str(), kTypes[i]) == 0)
            return true;
    return false;
}

CTryOpenRecovery::CTryOpenRecovery() : m_markError(0)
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
    EnterCriticalSection(&m_filesLock);
    m_openRefusal.clear();
    m_markedPath.clear();
    m_markError = 0;
    LeaveCriticalSection(&m_filesLock);
    return StartJob(volume, true, HostSettings()->TempFolder, CSettings::TEXT_CHARS);
}

void CTryOpenRecovery::FileKept(const std::wstring& path, HANDLE file)
{
    EnterCriticalSection(&m_filesLock);
    if (std::find(TemporaryFiles.begin(), TemporaryFiles.end(), path) == TemporaryFiles.end())
        TemporaryFiles.push_back(path);
    LeaveCriticalSection(&m_filesLock);
    // Viewers open a file from the Internet zone in their protected mode, with its macros and content off. A
    // file system without alternate streams (FAT32, exFAT) keeps no mark: such a copy is opened only when its type
    // runs nothing anyway (AfterLastFile).
    DWORD error = g_pfnWriteInternetZoneMark ? g_pfnWriteInternetZoneMark(file, path.c_str()) : ERROR_INVALID_FUNCTION;
    EnterCriticalSection(&m_filesLock);
    m_markedPath = path;
    m_markError = error;
    LeaveCriticalSection(&m_filesLock);
    if (error)
        LogVolumeLine(IDS_LOG_ZONE_MARK_FAILED,
                      L"The temporary copy \"%s\" could not be marked as a file from the Internet (system error %d).",
                      path.c_str(), (int)error);
}

void CTryOpenRecovery::FileIdentityKept(const CKeptFile& kept)
{
    EnterCriticalSection(&m_filesLock);
    for (size_t i = 0; i < m_kept.size(); i++)
        if (m_kept[i].Path == kept.Path)
        {
            m_kept[i] = kept;
            LeaveCriticalSection(&m_filesLock);
            return;
        }
    m_kept.push_back(kept);
    LeaveCriticalSection(&m_filesLock);
}

std::vector<std::wstring> CTryOpenRecovery::GetTemporaryFiles()
{
    EnterCriticalSection(&m_filesLock);
    std::vector<std::wstring> files = TemporaryFiles;
    LeaveCriticalSection(&m_filesLock);
    return files;
}

std::wstring CTryOpenRecovery::GetOpenRefusal()
{
    EnterCriticalSection(&m_filesLock);
    std::wstring refusal = m_openRefusal;
    LeaveCriticalSection(&m_filesLock);
    return refusal;
}

void CTryOpenRecovery::Refuse(UINT textId, const std::wstring& text)
{
    LogVolumeErrorText(textId, text);
    LogVolumeLine(0, L"%s", text.c_str());
    EnterCriticalSection(&m_filesLock);
    m_openRefusal = text;
    LeaveCriticalSection(&m_filesLock);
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
        Refuse(IDS_TRY_OPEN_REFUSED_TYPE,
               FormatLangText(IDS_TRY_OPEN_REFUSED_TYPE,
                              L"The file \"%s\" was not opened: files of this type, and files without a type, can "
                              L"run programs on this computer.",
                              path.c_str()));
        return;
    }
    // Without the mark its program takes the copy for a file made on this computer: Office opens it outside its
    // Protected View, with its macros and content allowed.
    EnterCriticalSection(&m_filesLock);
    DWORD markError = path == m_markedPath ? m_markError : ERROR_FILE_NOT_FOUND;
    LeaveCriticalSection(&m_filesLock);
    if (markError && !IsInertType(path.c_str()))
    {
        Refuse(IDS_TRY_OPEN_REFUSED_UNMARKED,
               FormatLangText(IDS_TRY_OPEN_REFUSED_UNMARKED,
                              L"The file \"%s\" was not opened: it could not be marked as a file from the Internet "
                              L"(system error %d), and without that mark a document of this type would open with its "
                              L"macros and active content allowed. Only pictures, plain text, audio and video are "
                              L"opened without the mark.",
                              path.c_str(), (int)markError));
        return;
    }
    // Never with more rights than the user's own: an elevated program has the desktop shell open the copy, or
    // nothing is started at all. A Cancel (the progress dialog's Abort, the job's end) stops the wait for the shell.
    CUserOpenResult opened = OpenWithUserRights(HostMainWindow(), L"open", path.c_str(), SW_SHOWNORMAL, &Running);
    UINT refusalId = 0;
    std::wstring refusal;
    // Stopped while the shell was asked: as a stop in the last file's copy, nothing more is said.
    if (opened.Outcome == USER_OPEN_STOPPED)
        return;
    if (UserOpenRefusal(opened, path.c_str(), &refusalId, &refusal))
        Refuse(refusalId, refusal);
    else if (opened.Outcome == USER_OPEN_OPENED)
        LogVolumeLine(205, L"File '%s'  opened successfully", path.c_str());
    else if (opened.Code == SE_ERR_NOASSOC)
        LogVolumeError(206, L"Opening file: \"%s\" failed! No application associated with this file", path.c_str());
    else
        LogVolumeError(207, L"Opening file: \"%s\" failed! System error code: %d", path.c_str(), (int)opened.Code);
}

bool CTryOpenRecovery::DeleteKeptCopy(const std::wstring& path)
{
    CKeptFile kept;
    bool known = false;
    EnterCriticalSection(&m_filesLock);
    for (size_t i = 0; i < m_kept.size() && !known; i++)
        if (m_kept[i].Path == path)
        {
            kept = m_kept[i];
            known = true;
        }
    LeaveCriticalSection(&m_filesLock);
    size_t slash = path.rfind(L'\\');
    if (!known || slash == std::wstring::npos)
        return false;
    // The folder as its path reaches it now: a folder that became a link leads elsewhere, and nothing is deleted
    // there with the administrator's rights.
    CFolderHandle folder;
    DWORD error = 0;
    if (!folder.OpenChosen(ToExtendedPath(path.substr(0, slash + 1)), &error) ||
        CompareStringOrdinal(folder.FinalPath().c_str(), (int)folder.FinalPath().size(), kept.FolderFinal.c_str(),
                             (int)kept.FolderFinal.size(), TRUE) != CSTR_EQUAL)
        return false;
    HANDLE file = folder.OpenFile(kept.Name, FOLDER_FILE_EXISTING, DELETE | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, &error);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool same = GetFileInformationByHandle(file, &info) && info.dwVolumeSerialNumber == kept.Serial &&
                (((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow) == kept.Index;
    if (same)
    {
        // Where streams are kept as files of their own (Wine on a Linux file system), the mark would stay; on
        // Windows the stream goes with its file.
        HANDLE mark = folder.OpenFile(kept.Name + ZONE_IDENTIFIER_STREAM, FOLDER_FILE_EXISTING, DELETE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, &error);
        if (mark != INVALID_HANDLE_VALUE)
        {
            DeleteByHandle(mark);
            CloseHandle(mark);
        }
        same = DeleteByHandle(file);
    }
    CloseHandle(file);
    return same;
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
        {
            if (DeleteKeptCopy(files[i]))
                continue;
            // A copy already gone needs no word; one that is still reached but is not the file written stays.
            if (GetFileAttributesW(ToExtendedPath(files[i]).c_str()) != INVALID_FILE_ATTRIBUTES)
                LogVolumeLine(IDS_LOG_TEMP_COPY_KEPT,
                              L"The temporary copy \"%s\" was not deleted: the path to it no longer leads to the file "
                              L"that was written (a folder on the way became a link, or the file was replaced).",
                              files[i].c_str());
        }
        EnterCriticalSection(&m_filesLock);
        TemporaryFiles.clear();
        m_kept.clear();
        LeaveCriticalSection(&m_filesLock);
    }
    return 1;
}
