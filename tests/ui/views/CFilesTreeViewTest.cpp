// The drive and folder tree in a hosted explore view: the three layouts, the store roots, icons, menus and uses.
#include <gtest/gtest.h>
#include <string.h>
#include "tests/ui/views/ExploreTestUtil.h"
#include "engine/base/CLanguages.h"
#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"

using namespace explore_test;

namespace
{
// Nodes are looked up by the text they show, and afresh on each call, because a refill or a change
// of layout can replace the handles. The tests drive the real tree control with messages and then
// compare its nodes with the store.
class CFilesTreeViewTest : public CExploreViewTest
{
protected:
    HTREEITEM SystemNode() { return NodeByPath(TreeWindow(), ComputerNode(), L"Test disk 0/C: (SYSTEM)"); }
    HTREEITEM RootNode() { return NodeByPath(TreeWindow(), ComputerNode(), L"Test disk 0/C: (SYSTEM)/Filesystem"); }

    // A placeholder folder under the lost-fragments root, as the walk makes one for an entry without parent.
    void AddPlaceholder()
    {
        CFoundItem orphan;
        // Fields not set below stay zero.
        memset(&orphan, 0, sizeof(orphan));
        orphan.Id = 900;
        // No folder with id 777 is in the store; the placeholder made for this entry takes its
        // name from this number.
        orphan.ParentId = 777;
        orphan.Flags = FIF_FILE;
        ASSERT_TRUE(System->FoundItems->AddLostFolder(&orphan) != nullptr);
    }

    // Right click on a node, answering its menu with nothing.
    void RightClick(HTREEITEM node)
    {
        // The message takes the node in the rectangle's first bytes.
        RECT rc = {};
        memcpy(&rc, &node, sizeof(node));
        // TRUE asks for the rectangle of the text alone, so its middle lies on the label. The call
        // fails for a node that is not visible, such as one under a collapsed parent.
        ASSERT_TRUE(::SendMessageW(TreeWindow(), TVM_GETITEMRECT, TRUE, (LPARAM)&rc));
        LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        ::PostMessageW(TreeWindow(), WM_RBUTTONDOWN, MK_RBUTTON, at);
        ::PostMessageW(TreeWindow(), WM_RBUTTONUP, 0, at);
        // Both clicks are posted, not sent, because the tree waits for the button-up while it
        // handles the button-down. The pump then runs both, and the menu they bring.
        PumpIdle();
    }
};

TEST_F(CFilesTreeViewTest, TheComputerTreeHoldsTheDrivesUnderTheirDisksAndTheSelectedDrivesRoots)
{
    HWND tree = TreeWindow();
    HTREEITEM computer = ComputerNode();
    ASSERT_TRUE(computer != nullptr);
    // A null parent asks for the top-level nodes.
    EXPECT_EQ(1u, ChildNodes(tree, nullptr).size()) << "one top-level node";
    EXPECT_EQ(CFilesTreeView::ImageComputer, NodeImage(tree, computer));
    EXPECT_TRUE(NodeExpanded(tree, computer));
    // A drive of no known disk sits under the computer, after the disks; images after the drives.
    std::vector<std::wstring> top = {L"Test disk 0", L"E:", L"card.dsk"};
    EXPECT_EQ(top, ChildTexts(tree, computer));
    HTREEITEM disk = ChildByText(tree, computer, L"Test disk 0");
    // A drive with a letter shows letter and label, one without is named by its position on the
    // disk.
    std::vector<std::wstring> onDisk = {L"C: (SYSTEM)", L"Volume at: 1048576"};
    EXPECT_EQ(onDisk, ChildTexts(tree, disk));
    HTREEITEM system = ChildByText(tree, disk, L"C: (SYSTEM)");
    EXPECT_TRUE(NodeBold(tree, system)) << "the selected drive";
    EXPECT_TRUE(NodeExpanded(tree, system));
    std::vector<std::wstring> roots = {L"Filesystem"};
    EXPECT_EQ(roots, ChildTexts(tree, system)) << "no lost-fragments node without placeholders";
    // Told to expand, the drive reads its store's children: still its root alone.
    ::SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)system);
    // Work the expansion leaves in the message queue has to be done before the children are read.
    PumpIdle();
    EXPECT_EQ(roots, ChildTexts(tree, system));

    // Paths start below the computer node, so a drive without a disk is a single step.
    const struct
    {
        const wchar_t* Path;
        int Image;
    } images[] = {
        {L"Test disk 0", CFilesTreeView::ImagePhysical},
        {L"Test disk 0/C: (SYSTEM)", CFilesTreeView::ImageLogical},
        {L"Test disk 0/Volume at: 1048576", CFilesTreeView::ImagePartition},
        {L"E:", CFilesTreeView::ImageLogical},
        {L"card.dsk", CFilesTreeView::ImageImage},
        {L"Test disk 0/C: (SYSTEM)/Filesystem", CFilesTreeView::ImageRoot},
    };
    for (const auto& c : images)
    {
        HTREEITEM node = NodeByPath(tree, computer, c.Path);
        ASSERT_TRUE(node != nullptr) << Narrow(c.Path);
        EXPECT_EQ(c.Image, NodeImage(tree, node)) << Narrow(c.Path);
    }
    EXPECT_TRUE(SaveScreenshot(Host->Window));
}

