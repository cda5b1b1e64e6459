// Scroll windows: scroll-bar requests, the wheel and SetScrollOffset move the content and its child windows,
// always within the content's size.
#include <gtest/gtest.h>
#include "WinlibTestUtil.h"
#include "winlib/CScrollWindow.h"

namespace
{
// The least a scrolling window needs: a class name and a message map that chains to the base. The
// chain is what lets the scroll and wheel messages sent by the tests reach CScrollWindowImpl.
class Scroller : public CScrollWindowImpl<Scroller>
{
public:
    static LPCWSTR GetWndClassName() { return L"WinlibTestScroller"; }
    BEGIN_MSG_MAP(Scroller)
        CHAIN_MSG_MAP(CScrollWindowImpl<Scroller>)
    END_MSG_MAP()
};

// Gives a child's top left corner in its parent's client coordinates, by mapping its screen
// rectangle. A child scrolled out past the left or upper edge has negative values: 10 down gives y
// = -10.
POINT ChildOrigin(HWND child)
{
    RECT rc;
    ::GetWindowRect(child, &rc);
    ::MapWindowPoints(nullptr, ::GetParent(child), (POINT*)&rc, 2);
    POINT p = {rc.left, rc.top};
    return p;
}
}

TEST(CScrollWindow, RequestsMoveTheContentWithinItsSize)
{
    CTestHost host;
    ASSERT_TRUE(host.CreateHost(500, 400) != nullptr);
    Scroller view;
    RECT rc = {0, 0, 300, 200};
    ASSERT_TRUE(view.Create(host.m_hWnd, rc, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN) != nullptr);
    HWND content = ::CreateWindowExW(0, L"STATIC", L"content", WS_CHILD | WS_VISIBLE, 0, 0, 1000, 800, view.m_hWnd,
                                     nullptr, nullptr, nullptr);
    view.SetScrollSize(1000, 800);
    view.SetScrollLine(10, 10);
    RECT client;
    ::GetClientRect(view.m_hWnd, &client);
    // The furthest offset is where the content's far edge meets the client's. The client area is
    // measured after SetScrollSize, as scroll bars take room from the 300 x 200 window.
    int maxX = 1000 - client.right, maxY = 800 - client.bottom;
    ASSERT_GT(maxY, 0);
    // The cases run in order on one view, each from the offset the last one left: page down starts
    // at 20, and the two horizontal ones need "top" to have put y back to 0.
    struct Case
    {
        const char* name;
        UINT msg;
        int code;
        int x, y;
    } cases[] = {
        {"line down", WM_VSCROLL, SB_LINEDOWN, 0, 10},
        {"line down again", WM_VSCROLL, SB_LINEDOWN, 0, 20},
        {"page down", WM_VSCROLL, SB_PAGEDOWN, 0, 20 + client.bottom},
        {"bottom", WM_VSCROLL, SB_BOTTOM, 0, maxY},
        {"past the bottom", WM_VSCROLL, SB_LINEDOWN, 0, maxY},
        {"top", WM_VSCROLL, SB_TOP, 0, 0},
        {"above the top", WM_VSCROLL, SB_LINEUP, 0, 0},
        {"right", WM_HSCROLL, SB_BOTTOM, maxX, 0},
        {"a line left", WM_HSCROLL, SB_LINEUP, maxX - 10, 0},
    };
    for (const Case& c : cases)
    {
        ::SendMessageW(view.m_hWnd, c.msg, MAKEWPARAM(c.code, 0), 0);
        POINT offset = view.GetScrollOffset();
        EXPECT_EQ(c.x, offset.x) << c.name;
        EXPECT_EQ(c.y, offset.y) << c.name;
        POINT origin = ChildOrigin(content);
        // The child was created at 0,0, so its origin must be the offset negated. This catches an
        // offset that changes without the content moving.
        EXPECT_EQ(-c.x, origin.x) << c.name;
        EXPECT_EQ(-c.y, origin.y) << c.name;
    }
    view.SetScrollOffset(-5, 100000);
    EXPECT_EQ(0, view.GetScrollOffset().x);
    EXPECT_EQ(maxY, view.GetScrollOffset().y);
}

TEST(CScrollWindow, TheWheelScrollsByWholeNotches)
{
    CTestHost host;
    ASSERT_TRUE(host.CreateHost(500, 400) != nullptr);
    Scroller view;
    RECT rc = {0, 0, 300, 200};
    ASSERT_TRUE(view.Create(host.m_hWnd, rc, nullptr, WS_CHILD | WS_VISIBLE) != nullptr);
    view.SetScrollSize(300, 2000);
    view.SetScrollLine(5, 5);
    // Starting at 500 leaves room on both sides, so no case meets a limit at the usual setting.
    view.SetScrollOffset(0, 500);
    UINT lines = 3;
    ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    // Three lines of 5 pixels make a notch of 15. The cases then run 515, 500, 500, 485 and 455:
    // the first half notch is kept, and the second completes it.
    int notch = (int)lines * 5;
    struct Case
    {
        int delta;
        int y;
    } cases[] = {
        {-WHEEL_DELTA, 500 + notch}, // a notch towards the user scrolls down
        {WHEEL_DELTA, 500},
        {WHEEL_DELTA / 2, 500},      // half a notch: nothing yet
        {WHEEL_DELTA / 2, 500 - notch},
        {2 * WHEEL_DELTA, 500 - 3 * notch},
    };
    for (const Case& c : cases)
    {
        ::SendMessageW(view.m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)c.delta), 0);
        EXPECT_EQ(c.y, view.GetScrollOffset().y) << c.delta;
    }
}
