// Splitter windows: pane rectangles for pixel and per-cent positions, what a resize keeps, minimum pane sizes,
// single-pane mode, dragging the bar with the mouse, and the panes' notices reaching the splitter's parent.
#include <gtest/gtest.h>
#include "WinlibTestUtil.h"
#include "winlib/CSplitterWindow.h"

namespace
{
bool Same(const RECT& a, const RECT& b)
{
    return ::EqualRect(&a, &b) != FALSE;
}

std::string Describe(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Packs a client position the way mouse messages carry it, x in the low word and y in the high
// one.
LPARAM At(int x, int y)
{
    return MAKELPARAM(x, y);
}
}

// Gives each test a 500 x 300 parent window, and Make to put a splitter with two buttons in it.
// Make overwrites panes, so after a second call the handles are those of the newer splitter.
class Splitter : public ::testing::Test
{
protected:
    CTestHost host;
    HWND panes[2] = {};

    void SetUp() override { ASSERT_TRUE(host.CreateHost(500, 300) != nullptr); }

    // A splitter of 400 x 200 with a button in each pane.
    void Make(CSplitterWindowBase& s, int width = 400, int height = 200)
    {
        RECT rc = {0, 0, width, height};
        ASSERT_TRUE(s.Create(host.m_hWnd, rc) != nullptr);
        // The buttons get the ids 40 and 41. The last test recognises the right one by its 41.
        for (int i = 0; i < 2; ++i)
            panes[i] = ::CreateWindowExW(0, L"BUTTON", i ? L"right" : L"left", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                         s.m_hWnd, (HMENU)(INT_PTR)(40 + i), ::GetModuleHandleW(nullptr), nullptr);
        // The panes are children of the splitter, so they can be made and handed over only once it
        // has a window.
        s.SetSplitterPanes(panes[0], panes[1]);
    }
};

TEST_F(Splitter, PanesFillBothSidesOfTheBarAtItsPosition)
{
    CSplitterWindow vertical;
    Make(vertical);
    CHorSplitterWindow horizontal;
    RECT rc = {0, 0, 400, 200};
    ASSERT_TRUE(horizontal.Create(host.m_hWnd, rc) != nullptr);
    HWND top = ::CreateWindowExW(0, L"STATIC", L"t", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, horizontal.m_hWnd, nullptr,
                                 nullptr, nullptr);
    HWND bottom = ::CreateWindowExW(0, L"STATIC", L"b", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, horizontal.m_hWnd,
                                    nullptr, nullptr, nullptr);
    horizontal.SetSplitterPanes(top, bottom);
    // The bar takes its width from the splitter, so positions run from 0 to room. With a bar of 4,
    // room is 396: the middle is 198, 25 per cent is 99, and a request for 1000 stops at 396.
    int room = 400 - vertical.GetBarWidth();
    struct Case
    {
        const char* name;
        bool pct;
        int value;
        int pos;
    } cases[] = {
        {"pixels", false, 100, 100},
        {"middle", false, -1, room / 2},
        {"per cent", true, 25, ::MulDiv(room, 25, 100)},
        {"past the end", false, 1000, room},
        {"at the start", false, 0, 0},
    };
    for (const Case& c : cases)
    {
        if (c.pct)
            vertical.SetSplitterPosPct(c.value);
        else
            vertical.SetSplitterPos(c.value);
        int bar = vertical.GetBarWidth();
        EXPECT_EQ(c.pos, vertical.GetSplitterPos()) << c.name;
        // The left pane ends where the bar starts and the right one begins behind it. At the far
        // end the right pane is 0 wide, from 400 to 400.
        RECT left = {0, 0, c.pos, 200}, right = {c.pos + bar, 0, 400, 200};
        EXPECT_TRUE(Same(left, ChildRect(panes[0]))) << c.name << " " << Describe(ChildRect(panes[0]));
        EXPECT_TRUE(Same(right, ChildRect(panes[1]))) << c.name << " " << Describe(ChildRect(panes[1]));
    }
    vertical.SetSplitterPos(100);
    // The per cent is taken of the room without the bar: 100 of 396 reads back as 25.
    EXPECT_EQ(::MulDiv(100, 100, room), vertical.GetSplitterPosPct());

    horizontal.SetSplitterPos(60);
    int bar = horizontal.GetBarWidth();
    // Here the position counts downwards: the upper pane is 60 high and the lower one starts below
    // the bar, both over the full width.
    RECT upper = {0, 0, 400, 60}, lower = {0, 60 + bar, 400, 200};
    EXPECT_TRUE(Same(upper, ChildRect(top))) << Describe(ChildRect(top));
    EXPECT_TRUE(Same(lower, ChildRect(bottom))) << Describe(ChildRect(bottom));
}

TEST_F(Splitter, AResizeKeepsTheSideTheStyleAsksFor)
{
    // The expected numbers rest on a bar of 4. Proportional: 99 of 396 is 2500 in 10000, and that
    // share of 796 is 199. Right-aligned: at 100 the right pane is 400 - 4 - 100 = 296 wide, so at
    // 600 the bar goes to 300; at 300 it is 96 wide, so at 200 the bar goes to 100. Last case: the
    // right pane needs 60, which pushes the bar from 300 back to 236.
    struct Case
    {
        const char* name;
        DWORD exStyle;
        int minRight;
        int pos;
        int newWidth;
        int expected;
    } cases[] = {
        {"left pane kept", 0, 0, 100, 600, 100},
        {"proportion kept", SPLIT_PROPORTIONAL, 0, 99, 800, ::MulDiv(::MulDiv(99, 10000, 396), 796, 10000)},
        {"right pane kept", SPLIT_RIGHTALIGNED, 0, 100, 600, 300},
        {"right pane kept when shrinking", SPLIT_RIGHTALIGNED, 0, 300, 200, 100},
        {"minimum of the right pane", 0, 60, 300, 300, 300 - 4 - 60},
    };
    for (const Case& c : cases)
    {
        CSplitterWindow s;
        Make(s);
        // Style and minimum are set before the position, and the position before the resize, so
        // that the resize alone accounts for the final value.
        s.SetSplitterExtendedStyle(c.exStyle);
        s.SetMinPaneSize(SPLIT_PANE_RIGHT, c.minRight);
        s.SetSplitterPos(c.pos);
        ::MoveWindow(s.m_hWnd, 0, 0, c.newWidth, 200, TRUE);
        EXPECT_EQ(c.expected, s.GetSplitterPos()) << c.name;
        RECT right = ChildRect(panes[1]);
        // Whichever side is kept, the right pane must still reach the new edge.
        EXPECT_EQ(c.newWidth, right.right) << c.name;
        ::DestroyWindow(s.m_hWnd);
    }

    // A position given before the splitter has a size applies once it gets one; minimising changes nothing.
    CSplitterWindow late;
    RECT empty = {0, 0, 0, 0};
    ASSERT_TRUE(late.Create(host.m_hWnd, empty) != nullptr);
    late.SetSplitterPosPct(30);
    ::MoveWindow(late.m_hWnd, 0, 0, 400, 200, TRUE);
    // 30 per cent is 3000 in 10000, and of 396 that is 118.8, which MulDiv rounds to 119.
    EXPECT_EQ(::MulDiv(3000, 396, 10000), late.GetSplitterPos());
    ::SendMessageW(late.m_hWnd, WM_SIZE, SIZE_MINIMIZED, 0);
    // The minimise message carries a size of 0 x 0. Laying out for that size would lose the
    // position.
    EXPECT_EQ(::MulDiv(3000, 396, 10000), late.GetSplitterPos());
}

TEST_F(Splitter, MinimumPaneSizesBoundThePosition)
{
    CSplitterWindow s;
    Make(s);
    s.SetMinPaneSize(SPLIT_PANE_LEFT, 50);
    s.SetMinPaneSize(SPLIT_PANE_RIGHT, 60);
    // The left minimum gives the lower bound, 50. The upper one is 400 - 4 - 60 = 336. Both bounds
    // are themselves allowed, and requests beyond them stop there.
    struct Case
    {
        int asked, got;
    } cases[] = {{10, 50}, {50, 50}, {200, 200}, {336, 336}, {390, 336}};
    for (const Case& c : cases)
    {
        s.SetSplitterPos(c.asked);
        EXPECT_EQ(c.got, s.GetSplitterPos()) << c.asked;
    }
}

TEST_F(Splitter, SinglePaneModeShowsOnePaneOverTheWholeSplitter)
{
    CSplitterWindow s;
    Make(s);
    s.SetSplitterPos(150);
    RECT all = {0, 0, 400, 200};
    // The second case goes straight from one single pane to the other, so the hidden pane must
    // come back as the shown one goes.
    struct Case
    {
        int mode;
        bool leftShown, rightShown;
    } cases[] = {
        {SPLIT_PANE_RIGHT, false, true},
        {SPLIT_PANE_LEFT, true, false},
        {SPLIT_PANE_NONE, true, true},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(s.SetSinglePaneMode(c.mode));
        EXPECT_EQ(c.mode, s.GetSinglePaneMode());
        EXPECT_EQ(c.leftShown, ::IsWindowVisible(panes[0]) != FALSE) << c.mode;
        EXPECT_EQ(c.rightShown, ::IsWindowVisible(panes[1]) != FALSE) << c.mode;
        // The mode doubles as the index of the pane shown, which SPLIT_PANE_NONE is not.
        if (c.mode != SPLIT_PANE_NONE)
        {
            EXPECT_TRUE(Same(all, ChildRect(panes[c.mode]))) << c.mode;
        }
    }
    // Back to both panes, at the position they had.
    RECT left = {0, 0, 150, 200};
    EXPECT_TRUE(Same(left, ChildRect(panes[0]))) << Describe(ChildRect(panes[0]));
    // A value that names neither a pane nor SPLIT_PANE_NONE is refused.
    EXPECT_FALSE(s.SetSinglePaneMode(5));
}

TEST_F(Splitter, DraggingTheBarMovesItLiveOrOnRelease)
{
    // The bar keeps its distance from the pointer: pressed at 102 it is held 2 pixels in, so a
    // move to 252 puts it at 250. Pressed at 101 and moved to 5 it would go to 4, but the minimum
    // holds it at 40. An outline drag leaves the position at 100 until the release.
    struct Case
    {
        const char* name;
        bool full;
        DWORD exStyle;
        int pressX; // where the button goes down (the bar is at 100..104)
        int moveX;
        int during, after;
    } cases[] = {
        {"live drag", true, 0, 102, 252, 250, 250},
        {"outline drag", false, 0, 102, 252, 100, 250},
        {"drag held by the left minimum", true, 0, 101, 5, 40, 40},
        {"press beside the bar", true, 0, 90, 250, 100, 100},
        {"bar that cannot move", true, SPLIT_NONINTERACTIVE, 102, 252, 100, 100},
    };
    for (const Case& c : cases)
    {
        CSplitterWindow s;
        Make(s);
        s.SetFullDrag(c.full);
        s.SetSplitterExtendedStyle(c.exStyle);
        s.SetMinPaneSize(SPLIT_PANE_LEFT, 40);
        s.SetSplitterPos(100);
        ::SendMessageW(s.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(c.pressX, 50));
        ::SendMessageW(s.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, At(c.moveX, 50));
        EXPECT_EQ(c.during, s.GetSplitterPos()) << c.name;
        ::SendMessageW(s.m_hWnd, WM_LBUTTONUP, 0, At(c.moveX, 50));
        EXPECT_EQ(c.after, s.GetSplitterPos()) << c.name;
        EXPECT_EQ(c.after, ChildRect(panes[0]).right) << c.name;
        // Once the button is up the splitter must have let go of the mouse, or it would go on
        // getting input meant for other windows.
        EXPECT_NE(s.m_hWnd, ::GetCapture()) << c.name;
        ::DestroyWindow(s.m_hWnd);
    }

    // A drag whose capture is taken away goes back to where it started.
    CSplitterWindow s;
    Make(s);
    s.SetFullDrag(true);
    s.SetSplitterPos(100);
    ::SendMessageW(s.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(102, 50));
    ::SendMessageW(s.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, At(302, 50));
    EXPECT_EQ(300, s.GetSplitterPos());
    ::ReleaseCapture();
    // ReleaseCapture makes Windows send WM_CAPTURECHANGED to the splitter with no button release
    // before it, and the bar returns from 300 to 100.
    EXPECT_EQ(100, s.GetSplitterPos());
}

TEST_F(Splitter, PaneNoticesReachTheSplittersParent)
{
    CSplitterWindow s;
    Make(s);
    // Forgets whatever the host recorded while the windows were made, so that the click's notice
    // stands alone.
    host.Seen.clear();
    ::SendMessageW(panes[1], BM_CLICK, 0, 0);
    // The button sends its notice to its own parent, the splitter, so the host sees it only if
    // that passes it on. 41 is the right button's id and 0 is BN_CLICKED.
    EXPECT_EQ((std::vector<std::wstring>{L"command 41/0 from window"}), host.Seen);
}
