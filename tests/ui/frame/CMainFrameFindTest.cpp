// The explorer frame's find pane as a user meets it: a FAT16 fixture analysed by the engine, one file found by its
// name, that result picked and the file commands run through the frame; and Exit chosen in the tree's drive menu.
#include <gtest/gtest.h>
#include "tests/ui/frame/FrameTestUtil.h"
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "TestUtil.h"
#include "app/CApp.h"
#include "engine/base/EngineHost.h"
#include "engine/recovery/CRecovery.h"

using namespace frame_test;
using namespace explore_test;

namespace
{
// The frame over the test computer, which the engine also takes for the program's while a test runs (the analysis
// reports to it), with the dialogs of the file commands as fakes that record what they were given.
class CMainFrameFindTest : public CMainFrameTest
{
protected:
    void SetUp() override
    {
        CMainFrameTest::SetUp();
        m_AllSettings.reset(new dialogtest::CSavedSettings());
        m_SavedComputer = g_pComputer;
        g_pComputer = Test->Computer;
        Fakes.Recover = [this](HWND view, CFoundItem* item, CVolume*) {
            RecoverItem = item;
            ::PostMessageW(view, WM_START_RECOVERY, 0, 0);
            return (INT_PTR)IDOK;
        };
        Fakes.RecoveryProgress = [this](HWND, CRecovery* job, bool) {
            for (int i = 0; i < job->Files.GetCount(); ++i)
                Recovered.push_back(job->Files.GetAt(i));
            RecoveredFrom = job->Volume;
            job->Wait();
            return (INT_PTR)IDOK;
        };
        Fakes.TryOpenWarning = [](HWND) { return (INT_PTR)IDCANCEL; };
        Fakes.Information = [this](HWND, CFoundItem* item, CVolume* volume) {
            InfoItem = item;
            InfoVolume = volume;
            return (INT_PTR)IDOK;
        };
        Fakes.NewSize = [this](HWND, CFoundItem* item, CVolume*, CNewSizeRule*) {
            SizeItem = item;
            return (INT_PTR)IDCANCEL;
        };
    }
    void TearDown() override
    {
        DestroyFrame();
        g_pComputer = m_SavedComputer;
        m_AllSettings.reset();
        CMainFrameTest::TearDown();
    }

    // The fixture as the computer lists an opened image, analysed by the file-system pass alone.
    CVolume* AnalyseImage(const wchar_t* fixture)
    {
        std::wstring path = FixturePath(fixture);
        EXPECT_TRUE(FileExists(path)) << "fixture missing: " << Narrow(path);
        CVolume* volume = Test->AddImage(path.c_str());
        volume->Flags |= FIF_VOLUME;
        volume->Name = (wchar_t*)volume;
        EXPECT_TRUE(volume->OpenDrive()) << Narrow(path);
        volume->QueryImage();
        volume->Analyse_Boot();
        volume->Status = VOL_STATUS_READY;
        HostSettings()->ScanSectorsAfterAnalysis = 0;
        Test->Computer->StartAnalysis(volume);
        EXPECT_TRUE(PumpUntil([&] { return !Test->Computer->IsQueued(volume) && !IsThreadRunning(volume->WorkThread); },
                              "the analysis of the image"));
        return volume;
    }

    CFindInFound& Find() { return Frame->View.Find; }
    HWND Results() { return Find().Results.m_hWnd; }
    HWND BarControl(int id) { return FindControl(Find().Bar(), id); }

