// The four-step wizard on a computer of its own with a fixture image: the page flow (Back, Next, Skip, Stop in
// each state), engine notices outside a pass, the questions on leaving and exiting, the finish page's counts.
#include <gtest/gtest.h>
#include "app/CApp.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFoundItems.h"
#include "engine/recovery/CTryOpenRecovery.h"
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "tests/ui/views/ExploreTestUtil.h"
#include "ui/wizards/CWizardMode_Main2.h"
#include "tests/ui/wizards/SlowDrive.h"

using namespace dialogtest;
using namespace explore_test;

namespace
{
const int kNext = winlib::kSheetNextButton;
const int kBack = winlib::kSheetBackButton;
const int kFinish = winlib::kSheetFinishButton;

class CWizardFlowTest : public CWindowTest
{
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        m_Settings.reset(new CSavedSettings());
        m_Temp.reset(new CTempFolder(L"vantrell_wizard"));
        HostSettings()->ConfirmShutdown = 1;
        HostSettings()->ExitProcessOnClose = 0;
        wcscpy(HostSettings()->TargetFolder, m_Temp->Path.c_str());
        m_SavedComputer = g_pComputer;
        m_SavedMain = g_pApp->MainWindow;
        m_SavedLog = g_pApp->LogWindow;
        m_Test.reset(new CTestComputer());
        g_pComputer = m_Test->Computer;
    }
    void TearDown() override
    {
        if (m_Sheet)
        {
            // Whatever a test left running ends before the volumes go.
            m_Sheet->Analysing.Stop();
            PumpUntil([&] { return !m_Sheet->Analysing.IsBusy(); }, "the analysis to end");
            if (m_Sheet->m_hWnd)
                ::DestroyWindow(m_Sheet->m_hWnd);
            PumpIdle();
            m_Sheet.reset();
        }
        // Put back as they were: the sheet made itself both, and a log line sent to its destroyed window
        // would leave a later test's last error at ERROR_INVALID_WINDOW_HANDLE.
        g_pApp->MainWindow = m_SavedMain;
        g_pApp->LogWindow = m_SavedLog;
        g_pComputer = m_SavedComputer;
        m_Test.reset();
        m_Temp.reset();
        m_Settings.reset();
        CWindowTest::TearDown();
    }

    // A fixture image as the computer lists an opened image.
    CVolume* AddImage(const wchar_t* fixture)
    {
        std::wstring path = FixturePath(fixture);
        EXPECT_TRUE(FileExists(path)) << "fixture missing: " << Utf8(fixture);
        CVolume* volume = m_Test->AddImage(path.c_str());
        volume->Flags |= FIF_VOLUME;
        volume->Name = (wchar_t*)volume;
        EXPECT_TRUE(volume->OpenDrive()) << Utf8(fixture);
        volume->QueryImage();
        volume->Analyse_Boot();
        volume->Status = VOL_STATUS_READY;
        return volume;
    }

    void OpenWizard()
    {
        m_Sheet.reset(new CWizardMode_Main2());
        m_Sheet->RefreshVolumesOnStart = false;
        ASSERT_TRUE(m_Sheet->Create(nullptr) != nullptr);
        // The program's own first size: the pages are laid out for it.
        ::SetWindowPos(m_Sheet->m_hWnd, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER);
        ::ShowWindow(m_Sheet->m_hWnd, SW_SHOWNORMAL);
        ASSERT_TRUE(PumpUntil([&] { return m_Sheet->CurrentIndex() == CWizardMode_Main2::PageSelectDisk; },
                              "the drive page"));
        PumpIdle();
    }

