// The window layer's core: filter order, idle passes, message maps with chaining and the handled flag.
#include <gtest/gtest.h>
#include "TestUtil.h"
#include "winlib/CMessageLoop.h"
#include "winlib/CWindowImpl.h"
#include <string>
#include <vector>

namespace
{
// Shared by the filters and the window handlers below; each test clears it before the part it
// checks.
std::vector<std::string> g_Trace;

// Notes its name each time it is asked, whether or not it consumes the message, so the trace shows
// who was asked and in what order.
struct Filter : CMessageFilter
{
    std::string name;
    bool consume;
    Filter(const char* n, bool c) : name(n), consume(c) {}
    BOOL PreTranslateMessage(MSG*) override
    {
        g_Trace.push_back(name);
        return consume;
    }
};

}

TEST(CMessageLoop, FiltersAreAskedNewestFirstUntilOneConsumes)
{
    CMessageLoop loop;
    // Added in the order a, b, c and asked in reverse: c declines, b consumes, and a is not
    // reached.
    Filter a("a", false), b("b", true), c("c", false);
    loop.AddMessageFilter(&a);
    loop.AddMessageFilter(&b);
    loop.AddMessageFilter(&c);
    MSG msg = {};
    g_Trace.clear();
    EXPECT_TRUE(loop.PreTranslateMessage(&msg));
    EXPECT_EQ((std::vector<std::string>{"c", "b"}), g_Trace);

    loop.RemoveMessageFilter(&b);
    g_Trace.clear();
    // With b gone nobody consumes the message, so every remaining filter is asked and the result
    // is FALSE.
    EXPECT_FALSE(loop.PreTranslateMessage(&msg));
    EXPECT_EQ((std::vector<std::string>{"c", "a"}), g_Trace);
    // Removing a filter that is no longer registered reports failure.
    EXPECT_FALSE(loop.RemoveMessageFilter(&b));
}

TEST(CMessageLoop, IdleRunsAfterActivityButNotAfterMouseMovesOrPaints)
{
    struct Case
    {
        UINT message;
        bool counts;
    } cases[] = {
        {WM_USER + 1, true}, {WM_KEYDOWN, true}, {WM_MOUSEMOVE, false},
        {WM_NCMOUSEMOVE, false}, {WM_PAINT, false}, {0x0118, false},
    };
    for (const auto& c : cases)
    {
        MSG msg = {};
        msg.message = c.message;
        EXPECT_EQ(c.counts, CMessageLoop::IsIdleMessage(&msg) != FALSE) << c.message;
    }
}

namespace
{
// Quits on its first idle pass, so the loop ends only if idle processing happened.
struct QuittingIdle : CIdleHandler
{
    int calls = 0;
    BOOL OnIdle() override
    {
        // Only the first pass posts the quit message; a further pass would show up as a higher
        // count.
        if (++calls == 1)
            PostQuitMessage(7);
        return FALSE;
    }
};
}

TEST(CMessageLoop, RunCallsIdleHandlersOnceTheQueueIsEmptyAndEndsOnQuit)
{
    CMessageLoop loop;
    QuittingIdle idle;
    loop.AddIdleHandler(&idle);
    // Gives the loop one message to work through before its queue runs empty.
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 5, 0, 0);
    // Run returns the exit code given to PostQuitMessage.
    EXPECT_EQ(7, loop.Run());
    EXPECT_EQ(1, idle.calls);
}

namespace
{
class Base : public CWindowImpl<Base>
{
public:
    static LPCWSTR GetWndClassName() { return L"VantrellTestBase"; }
    BEGIN_MSG_MAP(Base)
        MESSAGE_HANDLER(WM_USER + 1, OnFirst)
        MESSAGE_HANDLER(WM_USER + 2, OnSecond)
    END_MSG_MAP()
    LRESULT OnFirst(UINT, WPARAM, LPARAM, BOOL&)
    {
        g_Trace.push_back("base first");
        return 11;
    }
    LRESULT OnSecond(UINT, WPARAM, LPARAM, BOOL&)
    {
        g_Trace.push_back("base second");
        return 22;
    }
};

class Derived : public CWindowImpl<Derived>
{
public:
    static LPCWSTR GetWndClassName() { return L"VantrellTestDerived"; }
    // Never created as a window: only its message map takes part, through the chain entry below.
    Base base;
    // Entries are tried from top to bottom. The chain stands last, so base sees only what the
    // entries above it did not take.
    BEGIN_MSG_MAP(Derived)
        MESSAGE_HANDLER(WM_USER + 1, OnFirst)
        MESSAGE_HANDLER(WM_USER + 2, OnSecondPassOn)
        MESSAGE_HANDLER(WM_USER + 3, OnThrow)
        COMMAND_ID_HANDLER(42, OnCommand)
        CHAIN_MSG_MAP_MEMBER(base)
    END_MSG_MAP()
    LRESULT OnFirst(UINT, WPARAM, LPARAM, BOOL&)
    {
        g_Trace.push_back("derived first");
        return 1;
    }
    // Leaves the message unhandled so that the chained map sees it too.
    LRESULT OnSecondPassOn(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        g_Trace.push_back("derived second");
        handled = FALSE;
        return 0;
    }
    LRESULT OnThrow(UINT, WPARAM, LPARAM, BOOL&)
    {
        // An int rather than a std::exception, so a guard that catches only the standard
        // exceptions would miss it.
        throw 5;
    }
    LRESULT OnCommand(WORD code, WORD id, HWND, BOOL&)
    {
        g_Trace.push_back("command " + std::to_string(id) + "/" + std::to_string(code));
        return 0;
    }
    int finals = 0;
    void OnFinalMessage(HWND) override { ++finals; }
};
}

TEST(CWindowImpl, MessageMapsChainAndHonourTheHandledFlag)
{
    Derived w;
    RECT rc = {0, 0, 100, 100};
    ASSERT_TRUE(w.Create(nullptr, rc, L"t", WS_OVERLAPPEDWINDOW) != nullptr);
    g_Trace.clear();
    EXPECT_EQ(1, w.SendMessage(WM_USER + 1));
    // Derived runs first and clears the flag, so its 0 is dropped and the sender gets base's 22.
    EXPECT_EQ(22, w.SendMessage(WM_USER + 2));
    // A fault inside a handler does not escape into the system; the default procedure answers.
    EXPECT_EQ(0, w.SendMessage(WM_USER + 3));
    // The low word is the command id and the high word the notification code, which gives "command
    // 42/7".
    w.SendMessage(WM_COMMAND, MAKEWPARAM(42, 7), 0);
    EXPECT_EQ((std::vector<std::string>{"derived first", "derived second", "base second", "command 42/7"}), g_Trace);
    // Copied first, because m_hWnd is null once the window has been destroyed.
    HWND h = w.m_hWnd;
    DestroyWindow(h);
    EXPECT_EQ(nullptr, w.m_hWnd);
    EXPECT_EQ(1, w.finals);
}
