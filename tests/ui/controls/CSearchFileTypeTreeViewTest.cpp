// The file-format check tree: what the fill shows, the group rule on clicks, keys and commands, the transfers.
#include <gtest/gtest.h>
#include "tests/harness/CWindowTestHarness.h"
#include "tests/ui/controls/FormatTreeProbe.h"
#include "ui/controls/CSearchFileTypeTreeView.h"
#include "engine/scan/CSignatureList.h"
#include "resource.h"
#include <string>
#include <vector>

using namespace harness;

namespace
{
struct RecordSpec
{
    const wchar_t* Title;
    const wchar_t* Group;
    uint32_t SearchEnable;
    uint32_t Show;
};

// Pictures: JPEG, PNG, (hidden) RAW; Documents: PDF; Archives: nothing shown; Unknown: BIN.
const RecordSpec kRecords[] = {
    {L"JPEG", L"Pictures", 1, 1}, {L"PDF", L"Documents", 0, 1}, {L"PNG", L"Pictures", 0, 1},
    {L"RAW", L"Pictures", 1, 0},  {L"ZIP", L"Archives", 1, 0},  {L"BIN", L"Unknown", 1, 1},
};

class CSearchFileTypeTreeViewTest : public CWindowTest
{
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        for (const RecordSpec& spec : kRecords)
        {
            CSignature* record = new CSignature();
            record->Title = spec.Title;
            record->Group = spec.Group;
            record->SearchEnable = spec.SearchEnable;
            record->ShowFilesThisType = spec.Show;
            m_List.Add(record);
        }
        m_List.BuildGroups();
        m_Host = MakeTreeHost(260, 240, 100, &m_TreeWindow);
        ASSERT_TRUE(m_Host && m_TreeWindow);
        ASSERT_TRUE(m_Tree.SubclassWindow(m_TreeWindow, &m_List));
        m_Tree.DoDataExchange(FALSE);
        PumpIdle();
    }
    void TearDown() override
    {
        if (m_Host)
            ::DestroyWindow(m_Host);
        CWindowTest::TearDown();
    }

    CSignature* Record(const wchar_t* title)
    {
        for (CSignature* r : m_List.Signatures)
            if (r->Title == title)
                return r;
        return nullptr;
    }
    // The tree as the shared probe reads and clicks it.
    HTREEITEM Node(const wchar_t* title) { return m_Probe.Node(title); }
    std::wstring Checks() { return m_Probe.Checks(); }
    void SetChecks(const std::wstring& line) { m_Probe.SetChecks(line); }
    void ClickCheckBox(HTREEITEM node) { m_Probe.ClickCheckBox(node); }

    CSignatureList m_List;
    CSearchFileTypeTreeView m_Tree;
    FormatTreeProbe m_Probe{m_Tree};
    HWND m_Host = nullptr;
    HWND m_TreeWindow = nullptr;
};

TEST_F(CSearchFileTypeTreeViewTest, FillShowsGroupsWithTheirShownFormatsAndLoadSetsTheBoxes)
{
    // RAW and ZIP are not shown; BIN's group "Unknown" has no record, so BIN is nowhere; Archives is a
    // group of its own although none of its formats is shown.
    EXPECT_EQ(L"+Pictures(+JPEG -PNG) -Documents(-PDF) -Archives()", Checks());
    EXPECT_EQ(nullptr, m_Tree.FindNode(Record(L"BIN")));
    EXPECT_EQ(nullptr, m_Tree.FindNode(Record(L"RAW")));
    DWORD style = (DWORD)::GetWindowLongPtrW(m_TreeWindow, GWL_STYLE);
    const DWORD wanted = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_DISABLEDRAGDROP |
                         TVS_CHECKBOXES;
    EXPECT_EQ(wanted, style & wanted);

    HTREEITEM pictures = Node(L"Pictures"), jpeg = Node(L"JPEG");
    TVITEMW item = {};
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
    item.stateMask = TVIS_EXPANDED;
    item.hItem = pictures;
    ASSERT_TRUE(m_Tree.GetItem(&item));
    EXPECT_EQ(1, item.iImage);
    EXPECT_EQ(1, item.iSelectedImage);
    EXPECT_TRUE(item.state & TVIS_EXPANDED);
    item.hItem = jpeg;
    ASSERT_TRUE(m_Tree.GetItem(&item));
    EXPECT_EQ(Record(L"JPEG")->ImageIndex, item.iImage);
    // The two icons of the program, then one image per record that has an icon, in list order.
    HIMAGELIST images = m_Tree.GetImageList(TVSIL_NORMAL);
    ASSERT_TRUE(images);
    int withIcon = 0;
    for (CSignature* r : m_List.Signatures)
        if (r->Icon)
        {
            EXPECT_EQ(2 + withIcon++, r->ImageIndex) << Utf8(r->Title);
        }
    EXPECT_EQ(2 + withIcon, ::ImageList_GetImageCount(images));
    EXPECT_TRUE(SaveScreenshot(m_Host));
}