    HWND Sheet() const { return m_Sheet->m_hWnd; }
    bool Enabled(int button) const
    {
        HWND h = ::GetDlgItem(Sheet(), button);
        return h && ::IsWindowVisible(h) && ::IsWindowEnabled(h);
    }
    // The user's press: a disabled button does nothing.
    void Press(int button)
    {
        ASSERT_TRUE(Enabled(button)) << "button " << button << " on page " << m_Sheet->CurrentIndex();
        Click(::GetDlgItem(Sheet(), button));
    }
    bool WaitForPage(int index)
    {
        return PumpUntil([&] { return m_Sheet->CurrentIndex() == index; }, "the page");
    }
    void SelectDrive(CVolume* volume)
    {
        CFilesTreeView& tree = m_Sheet->SelectDisk.View.Tree;
        HTREEITEM node = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (node = tree.FindVolumeNode(volume)) != nullptr; }, "the drive's node"));
        TreeView_SelectItem(tree.m_hWnd, node);
        PumpUntil([&] { return Enabled(kNext) == CWizardMode_SelectDisk::IsUsable(volume); }, "the buttons");
    }
    // The wizard opened and the drive chosen on its first page: the scan-options page's window (null when the
    // wizard did not get there).
    HWND ShowScanOptions(CVolume* volume)
    {
        OpenWizard();
        SelectDrive(volume);
        Press(kNext);
        if (!WaitForPage(CWizardMode_Main2::PageScanParam))
            return nullptr;
        return (HWND)::SendMessageW(Sheet(), PSM_GETCURRENTPAGEHWND, 0, 0);
    }
    // From the drive page to the analysis page with the drive chosen.
    void StartAnalysis(CVolume* volume)
    {
        SelectDrive(volume);
        Press(kNext);
        ASSERT_TRUE(WaitForPage(CWizardMode_Main2::PageScanParam));
        Press(kNext);
        ASSERT_TRUE(ReachedAnalysis());
    }
    // On the analysis page or past it: on a small image both passes may be over at once.
    bool ReachedAnalysis()
    {
        return PumpUntil([&] { return m_Sheet->CurrentIndex() >= CWizardMode_Main2::PageAnalysing; },
                         "the analysis page");
    }

    // Try to Open of the image's first file with data, as the view's command runs it: its temporary copy is
    // recorded for the exit; the path of that copy.
    std::wstring TryOpenFirstFile(CVolume* volume)
    {
        CFoundItemArray all;
        if (!volume->FoundItems || !volume->FoundItems->GetItems(all))
        {
            ADD_FAILURE() << "no found items";
            return std::wstring();
        }
        CTryOpenRecovery& job = g_pComputer->TryOpenRecovery;
        job.Files.RemoveAll();
        for (int i = 0; i < all.GetCount() && job.Files.GetCount() == 0; ++i)
        {
            CFoundItem* item = all.GetAt(i);
            if (item && !(item->Flags & (FIF_FOLDER | FIF_VOLUME | FIF_LOST_FOLDER | FIF_DELETED)) && item->Size > 0)
                job.Files.Add(item);
        }
        if (job.Files.GetCount() == 0)
        {
            ADD_FAILURE() << "no file with data among " << all.GetCount();
            return std::wstring();
        }
        wcscpy(HostSettings()->TempFolder, m_Temp->Path.c_str());
        if (job.StartAndOpen(volume) == INVALID_HANDLE_VALUE)
        {
            ADD_FAILURE() << "the job does not start";
            return std::wstring();
        }
        job.Wait();
        std::vector<std::wstring> copies = job.GetTemporaryFiles();
        EXPECT_EQ(1u, copies.size()) << "copies recorded";
        return copies.size() == 1 ? copies[0] : std::wstring();
    }
    std::unique_ptr<CSavedSettings> m_Settings;
    std::unique_ptr<CTempFolder> m_Temp;
    std::unique_ptr<CTestComputer> m_Test;
    std::unique_ptr<CWizardMode_Main2> m_Sheet;
    CLocalComputer* m_SavedComputer = nullptr;
    HWND m_SavedMain = nullptr;
    HWND m_SavedLog = nullptr;
};

TEST_F(CWizardFlowTest, PagesHaveTheirTitlesAndTheDrivePageWaitsForAUsableDrive)
{
    CVolume* image = AddImage(L"fat_images/fat16_4k.img");
    CVolume* notReady = AddImage(L"fat_images/fat12_512.img");
    notReady->Status = VOL_STATUS_NOT_READY;
    OpenWizard();
    EXPECT_FALSE(Enabled(kNext)) << "the computer node is chosen at first";
    EXPECT_TRUE(::IsWindowVisible(m_Sheet->Chrome.MenuButton));
    EXPECT_EQ(L"Menu...", Text(m_Sheet->Chrome.MenuButton));

    const struct
    {
        CVolume* Volume;
        bool Next;
    } cases[] = {{notReady, false}, {image, true}, {notReady, false}};
    for (const auto& c : cases)
    {
        SelectDrive(c.Volume);
        EXPECT_EQ(c.Next, Enabled(kNext)) << Utf8(c.Volume->DevicePath);
    }
    EXPECT_TRUE(SaveScreenshot(Sheet(), "drive_page"));

    // A drive whose pass still runs is not handed over: its store is not emptied under the pass.
    SelectDrive(image);
    image->Status = VOL_STATUS_SECTOR_SCAN;
    EXPECT_FALSE(m_Sheet->SelectDisk.HandOver());
    image->Status = VOL_STATUS_READY;
    EXPECT_TRUE(PumpUntil([&] { return Enabled(kNext); }, "Next for the idle drive again"));
}

