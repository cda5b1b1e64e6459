// Pane containers: the title along the top or down the left edge, the client in the rest, and the close button
// that notifies the parent (unless the pane itself keeps the command).
#include <gtest/gtest.h>
#include "WinlibTestUtil.h"
#include "winlib/CPaneContainer.h"

namespace
{
// Packs x into the low word and y into the high word, as the lParam of a mouse message expects. A
// rectangle {280, 4, 296, 20} gives the point (288, 12).
LPARAM Centre(const RECT& rc)
{
    return MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

// A pane that keeps its close button to itself.
class KeepingPane : public CPaneContainerImpl<KeepingPane>
{
public:
    int closes = 0;
    BEGIN_MSG_MAP(KeepingPane)
        COMMAND_ID_HANDLER(ID_PANE_CLOSE, OnClose)
        CHAIN_MSG_MAP(CPaneContainerImpl<KeepingPane>)
    END_MSG_MAP()
    LRESULT OnClose(WORD, WORD, HWND, BOOL&)
    {
        ++closes;
        // The handled flag is left as the map set it, so the search ends here. The chained base
        // map, which would otherwise get the command, is not reached.
        return 0;
    }
};

// The messages are sent, not posted, so each is processed before the next. The move to the release
// point comes while the button is still down, which lets the pane see the pointer leave its button
// before the release.
void Click(HWND h, LPARAM down, LPARAM up)
{
    ::SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, down);
    ::SendMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, up);
    ::SendMessageW(h, WM_LBUTTONUP, 0, up);
}
}

TEST(CPaneContainer, TheTitleTakesTheTopOrTheLeftEdgeAndTheClientTheRest)
{
    CTestHost host;
    ASSERT_TRUE(host.CreateHost() != nullptr);
    CPaneContainer pane;
    ASSERT_TRUE(pane.Create(host.m_hWnd, L"Legend") != nullptr);
    ::MoveWindow(pane.m_hWnd, 0, 0, 300, 200, TRUE);
    // Created at 1 by 1, so the size measured later can only have come from the container's
    // layout.
    HWND client = ::CreateWindowExW(0, L"STATIC", L"c", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, pane.m_hWnd, nullptr,
                                    nullptr, nullptr);
    EXPECT_EQ(nullptr, pane.SetClient(client));
    EXPECT_STREQ(L"Legend", pane.GetTitle());

    struct Case
    {
        DWORD exStyle;
        bool vertical, close;
    } cases[] = {
        {0, false, true},
        {PANECNT_VERTICAL, true, true},
        {PANECNT_NOCLOSEBUTTON, false, false},
        {PANECNT_VERTICAL | PANECNT_NOCLOSEBUTTON, true, false},
    };
    for (const Case& c : cases)
    {
        // The rectangles are read straight after this call, with no messages pumped, so the style
        // change has to lay out the client before it returns.
        pane.SetPaneContainerExtendedStyle(c.exStyle);
        winlib::PaneContainerLayout layout = pane.GetLayout();
        RECT rc = ChildRect(client);
        int title = c.vertical ? layout.title.right : layout.title.bottom;
        EXPECT_GT(title, 8) << c.exStyle;
        EXPECT_TRUE(::EqualRect(&rc, &layout.client)) << c.exStyle;
        // The title's thickness moves one edge only. With a thickness of 20 the client is {0, 20,
        // 300, 200} below a horizontal title and {20, 0, 300, 200} beside a vertical one.
        RECT expected = {c.vertical ? title : 0, c.vertical ? 0 : title, 300, 200};
        EXPECT_TRUE(::EqualRect(&rc, &expected)) << c.exStyle;
        EXPECT_EQ(c.close, !::IsRectEmpty(&layout.close)) << c.exStyle;
        if (c.close)
        {
            // The button sits in the title bar: at its right end, or at the top of a vertical one.
            RECT inside;
            ::IntersectRect(&inside, &layout.close, &layout.title);
            // An intersection equal to the button itself means that no part of it sticks out of
            // the title.
            EXPECT_TRUE(::EqualRect(&inside, &layout.close)) << c.exStyle;
            EXPECT_TRUE(c.vertical ? layout.close.top < 8 : layout.close.right > 290) << c.exStyle;
        }
    }
    // A long title is kept to its limit.
    pane.SetTitle(std::wstring(200, L'x').c_str());
    EXPECT_EQ((size_t)CPaneContainer::kMaxTitle, wcslen(pane.GetTitle()));
}

TEST(CPaneContainer, TheCloseButtonNotifiesTheParentUnlessThePaneKeepsIt)
{
    CTestHost host;
    ASSERT_TRUE(host.CreateHost() != nullptr);
    CPaneContainer pane;
    ASSERT_TRUE(pane.Create(host.m_hWnd, L"Search") != nullptr);
    ::MoveWindow(pane.m_hWnd, 0, 0, 300, 200, TRUE);
    // Read after the pane has its final size, because the button sits at the right end of the
    // title and moves with the width.
    RECT close = pane.GetLayout().close;
    RECT title = pane.GetLayout().title;
    LPARAM outside = MAKELPARAM(title.left + 5, (title.top + title.bottom) / 2);
    struct Case
    {
        const char* name;
        LPARAM down, up;
        size_t notices;
    } cases[] = {
        {"click on the button", Centre(close), Centre(close), 1},
        {"pressed, released elsewhere", Centre(close), outside, 0},
        {"click on the title", outside, outside, 0},
    };
    for (const Case& c : cases)
    {
        host.Seen.clear();
        Click(pane.m_hWnd, c.down, c.up);
        EXPECT_EQ(c.notices, host.Seen.size()) << c.name;
        // Capture has to be given up in all three cases, also when the release misses the button,
        // or the pane would go on receiving the mouse input.
        EXPECT_NE(pane.m_hWnd, ::GetCapture()) << c.name;
    }
    host.Seen.clear();
    Click(pane.m_hWnd, Centre(close), Centre(close));
    ASSERT_EQ(1u, host.Seen.size());
    EXPECT_EQ(L"command " + std::to_wstring(ID_PANE_CLOSE) + L"/0 from window", host.Seen[0]);

    KeepingPane keeping;
    ASSERT_TRUE(keeping.Create(host.m_hWnd, L"Data viewer") != nullptr);
    keeping.SetPaneContainerExtendedStyle(PANECNT_VERTICAL);
    ::MoveWindow(keeping.m_hWnd, 0, 0, 300, 200, TRUE);
    host.Seen.clear();
    RECT keepClose = keeping.GetLayout().close;
    Click(keeping.m_hWnd, Centre(keepClose), Centre(keepClose));
    EXPECT_EQ(1, keeping.closes);
    // Both checks are needed: the count shows that the click reached the pane's own handler, the
    // empty record that the parent was not told as well.
    EXPECT_TRUE(host.Seen.empty());
}
