// Small shared helpers: the administrator test, digit grouping, FILETIME text and shell special folders.
#pragma once
#include <windows.h>
#include <shellapi.h>

int IsUserAdmin();
// The Administrators group's entry among a token's groups (bytes: what the buffer holds), whatever its attributes;
// null when it is not there.
const SID_AND_ATTRIBUTES* FindAdministratorsGroup(const TOKEN_GROUPS* groups, size_t bytes);
int GroupDigits(wchar_t* text);
// out must hold at least 202 characters.
int FileTimeToText(const FILETIME* utc, wchar_t* out);
HRESULT GetSpecialFolderInfo(int folderId, SHFILEINFOW* info);

// Seam: how the token's groups are read, so that tests can present a token without Administrators.
extern BOOL (WINAPI* g_pfnGetTokenInformation)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