// A target among the system's or the programs' own files is refused on Next, with the reason; the page stays.
// A drive's root is no such folder.
TEST_F(CWizardFlowTest, TheOptionsPageRefusesASystemFolderAsTheTarget)
{
    HWND page = ShowScanOptions(AddImage(L"fat_images/fat16_4k.img"));
    ASSERT_TRUE(page != nullptr);
    const wchar_t* refused[] = {L"C:\\windows\\Recovered", L"C:\\Program Files", L"c:\\programdata\\out\\"};
    for (const wchar_t* folder : refused)
    {
        SCOPED_TRACE(Utf8(folder));
        MessageBoxes.clear();
        QueueMessageBoxAnswer(IDOK);
        ::SetWindowTextW(::GetDlgItem(page, IDC_WIZ_TARGET_FOLDER), folder);
        Press(kNext);
        PumpIdle();
        EXPECT_EQ(CWizardMode_Main2::PageScanParam, m_Sheet->CurrentIndex());
        ASSERT_EQ(1u, MessageBoxes.size());
        EXPECT_EQ(0u, MessageBoxes[0].Text.find(std::wstring(L"The folder ") + folder + L" belongs to Windows"))
            << Utf8(MessageBoxes[0].Text);
        EXPECT_EQ(m_Temp->Path, std::wstring(HostSettings()->TargetFolder)) << "the stored folder stays";
    }
    EXPECT_TRUE(SaveScreenshot(Sheet(), "scan_options_refused"));
    MessageBoxes.clear();
    ::SetWindowTextW(::GetDlgItem(page, IDC_WIZ_TARGET_FOLDER), L"Z:\\");
    Press(kNext);
    EXPECT_TRUE(MessageBoxes.empty());
    EXPECT_EQ(std::wstring(L"Z:\\"), std::wstring(HostSettings()->TargetFolder));
    ASSERT_TRUE(ReachedAnalysis());
}

// A refused folder never reaches the settings: the stored one stays until another is accepted. Browse refuses a
// system folder with its reason at once and leaves the edit as it was; Next with one typed refuses it and leaves the
// stored folder; a folder taken by Browse or Next is stored.
TEST_F(CWizardFlowTest, TheOptionsPageKeepsTheStoredFolderUntilANewOneIsAccepted)
{
    HWND page = ShowScanOptions(AddImage(L"fat_images/fat16_4k.img"));
    ASSERT_TRUE(page != nullptr);
    HWND edit = ::GetDlgItem(page, IDC_WIZ_TARGET_FOLDER);
    const std::wstring stored = m_Temp->Path;
    const wchar_t* refused[] = {L"C:\\windows\\Recovered", L"C:\\Program Files\\Out"};
    for (const wchar_t* folder : refused)
    {
        SCOPED_TRACE(Utf8(folder));
        MessageBoxes.clear();
        QueueMessageBoxAnswer(IDOK);
        QueueDialogAnswer(folder);
        std::wstring shown = Text(edit);
        Click(::GetDlgItem(page, IDC_WIZ_BROWSE));
        ASSERT_EQ(1u, MessageBoxes.size()) << "Browse refuses it with the reason";
        EXPECT_EQ(0u, MessageBoxes[0].Text.find(std::wstring(L"The folder ") + folder + L"\\ belongs to Windows"))
            << Utf8(MessageBoxes[0].Text);
        EXPECT_EQ(stored, std::wstring(HostSettings()->TargetFolder));
        EXPECT_EQ(shown, Text(edit));

        MessageBoxes.clear();
        QueueMessageBoxAnswer(IDOK);
        ::SetWindowTextW(edit, folder);
        Press(kNext);
        PumpIdle();
        EXPECT_EQ(CWizardMode_Main2::PageScanParam, m_Sheet->CurrentIndex());
        EXPECT_EQ(1u, MessageBoxes.size()) << "Next refuses it with the reason";
        EXPECT_EQ(stored, std::wstring(HostSettings()->TargetFolder)) << "the refused folder is not stored";
    }
    EXPECT_TRUE(SaveScreenshot(Sheet(), "refused_folder_typed"));

    MessageBoxes.clear();
    std::wstring chosen = m_Temp->Path + L"chosen";
    QueueDialogAnswer(chosen);
    Click(::GetDlgItem(page, IDC_WIZ_BROWSE));
    EXPECT_TRUE(MessageBoxes.empty());
    EXPECT_EQ(chosen + L"\\", std::wstring(HostSettings()->TargetFolder));
    EXPECT_EQ(chosen + L"\\", Text(edit));
    EXPECT_TRUE(SaveScreenshot(Sheet(), "chosen_folder"));
    Press(kNext);
    EXPECT_TRUE(MessageBoxes.empty());
    EXPECT_EQ(chosen + L"\\", std::wstring(HostSettings()->TargetFolder));
    ASSERT_TRUE(ReachedAnalysis());
}

