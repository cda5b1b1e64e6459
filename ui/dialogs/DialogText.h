// Texts the dialogs write: formats from the language files checked against their built-in form, numbers.
#pragma once
#include <windows.h>
#include <stdint.h>
#include <string>

namespace dialogtext
{
// printf into a string with the interface text of a string id as the format when its conversions are those
// of builtIn (a language file can never make the format read arguments that are not there), else builtIn.
std::wstring Format(UINT textId, const wchar_t* builtIn, ...);
// printf with a fixed format.
std::wstring Printf(const wchar_t* format, ...);
// "%I64d" of the value, and the same with its digits grouped in threes ("10 000").
std::wstring Number(int64_t value);
std::wstring Grouped(int64_t value);
// The interface text of a string id.
std::wstring Lang(UINT textId);
// The system's own description of an error code, without the line end ("" when it has none).
std::wstring SystemError(DWORD code);
// Registers the dialog with the interface languages under its section (its texts are translated now and on
// every language change); nothing without a language object.
void Register(const wchar_t* section, HWND dialog);
// The text of a dialog control.
std::wstring ControlText(HWND dialog, int id);
}
