// The target folder chosen in the system's folder dialog: one way for every Browse that picks where recovered
// files go (the wizards' pages, the recovery dialog, the question after a full target).
#pragma once
#include <windows.h>
#include <string>

namespace targetfolder
{
// The folder the user chooses over owner (title: none when null), with a backslash at its end, into folder
// (capacity characters with the terminator). False, with folder untouched, when the dialog is cancelled, nothing
// is chosen, or the folder does not fit (a folder cut to fit would be another folder).
bool Choose(HWND owner, const wchar_t* title, UINT flags, wchar_t* folder, int capacity);
// The path with a backslash at its end; an empty path stays empty.
std::wstring WithBackslash(const wchar_t* path);
// True when the folder is one where recovered files are never written (the engine's IsSystemFolder: Windows, a
// Program Files folder, ProgramData or a profile's Startup folder, or inside one, also through a link, a short name,
// a share of this computer or a letter mapped to one): the program runs as administrator, so recovered files from
// a hostile disk would land among the system's and the programs' own files. A drive's root is none of them.
bool IsSystemFolder(const wchar_t* folder);
// When the folder is such a folder: says so in an error box over owner and returns true.
bool RefuseSystemFolder(HWND owner, const wchar_t* folder);
}
