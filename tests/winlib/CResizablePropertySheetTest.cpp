// Resizable sheets: page placement, the template edit, resizing with its layout notice, exterior pages, the
// filter's lifetime and the close question.
#include <gtest/gtest.h>
#include "tests/harness/CWindowTestHarness.h"
#include "tests/winlib/TestSheets.h"
#include <string.h>

using namespace harness;
using namespace testsheets;

namespace
{
RECT R(LONG l, LONG t, LONG r, LONG b)
{
    return MakeRect(l, t, r, b);
}

TEST(PagePlacement, TableOfSheetsModesAndPages)
{
    const RECT client = R(0, 0, 600, 400), header = R(0, 60, 600, 62), buttons = R(0, 350, 600, 352);
    const RECT tab = R(7, 7, 593, 340), item = R(2, 2, 60, 22);
    // The expected values follow from the rectangles above. An interior wizard page starts at the
    // bar width, 145, and keeps 7 from the rest: 60 + 7 = 67, 600 - 7 = 593, 350 - 7 = 343. The
    // resizable wizard has no bar and keeps 11: 11, 71, 589, 339. An exterior page runs from the
    // origin to the button line at 350. In tab mode the page lies 4 inside the tab, with its top
    // below the tab item: 7 + 22 + 4 = 33. The last row shows that the exterior flag has no effect
    // there.
    const struct
    {
        const char* What;
        winlib::SheetKind Kind;
        bool Wizard, Exterior;
        RECT Expected;
    } cases[] = {
        {"wizard, exterior page", winlib::kWizardSheet, true, true, R(0, 0, 600, 350)},
        {"wizard, interior page", winlib::kWizardSheet, true, false, R(145, 67, 593, 343)},
        {"resizable wizard, exterior page", winlib::kResizableSheet, true, true, R(0, 0, 600, 350)},
        {"resizable wizard, interior page", winlib::kResizableSheet, true, false, R(11, 71, 589, 339)},
        {"wizard template in tab mode", winlib::kWizardSheet, false, false, R(11, 33, 589, 336)},
        {"resizable sheet in tab mode", winlib::kResizableSheet, false, true, R(11, 33, 589, 336)},
    };
    for (const auto& c : cases)
    {
        winlib::PagePlacementInput in = {};
        in.Kind = c.Kind;
        in.WizardMode = c.Wizard;
        in.Exterior = c.Exterior;
        in.LeftBarWidth = 145;
        in.Client = client;
        in.HeaderLine = header;
        in.ButtonLine = buttons;
        in.Tab = tab;
        in.TabItem = item;
        EXPECT_TRUE(SameRect(c.Expected, winlib::ComputePagePlacement(in))) << c.What;
    }
}

TEST(PagePlacement, NothingHappensWithoutAPage)
{
    HWND sheet = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(sheet != nullptr);
    HWND page = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 1, 2, 30, 40, sheet, nullptr, nullptr, nullptr);
    // Created and then destroyed to get a handle that was once valid, which a plain null test
    // would let through.
    HWND gone = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 1, 2, 30, 40, sheet, nullptr, nullptr, nullptr);
    ASSERT_TRUE(page && gone);
    ::DestroyWindow(gone);
    // GetWindowRect answers in screen coordinates. Mapping both corners into the sheet gives
    // values that can be compared with the page's creation position and with the bar width.
    auto where = [&] {
        RECT rc;
        ::GetWindowRect(page, &rc);
        ::MapWindowPoints(nullptr, sheet, (POINT*)&rc, 2);
        return rc;
    };
    const RECT before = where();
    // No page, a page already destroyed, no sheet: the sheet's children stay where they are.
    winlib::PlaceSheetPage(sheet, nullptr, winlib::kWizardSheet, true, 145);
    winlib::PlaceSheetPage(sheet, gone, winlib::kWizardSheet, true, 145);
    winlib::PlaceSheetPage(nullptr, page, winlib::kWizardSheet, true, 145);
    RECT after = where();
    EXPECT_TRUE(::EqualRect(&before, &after));
    // The same call with the page moves it: the calls above were refused, not without effect by chance.
    winlib::PlaceSheetPage(sheet, page, winlib::kWizardSheet, true, 145);
    after = where();
    EXPECT_FALSE(::EqualRect(&before, &after));
    // This bare sheet has no header or button line, so only the left edge, which comes from the
    // bar width, is checked.
    EXPECT_EQ(145, after.left) << "right of the left bar";
    ::DestroyWindow(sheet);
}