TEST_F(CFilesTreeViewTest, ADriveKeepsItsIdThroughRefillsSoItsStoreRootsStayItsChildren)
{
    // The tree finds a store's root through its ParentId, which holds the drive's id. If a refill
    // gave the drive a new id, the root would no longer hang under it.
    int64_t id = System->Id;
    for (int i = 0; i < 3; ++i)
        View->RefillTree();
    EXPECT_EQ(id, System->Id);
    EXPECT_EQ(System->Id, System->FoundItems->Root->ParentId);
    EXPECT_TRUE(RootNode() != nullptr);
}

TEST_F(CFilesTreeViewTest, WithNoDrivesTheComputerTreeHoldsOnlyTheComputer)
{
    ::DestroyWindow(View->m_hWnd);
    // The order matters: first the window, then the view, and last the test computer whose volumes
    // the view was showing.
    View.reset();
    Test.reset(new CTestComputer());
    // The new view is built on a computer to which no volume was added.
    CreateView();
    HWND tree = TreeWindow();
    ASSERT_EQ(1u, ChildNodes(tree, nullptr).size());
    EXPECT_TRUE(ChildNodes(tree, ComputerNode()).empty());
}

TEST_F(CFilesTreeViewTest, TheAnalysedAndLostFilesLayoutsShowTheCurrentVolumeAndItsRoots)
{
    // Without a placeholder there would be no lost-fragments node for the first two cases to show.
    AddPlaceholder();
    // With an analysed volume, setting LostFiles takes the "Lost files" root away and leaves the
    // other two. Without one, "Lost files" is the only root and nothing is selected.
    const struct
    {
        int Analysed, LostFiles;
        std::vector<std::wstring> Roots;
        bool RootSelected;
    } cases[] = {
        {1, 0, {L"Filesystem", L"Filesystem (lost fragments)", L"Lost files"}, true},
        {1, 1, {L"Filesystem", L"Filesystem (lost fragments)"}, true},
        {0, 1, {L"Lost files"}, false},
    };
    for (const auto& c : cases)
    {
        // Gives 10, 11 and 1 for the three cases, so a failure names its layout.
        SCOPED_TRACE(c.Analysed * 10 + c.LostFiles);
        if (c.Analysed)
            View->ShowAnalysedVolume(c.Analysed, c.LostFiles);
        else
            View->ShowLostFilesOnly(1, c.LostFiles);
        PumpIdle();
        HWND tree = TreeWindow();
        std::vector<HTREEITEM> top = ChildNodes(tree, nullptr);
        // The volume itself is the top node here, in place of the computer.
        ASSERT_EQ(1u, top.size());
        EXPECT_EQ(L"C: (SYSTEM)", NodeText(tree, top[0]));
        EXPECT_EQ(c.Roots, ChildTexts(tree, top[0]));
        // The caret is the selected node; null means there is none.
        HTREEITEM selected = (HTREEITEM)::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
        if (c.RootSelected)
        {
            ASSERT_TRUE(selected != nullptr);
            EXPECT_EQ(L"Filesystem", NodeText(tree, selected));
            EXPECT_TRUE(NodeExpanded(tree, selected));
            std::vector<std::wstring> folders = {L"docs", L"photos", L"trash"};
            EXPECT_EQ(folders, ChildTexts(tree, selected));
            EXPECT_EQ(7, RowCount(ListWindow())) << "the list shows the root folder";
        }
        else
        {
            EXPECT_TRUE(selected == nullptr);
        }
    }
}