TEST_F(CWizardFlowTest, NextRunsBothPassesThenShowsTheFindsAndBackReturnsWithoutANewPass)
{
    CVolume* image = AddImage(L"fat_images/fat16_4k.img");
    HWND page = ShowScanOptions(image);
    ASSERT_TRUE(page != nullptr);
    EXPECT_EQ(L"Media Vantrell", Text(Sheet())) << "the title bar keeps the program's name on every page";
    EXPECT_EQ(m_Temp->Path, Text(::GetDlgItem(page, IDC_WIZ_TARGET_FOLDER)));
    std::wstring target = m_Temp->Path + L"out\\";
    ::SetWindowTextW(::GetDlgItem(page, IDC_WIZ_TARGET_FOLDER), target.c_str());
    EXPECT_TRUE(SaveScreenshot(Sheet(), "scan_options"));
    Press(kNext);
    EXPECT_EQ(target, HostSettings()->TargetFolder) << "Next stores the folder";
    ASSERT_TRUE(ReachedAnalysis());
    EXPECT_EQ(image, g_pComputer->CurrentVolume);
    // While a pass runs nothing leaves the page: the store is never emptied under it.
    if (m_Sheet->Analysing.IsBusy())
    {
        EXPECT_FALSE(Enabled(kNext));
        EXPECT_FALSE(Enabled(kBack));
    }
    ASSERT_TRUE(WaitForPage(CWizardMode_Main2::PageExploreFoundFiles)) << "the scan's end moves on";
    EXPECT_EQ(CWizardMode_Analysing::PassNone, m_Sheet->Analysing.RunningPass());
    EXPECT_GT(image->FilesFound, 0);
    EXPECT_TRUE(Enabled(kNext));
    EXPECT_TRUE(Enabled(kBack));
    PumpIdle();
    EXPECT_TRUE(SaveScreenshot(Sheet(), "found_files"));

    // Back to the analysis page: the finished analysis stays, no new pass starts.
    int64_t found = image->FilesFound;
    Press(kBack);
    ASSERT_TRUE(WaitForPage(CWizardMode_Main2::PageAnalysing));
    PumpIdle();
    EXPECT_FALSE(m_Sheet->Analysing.IsBusy());
    EXPECT_EQ(found, image->FilesFound);
    EXPECT_TRUE(Enabled(kNext));
    EXPECT_TRUE(SaveScreenshot(Sheet(), "analysis_done"));
    Press(kNext);
    ASSERT_TRUE(WaitForPage(CWizardMode_Main2::PageExploreFoundFiles));

    // Nothing recovered yet: leaving asks, No stays, Yes goes on to the finish page.
    g_pComputer->Recovery.Recovered = 0;
    g_pComputer->Recovery.Partial = 0;
    QueueMessageBoxAnswer(IDNO);
    Press(kNext);
    PumpIdle();
    EXPECT_EQ(CWizardMode_Main2::PageExploreFoundFiles, m_Sheet->CurrentIndex());
    QueueMessageBoxAnswer(IDYES);
    Press(kNext);
    ASSERT_TRUE(WaitForPage(CWizardMode_Main2::PageFinish));
    EXPECT_TRUE(Enabled(kFinish));
    EXPECT_EQ(L"Media Vantrell", Text(Sheet()));

    // Back to the drive page: the analysis page starts afresh next time.
    Press(kBack);
    ASSERT_TRUE(WaitForPage(CWizardMode_Main2::PageExploreFoundFiles));
    Press(kBack);
    ASSERT_TRUE(WaitForPage(CWizardMode_Main2::PageAnalysing));
    Press(kBack);
    ASSERT_TRUE(WaitForPage(CWizardMode_Main2::PageScanParam));
    Press(kBack);
    ASSERT_TRUE(WaitForPage(CWizardMode_Main2::PageSelectDisk));
    EXPECT_EQ(1, m_Sheet->Analysing.StartPending);
    EXPECT_EQ(L"Media Vantrell", Text(Sheet()));
}

