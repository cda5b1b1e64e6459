// The explorer frame: its windows and layout, the command table in each state, closing, the data viewer's mode.
#include <gtest/gtest.h>
#include "tests/ui/frame/FrameTestUtil.h"
#include "app/CApp.h"

using namespace frame_test;
using namespace explore_test;

namespace
{
class CMainFrameLayoutTest : public CMainFrameTest
{
};
// Every dialog of the view registered (a command whose dialog is missing stays disabled), counting openings.
class CMainFrameCommandTest : public CMainFrameTest
{
protected:
    void SetUp() override
    {
        CMainFrameTest::SetUp();
        Fakes.Recover = [this](HWND, CFoundItem*, CVolume*) -> INT_PTR { return Open(); };
        Fakes.RecoveryProgress = [this](HWND, CRecovery*, bool) -> INT_PTR { return Open(); };
        Fakes.Information = [this](HWND, CFoundItem*, CVolume*) -> INT_PTR { return Open(); };
        Fakes.DriveProperties = [this](HWND, CVolume*) -> INT_PTR { return Open(); };
        Fakes.CreateDriveImage = [this](HWND, CVolume*, std::wstring*) {
            Open();
            return false;
        };
    }
    INT_PTR Open()
    {
        ++Opened;
        return IDCANCEL;
    }
    int Opened = 0;
};
class CMainFrameCloseTest : public CMainFrameTest
{
};
}

TEST_F(CMainFrameLayoutTest, TheLegendModeShowsTreeListAndLegendBelow)
{
    CreateFrame();
    Select(Node(L"Test disk 0/C: (SYSTEM)/Filesystem"));
    EXPECT_TRUE(::IsWindowVisible(Frame->Legend.m_hWnd));
    EXPECT_FALSE(::IsWindowVisible(Frame->DataViewer.m_hWnd));
    EXPECT_EQ(Frame->Legend.m_hWnd, Frame->LowerPane());
    EXPECT_GT(RowCount(ListWindow()), 0);
    EXPECT_EQ(std::wstring(L"Legend"), std::wstring(Frame->Legend.GetTitle()));
    EXPECT_TRUE(SaveScreenshot(Frame->m_hWnd));
    // View > Legend hides the lower pane and brings it back, and the setting follows.
    Command(ID_VIEW_LEGEND);
    EXPECT_FALSE(::IsWindowVisible(Frame->Legend.m_hWnd));
    EXPECT_EQ(0, g_pApp->Settings.ShowLegend);
    Command(ID_VIEW_LEGEND);
    EXPECT_TRUE(::IsWindowVisible(Frame->Legend.m_hWnd));
    EXPECT_EQ(1, g_pApp->Settings.ShowLegend);
}

