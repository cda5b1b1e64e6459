// Texts the dialogs write: formats from the language files checked against their built-in form, numbers.
#include "ui/dialogs/DialogText.h"
#include "engine/base/CLanguages.h"
#include "engine/base/EngineHost.h"
#include "engine/base/Utilities.h"
#include "engine/device/CVolume.h"
#include <stdarg.h>
#include <stdio.h>
#include <vector>

namespace dialogtext
{
namespace
{
std::wstring FormatList(const wchar_t* format, va_list args)
{
    wchar_t text[4096];
    _vsnwprintf(text, 4095, format, args);
    // _vsnwprintf writes no terminator once the text reaches 4095 characters, so this one ends it
    // and longer text is cut there.
    text[4095] = 0;
    return text;
}
}

// The arguments must match builtIn's conversions in order and type; strings go in as c_str(),
// never as std::wstring.
std::wstring Format(UINT textId, const wchar_t* builtIn, ...)
{
    va_list args;
    va_start(args, builtIn);
    std::wstring text = FormatList(SafeLangFormat(textId, builtIn), args);
    va_end(args);
    return text;
}

std::wstring Printf(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring text = FormatList(format, args);
    va_end(args);
    return text;
}

std::wstring Number(int64_t value)
{
    return Printf(L"%I64d", value);
}

std::wstring Grouped(int64_t value)
{
    // Digits and a sign at most, and room for a blank after every three.
    wchar_t text[64];
    _snwprintf(text, 63, L"%I64d", value);
    text[63] = 0;
    // Grouped in place: the longest value has 19 digits and a sign, and six separators make that
    // 26 characters of the 64.
    GroupDigits(text);
    return text;
}

std::wstring Lang(UINT textId)
{
    const wchar_t* text = GetLangString(textId);
    return text ? text : L"";
}

std::wstring SystemError(DWORD code)
{
    wchar_t message[512];
    // For a code the system has no message for, the call writes nothing and the result is "",
    // which OnImageError tests before adding a reason.
    message[0] = 0;
    ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, message, 512, nullptr);
    message[511] = 0;
    std::wstring text = message;
    // System messages end in a line break, which would leave a gap before text appended after
    // them.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    return text;
}

void Register(const wchar_t* section, HWND dialog)
{
    if (CLanguages* languages = HostLanguages())
        languages->RegisterWindow(section, dialog);
}

std::wstring ControlText(HWND dialog, int id)
{
    HWND control = ::GetDlgItem(dialog, id);
    int length = control ? ::GetWindowTextLengthW(control) : 0;
    if (length <= 0)
        return std::wstring();
    // The length excludes the terminator, hence one more.
    std::vector<wchar_t> text((size_t)length + 1);
    ::GetWindowTextW(control, &text[0], length + 1);
    return &text[0];
}
}
