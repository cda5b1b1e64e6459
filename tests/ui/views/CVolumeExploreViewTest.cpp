// The explore view hosted in a window: panes, collecting the selection, the commands through the dialog seam,
// keys, engine notices, the view outliving a rebuilt volume list and an emptied store, and the find pane's
// results as a selection of the drive searched.
#include <gtest/gtest.h>
#include "tests/ui/views/ExploreTestUtil.h"
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "TestUtil.h"
#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "engine/device/CVolumesList.h"
#include "engine/recovery/CRecovery.h"
#include "ui/dialogs/CProbableFileSizeDlg.h"
#include "ui/dialogs/CRecoveryProgressDlg.h"
#include "engine/base/CLanguages.h"
#include "engine/base/StringIds.h"
#include <dbt.h>
#include <algorithm>
#include <set>

using namespace explore_test;

namespace
{
class CVolumeExploreViewTest : public CExploreViewTest
{
protected:
    HTREEITEM Node(const wchar_t* path) { return path[0] ? NodeByPath(TreeWindow(), ComputerNode(), path) : ComputerNode(); }

    // Shows C:\ with the list focused and the named rows selected.
    void SelectRootRows(const std::vector<std::wstring>& names)
    {
        ASSERT_TRUE(ShowFolder(L"Test disk 0/C: (SYSTEM)/Filesystem") != nullptr);
        HWND list = ListWindow();
        std::vector<int> rows;
        for (const std::wstring& name : names)
            rows.push_back(RowByName(list, name));
        ASSERT_TRUE(harness::GiveFocus(list));
        SelectRows(list, rows);
        PumpIdle();
    }

    std::set<CFoundItem*> Collected(CVolume** volume = nullptr)
    {
        CFoundItemArray items;
        View->CollectSelection(items, volume);
        std::set<CFoundItem*> set;
        for (int i = 0; i < items.GetCount(); ++i)
            set.insert(items.GetAt(i));
        EXPECT_EQ((size_t)items.GetCount(), set.size()) << "no item twice";
        return set;
    }

    int Command(UINT id)
    {
        ::SendMessageW(View->m_hWnd, WM_COMMAND, id, 0);
        PumpIdle();
        return 0;
    }

    void RegisterAllDialogs()
    {
        Fakes.Recover = [this](HWND view, CFoundItem* item, CVolume* source) {
            Calls.push_back("Recover");
            RecoverItem = item;
            RecoverSource = source;
            ::PostMessageW(view, WM_START_RECOVERY, 0, 0);
            return (INT_PTR)IDOK;
        };
        Fakes.RecoveryProgress = [this](HWND, CRecovery* job, bool closeWhenDone) {
            Calls.push_back(closeWhenDone ? "Progress(close)" : "Progress");
            ProgressJob = job;
            for (int i = 0; i < job->Files.GetCount(); ++i)
                ProgressFiles.insert(job->Files.GetAt(i));
            ProgressVolume = job->Volume;
            job->Wait();
            return (INT_PTR)IDOK;
        };
        Fakes.TryOpenWarning = [this](HWND) {
            Calls.push_back("TryOpenWarning");
            return WarningAnswer;
        };
        Fakes.Information = [this](HWND, CFoundItem* item, CVolume* volume) {
            Calls.push_back("Information");
            InfoItem = item;
            InfoVolume = volume;
            return (INT_PTR)IDOK;
        };
        Fakes.NewSize = [this](HWND, CFoundItem* item, CVolume*, CNewSizeRule* rule) {
            Calls.push_back("NewSize");
            SizeItem = item;
            *rule = NewSizeRule;
            return NewSizeAnswer;
        };
        Fakes.CreateDriveImage = [this](HWND, CVolume* volume, std::wstring* path) {
            Calls.push_back("CreateDriveImage");
            ImageVolume = volume;
            *path = ImageAnswer;
            return !ImageAnswer.empty();
        };
        Fakes.DriveProperties = [this](HWND, CVolume* volume) {
            Calls.push_back("DriveProperties");
            PropertiesVolume = volume;
            return (INT_PTR)IDOK;
        };
    }

    std::vector<std::string> Calls;
    CFoundItem* RecoverItem = nullptr;
    CVolume* RecoverSource = nullptr;
    CRecovery* ProgressJob = nullptr;
    std::set<CFoundItem*> ProgressFiles;
    CVolume* ProgressVolume = nullptr;
    INT_PTR WarningAnswer = IDCANCEL;
    CFoundItem* InfoItem = nullptr;
    CVolume* InfoVolume = nullptr;
    CFoundItem* SizeItem = nullptr;
    INT_PTR NewSizeAnswer = IDOK;
    CNewSizeRule NewSizeRule = {CProbableFileSizeDlg::RuleCustom, 4096, 2};
    CVolume* ImageVolume = nullptr;
    std::wstring ImageAnswer;
    CVolume* PropertiesVolume = nullptr;
};

// --- panes -------------------------------------------------------------------------------------------------

TEST_F(CVolumeExploreViewTest, EachKindOfNodeShowsItsPane)
{
    const struct
    {
        const wchar_t* Path;
        int Pane;
        bool Current;       // CurrentItem set
        CVolume** Selected;  // SelectedVolume afterwards (null: unchanged)
    } cases[] = {
        {L"", CVolumeExploreView::PaneComputer, false, nullptr},
        {L"Test disk 0", CVolumeExploreView::PanePhysicalDrive, false, &Disk},
        {L"Test disk 0/C: (SYSTEM)", CVolumeExploreView::PaneLogicalDrive, false, &System},
        {L"Test disk 0/Volume at: 1048576", CVolumeExploreView::PaneLogicalDrive, false, &Found},
        {L"E:", CVolumeExploreView::PaneLogicalDrive, false, &Data},
        {L"card.dsk", CVolumeExploreView::PaneLogicalDrive, false, &Image},
        {L"Test disk 0/C: (SYSTEM)/Filesystem/docs", CVolumeExploreView::PaneFolder, true, &System},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Narrow(c.Path));
        CVolume* before = Test->Computer->SelectedVolume;
        Select(Node(c.Path));
        EXPECT_EQ(c.Pane, View->CurrentPane);
        EXPECT_EQ(c.Current, View->GetCurrentItem() != nullptr);
        EXPECT_EQ(c.Selected ? *c.Selected : before, Test->Computer->SelectedVolume);
        HWND right = View->Splitter.GetSplitterPane(SPLIT_PANE_RIGHT);
        HWND expected = c.Pane == CVolumeExploreView::PaneComputer  ? View->ComputerPage.m_hWnd
                        : c.Pane == CVolumeExploreView::PaneFolder ? View->List.m_hWnd
                                                                   : View->Info.m_hWnd;
        EXPECT_EQ(expected, right);
        EXPECT_TRUE(::IsWindowVisible(right));
        EXPECT_EQ(View->Tree.m_hWnd, View->Splitter.GetSplitterPane(SPLIT_PANE_LEFT));
        if (c.Pane == CVolumeExploreView::PaneLogicalDrive && c.Selected == &System)
        {
            EXPECT_GT(ListView_GetItemCount(View->Info.m_hWnd), 0) << "the volume's information is listed";
            EXPECT_TRUE(SaveScreenshot(Host->Window, "volume"));
        }
    }
    // Every selection was reported to the host.
    EXPECT_GE(Host->Count(WM_TREE_SELECTION), 7);
    EXPECT_EQ((LPARAM)Docs, Host->Notices.back().lParam);
}