TEST_F(CSearchFileTypeTreeViewTest, LoadRecomputesEveryGroupFromItsFormats)
{
    const struct
    {
        uint32_t Jpeg, Png, Pdf;
        const wchar_t* Shown;
    } cases[] = {
        {0, 0, 0, L"-Pictures(-JPEG -PNG) -Documents(-PDF) -Archives()"},
        {1, 0, 0, L"+Pictures(+JPEG -PNG) -Documents(-PDF) -Archives()"},
        {0, 1, 1, L"+Pictures(-JPEG +PNG) +Documents(+PDF) -Archives()"},
        {7, 1, 0, L"+Pictures(+JPEG +PNG) -Documents(-PDF) -Archives()"},  // any non-zero value is checked
    };
    for (const auto& c : cases)
    {
        SetChecks(L"+Pictures +Documents +Archives");  // load must not keep a stale group check
        Record(L"JPEG")->SearchEnable = c.Jpeg;
        Record(L"PNG")->SearchEnable = c.Png;
        Record(L"PDF")->SearchEnable = c.Pdf;
        m_Tree.DoDataExchange(FALSE);
        EXPECT_EQ(c.Shown, Checks());
    }
}

TEST_F(CSearchFileTypeTreeViewTest, ClickOnACheckBoxTogglesItAndKeepsTheGroupRule)
{
    const struct
    {
        const wchar_t* Before;
        const wchar_t* Clicked;
        const wchar_t* After;
    } cases[] = {
        // A format: its group follows.
        {L"-Pictures(-JPEG -PNG)", L"JPEG", L"+Pictures(+JPEG -PNG)"},
        {L"+Pictures(+JPEG -PNG)", L"JPEG", L"-Pictures(-JPEG -PNG)"},   // the last checked one
        {L"+Pictures(+JPEG +PNG)", L"JPEG", L"+Pictures(-JPEG +PNG)"},   // another one is still checked
        {L"+Pictures(-JPEG -PNG)", L"PNG", L"+Pictures(-JPEG +PNG)"},
        // A group: its formats take its new state.
        {L"+Pictures(+JPEG -PNG)", L"Pictures", L"-Pictures(-JPEG -PNG)"},
        {L"-Pictures(-JPEG +PNG)", L"Pictures", L"+Pictures(+JPEG +PNG)"},
        {L"-Archives()", L"Archives", L"+Archives()"},                    // a group without formats
    };
    for (const auto& c : cases)
    {
        SetChecks(L"-Pictures(-JPEG -PNG) -Documents(-PDF) -Archives()");
        SetChecks(c.Before);
        ClickCheckBox(Node(c.Clicked));
        std::wstring all = Checks();
        std::wstring after = c.After;
        EXPECT_NE(std::wstring::npos, all.find(after)) << Utf8(c.Before) << " click " << Utf8(c.Clicked)
                                                       << " gives " << Utf8(all);
        // The other groups are left alone.
        if (after.find(L"Documents") == std::wstring::npos)
        {
            EXPECT_NE(std::wstring::npos, all.find(L"-Documents(-PDF)")) << Utf8(all);
        }
    }
}

TEST_F(CSearchFileTypeTreeViewTest, TheSpaceBarTogglesOneBoxAndLeavesTheGroup)
{
    const struct
    {
        const wchar_t* Before;
        const wchar_t* Selected;
        const wchar_t* After;
    } cases[] = {
        {L"-Pictures(-JPEG -PNG)", L"JPEG", L"-Pictures(+JPEG -PNG)"},
        {L"+Pictures(+JPEG -PNG)", L"JPEG", L"+Pictures(-JPEG -PNG)"},
        {L"+Pictures(+JPEG -PNG)", L"Pictures", L"-Pictures(+JPEG -PNG)"},
        {L"-Pictures(-JPEG -PNG)", L"Pictures", L"+Pictures(-JPEG -PNG)"},
    };
    ::SetForegroundWindow(m_Host);
    for (const auto& c : cases)
    {
        SetChecks(c.Before);
        m_Tree.SelectItem(Node(c.Selected));
        PressKey(m_TreeWindow, VK_SPACE);
        std::wstring all = Checks();
        EXPECT_NE(std::wstring::npos, all.find(c.After)) << Utf8(c.Before) << " space on " << Utf8(c.Selected)
                                                         << " gives " << Utf8(all);
    }
}