TEST(SheetTemplateEdit, BothTemplateFormsLoseTheModalFrameAndBecomeResizable)
{
    // The modal frame bit is set together with bits that have to survive, so the test sees both a
    // bit that should go and ones that should stay.
    const DWORD before = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | DS_3DLOOK;
    const DWORD expected = (before & ~(DWORD)DS_MODALFRAME) | winlib::kResizableSheetStyle;
    // The expected style is built from the same constant as the edit, so a changed constant would
    // pass the comparisons below. Its value is therefore fixed here.
    ASSERT_EQ(0x06CF0000u, winlib::kResizableSheetStyle);

    // DLGTEMPLATE: style, extended style, item count, x, y, cx, cy, then menu, class and title.
    BYTE plain[32] = {};
    // Not zero, so that a style written to the wrong one of the two neighbouring fields shows up.
    DWORD exStyle = WS_EX_CONTROLPARENT;
    memcpy(plain, &before, 4);
    memcpy(plain + 4, &exStyle, 4);
    winlib::MakeSheetTemplateResizable(plain);
    DWORD style = 0, ex = 0;
    memcpy(&style, plain, 4);
    memcpy(&ex, plain + 4, 4);
    EXPECT_EQ(expected, style);
    EXPECT_EQ(exStyle, ex) << "the extended style stays";

    // DLGTEMPLATEEX: version 1, signature 0xFFFF, help id, extended style, style, ...
    BYTE extended[48] = {};
    // These two words tell the forms apart. Read as the style of a plain template they would be
    // 0xFFFF0001, while the real style of the extended form lies at offset 12, behind the help id
    // and the extended style.
    WORD version = 1, signature = 0xFFFF;
    DWORD help = 0x12345678;
    memcpy(extended, &version, 2);
    memcpy(extended + 2, &signature, 2);
    memcpy(extended + 4, &help, 4);
    memcpy(extended + 8, &exStyle, 4);
    memcpy(extended + 12, &before, 4);
    winlib::MakeSheetTemplateResizable(extended);
    DWORD helpAfter = 0;
    memcpy(&style, extended + 12, 4);
    memcpy(&ex, extended + 8, 4);
    memcpy(&helpAfter, extended + 4, 4);
    EXPECT_EQ(expected, style);
    EXPECT_EQ(exStyle, ex);
    EXPECT_EQ(help, helpAfter);
    memcpy(&version, extended, 2);
    EXPECT_EQ(1, version) << "the header of the extended form is not taken for a style";

    // A null template has to be accepted. There is nothing to compare, so coming back from the
    // call is the whole check.
    winlib::MakeSheetTemplateResizable(nullptr);
}

class CWizardSheetTest : public CWindowTest
{
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        // The event list is global and outlives a wizard. Entries left by an earlier test would
        // break the comparisons of the exact order.
        g_Events.clear();
    }

    // Moves the sheet without sizing it, so the size it is first shown at stays its own; later
    // tests use that as their base and as the smallest size. It returns nothing because the ASSERT
    // macros require a void function.
    void Open(CTestWizard& wizard)
    {
        ASSERT_TRUE(wizard.Create(nullptr) != nullptr);
        ::SetWindowPos(wizard.m_hWnd, nullptr, 30, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ::ShowWindow(wizard.m_hWnd, SW_SHOWNORMAL);
        ASSERT_TRUE(PumpUntil([&] { return wizard.GetActivePage() != nullptr; }, "the first page"));
        // Lets the notice posted by the first layout arrive, so that callers read a settled
        // counter.
        PumpIdle();
    }

    // Works out the place from the lines as they stand now, so the result follows a resize when
    // called again. The arithmetic itself is checked with fixed numbers in the PagePlacement
    // table; here it only has to agree with the real window.
    static RECT Expected(HWND sheet, HWND page)
    {
        winlib::PagePlacementInput in = {};
        in.Kind = winlib::kWizardSheet;
        in.WizardMode = true;
        // The kind of page is taken from the property on its window, so this works for a page
        // known only by its handle.
        in.Exterior = ::GetPropW(page, winlib::kExteriorPageProp) != nullptr;
        in.LeftBarWidth = 145;
        in.Client = ClientRect(sheet);
        in.HeaderLine = RectInParent(::GetDlgItem(sheet, winlib::kSheetHeaderLine));
        in.ButtonLine = RectInParent(::GetDlgItem(sheet, winlib::kSheetButtonLine));
        return winlib::ComputePagePlacement(in);
    }

    // Distances of the sheet's own controls from the right and bottom edges of its client area.
    static POINT FromCorner(HWND sheet, int id)
    {
        RECT c = ClientRect(sheet), r = RectInParent(::GetDlgItem(sheet, id));
        // In a client area of 600 by 400, a control ending at (580, 385) gives (20, 15). A control
        // tied to that corner keeps this pair at every size of the sheet.
        POINT p = {c.right - r.right, c.bottom - r.bottom};
        return p;
    }
};

