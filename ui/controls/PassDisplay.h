// What every window that follows an analysis pass shows of it the same way: the progress bar's percent, the log
// box's new line and the "Busy"/"Idle" status text.
#pragma once
#include <windows.h>
#include <stdint.h>

namespace passdisplay
{
// The bar's position for a pass at position of end: nothing (false) until position, end and a hundredth of the
// end are all non-zero; then position / (end / 100) in 64-bit signed divisions, the low 32 bits kept (the bar's
// range of 0..100 bounds what it shows).
bool Percent(int64_t position, int64_t end, int* percent);
// A log line appended to the end of the log box, with its line break, and scrolled into view.
void AppendLogLine(HWND log, const wchar_t* line);
// "Busy" or "Idle" (the interface texts 161 and 162) into the window's control.
void ShowBusy(HWND window, int id, bool busy);
}
