// Names made fit to be drawn: control characters, bidirectional controls and unpaired surrogates shown as U+FFFD.
#include "ui/controls/ShownName.h"

namespace
{
const wchar_t kReplacement = 0xFFFD;

bool IsHidden(wchar_t c)
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    // Marks, embeddings, overrides and isolates turn the text around them: "txt.exe" can read as "exe.txt".
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}
bool IsHigh(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
}

std::wstring ShownName(const wchar_t* name, size_t maxChars)
{
    std::wstring out;
    if (!name)
        return out;
    for (size_t i = 0; name[i] && out.size() < maxChars; ++i)
    {
        wchar_t c = name[i];
        if (IsHigh(c) && IsLow(name[i + 1]))
        {
            if (out.size() + 2 > maxChars)
                break;
            out += c;
            out += name[++i];
            continue;
        }
        out += (IsHidden(c) || IsHigh(c) || IsLow(c)) ? kReplacement : c;
    }
    return out;
}

void CopyShownName(const wchar_t* name, wchar_t* out, size_t capacity)
{
    if (!out || capacity == 0)
        return;
    std::wstring shown = ShownName(name, capacity - 1);
    shown.copy(out, shown.size());
    out[shown.size()] = 0;
}