TEST_F(CFilesTreeViewTest, TheLostFragmentsRootIsAddedOnceAndIsNoFolderOfTheFatRoot)
{
    AddPlaceholder();
    // This refill lets the tree take in the new placeholder, so the count is taken only after it.
    // From then on it must not change.
    View->RefillTree();
    int items = System->FoundItems->Items.GetCount();
    for (int i = 0; i < 3; ++i)
        View->RefillTree();
    EXPECT_EQ(items, System->FoundItems->Items.GetCount()) << "refills add nothing to the store";
    HWND tree = TreeWindow();
    HTREEITEM system = NodeByPath(tree, ComputerNode(), L"Test disk 0/C: (SYSTEM)");
    std::vector<std::wstring> roots = {L"Filesystem", L"Filesystem (lost fragments)"};
    EXPECT_EQ(roots, ChildTexts(tree, system));
    HTREEITEM lost = ChildByText(tree, system, L"Filesystem (lost fragments)");
    EXPECT_EQ(CFilesTreeView::ImageLostFragments, NodeImage(tree, lost));
    // The FAT root has id 0, which the lost roots were made with: they must not show up inside it.
    Select(NodeByPath(tree, ComputerNode(), L"Test disk 0/C: (SYSTEM)/Filesystem"));
    std::vector<std::wstring> names = ColumnTexts(ListWindow(), 0);
    // Looks in the list's first column, which shows the root folder's contents after the selection
    // above.
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), L"Filesystem (lost fragments)"));
    HTREEITEM root = NodeByPath(tree, ComputerNode(), L"Test disk 0/C: (SYSTEM)/Filesystem");
    ::SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)root);
    // The tree is checked as well as the list, since both could show a lost root as a child of id
    // 0.
    PumpIdle();
    std::vector<std::wstring> folders = {L"docs", L"photos", L"trash"};
    EXPECT_EQ(folders, ChildTexts(tree, root));
    // Expanded, it lists the placeholder.
    ::SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)lost);
    PumpIdle();
    // The number is the missing parent's id, 777, not the orphan's own id, 900.
    std::vector<std::wstring> placeholders = {L"lost_folder_777"};
    EXPECT_EQ(placeholders, ChildTexts(tree, lost));
}

