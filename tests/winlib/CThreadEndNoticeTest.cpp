// The thread-end notice: a message when the thread ends or the time runs out, none after Cancel, and the wait that
// answers sent messages.
#include <gtest/gtest.h>
#include "winlib/CThreadEndNotice.h"

namespace
{
const UINT kEnded = WM_APP + 7;

DWORD WINAPI WaitForEvent(LPVOID event)
{
    ::WaitForSingleObject((HANDLE)event, 60000);
    return 0;
}

// The next notice for the window: its wParam and lParam; false after the watchdog's minute.
bool NextNotice(HWND window, WPARAM* serial, LPARAM* ended)
{
    DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < 60000)
    {
        MSG msg;
        if (::PeekMessageW(&msg, window, kEnded, kEnded, PM_REMOVE))
        {
            *serial = msg.wParam;
            *ended = msg.lParam;
            return true;
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return false;
}

class CThreadEndNoticeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Window = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        Event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        Thread = ::CreateThread(nullptr, 0, WaitForEvent, Event, 0, nullptr);
    }
    void TearDown() override
    {
        ::SetEvent(Event);
        ::WaitForSingleObject(Thread, 60000);
        ::CloseHandle(Thread);
        ::CloseHandle(Event);
        ::DestroyWindow(Window);
    }
    HWND Window = nullptr;
    HANDLE Event = nullptr;
    HANDLE Thread = nullptr;
};

TEST_F(CThreadEndNoticeTest, TheEndOfTheThreadIsToldOnceAndOnlyForTheWatchInHand)
{
    CThreadEndNotice notice;
    ASSERT_TRUE(notice.Watch(Thread, INFINITE, Window, kEnded));
    EXPECT_TRUE(notice.IsWatching());
    ::SetEvent(Event);
    WPARAM serial = 0;
    LPARAM ended = 0;
    ASSERT_TRUE(NextNotice(Window, &serial, &ended));
    EXPECT_EQ(1, ended);
    EXPECT_FALSE(notice.Takes(serial + 1));
    EXPECT_TRUE(notice.Takes(serial));
    EXPECT_FALSE(notice.Takes(serial)) << "once";
    EXPECT_FALSE(notice.IsWatching());
    // A thread already ended is told of too, by a message like any other.
    ASSERT_TRUE(notice.Watch(Thread, 0, Window, kEnded));
    ASSERT_TRUE(NextNotice(Window, &serial, &ended));
    EXPECT_EQ(1, ended);
    EXPECT_TRUE(notice.Takes(serial));
}

TEST_F(CThreadEndNoticeTest, ATimeRunningOutIsToldAndACancelledWatchIsRefused)
{
    CThreadEndNotice notice;
    ASSERT_TRUE(notice.Watch(Thread, 50, Window, kEnded));
    WPARAM serial = 0;
    LPARAM ended = 1;
    ASSERT_TRUE(NextNotice(Window, &serial, &ended));
    EXPECT_EQ(0, ended) << "the thread still runs";
    EXPECT_TRUE(notice.Takes(serial));
    // A watch replaced: the notice of the first one is refused even when it is already queued.
    ASSERT_TRUE(notice.Watch(Thread, 0, Window, kEnded));
    ASSERT_TRUE(NextNotice(Window, &serial, &ended));
    WPARAM first = serial;
    ASSERT_TRUE(notice.Watch(Thread, INFINITE, Window, kEnded));
    EXPECT_FALSE(notice.Takes(first));
    notice.Cancel();
    EXPECT_FALSE(notice.IsWatching());
    ::SetEvent(Event);
    ::WaitForSingleObject(Thread, 60000);
    MSG msg;
    EXPECT_FALSE(::PeekMessageW(&msg, Window, kEnded, kEnded, PM_REMOVE)) << "nothing comes after Cancel";
    EXPECT_FALSE(notice.Watch(nullptr, INFINITE, Window, kEnded));
    EXPECT_TRUE(CThreadEndNotice::WaitAnsweringSent(Thread, 0));
}
}
