// The mode switch between the four-step wizard and the explorer frame, both ways, through the real loop of
// CApp::SwitchMode: the settings made in one window are those of the next, and a switch is refused while an
// analysis runs, while a dialog of the window is open and while another switch is pending.
#include <gtest/gtest.h>
#include "tests/harness/CWindowTestHarness.h"
#include "tests/ui/frame/FrameTestUtil.h"
#include "app/CApp.h"
#include "engine/base/Messages.h"

#include <functional>
#include <string>
#include <vector>

using namespace frame_test;

namespace
{
std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = L"";
    ::GetClassNameW(window, name, 64);
    return name;
}

bool IsFrame(HWND window)
{
    return window && ClassOf(window) == CMainFrame::GetWndClassName();
}

// The wizard sheet, and every dialog, are windows of the dialog class.
bool IsWizard(HWND window)
{
    return window && ClassOf(window) == L"#32770";
}

RECT WindowRect(HWND window)
{
    RECT rc = {};
    ::GetWindowRect(window, &rc);
    return rc;
}

// A dialog of this thread owned by the owner, shown (the modal dialog the frame opened).
struct COwned
{
    HWND Owner;
    HWND Found;
};

BOOL CALLBACK FindOwned(HWND window, LPARAM param)
{
    COwned* owned = (COwned*)param;
    if (::IsWindowVisible(window) && ::GetWindow(window, GW_OWNER) == owned->Owner && IsWizard(window))
    {
        owned->Found = window;
        return FALSE;
    }
    return TRUE;
}

HWND OwnedDialog(HWND owner)
{
    COwned owned = {owner, nullptr};
    ::EnumThreadWindows(::GetCurrentThreadId(), FindOwned, (LPARAM)&owned);
    return owned.Found;
}

// The steps run one after the other from a timer inside the mode switch's loop; each returns true once it is
// done. What they find goes into the test's expectations at once (gtest's expectations work from a callback).
struct CScript
{
    std::vector<std::function<bool()>> Steps;
    size_t Next = 0;
    bool TimedOut = false;
    size_t StoppedAt = 0;   // the step the watchdog found waiting
};
CScript* g_Script = nullptr;
UINT_PTR g_StepTimer = 0, g_Watchdog = 0;

void CALLBACK RunStep(HWND, UINT, UINT_PTR, DWORD)
{
    if (!g_Script || g_Script->Next >= g_Script->Steps.size())
        return;
    // A step that opens a modal dialog comes back here inside the dialog's loop: no step starts inside another.
    static bool running = false;
    if (running)
        return;
    running = true;
    if (g_Script->Steps[g_Script->Next]())
        ++g_Script->Next;
    running = false;
}

void CALLBACK Watchdog(HWND, UINT, UINT_PTR, DWORD)
{
    if (!g_Script)
        return;
    g_Script->TimedOut = true;
    g_Script->StoppedAt = g_Script->Next;
    g_Script->Next = g_Script->Steps.size();
    g_pApp->Settings.ConfirmShutdown = 0;
    g_pApp->Exit();
}

