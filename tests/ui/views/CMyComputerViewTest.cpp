// The computer page: its start address beside the program, the page the build ships, the browser filling the pane
// through every resize, the address following the page's own navigations but not its frames', and a view that
// works with the page blank (no browser engine under Wine).
#include <gtest/gtest.h>
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "ui/views/CMyComputerView.h"
#include <exdisp.h>

using namespace dialogtest;

namespace
{
TEST(CMyComputerViewAddress, TheStartPageIsIndexInTheMediaFolderBesideTheProgram)
{
    const struct
    {
        const wchar_t* Program;
        const wchar_t* Expected;
    } cases[] = {
        {L"C:\\Program Files\\Vantrell\\MediaVantrell.exe", L"file://C:\\Program Files\\Vantrell/media/index.html"},
        {L"Z:\\build\\AppTests.exe", L"file://Z:\\build/media/index.html"},
        {L"MediaVantrell.exe", L""},
        {L"", L""},
        {nullptr, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Expected, CMyComputerView::StartAddress(c.Program));
    std::wstring tooLong(MAX_PATH + 10, L'a');
    EXPECT_EQ(L"", CMyComputerView::StartAddress(tooLong.c_str()));
}

TEST(CMyComputerViewAddress, TheBuildShipsAPlainPageOfOurOwn)
{
    wchar_t program[MAX_PATH];
    // Zero means the call failed, and the assertion then ends the test before the unfilled buffer
    // is read.
    ASSERT_GT(::GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
    std::wstring page = program;
    // Adding one keeps the last backslash, so `Z:\build\AppTests.exe` becomes `Z:\build\` and the
    // relative path can be appended directly.
    page.erase(page.rfind(L'\\') + 1);
    std::string html = ReadWholeFile(page + L"media\\index.html");
    EXPECT_NE(std::string::npos, html.find("<html")) << "media/ is copied beside the executables";
    EXPECT_NE(std::string::npos, html.find("Media Vantrell"));
    EXPECT_EQ(std::string::npos, html.find("<script")) << "a plain page";
}

class CMyComputerViewTest : public CWindowTest
{
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        // The parent is itself visible because IsWindowVisible also looks at the ancestors; under
        // a hidden parent, the check that the view starts hidden would pass whatever the view's
        // own style.
        m_Parent = ::CreateWindowExW(0, L"STATIC", L"Computer", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 40,
                                     40, 500, 360, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(m_Parent != nullptr);
        ASSERT_TRUE(m_View.Create(m_Parent) != nullptr);
    }
    // Destroying the parent destroys the view's window with it, so this happens while m_View still
    // exists. The pump then handles what was posted before the base class tears down.
    void TearDown() override
    {
        ::DestroyWindow(m_Parent);
        PumpIdle();
        CWindowTest::TearDown();
    }
    // Puts the page where a splitter puts its right pane.
    void Place(int x, int y, int width, int height)
    {
        ::MoveWindow(m_View.m_hWnd, x, y, width, height, TRUE);
        PumpIdle();
    }
    HWND Browser() { return ::GetDlgItem(m_View.m_hWnd, IDC_MY_COMPUTER_BROWSER); }

    HWND m_Parent = nullptr;
    CMyComputerView m_View;
};

TEST_F(CMyComputerViewTest, ThePageIsMadeHiddenAndStartsAtTheMediaPage)
{
    EXPECT_FALSE(::IsWindowVisible(m_View.m_hWnd)) << "the explore view shows it with its pane";
    EXPECT_EQ(m_Parent, ::GetParent(m_View.m_hWnd));
    EXPECT_TRUE(m_View.GetStyle() & WS_CLIPCHILDREN);
    EXPECT_TRUE(::GetWindowLongPtrW(Browser(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    CWebBrowserHost* host = m_View.BrowserHost();
    ASSERT_TRUE(host != nullptr) << "control 1131 is the browser host";
    wchar_t program[MAX_PATH];
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    EXPECT_EQ(CMyComputerView::StartAddress(program), m_View.StartUrl());
    ASSERT_TRUE(m_View.CurrentUrl != nullptr);
    std::wstring current = m_View.CurrentUrl;
    // The browser may report the address in another form than it was given, so a copy is
    // lowercased with forward slashes and only its tail is compared.
    for (wchar_t& c : current)
        c = c == L'\\' ? L'/' : (wchar_t)towlower(c);
    EXPECT_NE(std::wstring::npos, current.find(L"/media/index.html"));
    if (host->Browser())
    {
        // Starting from false makes a failed get_Silent fail the check too.
        VARIANT_BOOL silent = VARIANT_FALSE;
        host->Browser()->get_Silent(&silent);
        EXPECT_EQ(VARIANT_TRUE, silent) << "the browser shows no boxes of its own";
    }
}

TEST_F(CMyComputerViewTest, TheBrowserFillsThePaneThroughEveryResize)
{
    m_View.ShowWindow(SW_SHOW);
    // These are edges, not sizes: {200, 0, 470, 300} places a pane 270 wide and 300 high. The last
    // one is larger than the parent window, which clips it without shrinking its client area.
    const RECT places[] = {{0, 0, 480, 320}, {200, 0, 470, 300}, {10, 10, 130, 90}, {0, 0, 700, 500}};
    for (const RECT& rc : places)
    {
        Place(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
        RECT client = harness::ClientRect(m_View.m_hWnd);
        EXPECT_TRUE(harness::SameRect(client, harness::RectInParent(Browser())));
    }
    Place(0, 0, 480, 320);
    EXPECT_TRUE(SaveScreenshot(m_Parent)) << "blank without a browser engine, and nothing else wrong";
}

// The handler is called directly, so nothing is loaded; the first argument, the object that
// navigates, is what tells the page from a frame.
TEST_F(CMyComputerViewTest, TheAddressFollowsThePageButNotItsFrames)
{
    CWebBrowserHost* host = m_View.BrowserHost();
    ASSERT_TRUE(host != nullptr && host->Browser() != nullptr);
    IDispatch* page = nullptr;
    // QueryInterface adds a reference, which the Release at the end of the test gives back.
    host->Browser()->QueryInterface(IID_IDispatch, (void**)&page);
    ASSERT_TRUE(page != nullptr);
    IDispatch* frame = host->GetEventSink();  // any other object stands for a frame inside the page
    VARIANT_BOOL cancel = VARIANT_FALSE;
    m_View.OnBeforeNavigate2(page, L"file://Z:/media/other.html", &cancel);
    EXPECT_EQ(L"file://Z:/media/other.html", std::wstring(m_View.CurrentUrl));
    m_View.OnBeforeNavigate2(frame, L"https://frame.example/", &cancel);
    EXPECT_EQ(L"file://Z:/media/other.html", std::wstring(m_View.CurrentUrl)) << "a frame's navigation";
    // Both calls shared this flag, so one check covers the page and the frame.
    EXPECT_EQ(VARIANT_FALSE, cancel) << "never cancelled";
    page->Release();
    if (frame)
        frame->Release();
}
}