TEST_F(CSearchFileTypeTreeViewTest, ContextMenuOffersTheCheckCommandsAndTheyReachEveryNode)
{
    const struct
    {
        UINT Command;
        const wchar_t* After;
    } cases[] = {
        {ID_CHECK_ALL, L"+Pictures(+JPEG +PNG) +Documents(+PDF) +Archives()"},
        {ID_UNCHECK_ALL, L"-Pictures(-JPEG -PNG) -Documents(-PDF) -Archives()"},
    };
    for (const auto& c : cases)
    {
        PopupMenus.clear();
        QueuePopupMenuChoice(c.Command);
        ::SendMessageW(m_TreeWindow, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(200, 200));
        PumpIdle();
        ASSERT_EQ(1u, PopupMenus.size());
        const PopupMenuCall& call = PopupMenus[0];
        EXPECT_EQ(m_TreeWindow, call.Owner);
        EXPECT_TRUE(call.Flags & TPM_RIGHTBUTTON);
        POINT screen = {200, 200};
        ::ClientToScreen(m_TreeWindow, &screen);
        EXPECT_EQ(screen.x, call.At.x);
        EXPECT_EQ(screen.y, call.At.y);
        EXPECT_EQ(c.After, Checks());
    }
    // Check All, Uncheck All, a separator and Properties...; without check boxes only Properties...
    HMENU full = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_FILE_TYPES_MENU));
    HMENU small = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_FILE_TYPE_MENU));
    ASSERT_TRUE(full && small);
    HMENU popup = ::GetSubMenu(full, 0);
    ASSERT_EQ(4, ::GetMenuItemCount(popup));
    EXPECT_EQ((UINT)ID_CHECK_ALL, ::GetMenuItemID(popup, 0));
    EXPECT_EQ((UINT)ID_UNCHECK_ALL, ::GetMenuItemID(popup, 1));
    EXPECT_EQ((UINT)ID_FILE_TYPE_PROPERTIES, ::GetMenuItemID(popup, 3));
    ::DestroyMenu(full);
    PopupMenus.clear();
    ::SetWindowLongPtrW(m_TreeWindow, GWL_STYLE, ::GetWindowLongPtrW(m_TreeWindow, GWL_STYLE) & ~TVS_CHECKBOXES);
    ::SendMessageW(m_TreeWindow, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
    PumpIdle();
    ASSERT_EQ(1u, PopupMenus.size());
    HMENU shown = ::GetSubMenu(small, 0);
    EXPECT_EQ(1, ::GetMenuItemCount(shown));
    EXPECT_EQ((UINT)ID_FILE_TYPE_PROPERTIES, ::GetMenuItemID(shown, 0));
    ::DestroyMenu(small);
}

TEST_F(CSearchFileTypeTreeViewTest, SaveStoresTheFormatBoxesOnlyAndLeavesHiddenRecordsAlone)
{
    // Unchecking the group unchecks its formats; the save then clears their records.
    ClickCheckBox(Node(L"Pictures"));
    SetChecks(L"+PDF");
    m_Tree.DoDataExchange(TRUE);
    EXPECT_EQ(0u, Record(L"JPEG")->SearchEnable);
    EXPECT_EQ(0u, Record(L"PNG")->SearchEnable);
    EXPECT_EQ(1u, Record(L"PDF")->SearchEnable);
    // Not in the tree: never changed, whatever the boxes say.
    EXPECT_EQ(1u, Record(L"RAW")->SearchEnable);
    EXPECT_EQ(1u, Record(L"ZIP")->SearchEnable);
    EXPECT_EQ(1u, Record(L"BIN")->SearchEnable);
    // Group records carry no switch of the scan: the save leaves them as they were made.
    for (CSignature* group : m_List.Groups)
        EXPECT_EQ(1u, group->SearchEnable);
}

TEST(CSearchFileTypeTreeViewEmpty, AnEmptyDatabaseGivesAnEmptyTree)
{
    CSignatureList list;
    list.BuildGroups();
    HWND tree = ::CreateWindowExW(0, WC_TREEVIEWW, L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(tree);
    {
        CSearchFileTypeTreeView view;
        ASSERT_TRUE(view.SubclassWindow(tree, &list));
        EXPECT_EQ(0u, view.GetCount());
        EXPECT_TRUE(view.DoDataExchange(TRUE));
        view.ShowProperties();  // no selection: nothing happens
        // Two images: the program's icons for a format and a group.
        EXPECT_EQ(2, ::ImageList_GetImageCount(view.GetImageList(TVSIL_NORMAL)));
    }
    // The object went first: the tree keeps working without it and without its image list.
    EXPECT_EQ(nullptr, (HIMAGELIST)::SendMessageW(tree, TVM_GETIMAGELIST, TVSIL_NORMAL, 0));
    ::DestroyWindow(tree);
}
}
