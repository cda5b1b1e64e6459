// The frame pieces: a main frame's layout and command texts, the multi-pane status bar, and links.
#include <gtest/gtest.h>
#include "WinlibTestUtil.h"
#include "winlib/CFrameWindowImpl.h"
#include "winlib/CHyperLink.h"
#include "winlib/CMultiPaneStatusBar.h"
#include "winlib/CToolBarCtrl.h"
#include <shellapi.h>
#include <string>
#include <vector>

namespace
{
class Frame : public CFrameWindowImpl<Frame>
{
public:
    static LPCWSTR GetWndClassName() { return L"WinlibTestFrame"; }
    BEGIN_MSG_MAP(Frame)
        CHAIN_MSG_MAP(CFrameWindowImpl<Frame>)
    END_MSG_MAP()
    bool GetCommandText(UINT id, std::wstring& text)
    {
        // Any other id reports that it has no text; the menu test relies on this with 40000.
        if (id != 32774)
            return false;
        // One string carries both texts: the part before the newline is the menu hint, the part
        // after it the tooltip.
        text = L"Start drive analysis\nStart analyzing";
        return true;
    }
};

// Notes the texts given to a status bar's simple part (Wine does not read that part back).
class SimpleTextRecorder : public CWindowImpl<SimpleTextRecorder>
{
public:
    // A start value that differs from the empty string, so a cleared hint can be told from one
    // that was never set.
    std::wstring text = L"(none)";
    BEGIN_MSG_MAP(SimpleTextRecorder)
        MESSAGE_HANDLER(SB_SETTEXTW, OnSetText)
    END_MSG_MAP()
    LRESULT OnSetText(UINT, WPARAM w, LPARAM l, BOOL& handled)
    {
        // The low byte of wParam is the part number and the bits above it are drawing flags, so
        // they are masked off before the comparison.
        if ((w & 0xFF) == SB_SIMPLEID)
            text = l ? (LPCWSTR)l : L"";
        // Lets the status bar's own procedure process the text as well; the recorder only listens.
        handled = FALSE;
        return 0;
    }
};
}

TEST(CFrameWindowImpl, BarsTakeTheEdgesAndTheClientTheRest)
{
    Frame frame;
    RECT place = {0, 0, 600, 400};
    ASSERT_TRUE(frame.CreateEx(65001, nullptr, &place) != nullptr) << "a resource id the module lacks is fine";
    ASSERT_TRUE(frame.CreateSimpleReBar() != nullptr);
    CToolBarCtrl toolbar;
    RECT none = {0, 0, 0, 0};
    toolbar.Create(frame.m_hWnd, none, nullptr,
                   WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | CCS_NODIVIDER | CCS_NORESIZE | CCS_NOPARENTALIGN);
    // The toolbar must learn the size of TBBUTTON before any button is added, as the common
    // control uses it to tell which layout the caller was built with.
    toolbar.SetButtonStructSize();
    // The button has no image, and its last field holds a pointer to the text instead of an index
    // into the toolbar's string pool.
    TBBUTTON b = {I_IMAGENONE, 32774, TBSTATE_ENABLED, BTNS_BUTTON | BTNS_AUTOSIZE | BTNS_SHOWTEXT, {}, 0,
                  (INT_PTR)L"Analyze"};
    toolbar.AddButtons(1, &b);
    EXPECT_TRUE(frame.AddSimpleReBarBand(toolbar, nullptr, true, false, 0xEB01));
    ASSERT_TRUE(frame.CreateSimpleStatusBar(L"Ready") != nullptr);
    // The client starts as a single pixel at the origin, so the size found later can only come
    // from the frame's layout.
    frame.m_hWndClient = ::CreateWindowExW(0, L"STATIC", L"client", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, frame.m_hWnd,
                                           nullptr, nullptr, nullptr);
    ::MoveWindow(frame.m_hWnd, 0, 0, 700, 500, TRUE);
    // The move above changes the frame's size, and that alone must have laid out the children:
    // UpdateLayout is not called before this point.
    RECT client, bar, status, inside;
    frame.GetClientRect(&client);
    bar = ChildRect(frame.m_hWndToolBar);
    status = ChildRect(frame.m_hWndStatusBar);
    inside = ChildRect(frame.m_hWndClient);
    EXPECT_EQ(0, bar.top);
    EXPECT_GT(bar.bottom, 10);
    EXPECT_EQ(client.bottom, status.bottom);
    // Full width, from the lower edge of the bar at the top to the upper edge of the status bar.
    RECT expected = {0, bar.bottom, client.right, status.top};
    EXPECT_TRUE(::EqualRect(&expected, &inside));
    // The status bar hidden: the client reaches the bottom.
    ::ShowWindow(frame.m_hWndStatusBar, SW_HIDE);
    // Hiding a child does not resize the frame, so the layout has to be requested.
    frame.UpdateLayout();
    EXPECT_EQ(client.bottom, ChildRect(frame.m_hWndClient).bottom);
    ::DestroyWindow(frame.m_hWnd);
}