class CModeSwitchTest : public CWindowTest
{
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        Saved.reset(new CSavedSettings());
        CSettings& s = g_pApp->Settings;
        wcscpy(m_Target, s.TargetFolder);
        m_Rect = {s.WindowLeft, s.WindowTop, s.WindowWidth, s.WindowHeight};
        // The frame's first idle pass would list the test machine's own drives.
        s.StartupRefreshPending = 0;
        s.ConfirmShutdown = 0;
        s.ExitProcessOnClose = 0;
        s.ShowToolBar = 1;
        s.ShowLegend = 1;
        s.WindowLeft = 20;
        s.WindowTop = 10;
        s.WindowWidth = 900;
        s.WindowHeight = 640;
        wcscpy(s.TargetFolder, L"Z:\\tmp\\switch target");
        g_pApp->MainWindow = nullptr;
        g_pApp->ScanRunning = 0;
    }
    void TearDown() override
    {
        CSettings& s = g_pApp->Settings;
        wcscpy(s.TargetFolder, m_Target);
        s.WindowLeft = m_Rect.left;
        s.WindowTop = m_Rect.top;
        s.WindowWidth = m_Rect.right;
        s.WindowHeight = m_Rect.bottom;
        Saved.reset();
        CWindowTest::TearDown();
    }

    // Runs the program's mode loop from the mode with the script's steps; false when the watchdog ended it.
    bool RunSwitches(int mode, CScript& script)
    {
        g_Script = &script;
        g_StepTimer = ::SetTimer(nullptr, 0, 100, RunStep);
        g_Watchdog = ::SetTimer(nullptr, 0, 60000, Watchdog);
        int result = g_pApp->SwitchMode(mode);
        ::KillTimer(nullptr, g_StepTimer);
        ::KillTimer(nullptr, g_Watchdog);
        g_Script = nullptr;
        EXPECT_EQ(-1, result);
        EXPECT_EQ(script.Steps.size(), script.Next) << "the mode loop ended before its last step";
        return !script.TimedOut;
    }

    std::unique_ptr<CSavedSettings> Saved;
    wchar_t m_Target[MAX_PATH] = L"";
    RECT m_Rect = {};
};
}

