// Window test harness: pumping with a watchdog, seams for message boxes and the shell, modal runs, screenshots.
#include "tests/harness/CWindowTestHarness.h"
#include "app/CApp.h"
#include "engine/recovery/UserShellOpen.h"
#include "ui/controls/CLabel.h"
#include "winlib/CFileDialog.h"
#include "winlib/CHyperLink.h"
#include "winlib/CMenu.h"
#include "winlib/CMessageLoop.h"
#include <prsht.h>
#include <shellapi.h>
#include <stdlib.h>

namespace harness
{
namespace
{
// A WM_QUIT taken off the queue is gone for later loops, so it is kept here until TakeQuit reads
// and clears it.
bool g_QuitTaken = false;
int g_QuitCode = 0;

// Gives the application's message loop its chance first, so accelerators and dialog keys handled
// in PreTranslateMessage work under test. Without a registered loop the message is simply
// translated and dispatched.
void DispatchThroughLoop(MSG& msg)
{
    CMessageLoop* loop = g_Module.GetMessageLoop();
    if (loop && loop->PreTranslateMessage(&msg))
        return;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
}

// Sleeps until a message arrives or a short while passed, so waits for timers do not spin.
void WaitForMessage()
{
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
}

// Converts in two calls, the first only for the size. The length is passed without the terminator,
// so the result gets no trailing null, and an empty text yields an empty string.
std::string Utf8(const std::wstring& s)
{
    int length = ::WideCharToMultiByte(CP_UTF8, 0, s.c_str(), (int)s.size(), nullptr, 0, nullptr, nullptr);
    std::string out(length > 0 ? (size_t)length : 0, '\0');
    if (length > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, s.c_str(), (int)s.size(), &out[0], length, nullptr, nullptr);
    return out;
}

// Widens each char by itself, which is right for ASCII only. The one caller passes a command made
// of fixed ASCII text and parts that IsPlainPathText let through.
std::wstring Widen(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// Wine by default maps drive Z: to the Unix root, so /tmp/a.png becomes Z:\tmp\a.png.
std::wstring UnixToWindowsPath(const std::string& unixPath)
{
    std::wstring out = L"Z:";
    for (char c : unixPath)
        out.push_back(c == '/' ? L'\\' : (wchar_t)(unsigned char)c);
    return out;
}

// Names and paths go into a shell command line: only plain characters are let through.
bool IsPlainPathText(const std::string& s)
{
    if (s.empty())
        return false;
    for (char c : s)
    {
        // Quotes, blanks and $ are left out because SaveScreenshot puts the text between quotes
        // for the shell, where they could end the quoting or be expanded.
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '/' || c == '_' || c == '-' || c == '.' || c == ':' || c == '+';
        if (!plain)
            return false;
    }
    return true;
}

// The result serves as a file name, so everything but letters, digits and hyphens turns into an
// underscore: suite A/Grid with test Sort/1 gives A_Grid_Sort_1. Outside a running test there is
// no info and the name is NoTest.
std::string CurrentTestName()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "NoTest";
    for (char& c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
            c = '_';
    return name;
}

BOOL CALLBACK CollectThreadWindow(HWND window, LPARAM param)
{
    ((std::set<HWND>*)param)->insert(window);
    return TRUE;
}

struct FindState
{
    int Id;
    HWND Found;
};

// Returning FALSE ends the enumeration, so the first window with the id is kept and later ones
// cannot replace it.
BOOL CALLBACK FindById(HWND window, LPARAM param)
{
    FindState* state = (FindState*)param;
    if (::GetDlgCtrlID(window) == state->Id)
    {
        state->Found = window;
        return FALSE;
    }
    return TRUE;
}
}

namespace
{
// The queue's messages dispatched; with longestMs, the milliseconds of the longest one raise it. False when a
// WM_QUIT was among them.
bool DispatchPending(double* longestMs)
{
    bool quit = false;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        // The quit message is recorded, not dispatched, and the loop goes on, so messages still
        // queued behind it are handled in the same call.
        if (msg.message == WM_QUIT)
        {
            g_QuitTaken = true;
            g_QuitCode = (int)msg.wParam;
            quit = true;
            continue;
        }
        if (!longestMs)
        {
            DispatchThroughLoop(msg);
            continue;
        }
        // The time covers everything the handler does, including any message loop it runs itself.
        double held = MillisecondsOf([&] { DispatchThroughLoop(msg); });
        if (held > *longestMs)
            *longestMs = held;
    }
    return !quit;
}

// Dispatches first, then asks done, and only then looks at the clock, so a condition met in the
// last round still counts after the deadline. The watchdog acts between rounds and cannot
// interrupt a handler that does not return. A WM_QUIT does not end the wait; it stays recorded for
// TakeQuit.
bool PumpUntilDone(const std::function<bool()>& done, const char* what, DWORD watchdogMs, double* longestMs)
{
    ULONGLONG start = ::GetTickCount64();
    for (;;)
    {
        DispatchPending(longestMs);
        if (done())
            return true;
        if (::GetTickCount64() - start > watchdogMs)
        {
            ADD_FAILURE() << "watchdog: gave up waiting for " << what;
            return false;
        }
        WaitForMessage();
    }
}
} // namespace

bool PumpPending()
{
    return DispatchPending(nullptr);
}

bool PumpUntil(const std::function<bool()>& done, const char* what, DWORD watchdogMs)
{
    return PumpUntilDone(done, what, watchdogMs, nullptr);
}

bool PumpUntilMeasured(const std::function<bool()>& done, const char* what, double* longestMs, DWORD watchdogMs)
{
    // DispatchPending only ever raises this value, so it has to start at 0. Measuring goes on even
    // when the caller passes no longestMs.
    double longest = 0;
    bool ended = PumpUntilDone(done, what, watchdogMs, &longest);
    if (longestMs)
        *longestMs = longest;
    return ended;
}

// Returns after three quiet rounds in a row, each waiting up to a millisecond for something new;
// any message starts the count again. There is no watchdog here, so for windows that post without
// end use PumpUntil.
void PumpIdle()
{
    // Posted follow-ups (layout notices, deferred repaints) arrive a round later than what caused them.
    for (int quietRounds = 0; quietRounds < 3;)
    {
        MSG msg;
        // The message is only looked at, not removed, so that PumpPending finds it and handles it
        // like the others.
        if (::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE))
        {
            quietRounds = 0;
            PumpPending();
        }
        else
        {
            ++quietRounds;
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        }
    }
}