TEST(CFrameWindowImpl, MenuHintsAndTooltipsComeFromTheCommandTexts)
{
    Frame frame;
    RECT place = {0, 0, 600, 400};
    ASSERT_TRUE(frame.CreateEx(65001, nullptr, &place) != nullptr);
    ASSERT_TRUE(frame.CreateSimpleStatusBar(L"Ready") != nullptr);
    SimpleTextRecorder recorder;
    // From here on, texts sent to the status bar pass the recorder's map before they reach the
    // control.
    ASSERT_TRUE(recorder.SubclassWindow(frame.m_hWndStatusBar));
    ::SendMessageW(frame.m_hWnd, WM_MENUSELECT, MAKEWPARAM(32774, MF_HILITE), (LPARAM)::CreatePopupMenu());
    // Highlighting an item switches the bar to simple mode, in which a single text covers all the
    // panes.
    EXPECT_TRUE(::SendMessageW(frame.m_hWndStatusBar, SB_ISSIMPLE, 0, 0));
    EXPECT_EQ(L"Start drive analysis", recorder.text);
    // An item without a text of its own clears the hint.
    ::SendMessageW(frame.m_hWnd, WM_MENUSELECT, MAKEWPARAM(40000, MF_HILITE), (LPARAM)::CreatePopupMenu());
    EXPECT_EQ(L"", recorder.text);
    ::SendMessageW(frame.m_hWnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    // Flags of 0xFFFF with a null menu are how Windows reports that the menu has closed; the bar
    // must then show its panes again.
    EXPECT_FALSE(::SendMessageW(frame.m_hWndStatusBar, SB_ISSIMPLE, 0, 0));

    // A tooltip request built by hand. uFlags stays zero, so idFrom is read as a command id and
    // not as a window handle.
    NMTTDISPINFOW info = {};
    info.hdr.hwndFrom = frame.m_hWnd;
    info.hdr.idFrom = 32774;
    info.hdr.code = TTN_GETDISPINFOW;
    ::SendMessageW(frame.m_hWnd, WM_NOTIFY, 0, (LPARAM)&info);
    EXPECT_STREQ(L"Start analyzing", info.lpszText);

    struct Case
    {
        const wchar_t* text;
        const wchar_t* hint;
        const wchar_t* tip;
    } cases[] = {{L"a\nb", L"a", L"b"}, {L"only", L"only", L"only"}, {L"\ntip", L"", L"tip"}, {L"", L"", L""}};
    // Without a newline the whole text serves as hint and tooltip alike, while a leading newline
    // gives an empty hint and keeps the tip.
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.hint, winlib::CommandTextPart(c.text, false));
        EXPECT_EQ(c.tip, winlib::CommandTextPart(c.text, true));
    }
    ::DestroyWindow(frame.m_hWnd);
}

