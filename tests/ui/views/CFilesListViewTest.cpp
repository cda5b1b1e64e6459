// The found-files list in a hosted explore view: cell texts and images, sorting by the header, type-ahead, keys.
#include <gtest/gtest.h>
#include "tests/ui/views/ExploreTestUtil.h"
#include "engine/base/Utilities.h"
#include "engine/found/CFilesFilter.h"

using namespace explore_test;

namespace
{
class CFilesListViewTest : public CExploreViewTest
{
protected:
    void SetUp() override
    {
        CExploreViewTest::SetUp();
        ASSERT_TRUE(ShowFolder(L"Test disk 0/C: (SYSTEM)/Filesystem") != nullptr);
    }

    // A click on a column's header, as the mouse gives it.
    void ClickHeader(int column)
    {
        HWND header = (HWND)::SendMessageW(ListWindow(), LVM_GETHEADER, 0, 0);
        RECT rc;
        ASSERT_TRUE(::SendMessageW(header, HDM_GETITEMRECT, column, (LPARAM)&rc));
        LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        ::PostMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::PostMessageW(header, WM_LBUTTONUP, 0, at);
        PumpIdle();
    }

    // The list's answer to the control's type-ahead search starting at a row.
    int Find(const wchar_t* text, int start)
    {
        NMLVFINDITEMW find = {};
        find.hdr.hwndFrom = ListWindow();
        find.hdr.code = LVN_ODFINDITEMW;
        find.iStart = start;
        find.lvfi.flags = LVFI_STRING | LVFI_PARTIAL;
        find.lvfi.psz = text;
        return (int)View->List.FindItem(&find);
    }