TEST_F(CVolumeExploreViewTest, TheFindPaneAndThePreviousPaneComeAndGo)
{
    Select(Node(L"Test disk 0/C: (SYSTEM)/Filesystem"));
    View->ShowPane(CVolumeExploreView::PaneFind, 0);
    EXPECT_EQ(CVolumeExploreView::PaneFind, View->CurrentPane);
    EXPECT_EQ(View->Find.Pane().m_hWnd, View->Splitter.GetSplitterPane(SPLIT_PANE_LEFT));
    EXPECT_EQ(View->Find.Results.m_hWnd, View->Splitter.GetSplitterPane(SPLIT_PANE_RIGHT));
    EXPECT_FALSE(::IsWindowVisible(View->Tree.m_hWnd));
    EXPECT_TRUE(::IsWindowVisible(View->Find.Bar().m_hWnd)) << "the search bar is in the pane";
    EXPECT_TRUE(View->IsCommandEnabled(ID_VIEW_SEARCH));
    EXPECT_TRUE(View->UIGetState(ID_VIEW_SEARCH) & UPDUI_CHECKED);
    // Backspace does nothing while the find pane is shown.
    PressKey(ListWindow(), VK_BACK);
    EXPECT_EQ(CVolumeExploreView::PaneFind, View->CurrentPane);
    EXPECT_TRUE(SaveScreenshot(Host->Window));
    ::SendMessageW(View->m_hWnd, WM_FIND_RESET, 0, 0);
    EXPECT_EQ(CVolumeExploreView::PaneFolder, View->CurrentPane);
    EXPECT_EQ(View->Tree.m_hWnd, View->Splitter.GetSplitterPane(SPLIT_PANE_LEFT));
    for (int none : {6, 7, 9, -1})
    {
        View->ShowPane(none, 1);
        EXPECT_EQ(CVolumeExploreView::PaneFolder, View->CurrentPane) << none;
    }
    View->ShowPane(CVolumeExploreView::PaneComputer, 0);
    View->ShowPane(0, 0);
    EXPECT_EQ(CVolumeExploreView::PaneFolder, View->CurrentPane) << "pane 0 is the previous pane";
}

TEST_F(CVolumeExploreViewTest, TheViewFillsItsPlaceholderAndFollowsItsSize)
{
    RECT placeholder;
    ::GetClientRect(Host->Placeholder, &placeholder);
    EXPECT_TRUE(harness::SameRect(placeholder, harness::RectInParent(View->m_hWnd)));
    ::SetWindowPos(Host->Window, nullptr, 0, 0, 700, 450, SWP_NOMOVE | SWP_NOZORDER);
    PumpIdle();
    ::GetClientRect(Host->Placeholder, &placeholder);
    EXPECT_TRUE(harness::SameRect(placeholder, harness::RectInParent(View->m_hWnd)));
    EXPECT_TRUE(harness::SameRect(harness::ClientRect(View->m_hWnd), harness::RectInParent(View->Splitter)));
    EXPECT_EQ(200, View->Splitter.GetSplitterPos());
    ::SendMessageW(View->m_hWnd, WM_LAYOUT_PANES, 0, 0);
    EXPECT_EQ(250, View->Splitter.GetSplitterPos());
}

// --- collecting the selection ---------------------------------------------------------------------------------

TEST_F(CVolumeExploreViewTest, TheSelectionIsCollectedFromTheControlThatHadTheFocus)
{
    // Rows of the list: a folder gives every file below it and itself, sub-folders give no entry of their own.
    SelectRootRows({L"docs", L"readme.txt"});
    CVolume* from = nullptr;
    std::set<CFoundItem*> rows = {DocsA, Deep, Docs, ReadMe};
    EXPECT_EQ(rows, Collected(&from));
    EXPECT_EQ(System, from);

    // The tree: the files below the selected folder, not the folder.
    HTREEITEM docs = Node(L"Test disk 0/C: (SYSTEM)/Filesystem/docs");
    Select(docs);
    ASSERT_TRUE(harness::GiveFocus(TreeWindow()));
    PumpIdle();
    EXPECT_EQ(TreeWindow(), View->GetFocusedControl());
    std::set<CFoundItem*> below = {DocsA, Deep};
    EXPECT_EQ(below, Collected());
    // A volume node gives nothing.
    Select(Node(L"Test disk 0/C: (SYSTEM)"));
    EXPECT_TRUE(Collected().empty());
}

TEST_F(CVolumeExploreViewTest, TheSelectionComesFromTheShownVolumeWhateverIsUnderAnalysis)
{
    SelectRootRows({L"gone.txt"});
    Test->Computer->CurrentVolume = Data;
    CVolume* from = nullptr;
    std::set<CFoundItem*> gone = {Gone};
    EXPECT_EQ(gone, Collected(&from));
    EXPECT_EQ(System, from);
}

TEST_F(CVolumeExploreViewTest, FoldersThatNameEachOtherAsParentsAreWalkedOnce)
{
    // A broken disk: a sub-folder of docs/sub whose id is that of docs, and docs/sub again below it.
    Test->AddFolder(System, 10, 30, L"loop");
    SelectRootRows({L"docs"});
    std::set<CFoundItem*> collected = Collected();
    EXPECT_TRUE(collected.count(DocsA) && collected.count(Deep) && collected.count(Docs));
}

// --- commands and the dialog seam --------------------------------------------------------------------------------

TEST_F(CVolumeExploreViewTest, CommandsWhoseDialogsAreNotRegisteredStayDisabledAndDoNothing)
{
    SelectRootRows({L"readme.txt"});
    ASSERT_TRUE(View->GetCurrentItem() != nullptr);
    for (UINT id : {ID_RECOVER, ID_INFORMATION, ID_TRY_TO_OPEN, ID_SET_NEW_SIZE})
        EXPECT_FALSE(View->IsCommandEnabled(id)) << id;
    EXPECT_TRUE(View->IsCommandEnabled(ID_RESET_SIZE)) << "needs no dialog";
    for (UINT id : {ID_RECOVER, ID_INFORMATION, ID_TRY_TO_OPEN, ID_SET_NEW_SIZE})
        Command(id);
    EXPECT_EQ(0, Test->Computer->Recovery.Files.GetCount());
    EXPECT_EQ(700, ReadMe->Size);
    Select(Node(L"Test disk 0/C: (SYSTEM)"));
    EXPECT_FALSE(View->IsCommandEnabled(ID_CREATE_DRIVE_IMAGE));
    EXPECT_FALSE(View->IsCommandEnabled(ID_DRIVE_PROPERTIES));
    EXPECT_TRUE(View->IsCommandEnabled(ID_START_ANALYZING));
    RegisterAllDialogs();
    EXPECT_TRUE(View->IsCommandEnabled(ID_CREATE_DRIVE_IMAGE));
    EXPECT_TRUE(View->IsCommandEnabled(ID_DRIVE_PROPERTIES));
}

TEST_F(CVolumeExploreViewTest, CommandStatesFollowTheAnalysisAndTheCurrentItem)
{
    RegisterAllDialogs();
    Select(Node(L"Test disk 0/C: (SYSTEM)"));
    EXPECT_FALSE(View->IsCommandEnabled(ID_INFORMATION)) << "a volume node leaves no current item";
    EXPECT_FALSE(View->IsCommandEnabled(ID_RECOVER));
    EXPECT_FALSE(View->IsCommandEnabled(ID_STOP_ANALYZING));
    SelectRootRows({L"readme.txt"});
    EXPECT_TRUE(View->IsCommandEnabled(ID_INFORMATION));
    EXPECT_TRUE(View->IsCommandEnabled(ID_RECOVER));
    EXPECT_TRUE(View->IsCommandEnabled(ID_TRY_TO_OPEN));
    System->Status = VOL_STATUS_FS_ANALYSIS;
    for (UINT id : {ID_START_ANALYZING, ID_LOAD_DRIVE_IMAGE, ID_RESCAN_DRIVES, ID_INFORMATION, ID_RECOVER})
        EXPECT_FALSE(View->IsCommandEnabled(id)) << id;
    EXPECT_TRUE(View->IsCommandEnabled(ID_STOP_ANALYZING));
    System->Status = VOL_STATUS_READY;
}