TEST(CMultiPaneStatusBar, TheDefaultPaneTakesWhatTheOthersLeave)
{
    struct Case
    {
        std::vector<int> widths;
        int defaultIndex, total;
        // Right edges, summed from the left. With {250, 0, 100} in 700 and the middle pane as
        // default, the others take 350, the default gets the remaining 350, and the edges are 250,
        // 600 and 700. A default pane in last place gets -1, which tells the control to extend it
        // to the border. Widths that exceed the total are not clipped (500 + 400 gives 900), and
        // with index -1 no pane grows.
        std::vector<int> edges;
    } cases[] = {
        {{250, 200, 0}, 2, 700, {250, 450, -1}},
        {{250, 0, 0}, 2, 700, {250, 250, -1}},
        {{250, 0, 100}, 1, 700, {250, 600, 700}},
        {{500, 400, 0}, 2, 700, {500, 900, -1}},
        {{100, 100}, -1, 700, {100, 200}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.edges, winlib::StatusPaneEdges(c.widths, c.defaultIndex, c.total));

    CTestHost host;
    ASSERT_TRUE(host.CreateHost(700, 300) != nullptr);
    CMultiPaneStatusBar status;
    RECT none = {0, 0, 0, 0};
    ASSERT_TRUE(status.Create(host.m_hWnd, none, nullptr, WS_CHILD | WS_VISIBLE) != nullptr);
    // ID_DEFAULT_PANE marks the pane that absorbs the spare width; the other two get fixed widths
    // below.
    int panes[] = {65010, 65011, ID_DEFAULT_PANE};
    ASSERT_TRUE(status.SetPanes(panes, 3, false));
    status.SetPaneWidth(65010, 250);
    status.SetPaneWidth(65011, 200);
    EXPECT_EQ(250, status.GetPaneWidth(65010));
    EXPECT_EQ(200, status.GetPaneWidth(65011));
    int edges[3] = {};
    ASSERT_EQ(3, status.GetParts(3, edges));
    EXPECT_EQ(250, edges[0]);
    EXPECT_EQ(450, edges[1]);
    EXPECT_EQ(-1, edges[2]);
    RECT bar, last;
    status.GetClientRect(&bar);
    ASSERT_TRUE(status.GetPaneRect(ID_DEFAULT_PANE, &last));
    // The pane only has to come within 20 pixels of the bar's right end, as its rectangle need not
    // touch the border.
    EXPECT_GE(last.right, bar.right - 20);
    // A pane hidden by giving it no width leaves its room to the default pane.
    status.SetPaneWidth(65011, 0);
    EXPECT_EQ(0, status.GetPaneWidth(65011));
    status.GetParts(3, edges);
    // 250 + 0: the second pane's right edge falls on the first one's, so the default pane now
    // begins at 250.
    EXPECT_EQ(250, edges[1]);
    EXPECT_TRUE(status.SetPaneText(ID_DEFAULT_PANE, L"log"));
    wchar_t text[16] = {};
    // The text was set by pane id but is read by position: the default pane is the third, index 2.
    status.GetText(2, text);
    EXPECT_STREQ(L"log", text);
    // An id that was not given to SetPanes is refused.
    EXPECT_FALSE(status.SetPaneWidth(12345, 10));
}

namespace
{
std::vector<std::wstring> g_Opened;
// ShellExecute reports success with a value above 32, so 42 stands for success and the 2 used in
// one row for failure.
INT_PTR g_OpenResult = 42;

HINSTANCE WINAPI FakeShellExecute(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR, LPCWSTR, INT show)
{
    // Folds the request into one line; the suffix appears only when the window is to be shown
    // normally.
    g_Opened.push_back(std::wstring(verb) + L" " + file + (show == SW_SHOWNORMAL ? L" shown" : L""));
    return (HINSTANCE)g_OpenResult;
}

// Sends both halves of a click straight to the window. The points are client coordinates packed as
// in lParam, and the release carries no button flag because the button is up by then.
void ClickAt(HWND h, LPARAM down, LPARAM up)
{
    ::SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, down);
    ::SendMessageW(h, WM_LBUTTONUP, 0, up);
}
}

TEST(CHyperLink, AClickOnTheLinkOpensItsAddressThroughTheShell)
{
    winlib::g_pfnShellExecuteW = FakeShellExecute;
    CTestHost host;
    ASSERT_TRUE(host.CreateHost() != nullptr);
    HWND label = ::CreateWindowExW(0, L"STATIC", L"Read more in Help.", WS_CHILD | WS_VISIBLE, 10, 10, 200, 20,
                                   host.m_hWnd, (HMENU)1160, nullptr, nullptr);
    CHyperLink link;
    ASSERT_TRUE(link.SubclassWindow(label));
    // The label was created without SS_NOTIFY. A static lacking it is transparent to hit testing,
    // so real clicks would go to the parent; subclassing has to add the style.
    EXPECT_TRUE(link.GetStyle() & SS_NOTIFY);
    link.SetHyperLink(L"https://example.org/help");
    struct Case
    {
        const char* name;
        // The label is 200 by 20, so a release at x = 500 lies outside it and must not count as a
        // click.
        LPARAM down, up;
        INT_PTR shellResult;
        size_t opens;
        bool visited;
    } cases[] = {
        {"pressed, released outside", MAKELPARAM(5, 5), MAKELPARAM(500, 5), 42, 0, false},
        {"the shell fails", MAKELPARAM(5, 5), MAKELPARAM(6, 6), 2, 1, false},
        {"a click", MAKELPARAM(5, 5), MAKELPARAM(6, 6), 42, 1, true},
    };
    // The rows share one link and the visited state is not reset between them, so the row that
    // sets it has to come last. The failing row still counts one attempt to open but leaves the
    // link unvisited.
    for (const Case& c : cases)
    {
        g_Opened.clear();
        g_OpenResult = c.shellResult;
        ClickAt(link.m_hWnd, c.down, c.up);
        EXPECT_EQ(c.opens, g_Opened.size()) << c.name;
        EXPECT_EQ(c.visited, link.IsVisited()) << c.name;
    }
    ASSERT_EQ(1u, g_Opened.size());
    EXPECT_EQ(L"open https://example.org/help shown", g_Opened[0]);

    // A link made without an address opens what it shows.
    CHyperLink made;
    RECT rc = {0, 40, 200, 60};
    ASSERT_TRUE(made.Create(host.m_hWnd, rc, L"https://example.org/") != nullptr);
    g_Opened.clear();
    g_OpenResult = 42;
    EXPECT_TRUE(made.Navigate());
    EXPECT_EQ((std::vector<std::wstring>{L"open https://example.org/ shown"}), g_Opened);
    // This test has no fixture, so it puts the real call back itself.
    winlib::g_pfnShellExecuteW = ::ShellExecuteW;
}
