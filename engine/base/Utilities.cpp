// Small shared helpers used by start-up, the views and the log.
#include "engine/base/Utilities.h"
#include <shlobj.h>
#include <wchar.h>
#include <string>

// Answers whether the caller's token lists the Administrators group and turns numbers, file times
// and shell folders into what a window can show. The admin test reads the token's groups through
// the pointer below, then hands the raw buffer to a search that can also run on its own. The other
// helpers share no state, and each fills a buffer or structure the caller owns.
BOOL (WINAPI* g_pfnGetTokenInformation)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD) = ::GetTokenInformation;

const SID_AND_ATTRIBUTES* FindAdministratorsGroup(const TOKEN_GROUPS* groups, size_t bytes)
{
    if (!groups || bytes < offsetof(TOKEN_GROUPS, Groups))
        return nullptr;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    if (!::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                    &admins))
        return nullptr;
    // The count comes from the token; never walk past what the buffer can hold.
    size_t maxGroups = (bytes - offsetof(TOKEN_GROUPS, Groups)) / sizeof(SID_AND_ATTRIBUTES);
    // On 64-bit Windows a 1024-byte buffer has room for (1024 - 8) / 16 = 63 entries, so a larger
    // GroupCount is cut to 63.
    size_t count = groups->GroupCount < maxGroups ? groups->GroupCount : maxGroups;
    const SID_AND_ATTRIBUTES* found = nullptr;
    for (size_t i = 0; i < count && !found; ++i)
    {
        if (groups->Groups[i].Sid && ::IsValidSid(groups->Groups[i].Sid) && ::EqualSid(groups->Groups[i].Sid, admins))
            found = &groups->Groups[i];
    }
    ::FreeSid(admins);
    // Points into the caller's buffer, so it is valid only as long as that buffer.
    return found;
}

int IsUserAdmin()
{
    HANDLE token = nullptr;
    if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token))
    {
        // Only a thread that impersonates nobody falls back to the process token; another error
        // counts as not an administrator.
        if (::GetLastError() != ERROR_NO_TOKEN)
            return 0;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
            return 0;
    }
    // DWORD-aligned so the group array inside can be read as the structure it is.
    DWORD buffer[1024 / sizeof(DWORD)];
    DWORD needed = 0;
    BOOL ok = g_pfnGetTokenInformation(token, TokenGroups, buffer, sizeof(buffer), &needed);
    ::CloseHandle(token);
    if (!ok)
        return 0;
    return FindAdministratorsGroup(reinterpret_cast<const TOKEN_GROUPS*>(buffer), sizeof(buffer)) ? 1 : 0;
}

// Groups in place, from the right: "1234567" becomes "1 234 567", so text needs room for the added
// spaces.
int GroupDigits(wchar_t* text)
{
    if (!text)
        return 0;
    size_t len = wcslen(text);
    std::wstring reversed(text, len);
    std::wstring grouped;
    grouped.reserve(len + len / 3 + 1);
    for (size_t i = len; i > 0; --i)
    {
        grouped.push_back(reversed[i - 1]);
        if ((len - i + 1) % 3 == 0)
            grouped.push_back(L' ');
    }
    // With "123456" the loop also adds a space after the last digit taken, which would lead the
    // result.
    while (!grouped.empty() && grouped.back() == L' ')
        grouped.pop_back();
    std::wstring result(grouped.rbegin(), grouped.rend());
    wcscpy(text, result.c_str());
    return (int)result.size();
}

int FileTimeToText(const FILETIME* utc, wchar_t* out)
{
    if (!out)
        return 0;
    out[0] = 0;
    if (!utc)
        return 0;
    SYSTEMTIME st, local;
    if (!::FileTimeToSystemTime(utc, &st))
        return 0;
    // Without a time zone conversion the text shows UTC.
    if (!::SystemTimeToTzSpecificLocalTime(nullptr, &st, &local))
        local = st;
    wchar_t date[100] = L"", time[100] = L"";
    ::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, date, 100);
    ::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &local, nullptr, time, 100);
    _snwprintf(out, 202, L"%s %s", date, time);
    // _snwprintf writes no terminator when the text fills the limit.
    out[201] = 0;
    return 0;
}

// On success info holds an icon handle that the caller must release with DestroyIcon.
HRESULT GetSpecialFolderInfo(int folderId, SHFILEINFOW* info)
{
    if (!info)
        return E_FAIL;
    LPITEMIDLIST pidl = nullptr;
    if (FAILED(::SHGetSpecialFolderLocation(nullptr, folderId, &pidl)) || !pidl)
        return E_FAIL;
    // SHGFI_PIDL makes the shell read the first argument as an item list, not a path.
    DWORD_PTR r = ::SHGetFileInfoW((LPCWSTR)pidl, 0, info, sizeof(SHFILEINFOW),
                                   SHGFI_PIDL | SHGFI_ICON | SHGFI_SMALLICON | SHGFI_DISPLAYNAME);
    ::CoTaskMemFree(pidl);
    return r ? S_OK : E_FAIL;
}
