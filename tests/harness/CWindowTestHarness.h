// Window test harness: real windows on the test thread's message loop, bounded waits, seams and screenshots.
//
// How a window test uses it:
//   class MyTest : public CWindowTest {};            // the fixture installs the seams and cleans up
//   TEST_F(MyTest, X) {
//       HWND w = ...;                                 // create real windows on this thread
//       ASSERT_TRUE(PumpUntil([&] { return ...; }, "the page became current"));
//       QueueMessageBoxAnswer(IDNO);                  // the next g_pfnMessageBoxW call answers No
//       PressSheetButton(sheet, PSBTN_NEXT);          // or Click(FindControl(w, IDOK))
//       EXPECT_TRUE(SaveScreenshot(w));               // build/screens/<Suite>_<Test>.png
//   }
//   A modal window: RunModal([&] { return dlg.DoModal(); }, [&](HWND modal) { ...; EndDialog(modal, 1); });
//
// Waiting: every wait pumps the thread's queue through the message loop's filters (so modeless sheets see
// their keys as in the program) until a condition holds, bounded by a generous watchdog; a wait that runs
// out fails the test with its description and returns false, so a test never hangs. Nothing measures time.
//
// Seams: message boxes (app's g_pfnMessageBoxW) answer from a queue and are recorded; shell opens (app's
// g_pfnShellExecuteW, the label's and the window layer's own seams, and the desktop shell's road that an
// elevated program opens its temporary copies by) are recorded and never run. The window
// layer's common dialogs (folder picker, file open and save) answer paths from a queue and are recorded; its
// pop-up menus are recorded and choose a queued command or nothing.
//
// Screenshots: ImageMagick's import runs as a Unix program (Wine starts a Unix executable named by its
// Unix path through CreateProcess) on the display the tests run on (tests/wine.sh starts one with
// xvfb-run), grabs the root window cropped to the window's screen rectangle and writes
// $VANTRELL_SCREENS/<Suite>_<Test>[_<suffix>].png (CMake points it at build/screens). Wine gives no
// waitable handle for a Unix child, so the shot is written under a temporary name and renamed when
// complete; the harness waits (bounded) for the final name.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <commdlg.h>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace harness
{
// Generous on purpose: Wine's first window or COM object of a process can take seconds.
const DWORD kWatchdogMs = 60000;

struct MessageBoxCall
{
    HWND Owner;
    std::wstring Text;
    std::wstring Caption;
    UINT Type;
};

struct FileDialogCall
{
    bool Open; // open, or save
    HWND Owner;
    std::wstring FileName; // the name suggested to the user
    std::wstring DefaultExt;
    DWORD Flags;
};

struct FolderDialogCall
{
    HWND Owner;
    std::wstring Title;
    UINT Flags;
};

struct PopupMenuCall
{
    HMENU Menu;
    HWND Owner;
    POINT At;
    UINT Flags;
};

struct ShellCall
{
    bool Desktop;  // through the desktop shell's process (the user's own rights), not ShellExecuteW
    HWND Owner;
    std::wstring Verb;
    std::wstring File;
    std::wstring Parameters;
    std::wstring Directory;
    int Show;
};

// Handles every queued message the way the program's loop does (filters first); a WM_QUIT is taken and
// remembered (TakeQuit) instead of ending anything. Returns false when a WM_QUIT was taken.
bool PumpPending();
// Pumps until done() holds. On the watchdog the test fails with what and the result is false.
bool PumpUntil(const std::function<bool()>& done, const char* what, DWORD watchdogMs = kWatchdogMs);
// Milliseconds that one call takes on this thread.
template <class Call>
double MillisecondsOf(Call call)
{
    LARGE_INTEGER frequency, before, after;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&before);
    call();
    ::QueryPerformanceCounter(&after);
    return (double)(after.QuadPart - before.QuadPart) * 1000.0 / (double)frequency.QuadPart;
}
// PumpUntil that also measures how long the longest single message held the thread (milliseconds, to *longestMs):
// for benchmarks that drive windows through the harness. No test compares it with a limit.
bool PumpUntilMeasured(const std::function<bool()>& done, const char* what, double* longestMs,
                       DWORD watchdogMs = kWatchdogMs);
// Pumps until no message is left and a few more rounds found nothing new (posted follow-ups included).
void PumpIdle();
// Whether a WM_QUIT was taken since the last call, and its exit code.
bool TakeQuit(int* exitCode = nullptr);

// The control with this id: a direct child first, else the first descendant (pages inside a sheet).
HWND FindControl(HWND root, int id);
std::wstring Text(HWND window);
// The window's rectangle in its parent's client coordinates (screen coordinates for a top-level window).
RECT RectInParent(HWND window);
RECT ClientRect(HWND window);
int Width(const RECT& rc);
int Height(const RECT& rc);
RECT MakeRect(LONG left, LONG top, LONG right, LONG bottom);
// EXPECT_TRUE(SameRect(expected, actual)) names both rectangles when they differ.
::testing::AssertionResult SameRect(const RECT& expected, const RECT& actual);