// The menu button, which the sheet makes itself, follows a change of language as the pages' texts do.
TEST_F(CWizardFlowTest, TheMenuButtonFollowsTheLanguage)
{
    OpenWizard();
    HWND menu = m_Sheet->Chrome.MenuButton;
    ASSERT_TRUE(menu != nullptr);
    WithLanguage(L"Russian", [&] {
        EXPECT_EQ(L"Меню...", Text(menu));
        EXPECT_TRUE(SaveScreenshot(Sheet(), "russian"));
    });
    EXPECT_EQ(L"Menu...", Text(menu));
}

// A drive double-clicked on the drive page is chosen and the wizard moves on, as Next does. On the view-and-recover
// page a double click on the analysed drive chooses nothing new and stays.
TEST_F(CWizardFlowTest, ADoubleClickOnADriveMovesOnAsNextDoes)
{
    CVolume* image = AddImage(L"fat_images/fat16_4k.img");
    OpenWizard();
    CFilesTreeView& tree = m_Sheet->SelectDisk.View.Tree;
    HTREEITEM node = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (node = tree.FindVolumeNode(image)) != nullptr; }, "the drive's node"));
    ASSERT_TRUE(DoubleClickNode(tree.m_hWnd, node));
    ASSERT_TRUE(WaitForPage(CWizardMode_Main2::PageScanParam));
    EXPECT_EQ(image, g_pComputer->CurrentVolume);

    Press(kNext);
    ASSERT_TRUE(WaitForPage(CWizardMode_Main2::PageExploreFoundFiles));
    PumpIdle();
    CFilesTreeView& found = m_Sheet->ExploreFoundFiles.View.Tree;
    ASSERT_TRUE(DoubleClickNode(found.m_hWnd, found.FindVolumeNode(image)));
    // The page must not hand the view's notice back to it: they would pass it between them for ever.
    bool queued = true;
    for (int round = 0; round < 50 && queued; ++round)
    {
        harness::PumpPending();
        MSG msg;
        queued = ::PeekMessageW(&msg, nullptr, WM_COMMAND, WM_COMMAND, PM_NOREMOVE) && msg.wParam == ID_SELECT_DRIVE;
    }
    EXPECT_FALSE(queued) << "the drive's choice goes back and forth";
    PumpIdle();
    EXPECT_EQ(CWizardMode_Main2::PageExploreFoundFiles, m_Sheet->CurrentIndex());
}

// Each pass ends while a tick of the page is being handled: its thread posts the completion and is gone before the
// completion is taken from the queue. The tick goes on as the completion would (the scan after the walk, the found
// files after the scan), and the completions that follow, queued and late, do nothing a second time.
TEST_F(CWizardFlowTest, APassThatEndsDuringATickGoesOnOnceAsItsCompletionWould)
{
    CVolume* image = AddImage(L"fat_images/fat16_4k.img");
    OpenWizard();
    // Neither pass can end before a tick holds it: the walk's reads and the scan's wait until the tick lets them go.
    CHeldDrive walk;
    CHeldScan scan;
    bool heldIn[3] = {false, false, false};
    CWizardMode_Analysing& page = m_Sheet->Analysing;
    page.BeforeTick = [&] {
        CWizardMode_Analysing::Pass pass = page.RunningPass();
        if (pass == CWizardMode_Analysing::PassNone || heldIn[pass])
            return;
        heldIn[pass] = true;
        if (pass == CWizardMode_Analysing::PassFileSystem)
            walk.Release();
        else
            scan.Release();
        // No message is taken meanwhile: the pass's thread posts its completion and ends during this tick.
        ULONGLONG start = ::GetTickCount64();
        while ((IsThreadRunning(image->WorkThread) || image->IsSectorScanBusy()) &&
               ::GetTickCount64() - start < harness::kWatchdogMs)
            ::Sleep(5);
    };
    StartAnalysis(image);
    bool movedOn = WaitForPage(CWizardMode_Main2::PageExploreFoundFiles);
    page.BeforeTick = nullptr;
    EXPECT_TRUE(heldIn[CWizardMode_Analysing::PassFileSystem]) << "the walk ended during a tick";
    EXPECT_TRUE(heldIn[CWizardMode_Analysing::PassSectorScan]) << "the scan ended during a tick";
    if (!movedOn)
        SaveScreenshot(Sheet(), "stayed");
    ASSERT_TRUE(movedOn) << "the scan's end moves on";
    PumpIdle();
    EXPECT_EQ(CWizardMode_Main2::PageExploreFoundFiles, m_Sheet->CurrentIndex()) << "one page on, not two";
    EXPECT_EQ(CWizardMode_Analysing::PassNone, page.RunningPass());
    EXPECT_GT(image->FilesFound, 0);

    // Late completions of both passes: no scan starts again, and the wizard stays.
    ::SendMessageW(Sheet(), WM_FS_ANALYSIS_DONE, 0, 0);
    ::SendMessageW(Sheet(), WM_SECTOR_SCAN_DONE, (WPARAM)image, 0);
    PumpIdle();
    EXPECT_EQ(CWizardMode_Main2::PageExploreFoundFiles, m_Sheet->CurrentIndex());
    EXPECT_EQ(CWizardMode_Analysing::PassNone, page.RunningPass());
    // One scan ran: the log shows its start once.
    std::wstring log = Text(::GetDlgItem(page.m_hWnd, IDC_WIZ_LOG));
    std::wstring started = GetLangString(57313);
    size_t first = log.find(started);
    EXPECT_NE(std::wstring::npos, first) << Utf8(log);
    EXPECT_EQ(std::wstring::npos, log.find(started, first + 1)) << Utf8(log);
}

