// The pass display's pieces shared by the frame and the wizards' analysis pages.
#include "ui/controls/PassDisplay.h"
#include "engine/base/CLanguages.h"
#include <string>

namespace passdisplay
{
namespace
{
const UINT kTextBusy = 161;
const UINT kTextIdle = 162;
}

bool Percent(int64_t position, int64_t end, int* percent)
{
    if (position == 0 || end == 0)
        return false;
    int64_t hundredth = end / 100;
    if (hundredth == 0)
        return false;
    if (percent)
        *percent = (int)(uint32_t)(uint64_t)(position / hundredth);
    return true;
}

void AppendLogLine(HWND log, const wchar_t* line)
{
    if (!log || !line)
        return;
    int length = ::GetWindowTextLengthW(log);
    ::SendMessageW(log, EM_SETSEL, length, length);
    std::wstring text = line;
    text += L"\r\n";
    ::SendMessageW(log, EM_REPLACESEL, FALSE, (LPARAM)text.c_str());
    ::SendMessageW(log, EM_SCROLLCARET, 0, 0);
}

void ShowBusy(HWND window, int id, bool busy)
{
    ::SetDlgItemTextW(window, id, GetLangString(busy ? kTextBusy : kTextIdle));
}
}
