// What every window that follows an analysis pass shows of it the same way: the progress bar's percent (or its
// marquee for a FAT walk), the log box's new line and the "Busy"/"Idle" status text.
#pragma once
#include <windows.h>
#include <stdint.h>

class CVolume;

namespace passdisplay
{
// Whether the volume's file system is of the FAT family: its walk has no end known beforehand.
bool IsFat(CVolume* volume);
// Turns a progress bar's marquee on or off (intervalMs 0: the control's own pace); nothing when it already is.
void SetMarquee(HWND bar, bool on, UINT intervalMs = 0);
// The bar of a file-system pass that runs on the volume: a marquee for a FAT walk, otherwise the percent
// (whatever an earlier pass of another volume left on the bar).
void ShowFileSystemPass(HWND bar, CVolume* volume, int64_t position, int64_t end);
// The bar's position for a pass at position of end: nothing (false) until position, end and a hundredth of the
// end are all non-zero; then position / (end / 100) in 64-bit signed divisions, the low 32 bits kept (the bar's
// range of 0..100 bounds what it shows).
bool Percent(int64_t position, int64_t end, int* percent);
// A log line appended to the end of the log box, with its line break, and scrolled into view.
void AppendLogLine(HWND log, const wchar_t* line);
// "Busy" or "Idle" (the interface texts 161 and 162) into the window's control.
void ShowBusy(HWND window, int id, bool busy);
}
