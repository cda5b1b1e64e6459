// The common file and folder dialogs, reached through replaceable function pointers so that tests can answer
// them without a dialog ever blocking.
#pragma once
#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

namespace winlib
{
// The system's file dialogs by default.
extern BOOL(WINAPI* g_pfnGetOpenFileNameW)(LPOPENFILENAMEW ofn);
extern BOOL(WINAPI* g_pfnGetSaveFileNameW)(LPOPENFILENAMEW ofn);
// Asks for a folder: TRUE with the folder's path in path (chars including the terminator) when the user chose
// one. flags are the BIF_ flags of SHBrowseForFolder (BIF_RETURNONLYFSDIRS: file-system folders only).
extern BOOL (*g_pfnBrowseForFolder)(HWND owner, LPCWSTR title, UINT flags, LPWSTR path, int chars);
// The default folder picker: the item dialog where the system has one, else SHBrowseForFolder.
BOOL BrowseForFolder(HWND owner, LPCWSTR title, UINT flags, LPWSTR path, int chars);
}

class CFileDialog
{
public:
    OPENFILENAMEW m_ofn;
    wchar_t m_szFileName[MAX_PATH];
    wchar_t m_szFileTitle[MAX_PATH];

    // filter: pairs of a description and a pattern, each ending in a NUL, the whole list in two
    // ("Images\0*.dsk\0All\0*.*\0"). The explorer-style dialog is always used.
    CFileDialog(BOOL openFile, LPCWSTR defaultExt = nullptr, LPCWSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR filter = nullptr, HWND parent = nullptr);

    // IDOK with the chosen path in m_szFileName, IDCANCEL otherwise.
    INT_PTR DoModal(HWND parent = ::GetActiveWindow());
    bool IsOpenDialog() const { return m_Open; }

private:
    bool m_Open;
};

class CFolderDialog
{
public:
    wchar_t m_szFolderPath[MAX_PATH];

    CFolderDialog(HWND parent = nullptr, LPCWSTR title = nullptr, UINT flags = BIF_RETURNONLYFSDIRS);

    // IDOK with the chosen folder in m_szFolderPath (unchanged otherwise), IDCANCEL otherwise.
    INT_PTR DoModal(HWND parent = nullptr);
    LPCWSTR GetFolderPath() const { return m_szFolderPath; }

private:
    HWND m_Parent;
    LPCWSTR m_Title;
    UINT m_Flags;
};