TEST(CAppStartMode, TheProgramStartsInTheWizardUnlessTheStoredModeIsTheFrames)
{
    struct Case
    {
        int Stored, Start;
    } cases[] = {
        {0, ID_MODE_WIZARD4},
        {ID_MODE_WIZARD4, ID_MODE_WIZARD4},
        {ID_MODE_WIZARD, ID_MODE_WIZARD4},   // the nine-step wizard opens through a switch only
        {ID_MODE_NONE, ID_MODE_WIZARD4},     // a start with no window would be a program that cannot be used
        {12345, ID_MODE_WIZARD4},            // a damaged block
        {ID_MODE_EXPLORER_LEGEND, ID_MODE_EXPLORER_LEGEND},
        {ID_MODE_EXPLORER, ID_MODE_EXPLORER},
        {ID_MODE_EXPLORER2, ID_MODE_EXPLORER2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.Start, CApp::StartMode(c.Stored)) << "stored mode " << c.Stored;
}

TEST_F(CModeSwitchTest, WizardToFrameAndBackKeepsTheSettingsAndRefusesWhatMustWait)
{
    HWND wizard = nullptr, frame = nullptr, dataFrame = nullptr, dialog = nullptr;
    CSettings& s = g_pApp->Settings;
    CScript script;
    script.Steps = {
        // The wizard: refusals first, then the switch to the frame.
        [&] {
            wizard = g_pApp->MainWindow;
            if (!IsWizard(wizard) || !::IsWindowVisible(wizard))
                return false;
            EXPECT_EQ(ID_MODE_WIZARD4, s.Mode);
            // Its threads post what they find to the main window: no switch while an analysis runs.
            g_pApp->ScanRunning = 1;
            EXPECT_EQ(-1, g_pApp->SwitchMode(ID_MODE_EXPLORER_LEGEND));
            g_pApp->ScanRunning = 0;
            EXPECT_FALSE(g_pApp->IsSwitchingMode());
            EXPECT_EQ(0, g_pApp->SwitchMode(ID_MODE_EXPLORER_LEGEND));
            // One switch at a time: a second one while the first is pending is refused.
            EXPECT_EQ(-1, g_pApp->SwitchMode(ID_MODE_EXPLORER));
            EXPECT_TRUE(g_pApp->IsSwitchingMode());
            return true;
        },
        // The frame with its legend, at the stored rectangle; the user hides the toolbar and moves the window.
        [&] {
            frame = g_pApp->MainWindow;
            if (!IsFrame(frame) || !::IsWindowVisible(frame))
                return false;
            EXPECT_FALSE(::IsWindow(wizard));
            EXPECT_FALSE(g_pApp->IsSwitchingMode());
            EXPECT_EQ(ID_MODE_EXPLORER_LEGEND, s.Mode);
            EXPECT_TRUE(g_pApp->LogWindow && ::IsChild(frame, g_pApp->LogWindow)) << "the log goes to the frame";
            RECT rc = WindowRect(frame);
            EXPECT_EQ(20, rc.left);
            EXPECT_EQ(10, rc.top);
            EXPECT_EQ(900, rc.right - rc.left);
            EXPECT_EQ(640, rc.bottom - rc.top);
            EXPECT_STREQ(L"Z:\\tmp\\switch target", s.TargetFolder);
            EXPECT_TRUE(SaveScreenshot(frame, "frame"));
            ::SendMessageW(frame, WM_COMMAND, MAKEWPARAM(ID_VIEW_TOOLBAR, 0), 0);
            EXPECT_EQ(0, s.ShowToolBar);
            ::MoveWindow(frame, 60, 40, 840, 600, TRUE);
            // The About box, modal over the frame: the step after it runs inside its loop.
            ::PostMessageW(frame, WM_COMMAND, MAKEWPARAM(ID_APP_ABOUT, 0), 0);
            return true;
        },
        // While the dialog is open the frame stays; once it is closed the frame's own command switches.
        [&] {
            dialog = OwnedDialog(frame);
            if (!dialog)
                return false;
            EXPECT_FALSE(::IsWindowEnabled(frame));
            EXPECT_EQ(-1, g_pApp->SwitchMode(ID_MODE_WIZARD4));
            EXPECT_FALSE(g_pApp->IsSwitchingMode());
            ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return true;
        },
        [&] {
            if (::IsWindow(dialog) || !::IsWindowEnabled(frame))
                return false;
            EXPECT_EQ(frame, g_pApp->MainWindow);
            // View > Data viewer mode from the frame's own command: frame to frame, through the loop again.
            ::SendMessageW(frame, WM_COMMAND, MAKEWPARAM(ID_MODE_EXPLORER, 0), 0);
            return true;
        },
        // The frame with the data viewer, where the last one was, with the toolbar still hidden.
        [&] {
            dataFrame = g_pApp->MainWindow;
            if (!IsFrame(dataFrame) || dataFrame == frame || !::IsWindowVisible(dataFrame))
                return false;
            EXPECT_EQ(ID_MODE_EXPLORER, s.Mode);
            RECT rc = WindowRect(dataFrame);
            EXPECT_EQ(60, rc.left);
            EXPECT_EQ(40, rc.top);
            EXPECT_EQ(840, rc.right - rc.left);
            EXPECT_EQ(0, s.ShowToolBar);
            HWND toolBar = FindControl(dataFrame, CMainFrame::ToolBarId);
            EXPECT_TRUE(toolBar && !::IsWindowVisible(toolBar)) << "the hidden toolbar stays hidden";
            EXPECT_TRUE(SaveScreenshot(dataFrame, "data_viewer_frame"));
            EXPECT_EQ(0, g_pApp->SwitchMode(ID_MODE_WIZARD4));
            return true;
        },
        // Back in the wizard: its rectangle is the frame's, and the settings are those the frame left.
        [&] {
            HWND back = g_pApp->MainWindow;
            if (!IsWizard(back) || back == wizard || !::IsWindowVisible(back))
                return false;
            EXPECT_FALSE(::IsWindow(dataFrame));
            EXPECT_EQ(ID_MODE_WIZARD4, s.Mode);
            EXPECT_EQ(back, g_pApp->LogWindow);
            RECT rc = WindowRect(back);
            EXPECT_EQ(60, rc.left);
            EXPECT_EQ(40, rc.top);
            EXPECT_EQ(0, s.ShowToolBar);
            EXPECT_EQ(1, s.ShowLegend);
            EXPECT_STREQ(L"Z:\\tmp\\switch target", s.TargetFolder);
            // The end: no question (the settings skip it), the loop ends.
            g_pApp->Exit();
            return true;
        },
    };
    EXPECT_TRUE(RunSwitches(ID_MODE_WIZARD4, script)) << "the watchdog ended the switches at step " << script.StoppedAt;
    EXPECT_TRUE(MessageBoxes.empty());
}