TEST_F(CWizardSheetTest, TheSheetIsResizableAndItsPageSitsRightOfTheBar)
{
    CTestWizard wizard;
    Open(wizard);
    LONG_PTR style = ::GetWindowLongPtrW(wizard.m_hWnd, GWL_STYLE);
    // Masking and then comparing with the full constant requires all of its bits; a test for a
    // nonzero result would pass with just one of them.
    EXPECT_EQ(winlib::kResizableSheetStyle, (DWORD)style & winlib::kResizableSheetStyle) << "the pre-create edit";
    EXPECT_FALSE(style & DS_MODALFRAME);
    EXPECT_EQ(1, wizard.SheetsInitialized);
    EXPECT_EQ(1, wizard.WizardMode);
    EXPECT_TRUE(wizard.m_Pages.empty()) << "the system holds the pages once the sheet exists";

    HWND page = wizard.GetActivePage();
    ASSERT_EQ(wizard.Page1.m_hWnd, page);
    RECT placed = RectInParent(page);
    EXPECT_TRUE(SameRect(Expected(wizard.m_hWnd, page), placed));
    EXPECT_EQ(145, placed.left);
    // The page noted its rectangle during its activation. Being equal to the one read now, it also
    // shows that the page was not moved again afterwards.
    EXPECT_TRUE(SameRect(placed, wizard.Page1.RectWhenActivated)) << "placed before its own handler ran";
    EXPECT_EQ((std::vector<std::string>{"sheet initialised", "page 1 active"}), g_Events);
    EXPECT_EQ(1, wizard.PagesInitialized);
    EXPECT_EQ(1, wizard.Layouts) << "one layout when first shown, for the sheet's extra windows";
    ::ShowWindow(wizard.m_hWnd, SW_HIDE);
    ::ShowWindow(wizard.m_hWnd, SW_SHOW);
    // The notice is posted, so the queue has to be emptied before the unchanged count means
    // anything.
    PumpIdle();
    EXPECT_EQ(1, wizard.Layouts) << "shown again at the same size: nothing to lay out";
    EXPECT_TRUE(SaveScreenshot(wizard.m_hWnd));
}