// Reading also resets, so each quit is reported once. Without a recorded quit the exit code is 0.
bool TakeQuit(int* exitCode)
{
    bool taken = g_QuitTaken;
    if (exitCode)
        *exitCode = g_QuitCode;
    g_QuitTaken = false;
    g_QuitCode = 0;
    return taken;
}

HWND FindControl(HWND root, int id)
{
    // EnumChildWindows with a null parent would walk the top-level windows of the whole desktop,
    // so a null root has to stop here.
    if (!root)
        return nullptr;
    // A direct child wins over a deeper window with the same id. Only when there is none does the
    // search go through all descendants.
    if (HWND direct = ::GetDlgItem(root, id))
        return direct;
    FindState state = {id, nullptr};
    ::EnumChildWindows(root, FindById, (LPARAM)&state);
    return state.Found;
}

std::wstring Text(HWND window)
{
    int length = ::GetWindowTextLengthW(window);
    // One more character leaves room for the terminator and keeps &text[0] valid for an empty
    // text. The reported length may be larger than the real one, so the string is then cut to what
    // was copied.
    std::wstring text((size_t)(length > 0 ? length : 0) + 1, L'\0');
    int got = ::GetWindowTextW(window, &text[0], (int)text.size());
    text.resize(got > 0 ? (size_t)got : 0);
    return text;
}