TEST_F(CWizardFlowTest, StopEndsTheScanOnThePageAndNoticesOutsideAPassMoveNothing)
{
    CVolume* image = AddImage(L"fat_images/fat32_32k.img");
    OpenWizard();

    // The ends of passes the page did not start: nothing starts, nothing moves.
    ::SendMessageW(Sheet(), WM_FS_ANALYSIS_DONE, 0, 0);
    ::SendMessageW(Sheet(), WM_SECTOR_SCAN_DONE, (WPARAM)image, 0);
    PumpIdle();
    EXPECT_EQ(CWizardMode_Main2::PageSelectDisk, m_Sheet->CurrentIndex());
    EXPECT_EQ(CWizardMode_Analysing::PassNone, m_Sheet->Analysing.RunningPass());
    EXPECT_FALSE(IsThreadRunning(image->WorkThread));

    StartAnalysis(image);
    // Skip while the walk runs (or once it ended: then it does nothing); either way the scan follows once.
    m_Sheet->Analysing.Skip();
    ASSERT_TRUE(PumpUntil([&] { return m_Sheet->Analysing.RunningPass() == CWizardMode_Analysing::PassSectorScan; },
                          "the sector scan"));
    // From here to Stop nothing pumps: on a loaded machine the scan of this sparse image can end within the time
    // of a screenshot, and its completion would then move the wizard on before the click.
    HWND page = m_Sheet->Analysing.m_hWnd;
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, IDC_WIZ_SKIP)));
    EXPECT_FALSE(Enabled(kNext));
    EXPECT_FALSE(Enabled(kBack));
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(page, IDC_WIZ_STOP))) << "Stop as soon as the scan runs";
    // A second file-system completion during the scan starts no second scan.
    ::SendMessageW(Sheet(), WM_FS_ANALYSIS_DONE, 0, 0);
    EXPECT_EQ(CWizardMode_Analysing::PassSectorScan, m_Sheet->Analysing.RunningPass());

    Click(::GetDlgItem(page, IDC_WIZ_STOP));
    ASSERT_TRUE(PumpUntil([&] { return !m_Sheet->Analysing.IsBusy(); }, "the stopped scan's end"));
    PumpIdle();
    EXPECT_EQ(CWizardMode_Main2::PageAnalysing, m_Sheet->CurrentIndex()) << "a stopped scan stays on its page";
    EXPECT_TRUE(PumpUntil([&] { return Enabled(kNext) && Enabled(kBack); }, "Next and Back after Stop"));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, IDC_WIZ_STOP)));
    EXPECT_NE(std::wstring::npos, Text(::GetDlgItem(page, IDC_WIZ_LOG)).find(L"Operation aborted"));
    EXPECT_TRUE(SaveScreenshot(Sheet(), "analysis_stopped"));
    Press(kNext);
    EXPECT_TRUE(WaitForPage(CWizardMode_Main2::PageExploreFoundFiles));
}