TEST_F(CVolumeExploreViewTest, RecoverCollectsFromTheShownVolumeAndStartsTheJobUnderTheProgressDialog)
{
    RegisterAllDialogs();
    CSettings* settings = HostSettings();
    ASSERT_TRUE(settings != nullptr);
    std::wstring target = FixtureDir() + L"explore_recovered";
    ::CreateDirectoryW(target.c_str(), nullptr);
    wcsncpy(settings->TargetFolder, target.c_str(), 1000);
    SelectRootRows({L"docs", L"readme.txt"});
    CFoundItem* current = View->GetCurrentItem();
    ASSERT_TRUE(current != nullptr);
    size_t logLines = Test->Computer->Log.GetCount();
    Command(ID_RECOVER);
    ASSERT_TRUE(PumpUntil([&] { return ProgressJob != nullptr; }, "the progress dialog"));
    std::vector<std::string> calls = {"Recover", "Progress"};
    EXPECT_EQ(calls, Calls);
    EXPECT_EQ(current, RecoverItem);
    EXPECT_EQ(&Test->Computer->Recovery, ProgressJob);
    std::set<CFoundItem*> files = {DocsA, Deep, Docs, ReadMe};
    EXPECT_EQ(files, ProgressFiles);
    EXPECT_EQ(System, ProgressVolume);
    std::vector<std::wstring> lines;
    for (size_t i = logLines; i < Test->Computer->Log.GetCount(); ++i)
        lines.push_back(Test->Computer->Log.GetLine(i));
    auto has = [&](const wchar_t* text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::wstring& l) { return l.find(text) != std::wstring::npos; });
    };
    EXPECT_TRUE(has(L"Creating recovery list."));
    EXPECT_TRUE(has(L"Recovery started."));
}

TEST_F(CVolumeExploreViewTest, AnEmptyRecoveryListStartsNothing)
{
    RegisterAllDialogs();
    Select(Node(L"Test disk 0/C: (SYSTEM)"));
    ASSERT_TRUE(harness::GiveFocus(TreeWindow()));
    PumpIdle();
    ::SendMessageW(View->m_hWnd, WM_START_RECOVERY, 0, 0);
    PumpIdle();
    EXPECT_TRUE(Calls.empty());
    EXPECT_EQ(0, Test->Computer->Recovery.Files.GetCount());
}