TEST_F(CMainFrameLayoutTest, TheExplorerModeShowsTheDataViewerAndItsCloseButtonLeavesIt)
{
    CreateFrame(ID_MODE_EXPLORER);
    EXPECT_EQ(Frame->DataViewer.m_hWnd, Frame->LowerPane());
    PumpIdle();
    EXPECT_TRUE(::IsWindowVisible(Frame->DataViewer.m_hWnd));
    EXPECT_FALSE(::IsWindowVisible(Frame->Legend.m_hWnd));
    EXPECT_EQ(std::wstring(L"Data viewer"), std::wstring(Frame->DataViewer.GetTitle()));
    ::SendMessageW(Frame->DataViewer.m_hWnd, WM_COMMAND, MAKEWPARAM(ID_PANE_CLOSE, 0), 0);
    PumpIdle();
    EXPECT_TRUE(::IsWindowVisible(Frame->DataViewer.m_hWnd));
    // A file selected in the list: the viewer follows (these hand-made drives give no bytes: it says so).
    Select(Node(L"Test disk 0/C: (SYSTEM)/Filesystem"));
    int row = RowByName(ListWindow(), L"readme.txt");
    ASSERT_GE(row, 0);
    SelectRows(ListWindow(), {row});
    ASSERT_TRUE(PumpUntil([&] { return std::wstring(Frame->DataViewer.HexEditor.GetTitle()).find(L"readme.txt") == 0; },
                          "the viewer follows the list"));
    // The bytes come from a worker; the caption names the file at once.
    ASSERT_TRUE(PumpUntil([&] { return !Frame->DataViewer.HexEditor.IsReading(); }, "the viewer's read ends"));
    EXPECT_EQ(std::wstring(L"readme.txt: could not be read"), std::wstring(Frame->DataViewer.HexEditor.GetTitle()));
    EXPECT_EQ(700u, Frame->DataViewer.HexEditor.Bytes().size());
    EXPECT_TRUE(SaveScreenshot(Frame->m_hWnd));
    // Files as the FAT reader and the sector scan record them (not marked FIF_FILE) are shown all the same.
    const struct
    {
        const wchar_t* Name;
        uint16_t Flags;
    } files[] = {{L"fat entry.txt", 0}, {L"scan find.jpg", FIF_SCAN_FOUND}};
    int64_t id = 900;
    for (const auto& f : files)
        Test->AddEntry(System, id++, 0, f.Name, f.Flags, 300);
    Frame->View.List.UpdateFromStore();
    PumpIdle();
    for (const auto& f : files)
    {
        SCOPED_TRACE(Narrow(f.Name));
        int at = RowByName(ListWindow(), f.Name);
        ASSERT_GE(at, 0);
        SelectRows(ListWindow(), {at});
        EXPECT_TRUE(PumpUntil([&] { return std::wstring(Frame->DataViewer.HexEditor.GetTitle()).find(f.Name) == 0; },
                              "the viewer follows the list"));
        EXPECT_TRUE(PumpUntil([&] { return !Frame->DataViewer.HexEditor.IsReading(); }, "the viewer's read ends"));
    }
}