TEST_F(CFilesTreeViewTest, FolderIconsShowDeletedContentsAndTheOpenState)
{
    // Sub-folders, so that every folder can be expanded.
    Test->AddFolder(System, 70, 11, L"2024");
    // Both folders go into the store before the root is expanded, so the nodes are made with their
    // sub-folders known.
    Test->AddFolder(System, 71, 12, L"inner", true);
    HWND tree = TreeWindow();
    HTREEITEM root = RootNode();
    ASSERT_TRUE(root != nullptr);
    ::SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)root);
    PumpIdle();
    const struct
    {
        // Each kind of folder has a pair of images, the open one directly after the closed one: 2
        // and 3, 4 and 5, 6 and 7.
        const wchar_t* Name;
        int Closed, Open;
    } cases[] = {{L"docs", 2, 3}, {L"photos", 4, 5}, {L"trash", 6, 7}};
    for (const auto& c : cases)
    {
        // Looked up by name under the expanded root; the image is read before and after the node
        // is opened.
        HTREEITEM node = ChildByText(tree, root, c.Name);
        ASSERT_TRUE(node != nullptr) << Narrow(c.Name);
        EXPECT_EQ(c.Closed, NodeImage(tree, node)) << Narrow(c.Name);
        ::SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)node);
        PumpIdle();
        EXPECT_EQ(c.Open, NodeImage(tree, node)) << Narrow(c.Name) << " expanded";
    }
    // A folder without sub-folders has no button.
    HTREEITEM sub = ChildByText(tree, ChildByText(tree, root, L"docs"), L"sub");
    // This node exists because the loop above has expanded docs.
    ASSERT_TRUE(sub != nullptr);
    TVITEMW item = {};
    // Only the child count is asked for, which the control uses to decide whether to draw a
    // button.
    item.mask = TVIF_CHILDREN;
    item.hItem = sub;
    ::SendMessageW(tree, TVM_GETITEMW, 0, (LPARAM)&item);
    EXPECT_EQ(0, item.cChildren);
    // The same structure serves again; only the node changes, and the call overwrites the count.
    item.hItem = ChildByText(tree, root, L"docs");
    ::SendMessageW(tree, TVM_GETITEMW, 0, (LPARAM)&item);
    EXPECT_EQ(1, item.cChildren);
}

TEST_F(CFilesTreeViewTest, CollapsingAFolderAndExpandingItAgainReadsItsChildrenFromTheStore)
{
    HWND tree = TreeWindow();
    HTREEITEM docs = NodeByPath(tree, ComputerNode(), L"Test disk 0/C: (SYSTEM)/Filesystem/docs");
    ASSERT_TRUE(docs != nullptr);
    ::SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)docs);
    PumpIdle();
    std::vector<std::wstring> before = {L"sub"};
    EXPECT_EQ(before, ChildTexts(tree, docs));
    // The user's collapse (the control says nothing of one it is told to make).
    Select(docs);
    // The left arrow collapses the selected node, so docs has to be selected first.
    PressKey(tree, VK_LEFT);
    EXPECT_FALSE(NodeExpanded(tree, docs));
    // Were the children kept, the next expansion could show them without asking the store.
    EXPECT_TRUE(ChildNodes(tree, docs).empty()) << "a collapse removes the children";
    // Added while the node is collapsed, so it can only appear if the expansion reads the store
    // again.
    Test->AddFolder(System, 35, 10, L"Added later");
    ::SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)docs);
    PumpIdle();
    // The new folder comes first although it was added last: the children stand in name order.
    std::vector<std::wstring> after = {L"Added later", L"sub"};
    EXPECT_EQ(after, ChildTexts(tree, docs));
}

