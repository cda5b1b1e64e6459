// The wizards' left bar: its start address, its place on every layout of a test wizard, the address it
// follows, and a wizard that works with the bar blank (no browser engine).
#include <gtest/gtest.h>
#include "TestUtil.h"
#include "tests/harness/CWindowTestHarness.h"
#include "tests/winlib/TestSheets.h"
#include "ui/wizards/CWizardMode_LeftBar.h"
#include <exdispid.h>

using namespace harness;
using namespace testsheets;

namespace
{
// The address is the program's path up to its last backslash with the page's path added. The
// folder keeps its backslashes while the added part has forward slashes. A name without a folder,
// an empty one or null gives an empty address.
TEST(CWizardMode_LeftBarAddress, StartAddressIsTheMediaPageBesideTheProgram)
{
    const struct
    {
        const wchar_t* Program;
        const wchar_t* Expected;
    } cases[] = {
        {L"C:\\Program Files\\Vantrell\\MediaVantrell.exe", L"file://C:\\Program Files\\Vantrell/media/WizardBar.html"},
        {L"Z:\\build\\UiTests.exe", L"file://Z:\\build/media/WizardBar.html"},
        {L"MediaVantrell.exe", L""},
        {L"", L""},
        {nullptr, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Expected, CWizardMode_LeftBar::StartAddress(c.Program)) << (c.Program ? "" : "null");
}

// The top is the header line's bottom less 1 and the bottom is the button line's top: 62 - 1 = 61
// and 330 in the first case. 145 is the right edge and not the width, so a bar starting at 3 is
// 142 wide. The bar's old top, right and bottom play no part.
TEST(CWizardMode_LeftBarAddress, LayoutRuleKeepsTheLeftEdgeAnd145Pixels)
{
    const struct
    {
        RECT Bar, Header, Buttons, Expected;
    } cases[] = {
        {MakeRect(0, 0, 167, 325), MakeRect(0, 60, 500, 62), MakeRect(0, 330, 500, 332), MakeRect(0, 61, 145, 330)},
        {MakeRect(3, 90, 100, 100), MakeRect(0, 0, 500, 2), MakeRect(0, 700, 900, 702), MakeRect(3, 1, 145, 700)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(SameRect(c.Expected, CWizardMode_LeftBar::LayoutRect(c.Bar, c.Header, c.Buttons)));
}

TEST(CWizardMode_LeftBarAddress, TheBuildPutsThePageBesideTheProgram)
{
    wchar_t program[MAX_PATH];
    ASSERT_GT(::GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
    std::wstring page = program;
    // Cuts the program's name but keeps the last backslash, so the page's relative path can be
    // added directly.
    page.erase(page.rfind(L'\\') + 1);
    page += L"media\\WizardBar.html";
    std::string html = ReadWholeFile(page);
    EXPECT_NE(std::string::npos, html.find("<html")) << "media/ is copied beside the executables";
}

class CLeftBarTest : public CWindowTest
{
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        // The list of events is shared by the tests, so it must start empty for the check of the
        // whole sequence.
        g_Events.clear();
        // Both callbacks must be set before Create, because the sheet calls them while it is being
        // made. The bar is created as the sheet's child as soon as the sheet is initialised, so it
        // is there to be placed.
        m_Wizard.Initialized = [this] {
            m_Bar.Create(m_Wizard.m_hWnd);
            ::ShowWindow(m_Bar.m_hWnd, SW_SHOWNA);
        };
        m_Wizard.Layout = [this] {
            // The bar is placed first and then checked, on each layout the sheet makes and not
            // just at the end of a test. The count lets a test tell how many layouts a step
            // caused.
            m_Bar.PlaceInSheet(m_Wizard.m_hWnd);
            ++m_Placements;
            CheckPlace("layout " + std::to_string(m_Placements));
        };
        ASSERT_TRUE(m_Wizard.Create(nullptr) != nullptr);
        ::SetWindowPos(m_Wizard.m_hWnd, nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ::ShowWindow(m_Wizard.m_hWnd, SW_SHOWNORMAL);
        ASSERT_TRUE(PumpUntil([&] { return m_Wizard.GetActivePage() != nullptr; }, "the first page"));
        PumpIdle();
    }
    void TearDown() override
    {
        // Destroying the sheet destroys the bar's window with it. Both objects are members of the
        // fixture, so they outlive their windows and the messages pumped afterwards.
        if (m_Wizard.m_hWnd)
            ::DestroyWindow(m_Wizard.m_hWnd);
        PumpIdle();
        CWindowTest::TearDown();
    }

    // Where the bar must be: left 0, 145 wide, from the header line's bottom - 1 to the button line's top.
    void CheckPlace(const std::string& when)
    {
        HWND sheet = m_Wizard.m_hWnd;
        RECT header = RectInParent(::GetDlgItem(sheet, winlib::kSheetHeaderLine));
        RECT line = RectInParent(::GetDlgItem(sheet, winlib::kSheetButtonLine));
        EXPECT_TRUE(SameRect(MakeRect(0, header.bottom - 1, 145, line.top), RectInParent(m_Bar.m_hWnd))) << when;
        // The browser fills the bar but for the template's margins.
        HWND browser = ::GetDlgItem(m_Bar.m_hWnd, IDC_WIZARD_BROWSER);
        RECT bar = ClientRect(m_Bar.m_hWnd), control = RectInParent(browser);
        // The first call measures the margins the template gave, and later calls hold the browser
        // to them. With a right margin of 2, for instance, a bar 145 wide must have its browser
        // end at 143.
        if (m_FirstMargins.right < 0)
            m_FirstMargins = MakeRect(control.left, control.top, bar.right - control.right, bar.bottom - control.bottom);
        EXPECT_TRUE(SameRect(MakeRect(m_FirstMargins.left, m_FirstMargins.top, bar.right - m_FirstMargins.right,
                                      bar.bottom - m_FirstMargins.bottom),
                             control))
            << when;
    }

    CTestWizard m_Wizard;
    CWizardMode_LeftBar m_Bar;
    int m_Placements = 0;
    // A right margin of -1 marks the margins as not yet measured.
    RECT m_FirstMargins = {0, 0, -1, -1};
};

TEST_F(CLeftBarTest, TheBarComesFromItsResourceAndStartsAtTheMediaPage)
{
    ASSERT_TRUE(m_Bar.m_hWnd != nullptr);
    EXPECT_EQ(m_Wizard.m_hWnd, ::GetParent(m_Bar.m_hWnd));
    EXPECT_TRUE(::IsWindowVisible(m_Bar.m_hWnd));
    EXPECT_TRUE(::GetWindowLongPtrW(m_Bar.m_hWnd, GWL_STYLE) & WS_CLIPCHILDREN);
    EXPECT_TRUE(m_Bar.DlgResize_Grip() == nullptr) << "no size grip inside a child";
    CWebBrowserHost* host = m_Bar.BrowserHost();
    ASSERT_TRUE(host != nullptr) << "control 1133 is the browser host";
    EXPECT_TRUE(host->Browser() != nullptr);
    HWND browser = ::GetDlgItem(m_Bar.m_hWnd, IDC_WIZARD_BROWSER);
    LONG_PTR style = ::GetWindowLongPtrW(browser, GWL_STYLE);
    EXPECT_TRUE((style & (WS_CLIPSIBLINGS | WS_CLIPCHILDREN)) == (WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    EXPECT_TRUE(style & WS_TABSTOP);

    wchar_t program[MAX_PATH];
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring expected = CWizardMode_LeftBar::StartAddress(program);
    // An empty address would make the next comparison pass even if the bar had no start page at
    // all.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected, m_Bar.StartUrl());
    // The browser reports the address it starts to navigate to in its own spelling.
    ASSERT_TRUE(m_Bar.CurrentUrl != nullptr);
    std::wstring current = m_Bar.CurrentUrl;
    // Slashes and letter case are evened out, and only the end of the address is looked for, so
    // another spelling of the drive or scheme does not matter.
    for (wchar_t& c : current)
        c = c == L'\\' ? L'/' : (wchar_t)towlower(c);
    EXPECT_NE(std::wstring::npos, current.find(L"/media/wizardbar.html")) << std::string(current.begin(), current.end());
    EXPECT_GE(m_Placements, 1) << "the first layout placed the bar";
    CheckPlace("after showing");
    EXPECT_TRUE(SaveScreenshot(m_Wizard.m_hWnd));
}

TEST_F(CLeftBarTest, EveryLayoutPutsTheBarAtItsExactRectangle)
{
    RECT first;
    ::GetWindowRect(m_Wizard.m_hWnd, &first);
    // Dx and Dy count from the first size, not from the step before, so "taller only" also takes
    // back the added width and "back" restores the first size. A step with a Show value changes
    // the window's state and ignores both.
    const struct
    {
        const char* What;
        int Dx, Dy;
        int Show;
    } steps[] = {
        {"larger", 150, 120, 0}, {"taller only", 0, 200, 0}, {"back", 0, 0, 0},
        {"maximised", 0, 0, SW_MAXIMIZE}, {"restored", 0, 0, SW_RESTORE},
    };
    for (const auto& s : steps)
    {
        int before = m_Placements;
        if (s.Show)
            ::ShowWindow(m_Wizard.m_hWnd, s.Show);
        else
            ::SetWindowPos(m_Wizard.m_hWnd, nullptr, 0, 0, Width(first) + s.Dx, Height(first) + s.Dy,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        PumpIdle();
        // Exactly one layout for each step: a missed one would leave the bar in its old place, and
        // a second one would be needless work.
        EXPECT_EQ(before + 1, m_Placements) << s.What;
        CheckPlace(s.What);
        RECT page = RectInParent(m_Wizard.GetActivePage());
        EXPECT_EQ(145, page.left) << s.What << ": the page starts where the bar ends";
    }
}

TEST_F(CLeftBarTest, TheWizardWorksWithTheBarBlank)
{
    CWebBrowserHost* host = m_Bar.BrowserHost();
    ASSERT_TRUE(host != nullptr);
    // With a browser engine present the bar is not blank, so this case cannot be tested and is
    // skipped instead of failed.
    if (host->HasDocument())
        GTEST_SKIP() << "a browser engine is installed";
    PressSheetButton(m_Wizard.m_hWnd, PSBTN_NEXT);
    EXPECT_EQ(m_Wizard.Page2.m_hWnd, m_Wizard.GetActivePage());
    EXPECT_EQ(145, RectInParent(m_Wizard.Page2.m_hWnd).left);
    CheckPlace("on page 2");
    // Going back and forward again activates each page a second time, which is why the expected
    // events name both pages twice. Finish adds no event and leaves no active page.
    PressSheetButton(m_Wizard.m_hWnd, PSBTN_BACK);
    EXPECT_EQ(m_Wizard.Page1.m_hWnd, m_Wizard.GetActivePage());
    PressSheetButton(m_Wizard.m_hWnd, PSBTN_NEXT);
    PressSheetButton(m_Wizard.m_hWnd, PSBTN_FINISH);
    EXPECT_TRUE(m_Wizard.GetActivePage() == nullptr) << "finished";
    EXPECT_EQ((std::vector<std::string>{"sheet initialised", "page 1 active", "page 2 active", "page 1 active",
                                        "page 2 active"}),
              g_Events);
    EXPECT_TRUE(MessageBoxes.empty());
}

// The navigation event is handed straight to the host's sink, so no page has to load and the test
// also runs without a browser engine.
TEST_F(CLeftBarTest, TheAddressFollowsThePagesOwnNavigationsButNotItsFrames)
{
    CWebBrowserHost* host = m_Bar.BrowserHost();
    ASSERT_TRUE(host != nullptr && host->Browser() != nullptr);
    IDispatch* sink = host->GetEventSink();
    IDispatch* page = nullptr;
    // The page is recognised by the object that sends the event, so the browser's own IDispatch is
    // asked for here. This takes a reference, released at the end like the sink's.
    host->Browser()->QueryInterface(IID_IDispatch, (void**)&page);
    IDispatch* frame = sink;  // any other object stands for a frame inside the page
    auto beforeNavigate = [&](IDispatch* source, const wchar_t* address) {
        BSTR url = ::SysAllocString(address);
        VARIANT urlValue, empty, args[7];
        ::VariantInit(&urlValue);
        urlValue.vt = VT_BSTR;
        urlValue.bstrVal = url;
        ::VariantInit(&empty);
        VARIANT_BOOL cancel = VARIANT_FALSE;
        // Automation passes arguments last first: args[6] is the sender, args[5] the address and
        // args[0] the cancel flag. The ones between are not used here and all point to one empty
        // value.
        for (VARIANT& a : args)
        {
            ::VariantInit(&a);
            a.vt = VT_BYREF | VT_VARIANT;
            a.pvarVal = &empty;
        }
        args[0].vt = VT_BYREF | VT_BOOL;
        args[0].pboolVal = &cancel;
        args[5].pvarVal = &urlValue;
        args[6].vt = VT_DISPATCH;
        args[6].pdispVal = source;
        DISPPARAMS params = {args, nullptr, 7, 0};
        // The address string is freed right after this call, so the later checks of CurrentUrl
        // hold only if the bar keeps a copy of its own.
        sink->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        ::SysFreeString(url);
        return cancel;
    };
    EXPECT_EQ(VARIANT_FALSE, beforeNavigate(page, L"file://Z:/media/other.html")) << "never cancelled";
    EXPECT_EQ(L"file://Z:/media/other.html", std::wstring(m_Bar.CurrentUrl));
    // The sender is not the browser itself, so the navigation is let through like the page's own,
    // but the address noted before must stay.
    EXPECT_EQ(VARIANT_FALSE, beforeNavigate(frame, L"https://frame.example/"));
    EXPECT_EQ(L"file://Z:/media/other.html", std::wstring(m_Bar.CurrentUrl)) << "a frame's navigation";
    page->Release();
    sink->Release();
}
}
