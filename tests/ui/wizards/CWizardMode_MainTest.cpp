// The nine-step wizard: its page flow over a FAT fixture image in each scan mode (Next, Back, the questions of
// the scan and view pages, Stop), the passes' completions it acts on and those it ignores, the options page,
// the welcome page's version line and the screenshots of every page.
#include <gtest/gtest.h>
#include "tests/ui/wizards/NineStepTestUtil.h"
#include "ui/dialogs/TargetFolder.h"
#include "engine/recovery/RecoveryPath.h"
#include "ui/wizards/CWizardMode_ScanStep.h"
#include "tests/ui/wizards/SlowDrive.h"

using namespace dialogtest;
using namespace ninestep_test;

namespace
{
const wchar_t kImage[] = L"fat_images/fat16_4k.img";
// The two pages that run a pass, and the completion each pass posts.
const struct
{
    int Page;
    UINT Done;
    const char* Name;
} kPassPages[] = {
    {CWizardMode_Main::PageFileSystem, WM_FS_ANALYSIS_DONE, "file-system pass"},
    {CWizardMode_Main::PageSectorScan, WM_SECTOR_SCAN_DONE, "sector scan"},
};
const UINT kAskBackFromFileSystemPass = 223;
const UINT kAskNothingRecoveredFirst = 221;
const UINT kAskNothingRecoveredSecond = 222;

// The height a word-wrapped label needs for its whole text at its present width, in pixels.
int NeededHeight(HWND label)
{
    RECT rc = {};
    ::GetClientRect(label, &rc);
    std::wstring text = harness::Text(label);
    HDC dc = ::GetDC(label);
    HGDIOBJ old = ::SelectObject(dc, (HFONT)::SendMessageW(label, WM_GETFONT, 0, 0));
    ::DrawTextW(dc, text.c_str(), -1, &rc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    ::SelectObject(dc, old);
    ::ReleaseDC(label, dc);
    return rc.bottom - rc.top;
}

TEST(CWizardMode_Step0Version, TheVersionLineTakesMajorMinorAndBuild)
{
    const struct
    {
        const wchar_t* FileVersion;
        const wchar_t* Expected;
    } cases[] = {
        {L"2, 6, 0, 2199", L"2.6 Build 2199"},
        {L"1, 0, 0, 1", L"1.0 Build 1"},
        {L"", L""},
        {L"garbage", L""},
        {nullptr, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Expected, CWizardMode_Step0::VersionLine(c.FileVersion)) << Utf8(c.FileVersion ? c.FileVersion : L"null");
}

TEST(CWizardMode_Step4Folder, AChosenFolderEndsInOneBackslash)
{
    const struct
    {
        const wchar_t* Chosen;
        const wchar_t* Stored;
    } cases[] = {
        {L"D:\\", L"D:\\"},
        {L"D:\\Out", L"D:\\Out\\"},
        {L"D:\\Out\\", L"D:\\Out\\"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Stored, targetfolder::WithBackslash(c.Chosen)) << Utf8(c.Chosen);
}

TEST(PassDisplayPercent, TheBarValueNeedsPositionEndAndAHundredth)
{
    const struct
    {
        int64_t Position, End;
        bool Shown;
        int Value;
    } cases[] = {
        {0, 1000, false, 0},
        {500, 0, false, 0},
        {50, 99, false, 0},          // an end below 100 leaves the bar as it is (no division by zero)
        {99, 99, false, 0},
        {10, 0, false, 0},
        {50, 1000, true, 5},
        {37, 100, true, 37},
        {1000, 1000, true, 100},
        {1010, 1000, true, 101},     // the bar's range bounds a value past the end
        {INT64_C(6000000000), INT64_C(12000000000), true, 50},
        {-500, 1000, true, -50},     // signed divisions
        // The low 32 bits of the quotient, as every window shows it (the frame, both wizards' pages).
        {(INT64_C(1) << 32) * 10 + 420, 1000, true, 42},
    };
    for (const auto& c : cases)
    {
        int value = -1;
        EXPECT_EQ(c.Shown, passdisplay::Percent(c.Position, c.End, &value)) << c.Position << "/" << c.End;
        // Not shown: the bar keeps its last place, so the value is left untouched.
        EXPECT_EQ(c.Shown ? c.Value : -1, value) << c.Position << "/" << c.End;
    }
}

class CNineStepWizardTest : public CNineStepTest
{
protected:
    HWND Control(int page, int id) const { return FindControl(PageWindow(page), id); }
    std::wstring ControlText(int page, int id) const { return Text(Control(page, id)); }
    bool ControlEnabled(int page, int id) const { return ::IsWindowEnabled(Control(page, id)) != FALSE; }
    void ChooseScanMode(int mode)
    {
        Click(Control(CWizardMode_Main::PageScanMode, mode == 0 ? CWizardMode_Step3::IDC_ENTIRE_DRIVE
                                                                : CWizardMode_Step3::IDC_FREE_SPACE));
    }
    // Welcome to the options page, the scan mode chosen on its page on the way.
    ::testing::AssertionResult WalkToOptionsIn(int mode)
    {
        Next();
        g_pComputer->SelectedVolume = Image;
        if (!PumpUntil([&] { return ButtonEnabled(winlib::kSheetNextButton); }, "Next for a usable drive"))
            return ::testing::AssertionFailure() << "Next stays disabled for the image";
        Next();
        Next();
        if (Page() != CWizardMode_Main::PageScanMode)
            return ::testing::AssertionFailure() << "not on the scan-mode page";
        int stored = HostSettings()->SectorScanMode;
        HWND shown = Control(CWizardMode_Main::PageScanMode,
                             stored == 0 ? CWizardMode_Step3::IDC_ENTIRE_DRIVE : CWizardMode_Step3::IDC_FREE_SPACE);
        if (::SendMessageW(shown, BM_GETCHECK, 0, 0) != BST_CHECKED)
            return ::testing::AssertionFailure() << "the stored scan mode " << stored << " is not checked";
        ChooseScanMode(mode);
        Next();
        if (Page() != CWizardMode_Main::PageOptions)
            return ::testing::AssertionFailure() << "not on the options page";
        return ::testing::AssertionSuccess();
    }
    // From the options page through the file-system pass to the first view page.
    ::testing::AssertionResult WalkToFirstView()
    {
        ::testing::AssertionResult walked = WalkToFileSystemPass();
        if (!walked)
            return walked;
        if (!WaitForPage(CWizardMode_Main::PageViewFileSystem, "the file-system pass's end on the first view page"))
            return ::testing::AssertionFailure() << "the wizard stayed on " << Page();
        return ::testing::AssertionSuccess();
    }
    // Next on the first view page (answering its question), then the sector scan to the second view page.
    ::testing::AssertionResult WalkToSecondView()
    {
        if (CWizardMode_ExploreFoundFiles::ShouldAskBeforeLeaving())
            QueueMessageBoxAnswer(IDYES);
        Next();
        if (!WaitForPage(CWizardMode_Main::PageViewSectors, "the sector scan's end on the second view page"))
            return ::testing::AssertionFailure() << "the wizard stayed on " << Page();
        return ::testing::AssertionSuccess();
    }
    // The image's first passes run by themselves through to the view page after the pass's page, and Back
    // returns there: on the page again, nothing starts until Start.
    ::testing::AssertionResult ReturnToPassPage(int page)
    {
        ::testing::AssertionResult ok = OpenImage(kImage);
        if (!ok)
            return ok;
        CreateSheet();
        if (!(ok = WalkToOptionsIn(0)) || !(ok = WalkToFirstView()))
            return ok;
        if (page == CWizardMode_Main::PageSectorScan && !(ok = WalkToSecondView()))
            return ok;
        Back();
        if (Page() != page)
            return ::testing::AssertionFailure() << "Back led to page " << Page();
        return ::testing::AssertionSuccess();
    }
    size_t BoxesWith(UINT textId) const
    {
        size_t n = 0;
        for (const auto& box : MessageBoxes)
            if (box.Text == GetLangString(textId))
                n++;
        return n;
    }
};

TEST_F(CNineStepWizardTest, TheWelcomePageOffersNextOnlyWithTheVersionAndTheTwoLinks)
{
    CreateSheet();
    ASSERT_EQ(CWizardMode_Main::PageWelcome, Page());
    EXPECT_FALSE(ButtonEnabled(winlib::kSheetBackButton));
    EXPECT_TRUE(ButtonEnabled(winlib::kSheetNextButton));
    std::wstring version = ControlText(0, CWizardMode_Step0::IDC_VERSION);
    EXPECT_NE(std::wstring::npos, version.find(L" Build ")) << Utf8(version);
    EXPECT_EQ(CApp::SupportPage(), ControlText(0, CWizardMode_Step0::IDC_SUPPORT_LINK));
    EXPECT_EQ(CApp::ProductPage(), ControlText(0, CWizardMode_Step0::IDC_HOME_LINK));
    HWND menu = Wizard->Chrome.MenuButton;
    ASSERT_TRUE(menu != nullptr);
    EXPECT_EQ(std::wstring(GetLangString(169)), Text(menu));
    EXPECT_TRUE(SaveScreenshot(Sheet()));
}

// The texts the sheet and the welcome page make themselves follow a change of language as their sections do.
TEST_F(CNineStepWizardTest, TheMenuButtonAndTheVersionLineFollowTheLanguage)
{
    CreateSheet();
    ASSERT_EQ(CWizardMode_Main::PageWelcome, Page());
    HWND menu = Wizard->Chrome.MenuButton;
    ASSERT_TRUE(menu != nullptr);
    WithLanguage(L"Russian", [&] {
        EXPECT_EQ(L"Меню...", Text(menu));
        std::wstring version = ControlText(0, CWizardMode_Step0::IDC_VERSION);
        EXPECT_NE(std::wstring::npos, version.find(L", сборка ")) << Utf8(version);
        EXPECT_TRUE(SaveScreenshot(Sheet(), "russian"));
    });
    EXPECT_EQ(L"Menu...", Text(menu));
    std::wstring version = ControlText(0, CWizardMode_Step0::IDC_VERSION);
    EXPECT_NE(std::wstring::npos, version.find(L" Build ")) << Utf8(version);
}

// The whole walk in either scan mode: the stored mode differs, the sector scan always covers the whole image.
TEST_F(CNineStepWizardTest, ThePageFlowInEachScanModeWithNextBackAndTheQuestions)
{
    for (int mode = 0; mode <= 1; mode++)
    {
        SCOPED_TRACE(mode == 0 ? "entire drive" : "free space only");
        ASSERT_TRUE(OpenImage(kImage));
        CreateSheet();
        ASSERT_TRUE(WalkToOptionsIn(mode));
        EXPECT_EQ(mode, HostSettings()->SectorScanMode);
        EXPECT_TRUE(ControlEnabled(CWizardMode_Main::PageOptions, CWizardMode_Step4::IDC_AUTO_PILOT));
        ASSERT_TRUE(WalkToFirstView());
        EXPECT_GT(Image->FilesFound, 10);
        EXPECT_TRUE(ButtonEnabled(winlib::kSheetBackButton));
        EXPECT_TRUE(ButtonEnabled(winlib::kSheetNextButton));

        // Back to the finished pass: it does not start again; its counters and "Idle" stand.
        Back();
        ASSERT_EQ(CWizardMode_Main::PageFileSystem, Page());
        PumpIdle();
        EXPECT_EQ(std::to_wstring(Image->FilesFound), ControlText(5, scanstep::IDC_FOUND));
        EXPECT_EQ(std::wstring(GetLangString(162)), ControlText(5, scanstep::IDC_STATUS));
        EXPECT_TRUE(ControlEnabled(5, scanstep::IDC_START));
        EXPECT_FALSE(ControlEnabled(5, scanstep::IDC_STOP));
        EXPECT_NE(std::wstring::npos, ControlText(5, scanstep::IDC_LOG).find(L"\r\n")) << "the pass's log lines";
        if (mode == 0)
        {
            EXPECT_TRUE(SaveScreenshot(Sheet(), "step5"));
        }
        Next();
        ASSERT_EQ(CWizardMode_Main::PageViewFileSystem, Page());
        if (mode == 0)
        {
            EXPECT_TRUE(SaveScreenshot(Sheet(), "step6"));
        }

        // Files found and none recovered: Next asks; No stays.
        QueueMessageBoxAnswer(IDNO);
        Next();
        EXPECT_EQ(CWizardMode_Main::PageViewFileSystem, Page());
        EXPECT_EQ(1u, BoxesWith(kAskNothingRecoveredFirst));
        ASSERT_TRUE(WalkToSecondView());
        EXPECT_EQ(2u, BoxesWith(kAskNothingRecoveredFirst));
        // The scan read the whole image, whatever the scan-mode page stored.
        EXPECT_EQ(Image->Size / 512, Image->ProgressEnd(-1));
        if (mode == 0)
        {
            EXPECT_TRUE(SaveScreenshot(Sheet(), "step8"));
        }

        if (Image->ScanFilesFound != 0)
            QueueMessageBoxAnswer(IDYES);
        Next();
        ASSERT_EQ(CWizardMode_Main::PageFinish, Page());
        EXPECT_EQ(L"Media Vantrell", Text(Sheet())) << "the title bar keeps the program's name on every page";
        // At the sheet's smallest size the labels beside the buttons are at their narrowest: each still shows
        // its whole text.
        for (int id : {IDC_WIZ_EXPLORE_TEXT, IDC_WIZ_ANOTHER_TEXT, IDC_WIZ_FEEDBACK_TEXT})
        {
            HWND label = FindControl(PageWindow(CWizardMode_Main::PageFinish), id);
            RECT rc = {};
            ::GetClientRect(label, &rc);
            EXPECT_LE(NeededHeight(label), rc.bottom) << "label " << id << " is cut off";
        }
        EXPECT_TRUE(ButtonEnabled(winlib::kSheetBackButton));
        EXPECT_TRUE(ButtonEnabled(winlib::kSheetFinishButton));
        if (mode == 0)
        {
            EXPECT_TRUE(SaveScreenshot(Sheet(), "finish"));
        }
        Back();
        EXPECT_EQ(CWizardMode_Main::PageViewSectors, Page());
        if (Image->ScanFilesFound != 0)
            QueueMessageBoxAnswer(IDYES);
        Next();
        ASSERT_EQ(CWizardMode_Main::PageFinish, Page());
        // "Process Another Drive" starts over at the welcome page, not at the drive page.
        Click(Control(CWizardMode_Main::PageFinish, IDC_WIZ_ANOTHER_DRIVE));
        EXPECT_EQ(CWizardMode_Main::PageWelcome, Page());
        TearDown();
        SetUp();
    }
}

// The file-system bar is a marquee for a FAT walk only: after a FAT drive's pass, the next drive's NTFS pass shows
// its percent from its start (the page is reset before that drive is handed over).
TEST_F(CNineStepWizardTest, TheBarOfAnNtfsPassAfterAFatPassShowsItsPercent)
{
    ASSERT_TRUE(OpenImage(kImage));
    CVolume* ntfs = MakeImage(L"ntfs_images/ntfs_c4096.img");
    ASSERT_TRUE(ntfs != nullptr) << "fixture missing";
    CreateSheet();
    ASSERT_TRUE(WalkToOptions());
    ASSERT_TRUE(WalkToFileSystemPass());
    ASSERT_TRUE(WaitForPage(CWizardMode_Main::PageViewFileSystem, "the FAT pass's end"));
    HWND bar = FindControl(PageWindow(CWizardMode_Main::PageFileSystem), scanstep::IDC_PROGRESS);
    auto marquee = [&] { return (::GetWindowLongPtrW(bar, GWL_STYLE) & PBS_MARQUEE) != 0; };
    {
        CHeldDrive held;
        wizardpage::MoveToPage(Sheet(), CWizardMode_Main::PageDrive);
        ASSERT_TRUE(WaitForPage(CWizardMode_Main::PageDrive, "the drive page"));
        // The page is reset for the drive to come: the FAT drive analysed before has no say in its bar.
        EXPECT_FALSE(marquee()) << "the reset asked the drive analysed before";
        g_pComputer->SelectedVolume = ntfs;
        ASSERT_TRUE(PumpUntil([&] { return ButtonEnabled(winlib::kSheetNextButton); }, "Next for the NTFS image"));
        for (int page = CWizardMode_Main::PageDrive; page < CWizardMode_Main::PageFileSystem; ++page)
            Next();
        ASSERT_TRUE(PumpUntil([&] { return Page() == CWizardMode_Main::PageFileSystem &&
                                           ntfs->Status == VOL_STATUS_FS_ANALYSIS; }, "the NTFS pass in its middle"));
        EXPECT_EQ(ntfs, g_pComputer->CurrentVolume);
        PumpIdle();
        EXPECT_FALSE(marquee()) << "the FAT drive's marquee on the NTFS pass";
        EXPECT_TRUE(SaveScreenshot(Sheet(), "ntfs_pass"));
        held.Release();
        ASSERT_TRUE(WaitForPage(CWizardMode_Main::PageViewFileSystem, "the NTFS pass's end"));
    }
    EXPECT_FALSE(marquee());
    g_pComputer->StopAnalysis(ntfs, 1);
    PumpUntil([&] { return !IsThreadRunning(ntfs->WorkThread) && !ntfs->IsSectorScanBusy(); }, "the NTFS pass ended");
    ::DestroyWindow(Wizard->m_hWnd);
    PumpIdle();
    Wizard.reset();
    ForgetVolume(ntfs);
    delete ntfs;
}

TEST_F(CNineStepWizardTest, BackFromTheFileSystemPassAsksAndYesStartsItAgainFromTheDrivePage)
{
    ASSERT_TRUE(OpenImage(kImage));
    CreateSheet();
    ASSERT_TRUE(WalkToOptionsIn(1));
    ASSERT_TRUE(WalkToFirstView());
    Back();
    ASSERT_EQ(CWizardMode_Main::PageFileSystem, Page());
    QueueMessageBoxAnswer(IDNO);
    Back();
    EXPECT_EQ(CWizardMode_Main::PageFileSystem, Page());
    ASSERT_EQ(1u, BoxesWith(kAskBackFromFileSystemPass));
    EXPECT_EQ(std::wstring(GetLangString(157)), MessageBoxes.back().Caption);
    QueueMessageBoxAnswer(IDYES);
    Back();
    ASSERT_EQ(CWizardMode_Main::PageDrive, Page());
    EXPECT_EQ(1, Wizard->Step5.AutoStart);
    EXPECT_EQ(1, Wizard->Step7.AutoStart);
    // Walking forward again: the pass starts as soon as its page shows and ends on the view page.
    g_pComputer->SelectedVolume = Image;
    ASSERT_TRUE(PumpUntil([&] { return ButtonEnabled(winlib::kSheetNextButton); }, "Next for the image"));
    Next();
    Next();
    Next();
    ASSERT_EQ(CWizardMode_Main::PageOptions, Page());
    ASSERT_TRUE(WalkToFirstView());
    EXPECT_EQ(0, Wizard->Step5.AutoStart);
    EXPECT_GT(Image->FilesFound, 10);
}

// Stop on either scan page: the wizard stays there, idle, with Back and Next; a completion that follows the
// Stop (the engine's, or one still queued) moves nothing. Start again runs a pass whose end does move on.
TEST_F(CNineStepWizardTest, StopOnEitherScanPageLeavesTheWizardThereAndIgnoresTheCompletionThatFollows)
{
    for (const auto& c : kPassPages)
    {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(ReturnToPassPage(c.Page));
        HWND page = PageWindow(c.Page);
        // Start and Stop at once, before the pass can post anything this thread has seen.
        ::SendMessageW(FindControl(page, scanstep::IDC_START), BM_CLICK, 0, 0);
        ::SendMessageW(FindControl(page, scanstep::IDC_STOP), BM_CLICK, 0, 0);
        ASSERT_TRUE(PumpUntil([&] { return !IsThreadRunning(Image->WorkThread) && !Image->IsSectorScanBusy(); },
                              "the stopped pass's threads ended"));
        PumpIdle();
        ::PostMessageW(Sheet(), c.Done, (WPARAM)Image, 0);
        PumpIdle();
        EXPECT_EQ(c.Page, Page());
        EXPECT_EQ(std::wstring(GetLangString(162)), Text(FindControl(page, scanstep::IDC_STATUS)));
        EXPECT_TRUE(ButtonEnabled(winlib::kSheetBackButton));
        EXPECT_TRUE(ButtonEnabled(winlib::kSheetNextButton));
        EXPECT_TRUE(::IsWindowEnabled(FindControl(page, scanstep::IDC_START)));
        EXPECT_FALSE(::IsWindowEnabled(FindControl(page, scanstep::IDC_STOP)));
        EXPECT_NE(std::wstring::npos, Text(FindControl(page, scanstep::IDC_LOG)).find(GetLangString(57113)));
        if (c.Page == CWizardMode_Main::PageSectorScan)
        {
            EXPECT_TRUE(SaveScreenshot(Sheet(), "stopped_step7"));
        }

        // Start again: this pass is the page's own and its end moves the wizard on.
        Click(FindControl(page, scanstep::IDC_START));
        EXPECT_TRUE(WaitForPage(c.Page + 1, "the new pass's end moves on"));
        TearDown();
        SetUp();
    }
}

TEST_F(CNineStepWizardTest, AnAgreedExitStopsEitherPassAndItsCompletionMovesNothing)
{
    for (const auto& c : kPassPages)
    {
        SCOPED_TRACE(c.Name);
        int32_t confirm = HostSettings()->ConfirmShutdown, exitProcess = HostSettings()->ExitProcessOnClose;
        HostSettings()->ConfirmShutdown = 1;
        HostSettings()->ExitProcessOnClose = 0;
        ASSERT_TRUE(ReturnToPassPage(c.Page));
        // Start, and the exit agreed to at once, before the pass can post anything this thread has seen.
        size_t boxes = MessageBoxes.size();
        ::SendMessageW(FindControl(PageWindow(c.Page), scanstep::IDC_START), BM_CLICK, 0, 0);
        QueueMessageBoxAnswer(IDYES);
        ::SendMessageW(Sheet(), WM_CLOSE, 0, 0);
        EXPECT_EQ(boxes + 1, MessageBoxes.size()) << "the exit question alone: no temporary copies";
        EXPECT_TRUE(Wizard->Exiting);
        EXPECT_FALSE(IsThreadRunning(Image->WorkThread)) << "the walk ended before the program does";
        EXPECT_EQ(0, g_pApp->ScanRunning);
        ASSERT_TRUE(PumpUntil([&] { return !IsThreadRunning(Image->WorkThread) && !Image->IsSectorScanBusy(); },
                              "the stopped pass's threads ended"));
        EXPECT_TRUE(harness::TakeQuit());
        ::PostMessageW(Sheet(), c.Done, (WPARAM)Image, 0);
        PumpIdle();
        EXPECT_EQ(c.Page, Page()) << "the stopped pass's completion moves nothing";
        EXPECT_NE(std::wstring::npos, Text(FindControl(PageWindow(c.Page), scanstep::IDC_LOG)).find(GetLangString(57113)));
        HostSettings()->ConfirmShutdown = confirm;
        HostSettings()->ExitProcessOnClose = exitProcess;
        TearDown();
        SetUp();
    }
}

DWORD WINAPI WaitForRelease(LPVOID event)
{
    ::WaitForSingleObject((HANDLE)event, 60000);
    return 0;
}

// Stop while the pass's thread takes its time to end (a failing drive's read): the page answers at once, keeps the
// volume in use, and ends the analysis when the thread has ended.
TEST_F(CNineStepWizardTest, StopOnAScanPageWaitsForTheThreadWithoutHoldingTheWindow)
{
    ASSERT_TRUE(OpenImage(kImage));
    CreateSheet();
    ASSERT_TRUE(WalkToOptionsIn(0));
    ASSERT_TRUE(WalkToFirstView());
    Back();
    ASSERT_EQ(CWizardMode_Main::PageFileSystem, Page());
    HWND page = PageWindow(CWizardMode_Main::PageFileSystem);
    ASSERT_TRUE(PumpUntil([&] { return !IsThreadRunning(Image->WorkThread) && !Image->IsSectorScanBusy(); },
                          "the first pass's threads ended"));
    // A pass whose thread ends only when told.
    HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = ::CreateThread(nullptr, 0, WaitForRelease, release, 0, nullptr);
    HANDLE saved = Image->WorkThread;
    Image->WorkThread = thread;
    InterlockedExchange(&Image->Status, VOL_STATUS_FS_ANALYSIS);
    Wizard->Step5.Refresh();
    ASSERT_TRUE(::IsWindowEnabled(FindControl(page, scanstep::IDC_STOP)));
    ::SendMessageW(FindControl(page, scanstep::IDC_STOP), BM_CLICK, 0, 0);
    // The analysis ends only once the thread has; the page answers meanwhile.
    EXPECT_TRUE(Wizard->Step5.IsEnding());
    PumpIdle();
    EXPECT_TRUE(Wizard->Step5.IsEnding());
    EXPECT_NE(std::wstring::npos, Text(FindControl(page, scanstep::IDC_LOG)).find(GetLangString(57113)));
    ::SetEvent(release);
    EXPECT_TRUE(PumpUntil([&] { return !Wizard->Step5.IsEnding(); }, "the analysis ended after the thread"));
    EXPECT_EQ(CWizardMode_Main::PageFileSystem, Page());
    ::WaitForSingleObject(thread, 60000);
    ::CloseHandle(thread);
    ::CloseHandle(release);
    if (Image->WorkThread == thread)
        Image->WorkThread = saved;
    InterlockedExchange(&Image->Status, VOL_STATUS_READY);
}

TEST_F(CNineStepWizardTest, ACompletionWhileAnotherPageIsCurrentMovesNothing)
{
    ASSERT_TRUE(OpenImage(kImage));
    CreateSheet();
    ASSERT_TRUE(WalkToOptionsIn(0));
    ASSERT_TRUE(WalkToFirstView());
    ::PostMessageW(Sheet(), WM_FS_ANALYSIS_DONE, 0, 0);
    ::PostMessageW(Sheet(), WM_SECTOR_SCAN_DONE, (WPARAM)Image, 0);
    PumpIdle();
    EXPECT_EQ(CWizardMode_Main::PageViewFileSystem, Page());
}

TEST_F(CNineStepWizardTest, TheSecondViewPageAsksWhenNothingWasRecoveredSinceItWasFirstShown)
{
    ASSERT_TRUE(OpenImage(kImage));
    CreateSheet();
    ASSERT_TRUE(WalkToOptionsIn(0));
    ASSERT_TRUE(WalkToFirstView());
    // Files recovered on the first view page do not count for the second.
    g_pComputer->Recovery.Recovered = 5;
    ASSERT_TRUE(WalkToSecondView());
    EXPECT_EQ(5, Wizard->Step8.RecoveredAtEntry);
    Image->ScanFilesFound = 3;
    QueueMessageBoxAnswer(IDNO);
    Next();
    EXPECT_EQ(CWizardMode_Main::PageViewSectors, Page());
    EXPECT_EQ(1u, BoxesWith(kAskNothingRecoveredSecond));
    // One more file recovered since: Next goes on without asking.
    g_pComputer->Recovery.Recovered = 6;
    Next();
    EXPECT_EQ(CWizardMode_Main::PageFinish, Page());
    EXPECT_EQ(1u, BoxesWith(kAskNothingRecoveredSecond));
}

TEST_F(CNineStepWizardTest, TheOptionsPageBrowsesStoresAndStaysWhenTheFolderCannotBeMade)
{
    ASSERT_TRUE(OpenImage(kImage));
    CreateSheet();
    ASSERT_TRUE(WalkToOptionsIn(0));
    HWND page = PageWindow(CWizardMode_Main::PageOptions);
    wcscpy(HostSettings()->TargetFolder, L"Z:\\kept\\");
    const struct
    {
        const wchar_t* Answer;
        const wchar_t* Stored;
    } cases[] = {
        {L"", L"Z:\\kept\\"},  // cancelled: nothing changes
        {L"D:\\", L"D:\\"},
        {L"D:\\Out", L"D:\\Out\\"},
    };
    for (const auto& c : cases)
    {
        QueueDialogAnswer(c.Answer);
        Click(FindControl(page, CWizardMode_Step4::IDC_BROWSE));
        EXPECT_EQ(c.Stored, std::wstring(HostSettings()->TargetFolder)) << Utf8(c.Answer);
        if (c.Answer[0])
        {
            EXPECT_EQ(c.Stored, Text(FindControl(page, CWizardMode_Step4::IDC_FOLDER)));
        }
    }
    EXPECT_EQ(3u, FolderDialogs.size());

    // A folder that cannot be made: the computer says so and the wizard stays, with the folder stored before.
    TypeText(FindControl(page, CWizardMode_Step4::IDC_FOLDER), L"Q:\\no such drive\\out\\");
    SetDefaultMessageBoxAnswer(IDOK);
    Next();
    EXPECT_EQ(CWizardMode_Main::PageOptions, Page());
    EXPECT_FALSE(MessageBoxes.empty());
    EXPECT_EQ(std::wstring(L"D:\\Out\\"), std::wstring(HostSettings()->TargetFolder));
    EXPECT_TRUE(SaveScreenshot(Sheet(), "step4"));
}

// A target among the system's or the programs' own files is refused on Next with the reason, and the page stays.
TEST_F(CNineStepWizardTest, TheOptionsPageRefusesASystemFolderAsTheTarget)
{
    ASSERT_TRUE(OpenImage(kImage));
    CreateSheet();
    ASSERT_TRUE(WalkToOptionsIn(0));
    HWND page = PageWindow(CWizardMode_Main::PageOptions);
    const wchar_t* refused[] = {L"C:\\windows\\Recovered", L"C:\\ProgramData"};
    for (const wchar_t* folder : refused)
    {
        SCOPED_TRACE(Utf8(folder));
        MessageBoxes.clear();
        QueueMessageBoxAnswer(IDOK);
        TypeText(FindControl(page, CWizardMode_Step4::IDC_FOLDER), folder);
        Next();
        EXPECT_EQ(CWizardMode_Main::PageOptions, Page());
        ASSERT_EQ(1u, MessageBoxes.size());
        EXPECT_EQ(0u, MessageBoxes[0].Text.find(std::wstring(L"The folder ") + folder + L" belongs to Windows"))
            << Utf8(MessageBoxes[0].Text);
    }
    EXPECT_FALSE(IsDirectory(L"C:\\windows\\Recovered")) << "nothing made there";
}

// A refused folder never reaches the settings: the stored one stays until another is accepted. Browse refuses a
// system folder with its reason at once, Next refuses one typed (and one the computer cannot make); the check boxes
// are stored on Next all the same, and a folder taken is stored.
TEST_F(CNineStepWizardTest, TheOptionsPageKeepsTheStoredFolderUntilANewOneIsAccepted)
{
    ASSERT_TRUE(OpenImage(kImage));
    CreateSheet();
    ASSERT_TRUE(WalkToOptionsIn(0));
    HWND page = PageWindow(CWizardMode_Main::PageOptions);
    HWND edit = FindControl(page, CWizardMode_Step4::IDC_FOLDER);
    dialogtest::CTempFolder temp(L"vantrell_nine_options");
    const std::wstring stored = temp.Path;
    wcscpy(HostSettings()->TargetFolder, stored.c_str());
    ::SetWindowTextW(edit, stored.c_str());
    HostSettings()->KeepFolderStructure = 0;

    MessageBoxes.clear();
    QueueMessageBoxAnswer(IDOK);
    QueueDialogAnswer(L"C:\\windows\\Recovered");
    Click(FindControl(page, CWizardMode_Step4::IDC_BROWSE));
    ASSERT_EQ(1u, MessageBoxes.size()) << "Browse refuses it with the reason";
    EXPECT_EQ(0u, MessageBoxes[0].Text.find(L"The folder C:\\windows\\Recovered\\ belongs to Windows"))
        << Utf8(MessageBoxes[0].Text);
    EXPECT_EQ(stored, std::wstring(HostSettings()->TargetFolder));
    EXPECT_EQ(stored, Text(edit));

    const wchar_t* refused[] = {L"C:\\ProgramData\\Out", L"Q:\\no such drive\\out\\"};
    for (const wchar_t* folder : refused)
    {
        SCOPED_TRACE(Utf8(folder));
        MessageBoxes.clear();
        QueueMessageBoxAnswer(IDOK);
        TypeText(edit, folder);
        Click(FindControl(page, CWizardMode_Step4::IDC_KEEP_FOLDERS));
        Next();
        EXPECT_EQ(CWizardMode_Main::PageOptions, Page());
        EXPECT_EQ(1u, MessageBoxes.size()) << "Next refuses it with the reason";
        EXPECT_EQ(stored, std::wstring(HostSettings()->TargetFolder)) << "the refused folder is not stored";
    }
    EXPECT_EQ(0, HostSettings()->KeepFolderStructure) << "clicked twice, stored on each Next";
    EXPECT_TRUE(SaveScreenshot(Sheet(), "refused_folder_typed"));

    MessageBoxes.clear();
    std::wstring chosen = stored + L"chosen\\";
    TypeText(edit, chosen.c_str());
    Next();
    EXPECT_TRUE(MessageBoxes.empty());
    EXPECT_EQ(chosen, std::wstring(HostSettings()->TargetFolder));
    EXPECT_TRUE(IsDirectory(chosen.c_str())) << "made by the computer";
    EXPECT_NE(CWizardMode_Main::PageOptions, Page());
}

TEST_F(CNineStepWizardTest, EveryOwnPageHasItsHeaderAndAScreenshot)
{
    ASSERT_TRUE(OpenImage(kImage));
    CreateSheet();
    EXPECT_TRUE(SaveScreenshot(Sheet(), "step0"));
    Next();
    g_pComputer->SelectedVolume = Image;
    ASSERT_TRUE(PumpUntil([&] { return ButtonEnabled(winlib::kSheetNextButton); }, "Next for the image"));
    EXPECT_TRUE(SaveScreenshot(Sheet(), "step1"));
    Next();
    EXPECT_TRUE(SaveScreenshot(Sheet(), "step2"));
    Next();
    EXPECT_TRUE(SaveScreenshot(Sheet(), "step3"));
    Next();
    ASSERT_EQ(CWizardMode_Main::PageOptions, Page());
    // The page titles in the sheet's order: "Welcome!", then the nine steps as the string table has them.
    const PROPSHEETPAGEW* pages[] = {&Wizard->Step0.m_psp, &Wizard->Step1.m_psp, &Wizard->Step2.m_psp,
                                     &Wizard->Step3.m_psp, &Wizard->Step4.m_psp, &Wizard->Step5.m_psp,
                                     &Wizard->Step6.m_psp, &Wizard->Step7.m_psp, &Wizard->Step8.m_psp,
                                     &Wizard->Finish.m_psp};
    for (int i = 0; i <= CWizardMode_Main::PageFinish; i++)
    {
        ASSERT_TRUE(pages[i]->pszHeaderTitle != nullptr) << i;
        EXPECT_EQ(std::wstring(GetLangString(i == 0 ? 142 : 143 + i)), pages[i]->pszHeaderTitle) << i;
    }
}
TEST_F(CNineStepWizardTest, ExitFromTheDrivePagesViewAsksAsTheSheetsOwnExitDoes)
{
    dialogtest::CSavedSettings saved;
    HostSettings()->ConfirmShutdown = 1;
    ASSERT_TRUE(OpenImage(kImage));
    CreateSheet();
    Next();
    ASSERT_EQ(CWizardMode_Main::PageDrive, Page());
    // The command the tree's drive menu sends its view (in this wizard's mode the tree shows its own drive menu,
    // which holds no Exit; the view answers the command alike in every host).
    QueueMessageBoxAnswer(IDNO);
    ::PostMessageW(Wizard->Step1.View.m_hWnd, WM_COMMAND, ID_APP_EXIT, 0);
    PumpIdle();
    ASSERT_EQ(1u, MessageBoxes.size()) << "the exit's question";
    EXPECT_EQ(GetLangString(158), MessageBoxes[0].Text);
    EXPECT_TRUE(::IsWindow(Sheet()));
    EXPECT_EQ(CWizardMode_Main::PageDrive, Page());
}

// Benchmark, run by bench/wizard_stop.sh and never by CI: Stop on each pass's page in the middle of the pass, on a
// drive whose reads take 400 ms each; prints the window thread's longest stall from the click until the pass has
// ended. Nothing here is compared with a limit.
TEST_F(CNineStepWizardTest, DISABLED_StopOnEachPassPageBenchmark)
{
    const struct
    {
        int Page;
        const char* Pass;
    } passes[] = {{CWizardMode_Main::PageFileSystem, "file-system pass"}, {CWizardMode_Main::PageSectorScan, "sector scan"}};
    for (const auto& pass : passes)
    {
        ASSERT_TRUE(ReturnToPassPage(pass.Page));
        HWND page = PageWindow(pass.Page);
        HWND stop = FindControl(page, scanstep::IDC_STOP);
        bool ended = false;
        double click = 0, longest = 0;
        {
            CSlowDrive drive(400);
            Click(FindControl(page, scanstep::IDC_START));
            ULONGLONG started = ::GetTickCount64();
            PumpUntil([&] { return ::GetTickCount64() - started > 300 || !scanstep::IsWorking(Image); }, "a moment of the pass");
            bool running = scanstep::IsWorking(Image) && ::IsWindowEnabled(stop);
            // The question a stop may ask is answered Yes.
            QueueMessageBoxAnswer(IDYES);
            click = harness::MillisecondsOf([&] { ::SendMessageW(stop, BM_CLICK, 0, 0); });
            auto ending = [&] {
                return pass.Page == CWizardMode_Main::PageFileSystem ? Wizard->Step5.IsEnding() : Wizard->Step7.IsEnding();
            };
            ended = harness::PumpUntilMeasured([&] { return !scanstep::IsWorking(Image) && !ending(); }, "the pass's end after Stop",
                                      &longest);
            printf("LINE nine-step wizard, Stop during the %s%s: click %.0f ms, longest stall until it ended %.0f ms "
                   "(goal 100 ms)\n",
                   pass.Pass, running ? "" : " (it had ended before the click)", click, longest > click ? longest : click);
        }
        EXPECT_TRUE(ended);
        TearDown();
        SetUp();
    }
}
}