RECT RectInParent(HWND window)
{
    RECT rc = {};
    ::GetWindowRect(window, &rc);
    // For a window without WS_CHILD, GetParent may return its owner, whose coordinates mean
    // nothing here. Such a window keeps its screen rectangle.
    HWND parent = (::GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) ? ::GetParent(window) : nullptr;
    if (parent)
        ::MapWindowPoints(nullptr, parent, (POINT*)&rc, 2);
    return rc;
}

RECT ClientRect(HWND window)
{
    RECT rc = {};
    ::GetClientRect(window, &rc);
    return rc;
}

int Width(const RECT& rc)
{
    return rc.right - rc.left;
}

int Height(const RECT& rc)
{
    return rc.bottom - rc.top;
}

RECT MakeRect(LONG left, LONG top, LONG right, LONG bottom)
{
    RECT rc = {left, top, right, bottom};
    return rc;
}

::testing::AssertionResult SameRect(const RECT& expected, const RECT& actual)
{
    if (::EqualRect(&expected, &actual))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected {" << expected.left << "," << expected.top << ","
                                         << expected.right << "," << expected.bottom << "} got {" << actual.left
                                         << "," << actual.top << "," << actual.right << "," << actual.bottom << "}";
}

void PressSheetButton(HWND sheet, int button)
{
    ::SendMessageW(sheet, PSM_PRESSBUTTON, (WPARAM)button, 0);
    PumpIdle();
}

// The click is sent, so the call returns only when the handler is done. A button that opens a
// modal window blocks here until that window closes; make such a click inside RunModal's open.
void Click(HWND button)
{
    ::SendMessageW(button, BM_CLICK, 0, 0);
    PumpIdle();
}

bool GiveFocus(HWND window)
{
    if (!window || !::IsWindow(window))
    {
        ADD_FAILURE() << "no window to give the focus to";
        return false;
    }
    // Activation may take effect only after more messages, so each round tries again until the
    // focus has really arrived or the watchdog ends the wait.
    return PumpUntil([&] {
        if (::GetFocus() == window)
            return true;
        HWND top = ::GetAncestor(window, GA_ROOT);
        if (top && ::GetActiveWindow() != top)
            ::SetActiveWindow(top);
        ::SetFocus(window);
        return ::GetFocus() == window;
    }, "the keyboard focus");
}

// The keys are posted, not sent, so they pass through PreTranslateMessage and TranslateMessage
// like typed ones. The low word is the repeat count, the scan code starts at bit 16, and bits 30
// and 31 mark a release: scan code 0x1C gives 0x001C0001 and then 0xC01C0001.
void PressKey(HWND focus, UINT virtualKey)
{
    ::SetFocus(focus);
    UINT scan = ::MapVirtualKeyW(virtualKey, 0);
    ::PostMessageW(focus, WM_KEYDOWN, virtualKey, (LPARAM)(1 | (scan << 16)));
    ::PostMessageW(focus, WM_KEYUP, virtualKey, (LPARAM)(1 | (scan << 16) | (3u << 30)));
    PumpIdle();
}

// Covers the top-level windows of the calling thread, hidden ones included. Callers compare two
// such sets to tell new windows from old.
std::set<HWND> ThreadWindows()
{
    std::set<HWND> windows;
    ::EnumThreadWindows(::GetCurrentThreadId(), CollectThreadWindow, (LPARAM)&windows);
    return windows;
}

std::string ScreenshotPath(const char* suffix)
{
    const char* dir = getenv("VANTRELL_SCREENS");
    std::string name = CurrentTestName();
    if (suffix && *suffix)
        name += std::string("_") + suffix;
    // SaveScreenshot cuts the last four characters to build its temporary name, so the ending has
    // to stay .png.
    return std::string(dir ? dir : "") + "/" + name + ".png";
}

bool SaveScreenshot(HWND window, const char* suffix)
{
    const char* dirEnv = getenv("VANTRELL_SCREENS");
    const char* displayEnv = getenv("DISPLAY");
    if (!dirEnv || !displayEnv)
    {
        ADD_FAILURE() << "screenshot: VANTRELL_SCREENS or DISPLAY is not set";
        return false;
    }
    std::string dir = dirEnv, display = displayEnv, path = ScreenshotPath(suffix);
    if (!IsPlainPathText(dir) || !IsPlainPathText(display) || !IsPlainPathText(path))
    {
        ADD_FAILURE() << "screenshot: unusual characters in " << path << " or the display name";
        return false;
    }
    RECT rc = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    if (window)
    {
        // The whole top-level window is raised and repainted, but the picture is cropped to the
        // window asked for, so a single control can be captured. SWP_NOACTIVATE leaves the focus
        // where the test put it.
        HWND top = ::GetAncestor(window, GA_ROOT);
        ::SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ::RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        RECT wr;
        ::GetWindowRect(window, &wr);
        ::IntersectRect(&rc, &rc, &wr);
    }
    if (rc.right <= rc.left || rc.bottom <= rc.top)
    {
        ADD_FAILURE() << "screenshot: the window is not on the screen";
        return false;
    }
    // Wine hands painted window surfaces to the X server a moment after the paint.
    ::GdiFlush();
    // Up to 15 waits of 20 ms, about 300 ms at most; an arriving message cuts a wait short and is
    // dispatched in the next round.
    for (int i = 0; i < 15; ++i)
    {
        PumpPending();
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }

    // The wait at the end only looks for a file of this name, so a picture from an earlier run
    // would end it at once.
    std::wstring finalWindowsPath = UnixToWindowsPath(path);
    ::DeleteFileW(finalWindowsPath.c_str());
    // The picture is written under a temporary name and then renamed, so the final name appears
    // only when the file is complete. The name still ends in .png because import chooses the
    // format by it.
    std::string part = path.substr(0, path.size() - 4) + ".part.png";
    char geometry[64];
    // A rectangle from (10, 20) to (810, 620) becomes 800x600+10+20. _snprintf writes no
    // terminator when the text fills the buffer, hence the explicit one below.
    _snprintf(geometry, sizeof(geometry), "%dx%d+%d+%d", (int)(rc.right - rc.left), (int)(rc.bottom - rc.top),
              (int)rc.left, (int)rc.top);
    geometry[sizeof(geometry) - 1] = 0;
    std::string command = "/bin/sh -c \"mkdir -p '" + dir + "' && /usr/bin/import -display '" + display +
                          "' -window root -crop " + geometry + " +repage '" + part + "' && mv '" + part + "' '" +
                          path + "'\"";
    // CreateProcessW may write into its command line, so it needs a modifiable buffer, not a
    // constant string.
    std::wstring wide = Widen(command);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(nullptr, &wide[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    {
        ADD_FAILURE() << "screenshot: could not start ImageMagick's import (error " << ::GetLastError() << ")";
        return false;
    }
    // Wine starts a Unix program without a Windows process and leaves garbage in the whole structure, the
    // process id included; closing those "handles" can close ones of ours (standard output, the window
    // station). A few handles left open by a test process cost nothing, so none are closed.
    std::string what = "the screenshot " + path;
    // If a command in the shell chain fails, the final name never appears, and the failure shows
    // up as the watchdog's message.
    return PumpUntil([&] { return ::GetFileAttributesW(finalWindowsPath.c_str()) != INVALID_FILE_ATTRIBUTES; },
                     what.c_str());
}
}

// The fakes are installed as plain function pointers and get no object passed, so they reach the
// running test through this pointer.
CWindowTest* CWindowTest::s_Current = nullptr;

// The fakes go in before the first pump, so leftover messages cannot open a real dialog. The
// windows are noted last, after those messages have run, because TearDown destroys visible windows
// missing from this set.
void CWindowTest::SetUp()
{
    s_Current = this;
    MessageBoxes.clear();
    ShellCalls.clear();
    FileDialogs.clear();
    FolderDialogs.clear();
    PopupMenus.clear();
    m_DialogAnswers.clear();
    m_MenuChoices.clear();
    m_Answers.clear();
    m_DefaultAnswer = 0;
    DesktopShellResult = S_OK;
    g_pfnMessageBoxW = FakeMessageBox;
    g_pfnShellExecuteW = FakeShellExecute;
    g_pfnOpenThroughDesktopShell = FakeDesktopShellOpen;
    g_pfnLabelShellExecuteW = FakeShellExecute;
    InstallCommonDialogSeam();
    harness::PumpPending();
    harness::TakeQuit();
    m_WindowsBefore = harness::ThreadWindows();
}

void CWindowTest::TearDown()
{
    // Windows a failed test left open would sit over the next test's windows and screenshots.
    std::set<HWND> now = harness::ThreadWindows();
    // Destroying a window takes the windows it owns with it, so handles later in the set may
    // already be dead, and IsWindow is asked again for each.
    for (HWND window : now)
        if (!m_WindowsBefore.count(window) && ::IsWindow(window) && ::IsWindowVisible(window))
            ::DestroyWindow(window);
    harness::PumpPending();
    harness::TakeQuit();
    // The real functions return only after the windows are destroyed and their messages pumped. A
    // message box or dialog raised during closing still lands in a fake.
    RemoveCommonDialogSeam();
    g_pfnMessageBoxW = ::MessageBoxW;
    g_pfnShellExecuteW = ::ShellExecuteW;
    g_pfnOpenThroughDesktopShell = OpenThroughDesktopShell;
    g_pfnLabelShellExecuteW = ::ShellExecuteW;
    s_Current = nullptr;
}

void CWindowTest::QueueMessageBoxAnswer(int answer)
{
    m_Answers.push_back(answer);
}

// Used once the queued answers run out. The value 0 means no default, and then an unexpected box
// fails the test.
void CWindowTest::SetDefaultMessageBoxAnswer(int answer)
{
    m_DefaultAnswer = answer;
}

// Open, save and folder dialogs share this queue, so answers must be queued in the order the
// dialogs appear. An empty path stands for cancelling.
void CWindowTest::QueueDialogAnswer(const std::wstring& path)
{
    m_DialogAnswers.push_back(path);
}

void CWindowTest::QueuePopupMenuChoice(UINT command)
{
    m_MenuChoices.push_back(command);
}

// Each pointer replaced here has to be put back in RemoveCommonDialogSeam, or a fake would stay
// installed after the test.
void CWindowTest::InstallCommonDialogSeam()
{
    winlib::g_pfnGetOpenFileNameW = FakeOpenFileName;
    winlib::g_pfnGetSaveFileNameW = FakeSaveFileName;
    winlib::g_pfnBrowseForFolder = FakeBrowseForFolder;
    winlib::g_pfnTrackPopupMenuEx = FakeTrackPopupMenuEx;
    winlib::g_pfnShellExecuteW = FakeShellExecute;
}

void CWindowTest::RemoveCommonDialogSeam()
{
    winlib::g_pfnGetOpenFileNameW = ::GetOpenFileNameW;
    winlib::g_pfnGetSaveFileNameW = ::GetSaveFileNameW;
    winlib::g_pfnBrowseForFolder = winlib::BrowseForFolder;
    winlib::g_pfnTrackPopupMenuEx = ::TrackPopupMenuEx;
    winlib::g_pfnShellExecuteW = ::ShellExecuteW;
}

bool CWindowTest::NextDialogAnswer(std::wstring& path, const wchar_t* what)
{
    if (m_DialogAnswers.empty())
    {
        ADD_FAILURE() << "a " << harness::Utf8(what) << " nobody expected";
        return false;
    }
    path = m_DialogAnswers.front();
    m_DialogAnswers.erase(m_DialogAnswers.begin());
    return true;
}

BOOL CWindowTest::AnswerFileDialog(LPOPENFILENAMEW ofn, bool open)
{
    // Recorded before an answer is looked for, so cancelled and unexpected dialogs are listed too,
    // with the file name as it was proposed.
    FileDialogs.push_back({open, ofn->hwndOwner, ofn->lpstrFile ? ofn->lpstrFile : L"",
                           ofn->lpstrDefExt ? ofn->lpstrDefExt : L"", ofn->Flags});
    std::wstring path;
    // The answer leaves the queue even if it cannot be delivered. The path needs room for its
    // terminator: with nMaxFile 260 the longest accepted one has 259 characters, and a longer one
    // counts as cancelled.
    if (!NextDialogAnswer(path, open ? L"file open dialog" : L"file save dialog") || path.empty() ||
        !ofn->lpstrFile || path.size() >= ofn->nMaxFile)
        return FALSE;
    lstrcpynW(ofn->lpstrFile, path.c_str(), (int)ofn->nMaxFile);
    return TRUE;
}

BOOL WINAPI CWindowTest::FakeOpenFileName(LPOPENFILENAMEW ofn)
{
    return s_Current && ofn ? s_Current->AnswerFileDialog(ofn, true) : FALSE;
}

BOOL WINAPI CWindowTest::FakeSaveFileName(LPOPENFILENAMEW ofn)
{
    return s_Current && ofn ? s_Current->AnswerFileDialog(ofn, false) : FALSE;
}

BOOL CWindowTest::FakeBrowseForFolder(HWND owner, LPCWSTR title, UINT flags, LPWSTR path, int chars)
{
    CWindowTest* self = s_Current;
    if (!self)
        return FALSE;
    self->FolderDialogs.push_back({owner, title ? title : L"", flags});
    std::wstring answer;
    if (!self->NextDialogAnswer(answer, L"folder picker") || answer.empty() || !path ||
        (int)answer.size() >= chars)
        return FALSE;
    lstrcpynW(path, answer.c_str(), chars);
    return TRUE;
}

BOOL WINAPI CWindowTest::FakeTrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS)
{
    CWindowTest* self = s_Current;
    if (!self)
        return FALSE;
    self->PopupMenus.push_back({menu, owner, {x, y}, flags});
    // Command 0 means the menu was dismissed. Unlike a message box or file dialog, a menu without
    // a queued choice does not fail the test.
    UINT command = 0;
    if (!self->m_MenuChoices.empty())
    {
        command = self->m_MenuChoices.front();
        self->m_MenuChoices.erase(self->m_MenuChoices.begin());
    }
    // As the system does: the command is returned, or posted to the owner.
    if (flags & TPM_RETURNCMD)
        return (BOOL)command;
    if (command && owner)
        ::PostMessageW(owner, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    return TRUE;
}

// The box is recorded first, then a queued answer is used, then the default. With neither, the
// test fails, but IDCANCEL is still returned so the code under test can go on.
int WINAPI CWindowTest::FakeMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    CWindowTest* self = s_Current;
    if (!self)
        return IDCANCEL;
    self->MessageBoxes.push_back({owner, text ? text : L"", caption ? caption : L"", type});
    if (!self->m_Answers.empty())
    {
        int answer = self->m_Answers.front();
        self->m_Answers.erase(self->m_Answers.begin());
        return answer;
    }
    if (self->m_DefaultAnswer)
        return self->m_DefaultAnswer;
    ADD_FAILURE() << "a message box nobody expected: \"" << harness::Utf8(text ? text : L"")
                  << "\"";
    return IDCANCEL;
}

HINSTANCE WINAPI CWindowTest::FakeShellExecute(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                               LPCWSTR directory, INT show)
{
    // The first field tells the two routes apart: false for ShellExecute, true for the desktop
    // shell, which has no owner or directory to record.
    if (CWindowTest* self = s_Current)
        self->ShellCalls.push_back({false, owner, verb ? verb : L"", file ? file : L"",
                                    parameters ? parameters : L"", directory ? directory : L"", show});
    return (HINSTANCE)(INT_PTR)33;  // above 32: success
}

// The desktop shell is called from the job's thread: the record is read by the test once the job has ended.
HRESULT CWindowTest::FakeDesktopShellOpen(const wchar_t* file, const wchar_t* verb, int show, const volatile LONG*)
{
    // Called on the road's own thread while the asking thread waits for it, so the record is never touched by
    // both at once.
    CWindowTest* self = s_Current;
    if (!self)
        return E_FAIL;
    self->ShellCalls.push_back({true, nullptr, verb ? verb : L"", file ? file : L"", L"", L"", show});
    return self->DesktopShellResult;
}

namespace
{
// State of the one modal run in progress; its timer lives inside whatever modal loop open() enters.
struct ModalRun
{
    // Windows that existed before open() ran; anything outside this set is a candidate for the
    // modal window.
    std::set<HWND> Before;
    // Points at the caller's function, which stays alive because RunModal does not return before
    // the modal loop has ended.
    const std::function<void(HWND)>* Script = nullptr;
    ULONGLONG Start = 0;
    DWORD Watchdog = 0;
    HWND Modal = nullptr;
    bool Ran = false;
    // A script that pumps messages lets the timer fire again inside itself. This flag makes those
    // ticks return at once.
    bool InScript = false;
    bool GaveUp = false;
};
// Points at a local of RunModal and is null when no run is active. The timer callback gets no user
// data, so it finds its run here.
ModalRun* g_Modal = nullptr;

// Disabled windows are skipped, since a modal window disables its owner. If several qualify, the
// first in handle order is taken, which need not be the newest.
HWND NewShownWindow(const std::set<HWND>& before)
{
    for (HWND window : harness::ThreadWindows())
        if (!before.count(window) && ::IsWindowVisible(window) && ::IsWindowEnabled(window))
            return window;
    return nullptr;
}

void CALLBACK ModalTimer(HWND, UINT, UINT_PTR, DWORD)
{
    ModalRun* run = g_Modal;
    if (!run || run->InScript)
        return;
    if (!run->Ran)
    {
        if (HWND modal = NewShownWindow(run->Before))
        {
            run->Modal = modal;
            // Set before the script starts, so it runs once per modal run, even if the window
            // stays open afterwards.
            run->Ran = true;
            run->InScript = true;
            (*run->Script)(modal);
            run->InScript = false;
            return;
        }
    }
    // The start time is not reset after the script, so the script's own time counts. If it used up
    // the limit and the window is still open, the next tick reports it.
    if (!run->GaveUp && ::GetTickCount64() - run->Start > run->Watchdog)
    {
        run->GaveUp = true;
        ADD_FAILURE() << (run->Ran ? "watchdog: the modal window stayed open after the script"
                                   : "watchdog: no modal window appeared");
        // End the loop open() is in: a dialog ends, a sheet is cancelled, anything else is destroyed.
        HWND modal = run->Modal ? run->Modal : NewShownWindow(run->Before);
        if (modal && ::IsWindow(modal))
        {
            // A property sheet answers with the handle of its current page, while an ordinary
            // dialog leaves the message unhandled and gives 0.
            if (::SendMessageW(modal, PSM_GETCURRENTPAGEHWND, 0, 0))
                ::PostMessageW(modal, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
            ::EndDialog(modal, -1);
        }
    }
}
}

// open() blocks in the modal window's own loop, and a 25 ms timer dispatched by that loop finds
// the window and runs the script. The script has to get the window closed, or the watchdog steps
// in.
INT_PTR CWindowTest::RunModal(const std::function<INT_PTR()>& open, const std::function<void(HWND)>& script,
                              DWORD watchdogMs)
{
    ModalRun run;
    run.Before = harness::ThreadWindows();
    run.Script = &script;
    run.Start = ::GetTickCount64();
    run.Watchdog = watchdogMs;
    // Runs can nest when a script opens another modal window: the inner run takes over g_Modal and
    // hands it back when it ends.
    ModalRun* outer = g_Modal;
    g_Modal = &run;
    UINT_PTR timer = ::SetTimer(nullptr, 0, 25, ModalTimer);
    INT_PTR result = open();
    ::KillTimer(nullptr, timer);
    g_Modal = outer;
    // Catches an open() that returned without a tick ever seeing a new window. After a watchdog
    // failure nothing more is reported.
    if (!run.Ran && !run.GaveUp)
        ADD_FAILURE() << "the modal run ended before its window was shown";
    return result;
}