TEST_F(CFilesTreeViewTest, TheContextMenuFollowsTheNodeAndTheMode)
{
    CSettings* settings = HostSettings();
    ASSERT_TRUE(settings != nullptr);
    // The mode belongs to the host's settings and not to the view, so its value is kept and put
    // back after the last case.
    int savedMode = settings->Mode;
    // Disabling the tree menu silences the drive node only: the filesystem root still gets its
    // menu with Enabled at 0. The mode changes the drive's first command but not the root's.
    const struct
    {
        const wchar_t* Path;
        int Mode;
        int Enabled;
        UINT FirstCommand;  // 0: no menu
    } cases[] = {
        {L"", ID_MODE_EXPLORER, 1, 0},
        {L"Test disk 0/C: (SYSTEM)", ID_MODE_EXPLORER, 1, ID_START_ANALYZING},
        {L"Test disk 0/C: (SYSTEM)", ID_MODE_WIZARD, 1, ID_SELECT_DRIVE},
        {L"Test disk 0/C: (SYSTEM)", ID_MODE_EXPLORER, 0, 0},
        {L"Test disk 0/C: (SYSTEM)/Filesystem", ID_MODE_EXPLORER, 0, ID_EDIT_SELECT_ALL},
        {L"Test disk 0/C: (SYSTEM)/Filesystem", ID_MODE_WIZARD, 1, ID_EDIT_SELECT_ALL},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Narrow(c.Path) + " mode " + std::to_string(c.Mode) + " enabled " + std::to_string(c.Enabled));
        settings->Mode = c.Mode;
        View->EnableTreeMenu(c.Enabled);
        // An empty path stands for the computer node itself.
        HTREEITEM node = c.Path[0] ? NodeByPath(TreeWindow(), ComputerNode(), c.Path) : ComputerNode();
        ASSERT_TRUE(node != nullptr);
        // Emptied for each case, so the count below covers this click alone.
        PopupMenus.clear();
        RightClick(node);
        EXPECT_EQ(node, (HTREEITEM)::SendMessageW(TreeWindow(), TVM_GETNEXTITEM, TVGN_CARET, 0))
            << "the clicked node is the one the menu acts on";
        if (!c.FirstCommand)
        {
            EXPECT_TRUE(PopupMenus.empty());
            continue;
        }
        ASSERT_EQ(1u, PopupMenus.size());
        // The first command is enough to tell which menu came up.
        EXPECT_EQ(c.FirstCommand, ::GetMenuItemID(PopupMenus[0].Menu, 0));
        EXPECT_EQ(View->m_hWnd, PopupMenus[0].Owner) << "its commands reach the view";
    }
    settings->Mode = savedMode;
}

TEST_F(CFilesTreeViewTest, MenusAreRegisteredForTranslationOnceAndForgottenWithTheView)
{
    CLanguages* languages = HostLanguages();
    ASSERT_TRUE(languages != nullptr);
    // The menu is registered before any right click, so creating the view is what does it. The
    // check also keeps the lookup below from inserting an empty entry.
    ASSERT_TRUE(languages->Menus.count(L"OnTreeMenu"));
    HMENU registered = languages->Menus[L"OnTreeMenu"];
    EXPECT_TRUE(::IsMenu(registered));
    for (int i = 0; i < 3; ++i)
        RightClick(RootNode());
    // Three uses of the menu have left the same handle in place, so showing it does not register a
    // new one.
    EXPECT_EQ(registered, languages->Menus[L"OnTreeMenu"]);
    EXPECT_TRUE(languages->Menus.count(L"OnDriveMenu"));
    EXPECT_TRUE(languages->Menus.count(L"OnListMenu"));
    ::DestroyWindow(View->m_hWnd);
    PumpIdle();
    // Asked with count, because the index operator would add the missing name to the map.
    EXPECT_EQ(0u, languages->Menus.count(L"OnTreeMenu"));
    EXPECT_EQ(0u, languages->Menus.count(L"OnDriveMenu"));
    EXPECT_EQ(0u, languages->Menus.count(L"OnListMenu"));
}

TEST_F(CFilesTreeViewTest, EveryShownVolumeHasAUseUntilTheViewGoes)
{
    // Covers the physical disk, drives, an image and a found volume, so no kind of node goes
    // without a use.
    for (CVolume* volume : {Disk, System, Data, Image, Found})
        EXPECT_GT(volume->UseCount, 0) << Narrow(volume->GetDisplayName());
    View->RefillTree();
    View->RefillTree();
    // Two refills have let go and taken again; had the old uses been kept, the count would have
    // grown with each.
    EXPECT_EQ(1, Data->UseCount) << "a refill does not pile up uses";
    ::DestroyWindow(View->m_hWnd);
    PumpIdle();
    View.reset();
    // A use still held here would leave its volume above 0 after both the window and the view are
    // gone.
    for (CVolume* volume : {Disk, System, Data, Image, Found})
        EXPECT_EQ(0, volume->UseCount) << Narrow(volume->GetDisplayName());
}
}
