// The target folder's Browse, and the folders recovered files never go to.
#include "ui/dialogs/TargetFolder.h"
#include "app/CApp.h"
#include "engine/base/CLanguages.h"
#include "engine/base/StringIds.h"
#include "engine/recovery/RecoveryPath.h"
#include "ui/dialogs/DialogText.h"
#include "winlib/CFileDialog.h"
#include <shlobj.h>
#include <wchar.h>
#include <vector>

namespace
{
const size_t kLongestPath = 32767;

// The folder's form in the drive-letter or UNC spelling (no "\\?\" prefix), as the folder tests compare it.
std::wstring Plain(const std::wstring& path)
{
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        return L"\\\\" + path.substr(8);
    if (path.compare(0, 4, L"\\\\?\\") == 0)
        return path.substr(4);
    return path;
}

// The path as the file system reaches it: the deepest part that opens, links and short names resolved, with the
// rest of the path after it; "" when no part opens.
std::wstring ResolvedFolder(const std::wstring& folder)
{
    std::wstring part = folder;
    std::wstring rest;
    for (int guard = 0; guard < 4096 && part.size() >= 3; guard++)
    {
        HANDLE h = ::CreateFileW(ToExtendedPath(part).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h != INVALID_HANDLE_VALUE)
        {
            std::vector<wchar_t> final(kLongestPath + 1);
            DWORD n = ::GetFinalPathNameByHandleW(h, &final[0], (DWORD)final.size(), VOLUME_NAME_DOS);
            ::CloseHandle(h);
            if (n == 0 || n >= final.size())
                return std::wstring();
            return targetfolder::WithBackslash(Plain(std::wstring(&final[0], n)).c_str()) + rest;
        }
        if (part.back() == L'\\')
            part.pop_back();
        size_t slash = part.rfind(L'\\');
        if (slash == std::wstring::npos)
            return std::wstring();
        rest = part.substr(slash + 1) + L"\\" + rest;
        part.resize(slash + 1);
    }
    return std::wstring();
}

void AddFolder(std::vector<std::wstring>& folders, const wchar_t* path)
{
    std::wstring full;
    if (!path || !*path || !NormalizeFolder(path, full))
        return;
    folders.push_back(Plain(full));
    std::wstring resolved = ResolvedFolder(full);
    if (!resolved.empty())
        folders.push_back(resolved);
}

// The Windows folder, every Program Files folder (a 32-bit program on 64-bit Windows is told the "(x86)" one; the
// other comes from the environment) and ProgramData.
std::vector<std::wstring> SystemFolders()
{
    std::vector<std::wstring> folders;
    wchar_t path[MAX_PATH + 1];
    UINT n = ::GetWindowsDirectoryW(path, MAX_PATH + 1);
    if (n > 0 && n <= MAX_PATH)
        AddFolder(folders, path);
    n = ::GetSystemWindowsDirectoryW(path, MAX_PATH + 1);
    if (n > 0 && n <= MAX_PATH)
        AddFolder(folders, path);
    const int ids[] = {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86, CSIDL_COMMON_APPDATA};
    for (int id : ids)
        if (SUCCEEDED(::SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path)))
            AddFolder(folders, path);
    const wchar_t* names[] = {L"ProgramW6432", L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramData", L"SystemRoot"};
    for (const wchar_t* name : names)
    {
        DWORD length = ::GetEnvironmentVariableW(name, path, MAX_PATH + 1);
        if (length > 0 && length <= MAX_PATH)
            AddFolder(folders, path);
    }
    return folders;
}

bool SameFolder(const std::wstring& a, const std::wstring& b)
{
    return ::CompareStringOrdinal(a.c_str(), (int)a.size(), b.c_str(), (int)b.size(), TRUE) == CSTR_EQUAL;
}
}

namespace targetfolder
{
std::wstring WithBackslash(const wchar_t* path)
{
    std::wstring folder = path ? path : L"";
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

bool Choose(HWND owner, const wchar_t* title, UINT flags, wchar_t* folder, int capacity)
{
    if (!folder || capacity <= 1)
        return false;
    CFolderDialog chooser(owner, title, flags);
    if (chooser.DoModal(owner) != IDOK || !chooser.m_szFolderPath[0])
        return false;
    std::wstring chosen = WithBackslash(chooser.m_szFolderPath);
    if ((int)chosen.size() >= capacity)
        return false;
    wcscpy(folder, chosen.c_str());
    return true;
}

bool IsSystemFolder(const wchar_t* folder)
{
    std::wstring full;
    if (!folder || !*folder || !NormalizeFolder(folder, full))
        return false;
    std::vector<std::wstring> targets(1, Plain(full));
    std::wstring resolved = ResolvedFolder(full);
    if (!resolved.empty())
        targets.push_back(resolved);
    std::vector<std::wstring> system = SystemFolders();
    for (const std::wstring& target : targets)
        for (const std::wstring& s : system)
        {
            // A system folder said to be a drive's root would refuse the whole drive: such an answer is ignored.
            if (s.size() <= 3)
                continue;
            if (SameFolder(target, s) || IsPathInside(s, target))
                return true;
        }
    return false;
}

bool RefuseSystemFolder(HWND owner, const wchar_t* folder)
{
    if (!IsSystemFolder(folder))
        return false;
    std::wstring text = dialogtext::Format(IDS_TARGET_SYSTEM_FOLDER,
                                           L"The folder %s belongs to Windows or to the installed programs. Recovered "
                                           L"files are never saved there: please choose another folder.",
                                           folder);
    if (g_pfnMessageBoxW)
        g_pfnMessageBoxW(owner, text.c_str(), GetLangString(133), MB_ICONERROR | MB_OK);
    return true;
}
}
