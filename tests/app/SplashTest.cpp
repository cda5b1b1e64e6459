// The splash screen: its window on its own thread, exactly the picture's size, closing on time or on a click,
// and a thread that ends when asked.
#include <gtest/gtest.h>
#include "app/Splash.h"
#include "resources/AppResources.h"
#include "tests/harness/CWindowTestHarness.h"
#include <wchar.h>

using namespace harness;

namespace
{
// The splash thread's own window (the system may give the thread helper windows of its own).
BOOL CALLBACK FirstWindow(HWND window, LPARAM param)
{
    // If the class name cannot be read, the buffer stays empty and the window counts as no match.
    wchar_t name[64] = L"";
    ::GetClassNameW(window, name, 64);
    if (wcscmp(name, Splash::SplashView::GetWndClassName()) != 0)
        return TRUE;
    *(HWND*)param = window;
    // Returning FALSE ends the enumeration, so the handle stored through param is that of the
    // first match.
    return FALSE;
}

// Gives null while the splash has no thread or its window does not exist yet, so callers can poll
// it until the window appears.
HWND SplashWindow(const Splash& splash)
{
    HWND window = nullptr;
    if (splash.ThreadId)
        ::EnumThreadWindows(splash.ThreadId, FirstWindow, (LPARAM)&window);
    return window;
}

HBITMAP LoadSplashBitmap()
{
    // LR_CREATEDIBSECTION keeps the picture's own colour depth instead of converting it to the
    // screen's; the size test relies on this when it expects 24 bits per pixel.
    return (HBITMAP)::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_SPLASH), IMAGE_BITMAP, 0, 0,
                                 LR_CREATEDIBSECTION);
}

class SplashTest : public CWindowTest
{
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        m_Bitmap = LoadSplashBitmap();
    }
    void TearDown() override
    {
        // The thread ends before the bitmap it was given is deleted. Stop also runs here on a
        // splash that a test has already stopped or never started.
        m_Splash.Stop();
        if (m_Bitmap)
            ::DeleteObject(m_Bitmap);
        CWindowTest::TearDown();
    }

    // Starts the splash and waits for its window; null (and a failure) when none came.
    HWND StartAndWait(int closeOnClick, DWORD closeAfterMs = 600000)
    {
        // The settings go in before Start, because the new thread may read them as soon as it
        // runs. The default of 600000 ms is ten minutes, long enough that the timer does not close
        // the window in the middle of a test about something else.
        m_Splash.Bitmap = m_Bitmap;
        m_Splash.CloseAfterMs = closeAfterMs;
        m_Splash.CloseOnClick = closeOnClick;
        EXPECT_TRUE(m_Splash.Start() != nullptr);
        HWND window = nullptr;
        PumpUntil([&] { return (window = SplashWindow(m_Splash)) != nullptr && ::IsWindowVisible(window); },
                  "the splash window");
        return window;
    }

    HBITMAP m_Bitmap = nullptr;
    Splash m_Splash;
};
}

TEST_F(SplashTest, TheWindowIsThePicturesSizeCentredWithoutFrameOrTitle)
{
    ASSERT_TRUE(m_Bitmap != nullptr) << "bitmap 266 is in the resources";
    BITMAP info = {};
    ASSERT_TRUE(::GetObjectW(m_Bitmap, sizeof(info), &info));
    EXPECT_EQ(320, info.bmWidth);
    EXPECT_EQ(390, info.bmHeight);
    EXPECT_EQ(24, info.bmBitsPixel);

    HWND window = StartAndWait(1);
    ASSERT_TRUE(window != nullptr);
    EXPECT_NE(::GetCurrentThreadId(), ::GetWindowThreadProcessId(window, nullptr)) << "a thread of its own";
    RECT rc = RectInParent(window);
    EXPECT_EQ(320, Width(rc));
    EXPECT_EQ(390, Height(rc));
    RECT client = ClientRect(window);
    EXPECT_EQ(320, Width(client)) << "no border";
    EXPECT_EQ(390, Height(client)) << "no title bar";
    // WS_CAPTION consists of two style bits, WS_BORDER and WS_DLGFRAME, so zero rules out both.
    EXPECT_EQ(0u, (DWORD)::GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION);
    EXPECT_EQ((DWORD)(WS_EX_TOPMOST | WS_EX_TOOLWINDOW),
              (DWORD)::GetWindowLongPtrW(window, GWL_EXSTYLE) & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW));
    RECT work;
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The work area leaves out the taskbar and need not start at 0. With one from 0 to 1920
    // across, the left edge is (1920 - 320) / 2 = 800.
    EXPECT_EQ(work.left + (Width(work) - 320) / 2, rc.left);
    EXPECT_EQ(work.top + (Height(work) - 390) / 2, rc.top);
    EXPECT_TRUE(SaveScreenshot(window));
}