TEST_F(CVolumeExploreViewTest, TryToOpenAsksFirstUnlessTheSettingsHideTheWarning)
{
    RegisterAllDialogs();
    CSettings* settings = HostSettings();
    int hidden = settings->HideTryOpenWarning;
    const struct
    {
        int Hide;
        INT_PTR Answer;
        std::vector<std::string> Calls;
    } cases[] = {
        {0, IDCANCEL, {"TryOpenWarning"}},
        {0, IDOK, {"TryOpenWarning", "Progress(close)"}},
        {1, IDCANCEL, {"Progress(close)"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Hide * 10 + (int)c.Answer);
        settings->HideTryOpenWarning = c.Hide;
        WarningAnswer = c.Answer;
        Calls.clear();
        ProgressJob = nullptr;
        SelectRootRows({L"zero.dat"});
        Command(ID_TRY_TO_OPEN);
        EXPECT_EQ(c.Calls, Calls);
        if (ProgressJob)
        {
            EXPECT_EQ(&Test->Computer->TryOpenRecovery, ProgressJob);
            EXPECT_EQ(System, ProgressVolume);
        }
    }
    settings->HideTryOpenWarning = hidden;
}

// Try to Open opens one file: of several rows, or of a folder, the first file collected; the job writes no other.
TEST_F(CVolumeExploreViewTest, TryToOpenTakesTheFirstCollectedFileOnly)
{
    RegisterAllDialogs();
    CSettings* settings = HostSettings();
    int hidden = settings->HideTryOpenWarning;
    settings->HideTryOpenWarning = 1;
    const struct
    {
        std::vector<std::wstring> Rows;
        size_t Files;
    } cases[] = {{{L"readme.txt", L"big.bin", L"zero.dat"}, 1}, {{L"docs"}, 1}, {{L"zero.dat"}, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Narrow(c.Rows[0]));
        CFoundItemArray collected;
        SelectRootRows(c.Rows);
        View->CollectSelection(collected);
        ASSERT_GT(collected.GetCount(), 0);
        CFoundItem* first = nullptr;
        for (int i = 0; i < collected.GetCount() && !first; ++i)
            if (!collected.GetAt(i)->IsFolder())
                first = collected.GetAt(i);
        ProgressFiles.clear();
        Command(ID_TRY_TO_OPEN);
        ASSERT_EQ(c.Files, ProgressFiles.size());
        EXPECT_EQ(first, *ProgressFiles.begin());
        EXPECT_EQ(1, Test->Computer->TryOpenRecovery.Files.GetCount());
    }
    settings->HideTryOpenWarning = hidden;
}

// Reset Size forgets a size only where it is a guess (a scan find's, settled again when the find is recovered); a
// size the file system gives stays, or the job could never recover that file. Set New Size sets every item's.
TEST_F(CVolumeExploreViewTest, ResetForgetsOnlyGuessedSizesAndSetNewSizeSetsEveryCollectedItem)
{
    RegisterAllDialogs();
    {
        CFoundItemsLock lock(System->FoundItems);
        ReadMe->Flags |= FIF_SIZE_BY_NEXT | FIF_SCAN_FOUND;   // a scan find sized by the find after it
    }
    HWND list = ListWindow();
    SelectRootRows({L"readme.txt", L"big.bin"});
    std::wstring bigSize = CellText(list, RowByName(list, L"big.bin"), 1);
    Command(ID_RESET_SIZE);
    EXPECT_EQ(L"unknown", CellText(list, RowByName(list, L"readme.txt"), 1));
    EXPECT_EQ(-1, ReadMe->Size);
    EXPECT_EQ(bigSize, CellText(list, RowByName(list, L"big.bin"), 1)) << "its file system gives its size";
    EXPECT_EQ(1073741825, Big->Size);
    EXPECT_EQ(L"0", CellText(list, RowByName(list, L"zero.dat"), 1)) << "not selected";

    NewSizeAnswer = IDCANCEL;
    Command(ID_SET_NEW_SIZE);
    EXPECT_EQ(-1, ReadMe->Size);
    NewSizeAnswer = IDOK;
    Command(ID_SET_NEW_SIZE);
    EXPECT_TRUE(SizeItem == ReadMe || SizeItem == Big);
    EXPECT_EQ(4096, ReadMe->Size);
    EXPECT_EQ(4096, Big->Size);
    EXPECT_EQ(L"4 KB", CellText(list, RowByName(list, L"big.bin"), 1));
}

// "Apply to all" gives each item what the rule gives it, not the first item's size: a custom size larger than
// the room left is cut at each item's own distance to the volume's end.
TEST_F(CVolumeExploreViewTest, TheProbableSizeRuleIsAppliedToEachItemInTurn)
{
    RegisterAllDialogs();
    const int64_t volumeSize = 1 << 20;
    System->Size = volumeSize;
    ReadMe->StartOffset = volumeSize - 1000;
    Big->StartOffset = volumeSize - 3000;
    NewSizeRule = {CProbableFileSizeDlg::RuleCustom, volumeSize, 2};
    SelectRootRows({L"readme.txt", L"big.bin"});
    Command(ID_SET_NEW_SIZE);
    EXPECT_EQ(1000, ReadMe->Size);
    EXPECT_EQ(3000, Big->Size);
    System->Size = 0;
}

TEST_F(CVolumeExploreViewTest, InformationShowsTheLastRowWhoseStateChanged)
{
    RegisterAllDialogs();
    SelectRootRows({L"gone.txt"});
    Command(ID_INFORMATION);
    EXPECT_EQ(Gone, InfoItem);
    EXPECT_EQ(System, InfoVolume);
}

TEST_F(CVolumeExploreViewTest, DriveCommandsActOnTheSelectedVolumeNodeOnly)
{
    RegisterAllDialogs();
    Select(Node(L""));
    Command(ID_DRIVE_PROPERTIES);
    Command(ID_CREATE_DRIVE_IMAGE);
    EXPECT_TRUE(Calls.empty()) << "the computer is no drive";
    Select(Node(L"E:"));
    Command(ID_DRIVE_PROPERTIES);
    EXPECT_EQ(Data, PropertiesVolume);
    ImageAnswer = FixturePath(L"fat_images/fat16_4k.img");
    ASSERT_TRUE(FileExists(ImageAnswer)) << "fixture missing";
    Command(ID_CREATE_DRIVE_IMAGE);
    EXPECT_EQ(Data, ImageVolume);
    HTREEITEM image = ChildByText(TreeWindow(), ComputerNode(), L"fat16_4k.img");
    ASSERT_TRUE(image != nullptr) << "the finished image is opened and shown";
    Test->Volumes.push_back((CVolume*)View->Tree.GetNodeItem(image));

    Host->Notices.clear();
    Select(Node(L"Test disk 0"));
    Command(ID_SELECT_DRIVE);
    EXPECT_EQ(1, Host->Count(WM_COMMAND, ID_SELECT_DRIVE));
    EXPECT_EQ(Disk, Test->Computer->SelectedVolume);
}

TEST_F(CVolumeExploreViewTest, LoadDriveImageOpensTheChosenFileAndSelectsIt)
{
    QueueDialogAnswer(L"");
    Command(ID_LOAD_DRIVE_IMAGE);
    ASSERT_EQ(1u, FileDialogs.size());
    EXPECT_TRUE(FileDialogs[0].Open);
    EXPECT_EQ(L"dsk", FileDialogs[0].DefaultExt);
    EXPECT_TRUE(FileDialogs[0].Flags & OFN_FILEMUSTEXIST);
    std::wstring path = FixturePath(L"fat_images/fat12_4k.img");
    ASSERT_TRUE(FileExists(path)) << "fixture missing";
    QueueDialogAnswer(path);
    Command(ID_LOAD_DRIVE_IMAGE);
    HTREEITEM selected = (HTREEITEM)::SendMessageW(TreeWindow(), TVM_GETNEXTITEM, TVGN_CARET, 0);
    ASSERT_TRUE(selected != nullptr);
    EXPECT_EQ(L"fat12_4k.img", NodeText(TreeWindow(), selected));
    Test->Volumes.push_back((CVolume*)View->Tree.GetNodeItem(selected));
    EXPECT_EQ(CVolumeExploreView::PaneLogicalDrive, View->CurrentPane);
}

// --- keys ------------------------------------------------------------------------------------------------------------

TEST_F(CVolumeExploreViewTest, EnterAndDoubleClicksMoveIntoFoldersAndOpenFiles)
{
    RegisterAllDialogs();
    SelectRootRows({L"docs"});
    PressKey(ListWindow(), VK_RETURN);
    HTREEITEM selected = (HTREEITEM)::SendMessageW(TreeWindow(), TVM_GETNEXTITEM, TVGN_CARET, 0);
    EXPECT_EQ(L"docs", NodeText(TreeWindow(), selected));
    std::vector<std::wstring> inDocs = {L"sub", L"a.txt"};
    EXPECT_EQ(inDocs, ColumnTexts(ListWindow(), 0));
    // A double click on a file row is Try To Open.
    SelectRows(ListWindow(), {1});
    RECT row = {LVIR_LABEL, 0, 0, 0};
    ::SendMessageW(ListWindow(), LVM_GETITEMRECT, 1, (LPARAM)&row);
    ::PostMessageW(ListWindow(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(row.left + 4, (row.top + row.bottom) / 2));
    PumpIdle();
    std::vector<std::string> calls = {"TryOpenWarning"};
    EXPECT_EQ(calls, Calls);
    // Backspace goes up to the parent; at the top it stays.
    PressKey(ListWindow(), VK_BACK);
    selected = (HTREEITEM)::SendMessageW(TreeWindow(), TVM_GETNEXTITEM, TVGN_CARET, 0);
    EXPECT_EQ(L"Filesystem", NodeText(TreeWindow(), selected));
    Select(ComputerNode());
    PressKey(TreeWindow(), VK_BACK);
    EXPECT_EQ(ComputerNode(), (HTREEITEM)::SendMessageW(TreeWindow(), TVM_GETNEXTITEM, TVGN_CARET, 0));
}

// The computer node is open after every way a user has of closing it. A tree control may close it although the view
// refuses the collapse (Wine does, for a user's collapse); the view then opens it again, and nothing keeps it shut.
TEST_F(CVolumeExploreViewTest, TheComputerNodeIsOpenAfterEveryClickOrKeyThatClosesNodes)
{
    auto clickButton = [this](HTREEITEM node) {
        POINT at = {};
        ASSERT_TRUE(PointOnNode(TreeWindow(), node, TVHT_ONITEMBUTTON, &at)) << "the node shows no button";
        ::PostMessageW(TreeWindow(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        ::PostMessageW(TreeWindow(), WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    };
    const struct
    {
        const char* What;
        std::function<void(HTREEITEM)> Close;
    } ways[] = {
        {"double click", [this](HTREEITEM node) { ASSERT_TRUE(DoubleClickNode(TreeWindow(), node)); }},
        {"its button", clickButton},
        {"Left", [this](HTREEITEM) { PressKey(TreeWindow(), VK_LEFT); }},
        {"- of the number pad", [this](HTREEITEM) { PressKey(TreeWindow(), VK_SUBTRACT); }},
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.What);
        // Each way on a tree of its own: one that stayed shut must not hide what the next one does.
        View->RefillTree();
        PumpIdle();
        HTREEITEM computer = ComputerNode();
        Select(computer);
        ASSERT_TRUE(NodeExpanded(TreeWindow(), computer));
        way.Close(computer);
        PumpIdle();
        EXPECT_EQ(computer, ComputerNode()) << "the tree was not refilled";
        EXPECT_TRUE(NodeExpanded(TreeWindow(), computer));
        // Open as the user sees it: the first drive shows right below the computer.
        HTREEITEM below = (HTREEITEM)::SendMessageW(TreeWindow(), TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, (LPARAM)computer);
        EXPECT_EQ(View->Tree.FindVolumeNode(Disk), below);
    }
    EXPECT_TRUE(SaveScreenshot(Host->Window, "computer_open"));
}

// A double click on a drive of any kind chooses it as the drive menu's Select does; the computer, a folder and Enter
// on a drive choose nothing.
TEST_F(CVolumeExploreViewTest, ADoubleClickOnADriveChoosesItAndNothingElseDoes)
{
    const struct
    {
        const char* What;
        CVolume* Volume;     // the drive's node, or
        const wchar_t* Path; // the node at this path
        bool Chosen;
    } cases[] = {
        {"disk", Disk, nullptr, true},
        {"drive", System, nullptr, true},
        {"drive of no disk", Data, nullptr, true},
        {"image", Image, nullptr, true},
        {"found partition", Found, nullptr, true},
        {"folder", nullptr, L"Test disk 0/C: (SYSTEM)/Filesystem/docs", false},
        {"computer", nullptr, L"", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        // A double click also opens or closes the node, so each case looks its node up afresh.
        Select(ComputerNode());
        HTREEITEM node = c.Volume ? View->Tree.FindVolumeNode(c.Volume) : Node(c.Path);
        ASSERT_TRUE(node != nullptr);
        Test->Computer->SelectedVolume = nullptr;
        Host->Notices.clear();
        ASSERT_TRUE(DoubleClickNode(TreeWindow(), node));
        PumpIdle();
        EXPECT_EQ(c.Chosen ? 1 : 0, Host->Count(WM_COMMAND, ID_SELECT_DRIVE));
        if (c.Chosen)
        {
            EXPECT_EQ(c.Volume, Test->Computer->SelectedVolume);
            EXPECT_EQ(View->Tree.FindVolumeNode(c.Volume),
                      (HTREEITEM)::SendMessageW(TreeWindow(), TVM_GETNEXTITEM, TVGN_CARET, 0));
        }
    }
    Select(View->Tree.FindVolumeNode(Image));
    Host->Notices.clear();
    PressKey(TreeWindow(), VK_RETURN);
    EXPECT_EQ(0, Host->Count(WM_COMMAND, ID_SELECT_DRIVE)) << "Enter on a drive";
}

TEST_F(CVolumeExploreViewTest, GoingToAFoundFileOpensItsFolderAndSelectsItsRow)
{
    View->GoToFoundFile(Deep, System);
    PumpIdle();
    HTREEITEM selected = (HTREEITEM)::SendMessageW(TreeWindow(), TVM_GETNEXTITEM, TVGN_CARET, 0);
    EXPECT_EQ(L"sub", NodeText(TreeWindow(), selected));
    int row = (int)::SendMessageW(ListWindow(), LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
    EXPECT_EQ(L"deep.bin", CellText(ListWindow(), row, 0));
}

// --- engine notices --------------------------------------------------------------------------------------------------

TEST_F(CVolumeExploreViewTest, NoticesOfAddedItemsAreAppliedAtTheNextTick)
{
    HTREEITEM docs = ShowFolder(L"Test disk 0/C: (SYSTEM)/Filesystem/docs");
    ::SendMessageW(TreeWindow(), TVM_EXPAND, TVE_EXPAND, (LPARAM)docs);
    PumpIdle();
    View->Tree.RefillPending = 0;
    // A burst of notices, as a walk posts them; the store holds what they name.
    const int files = 500;
    for (int i = 0; i < files; ++i)
    {
        wchar_t name[32];
        swprintf(name, 32, L"new %03d.txt", i);
        CFoundItem* item = Test->AddFile(System, 5000 + i, 10, name, 1, i == 7);
        ::PostMessageW(View->m_hWnd, WM_FOUND_ITEM_CHANGED, (WPARAM)item, FIC_ADDED);
    }
    CFoundItem* folder = Test->AddFolder(System, 6000, 10, L"new folder");
    ::PostMessageW(View->m_hWnd, WM_FOUND_ITEM_CHANGED, (WPARAM)folder, FIC_ADDED);
    ::PostMessageW(View->m_hWnd, WM_FOUND_ITEM_CHANGED, 0, FIC_ADDED);
    ASSERT_TRUE(PumpUntil([&] { return RowCount(ListWindow()) == files + 3; }, "the new rows"));
    std::vector<std::wstring> folders = {L"new folder", L"sub"};
    EXPECT_EQ(folders, ChildTexts(TreeWindow(), docs));
    EXPECT_TRUE(Docs->Flags & FIF_CONTAINS_DELETED) << "a deleted file marks its folders";
    EXPECT_EQ(5, NodeImage(TreeWindow(), docs)) << "open folder holding deleted items";
}

HWND g_NoticeTarget = nullptr;
void PostNotice(void*, CFoundItem* item, int code)
{
    ::PostMessageW(g_NoticeTarget, WM_FOUND_ITEM_CHANGED, (WPARAM)item, code);
}

TEST_F(CVolumeExploreViewTest, WhatTheStoreAddedIsShownEvenWhenItDroppedTheNotices)
{
    HTREEITEM docs = ShowFolder(L"Test disk 0/C: (SYSTEM)/Filesystem/docs");
    ::SendMessageW(TreeWindow(), TVM_EXPAND, TVE_EXPAND, (LPARAM)docs);
    PumpIdle();
    View->Tree.RefillPending = 0;
    // The store's own notices, capped at a handful a second as a walk's are at 2,000: the first round's first
    // three come, the rest (and the second round's, within the same second) are dropped.
    g_NoticeTarget = View->m_hWnd;
    CFoundItems* store = System->FoundItems;
    store->NotificationsPerSecond = 3;
    store->SetSink(PostNotice, nullptr);
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        int before = RowCount(ListWindow());
        for (int i = 0; i < 200; ++i)
        {
            wchar_t name[32];
            swprintf(name, 32, L"walked %d-%03d.txt", round, i);
            Test->AddFile(System, 8000 + round * 1000 + i, 10, name, 1, i == 150);
        }
        Test->AddFolder(System, 8999 + round * 1000, 10, round ? L"folder b" : L"folder a");
        EXPECT_GT(store->GetDroppedNotifications(), 0u);
        ASSERT_TRUE(PumpUntil([&] { return RowCount(ListWindow()) == before + 201; }, "every row the walk added"));
    }
    std::vector<std::wstring> folders = {L"folder a", L"folder b", L"sub"};
    EXPECT_EQ(folders, ChildTexts(TreeWindow(), docs));
    EXPECT_TRUE(Docs->Flags & FIF_CONTAINS_DELETED) << "a deleted file whose notice was dropped marks its folders";
    store->SetSink(nullptr, nullptr);
    store->NotificationsPerSecond = 0;
}

TEST_F(CVolumeExploreViewTest, TheFirstAddedItemAfterAClearRefillsTheTree)
{
    View->Tree.RefillPending = 1;
    CFoundItem* item = Test->AddFile(System, 7000, 0, L"late.txt", 1);
    ::PostMessageW(View->m_hWnd, WM_FOUND_ITEM_CHANGED, (WPARAM)item, FIC_ADDED);
    ASSERT_TRUE(PumpUntil([&] { return View->Tree.RefillPending == 0; }, "the refill"));
}

TEST_F(CVolumeExploreViewTest, DeviceChangesForwardedByTheMainWindowReachTheVolumeList)
{
    DEV_BROADCAST_VOLUME change = {};
    change.dbcv_size = sizeof(change);
    change.dbcv_devicetype = DBT_DEVTYP_VOLUME;
    change.dbcv_unitmask = 1u << ('C' - 'A');
    View->OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, (LPARAM)&change);
    EXPECT_EQ(VOL_STATUS_NOT_READY, System->Status);
    ::SendMessageW(View->m_hWnd, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, (LPARAM)&change);
    EXPECT_EQ(VOL_STATUS_READY, System->Status);
}

// --- what the view holds when the engine drops it ----------------------------------------------------------------------

// Freed records are filled with a pattern and kept mapped, so that a view reading one reads garbage pointers.
BOOL(WINAPI* g_RealFree)(HANDLE, DWORD, LPVOID) = nullptr;
BOOL WINAPI PoisonFree(HANDLE heap, DWORD, LPVOID block)
{
    if (block)
        memset(block, 0xDD, ::HeapSize(heap, 0, block));
    return TRUE;
}

TEST_F(CVolumeExploreViewTest, AStoreEmptiedTwiceWhileShownIsDroppedBeforeItsRecordsGo)
{
    HTREEITEM docs = ShowFolder(L"Test disk 0/C: (SYSTEM)/Filesystem/docs");
    ::SendMessageW(TreeWindow(), TVM_EXPAND, TVE_EXPAND, (LPARAM)docs);
    SelectRows(ListWindow(), {0});
    PumpIdle();
    ASSERT_TRUE(View->GetCurrentItem() != nullptr);
    g_RealFree = g_pfnFoundItemHeapFree;
    g_pfnFoundItemHeapFree = PoisonFree;
    // A new analysis empties the store; the view finds out at its next tick.
    System->FoundItems->RemoveAll(System);
    ASSERT_TRUE(PumpUntil([&] { return View->List.GetFolder() == nullptr && View->GetCurrentItem() == nullptr; },
                          "the view dropping what it held"));
    EXPECT_EQ(0, RowCount(ListWindow()));
    // The next emptying frees the records of the first: nothing of the view may read them.
    System->FoundItems->RemoveAll(System);
    ::RedrawWindow(Host->Window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    for (HTREEITEM node : View->Tree.NodesForIds(nullptr))
        NodeText(TreeWindow(), node);
    PumpIdle();
    View->UpdateCommandUI();
    g_pfnFoundItemHeapFree = g_RealFree;
    HTREEITEM system = Node(L"Test disk 0/C: (SYSTEM)");
    std::vector<std::wstring> roots = {L"Filesystem"};
    EXPECT_EQ(roots, ChildTexts(TreeWindow(), system)) << "the tree was built again";
}

// The volume list's enumeration finds no drives at all.
bool NoDevice(const wchar_t*)
{
    return false;
}
DWORD WINAPI NoLetters()
{
    return 0;
}

TEST_F(CVolumeExploreViewTest, AVolumeListRebuiltWhileShownKeepsTheShownVolumesUntilTheViewLetsGo)
{
    ShowFolder(L"Test disk 0/C: (SYSTEM)/Filesystem/docs");
    auto savedProbe = g_pfnProbeDevice;
    auto savedLetters = g_pfnGetLogicalDrives;
    bool savedQueries = g_VolumesListStartQueries;
    DWORD savedWait = g_VolumesListQueryWait, savedPause = g_VolumesListSettlePause;
    g_pfnProbeDevice = NoDevice;
    g_pfnGetLogicalDrives = NoLetters;
    g_VolumesListStartQueries = false;
    g_VolumesListQueryWait = 0;
    g_VolumesListSettlePause = 0;
    Test->Computer->SelectedVolume = nullptr;
    Test->Computer->CurrentVolume = nullptr;
    CVolumesList& list = Test->Computer->VolumesList;
    // Twice: the first rebuild retires the drives, the second would free an idle generation.
    list.Refresh(0);
    list.Refresh(0);
    EXPECT_GT(list.GetRetiredCount(), 0) << "the shown volumes are kept";
    ::RedrawWindow(Host->Window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_EQ(L"C: (SYSTEM)", NodeText(TreeWindow(), Node(L"Test disk 0/C: (SYSTEM)")));
    EXPECT_EQ(L"a.txt", CellText(ListWindow(), 1, 0));
    // Refilled, the tree shows what the list holds now; the list still shows its folder.
    View->RefillTree();
    std::vector<std::wstring> top = {L"card.dsk"};
    EXPECT_EQ(top, ChildTexts(TreeWindow(), ComputerNode()));
    EXPECT_EQ(L"a.txt", CellText(ListWindow(), 1, 0));
    // Once the list moves on, nothing holds the dropped volumes and the next rebuild frees them.
    Select(ComputerNode());
    Select(Node(L"card.dsk"));
    View->List.SetFolder(nullptr, nullptr);
    list.Refresh(0);
    EXPECT_EQ(0, list.GetRetiredCount());
    for (CVolume* dropped : {Disk, System, Data, Found})
        Test->Volumes.erase(std::remove(Test->Volumes.begin(), Test->Volumes.end(), dropped), Test->Volumes.end());
    Disk = System = Data = Found = nullptr;
    g_pfnProbeDevice = savedProbe;
    g_pfnGetLogicalDrives = savedLetters;
    g_VolumesListStartQueries = savedQueries;
    g_VolumesListQueryWait = savedWait;
    g_VolumesListSettlePause = savedPause;
}

TEST_F(CVolumeExploreViewTest, TheViewShowingAFolderAsAUserSeesIt)
{
    HTREEITEM docs = ShowFolder(L"Test disk 0/C: (SYSTEM)/Filesystem/docs");
    ::SendMessageW(TreeWindow(), TVM_EXPAND, TVE_EXPAND, (LPARAM)docs);
    Select(Node(L"Test disk 0/C: (SYSTEM)/Filesystem"));
    SelectRows(ListWindow(), {2, 4});
    PumpIdle();
    EXPECT_TRUE(SaveScreenshot(Host->Window));
}

// --- starting the recovery jobs --------------------------------------------------------------------------

// The files shown come from C: while E: is the drive under analysis: the recover dialog checks the target
// against C:.
TEST_F(CVolumeExploreViewTest, TheRecoverDialogIsToldTheDriveTheSelectedFilesComeFrom)
{
    RegisterAllDialogs();
    SelectRootRows({L"readme.txt"});
    Test->Computer->CurrentVolume = Data;
    Command(ID_RECOVER);
    ASSERT_TRUE(PumpUntil([&] { return ProgressJob != nullptr; }, "the recovery started"));
    EXPECT_EQ("Recover", Calls[0]);
    EXPECT_EQ(System, RecoverSource);
    Test->Computer->CurrentVolume = System;
}

// Recover on a folder of the tree asks the dialog at once: the drive its files come from is the node's, and the
// files are collected by the job that starts after the dialog, not walked here first (a big folder's walk would
// hold the window, and waits for every analysis thread that holds the store).
TEST_F(CVolumeExploreViewTest, RecoverOnATreeFolderAsksTheDialogWithoutWalkingTheFolder)
{
    RegisterAllDialogs();
    ASSERT_TRUE(ShowFolder(L"Test disk 0/C: (SYSTEM)/Filesystem/docs") != nullptr);
    ASSERT_TRUE(harness::GiveFocus(TreeWindow()));
    PumpIdle();
    ASSERT_EQ(TreeWindow(), View->GetFocusedControl());
    CStoreLockHolder holder(System->FoundItems);
    Fakes.Recover = [&](HWND, CFoundItem*, CVolume* source) {
        Calls.push_back("Recover");
        RecoverSource = source;
        ::SetEvent(holder.LetGo);
        return (INT_PTR)IDCANCEL;
    };
    ASSERT_TRUE(holder.WaitUntilTaken());
    ::SendMessageW(View->m_hWnd, WM_COMMAND, ID_RECOVER, 0);
    holder.Release();
    EXPECT_TRUE(holder.Told) << "Recover waited for the store's lock before its dialog";
    EXPECT_EQ(std::vector<std::string>{"Recover"}, Calls);
    EXPECT_EQ(System, RecoverSource);
}

// A thread standing for a job that is still stopping: it ends once the view's thread answers a message it sends
// (so a view that waits must answer sent messages meanwhile), or, with a release event, once that is set.
struct CStoppingJob
{
    HWND Answerer = nullptr;
    HANDLE Release = nullptr;

    static DWORD WINAPI Run(LPVOID param)
    {
        CStoppingJob* self = (CStoppingJob*)param;
        if (self->Release)
        {
            ::WaitForSingleObject(self->Release, harness::kWatchdogMs);
            return 0;
        }
        DWORD_PTR answer = 0;
        ::SendMessageTimeoutW(self->Answerer, WM_NULL, 0, 0, SMTO_NORMAL, harness::kWatchdogMs, &answer);
        return 0;
    }
    // Gives the job the thread; the job closes the handle when it starts again or ends.
    void StartIn(CRecovery& job) { job.Thread = ::CreateThread(nullptr, 0, Run, this, 0, nullptr); }
};

// After an Abort the job can still be stopping when Recover or Try to Open comes: it is waited for, with the
// messages sent to the view's thread answered, and then the new job starts; one that goes on stopping is told to
// the user, and its list is left alone.
TEST_F(CVolumeExploreViewTest, ACommandMeetingItsJobStillStoppingWaitsOrSaysSo)
{
    RegisterAllDialogs();
    CSettings* settings = HostSettings();
    int hidden = settings->HideTryOpenWarning;
    settings->HideTryOpenWarning = 1;
    DWORD stopWait = CRecoveryProgressDlg::StopWaitMs;
    for (bool tryOpen : {false, true})
    {
        SCOPED_TRACE(tryOpen ? "try to open" : "recover");
        CRecovery& job = tryOpen ? (CRecovery&)Test->Computer->TryOpenRecovery : Test->Computer->Recovery;
        auto ask = [&] {
            if (tryOpen)
                ::SendMessageW(View->m_hWnd, WM_COMMAND, ID_TRY_TO_OPEN, 0);
            else
                ::SendMessageW(View->m_hWnd, WM_START_RECOVERY, 0, 0);
            PumpIdle();
        };
        std::vector<std::string> started = {tryOpen ? "Progress(close)" : "Progress"};
        SelectRootRows({L"readme.txt"});

        // Stops while the view waits.
        Calls.clear();
        MessageBoxes.clear();
        CStoppingJob stopping;
        stopping.Answerer = Host->Window;
        stopping.StartIn(job);
        ASSERT_TRUE(job.Thread != nullptr);
        ask();
        EXPECT_EQ(started, Calls);
        EXPECT_TRUE(MessageBoxes.empty());
        EXPECT_EQ(1, job.Files.GetCount());

        // Goes on stopping.
        Calls.clear();
        CRecoveryProgressDlg::StopWaitMs = 0;
        CStoppingJob stuck;
        stuck.Release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        stuck.StartIn(job);
        job.Files.RemoveAll();
        QueueMessageBoxAnswer(IDOK);
        ask();
        EXPECT_TRUE(Calls.empty());
        ASSERT_EQ(1u, MessageBoxes.size());
        EXPECT_EQ(GetLangString(IDS_RECOVERY_STILL_STOPPING), MessageBoxes[0].Text);
        EXPECT_EQ(0, job.Files.GetCount()) << "the running job's list is not refilled";
        ::SetEvent(stuck.Release);
        job.Wait();
        ::CloseHandle(stuck.Release);
        CRecoveryProgressDlg::StopWaitMs = stopWait;
    }
    settings->HideTryOpenWarning = hidden;
}

// --- the find pane ------------------------------------------------------------------------------------------------

// C: as the explore tests make it, and an image whose store holds a folder of two deleted pictures:
//   card.dsk\  DCIM\ (card1.jpg, card2.jpg)
// The image's folder has the id of C:'s docs, as ids of two drives may.
class CExploreFindTest : public CVolumeExploreViewTest
{
protected:
    void SetUp() override
    {
        CVolumeExploreViewTest::SetUp();
        m_Settings.reset(new dialogtest::CSavedSettings());
        m_Target.reset(new dialogtest::CTempFolder(L"vantrell_explore_find"));
        wcscpy(HostSettings()->TargetFolder, m_Target->Path.c_str());
        HostSettings()->HideTryOpenWarning = 0;
        Test->PrepareStore(Image, 0);
        Dcim = Test->AddFolder(Image, 10, 0, L"DCIM");
        Card1 = Test->AddFile(Image, 20, 10, L"card1.jpg", 4096, true);
        Card2 = Test->AddFile(Image, 21, 10, L"card2.jpg", 8192, true);
        RegisterAllDialogs();
        NewSizeAnswer = IDCANCEL;
        CreateView();
    }
    void TearDown() override
    {
        CVolumeExploreViewTest::TearDown();
        m_Target.reset();
        m_Settings.reset();
    }

    CFindInFound& Find() { return View->Find; }
    HWND Results() { return Find().Results.m_hWnd; }
    // The find pane shown (as the frame's Find does) and a search for the mask run to its end.
    std::vector<std::wstring> Search(const wchar_t* mask)
    {
        View->ShowPane(CVolumeExploreView::PaneFind, 0);
        Find().Bar().SetNotifyWindow(View->m_hWnd);
        ::SetWindowTextW(Find().Bar().NameEdit, mask);
        PumpIdle();
        Click(FindControl(Find().Bar(), IDOK));
        EXPECT_TRUE(PumpUntil([&] { return !Find().IsSearching() && RowCount(Results()) == Find().GetResultCount(); },
                              "the search's end"));
        PumpIdle();
        std::vector<std::wstring> names = ColumnTexts(Results(), 0);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<dialogtest::CSavedSettings> m_Settings;
    std::unique_ptr<dialogtest::CTempFolder> m_Target;
    CFoundItem* Dcim = nullptr;
    CFoundItem* Card1 = nullptr;
    CFoundItem* Card2 = nullptr;
};

TEST_F(CExploreFindTest, ASearchRunsOverTheDriveTheTreeIsAtElseTheOneUnderAnalysis)
{
    SetDefaultMessageBoxAnswer(IDOK);
    const std::vector<std::wstring> onC = {L"gone.txt", L"old.txt"};
    const std::vector<std::wstring> onImage = {L"card1.jpg", L"card2.jpg"};
    const struct
    {
        const char* What;
        CVolume* Node;      // the tree's selection: this drive's node, or the computer's (null)
        bool FolderFirst;   // a folder of C: shown before, so the hidden folder list holds C:
        CVolume* Analysed;  // the computer's volume under analysis
        CVolume* Expected;
    } cases[] = {
        {"C: picked, nothing shown yet, another drive under analysis", System, false, Data, System},
        {"C: picked, nothing shown yet, C: under analysis", System, false, System, System},
        {"the image picked after a folder of C:", Image, true, System, Image},
        {"a drive with nothing found: the one under analysis", Data, true, System, System},
        {"the computer: the one under analysis", nullptr, false, Image, Image},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        CreateView();
        Test->Computer->CurrentVolume = c.Analysed;
        if (c.FolderFirst)
        {
            ASSERT_TRUE(ShowFolder(L"Test disk 0/C: (SYSTEM)/Filesystem") != nullptr);
        }
        HTREEITEM node = c.Node ? View->Tree.FindVolumeNode(c.Node) : ComputerNode();
        ASSERT_TRUE(node != nullptr);
        Select(node);
        std::vector<std::wstring> expected = c.Expected == System ? onC : onImage;
        EXPECT_EQ(expected, Search(c.Expected == System ? L"*.txt" : L"*.jpg"));
        EXPECT_EQ(c.Expected, Find().Results.GetVolume());
    }
}

TEST_F(CExploreFindTest, TheFileCommandsAndEnterActOnThePickedResultsOfTheSearchedDrive)
{
    // C:'s root shown and its current item set; then the image picked in the tree and searched.
    ASSERT_TRUE(ShowFolder(L"Test disk 0/C: (SYSTEM)/Filesystem") != nullptr);
    ASSERT_TRUE(View->GetCurrentItem() != nullptr);
    Select(View->Tree.FindVolumeNode(Image));
    ASSERT_EQ((std::vector<std::wstring>{L"card1.jpg", L"card2.jpg"}), Search(L"card?.jpg"));

    // No result picked: the commands have nothing to act on (the tree and the folder list are hidden).
    for (UINT id : {ID_RECOVER, ID_INFORMATION, ID_TRY_TO_OPEN, ID_RESET_SIZE, ID_SET_NEW_SIZE})
        EXPECT_FALSE(View->IsCommandEnabled(id)) << id;
    EXPECT_TRUE(Collected().empty());

    int row = RowByName(Results(), L"card2.jpg");
    ASSERT_GE(row, 0);
    ASSERT_TRUE(harness::GiveFocus(Results()));
    SelectRows(Results(), {row});
    PumpIdle();
    EXPECT_EQ(Results(), View->GetFocusedControl());
    for (UINT id : {ID_RECOVER, ID_INFORMATION, ID_TRY_TO_OPEN, ID_RESET_SIZE, ID_SET_NEW_SIZE})
        EXPECT_TRUE(View->IsCommandEnabled(id)) << id;
    CVolume* from = nullptr;
    EXPECT_EQ(std::set<CFoundItem*>{Card2}, Collected(&from));
    EXPECT_EQ(Image, from);
    EXPECT_TRUE(SaveScreenshot(Host->Window, "result_picked"));

    Command(ID_INFORMATION);
    EXPECT_EQ(Card2, InfoItem);
    EXPECT_EQ(Image, InfoVolume);
    Command(ID_SET_NEW_SIZE);
    EXPECT_EQ(Card2, SizeItem);
    Command(ID_TRY_TO_OPEN);
    ASSERT_EQ(1, Test->Computer->TryOpenRecovery.Files.GetCount());
    EXPECT_EQ(Card2, Test->Computer->TryOpenRecovery.Files.GetAt(0));
    Command(ID_RECOVER);
    ASSERT_TRUE(PumpUntil([&] { return ProgressVolume != nullptr; }, "the recovery's progress"));
    EXPECT_EQ(Card2, RecoverItem);
    EXPECT_EQ(std::set<CFoundItem*>{Card2}, ProgressFiles);
    EXPECT_EQ(Image, ProgressVolume);
    std::vector<std::string> calls = {"Information", "NewSize", "TryOpenWarning", "Recover", "Progress"};
    EXPECT_EQ(calls, Calls);

    // Both picked: both collected, in row order.
    SelectRows(Results(), {0, 1});
    PumpIdle();
    EXPECT_EQ((std::set<CFoundItem*>{Card1, Card2}), Collected());

    // Enter goes to the first picked result's folder on the image, whatever C: holds under the same ids.
    SelectRows(Results(), {row});
    PumpIdle();
    PressKey(Results(), VK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(ListWindow()) && RowCount(ListWindow()) == 2; },
                          "the result's folder"));
    EXPECT_EQ(L"DCIM", NodeText(TreeWindow(), View->Tree.GetSelectedItem()));
    EXPECT_EQ(Image, View->Tree.GetNodeVolume(View->Tree.GetSelectedItem()));
    int selected = (int)::SendMessageW(ListWindow(), LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
    EXPECT_EQ(L"card2.jpg", CellText(ListWindow(), selected, 0));
    // The results hidden again, the commands follow the folder list shown in their place.
    EXPECT_EQ(Results(), View->GetFocusedControl());
    EXPECT_EQ(std::set<CFoundItem*>{Card2}, Collected(&from));
    EXPECT_EQ(Image, from);
}
// Select All from the results picks every result (the rows the file commands read), never the hidden folder list;
// and a folder found with its files is collected with each file once, so the job writes and counts each once.
TEST_F(CExploreFindTest, SelectAllPicksTheResultsAndAFolderFoundWithItsFilesGivesEachFileOnce)
{
    ASSERT_TRUE(ShowFolder(L"Test disk 0/C: (SYSTEM)/Filesystem") != nullptr);
    UINT listSelected = (UINT)::SendMessageW(ListWindow(), LVM_GETSELECTEDCOUNT, 0, 0);
    ASSERT_EQ(1u, listSelected);
    Select(View->Tree.FindVolumeNode(Image));
    HWND bar = Find().Bar();
    ::CheckDlgButton(bar, IDC_FIND_DELETED_ONLY, BST_UNCHECKED);
    ::CheckDlgButton(bar, IDC_FIND_IGNORE_FOLDERS, BST_UNCHECKED);
    // "*c*": the folder and its files, not the image's root.
    ASSERT_EQ((std::vector<std::wstring>{L"DCIM", L"card1.jpg", L"card2.jpg"}), Search(L"*c*"));
    ASSERT_TRUE(harness::GiveFocus(Results()));
    PumpIdle();
    Command(ID_EDIT_SELECT_ALL);
    EXPECT_EQ(3u, (UINT)::SendMessageW(Results(), LVM_GETSELECTEDCOUNT, 0, 0));
    EXPECT_EQ(listSelected, (UINT)::SendMessageW(ListWindow(), LVM_GETSELECTEDCOUNT, 0, 0))
        << "the hidden folder list keeps its selection";
    EXPECT_EQ((std::set<CFoundItem*>{Dcim, Card1, Card2}), Collected());
    Command(ID_RECOVER);
    ASSERT_TRUE(PumpUntil([&] { return ProgressVolume != nullptr; }, "the recovery's progress"));
    EXPECT_EQ(Image, ProgressVolume);
    CFoundItemArray& files = Test->Computer->Recovery.Files;
    std::set<CFoundItem*> unique;
    for (int i = 0; i < files.GetCount(); ++i)
        unique.insert(files.GetAt(i));
    EXPECT_EQ(3, files.GetCount()) << "the folder and each of its files once";
    EXPECT_EQ((std::set<CFoundItem*>{Dcim, Card1, Card2}), unique);
}

// The commands' states are worked out at every idle: with a result picked, they ask the results for the count of
// picked rows only, never for the control's search of the first picked row (through every row before it).
int g_SelectedLookups = 0;
HWND g_LookedAt = nullptr;
LRESULT CALLBACK CountSelectedLookups(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT* sent = (const CWPSTRUCT*)lParam;
    if (code == HC_ACTION && sent && sent->hwnd == g_LookedAt && sent->message == LVM_GETNEXTITEM &&
        (sent->lParam & LVNI_SELECTED))
        ++g_SelectedLookups;
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(CExploreFindTest, TheCommandsStatesNeverSearchTheResultsForAPickedRow)
{
    Select(View->Tree.FindVolumeNode(Image));
    ASSERT_EQ((std::vector<std::wstring>{L"card1.jpg", L"card2.jpg"}), Search(L"card?.jpg"));
    ASSERT_TRUE(harness::GiveFocus(Results()));
    SelectRows(Results(), {1});
    PumpIdle();
    g_LookedAt = Results();
    g_SelectedLookups = 0;
    HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROC, CountSelectedLookups, nullptr, ::GetCurrentThreadId());
    ASSERT_TRUE(hook != nullptr);
    bool recover = View->IsCommandEnabled(ID_RECOVER);
    bool information = View->IsCommandEnabled(ID_INFORMATION);
    ::UnhookWindowsHookEx(hook);
    EXPECT_TRUE(recover);
    EXPECT_TRUE(information);
    EXPECT_EQ(0, g_SelectedLookups);
    // The command itself still acts on the picked result.
    Command(ID_INFORMATION);
    EXPECT_EQ(Find().Results.GetItemAt(1), InfoItem);
    EXPECT_EQ(Image, InfoVolume);
}
}
