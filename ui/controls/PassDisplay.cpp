// The pass display's pieces shared by the frame and the wizards' analysis pages.
#include "ui/controls/PassDisplay.h"
#include "engine/base/CLanguages.h"
#include "engine/device/CFileSystem.h"
#include "engine/device/CVolume.h"
#include <commctrl.h>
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
    // Dividing the end first avoids multiplying a large position by 100. An end of 99 gives 0 here
    // and must stop before the division below; an end of 1000 gives 10, so position 505 yields 50.
    int64_t hundredth = end / 100;
    if (hundredth == 0)
        return false;
    if (percent)
        *percent = (int)(uint32_t)(uint64_t)(position / hundredth);
    return true;
}

bool IsFat(CVolume* volume)
{
    if (!volume)
        return false;
    // The hold lives until the return, so Type is read while it is held; a volume without a file
    // system counts as not FAT.
    CFileSystemHold fileSystem(volume->AcquireFileSystem());
    return fileSystem.Get() && CFileSystem::FamilyOf(fileSystem->Type) == FS_FAMILY_FAT;
}

void SetMarquee(HWND bar, bool on, UINT intervalMs)
{
    if (!bar)
        return;
    LONG_PTR style = ::GetWindowLongPtrW(bar, GWL_STYLE);
    bool has = (style & PBS_MARQUEE) != 0;
    if (on == has)
        return;
    // PBM_SETMARQUEE works on a bar that has the marquee style, so the style is set before
    // starting and removed only after stopping.
    if (on)
    {
        ::SetWindowLongPtrW(bar, GWL_STYLE, style | PBS_MARQUEE);
        ::SendMessageW(bar, PBM_SETMARQUEE, TRUE, intervalMs);
    }
    else
    {
        ::SendMessageW(bar, PBM_SETMARQUEE, FALSE, 0);
        ::SetWindowLongPtrW(bar, GWL_STYLE, style & ~PBS_MARQUEE);
    }
}

void ShowFileSystemPass(HWND bar, CVolume* volume, int64_t position, int64_t end)
{
    bool fat = IsFat(volume);
    SetMarquee(bar, fat);
    int percent = 0;
    // When there is no percent yet, the bar keeps its last position.
    if (!fat && Percent(position, end, &percent))
        ::SendMessageW(bar, PBM_SETPOS, percent, 0);
}

void AppendLogLine(HWND log, const wchar_t* line)
{
    if (!log || !line)
        return;
    // Equal selection ends put the caret after the last character, so the replacement below
    // inserts text and deletes nothing.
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