TEST_F(SplashTest, ItClosesItselfOnTime)
{
    // Read before StartAndWait, which overwrites the field; the same value is then passed back in
    // so that the default is what gets timed.
    EXPECT_EQ(2511u, m_Splash.CloseAfterMs) << "the picture's own time";
    HWND window = StartAndWait(1, m_Splash.CloseAfterMs);
    ASSERT_TRUE(window != nullptr);
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(window); }, "the splash to close on its timer"));
    // The thread stays in its loop, idle, until it is stopped.
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, ::WaitForSingleObject(m_Splash.Thread, 0));
}

TEST_F(SplashTest, AClickClosesItOnlyWhenAsked)
{
    const struct
    {
        UINT Message;
        int CloseOnClick;
        bool Closes;
    } cases[] = {
        {WM_LBUTTONDOWN, 1, true},
        {WM_RBUTTONDOWN, 1, true},
        {WM_LBUTTONDOWN, 0, false},
        {WM_RBUTTONDOWN, 0, false},
    };
    for (const auto& c : cases)
    {
        HWND window = StartAndWait(c.CloseOnClick);
        ASSERT_TRUE(window != nullptr);
        // Sent across threads: it returns once the splash thread has handled the click.
        ::SendMessageW(window, c.Message, MK_LBUTTON, MAKELPARAM(10, 10));
        // Checked without pumping or waiting: a click that closes the splash must have destroyed
        // the window before SendMessageW returned.
        EXPECT_EQ(c.Closes, !::IsWindow(window)) << c.Message << " with close-on-click " << c.CloseOnClick;
        m_Splash.Stop();
        EXPECT_FALSE(::IsWindow(window)) << "stopping the thread closes a window still shown";
    }
}

TEST_F(SplashTest, StopEndsTheThreadAlsoWithoutAPicture)
{
    for (HBITMAP bitmap : {m_Bitmap, (HBITMAP) nullptr})
    {
        Splash splash;
        splash.Bitmap = bitmap;
        ASSERT_TRUE(splash.Start() != nullptr);
        HANDLE thread = nullptr;
        // The test's own handle stays usable for the wait below, whatever Stop does with
        // splash.Thread.
        ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), splash.Thread, ::GetCurrentProcess(), &thread, SYNCHRONIZE,
                                      FALSE, 0));
        // With a picture nothing is awaited, so Stop may arrive before the window has been made.
        if (!bitmap)
        {
            // The window refuses to be made: the thread idles with no window at all.
            PumpUntil([&] { return splash.Waiting != 0; }, "the thread waiting for messages");
            EXPECT_EQ(nullptr, SplashWindow(splash));
        }
        splash.Stop();
        // The zero timeout demands that the thread has already ended when Stop returns.
        EXPECT_EQ((DWORD)WAIT_OBJECT_0, ::WaitForSingleObject(thread, 0)) << (bitmap ? "with" : "without") << " picture";
        EXPECT_EQ(0u, splash.ThreadId);
        ::CloseHandle(thread);
    }
}