    std::unique_ptr<dialogtest::CSavedSettings> m_AllSettings;
    CLocalComputer* m_SavedComputer = nullptr;
    CFoundItem* RecoverItem = nullptr;
    std::vector<CFoundItem*> Recovered;
    CVolume* RecoveredFrom = nullptr;
    CFoundItem* InfoItem = nullptr;
    CVolume* InfoVolume = nullptr;
    CFoundItem* SizeItem = nullptr;
};

TEST_F(CMainFrameFindTest, TheOneFileFoundAndPickedIsWhatTheFileCommandsActOn)
{
    CVolume* image = AnalyseImage(L"fat_images/fat16_4k.img");
    ASSERT_TRUE(image && image->FoundItems);
    dialogtest::CTempFolder target(L"vantrell_frame_find");
    wcscpy(HostSettings()->TargetFolder, target.Path.c_str());
    CreateFrame();
    // A folder of the drive opened in the tree, which keeps the focus: the recovery of the tree's pick would be
    // every file below it.
    HTREEITEM drive = Frame->View.Tree.FindVolumeNode(image);
    ASSERT_TRUE(drive != nullptr);
    HTREEITEM docs = NodeByPath(TreeWindow(), drive, L"Filesystem/docs");
    ASSERT_TRUE(docs != nullptr);
    Select(docs);
    ASSERT_TRUE(harness::GiveFocus(TreeWindow()));
    PumpIdle();
    ASSERT_GT(RowCount(ListWindow()), 1);

    // Find: the file by its name, live files too.
    Command(ID_VIEW_SEARCH);
    ASSERT_TRUE(::IsWindowVisible(Results()));
    ::SetWindowTextW(Find().Bar().NameEdit, L"notes about things.txt");
    Click(BarControl(IDC_FIND_DELETED_ONLY));
    Click(BarControl(IDOK));
    ASSERT_TRUE(PumpUntil([&] { return !Find().IsSearching() && RowCount(Results()) == 1; }, "the one result"));
    EXPECT_TRUE(MessageBoxes.empty());
    EXPECT_EQ(L"Notes about things.txt", CellText(Results(), 0, 0));
    CFoundItem* notes = Find().Results.GetItemAt(0);
    ASSERT_TRUE(notes != nullptr);
    EXPECT_EQ(image, Find().Results.GetVolume()) << "the drive picked in the tree was searched";

    // Nothing picked yet: the file commands wait for a pick among the results, not the tree's folder.
    for (UINT id : {ID_RECOVER, ID_INFORMATION, ID_TRY_TO_OPEN, ID_RESET_SIZE, ID_SET_NEW_SIZE})
        EXPECT_FALSE(Enabled(id)) << id;
    ASSERT_TRUE(harness::GiveFocus(Results()));
    SelectRows(Results(), {0});
    PumpIdle();
    for (UINT id : {ID_RECOVER, ID_INFORMATION, ID_TRY_TO_OPEN, ID_RESET_SIZE, ID_SET_NEW_SIZE})
        EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_TRUE(SaveScreenshot(Frame->m_hWnd, "find_result_picked"));

    Command(ID_INFORMATION);
    EXPECT_EQ(notes, InfoItem);
    EXPECT_EQ(image, InfoVolume);
    Command(ID_SET_NEW_SIZE);
    EXPECT_EQ(notes, SizeItem);
    Command(ID_TRY_TO_OPEN);
    ASSERT_EQ(1, Test->Computer->TryOpenRecovery.Files.GetCount());
    EXPECT_EQ(notes, Test->Computer->TryOpenRecovery.Files.GetAt(0));

    // Recover: that one file, from the searched drive, comes back byte for byte and nothing else is written.
    Command(ID_RECOVER);
    ASSERT_TRUE(PumpUntil([&] { return RecoveredFrom != nullptr; }, "the recovery under its progress dialog"));
    EXPECT_EQ(notes, RecoverItem);
    EXPECT_EQ(std::vector<CFoundItem*>{notes}, Recovered);
    EXPECT_EQ(image, RecoveredFrom);
    std::vector<std::wstring> written = FilesBelow(target.Path);
    ASSERT_EQ(1u, written.size());
    EXPECT_NE(std::wstring::npos, written[0].find(L"Notes about things.txt")) << Narrow(written[0]);
    std::string want = ReadWholeFile(FixturePath(L"fat_images/fat16_4k.icat/11912"));
    ASSERT_EQ(700u, want.size());
    EXPECT_TRUE(want == ReadWholeFile(target.Path + written[0])) << "bytes differ";

    // Enter on the result: its folder in the tree, its row picked in the list.
    ASSERT_TRUE(harness::GiveFocus(Results()));
    PressKey(Results(), VK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(ListWindow()) && RowCount(ListWindow()) > 0; },
                          "the file's folder"));
    EXPECT_EQ(L"sub1", NodeText(TreeWindow(), Frame->View.Tree.GetSelectedItem()));
    int row = (int)::SendMessageW(ListWindow(), LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
    EXPECT_EQ(L"Notes about things.txt", CellText(ListWindow(), row, 0));
    // Find again: the pane comes back at the first press, with its result.
    Command(ID_VIEW_SEARCH);
    EXPECT_TRUE(::IsWindowVisible(Results()));
    EXPECT_EQ(1, RowCount(Results()));
}

TEST_F(CMainFrameFindTest, ExitInTheTreesDriveMenuAsksAsTheFramesOwnExitDoes)
{
    CreateFrame();
    HTREEITEM drive = Node(L"Test disk 0/C: (SYSTEM)");
    ASSERT_TRUE(drive != nullptr);
    Select(drive);
    RECT rc = {};
    memcpy(&rc, &drive, sizeof(drive));
    ASSERT_TRUE(::SendMessageW(TreeWindow(), TVM_GETITEMRECT, TRUE, (LPARAM)&rc));
    LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    QueuePopupMenuChoice(ID_APP_EXIT);
    QueueMessageBoxAnswer(IDNO);
    ::PostMessageW(TreeWindow(), WM_RBUTTONDOWN, MK_RBUTTON, at);
    ::PostMessageW(TreeWindow(), WM_RBUTTONUP, 0, at);
    PumpIdle();
    ASSERT_EQ(1u, PopupMenus.size());
    ASSERT_EQ(1u, MessageBoxes.size()) << "the exit's question";
    EXPECT_EQ(L"Are you sure you want to exit the application?", MessageBoxes[0].Text);
    EXPECT_TRUE(::IsWindow(Frame->m_hWnd)) << "No keeps the program";
}
}