    std::vector<std::wstring> Names() { return ColumnTexts(ListWindow(), 0); }
};

TEST(CFilesListViewSizes, SizeTextsTruncateToTheLargestUnitTheSizeIsAbove)
{
    const struct
    {
        int64_t Size;
        const wchar_t* Text;
    } cases[] = {
        {-1, L"unknown"},       {0, L"0"},
        {1024, L"1024"},        {1025, L"1 KB"},
        {1048576, L"1024 KB"},  {1048577, L"1 MB"},
        {1073741824, L"1024 MB"}, {1073741825, L"1 GB"},
        {5497558138880ll, L"5120 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Text, CFilesListView::SizeText(c.Size)) << c.Size;
}

TEST_F(CFilesListViewTest, TheRootFolderShowsFoldersFirstWithTheirTextsAndImages)
{
    HWND list = ListWindow();
    std::vector<std::wstring> names = {L"docs",     L"photos",     L"trash",   L"big.bin",
                                       L"gone.txt", L"readme.txt", L"zero.dat"};
    ASSERT_EQ(names, Names());
    wchar_t readmeDate[202];
    FileTimeToText(&ReadMe->CreationTime, readmeDate);
    const struct
    {
        const wchar_t* Name;
        const wchar_t* Size;
        const wchar_t* Date;  // null: do not compare
        int Image;
    } rows[] = {
        {L"docs", L"", nullptr, 2},           {L"photos", L"", nullptr, 4},
        {L"trash", L"", nullptr, 6},          {L"big.bin", L"1 GB", nullptr, 0},
        {L"gone.txt", L"1 KB", nullptr, 1},   {L"readme.txt", L"700", readmeDate, 0},
        {L"zero.dat", L"0", L"", 0},
    };
    for (const auto& r : rows)
    {
        int row = RowByName(list, r.Name);
        ASSERT_GE(row, 0) << Narrow(r.Name);
        EXPECT_EQ(r.Size, CellText(list, row, 1)) << Narrow(r.Name);
        if (r.Date)
        {
            EXPECT_EQ(r.Date, CellText(list, row, 3)) << Narrow(r.Name);
        }
        EXPECT_EQ(r.Image, RowImage(list, row)) << Narrow(r.Name);
    }
    EXPECT_EQ(L"Folder", CellText(list, 0, 2));
    // The type of a file is the shell's name for its extension.
    SHFILEINFOW info = {};
    ::SHGetFileInfoW(L"x.txt", 0, &info, sizeof(info), SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES);
    EXPECT_EQ(std::wstring(info.szTypeName), CellText(list, RowByName(list, L"readme.txt"), 2));
    EXPECT_TRUE(SaveScreenshot(Host->Window));
}

TEST_F(CFilesListViewTest, ScanFindsAndRowsPastTheEndAreHandled)
{
    Test->AddEntry(System, 80, 0, L"carved.jpg", FIF_FILE | FIF_SCAN_FOUND, 10);
    Test->AddEntry(System, 81, 0, L"carved2.jpg", FIF_FILE | FIF_SCAN_FOUND | FIF_DELETED, 10);
    View->List.Refill(nullptr);
    HWND list = ListWindow();
    EXPECT_EQ(10, RowImage(list, RowByName(list, L"carved.jpg")));
    EXPECT_EQ(11, RowImage(list, RowByName(list, L"carved2.jpg")));
    int count = RowCount(list);
    EXPECT_TRUE(View->List.GetItemAt(count - 1) != nullptr);
    EXPECT_TRUE(View->List.GetItemAt(count) == nullptr) << "the row test is row < count";
    EXPECT_TRUE(View->List.GetItemAt(-1) == nullptr);
    EXPECT_EQ(L"", CellText(list, count, 0));
}

TEST_F(CFilesListViewTest, HeaderClicksTurnTheDirectionAndKeepFoldersFirst)
{
    const struct
    {
        int Column;
        std::vector<std::wstring> Files;  // the folders come first in every order
    } clicks[] = {
        // The first click on Size sorts smaller first, the second larger first.
        {1, {L"zero.dat", L"readme.txt", L"gone.txt", L"big.bin"}},
        {1, {L"big.bin", L"gone.txt", L"readme.txt", L"zero.dat"}},
        // A click on another column turns the direction again: names Z to A.
        {0, {L"zero.dat", L"readme.txt", L"gone.txt", L"big.bin"}},
        {0, {L"big.bin", L"gone.txt", L"readme.txt", L"zero.dat"}},
        // Dates: later first, then earlier first (no date is the earliest).
        {3, {L"zero.dat", L"gone.txt", L"readme.txt", L"big.bin"}},
        {3, {L"big.bin", L"readme.txt", L"gone.txt", L"zero.dat"}},
    };
    for (const auto& c : clicks)
    {
        ClickHeader(c.Column);
        std::vector<std::wstring> names = Names();
        ASSERT_EQ(7u, names.size());
        std::vector<std::wstring> folders(names.begin(), names.begin() + 3);
        std::sort(folders.begin(), folders.end());
        std::vector<std::wstring> expectedFolders = {L"docs", L"photos", L"trash"};
        EXPECT_EQ(expectedFolders, folders) << "column " << c.Column;
        EXPECT_EQ(c.Files, std::vector<std::wstring>(names.begin() + 3, names.end())) << "column " << c.Column;
    }
    // The marker sits on the sorted column only.
    HWND header = (HWND)::SendMessageW(ListWindow(), LVM_GETHEADER, 0, 0);
    for (int column = 0; column < 4; ++column)
    {
        HDITEMW item = {};
        item.mask = HDI_FORMAT;
        ::SendMessageW(header, HDM_GETITEMW, column, (LPARAM)&item);
        EXPECT_EQ(column == 3, (item.fmt & HDF_IMAGE) != 0) << column;
        EXPECT_EQ(column == 1, (item.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT) << column;
    }
}

TEST_F(CFilesListViewTest, SortingByTypeFollowsTheTypeNames)
{
    Test->AddFile(System, 82, 0, L"song.mp3", 1);
    Test->AddFile(System, 83, 0, L"noext", 1);
    View->List.Refill(nullptr);
    ClickHeader(2);
    ClickHeader(2);
    HWND list = ListWindow();
    std::vector<std::wstring> types;
    for (int row = 3; row < RowCount(list); ++row)
        types.push_back(CellText(list, row, 2));
    for (size_t i = 1; i < types.size(); ++i)
        EXPECT_LE(::lstrcmpiW(types[i - 1].c_str(), types[i].c_str()), 0) << Narrow(types[i - 1]) << " / "
                                                                          << Narrow(types[i]);
}

TEST_F(CFilesListViewTest, TheSelectionStaysWithItsItemsThroughAResort)
{
    HWND list = ListWindow();
    SelectRows(list, {RowByName(list, L"readme.txt"), RowByName(list, L"docs")});
    ClickHeader(1);
    std::vector<CFoundItem*> selected = View->List.GetSelectedItems();
    ASSERT_EQ(2u, selected.size());
    EXPECT_TRUE((selected[0] == Docs && selected[1] == ReadMe) || (selected[0] == ReadMe && selected[1] == Docs));
}

// One selected row stays with its item whether the focus is on it (the row asked for directly) or on another row
// (the control searched), and the focus stays with its own item.
TEST_F(CFilesListViewTest, ASingleSelectionAndTheFocusStayWithTheirItemsThroughAResort)
{
    HWND list = ListWindow();
    const struct
    {
        const wchar_t* Selected;
        const wchar_t* Focused;
    } cases[] = {{L"zero.dat", L"zero.dat"}, {L"gone.txt", L"docs"}, {L"docs", L"big.bin"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Narrow(c.Selected));
        SelectRows(list, {RowByName(list, c.Selected)});
        LVITEMW focus = {};
        focus.state = LVIS_FOCUSED;
        focus.stateMask = LVIS_FOCUSED;
        ::SendMessageW(list, LVM_SETITEMSTATE, RowByName(list, c.Focused), (LPARAM)&focus);
        for (int column : {1, 1, 3, 0})
        {
            ClickHeader(column);
            std::vector<CFoundItem*> selected = View->List.GetSelectedItems();
            ASSERT_EQ(1u, selected.size()) << column;
            EXPECT_EQ(RowByName(list, c.Selected), View->List.FindRowOf(selected[0])) << column;
            EXPECT_EQ(RowByName(list, c.Selected), (int)::SendMessageW(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED));
            EXPECT_EQ(RowByName(list, c.Focused), (int)::SendMessageW(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED));
        }
    }
}

TEST_F(CFilesListViewTest, TypingAFirstLetterFindsTheNextRowWithItInEitherCase)
{
    Test->AddEntry(System, 84, 0, nullptr, FIF_FILE, 1);
    Test->AddFile(System, 85, 0, L"dump.bin", 1);
    View->List.Refill(nullptr);
    HWND list = ListWindow();
    int docs = RowByName(list, L"docs");
    int dump = RowByName(list, L"dump.bin");
    int nameless = RowByName(list, L"");
    ASSERT_GE(nameless, 0) << "a record without a name shows an empty name";
    const struct
    {
        const wchar_t* Text;
        int Start;
        int Expected;
    } cases[] = {
        {L"d", 0, docs}, {L"D", 0, docs}, {L"d", docs + 1, dump}, {L"D", dump + 1, docs},
        {L"dx", 0, docs}, {L"q", 0, -1}, {L"", 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Expected, Find(c.Text, c.Start)) << Narrow(c.Text) << " from " << c.Start;
    // The nameless record is never found, whatever is typed.
    for (wchar_t letter = L'a'; letter <= L'z'; ++letter)
    {
        wchar_t text[2] = {letter, 0};
        EXPECT_NE(nameless, Find(text, 0));
    }
    // Typed into the control, a letter moves the selection to its row.
    ::SetFocus(list);
    ::SendMessageW(list, WM_CHAR, L'Z', 1);
    PumpIdle();
    EXPECT_EQ(RowByName(list, L"zero.dat"), (int)::SendMessageW(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED));
}

TEST_F(CFilesListViewTest, CtrlASelectsEveryRowAndAAloneDoesNot)
{
    HWND list = ListWindow();
    BYTE keys[256];
    ::GetKeyboardState(keys);
    PressKey(list, 'A');
    EXPECT_EQ(1, (int)::SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0)) << "A alone";
    keys[VK_CONTROL] = 0x80;
    ::SetKeyboardState(keys);
    PressKey(list, 'A');
    keys[VK_CONTROL] = 0;
    ::SetKeyboardState(keys);
    EXPECT_EQ(RowCount(list), (int)::SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0)) << "Ctrl+A";
    int last = (int)::SendMessageW(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED);
    EXPECT_EQ(RowCount(list) - 1, last);
    EXPECT_EQ(View->List.GetItemAt(last), View->GetCurrentItem());
}

TEST_F(CFilesListViewTest, TheFilterDecidesWhichRowsAreShown)
{
    CFilesFilter& filter = Test->Computer->Filter;
    filter.ShowDeletedOnly = 1;
    View->List.Refill(nullptr);
    std::vector<std::wstring> deleted = {L"photos", L"trash", L"gone.txt"};
    EXPECT_EQ(deleted, Names());
    filter.ShowDeletedOnly = 0;
    filter.NameMaskEnabled = 1;
    wcscpy(filter.NameMask, L"*.txt");
    View->List.Refill(nullptr);
    std::vector<std::wstring> masked = {L"docs", L"photos", L"trash", L"gone.txt", L"readme.txt"};
    EXPECT_EQ(masked, Names()) << "the mask is for files";
    filter.SetDefaults();
}

TEST_F(CFilesListViewTest, RowsTheStoreAddsToTheShownFolderAreMergedInOrder)
{
    Test->AddFile(System, 90, 0, L"aaa first.txt", 1);
    Test->AddFolder(System, 91, 0, L"new folder");
    Test->AddFile(System, 92, 0, L"yes.txt", 1);
    EXPECT_TRUE(View->List.UpdateFromStore());
    PumpIdle();
    std::vector<std::wstring> names = {L"docs",      L"new folder", L"photos",     L"trash",  L"aaa first.txt",
                                       L"big.bin",   L"gone.txt",   L"readme.txt", L"yes.txt", L"zero.dat"};
    EXPECT_EQ(names, Names());
    EXPECT_FALSE(View->List.UpdateFromStore()) << "nothing new";
    // From the store's records in the order added, the same rows come, once each.
    EXPECT_FALSE(View->List.UpdateFromNewItems()) << "those were taken in already";
    Test->AddFile(System, 93, 0, L"later.txt", 1);
    Test->AddFile(System, 94, 10, L"elsewhere.txt", 1);
    EXPECT_TRUE(View->List.UpdateFromNewItems());
    PumpIdle();
    names.insert(names.begin() + 7, L"later.txt");
    EXPECT_EQ(names, Names());
    EXPECT_FALSE(View->List.UpdateFromStore()) << "both ways agree on what was read";
}

TEST_F(CFilesListViewTest, AGrowingFolderIsTakenInSlicesUntilEveryRowIsInOrder)
{
    // More new rows than a slice takes.
    const int added = CFilesListView::LargeSliceRows * 2 + 100;
    for (int i = 0; i < added; ++i)
    {
        wchar_t name[32];
        swprintf(name, 32, L"file %06d.dat", (i * 7919) % added);
        Test->AddFile(System, 1000 + i, 0, name, i);
    }
    View->List.UpdateFromStore();
    EXPECT_LT(View->List.GetRowCount(), added) << "the first slice is shown before the rest is merged";
    ASSERT_TRUE(PumpUntil([&] { return View->List.GetRowCount() == added + 7; }, "every row merged in"));
    HWND list = ListWindow();
    EXPECT_EQ(L"docs", CellText(list, 0, 0));
    EXPECT_EQ(L"big.bin", CellText(list, 3, 0));
    EXPECT_EQ(L"file 000000.dat", CellText(list, 4, 0));
    wchar_t last[32];
    swprintf(last, 32, L"file %06d.dat", added - 1);
    EXPECT_EQ(last, CellText(list, added + 3, 0));
}

// A folder read in slices whose first row changes as they merge: row 0 ends selected and focused, alone, and it is
// the first row's item; a row the user picked meanwhile stays picked instead.
TEST_F(CFilesListViewTest, AFolderFilledInSlicesEndsWithItsFirstRowPickedUnlessTheUserPickedAnother)
{
    // Names in an order of their own, so that later slices bring rows that sort before the first slice's.
    const int added = CFilesListView::SliceRows + CFilesListView::LargeSliceRows + 100;
    for (int i = 0; i < added; ++i)
    {
        wchar_t name[32];
        swprintf(name, 32, L"file %06d.dat", (i * 7919) % added);
        Test->AddFile(System, 1000 + i, 0, name, i);
    }
    HWND list = ListWindow();
    for (bool userPicks : {false, true})
    {
        SCOPED_TRACE(userPicks ? "the user picks a row" : "nothing picked");
        View->List.Refill(nullptr);
        ASSERT_LT(View->List.GetRowCount(), added) << "the first slice is shown before the rest";
        CFoundItem* picked = nullptr;
        if (userPicks)
        {
            SelectRows(list, {5});
            picked = View->List.GetItemAt(5);
        }
        ASSERT_TRUE(PumpUntil([&] { return View->List.GetRowCount() == added + 7; }, "every row merged in"));
        PumpIdle();
        std::vector<CFoundItem*> selected = View->List.GetSelectedItems();
        ASSERT_EQ(1u, selected.size());
        int want = userPicks ? View->List.FindRowOf(picked) : 0;
        EXPECT_EQ(View->List.GetItemAt(want), selected[0]);
        EXPECT_EQ(want, (int)::SendMessageW(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED));
        EXPECT_EQ(want, (int)::SendMessageW(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED));
        EXPECT_EQ(1, (int)::SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0));
    }
}
// A big folder's sort runs on a thread that reads the store: it holds the volume's use itself, so the list letting go
// of its volume (a new folder of another drive, or its end before its sorter lets the sort go) never leaves a
// thread reading a store whose volume may be freed.
TEST_F(CFilesListViewTest, ASortOnItsThreadHoldsTheVolumeWhileItReadsTheStore)
{
    const int rows = CFilesSorter::BackgroundRows + 100;
    for (int i = 0; i < rows; ++i)
    {
        wchar_t name[32];
        swprintf(name, 32, L"n%06d.jpg", (i * 7919) % rows);
        Test->AddFile(System, 1000000 + i, Photos->Id, name, i, true);
    }
    ASSERT_TRUE(ShowFolder(L"Test disk 0/C: (SYSTEM)/Filesystem/photos") != nullptr);
    CFilesListView& list = View->List;
    ASSERT_TRUE(PumpUntil([&] { return list.GetRowCount() > rows && list.Sorter.IsOrdered(); }, "the folder's rows"));
    LONG uses = System->UseCount;
    {
        // Held on this thread (whose own calls take it again), the lock keeps the sort at its first look into the
        // store.
        CFoundItemsLock hold(System->FoundItems);
        ClickHeader(CFilesSorter::ColumnSize);
        ASSERT_TRUE(list.IsSorting());
        list.SetFolder(nullptr, nullptr);
        EXPECT_EQ(uses, System->UseCount) << "the list let go, the sort still to read the store holds the volume";
    }
    EXPECT_TRUE(PumpUntil([&] { return System->UseCount == uses - 1; }, "the sort's end lets the volume go"));
}
}
