// The target folder's Browse, and the folders recovered files never go to.
#include "ui/dialogs/TargetFolder.h"
#include "app/CApp.h"
#include "engine/base/CLanguages.h"
#include "engine/base/StringIds.h"
#include "engine/recovery/CSystemFolders.h"
#include "ui/dialogs/DialogText.h"
#include "winlib/CFileDialog.h"
#include <wchar.h>

namespace targetfolder
{
// A null path counts as empty. "C:\Data" becomes "C:\Data\", while "C:\" comes back unchanged.
std::wstring WithBackslash(const wchar_t* path)
{
    std::wstring folder = path ? path : L"";
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

bool Choose(HWND owner, const wchar_t* title, UINT flags, wchar_t* folder, int capacity)
{
    // A capacity of 1 holds only the terminator, so no path could fit.
    if (!folder || capacity <= 1)
        return false;
    CFolderDialog chooser(owner, title, flags);
    if (chooser.DoModal(owner) != IDOK || !chooser.m_szFolderPath[0])
        return false;
    std::wstring chosen = WithBackslash(chooser.m_szFolderPath);
    // Measured after the backslash is added and without the terminator: with a capacity of 260,
    // 259 characters fit and 260 are refused. This bounds the wcscpy below.
    if ((int)chosen.size() >= capacity)
        return false;
    wcscpy(folder, chosen.c_str());
    return true;
}

// The leading :: is needed: without it the name would find this function again and recurse without
// end.
bool IsSystemFolder(const wchar_t* folder)
{
    // The engine's rule, the one every job applies to the folders it enters.
    return ::IsSystemFolder(folder);
}

bool RefuseSystemFolder(HWND owner, const wchar_t* folder)
{
    if (!IsSystemFolder(folder))
        return false;
    std::wstring text = dialogtext::Format(IDS_TARGET_SYSTEM_FOLDER,
                                           L"The folder %s belongs to Windows or to the installed programs. Recovered "
                                           L"files are never saved there: please choose another folder.",
                                           folder);
    // Without a message box function the text is not shown, but the result is still true, so the
    // caller learns of the refusal either way.
    if (g_pfnMessageBoxW)
        g_pfnMessageBoxW(owner, text.c_str(), GetLangString(133), MB_ICONERROR | MB_OK);
    return true;
}
}
