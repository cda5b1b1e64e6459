// The application object: exit question, window rectangle, idle save, the mode switch, the admin gate and the
// setup's mark.
#include <gtest/gtest.h>
#include "TestUtil.h"
#include "app/CApp.h"
#include "engine/base/CLanguages.h"
#include "engine/base/CLog.h"
#include "engine/base/Messages.h"
#include "engine/base/StringIds.h"
#include "engine/base/UserRightsOpen.h"
#include "engine/base/Utilities.h"
#include "FakeElevation.h"
#include "HungDesktopShell.h"
#include <memory>
#include "engine/computer/CLocalComputer.h"
#include <string>
#include <vector>

namespace
{
// One recorded message box, with copies of its strings so they can be checked after the call has
// returned.
struct BoxCall
{
    HWND owner;
    std::wstring text, caption;
    UINT type;
};
std::vector<BoxCall> g_Boxes;
// Shared by all tests in this file and not reset by the fixture, so a test that depends on the
// answer sets it first.
int g_BoxAnswer = IDNO;

// Shows nothing and returns at once with g_BoxAnswer. Null strings are recorded as empty ones.
int WINAPI FakeMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    g_Boxes.push_back({owner, text ? text : L"", caption ? caption : L"", type});
    return g_BoxAnswer;
}

bool StoredSettingsExist()
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Vantrell\\Media\\1.0", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    // With no data buffer the query only asks for the size, so success means the value is there,
    // whatever it holds.
    bool exists = RegQueryValueExW(key, L"Settings", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return exists;
}

// A missing key or value is not an error, so a test can call this without knowing what is stored.
// Only the one value goes; the key stays.
void DeleteStoredSettings()
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Vantrell\\Media\\1.0", 0, KEY_WRITE, &key) == ERROR_SUCCESS)
    {
        RegDeleteValueW(key, L"Settings");
        RegCloseKey(key);
    }
}

// Removes the message as well as reporting it. A WM_QUIT left in the queue would end the next
// message loop on this thread at once.
bool TakeQuitMessage()
{
    MSG msg;
    // The filter covers WM_QUIT alone, so other waiting messages stay in the queue.
    return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

// Gives each test a real but hidden main window and recorded message boxes, and takes both away
// afterwards. Changed settings are not put back.
class CAppTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Boxes.clear();
        g_pfnMessageBoxW = FakeMessageBox;
        // The position and size given here are the numbers the exit tests expect to find in the
        // settings.
        m_Window = CreateWindowExW(0, L"STATIC", L"main", WS_OVERLAPPEDWINDOW, 10, 20, 300, 200, nullptr, nullptr,
                                   nullptr, nullptr);
        m_SavedMain = g_pApp->MainWindow;
        g_pApp->MainWindow = m_Window;
        g_pApp->Settings.ConfirmShutdown = 1;
        g_pApp->Settings.ExitProcessOnClose = 0;
    }
    void TearDown() override
    {
        g_pfnMessageBoxW = ::MessageBoxW;
        // The application gets its former window back before this one is destroyed, so it does not
        // keep a dead handle.
        g_pApp->MainWindow = m_SavedMain;
        DestroyWindow(m_Window);
        // A test that stopped at a failed check may not have taken its quit message.
        TakeQuitMessage();
    }
    HWND m_Window = nullptr;
    HWND m_SavedMain = nullptr;
};
}

TEST_F(CAppTest, DecliningTheExitQuestionKeepsWindowAndSettings)
{
    g_pApp->Settings.Save();
    DeleteStoredSettings();
    // The record now differs from the one last saved, so a missing value afterwards cannot mean
    // there was nothing to save.
    g_pApp->Settings.MaxLogSize += 1;
    g_BoxAnswer = IDNO;

    EXPECT_EQ(0, g_pApp->Exit());
    ASSERT_EQ(1u, g_Boxes.size());
    // The expected text comes from the string table, so the check does not depend on the language
    // in force.
    EXPECT_EQ(std::wstring(GetLangString(158)), g_Boxes[0].text);
    EXPECT_EQ(std::wstring(GetLangString(157)), g_Boxes[0].caption);
    EXPECT_EQ((UINT)(MB_ICONQUESTION | MB_YESNO), g_Boxes[0].type);
    EXPECT_TRUE(IsWindow(m_Window));
    EXPECT_FALSE(StoredSettingsExist());
    EXPECT_FALSE(TakeQuitMessage());
}