TEST_F(CWizardFlowTest, FinishCountsWhatTheRecoveryWroteAndCancelAsksBeforeExiting)
{
    const struct
    {
        int Recovered, Partial;
        const wchar_t* Shown;
    } cases[] = {{0, 0, L"0"}, {12, 0, L"12"}, {12, 3, L"12 (3 partial)"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.Shown, CWizardMode_Finish::RecoveredText(c.Recovered, c.Partial));

    CVolume* image = AddImage(L"fat_images/fat16_4k.img");
    OpenWizard();
    StartAnalysis(image);
    ASSERT_TRUE(WaitForPage(CWizardMode_Main2::PageExploreFoundFiles));
    g_pComputer->Recovery.Recovered = 7;
    g_pComputer->Recovery.Partial = 2;
    Press(kNext);
    ASSERT_TRUE(WaitForPage(CWizardMode_Main2::PageFinish));
    HWND page = m_Sheet->Finish.m_hWnd;
    EXPECT_EQ(L"7 (2 partial)", Text(::GetDlgItem(page, IDC_WIZ_FINISH_RECOVERED)));
    EXPECT_EQ(std::to_wstring(image->FilesFound + image->ScanFilesFound),
              Text(::GetDlgItem(page, IDC_WIZ_FINISH_FOUND)));
    EXPECT_TRUE(SaveScreenshot(Sheet(), "finish_page"));

    // Finish, Cancel and the close box all ask first; No keeps the program and its sheet.
    for (int how = 0; how < 3; ++how)
    {
        QueueMessageBoxAnswer(IDNO);
        if (how == 0)
            Press(kFinish);
        else if (how == 1)
            Click(::GetDlgItem(Sheet(), IDCANCEL));
        else
            ::SendMessageW(Sheet(), WM_CLOSE, 0, 0);
        PumpIdle();
        EXPECT_TRUE(::IsWindow(Sheet())) << how;
        EXPECT_EQ(CWizardMode_Main2::PageFinish, m_Sheet->CurrentIndex()) << how;
    }
    // "Process Another Drive" goes back to the drive page.
    Click(::GetDlgItem(page, IDC_WIZ_ANOTHER_DRIVE));
    EXPECT_TRUE(WaitForPage(CWizardMode_Main2::PageSelectDisk));
    g_pComputer->Recovery.Recovered = 0;
    g_pComputer->Recovery.Partial = 0;
}

TEST_F(CWizardFlowTest, TheExitOffersToDeleteTheTemporaryCopiesOnlyAfterTheUserAgreedToLeave)
{
    CVolume* image = AddImage(L"fat_images/fat16_4k.img");
    OpenWizard();
    StartAnalysis(image);
    ASSERT_TRUE(WaitForPage(CWizardMode_Main2::PageExploreFoundFiles));
    std::wstring copy = TryOpenFirstFile(image);
    ASSERT_FALSE(copy.empty()) << "Try to Open wrote and recorded one copy";
    ASSERT_TRUE(FileExists(copy));

    // Declined: nothing else is asked and the copy stays.
    QueueMessageBoxAnswer(IDNO);
    Click(::GetDlgItem(Sheet(), IDCANCEL));
    PumpIdle();
    ASSERT_EQ(1u, MessageBoxes.size());
    EXPECT_TRUE(FileExists(copy));
    EXPECT_FALSE(harness::TakeQuit());

    // Agreed: the temporary files' question follows, and Yes deletes the copy before the program ends.
    QueueMessageBoxAnswer(IDYES);
    QueueMessageBoxAnswer(IDYES);
    ::SendMessageW(Sheet(), WM_CLOSE, 0, 0);
    PumpIdle();
    EXPECT_TRUE(harness::TakeQuit());
    ASSERT_EQ(3u, MessageBoxes.size());
    EXPECT_EQ(std::wstring(GetLangString(200)), MessageBoxes[2].Text);
    EXPECT_FALSE(FileExists(copy));
    EXPECT_TRUE(g_pComputer->TryOpenRecovery.GetTemporaryFiles().empty());
    g_pComputer->TryOpenRecovery.Files.RemoveAll();
}

TEST_F(CWizardFlowTest, AnAgreedExitStopsTheRunningScanAndItsCompletionMovesNothing)
{
    CVolume* image = AddImage(L"fat_images/fat32_32k.img");
    OpenWizard();
    StartAnalysis(image);
    m_Sheet->Analysing.Skip();
    ASSERT_TRUE(PumpUntil([&] { return m_Sheet->Analysing.RunningPass() == CWizardMode_Analysing::PassSectorScan; },
                          "the sector scan"));
    // Nothing pumps from here to the exit: the scan of this sparse image may end within a few messages.
    QueueMessageBoxAnswer(IDYES);
    ::SendMessageW(::GetDlgItem(Sheet(), IDCANCEL), BM_CLICK, 0, 0);
    EXPECT_TRUE(m_Sheet->Exiting);
    EXPECT_EQ(VOL_STATUS_READY, image->Status) << "the scan was told to stop";
    EXPECT_EQ(0, g_pApp->ScanRunning);
    PumpIdle();
    EXPECT_TRUE(harness::TakeQuit());
    EXPECT_TRUE(PumpUntil([&] { return !image->IsSectorScanBusy() && !IsThreadRunning(image->WorkThread); },
                          "the scan's threads to end"));
    // What the scan still posted, and a late notice, move the wizard nowhere while the loop winds down.
    ::SendMessageW(Sheet(), WM_SECTOR_SCAN_DONE, (WPARAM)image, 0);
    PumpIdle();
    EXPECT_EQ(CWizardMode_Main2::PageAnalysing, m_Sheet->CurrentIndex());
}

TEST_F(CWizardFlowTest, ExitInTheDriveTreesDiskMenuAsksAsTheSheetsOwnExitDoes)
{
    HostSettings()->Mode = ID_MODE_WIZARD4;
    CVolume* image = AddImage(L"fat_images/fat16_4k.img");
    OpenWizard();
    SelectDrive(image);
    CFilesTreeView& tree = m_Sheet->SelectDisk.View.Tree;
    HTREEITEM node = tree.FindVolumeNode(image);
    ASSERT_TRUE(node != nullptr);
    RECT rc = {};
    memcpy(&rc, &node, sizeof(node));
    ASSERT_TRUE(::SendMessageW(tree.m_hWnd, TVM_GETITEMRECT, TRUE, (LPARAM)&rc));
    LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    QueuePopupMenuChoice(ID_APP_EXIT);
    QueueMessageBoxAnswer(IDNO);
    ::PostMessageW(tree.m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, at);
    ::PostMessageW(tree.m_hWnd, WM_RBUTTONUP, 0, at);
    PumpIdle();
    ASSERT_EQ(1u, PopupMenus.size());
    ASSERT_EQ(1u, MessageBoxes.size()) << "the exit's question";
    EXPECT_EQ(GetLangString(158), MessageBoxes[0].Text);
    EXPECT_TRUE(::IsWindow(Sheet()));
    EXPECT_EQ(CWizardMode_Main2::PageSelectDisk, m_Sheet->CurrentIndex());
}

// Benchmark, run by bench/wizard_stop.sh and never by CI: Skip in the middle of the file-system pass and Stop in the
// middle of the sector scan, on a drive whose reads take 400 ms each; prints the window thread's longest stall from
// each click until its pass has ended. Nothing here is compared with a limit.
TEST_F(CWizardFlowTest, DISABLED_SkipAndStopInThePassesBenchmark)
{
    CVolume* image = AddImage(L"fat_images/fat32_32k.img");
    OpenWizard();
    CSlowDrive drive(400);
    StartAnalysis(image);
    const struct
    {
        CWizardMode_Analysing::Pass Pass;
        int Button;
        const char* What;
    } clicks[] = {{CWizardMode_Analysing::PassFileSystem, IDC_WIZ_SKIP, "Skip during the file-system pass"},
                  {CWizardMode_Analysing::PassSectorScan, IDC_WIZ_STOP, "Stop during the sector scan"}};
    for (const auto& c : clicks)
    {
        ASSERT_TRUE(PumpUntil([&] { return m_Sheet->Analysing.RunningPass() == c.Pass || !m_Sheet->Analysing.IsBusy(); },
                              "the pass"));
        ULONGLONG started = ::GetTickCount64();
        PumpUntil([&] { return ::GetTickCount64() - started > 300 || m_Sheet->Analysing.RunningPass() != c.Pass; },
                  "a moment of the pass");
        bool running = m_Sheet->Analysing.RunningPass() == c.Pass;
        HWND button = m_Sheet->Analysing.GetDlgItem(c.Button);
        QueueMessageBoxAnswer(IDYES);
        double click = harness::MillisecondsOf([&] { ::SendMessageW(button, BM_CLICK, 0, 0); });
        double longest = 0;
        EXPECT_TRUE(harness::PumpUntilMeasured([&] {
            return m_Sheet->Analysing.RunningPass() != c.Pass &&
                   (c.Pass != CWizardMode_Analysing::PassSectorScan || !m_Sheet->Analysing.IsBusy());
        }, "the pass's end", &longest));
        printf("LINE four-step wizard, %s%s: click %.0f ms, longest stall until it ended %.0f ms (goal 100 ms)\n", c.What,
               running ? "" : " (it had ended before the click)", click, longest > click ? longest : click);
    }
}
}
