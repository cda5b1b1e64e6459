// What the filters' and the volume information sheets' pages ask of the application: Help and their texts.
#pragma once
#include <windows.h>

namespace SheetPages
{
// The help file's contents, as every page's Help button opens them.
void ShowHelp();
// Registers the page with the interface languages under its section, which translates it at once.
void RegisterTexts(const wchar_t* section, HWND page);
}