TEST_F(CMainFrameLayoutTest, BarsFollowTheirCommandsAndTheSettings)
{
    CreateFrame();
    Command(ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(::IsWindowVisible(Frame->StatusBar.m_hWnd));
    EXPECT_EQ(0, g_pApp->Settings.ShowStatusBar);
    Command(ID_VIEW_TOOLBAR);
    EXPECT_EQ(0, g_pApp->Settings.ShowToolBar);
    // A frame made again keeps both hidden.
    CreateFrame();
    EXPECT_FALSE(::IsWindowVisible(Frame->StatusBar.m_hWnd));
    EXPECT_FALSE(::IsWindowVisible(Frame->ToolBar.m_hWnd));
    Command(ID_VIEW_STATUS_BAR);
    Command(ID_VIEW_TOOLBAR);
    EXPECT_TRUE(::IsWindowVisible(Frame->StatusBar.m_hWnd));
    EXPECT_TRUE(::IsWindowVisible(Frame->ToolBar.m_hWnd));
}

TEST_F(CMainFrameCommandTest, EachCommandIsEnabledInTheRightStates)
{
    CreateFrame();
    enum { Idle, Running };
    const struct
    {
        const wchar_t* Node;   // "" is the computer
        const wchar_t* Row;    // a file selected in the list, or null
        int State;
        UINT Command;
        bool Enabled;
    } cases[] = {
        {L"Test disk 0/C: (SYSTEM)", nullptr, Idle, ID_START_ANALYZING, true},
        {L"Test disk 0/C: (SYSTEM)", nullptr, Idle, ID_STOP_ANALYZING, false},
        {L"Test disk 0/C: (SYSTEM)", nullptr, Running, ID_START_ANALYZING, false},
        {L"Test disk 0/C: (SYSTEM)", nullptr, Running, ID_STOP_ANALYZING, true},
        {L"Test disk 0/C: (SYSTEM)", nullptr, Running, ID_RESCAN_DRIVES, false},
        {L"Test disk 0/C: (SYSTEM)", nullptr, Running, ID_LOAD_DRIVE_IMAGE, false},
        {L"Test disk 0/C: (SYSTEM)", nullptr, Running, ID_CREATE_DRIVE_IMAGE, false},
        {L"Test disk 0/C: (SYSTEM)/Filesystem", L"readme.txt", Idle, ID_RECOVER, true},
        {L"Test disk 0/C: (SYSTEM)/Filesystem", L"readme.txt", Idle, ID_INFORMATION, true},
        {L"Test disk 0/C: (SYSTEM)/Filesystem", L"readme.txt", Running, ID_RECOVER, false},
        {L"Test disk 0/C: (SYSTEM)/Filesystem", L"readme.txt", Running, ID_INFORMATION, false},
        {L"Test disk 0/C: (SYSTEM)/Filesystem", L"readme.txt", Running, ID_VIEW_SEARCH, false},
        {L"", nullptr, Idle, ID_RESCAN_DRIVES, true},
        {L"", nullptr, Idle, ID_LOAD_DRIVE_IMAGE, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "node \"" << c.Node << "\" row " << (c.Row ? c.Row : L"-")
                                          << (c.State == Running ? " running, " : " idle, ") << "command " << c.Command);
        g_pApp->ScanRunning = 0;
        Select(Node(c.Node));
        if (c.Row)
        {
            int row = RowByName(ListWindow(), c.Row);
            ASSERT_GE(row, 0);
            SelectRows(ListWindow(), {row});
            ASSERT_TRUE(harness::GiveFocus(ListWindow()));
            PumpIdle();
        }
        g_pApp->ScanRunning = c.State == Running ? 1 : 0;
        EXPECT_EQ(c.Enabled, Enabled(c.Command));
        // The toolbar shows the same state as the table.
        if (::SendMessageW(Frame->ToolBar.m_hWnd, TB_COMMANDTOINDEX, c.Command, 0) >= 0)
        {
            EXPECT_EQ(c.Enabled, ::SendMessageW(Frame->ToolBar.m_hWnd, TB_ISBUTTONENABLED, c.Command, 0) != 0);
        }
    }
    g_pApp->ScanRunning = 0;
}

TEST_F(CMainFrameCommandTest, ADriveThatIsNotReadyIsNotAnAnalysis)
{
    // Its status (0x80004005) shares a bit with the file-system pass's: the commands must still be there.
    CreateFrame();
    LONG saved = System->Status;
    System->Status = VOL_STATUS_NOT_READY;
    Select(Node(L"Test disk 0/C: (SYSTEM)"));
    ASSERT_EQ(System, Test->Computer->CurrentVolume);
    EXPECT_FALSE(Enabled(ID_STOP_ANALYZING));
    EXPECT_TRUE(Enabled(ID_RESCAN_DRIVES));
    EXPECT_TRUE(Enabled(ID_LOAD_DRIVE_IMAGE));
    EXPECT_FALSE(::SendMessageW(Frame->ToolBar.m_hWnd, TB_ISBUTTONENABLED, ID_STOP_ANALYZING, 0));
    // While a pass really runs on it, the other way round.
    System->Status = VOL_STATUS_FS_ANALYSIS;
    EXPECT_TRUE(Enabled(ID_STOP_ANALYZING));
    EXPECT_FALSE(Enabled(ID_RESCAN_DRIVES));
    System->Status = saved;
}

TEST_F(CMainFrameCommandTest, ACommandTheTableDisablesDoesNothingWhenPostedAnyway)
{
    CreateFrame();
    Select(Node(L"Test disk 0/C: (SYSTEM)/Filesystem"));
    int row = RowByName(ListWindow(), L"readme.txt");
    ASSERT_GE(row, 0);
    SelectRows(ListWindow(), {row});
    ASSERT_TRUE(harness::GiveFocus(ListWindow()));
    PumpIdle();
    g_pApp->ScanRunning = 1;
    // As an accelerator would send them while an analysis runs.
    Command(ID_RECOVER);
    Command(ID_INFORMATION);
    EXPECT_EQ(0, Opened);
    g_pApp->ScanRunning = 0;
    // Idle again, the same commands open their dialogs.
    Command(ID_RECOVER);
    Command(ID_INFORMATION);
    EXPECT_EQ(2, Opened);
}

TEST_F(CMainFrameCloseTest, ADeclinedExitLeavesTheAnalysisRunningAndTheFrameOpen)
{
    CreateFrame();
    g_pApp->ScanRunning = 1;
    QueueMessageBoxAnswer(IDNO);
    ::SendMessageW(Frame->m_hWnd, WM_CLOSE, 0, 0);
    PumpIdle();
    ASSERT_EQ(1u, MessageBoxes.size());
    EXPECT_TRUE(::IsWindow(Frame->m_hWnd));
    EXPECT_EQ(1, g_pApp->ScanRunning) << "asked first, stopped only after a yes";
    EXPECT_EQ(1, g_pApp->Settings.ScanSectorsAfterAnalysis);
    g_pApp->ScanRunning = 0;
}

namespace
{
class CMainFrameFiltersTest : public CMainFrameTest
{
protected:
    // Options > Filters... over the frame; script(sheet) edits the sheet and closes it.
    void RunFilters(const std::function<void(HWND)>& script)
    {
        RunModal([&] {
            Command(ID_FILTERS);
            return (INT_PTR)0;
        }, script);
        PumpIdle();
    }
    static HWND GeneralPage(HWND sheet)
    {
        return (HWND)::SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    }
    HTREEITEM DocsNode() const { return Node(L"Test disk 0/C: (SYSTEM)/Filesystem/docs"); }
};
}

TEST_F(CMainFrameFiltersTest, FiltersOpensTheSheetAndTheTreeFollowsAChangedFilterOnly)
{
    enum { DeletedOnly = 1090 };
    CreateFrame();
    HTREEITEM docs = DocsNode();
    ASSERT_TRUE(docs != nullptr);

    // Opened and cancelled: the filter and the tree stay as they were (the node is the same one).
    std::wstring caption;
    RunFilters([&](HWND sheet) {
        caption = Text(sheet);
        EXPECT_TRUE(::IsWindow(GeneralPage(sheet)));
        EXPECT_FALSE(::IsWindowEnabled(Frame->m_hWnd)) << "the sheet is modal over the frame";
        PressSheetButton(sheet, PSBTN_CANCEL);
    });
    EXPECT_EQ(std::wstring(L"Filters"), caption);
    EXPECT_EQ(0u, Test->Computer->Filter.ShowDeletedOnly);
    EXPECT_EQ(docs, DocsNode());

    // "Deleted only" and OK: the live folder leaves the tree at once, the deleted ones stay.
    RunFilters([&](HWND sheet) {
        Click(::GetDlgItem(GeneralPage(sheet), DeletedOnly));
        EXPECT_TRUE(SaveScreenshot(sheet, "sheet"));
        PressSheetButton(sheet, PSBTN_OK);
    });
    EXPECT_EQ(1u, Test->Computer->Filter.ShowDeletedOnly);
    EXPECT_TRUE(DocsNode() == nullptr) << "the tree was not refilled for the new filter";
    EXPECT_TRUE(Node(L"Test disk 0/C: (SYSTEM)/Filesystem/trash") != nullptr);
    EXPECT_TRUE(SaveScreenshot(Frame->m_hWnd));

    // And back.
    RunFilters([&](HWND sheet) {
        Click(::GetDlgItem(GeneralPage(sheet), DeletedOnly));
        PressSheetButton(sheet, PSBTN_OK);
    });
    EXPECT_EQ(0u, Test->Computer->Filter.ShowDeletedOnly);
    EXPECT_TRUE(DocsNode() != nullptr);
    EXPECT_TRUE(MessageBoxes.empty());
}

namespace
{
class CMainFrameCheckTest : public CMainFrameTest
{
protected:
    // A click on the node's check icon as the tree reports it: the cursor on the icon, then NM_CLICK.
    void ClickCheckIcon(HTREEITEM node)
    {
        POINT screen = {};
        ASSERT_TRUE(PointOnNode(TreeWindow(), node, TVHT_ONITEMSTATEICON, &screen)) << "the node has no check icon";
        ::ClientToScreen(TreeWindow(), &screen);
        ::SetCursorPos(screen.x, screen.y);
        // The click handler reads the position of the last message taken from the queue.
        ::PostMessageW(Frame->m_hWnd, WM_NULL, 0, 0);
        PumpPending();
        NMHDR header = {TreeWindow(), (UINT_PTR)::GetDlgCtrlID(TreeWindow()), (UINT)NM_CLICK};
        ::SendMessageW(Frame->View.m_hWnd, WM_NOTIFY, header.idFrom, (LPARAM)&header);
    }
    int StateImage(HTREEITEM node) const
    {
        UINT state = (UINT)::SendMessageW(TreeWindow(), TVM_GETITEMSTATE, (WPARAM)node, TVIS_STATEIMAGEMASK);
        return (int)((state & TVIS_STATEIMAGEMASK) >> 12);
    }
    static bool PumpPending() { return harness::PumpPending(); }
};
}

// The click's message comes after the tree was rebuilt: its node is looked up again from its record (the handle
// it was posted with is freed), and the record's new node gets the check; a click whose record a new analysis
// released checks nothing.
TEST_F(CMainFrameCheckTest, AClickHandledAfterARefillChecksTheRecordsNewNode)
{
    CreateFrame();
    const wchar_t* path = L"Test disk 0/C: (SYSTEM)/Filesystem";
    HTREEITEM root = Node(path);
    ASSERT_TRUE(root != nullptr);
    ASSERT_TRUE(PumpUntil([&] { return StateImage(root) != 0; }, "the check icons"));
    CFoundItems* store = System->FoundItems;
    ASSERT_EQ(0, store->Root->Flags & FIF_CHECKED);

    ClickCheckIcon(root);
    Frame->View.RefillTree();
    PumpIdle();
    HTREEITEM again = Node(path);
    ASSERT_TRUE(again != nullptr);
    EXPECT_NE(0, store->Root->Flags & FIF_CHECKED);
    EXPECT_EQ(2, StateImage(again));

    // Unchecked by a click handled at once.
    ClickCheckIcon(again);
    PumpIdle();
    EXPECT_EQ(0, store->Root->Flags & FIF_CHECKED);
    EXPECT_EQ(1, StateImage(again));

    // A folder's record released by a new analysis before the click is handled: nothing is checked.
    Select(Node(L"Test disk 0/C: (SYSTEM)/Filesystem"));
    HTREEITEM docs = Node(L"Test disk 0/C: (SYSTEM)/Filesystem/docs");
    ASSERT_TRUE(docs != nullptr);
    ASSERT_TRUE(PumpUntil([&] { return StateImage(docs) != 0; }, "the check icons"));
    ClickCheckIcon(docs);
    store->RemoveAll(System);
    PumpIdle();
    EXPECT_EQ(0, Docs->Flags & FIF_CHECKED);
}

// Each click's message names its own click: a message from any other sender handled before it takes no click's place
// (it acts on the node it names, while the tree has it), and the click's volume is held until its message is handled.
TEST_F(CMainFrameCheckTest, AClickIsNeverTakenByAnotherSendersMessage)
{
    CreateFrame();
    HTREEITEM sub = Node(L"Test disk 0/C: (SYSTEM)/Filesystem/docs/sub");
    HTREEITEM root = Node(L"Test disk 0/C: (SYSTEM)/Filesystem");
    ASSERT_TRUE(sub && root);
    ASSERT_TRUE(PumpUntil([&] { return StateImage(root) != 0; }, "the check icons"));
    CFoundItems* store = System->FoundItems;
    ASSERT_EQ(0, store->Root->Flags & FIF_CHECKED);
    ASSERT_EQ(0, Sub->Flags & FIF_CHECKED);
    LONG uses = System->UseCount;

    ClickCheckIcon(root);  // its message waits in the queue
    EXPECT_EQ(uses + 1, System->UseCount) << "the click holds its volume until its message is handled";
    ::SendMessageW(Frame->m_hWnd, WM_TREE_CHECK_CLICKED, 0, (LPARAM)sub);
    PumpIdle();
    EXPECT_NE(0, store->Root->Flags & FIF_CHECKED) << "the click checked its own node";
    EXPECT_NE(0, Sub->Flags & FIF_CHECKED) << "the other message the node it names";
    EXPECT_EQ(uses, System->UseCount);
}
