// The target folder's Browse.
#include "ui/dialogs/TargetFolder.h"
#include "winlib/CFileDialog.h"
#include <wchar.h>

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
}
