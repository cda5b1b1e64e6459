// The start of the user interface: the splash on its own thread when the setting asks for it, the language in
// force stored back, the signatures loaded, the first window, and the splash thread ended before the exit.
#include <gtest/gtest.h>
#include "app/CApp.h"
#include "app/Splash.h"
#include "engine/base/Messages.h"
#include "engine/scan/CSignatureList.h"

namespace
{
struct RunProbe
{
    bool SplashShown = false;
    bool MainShown = false;
    int Ticks = 0;
} g_Run;

BOOL CALLBACK VisibleWindow(HWND window, LPARAM found)
{
    if (::IsWindowVisible(window))
        *(bool*)found = true;
    return TRUE;
}

// Watches the start from inside the wizard's loop and closes the wizard once it has seen what it waits for
// (or after a generous number of ticks, so a fault shows as a failure instead of a hang).
void CALLBACK WatchTheStart(HWND, UINT, UINT_PTR id, DWORD)
{
    ++g_Run.Ticks;
    bool wantSplash = g_pApp->Settings.ShowSplash != 0;
    if (g_pApp->Splash && g_pApp->Splash->ThreadId)
        ::EnumThreadWindows(g_pApp->Splash->ThreadId, VisibleWindow, (LPARAM)&g_Run.SplashShown);
    g_Run.MainShown = g_pApp->MainWindow && ::IsWindowVisible(g_pApp->MainWindow);
    if ((g_Run.MainShown && (g_Run.SplashShown || !wantSplash)) || g_Run.Ticks > 600)
    {
        ::KillTimer(nullptr, id);
        ::SendMessageW(g_pApp->MainWindow, WM_CLOSE, 0, 0);
    }
}
}

TEST(CAppRun, TheSplashShowsOnItsOwnThreadOnlyWhenTheSettingAsksForIt)
{
    HWND savedMain = g_pApp->MainWindow;
    ::Splash* savedSplash = g_pApp->Splash;
    CSignatureList* savedList = g_pSignatures;
    CSignatureList list;
    g_pSignatures = &list;
    for (int showSplash : {1, 0})
    {
        g_Run = RunProbe();
        g_pApp->Splash = nullptr;
        g_pApp->MainWindow = nullptr;
        g_pApp->Settings.ShowSplash = showSplash;
        // The picture stays until the watch has seen it: on a loaded machine the start may keep the window
        // thread from its first look for longer than the picture's own two and a half seconds.
        g_pApp->SplashCloseAfterMs = 120000;
        g_pApp->Settings.ConfirmShutdown = 0;
        g_pApp->Settings.LanguageIndex = -1;
        ::SetTimer(nullptr, 0, 50, WatchTheStart);

        EXPECT_EQ(-1, g_pApp->Run(ID_MODE_WIZARD4));

        EXPECT_LE(g_Run.Ticks, 600) << "the start was watched to its end";
        EXPECT_TRUE(g_Run.MainShown) << showSplash;
        EXPECT_EQ(showSplash != 0, g_Run.SplashShown) << showSplash;
        EXPECT_EQ(showSplash != 0, g_pApp->Splash != nullptr) << showSplash;
        EXPECT_EQ(g_pApp->Languages.Index, g_pApp->Settings.LanguageIndex) << "the language in force is stored back";
        EXPECT_EQ(L"English", g_pApp->Languages.Names[g_pApp->Languages.Index]);
        EXPECT_FALSE(list.Signatures.empty()) << "the signature database was loaded";
        if (g_pApp->Splash)
        {
            HANDLE thread = nullptr;
            ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), g_pApp->Splash->Thread, ::GetCurrentProcess(),
                                          &thread, SYNCHRONIZE, FALSE, 0));
            g_pApp->StopSplash();
            EXPECT_EQ((DWORD)WAIT_OBJECT_0, ::WaitForSingleObject(thread, 0)) << "the splash thread has ended";
            ::CloseHandle(thread);
            delete g_pApp->Splash;
        }
        ::DestroyWindow(g_pApp->MainWindow);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        {
        }
    }
    g_pSignatures = savedList;
    g_pApp->Splash = savedSplash;
    g_pApp->SplashCloseAfterMs = ::Splash::DefaultCloseAfterMs;
    g_pApp->MainWindow = savedMain;
}
