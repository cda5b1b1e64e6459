// The file and folder dialogs behind their replaceable entry points.
#include "winlib/CFileDialog.h"
#include "winlib/CComPtr.h"
#include <shobjidl.h>

namespace winlib
{
// Callers reach the system dialogs through three pointers, which can be swapped without touching
// the two classes below. CFileDialog fills an OPENFILENAMEW once and hands it to the open or the
// save pointer. CFolderDialog calls the folder pointer, whose default tries the item dialog and
// turns to SHBrowseForFolderW only when that one could not run. Both classes turn the outcome into
// IDOK or IDCANCEL.
BOOL(WINAPI* g_pfnGetOpenFileNameW)(LPOPENFILENAMEW ofn) = ::GetOpenFileNameW;
BOOL(WINAPI* g_pfnGetSaveFileNameW)(LPOPENFILENAMEW ofn) = ::GetSaveFileNameW;
BOOL (*g_pfnBrowseForFolder)(HWND owner, LPCWSTR title, UINT flags, LPWSTR path, int chars) = BrowseForFolder;

namespace
{
// A path that does not fit is refused rather than cut, so that no caller works on a different folder.
BOOL CopyPath(LPCWSTR from, LPWSTR to, int chars)
{
    // The terminator needs a place too: with chars at 260 a path of 259 characters is copied and
    // one of 260 is refused.
    int length = lstrlenW(from);
    if (!to || length >= chars)
        return FALSE;
    lstrcpynW(to, from, chars);
    return TRUE;
}

// TRUE/FALSE when the item dialog ran; -1 when the system has none (or it could not be shown).
int PickWithItemDialog(HWND owner, LPCWSTR title, UINT flags, LPWSTR path, int chars)
{
    CComPtr<IFileOpenDialog> dialog;
    if (FAILED(dialog.CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER)) || !dialog)
        return -1;
    DWORD options = 0;
    dialog->GetOptions(&options);
    // Added to the options the dialog already has, so that its defaults stay in force.
    options |= FOS_PICKFOLDERS | FOS_PATHMUSTEXIST;
    if (flags & BIF_RETURNONLYFSDIRS)
        options |= FOS_FORCEFILESYSTEM;
    if (FAILED(dialog->SetOptions(options)))
        return -1;
    if (title && *title)
        dialog->SetTitle(title);
    HRESULT hr = dialog->Show(owner);
    // Cancelling is an answer, not a failure: -1 here would make BrowseForFolder open a second
    // dialog right after the user closed the first.
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED))
        return FALSE;
    if (FAILED(hr))
        return -1;
    CComPtr<IShellItem> item;
    PWSTR chosen = nullptr;
    if (FAILED(dialog->GetResult(&item)) || !item || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &chosen)) ||
        !chosen)
        return FALSE;
    BOOL ok = CopyPath(chosen, path, chars);
    ::CoTaskMemFree(chosen);
    return ok;
}
}

BOOL BrowseForFolder(HWND owner, LPCWSTR title, UINT flags, LPWSTR path, int chars)
{
    int picked = PickWithItemDialog(owner, title, flags, path, chars);
    if (picked != -1)
        return picked;
    wchar_t display[MAX_PATH] = {};
    BROWSEINFOW bi = {};
    bi.hwndOwner = owner;
    bi.pszDisplayName = display;
    bi.lpszTitle = title;
    bi.ulFlags = flags;
    PIDLIST_ABSOLUTE pidl = ::SHBrowseForFolderW(&bi);
    if (!pidl)
        return FALSE;
    wchar_t chosen[MAX_PATH] = {};
    // An item without a file-system path fails here and counts as no choice.
    BOOL ok = ::SHGetPathFromIDListW(pidl, chosen);
    ::CoTaskMemFree(pidl);
    return ok && CopyPath(chosen, path, chars);
}
}

CFileDialog::CFileDialog(BOOL openFile, LPCWSTR defaultExt, LPCWSTR fileName, DWORD flags, LPCWSTR filter,
                         HWND parent)
    : m_Open(openFile != FALSE)
{
    ZeroMemory(&m_ofn, sizeof(m_ofn));
    m_szFileName[0] = 0;
    m_szFileTitle[0] = 0;
    if (fileName)
        lstrcpynW(m_szFileName, fileName, MAX_PATH);
    m_ofn.lStructSize = sizeof(m_ofn);
    m_ofn.hwndOwner = parent;
    // m_ofn points into this object's own arrays, while the extension and filter below are kept as
    // bare pointers, so the caller's strings must live until DoModal returns.
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = MAX_PATH;
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = MAX_PATH;
    m_ofn.lpstrDefExt = defaultExt;
    m_ofn.lpstrFilter = filter;
    m_ofn.Flags = flags | OFN_EXPLORER;
}

INT_PTR CFileDialog::DoModal(HWND parent)
{
    // An owner given to the constructor wins over parent; CFolderDialog does it the other way
    // round.
    if (!m_ofn.hwndOwner)
        m_ofn.hwndOwner = parent;
    BOOL ok = m_Open ? winlib::g_pfnGetOpenFileNameW(&m_ofn) : winlib::g_pfnGetSaveFileNameW(&m_ofn);
    return ok ? IDOK : IDCANCEL;
}

CFolderDialog::CFolderDialog(HWND parent, LPCWSTR title, UINT flags) : m_Parent(parent), m_Title(title), m_Flags(flags)
{
    m_szFolderPath[0] = 0;
}

INT_PTR CFolderDialog::DoModal(HWND parent)
{
    // A local buffer keeps the last chosen folder intact when this call is cancelled.
    wchar_t chosen[MAX_PATH] = {};
    if (!winlib::g_pfnBrowseForFolder(parent ? parent : m_Parent, m_Title, m_Flags, chosen, MAX_PATH))
        return IDCANCEL;
    lstrcpynW(m_szFolderPath, chosen, MAX_PATH);
    return IDOK;
}
