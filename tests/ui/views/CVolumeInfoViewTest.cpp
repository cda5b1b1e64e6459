// The volume information list: its rows for a physical drive with and without geometry, a logical drive (a 64-bit
// serial number whose low half starts with zeros), an image, a found partition, a volume of no known kind and a FAT
// fixture image; and the list window the explore view hosts.
#include <gtest/gtest.h>
#include "engine/device/CFileSystem.h"
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "ui/views/CVolumeInfoView.h"

using namespace dialogtest;

namespace
{
// The rows are an ordered list of name and value pairs, not a map: the separator names " " and ""
// occur more than once in a list.
typedef CVolumeInfoView::Rows Rows;

// Turns the rows into narrow text for a failed check's message. The brackets keep apart a name of
// one space and an empty one, which would look alike in plain output.
std::string Describe(const Rows& rows)
{
    std::string out;
    for (const auto& row : rows)
        out += "  [" + Utf8(row.first) + "] = [" + Utf8(row.second) + "]\n";
    return out;
}

// What every volume of the tables has: its kind, drive type, letter field and state.
void Describe(CVolume& volume, uint32_t kind, uint32_t driveType, char letter, LONG status)
{
    // Fields beyond these keep what the constructor gave them, so each volume below sets only the
    // figures its expected rows need. A letter of 0 stands for no letter.
    volume.Kind = kind;
    volume.DriveType = driveType;
    volume.DriveLetter = letter;
    volume.Status = status;
}

// Gives the value of the first row with this name, so it suits only names that occur once. The
// text for a missing row keeps it apart from a row that is there with an empty value, such as an
// image's Label.
std::wstring ValueOf(const Rows& rows, const wchar_t* name)
{
    for (const auto& row : rows)
        if (row.first == name)
            return row.second;
    return L"<no row>";
}

// The short figure is cut, not rounded: 4096000 / 1048576 is about 3.9 and reads 3 MB. Exactly
// 1073741824 bytes still reads 1024 MB, so a unit starts above its own size, not at it. Under 1 KB
// the unit part is empty and the space before the bracket stays.
TEST(CVolumeInfoViewRows, SizesAndSerialNumbersReadAsTheyAre)
{
    const struct
    {
        int64_t Bytes;
        const wchar_t* Text;
    } sizes[] = {{2147483649LL, L"2 GB (2 147 483 649 bytes)"}, {1073741824LL, L"1024 MB (1 073 741 824 bytes)"},
                 {4096000, L"3 MB (4 096 000 bytes)"},        {1025, L"1 KB (1 025 bytes)"},
                 {512, L" (512 bytes)"}};
    for (const auto& c : sizes)
        EXPECT_EQ(c.Text, CVolumeInfoView::SpaceText(c.Bytes));
    // With a high half the low half is padded to eight digits, so 0x1234 and 0xABCD give 1234
    // followed by 0000ABCD; without the zeros another number would be shown. With a high half of 0
    // only the low half is written, unpadded.
    EXPECT_EQ(L"12340000ABCD", CVolumeInfoView::SerialText(0x1234, 0xABCD));
    EXPECT_EQ(L"ABCD", CVolumeInfoView::SerialText(0, 0xABCD));
    EXPECT_EQ(L"1FFFFFFFF", CVolumeInfoView::SerialText(1, 0xFFFFFFFF));
}

TEST(CVolumeInfoViewRows, EachKindOfVolumeHasItsRows)
{
    CVolume physical;
    Describe(physical, VOL_PHYSICAL, 3, '1', VOL_STATUS_READY);
    physical.DriveNumber = 1;
    // Total Space must come from this field and not from the geometry: 261 * 255 * 63 * 512 is 2
    // 146 798 080, which differs from the size expected below.
    physical.Size = 2147483649LL;
    physical.Geometry.Cylinders.QuadPart = 261;
    physical.Geometry.TracksPerCylinder = 255;
    physical.Geometry.SectorsPerTrack = 63;
    physical.Geometry.MediaType = FixedMedia;
    physical.BytesPerSector = 512;

    // Cylinders and size are not set here, so the whole geometry block and the Total Space row
    // must be absent, while Media Type, which is also kept in the geometry, must still show.
    CVolume card;
    Describe(card, VOL_PHYSICAL, 2, '3', VOL_STATUS_QUERYING);
    card.DriveNumber = 3;
    card.Geometry.MediaType = RemovableMedia;

    CVolume letter;
    Describe(letter, VOL_LOGICAL, 3, 'E', VOL_STATUS_FS_ANALYSIS);
    letter.Size = 4096000;
    wcscpy(letter.Label, L"DATA");
    wcscpy(letter.FileSystem->Name, L"NTFS");
    // The figures agree with each other: 8 * 512 is the 4096 byte cluster, and both 1000 clusters
    // of 4096 and 8000 sectors of 512 make the 4 096 000 bytes of the size.
    letter.SectorsPerCluster = 8;
    letter.BytesPerSector = 512;
    letter.TotalClusters = 1000;
    letter.TotalSectors = 8000;
    letter.SerialNumberHigh = 0x1234;
    letter.SerialNumber = 0x0000ABCD;

    // No serial number is set, so its row must be missing, whereas the empty Label and File System
    // keep their rows with an empty value.
    CVolume image;
    Describe(image, VOL_IMAGE, 7, 0, VOL_STATUS_NOT_READY);
    image.Size = 512;
    wcscpy(image.DevicePath, L"Z:\\tmp\\card.dsk");
    image.SectorsPerCluster = 1;
    image.BytesPerSector = 512;
    image.TotalClusters = 1;
    image.TotalSectors = 1;

    // Without a size the Total Space row goes, but the cluster and sector totals still show, as 0.
    // The sector scan state reads Analyzing, the same word as for the logical drive's file system
    // analysis.
    CVolume found;
    Describe(found, VOL_FOUND_PARTITION, 16, 0, VOL_STATUS_SECTOR_SCAN);
    found.SerialNumber = 0xABCD;
    found.SectorsPerCluster = 4;
    found.BytesPerSector = 512;

    // The kind and the drive type fall through to "unknown", and the negative size must give no
    // Total Space row, just as a size of 0 does. With no letter the system path is the bare device
    // prefix.
    CVolume odd;
    Describe(odd, 64, 99, 0, 3);
    odd.Size = -5;

    const struct
    {
        const char* What;
        CVolume* Volume;
        Rows Expected;
    } cases[] = {
        {"physical drive", &physical,
         {{L" ", L""}, {L"Type", L"Fixed"}, {L"Category", L"Physical"}, {L" ", L""},
          {L"System Path", L"\\\\.\\PHYSICALDRIVE1"}, {L"Total Space", L"2 GB (2 147 483 649 bytes)"},
          {L"Device Number", L"1"}, {L"Media Type", L"Fixed hard disk"}, {L" ", L""}, {L"Drive Geometry:", L""},
          {L"Cylinders", L"261"}, {L"Tracks Per Cylinder", L"255"}, {L"Sectors Per Track", L"63"},
          {L"Bytes Per Sector", L"512"}, {L"", L""}, {L"State", L"Ready"}}},
        {"card reader without geometry or size", &card,
         {{L" ", L""}, {L"Type", L"Removable"}, {L"Category", L"Physical"}, {L" ", L""},
          {L"System Path", L"\\\\.\\PHYSICALDRIVE3"}, {L"Device Number", L"3"},
          {L"Media Type", L"Removable media other than floppy"}, {L"", L""}, {L"State", L"Information request"}}},
        {"logical drive", &letter,
         {{L" ", L""}, {L"Type", L"Fixed"}, {L"Category", L"Logical"}, {L" ", L""}, {L"System Path", L"\\\\.\\E:"},
          {L"Total Space", L"3 MB (4 096 000 bytes)"}, {L"Drive letter", L"E"}, {L"Label", L"DATA"},
          {L"File System", L"NTFS"}, {L"", L""}, {L"Cluster size", L"4096"}, {L"Total Clusters", L"1000"},
          {L"Total Sectors", L"8000"}, {L"Serial Number", L"12340000ABCD"}, {L"", L""}, {L"State", L"Analyzing"}}},
        {"image", &image,
         {{L" ", L""}, {L"Type", L"OS File"}, {L"Category", L"Volume Image"}, {L" ", L""},
          {L"System Path", L"Z:\\tmp\\card.dsk"}, {L"Total Space", L" (512 bytes)"}, {L"Label", L""},
          {L"File System", L""}, {L"", L""}, {L"Cluster size", L"512"}, {L"Total Clusters", L"1"},
          {L"Total Sectors", L"1"}, {L"", L""}, {L"State", L"Not Ready"}}},
        {"found partition", &found,
         {{L" ", L""}, {L"Type", L"Found"}, {L"Category", L"Found"}, {L" ", L""}, {L"System Path", L""},
          {L"Label", L""}, {L"File System", L""}, {L"", L""}, {L"Cluster size", L"2048"}, {L"Total Clusters", L"0"},
          {L"Total Sectors", L"0"}, {L"Serial Number", L"ABCD"}, {L"", L""}, {L"State", L"Analyzing"}}},
        {"no known kind", &odd,
         {{L" ", L""}, {L"Type", L"unknown"}, {L"Category", L"unknown"}, {L" ", L""}, {L"System Path", L"\\\\.\\"},
          {L"", L""}, {L"State", L"Not Ready"}}},
    };
    for (const auto& c : cases)
    {
        // The lists are compared whole, so a changed order or a lost separator fails as well as a
        // wrong value. RowsFor needs no window, which lets the table run without one.
        Rows rows = CVolumeInfoView::RowsFor(c.Volume);
        EXPECT_TRUE(c.Expected == rows) << c.What << ":\n" << Describe(rows);
    }
    // No volume gives no rows at all, unlike a volume of unknown kind, which still gets its type,
    // category, path and state.
    EXPECT_TRUE(CVolumeInfoView::RowsFor(nullptr).empty());
}

TEST(CVolumeInfoViewRows, AFatImageShowsItsBootSectorsFigures)
{
    std::wstring path = FixturePath(L"fat_images/fat16_4k.img");
    ASSERT_TRUE(FileExists(path)) << "fixture missing: fat_images/fat16_4k.img";
    CVolume image;
    Describe(image, VOL_IMAGE, 7, 0, VOL_STATUS_QUERYING);
    wcscpy(image.DevicePath, path.c_str());
    // The image must be open before it is queried and its boot sector analysed. Only the kind,
    // type, state and path were set by hand, so the figures checked below come from these calls.
    ASSERT_TRUE(image.OpenDrive());
    image.QueryImage();
    image.Analyse_Boot();
    Rows rows = CVolumeInfoView::RowsFor(&image);
    EXPECT_EQ(L"OS File", ValueOf(rows, L"Type")) << "an image file reads by its drive type";
    EXPECT_EQ(L"Volume Image", ValueOf(rows, L"Category"));
    EXPECT_EQ(L"32 MB (33 554 432 bytes)", ValueOf(rows, L"Total Space"));
    EXPECT_EQ(L"FAT16", ValueOf(rows, L"File System")) << Describe(rows);
    EXPECT_EQ(L"4096", ValueOf(rows, L"Cluster size"));
    // This agrees with the Total Space row: 65536 sectors of 512 bytes are 33 554 432 bytes.
    EXPECT_EQ(L"65536", ValueOf(rows, L"Total Sectors"));
    image.Close();
}

class CVolumeInfoViewTest : public CWindowTest
{
};

TEST_F(CVolumeInfoViewTest, TheListIsMadeHiddenWithItsColumnsAndFilledForEachVolume)
{
    RECT rc = {30, 30, 460, 430};
    HWND parent = ::CreateWindowExW(0, L"STATIC", L"Volume", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN,
                                    rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(parent != nullptr);
    CVolumeInfoView view;
    ASSERT_TRUE(view.Create(parent) != nullptr);
    EXPECT_FALSE(::IsWindowVisible(view.m_hWnd)) << "hidden until the explore view shows it";
    EXPECT_TRUE((view.GetStyle() & LVS_TYPEMASK) == LVS_REPORT);
    EXPECT_TRUE(view.GetExtendedListViewStyle() & LVS_EX_FULLROWSELECT);
    EXPECT_EQ(150, (int)::SendMessageW(view.m_hWnd, LVM_GETCOLUMNWIDTH, 0, 0));
    EXPECT_EQ(250, (int)::SendMessageW(view.m_hWnd, LVM_GETCOLUMNWIDTH, 1, 0));

    CVolume letter;
    Describe(letter, VOL_LOGICAL, 3, 'E', VOL_STATUS_READY);
    letter.Size = 4096000;
    wcscpy(letter.Label, L"DATA");
    letter.SerialNumber = 0x1234ABCD;
    view.Fill(&letter);
    // The cells are read back from the control itself and compared with RowsFor, so this shows
    // that Fill puts each pair in one row, name first, in the same order.
    std::vector<std::vector<std::wstring>> shown = ListRows(view.m_hWnd, 2);
    Rows rows = CVolumeInfoView::RowsFor(&letter);
    ASSERT_EQ(rows.size(), shown.size());
    for (size_t i = 0; i < rows.size(); i++)
        EXPECT_TRUE(shown[i] == (std::vector<std::wstring>{rows[i].first, rows[i].second})) << i;
    // A null volume must leave the former rows standing; it does not clear the list, although
    // RowsFor gives no rows for it.
    view.Fill(nullptr);
    EXPECT_EQ(rows.size(), ListRows(view.m_hWnd, 2).size()) << "no volume changes nothing";

    CVolume card;
    Describe(card, VOL_PHYSICAL, 2, '2', VOL_STATUS_READY);
    card.DriveNumber = 2;
    // If Fill added to what was there, the count would be the sum of both volumes' rows instead of
    // this volume's own.
    view.Fill(&card);
    EXPECT_EQ(CVolumeInfoView::RowsFor(&card).size(), ListRows(view.m_hWnd, 2).size()) << "each fill starts empty";

    // The drive's longer list is put back for the screenshot. The view was made hidden, so it is
    // sized to its parent and shown before the picture is taken.
    view.Fill(&letter);
    RECT client;
    ::GetClientRect(parent, &client);
    ::MoveWindow(view.m_hWnd, 0, 0, client.right, client.bottom, TRUE);
    view.ShowWindow(SW_SHOW);
    PumpIdle();
    EXPECT_TRUE(SaveScreenshot(parent));
    ::DestroyWindow(parent);
}
}
