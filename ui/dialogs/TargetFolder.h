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
}