TEST_F(CWizardSheetTest, EveryResizeLaysOutOncePlacesThePageAndPostsOneLayoutNotice)
{
    CTestWizard wizard;
    Open(wizard);
    RECT first;
    ::GetWindowRect(wizard.m_hWnd, &first);
    // Measured before the first resize. Each step below is compared with these values rather than
    // with the step before, so small errors cannot add up unseen.
    const POINT nextFromCorner = FromCorner(wizard.m_hWnd, winlib::kSheetNextButton);
    const POINT cancelFromCorner = FromCorner(wizard.m_hWnd, IDCANCEL);
    const POINT lineFromCorner = FromCorner(wizard.m_hWnd, winlib::kSheetButtonLine);
    HWND list = ::GetDlgItem(wizard.Page1.m_hWnd, IDC_TEST_LIST);
    const RECT pageFirst = RectInParent(wizard.Page1.m_hWnd), listFirst = RectInParent(list);

    enum Action { kSize, kMaximise, kMinimise, kRestore };
    const struct
    {
        const char* What;
        Action Do;
        // Added to the first size, not to the current one. "much larger" is thus 240 wider than
        // "larger" (360 - 120), and "back" with 0, 0 returns to the first size.
        int Dx, Dy;
        int Notices;
    } steps[] = {
        {"larger", kSize, 120, 90, 1},        {"much larger", kSize, 360, 200, 1}, {"back", kSize, 0, 0, 1},
        {"wider only", kSize, 50, 0, 1},      {"maximised", kMaximise, 0, 0, 1},   {"restored", kRestore, 0, 0, 1},
        {"minimised", kMinimise, 0, 0, 0},    {"restored again", kRestore, 0, 0, 1},
    };
    for (const auto& s : steps)
    {
        // The counter runs on through all steps, so each step is judged by the difference.
        int before = wizard.Layouts;
        switch (s.Do)
        {
        case kSize:
            ::SetWindowPos(wizard.m_hWnd, nullptr, 0, 0, Width(first) + s.Dx, Height(first) + s.Dy,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        case kMaximise: ::ShowWindow(wizard.m_hWnd, SW_MAXIMIZE); break;
        case kMinimise: ::ShowWindow(wizard.m_hWnd, SW_MINIMIZE); break;
        case kRestore: ::ShowWindow(wizard.m_hWnd, SW_RESTORE); break;
        }
        PumpIdle();
        EXPECT_EQ(s.Notices, wizard.Layouts - before) << s.What;
        // A minimised sheet has no client area to lay a page out in. Its notice count is still
        // checked above, and the geometry is checked again after the restore.
        if (s.Do == kMinimise)
            continue;
        HWND page = wizard.GetActivePage();
        EXPECT_TRUE(SameRect(Expected(wizard.m_hWnd, page), RectInParent(page))) << s.What;
        POINT next = FromCorner(wizard.m_hWnd, winlib::kSheetNextButton);
        POINT cancel = FromCorner(wizard.m_hWnd, IDCANCEL);
        POINT line = FromCorner(wizard.m_hWnd, winlib::kSheetButtonLine);
        EXPECT_EQ(nextFromCorner.x, next.x) << s.What;
        EXPECT_EQ(nextFromCorner.y, next.y) << s.What;
        EXPECT_EQ(cancelFromCorner.x, cancel.x) << s.What;
        EXPECT_EQ(lineFromCorner.x, line.x) << s.What << ": the button line spans the width";
        EXPECT_EQ(lineFromCorner.y, line.y) << s.What;
        // The page's own map: the list follows the page's size.
        RECT pageNow = RectInParent(page), listNow = RectInParent(list);
        // The list has to grow by as much as its page. If the page goes from 400 to 520 wide, a
        // list that was 200 wide has to be 320.
        EXPECT_EQ(Width(listFirst) + Width(pageNow) - Width(pageFirst), Width(listNow)) << s.What;
        EXPECT_EQ(Height(listFirst) + Height(pageNow) - Height(pageFirst), Height(listNow)) << s.What;
    }

    // Several size changes before the queue is read still give one notice.
    int before = wizard.Layouts;
    // The sizes differ by 10 each time, so every call is a real size change. Nothing is pumped in
    // between, so the three changes have to share a single pending notice.
    for (int i = 1; i <= 3; ++i)
        ::SetWindowPos(wizard.m_hWnd, nullptr, 0, 0, Width(first) + 10 * i, Height(first) + 10 * i,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpIdle();
    EXPECT_EQ(1, wizard.Layouts - before);
}

TEST_F(CWizardSheetTest, TheSizeFirstShownIsTheSmallestAndMaximisedPagesFillTheSpace)
{
    CTestWizard wizard;
    Open(wizard);
    RECT first;
    ::GetWindowRect(wizard.m_hWnd, &first);
    // Starts at zero, so the comparisons fail if the sheet does not fill in its smallest size. The
    // message is sent directly, which avoids having to drag the border.
    MINMAXINFO info = {};
    ::SendMessageW(wizard.m_hWnd, WM_GETMINMAXINFO, 0, (LPARAM)&info);
    EXPECT_EQ(Width(first), info.ptMinTrackSize.x);
    EXPECT_EQ(Height(first), info.ptMinTrackSize.y);

    ::ShowWindow(wizard.m_hWnd, SW_MAXIMIZE);
    PumpIdle();
    RECT client = ClientRect(wizard.m_hWnd);
    RECT page = RectInParent(wizard.GetActivePage());
    RECT header = RectInParent(::GetDlgItem(wizard.m_hWnd, winlib::kSheetHeaderLine));
    RECT line = RectInParent(::GetDlgItem(wizard.m_hWnd, winlib::kSheetButtonLine));
    // The same margins as for the interior wizard page in the placement table, here measured on
    // real controls: the bar width at the left and 7 from the other three limits.
    EXPECT_EQ(145, page.left);
    EXPECT_EQ(client.right - 7, page.right);
    EXPECT_EQ(header.top + 7, page.top);
    EXPECT_EQ(line.top - 7, page.bottom);
    EXPECT_GT(Width(client), Width(first)) << "maximised";
    EXPECT_TRUE(SaveScreenshot(wizard.m_hWnd, "maximised"));
}

TEST_F(CWizardSheetTest, TheNextPageIsPlacedBeforeItBecomesCurrent)
{
    CTestWizard wizard;
    Open(wizard);
    ::SetWindowPos(wizard.m_hWnd, nullptr, 0, 0, 700, 520, SWP_NOMOVE | SWP_NOZORDER);
    PumpIdle();
    PressSheetButton(wizard.m_hWnd, PSBTN_NEXT);
    ASSERT_EQ(wizard.Page2.m_hWnd, wizard.GetActivePage());
    // The sheet was resized before this page was first visited, so a page still placed for the old
    // size would differ. The rectangle comes from the page's activation, which rules out a
    // correction made later.
    EXPECT_TRUE(SameRect(Expected(wizard.m_hWnd, wizard.Page2.m_hWnd), wizard.Page2.RectWhenActivated));
    // The count was 1 after opening and is 2 now: the second page is initialised when it is first
    // visited, not together with the sheet.
    EXPECT_EQ(2, wizard.PagesInitialized);
    PressSheetButton(wizard.m_hWnd, PSBTN_BACK);
    EXPECT_EQ(wizard.Page1.m_hWnd, wizard.GetActivePage());
    EXPECT_TRUE(SameRect(Expected(wizard.m_hWnd, wizard.Page1.m_hWnd), RectInParent(wizard.Page1.m_hWnd)));
    // Going back activates the first page again, while the sheet's own entry stays a single one at
    // the start.
    EXPECT_EQ((std::vector<std::string>{"sheet initialised", "page 1 active", "page 2 active", "page 1 active"}),
              g_Events);
}

TEST_F(CWizardSheetTest, AnExteriorPageCoversTheWidthAndCarriesItsPropertyUntilDestroyed)
{
    CTestWizard wizard(true);
    Open(wizard);
    HWND page = wizard.Page1.m_hWnd;
    ASSERT_EQ(page, wizard.GetActivePage());
    EXPECT_TRUE(::GetPropW(page, winlib::kExteriorPageProp) != nullptr);
    // Looking the property up by its literal name as well ties the constant to that text, and the
    // stored value to 1.
    EXPECT_EQ(1, (int)(INT_PTR)::GetPropW(page, L"IsExterior"));
    RECT client = ClientRect(wizard.m_hWnd);
    RECT line = RectInParent(::GetDlgItem(wizard.m_hWnd, winlib::kSheetButtonLine));
    // Neither the bar nor the margin of 7 applies here: the page touches both sides, the top and
    // the button line.
    EXPECT_TRUE(SameRect(R(0, 0, client.right, line.top), RectInParent(page)));
    PressSheetButton(wizard.m_hWnd, PSBTN_NEXT);
    EXPECT_TRUE(::GetPropW(wizard.Page2.m_hWnd, winlib::kExteriorPageProp) == nullptr) << "an interior page";
    EXPECT_EQ(145, RectInParent(wizard.Page2.m_hWnd).left);
    ::DestroyWindow(wizard.m_hWnd);
    PumpIdle();
    // WM_NCDESTROY reaches a window after WM_DESTROY, so a property missing by then was removed in
    // time. Windows expects a window's properties to be removed before the window is gone.
    EXPECT_FALSE(wizard.Page1.ExteriorSeenAtNcDestroy) << "removed at WM_DESTROY";
}

// How a close request reaches the wizard, and what the question answers.
TEST_F(CWizardSheetTest, EscapeCancelAndCloseAskTheSheetsQuestionFirst)
{
    enum Trigger { kEscape, kCancelButton, kClose, kSystemClose };
    const struct
    {
        const char* What;
        Trigger How;
        int Answer;
        bool StaysOpen;
    } cases[] = {
        {"Escape, answered No", kEscape, IDNO, true},
        {"Cancel button, answered No", kCancelButton, IDNO, true},
        {"WM_CLOSE, answered No", kClose, IDNO, true},
        {"system menu Close, answered No", kSystemClose, IDNO, true},
        {"Escape, answered Yes", kEscape, IDYES, false},
        {"Cancel button, answered Yes", kCancelButton, IDYES, false},
        {"WM_CLOSE, answered Yes", kClose, IDYES, false},
        {"system menu Close, answered Yes", kSystemClose, IDYES, false},
    };
    for (const auto& c : cases)
    {
        // The records pile up within one test, so they are cleared to let each case count its own
        // question.
        MessageBoxes.clear();
        CTestWizard wizard;
        Open(wizard);
        // Queued before the trigger, because the question comes up inside the pumping below, where
        // the test has no chance to answer it.
        QueueMessageBoxAnswer(c.Answer);
        switch (c.How)
        {
        // The key goes to an edit control inside the page, not to the sheet, so it has to find its
        // way up from a nested child window.
        case kEscape: PressKey(::GetDlgItem(wizard.Page1.m_hWnd, IDC_TEST_EDIT), VK_ESCAPE); break;
        case kCancelButton: Click(::GetDlgItem(wizard.m_hWnd, IDCANCEL)); break;
        case kClose: ::PostMessageW(wizard.m_hWnd, WM_CLOSE, 0, 0); break;
        // By default this command turns into a WM_CLOSE, so the sheet could meet the same request
        // twice. The check for exactly one question covers that.
        case kSystemClose: ::PostMessageW(wizard.m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0); break;
        }
        PumpIdle();
        ASSERT_EQ(1u, MessageBoxes.size()) << c.What << ": asked once";
        EXPECT_EQ(L"Do you want to leave the test wizard?", MessageBoxes[0].Text);
        EXPECT_EQ(wizard.m_hWnd, MessageBoxes[0].Owner);
        // The active page serves as the sign of life: a sheet that has closed has none.
        bool open = wizard.GetActivePage() != nullptr;
        EXPECT_EQ(c.StaysOpen, open) << c.What;
        // A modeless sheet closed by its keys ends the loop it runs in.
        int code = -1;
        bool quit = TakeQuit(&code);
        // Closing with the Cancel button is left out on purpose: for that case the test neither
        // requires nor forbids a quit message.
        if (!c.StaysOpen && c.How != kCancelButton)
        {
            EXPECT_TRUE(quit) << c.What;
            EXPECT_EQ(0, code);
        }
        if (c.StaysOpen)
        {
            EXPECT_FALSE(quit) << c.What;
        }
    }
}

class CTabSheetTest : public CWindowTest
{
};

// The loop is asked by removing the filter and, if that succeeds, adding it again. The answer
// leaves the filter registered but moves it to the end of the list. Without a loop the answer is
// false.
bool IsFilter(CMessageFilter* filter)
{
    CMessageLoop* loop = g_Module.GetMessageLoop();
    if (!loop || !loop->RemoveMessageFilter(filter))
        return false;
    loop->AddMessageFilter(filter);
    return true;
}

TEST_F(CTabSheetTest, AModalSheetPlacesItsPageInTheTabAndLeavesTheLoopWhenClosed)
{
    CTestTabSheet sheet;
    // The values are gathered while the sheet is open and compared after DoModal has returned,
    // when there is no window left to measure.
    bool filterWhileOpen = false;
    RECT expected = {}, placed = {}, expectedLarger = {}, placedLarger = {};
    RECT firstWindow = {};
    POINT okFromCorner = {}, okLarger = {};
    // The tab counterpart of the wizard's Expected. The tab control's rectangle is in sheet
    // coordinates, while that of its first item is relative to the tab control, so the placement
    // has to add the two.
    auto expectedPlace = [&](HWND h) {
        winlib::PagePlacementInput in = {};
        in.Kind = winlib::kResizableSheet;
        in.WizardMode = false;
        in.Client = ClientRect(h);
        HWND tab = ::GetDlgItem(h, winlib::kSheetTabControl);
        in.Tab = RectInParent(tab);
        ::SendMessageW(tab, TCM_GETITEMRECT, 0, (LPARAM)&in.TabItem);
        return winlib::ComputePagePlacement(in);
    };
    auto fromCorner = [](HWND h, int id) {
        RECT c = ClientRect(h), r = RectInParent(::GetDlgItem(h, id));
        POINT p = {c.right - r.right, c.bottom - r.bottom};
        return p;
    };
    INT_PTR result = RunModal([&] { return sheet.DoModal(nullptr); },
                              [&](HWND h) {
                                  // The handler may run before the sheet has a current page, and
                                  // measuring a null page would be meaningless, so it waits until
                                  // the sheet reports one.
                                  PumpUntil([&] { return ::SendMessageW(h, PSM_GETCURRENTPAGEHWND, 0, 0) != 0; },
                                            "the first tab page");
                                  PumpIdle();
                                  filterWhileOpen = IsFilter(&sheet);
                                  HWND page = (HWND)::SendMessageW(h, PSM_GETCURRENTPAGEHWND, 0, 0);
                                  expected = expectedPlace(h);
                                  placed = RectInParent(page);
                                  ::GetWindowRect(h, &firstWindow);
                                  okFromCorner = fromCorner(h, IDOK);
                                  ::SetWindowPos(h, nullptr, 0, 0, Width(firstWindow) + 150, Height(firstWindow) + 100,
                                                 SWP_NOMOVE | SWP_NOZORDER);
                                  PumpIdle();
                                  expectedLarger = expectedPlace(h);
                                  placedLarger = RectInParent(page);
                                  okLarger = fromCorner(h, IDOK);
                                  SaveScreenshot(h);
                                  // Ends the modal loop; without it DoModal would not return and
                                  // the checks below would not be reached.
                                  PressSheetButton(h, PSBTN_CANCEL);
                              });
    EXPECT_EQ(0, result) << "cancelled";
    EXPECT_TRUE(filterWhileOpen) << "the resizable sheet registers itself";
    EXPECT_TRUE(SameRect(expected, placed));
    EXPECT_TRUE(SameRect(expectedLarger, placedLarger));
    // The page has to take up the whole 150 added to the window, which shows that it is stretched
    // and not merely moved.
    EXPECT_EQ(Width(placed) + 150, Width(placedLarger));
    EXPECT_EQ(okFromCorner.x, okLarger.x);
    EXPECT_EQ(okFromCorner.y, okLarger.y);
    EXPECT_FALSE(IsFilter(&sheet)) << "a stale filter would be called with a dead sheet";
    EXPECT_EQ(nullptr, sheet.m_hWnd);
    PumpIdle();
}

TEST_F(CTabSheetTest, AModelessResizableSheetIsOneFilterAndLeavesTheLoopWhenDestroyed)
{
    CTestTabSheet sheet;
    ASSERT_TRUE(sheet.Create(nullptr) != nullptr);
    ::ShowWindow(sheet.m_hWnd, SW_SHOWNORMAL);
    PumpIdle();
    CMessageLoop* loop = g_Module.GetMessageLoop();
    // IsFilter would not do here, since it adds the filter back at once. Two removals in a row
    // tell one registration from two: with a duplicate the second would succeed too.
    ASSERT_TRUE(loop->RemoveMessageFilter(&sheet));
    EXPECT_FALSE(loop->RemoveMessageFilter(&sheet)) << "registered once, not once by the sheet and once by Create";
    // Put back so that destroying the sheet has something to remove; otherwise the last check
    // would pass whatever the sheet did.
    loop->AddMessageFilter(&sheet);
    ::DestroyWindow(sheet.m_hWnd);
    PumpIdle();
    EXPECT_FALSE(IsFilter(&sheet));
}
}