// Presses a property-sheet button (PSBTN_*) as a click would and runs what follows.
void PressSheetButton(HWND sheet, int button);
// A button click (BM_CLICK), then the queue.
void Click(HWND button);
// Gives the window the keyboard focus as a click would: its top-level window is made active first (a window of
// an inactive one does not keep the focus under Wine) and the queue runs until the focus is there. False (and a
// failed test) when it never comes.
bool GiveFocus(HWND window);
// Key down and up posted to the focused window, so they go through the loop's filters; then the queue.
void PressKey(HWND focus, UINT virtualKey);

// Top-level windows of this thread.
std::set<HWND> ThreadWindows();

// Screenshot of the window (whole screen when null) under build/screens; the name is the current test's,
// with "_<suffix>" when given. False (and a failed test) when it could not be taken.
bool SaveScreenshot(HWND window, const char* suffix = nullptr);
// The Unix path of the screenshot SaveScreenshot would write for the current test.
std::string ScreenshotPath(const char* suffix = nullptr);
}

class CWindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The next message box answers this (in queue order); with the queue empty a box fails the test.
    void QueueMessageBoxAnswer(int answer);
    // Answer given to every box once the queue is empty, instead of failing the test.
    void SetDefaultMessageBoxAnswer(int answer);
    // The next file or folder dialog answers this path (in queue order); an empty path cancels it. With the
    // queue empty a dialog fails the test and is cancelled.
    void QueueDialogAnswer(const std::wstring& path);
    // The next pop-up menu chooses this command (0 closes it with none); with the queue empty it chooses none.
    void QueuePopupMenuChoice(UINT command);

    // Runs open(), which enters a modal loop, and calls script(modal window) inside that loop once a new
    // window of this thread is shown. The script closes the window (or presses its buttons); when the
    // window is still open after the watchdog the test fails and the harness ends the modal loop.
    INT_PTR RunModal(const std::function<INT_PTR()>& open, const std::function<void(HWND)>& script,
                     DWORD watchdogMs = harness::kWatchdogMs);

    bool PumpUntil(const std::function<bool()>& done, const char* what, DWORD watchdogMs = harness::kWatchdogMs)
    {
        return harness::PumpUntil(done, what, watchdogMs);
    }
    void PumpIdle() { harness::PumpIdle(); }
    bool SaveScreenshot(HWND window, const char* suffix = nullptr) { return harness::SaveScreenshot(window, suffix); }
    static void PressSheetButton(HWND sheet, int button) { harness::PressSheetButton(sheet, button); }
    static void Click(HWND button) { harness::Click(button); }
    static void PressKey(HWND focus, UINT key) { harness::PressKey(focus, key); }
    static HWND FindControl(HWND root, int id) { return harness::FindControl(root, id); }
    static std::wstring Text(HWND window) { return harness::Text(window); }

    std::vector<harness::MessageBoxCall> MessageBoxes;
    std::vector<harness::ShellCall> ShellCalls;
    // What the desktop shell's road answers the program (S_OK unless a test plays a failure).
    HRESULT DesktopShellResult = S_OK;
    std::vector<harness::FileDialogCall> FileDialogs;
    std::vector<harness::FolderDialogCall> FolderDialogs;
    std::vector<harness::PopupMenuCall> PopupMenus;

private:
    // Hook of the window layer's common-dialog seam (folder picker, file open/save).
    void InstallCommonDialogSeam();
    void RemoveCommonDialogSeam();

    static int WINAPI FakeMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
    static BOOL WINAPI FakeOpenFileName(LPOPENFILENAMEW ofn);
    static BOOL WINAPI FakeSaveFileName(LPOPENFILENAMEW ofn);
    static BOOL FakeBrowseForFolder(HWND owner, LPCWSTR title, UINT flags, LPWSTR path, int chars);
    static BOOL WINAPI FakeTrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params);
    // The next queued dialog answer; false when none was queued (the test fails).
    bool NextDialogAnswer(std::wstring& path, const wchar_t* what);
    BOOL AnswerFileDialog(LPOPENFILENAMEW ofn, bool open);
    static HINSTANCE WINAPI FakeShellExecute(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                             LPCWSTR directory, INT show);
    static HRESULT FakeDesktopShellOpen(const wchar_t* file, const wchar_t* verb, int show,
                                        const volatile LONG* abandoned);

    std::vector<int> m_Answers;
    int m_DefaultAnswer = 0;
    std::vector<std::wstring> m_DialogAnswers;
    std::vector<UINT> m_MenuChoices;
    std::set<HWND> m_WindowsBefore;
    static CWindowTest* s_Current;
};
