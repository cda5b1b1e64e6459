// The file information dialog's fields (times under their own labels, sizes, size on disk, state, type, signature,
// folder) for found items of a FAT fixture and for made-up ones, and the fragments dialog's rows against the
// engine's pieces of fragmented FAT and NTFS fixture files, all in sectors.
#include <gtest/gtest.h>
#include "engine/base/Utilities.h"
#include "engine/found/CRangeList.h"
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "ui/dialogs/CFileInformationViewDlg.h"
#include "ui/dialogs/CFileRunView.h"

using namespace dialogtest;

namespace
{
// Builds a time from its parts with seconds and milliseconds at zero and without any time zone
// shift. The arguments must form a real calendar date, since the result of the conversion is not
// checked.
FILETIME MakeTime(WORD year, WORD month, WORD day, WORD hour, WORD minute)
{
    SYSTEMTIME st = {};
    st.wYear = year;
    st.wMonth = month;
    st.wDay = day;
    st.wHour = hour;
    st.wMinute = minute;
    FILETIME t;
    ::SystemTimeToFileTime(&st, &t);
    return t;
}

// Gives the text the dialog is expected to show. Because the tests take it from FileTimeToText,
// they check which time a field holds and not how a time is formatted.
std::wstring TimeText(const FILETIME& t)
{
    wchar_t text[202];
    FileTimeToText(&t, text);
    return text;
}

// Sizes round up to whole clusters: 8193 bytes in clusters of 4096 need three, which is 12288. An
// unknown size of -1 counts as one cluster, an empty file takes none, and a cluster size of 0
// returns the size itself. The last case needs 152588 clusters of 32768 bytes and does not fit in
// 32 bits.
TEST(CFileInformationSizes, SizeOnDiskIsWholeClustersWithoutDividingByZero)
{
    const struct
    {
        int64_t Size, Cluster, OnDisk;
    } cases[] = {{1, 4096, 4096}, {8192, 4096, 8192}, {8193, 4096, 12288}, {0, 4096, 0},
                 {-1, 4096, 4096}, {700, 0, 700},      {700, 512, 1024},    {5000000000LL, 32768, 5000003584LL}};
    for (const auto& c : cases)
        EXPECT_EQ(c.OnDisk, CFileInformationViewDlg::SizeOnDisk(c.Size, c.Cluster)) << c.Size << " / " << c.Cluster;
}

// The start is given in bytes and the length in sectors of 512 bytes, and the end is inclusive:
// byte 4096 is sector 8, and nine sectors from there end at 16. A count of zero or less gives a
// row whose end equals its begin and whose count is 0.
TEST(CFileInformationSizes, FragmentsAreListedInSectors)
{
    const struct
    {
        int64_t BeginByte, Sectors, Begin, End, Count;
    } cases[] = {{4096, 9, 8, 16, 9}, {0, 1, 0, 0, 1}, {1048576, 0, 2048, 2048, 0}, {1048576, -3, 2048, 2048, 0}};
    for (const auto& c : cases)
    {
        CFileRunView::CRow row = CFileRunView::RowFor(c.BeginByte, c.Sectors);
        EXPECT_EQ(c.Begin, row.Begin);
        EXPECT_EQ(c.End, row.End);
        EXPECT_EQ(c.Count, row.Count);
    }
}

class CFileInformationTest : public CWindowTest
{
protected:
    // Opens the information dialog for the item, waits for its fields and runs the script on it.
    void Show(const CFoundItem& item, CVolume* volume, const std::function<void(HWND)>& script)
    {
        // The dialog gets the address of the item, so the caller's item has to outlive this call,
        // which returns once the dialog has closed.
        CFileInformationViewDlg dialog(&item, volume);
        RunModal([&] { return dialog.DoModal(nullptr); }, [&](HWND d) {
            // The number field reads "-1" until the fields are filled, so any other text means
            // they are ready. An item whose own Id is -1 cannot be told apart that way; for it the
            // wait ends at once and PumpIdle has to do the rest.
            ASSERT_TRUE(PumpUntil([&] { return Text(FindControl(d, IDC_FI_ID)) != L"-1" || item.Id == -1; },
                                  "the fields filled"));
            PumpIdle();
            script(d);
            Click(FindControl(d, IDOK));
        });
    }
    static std::wstring Field(HWND d, int id) { return Text(FindControl(d, id)); }
};

TEST_F(CFileInformationTest, FilesOfAFatImageShowTheirOwnFields)
{
    CAnalysedImage image(L"fat_images/fat16_4k.img");
    ASSERT_TRUE(image.Opened) << image.Problem;
    // The sizes on disk in the table rest on this cluster size: 300000 bytes take 74 clusters,
    // which is 303104, and 37000 bytes take 10, which is 40960.
    ASSERT_EQ(4096u, image.Volume->ClusterSize);
    const struct
    {
        const wchar_t* Path;
        bool Deleted;
        const wchar_t* Size;
        const wchar_t* OnDisk;
        const wchar_t* Status;
        const wchar_t* Location;
    } cases[] = {
        {L"README.TXT", false, L"700", L"4096", L"Live", L"\\"},
        {L"BIG.BIN", false, L"300000", L"303104", L"Live", L"\\"},
        {L"docs\\sub1\\sub2\\deep.bin", false, L"37000", L"40960", L"Live", L"\\docs\\sub1\\sub2\\"},
        {L"deleted long name.txt", true, L"700", L"4096", L"Deleted", L"\\"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Utf8(c.Path));
        // The deleted flag is part of the search, so the erased file is looked up as a deleted
        // item and the others as live ones.
        CFoundItem* item = image.Find(c.Path, c.Deleted);
        ASSERT_TRUE(item != nullptr);
        Show(*item, image.Volume, [&](HWND d) {
            EXPECT_EQ(item->Name, Field(d, IDC_FI_NAME));
            EXPECT_EQ(std::to_wstring(item->Id), Field(d, IDC_FI_ID));
            EXPECT_EQ(std::to_wstring(item->ParentId), Field(d, IDC_FI_PARENT));
            EXPECT_EQ(std::to_wstring(item->StartOffset), Field(d, IDC_FI_OFFSET));
            EXPECT_EQ(c.Size, Field(d, IDC_FI_SIZE));
            EXPECT_EQ(c.OnDisk, Field(d, IDC_FI_DISK_SIZE));
            EXPECT_EQ(c.Status, Field(d, IDC_FI_STATUS));
            EXPECT_EQ(c.Location, Field(d, IDC_FI_LOCATION));
            EXPECT_EQ(TimeText(item->LastWriteTime), Field(d, IDC_FI_MODIFIED));
            EXPECT_TRUE(::SendMessageW(FindControl(d, IDC_FI_ICON), STM_GETICON, 0, 0) != 0);
            // Only deep.bin has this size in the table, so the loop saves one picture and not one
            // for each file.
            if (!c.Deleted && item->Size == 37000)
            {
                EXPECT_TRUE(SaveScreenshot(d));
            }
        });
    }
    // A folder shows zero for its offset, size and size on disk, and its type comes from its kind.
    CFoundItem* folder = image.Find(L"docs\\sub1");
    ASSERT_TRUE(folder != nullptr);
    Show(*folder, image.Volume, [&](HWND d) {
        EXPECT_EQ(L"0", Field(d, IDC_FI_OFFSET));
        EXPECT_EQ(L"0", Field(d, IDC_FI_SIZE));
        EXPECT_EQ(L"0", Field(d, IDC_FI_DISK_SIZE));
        EXPECT_EQ(L"Folder", Field(d, IDC_FI_TYPE));
    });
}

// Each time under its own label; a zero time is not known; a find of a known format shows its title and
// description; an open size takes one cluster on disk.
TEST_F(CFileInformationTest, MadeUpItemsShowTimesStatesTypesAndSizes)
{
    CScopedFormat format(9301, 16, L"Test Picture Title", L"Test picture description");
    CScanVolume disk(4 * 1048576);
    // Changed before the first dialog opens. Both the 1-byte file and the find of unknown size
    // must then show 2048 on disk.
    disk.Volume.ClusterSize = 2048;
    CFoundItem file = {};
    file.StartOffset = 65536;
    file.Size = 1;
    file.Id = 77;
    file.ParentId = 5;
    file.Flags = FIF_FILE;
    // The three times differ in every part, so a time shown under the wrong label cannot pass by
    // chance.
    file.CreationTime = MakeTime(2020, 1, 2, 3, 4);
    file.LastWriteTime = MakeTime(2021, 5, 6, 7, 8);
    file.LastAccessTime = MakeTime(2022, 9, 10, 11, 12);
    // Windows labels can treat an ampersand as a shortcut mark. The field's text must still hold
    // it once, neither dropped nor doubled.
    std::wstring name = L"holiday & friends.txt";
    file.Name = &name[0];
    Show(file, &disk.Volume, [&](HWND d) {
        EXPECT_EQ(TimeText(file.CreationTime), Field(d, IDC_FI_CREATED));
        EXPECT_EQ(TimeText(file.LastWriteTime), Field(d, IDC_FI_MODIFIED)) << "Modified shows the last write";
        EXPECT_EQ(TimeText(file.LastAccessTime), Field(d, IDC_FI_ACCESSED)) << "Accessed shows the last access";
        EXPECT_EQ(L"2048", Field(d, IDC_FI_DISK_SIZE));
        EXPECT_EQ(L"holiday & friends.txt", Field(d, IDC_FI_NAME));
        // The item has no format number, so there is no title to show as its signature.
        EXPECT_EQ(L"unknown", Field(d, IDC_FI_SIGNATURE));
    });

    CFoundItem find = {};
    find.StartOffset = 131072;
    find.Size = -1;
    find.Id = -1;
    find.ParentId = -1;
    find.FormatId = 9301;
    // Neither the file flag nor the folder flag is set. The type must therefore come from the
    // format's description, and the state from the deleted flag alone.
    find.Flags = FIF_DELETED | FIF_SIZE_BY_NEXT;
    Show(find, &disk.Volume, [&](HWND d) {
        EXPECT_EQ(L"-1", Field(d, IDC_FI_SIZE));
        EXPECT_EQ(L"2048", Field(d, IDC_FI_DISK_SIZE)) << "one cluster for a size not known";
        EXPECT_EQ(L"Deleted", Field(d, IDC_FI_STATUS));
        EXPECT_EQ(L"Test Picture Title", Field(d, IDC_FI_SIGNATURE));
        EXPECT_EQ(L"Test picture description", Field(d, IDC_FI_TYPE));
        for (int id : {IDC_FI_CREATED, IDC_FI_MODIFIED, IDC_FI_ACCESSED})
            EXPECT_EQ(L"unknown", Field(d, id));
        EXPECT_TRUE(SaveScreenshot(d, "find"));
    });
}

TEST_F(CFileInformationTest, TheImageOfAnItemIsItsKindAndState)
{
    const struct
    {
        uint16_t Flags;
        int Image;
    } cases[] = {{FIF_FILE, 0}, {FIF_FILE | FIF_DELETED, 1}, {FIF_FOLDER, 2}, {FIF_FOLDER | FIF_DELETED, 6}};
    for (const auto& c : cases)
    {
        CFoundItem item = {};
        item.Flags = c.Flags;
        EXPECT_EQ(c.Image, CFileInformationViewDlg::ImageFor(item)) << c.Flags;
    }
    HIMAGELIST images = CFileInformationViewDlg::MakeItemImages(32);
    ASSERT_TRUE(images != nullptr);
    // The count also shows that the highest index expected above, 6, lies inside the list.
    EXPECT_EQ(12, ImageList_GetImageCount(images));
    // The image list belongs to the caller of MakeItemImages, so the test destroys it itself.
    ImageList_Destroy(images);
}

// The rows of the fragments dialog for an item: opened from the information dialog's "Sectors List".
std::vector<std::vector<std::wstring>> FragmentRows(CWindowTest& test, const CFoundItem& item, CVolume* volume,
                                                    std::wstring& title, bool& listShown)
{
    std::vector<std::vector<std::wstring>> rows;
    CFileInformationViewDlg dialog(&item, volume);
    // There is one script for each dialog, in the order they open. The second one cancels the
    // fragments dialog and then posts OK to its owner, so that both modal loops end and Run can
    // return.
    CModalSequence::Run([&] { return dialog.DoModal(nullptr); },
        {[&](HWND info) {
             // Posted, so that the fragments dialog's own loop runs outside this script.
             ::PostMessageW(info, WM_COMMAND, MAKEWPARAM(IDC_FI_SECTORS_LIST, BN_CLICKED), 0);
         },
         [&](HWND runs) {
             HWND list = harness::FindControl(runs, IDC_RUNS_LIST);
             // The caption keeps this text until the dialog has loaded its item, so a changed
             // caption is the sign that the rows can be read.
             ASSERT_TRUE(harness::PumpUntil([&] { return harness::Text(runs) != L"Volume::File"; }, "the rows"));
             // Rows, title and visibility are copied out while the window still exists; the
             // callers compare them after both dialogs are gone.
             rows = ListRows(list, 3);
             title = harness::Text(runs);
             listShown = ::IsWindowVisible(list) != FALSE;
             EXPECT_TRUE(harness::SaveScreenshot(runs));
             ::SendMessageW(runs, WM_COMMAND, IDCANCEL, 0);
             ::PostMessageW(::GetWindow(runs, GW_OWNER), WM_COMMAND, IDOK, 0);
         }});
    return rows;
}

// Takes the engine's fragments of the same file as the expected rows, so no sector numbers of the
// fixture are written down here. The parameter least guards the premise: a file in one piece would
// prove little.
void ExpectRowsOfTheEnginesPieces(CWindowTest& test, CAnalysedImage& image, const wchar_t* path, int least)
{
    SCOPED_TRACE(Utf8(path));
    CFoundItem* item = image.Find(path);
    ASSERT_TRUE(item != nullptr);
    CRangeList ranges;
    image.Volume->GetFragments(item, ranges);
    ASSERT_GE(ranges.GetSize(), least) << "the fixture file lies in pieces";
    std::wstring title;
    bool shown = false;
    std::vector<std::vector<std::wstring>> rows = FragmentRows(test, *item, image.Volume, title, shown);
    EXPECT_TRUE(shown);
    // Fatal, because the loop below indexes rows by the number of engine pieces.
    ASSERT_EQ((size_t)ranges.GetSize(), rows.size());
    int64_t total = 0;
    for (int i = 0; i < ranges.GetSize(); i++)
    {
        // Begin is a byte offset and is divided down to sectors, while Count is in sectors
        // already.
        int64_t begin = ranges[i].Begin / 512, count = ranges[i].Count;
        EXPECT_EQ(std::to_wstring(begin), rows[i][0]);
        EXPECT_EQ(std::to_wstring(begin + count - 1), rows[i][1]);
        EXPECT_EQ(std::to_wstring(count), rows[i][2]);
        total += count;
    }
    int64_t cluster = image.Volume->ClusterSize;
    // The pieces cover whole clusters, not just the file's bytes. For example, 37000 bytes in
    // clusters of 4096 round up to 40960, so the counts must add up to 80 sectors.
    EXPECT_EQ((item->Size + cluster - 1) / cluster * cluster / 512, total) << "the pieces hold the whole file";
    std::wstring tail = std::wstring(L":") + item->Name + L" [ Fragments: " + std::to_wstring(ranges.GetSize()) + L" ]";
    // The title has to end with the file name and the number of fragments; what stands before them
    // is not compared.
    EXPECT_EQ(title.size() - tail.size(), title.rfind(tail)) << Utf8(title);
}

TEST_F(CFileInformationTest, FragmentsOfAFragmentedFatFileAreTheChainsPiecesInSectors)
{
    CAnalysedImage image(L"fat_images/fat16_4k.img");
    ASSERT_TRUE(image.Opened) << image.Problem;
    ExpectRowsOfTheEnginesPieces(*this, image, L"frag\\Fragmented file.bin", 3);
}

TEST_F(CFileInformationTest, FragmentsOfAFragmentedNtfsFileAreItsRunsInSectors)
{
    CAnalysedImage image(L"ntfs_images/ntfs_c4096.img");
    ASSERT_TRUE(image.Opened) << image.Problem;
    ExpectRowsOfTheEnginesPieces(*this, image, L"frag\\one.bin", 2);
    ExpectRowsOfTheEnginesPieces(*this, image, L"frag\\two.bin", 2);
}

TEST_F(CFileInformationTest, AnEmptyFindIsOneRangeOfNoSectorsAndNoItemShowsNoData)
{
    CScanVolume disk(1048576);
    CFoundItem empty = {};
    empty.StartOffset = 8192;
    empty.Size = 0;
    empty.Flags = FIF_FILE;
    std::wstring title;
    bool shown = false;
    std::vector<std::vector<std::wstring>> rows = FragmentRows(*this, empty, &disk.Volume, title, shown);
    ASSERT_EQ(1u, rows.size());
    // Byte 8192 is sector 16. With no sectors to count, the end stays at the begin and does not
    // fall to 15.
    EXPECT_EQ((std::vector<std::wstring>{L"16", L"16", L"0"}), rows[0]);

    // Without an item there are no rows to list, so the list is hidden and the "No Data" text
    // takes its place.
    CFileRunView nothing(nullptr, &disk.Volume);
    RunModal([&] { return nothing.DoModal(nullptr); }, [&](HWND d) {
        PumpIdle();
        EXPECT_FALSE(::IsWindowVisible(FindControl(d, IDC_RUNS_LIST)));
        EXPECT_TRUE(::IsWindowVisible(FindControl(d, IDC_RUNS_NO_DATA)));
        EXPECT_EQ(L"No Data", Text(FindControl(d, IDC_RUNS_NO_DATA)));
        ::SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
}
}