TEST_F(CAppTest, AcceptingStoresPositionAndSizeSavesAndQuits)
{
    DeleteStoredSettings();
    g_BoxAnswer = IDYES;
    EXPECT_EQ(1, g_pApp->Exit());
    // The rectangle from SetUp: left 10, top 20, 300 wide and 200 high.
    EXPECT_EQ(10, g_pApp->Settings.WindowLeft);
    EXPECT_EQ(20, g_pApp->Settings.WindowTop);
    EXPECT_EQ(300, g_pApp->Settings.WindowWidth);
    EXPECT_EQ(200, g_pApp->Settings.WindowHeight);
    EXPECT_TRUE(StoredSettingsExist());
    // The kept checksum equals a fresh one over the record, so the record has not moved away from
    // what was saved.
    EXPECT_EQ(g_pApp->Settings.GetChecksum(), g_pApp->Settings.Checksum);
    EXPECT_TRUE(TakeQuitMessage());
}

TEST_F(CAppTest, ExitStoresTheRestoredRectangleInsideTheWorkArea)
{
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    g_BoxAnswer = IDYES;
    // The size stays 300 by 200 throughout. With a work area ending at 1920 and 1040, the window
    // at 5000, 4000 is expected at 1620, 840; one too far left or up goes to the work area's own
    // corner. Maximised and minimised windows must store the rectangle they would be restored to.
    const struct
    {
        const char* What;
        int Show;
        int Left, Top;
        int ExpectedLeft, ExpectedTop;
    } cases[] = {
        {"maximised", SW_MAXIMIZE, 10, 20, 10, 20},
        {"minimised", SW_MINIMIZE, 10, 20, 10, 20},
        {"off the right and bottom", SW_SHOWNORMAL, 5000, 4000, (int)work.right - 300, (int)work.bottom - 200},
        {"off the left and top", SW_SHOWNORMAL, -900, -700, (int)work.left, (int)work.top},
    };
    for (const auto& c : cases)
    {
        // The case before may have left the window maximised or minimised. It has to be back to
        // normal first, so that the new position becomes its restored rectangle.
        ShowWindow(m_Window, SW_RESTORE);
        SetWindowPos(m_Window, nullptr, c.Left, c.Top, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(m_Window, c.Show);
        EXPECT_EQ(1, g_pApp->Exit()) << c.What;
        // Each accepted exit posts a quit message, which must not reach the next round.
        TakeQuitMessage();
        EXPECT_EQ(c.ExpectedLeft, g_pApp->Settings.WindowLeft) << c.What;
        EXPECT_EQ(c.ExpectedTop, g_pApp->Settings.WindowTop) << c.What;
        EXPECT_EQ(300, g_pApp->Settings.WindowWidth) << c.What;
        EXPECT_EQ(200, g_pApp->Settings.WindowHeight) << c.What;
    }
    ShowWindow(m_Window, SW_HIDE);
}

TEST_F(CAppTest, WithoutConfirmationExitDoesNotAsk)
{
    g_pApp->Settings.ConfirmShutdown = 0;
    EXPECT_EQ(1, g_pApp->Exit());
    EXPECT_TRUE(g_Boxes.empty());
    EXPECT_TRUE(TakeQuitMessage());
}

TEST_F(CAppTest, IdlePassSavesAChangedRecord)
{
    // Saving first makes the record and its checksum agree, so the change below is the only reason
    // for the idle pass to save.
    g_pApp->Settings.Save();
    DeleteStoredSettings();
    g_pApp->Settings.RetryAttempts += 1;
    // WM_NULL does nothing in itself; it gives the loop a message to handle before the idle pass
    // in which the save is expected.
    PostMessageW(m_Window, WM_NULL, 0, 0);
    PumpMessages();
    EXPECT_TRUE(StoredSettingsExist());
    EXPECT_EQ(g_pApp->Settings.GetChecksum(), g_pApp->Settings.Checksum);
}

// Checks only the mapping from command to page number, counted from 0; no settings window is
// opened. The two general commands share page 0 with ID_SETTINGS_COMMON.
TEST(CAppSettingsPages, CommandsOpenTheirPage)
{
    struct Case
    {
        UINT command;
        int page;
    } cases[] = {
        {ID_SETTINGS_COMMON, 0},       {ID_SETTINGS_CONFIRMATIONS, 1}, {ID_SETTINGS_FILE_TYPES, 2},
        {ID_SETTINGS_TEMPORARY_FOLDER, 3}, {ID_SETTINGS_DRIVE_ACCESS, 4}, {ID_SETTINGS_LOGGING, 5},
        {ID_SETTINGS_LANGUAGE, 6},     {ID_SETTINGS, 0},               {ID_WIZARD_SETTINGS, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.page, CApp::SettingsPageForCommand(c.command)) << c.command;
}

namespace
{
std::vector<std::wstring> g_Opened;
// Records each call as "verb|file" and returns 33, since ShellExecute reports success with a value
// above 32.
HINSTANCE WINAPI FakeShellExecute(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR, LPCWSTR, INT)
{
    g_Opened.push_back(std::wstring(verb ? verb : L"") + L"|" + (file ? file : L""));
    return (HINSTANCE)33;
}
}

TEST(CAppHelp, CommandsOutsideTheWebRangeOpenTheHelpFile)
{
    g_pfnShellExecuteW = FakeShellExecute;
    g_Opened.clear();
    g_pApp->OnHelp(0, ID_HELP);
    g_pApp->OnHelp(0, 0);
    g_pApp->OnHelp(0, 32788);
    g_pApp->OnHelp(0, 32839);
    g_pApp->OnHelp(0, ID_VISIT_WEBSITE);
    // Put back before the first ASSERT, which would leave the test at once and keep the fake in
    // place for later ones.
    g_pfnShellExecuteW = ::ShellExecuteW;
    ASSERT_EQ(5u, g_Opened.size());
    std::wstring help = std::wstring(L"open|") + g_pApp->GetHelpFilePath();
    // The first four calls open the help file. The fifth, the website command, is checked
    // separately: a find result of 0 means the record begins with "open|http".
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(help, g_Opened[i]);
    EXPECT_EQ(0u, g_Opened[4].find(L"open|http"));
    EXPECT_NE(std::wstring::npos, help.find(L"\\Vantrell.chm"));
}

namespace
{
// The desktop shell's road, recorded as "verb|file|show"; it answers g_DesktopAnswer.
std::vector<std::wstring> g_OnDesktop;
HRESULT g_DesktopAnswer = S_OK;
HRESULT FakeDesktopShell(const wchar_t* file, const wchar_t* verb, int show, const volatile LONG*)
{
    g_OnDesktop.push_back(std::wstring(verb ? verb : L"") + L"|" + (file ? file : L"") + L"|" + std::to_wstring(show));
    return g_DesktopAnswer;
}
}

// The program runs as administrator, and an Explorer it started would too, with every file opened from it. An
// elevated program has the desktop shell open the folder with the user's own rights; when that cannot be done
// (no shell, a hung one, a token that cannot be read) nothing is opened and the user is told why, in the log and in
// an error box over the main window. A standard user's program opens it itself, as before.
TEST_F(CAppTest, TheTargetFolderOpensWithTheUsersRightsOnly)
{
    wcscpy(g_pApp->Settings.TargetFolder, L"Z:\\Recovered Files\\");
    const std::wstring target = g_pApp->Settings.TargetFolder;
    // Direct and OnDesktop are the number of calls expected on each road, 0 or 1. In a refused
    // case Refusal is the string the box must show; 0 means no box at all.
    const struct
    {
        const char* What;
        CFakeToken Token;
        HRESULT Desktop;
        bool Hung;
        size_t Direct, OnDesktop;
        UINT Refusal;
        int Argument;  // the refusal's number: the shell's answer, the seconds waited, the system error
    } cases[] = {
        {"standard user", CFakeToken::StandardUser(), S_OK, false, 1, 0, 0, 0},
        {"split pair's elevated half", CFakeToken::SplitElevated(), S_OK, false, 0, 1, 0, 0},
        {"built-in Administrator", CFakeToken::DefaultElevated(), S_OK, false, 0, 1, 0, 0},
        {"UAC off", CFakeToken::UacOff(), S_OK, false, 0, 1, 0, 0},
        {"no desktop shell", CFakeToken::SplitElevated(), S_FALSE, false, 0, 1, IDS_USER_OPEN_NO_SHELL, S_FALSE},
        {"hung desktop shell", CFakeToken::SplitElevated(), S_OK, true, 0, 0, IDS_USER_OPEN_SHELL_HUNG, 1},
        {"token unreadable", CFakeToken::Unreadable(), S_OK, false, 0, 0, IDS_USER_OPEN_TOKEN_UNREADABLE,
         ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        CFakeElevation token(c.Token);
        g_Boxes.clear();
        g_Opened.clear();
        g_OnDesktop.clear();
        g_DesktopAnswer = c.Desktop;
        g_pfnShellExecuteW = FakeShellExecute;
        g_pfnOpenThroughDesktopShell = FakeDesktopShell;
        size_t lines = g_pLog->GetCount();
        {
            // The hung case waits 200 ms, for which the message is expected to say 1 second; the
            // other cases pass the limit already in force. This object and the hung shell live
            // only in this block, and the shell, made last, goes first.
            CDesktopShellTimeLimit limit(c.Hung ? 200 : g_DesktopShellTimeLimitMs);
            std::unique_ptr<CHungDesktopShell> hung(c.Hung ? new CHungDesktopShell : nullptr);
            g_pApp->OpenTargetFolder();
            if (hung)
            {
                EXPECT_EQ(1, hung->Requests());
            }
        }
        // Both roads are put back before the checks, because a failed ASSERT leaves the test.
        g_pfnShellExecuteW = ::ShellExecuteW;
        g_pfnOpenThroughDesktopShell = OpenThroughDesktopShell;
        ASSERT_EQ(c.Direct, g_Opened.size());
        if (c.Direct)
        {
            EXPECT_EQ(L"explore|" + target, g_Opened[0]);
        }
        ASSERT_EQ(c.OnDesktop, g_OnDesktop.size());
        if (c.OnDesktop)
        {
            EXPECT_EQ(L"explore|" + target + L"|" + std::to_wstring(SW_SHOWNORMAL), g_OnDesktop[0]);
        }
        ASSERT_EQ(c.Refusal ? 1u : 0u, g_Boxes.size());
        if (!c.Refusal)
            continue;
        EXPECT_EQ(m_Window, g_Boxes[0].owner);
        EXPECT_EQ(std::wstring(GetLangString(133)), g_Boxes[0].caption);
        EXPECT_EQ((UINT)(MB_ICONERROR | MB_OK), g_Boxes[0].type);
        wchar_t expected[2048];
        // _snwprintf writes no terminator when the text fills the space it was given, so the last
        // element is set by hand.
        _snwprintf(expected, 2047, GetLangString(c.Refusal), target.c_str(), c.Argument);
        expected[2047] = 0;
        EXPECT_EQ(std::wstring(expected), g_Boxes[0].text);
        // These words are spelled out here, so this check needs the English strings in force,
        // unlike the one before it.
        EXPECT_EQ(0u, g_Boxes[0].text.find(L"\"" + target + L"\" was not opened: ")) << g_Boxes[0].text;
        ASSERT_EQ(lines + 1, g_pLog->GetCount());
        EXPECT_NE(std::wstring::npos, std::wstring(g_pLog->GetLine(lines)).find(g_Boxes[0].text)) << "the log says it too";
    }
}

namespace
{
// Ends the wizard's message loop from inside it, after checking what the user sees.
struct WizardProbe
{
    // Filled in by ProbeAndExit while SwitchMode is still running and read by the test after it
    // has returned.
    HWND main = nullptr;
    RECT rc = {};
    wchar_t title[256] = L"";
    BOOL visible = FALSE;
    HWND logWindow = nullptr;
} g_Probe;

bool g_WatchdogFired = false;

// Ends the loop if the wizard never reacted, so a fault shows as a failure instead of a hang.
void CALLBACK Watchdog(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    g_WatchdogFired = true;
    PostQuitMessage(1);
}

void CALLBACK ProbeAndExit(HWND, UINT, UINT_PTR id, DWORD)
{
    // Timers repeat, so it is stopped first and the probe runs once.
    KillTimer(nullptr, id);
    g_Probe.main = g_pApp->MainWindow;
    g_Probe.logWindow = g_pApp->LogWindow;
    GetWindowRect(g_Probe.main, &g_Probe.rc);
    GetWindowTextW(g_Probe.main, g_Probe.title, 256);
    g_Probe.visible = IsWindowVisible(g_Probe.main);
    // Without this answer the exit question would be declined, and the loop would go on until the
    // watchdog ended it.
    g_BoxAnswer = IDYES;
    // Close the way the user does: the close box sends WM_CLOSE, which asks before quitting.
    SendMessageW(g_Probe.main, WM_CLOSE, 0, 0);
}
}

TEST(CAppSwitchMode, FourStepWizardOpensAtTheStoredRectangleAndEndsOnExit)
{
    g_pfnMessageBoxW = FakeMessageBox;
    g_Boxes.clear();
    HWND savedMain = g_pApp->MainWindow;
    // With no main window set, the window the probe finds must be one that SwitchMode made.
    g_pApp->MainWindow = nullptr;
    g_pApp->Settings.ConfirmShutdown = 1;
    g_pApp->Settings.WindowLeft = 40;
    g_pApp->Settings.WindowTop = 30;
    g_pApp->Settings.WindowWidth = 700;
    g_pApp->Settings.WindowHeight = 500;

    // SwitchMode does not return until its message loop ends, so the checks inside have to come
    // from timers which that loop dispatches. The probe comes after 200 ms; the watchdog ends the
    // loop after 20 seconds.
    SetTimer(nullptr, 0, 200, ProbeAndExit);
    UINT_PTR watchdog = SetTimer(nullptr, 0, 20000, Watchdog);
    EXPECT_EQ(-1, g_pApp->SwitchMode(ID_MODE_WIZARD4));
    // On a normal run the watchdog is still pending and would later post a quit message into
    // another test.
    KillTimer(nullptr, watchdog);
    EXPECT_FALSE(g_WatchdogFired);

    EXPECT_EQ(ID_MODE_WIZARD4, g_pApp->Settings.Mode);
    ASSERT_TRUE(g_Probe.main != nullptr);
    EXPECT_EQ(g_Probe.main, g_Probe.logWindow);
    EXPECT_TRUE(g_Probe.visible);
    EXPECT_STREQ(L"Media Vantrell", g_Probe.title);
    // Stored as left 40, top 30, 700 by 500, so the window's right edge is at 740 and its bottom
    // at 530.
    EXPECT_EQ(40, g_Probe.rc.left);
    EXPECT_EQ(30, g_Probe.rc.top);
    EXPECT_EQ(700, g_Probe.rc.right - g_Probe.rc.left);
    EXPECT_EQ(500, g_Probe.rc.bottom - g_Probe.rc.top);
    EXPECT_EQ(1u, g_Boxes.size());
    // Passes only when SwitchMode(-1) returns ID_MODE_WIZARD4, the mode set above; the conditional
    // just turns that into -1 or 0.
    EXPECT_EQ(-1, g_pApp->SwitchMode(-1) == ID_MODE_WIZARD4 ? -1 : 0);

    DestroyWindow(g_Probe.main);
    g_pApp->MainWindow = savedMain;
    g_pfnMessageBoxW = ::MessageBoxW;
}

namespace
{
// Stands in for GetTokenInformation and reports a token with no groups, so no Administrators group
// can be found in it. A buffer that is too small gets the needed size and FALSE, which serves
// callers that ask for the size first.
BOOL WINAPI TokenWithoutAdministrators(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID buffer, DWORD size, PDWORD needed)
{
    *needed = sizeof(TOKEN_GROUPS);
    if (size < sizeof(TOKEN_GROUPS))
        return FALSE;
    ((TOKEN_GROUPS*)buffer)->GroupCount = 0;
    return TRUE;
}

BOOL CALLBACK CountWindow(HWND, LPARAM count)
{
    ++*(int*)count;
    // TRUE keeps the enumeration going; FALSE would stop the count at the first window.
    return TRUE;
}

// Counts the top-level windows of this thread, hidden ones included; child windows are not among
// them. AppMainStart takes the difference of two counts.
int ThreadWindowCount()
{
    int count = 0;
    EnumThreadWindows(GetCurrentThreadId(), CountWindow, (LPARAM)&count);
    return count;
}
}

namespace
{
// One start of the program through AppMain, with its boxes recorded: the application object that start makes
// stays alive (as in the program), but the test's own object, log and engine host come back afterwards.
class AppMainStart
{
public:
    // The whole run happens in the constructor, so hooks and settings must be in place before the
    // object is made. Afterwards the public fields hold what the run left behind.
    explicit AppMainStart(int (WINAPI* box)(HWND, LPCWSTR, LPCWSTR, UINT))
        : m_App(g_pApp), m_Log(g_pLog), m_Host(g_pEngineHost), m_Computer(g_pComputer),
          m_WindowsBefore(ThreadWindowCount())
    {
        g_Boxes.clear();
        g_pfnMessageBoxW = box;
        Code = AppMain(GetModuleHandleW(nullptr));
        g_pfnMessageBoxW = ::MessageBoxW;
        // These three are taken while the globals still show the new start's state; once g_pApp is
        // put back, the new object could no longer be reached through it.
        Made = g_pApp;
        MadeComputer = g_pComputer != m_Computer;
        WindowsMade = ThreadWindowCount() - m_WindowsBefore;
        CMessageLoop* loop = g_Module.GetMessageLoop();
        // The new application object stays alive and shares the module's message loop. Left
        // registered, it would also get the messages and idle passes of later tests.
        loop->RemoveIdleHandler(Made);
        loop->RemoveMessageFilter(Made);
        g_pApp = m_App;
        g_pLog = m_Log;
        g_pEngineHost = m_Host;
    }
    int Code;
    CApp* Made;
    bool MadeComputer;
    int WindowsMade;

private:
    CApp* m_App;
    CLog* m_Log;
    CEngineHost* m_Host;
    CLocalComputer* m_Computer;
    int m_WindowsBefore;
};
}

TEST(AppMain, WithoutAdministratorsOnlyTheErrorBoxIsShown)
{
    g_pfnGetTokenInformation = TokenWithoutAdministrators;
    AppMainStart start(FakeMessageBox);
    // The real function is back before any check can end the test.
    g_pfnGetTokenInformation = ::GetTokenInformation;

    EXPECT_EQ(0, start.Code);
    ASSERT_EQ(1u, g_Boxes.size());
    // The box comes before there is a main window, so it has no owner.
    EXPECT_EQ(nullptr, g_Boxes[0].owner);
    EXPECT_EQ(L"Administrator access necessary. Please run the program using an administrator's account on your "
              L"computer.", g_Boxes[0].text);
    EXPECT_EQ(L"Error: Administrator access necessary", g_Boxes[0].caption);
    EXPECT_EQ((UINT)MB_ICONERROR, g_Boxes[0].type);
    // Neither a main window nor any other top-level window may be left by the refused start.
    EXPECT_EQ(0, start.WindowsMade);
    EXPECT_EQ(nullptr, start.Made->MainWindow);
    // The settings were loaded (and written when missing) before the gate.
    EXPECT_TRUE(StoredSettingsExist());
}

namespace
{
// Whether the program still held its own mark when it showed its box.
bool g_RunningMarkAtBox = false;

// Looks for the mark at the moment the box is shown, then records the box as FakeMessageBox does.
int WINAPI FakeMessageBoxNotingTheRunningMark(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    // Opening by name succeeds only while some handle to the mutex exists. The handle gained here
    // is closed again, since it would itself keep the mark alive.
    HANDLE mark = OpenMutexW(SYNCHRONIZE, FALSE, L"MediaVantrellRunning");
    g_RunningMarkAtBox = mark != nullptr;
    if (mark)
        CloseHandle(mark);
    return FakeMessageBox(owner, text, caption, type);
}

struct SetupMarkCase
{
    const wchar_t* Mark;      // as the setup holds it: in the session, or globally from another session
    const wchar_t* Language;  // the language the user chose
    const wchar_t* Text;
};
}

TEST(AppMain, WhileASetupRunsTheProgramSaysSoInItsLanguageLetsGoOfItsMarkAndStartsNothing)
{
    const SetupMarkCase cases[] = {
        {L"MediaVantrellSetupRunning", L"English",
         L"The setup is running: it is installing or removing Media Vantrell. Please wait until it has finished, "
         L"then start the program again."},
        {L"Global\\MediaVantrellSetupRunning", L"Russian",
         L"\x0420\x0430\x0431\x043E\x0442\x0430\x0435\x0442 \x043F\x0440\x043E\x0433\x0440\x0430\x043C\x043C\x0430 "
         L"\x0443\x0441\x0442\x0430\x043D\x043E\x0432\x043A\x0438: \x043E\x043D\x0430 "
         L"\x0443\x0441\x0442\x0430\x043D\x0430\x0432\x043B\x0438\x0432\x0430\x0435\x0442 \x0438\x043B\x0438 "
         L"\x0443\x0434\x0430\x043B\x044F\x0435\x0442 Media Vantrell. \x0414\x043E\x0436\x0434\x0438\x0442\x0435\x0441\x044C "
         L"\x0435\x0451 \x0437\x0430\x0432\x0435\x0440\x0448\x0435\x043D\x0438\x044F \x0438 "
         L"\x0437\x0430\x043F\x0443\x0441\x0442\x0438\x0442\x0435 \x043F\x0440\x043E\x0433\x0440\x0430\x043C\x043C\x0443 "
         L"\x0441\x043D\x043E\x0432\x0430."},
    };
    // A full copy, because both cases change the language in the settings and in the stored
    // record.
    const CSettings saved = g_pApp->Settings;
    for (const SetupMarkCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "the case of " << c.Mark);
        // Stays -1 when the language is not among the loaded names, which the check after the loop
        // reports.
        int index = -1;
        for (size_t i = 0; i < g_pApp->Languages.Names.size(); ++i)
            if (g_pApp->Languages.Names[i] == c.Language)
                index = (int)i;
        ASSERT_GE(index, 0) << "no language file beside the tests";
        g_pApp->Settings.LanguageIndex = index;
        // The start makes its own application object, which loads its settings from the registry,
        // so the language has to be stored and not only set in this object.
        g_pApp->Settings.Save();
        // A named mutex exists as long as a handle to it is open; it need not be owned. The handle
        // therefore stays open for the whole start.
        HANDLE setup = CreateMutexW(nullptr, FALSE, c.Mark);
        ASSERT_NE(nullptr, setup);
        // Set to true beforehand, so the check below passes only if the box was really shown and
        // the mark was gone by then.
        g_RunningMarkAtBox = true;

        // (Without the Administrators too, so that a start that missed the mark ends at that gate, not in a window.)
        g_pfnGetTokenInformation = TokenWithoutAdministrators;
        AppMainStart start(FakeMessageBoxNotingTheRunningMark);
        g_pfnGetTokenInformation = ::GetTokenInformation;
        // Closed before the checks, so that the mark does not outlast its case.
        CloseHandle(setup);

        EXPECT_EQ(0, start.Code);
        ASSERT_EQ(1u, g_Boxes.size());
        EXPECT_EQ(nullptr, g_Boxes[0].owner);
        EXPECT_EQ(c.Text, g_Boxes[0].text);
        EXPECT_EQ(L"Media Vantrell", g_Boxes[0].caption);
        EXPECT_EQ((UINT)MB_ICONINFORMATION, g_Boxes[0].type);
        EXPECT_FALSE(g_RunningMarkAtBox) << "the program kept its mark while it said so";
        EXPECT_FALSE(start.MadeComputer);
        EXPECT_EQ(0, start.WindowsMade);
        EXPECT_EQ(nullptr, start.Made->MainWindow);
    }
    g_pApp->Settings = saved;
    // The first line restores the settings in memory, this one the stored record the cases
    // overwrote.
    g_pApp->Settings.Save();
}

TEST_F(CAppTest, EngineHostReadsTheApplicationsOwnState)
{
    ASSERT_TRUE(g_pEngineHost);
    // Addresses are compared, not contents: the engine must work on the application's own objects,
    // so that a change on either side is seen by the other.
    EXPECT_EQ(&g_pApp->Settings, HostSettings());
    EXPECT_EQ(&g_pApp->Languages, HostLanguages());
    EXPECT_EQ(&g_pApp->ScanRunning, HostScanRunning());
    EXPECT_EQ(m_Window, HostMainWindow()) << "read at each use, so a new main window is seen at once";
    // The fixture restores the main window but not the log window, so this test keeps and returns
    // it itself.
    HWND savedLog = g_pApp->LogWindow;
    g_pApp->SetLogWindow(m_Window);
    EXPECT_EQ(m_Window, HostLogWindow());
    g_pApp->LogWindow = savedLog;
    EXPECT_STREQ(L"Software\\Vantrell\\Media\\1.0", HostRegistryKey());
    EXPECT_TRUE(HostQuestions());
}

TEST_F(CAppTest, EngineQuestionsAreMessageBoxesOverTheMainWindow)
{
    IEngineQuestions* questions = HostQuestions();
    ASSERT_TRUE(questions);
    struct Case
    {
        int Which;    // 0 stop the scan, 1 target folder error, 2 delete temporary files
        int Answer;
        bool Yes;
        UINT Type;
    } cases[] = {
        {0, IDYES, true, MB_YESNO | MB_ICONQUESTION},
        {0, IDNO, false, MB_YESNO | MB_ICONQUESTION},
        {1, IDOK, false, MB_ICONERROR},
        {2, IDYES, true, MB_ICONQUESTION | MB_YESNO},
        {2, IDNO, false, MB_ICONQUESTION | MB_YESNO},
    };
    for (const Case& c : cases)
    {
        g_Boxes.clear();
        g_BoxAnswer = c.Answer;
        // Starts false because the target folder error returns no answer; its case expects false
        // even though the box answers IDOK.
        bool yes = false;
        if (c.Which == 0)
            yes = questions->ConfirmStopScan(L"text", L"caption");
        else if (c.Which == 1)
            questions->ShowTargetFolderError(L"text", L"caption");
        else
            yes = questions->ConfirmDeleteTemporaryFiles(L"text", L"caption");
        ASSERT_EQ(1u, g_Boxes.size()) << c.Which;
        EXPECT_EQ(c.Yes, yes) << c.Which;
        EXPECT_EQ(c.Type, g_Boxes[0].type) << c.Which;
        EXPECT_EQ(L"text", g_Boxes[0].text);
        EXPECT_EQ(L"caption", g_Boxes[0].caption);
        // The owner is compared only for the first two questions; for the temporary files only
        // type, texts and answer are checked.
        if (c.Which != 2)
        {
            EXPECT_EQ(m_Window, g_Boxes[0].owner) << "over the main window";
        }
    }
    // Back to the starting value, since the fixture does not reset the answer.
    g_BoxAnswer = IDNO;
}
