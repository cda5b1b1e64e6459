// The volume information sheet: its pages for a FAT and an NTFS image, a partitioned image and a found partition
// (against the facts the fixture script read from the images), the size, serial and status texts, the capability
// flags, the use it holds of the volume, Help, pictures in both languages, and the explore view's command.
#include <gtest/gtest.h>
#include "TestUtil.h"
#include "app/CApp.h"
#include "engine/base/StringIds.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"
#include "tests/harness/CWindowTestHarness.h"
#include "tests/ui/dialogs/SheetTestUtil.h"
#include "tests/ui/views/ExploreTestUtil.h"
#include "ui/views/CExploreDialogs.h"
#include "ui/dialogs/CVolumeInformationDlg.h"
#include "winlib/CResizablePropertySheetImpl.h"
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace harness;
using namespace sheettest;

namespace
{
// Every char becomes one wide character by itself, with no code page involved, so the text has to
// be ASCII, as the manifest's cluster sizes are.
std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// The format must take exactly one 32-bit value. It decides about leading zeros: 0x00C3D4E5 gives
// C3D4E5 with %X and 00C3D4E5 with %08X.
std::wstring Hex(const wchar_t* format, uint32_t value)
{
    wchar_t text[32];
    _snwprintf(text, 31, format, value);
    // _snwprintf writes no terminator when the text fills the count it was given, so the last
    // element is closed here.
    text[31] = 0;
    return text;
}

// The facts tests/fixtures/disk_images.sh wrote beside the images: "<image> <key>" -> value.
std::map<std::string, std::string> Manifest()
{
    std::map<std::string, std::string> facts;
    std::istringstream lines(ReadWholeFile(FixturePath(L"disk_images/manifest.txt")));
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string image, key, value;
        words >> image >> key;
        // The rest of the line is the value, so it may hold blanks itself. Reading the key stops
        // before the separating blank, which is therefore still in front of the value and is cut
        // off below.
        std::getline(words, value);
        if (!value.empty() && value[0] == ' ')
            value.erase(0, 1);
        // A line "a.img size 12" is stored as "a.img size" -> "12"; a second line with the same
        // image and key replaces the first.
        facts[image + " " + key] = value;
    }
    return facts;
}

// What the three pages show, read off the open sheet.
struct Shown
{
    // The count the sheet object reports before it opens. The tests hold it against Tabs, which is
    // read from the open window.
    int Pages = 0;
    std::vector<std::wstring> Tabs;
    // Field texts by control id, one map per page because the pages reuse ids. Capabilities stays
    // empty when the sheet has two tabs.
    std::map<int, std::wstring> General, Information, Capabilities;
};

// Id 1255 is in both lists but names two different controls: the free space on the General page
// and the sectors per cluster on the Information page.
const int kGeneralFields[] = {1249, 1250, 1197, 1251, 1252, 1253, 1254, 1255};
const int kInformationFields[] = {1229, 1255, 1256, 1257};

// Gives the tests a visible owner window, volumes to show, and Run, which opens the sheet and
// copies its texts out so that they can be checked after the window is gone.
class CVolumeInformationDlgTest : public CWindowTest
{
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        // A visible popup with a fixed place and size, so that the sheet's owner and its centring
        // can be checked against it.
        m_Owner = ::CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE, 40, 40, 700, 520, nullptr, nullptr,
                                    nullptr, nullptr);
    }
    void TearDown() override
    {
        ::DestroyWindow(m_Owner);
        // These are the volumes made by LogicalDrive. Volumes opened through g_pComputer are not
        // on this list and are not deleted here.
        for (CVolume* v : m_Made)
            delete v;
        CWindowTest::TearDown();
    }

    CVolume* OpenImage(const wchar_t* name)
    {
        std::wstring path = FixturePath(name);
        // This expectation does not end the test: with the fixture missing the caller gets null
        // and has to assert on it before using the volume.
        EXPECT_TRUE(FileExists(path)) << "fixture missing: run the fixture scripts";
        return FileExists(path) ? g_pComputer->OpenImage(path.c_str()) : nullptr;
    }

    // The partition of a volume's list that starts at this byte offset of its drive.
    CVolume* PartitionAt(CVolume* drive, int64_t offset)
    {
        // DeviceOffset of a partition counts from the start of the device, so the drive's own
        // offset is added to the one asked for. The parent's id keeps out partitions of other open
        // images that start at the same place.
        for (CVolume* v : g_pComputer->VolumesList.Snapshot())
            if (v->ParentId == drive->Id && v->DeviceOffset == drive->DeviceOffset + offset)
                return v;
        return nullptr;
    }

    // A logical drive as the system describes it, made here (no drive of the test machine is read).
    CVolume* LogicalDrive(uint32_t type, const wchar_t* name, uint32_t flags, int64_t size, int64_t freeBytes)
    {
        CVolume* v = new CVolume();
        // Listed as soon as it exists, so TearDown frees it even when a failed assertion leaves
        // the test early.
        m_Made.push_back(v);
        v->Kind = VOL_LOGICAL;
        v->DriveLetter = 'K';
        wcscpy(v->Label, L"DATA");
        v->Status = VOL_STATUS_READY;
        v->Size = size;
        v->FreeBytes = freeBytes;
        // 4096 bytes per cluster over 512 per sector gives the 8 sectors per cluster that the
        // logical drive test expects.
        v->BytesPerSector = 512;
        v->ClusterSize = 4096;
        v->SerialNumber = 0x5A3C0011;
        // Type and name are set separately because the sheet goes by the type: with type 0 the
        // name field stays empty although a name is stored here.
        CFileSystemHold fs(v->AcquireFileSystem());
        fs->Type = type;
        wcscpy(fs->Name, name);
        fs->FileSystemFlags = flags;
        return v;
    }

    // Runs the sheet for the volume; script(sheet) may look further before the sheet is cancelled.
    Shown Run(CVolume* volume, const std::function<void(HWND)>& script = nullptr)
    {
        Shown shown;
        CVolumeInformationDlg sheet(GetLangString(235), 0, nullptr);
        sheet.SetVolume(volume);
        // Asked after SetVolume because the number of pages depends on the volume: two without a
        // known file system, three with one.
        shown.Pages = sheet.PageCount();
        // DoModal does not return until the sheet closes, so all reading happens in the second
        // function, which gets the open sheet's window.
        RunModal([&] { return sheet.DoModal(m_Owner); }, [&](HWND window) {
            PumpIdle();
            for (int i = 0; i < TabCount(window); ++i)
                shown.Tabs.push_back(TabText(window, i));
            // ShowPage brings the page to the front and hands back its window; the field ids are
            // looked up in that window, not in the sheet.
            HWND general = ShowPage(window, 0);
            for (int id : kGeneralFields)
                shown.General[id] = ItemText(general, id);
            HWND information = ShowPage(window, 1);
            for (int id : kInformationFields)
                shown.Information[id] = ItemText(information, id);
            // Without a file system there is no third tab to show, and the capability map is left
            // empty.
            if (shown.Tabs.size() > 2)
            {
                HWND capabilities = ShowPage(window, 2);
                for (const auto& f : CVolumeInformationDlg_Capabilities::Fields)
                    shown.Capabilities[f.Field] = ItemText(capabilities, f.Field);
            }
            // Back to the first page, so that a script starts from General whatever was read
            // before.
            ShowPage(window, 0);
            if (script)
                script(window);
            // Cancel ends the modal loop. Without it DoModal would keep waiting, since no user is
            // there to close the sheet.
            PressSheetButton(window, PSBTN_CANCEL);
        });
        return shown;
    }

    HWND m_Owner = nullptr;
    std::vector<CVolume*> m_Made;
};
}

TEST_F(CVolumeInformationDlgTest, ThePagesOfFatAndNtfsImagesAPartitionedImageAndAFoundPartition)
{
    std::map<std::string, std::string> facts = Manifest();
    ASSERT_FALSE(facts.empty()) << "the disk images' manifest is missing";
    CVolume* fat = OpenImage(L"disk_images/fat16.img");
    CVolume* ntfs = OpenImage(L"disk_images/ntfs.img");
    CVolume* disk = OpenImage(L"disk_images/mbr.img");
    ASSERT_TRUE(fat && ntfs && disk);
    // The logical drive of the partitioned image that holds a FAT16 file system, found by the table walk.
    const int64_t logicalOffset = 59392LL * 512;
    // 59392 sectors of 512 bytes make byte 30 408 704, which the offset field of this partition
    // must show as well.
    CVolume* found = PartitionAt(disk, logicalOffset);
    ASSERT_TRUE(found) << "no partition at " << logicalOffset;
    ASSERT_EQ((uint32_t)VOL_FOUND_PARTITION, found->Kind);

    // The manifest has the serial numbers in decimal. A missing key gives an empty text, on which
    // stoul throws, so the test fails instead of comparing with 0.
    const uint32_t fatSerial = (uint32_t)std::stoul(facts["fat16.img serial"]);
    const uint32_t ntfsLow = (uint32_t)std::stoul(facts["ntfs.img seriallow"]);
    const uint32_t ntfsHigh = (uint32_t)std::stoul(facts["ntfs.img serialhigh"]);
    const uint32_t logicalSerial = (uint32_t)std::stoul(facts["mbr.img logicalserial"]);
    // With a high half of 0 the expected text would start with a stray 0 and the joining of the
    // two halves would go untested.
    ASSERT_NE(0u, ntfsHigh);
    const struct
    {
        // The first letter also picks the screenshot's name further down, so it must differ
        // between the cases; capital F (FAT16) and small f (found) are told apart.
        const char* What;
        CVolume* Volume;
        int Pages;
        std::wstring FileSystem, Label, Serial, Total, Offset, SectorsPerCluster, BytesPerCluster;
    } cases[] = {
        {"FAT16 image", fat, 3, L"FAT16", L"VOL16", Hex(L"%X", fatSerial), L"64 MB (67 108 864 bytes)", L"0",
         L"4", Wide(facts["fat16.img clustersize"])},
        // The high half of an NTFS serial number is followed by the low half with its leading zeros.
        {"NTFS image", ntfs, 3, L"NTFS", L"", Hex(L"%X", ntfsHigh) + Hex(L"%08X", ntfsLow),
         L"16 MB (16 777 216 bytes)", L"0", L"8", Wide(facts["ntfs.img clustersize"])},
        // A disk with a partition table has no file system of its own: no capabilities to show.
        {"partitioned image", disk, 2, L"", L"", L"", L"64 MB (67 108 864 bytes)", L"0", L"1", L"512"},
        {"found partition", found, 3, L"FAT16", L"LOGICAL2", Hex(L"%X", logicalSerial), L"35 MB (36 700 160 bytes)",
         std::to_wstring(logicalOffset), L"4", L"2048"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        // The volume may already be in use elsewhere, so the checks compare with this count and
        // not with 0.
        LONG usesBefore = c.Volume->UseCount;
        Shown s = Run(c.Volume, [&](HWND sheet) {
            EXPECT_EQ(usesBefore + 1, c.Volume->UseCount) << "the sheet holds the volume while it is open";
            EXPECT_TRUE(SaveScreenshot(sheet, c.What[0] == 'F' ? "fat" : c.What[0] == 'N' ? "ntfs"
                                              : c.What[0] == 'p' ? "disk" : "found"));
        });
        EXPECT_EQ(usesBefore, c.Volume->UseCount) << "and lets it go with the sheet";
        EXPECT_EQ(c.Pages, s.Pages);
        // Fatal, unlike the check before it, because the next lines index into Tabs.
        ASSERT_EQ((size_t)c.Pages, s.Tabs.size());
        EXPECT_EQ(L"General", s.Tabs[0]);
        EXPECT_EQ(L"Information", s.Tabs[1]);
        if (c.Pages == 3)
        {
            EXPECT_EQ(L"Capabilities", s.Tabs[2]);
        }
        EXPECT_EQ(std::wstring(c.Volume->GetDisplayName()), s.General[1249]);
        EXPECT_EQ(c.FileSystem, s.General[1250]);
        EXPECT_EQ(L"Ready", s.General[1197]);
        // A FAT label is padded with blanks to its fixed length, so the blanks at the end are cut
        // before comparing. With an empty or all-blank label find_last_not_of returns npos, npos +
        // 1 wraps to 0, and the result is empty, as the NTFS and partitioned cases expect.
        std::wstring label = s.General[1251];
        EXPECT_EQ(c.Label, label.substr(0, label.find_last_not_of(L' ') + 1)) << "the label as the boot sector has it";
        EXPECT_EQ(L"", s.General[1252]) << "nothing gives an OEM name";
        EXPECT_EQ(c.Serial, s.General[1253]);
        EXPECT_EQ(c.Total, s.General[1254]);
        EXPECT_EQ(L"0", s.General[1255]) << "no free space known: the template's text";
        EXPECT_EQ(c.Offset, s.Information[1229]);
        EXPECT_EQ(c.SectorsPerCluster, s.Information[1255]);
        EXPECT_EQ(L"512", s.Information[1256]);
        EXPECT_EQ(c.BytesPerCluster, s.Information[1257]);
        // Images carry no flags of the system: every capability reads No.
        for (const auto& f : s.Capabilities)
            EXPECT_EQ(L"No", f.second) << f.first;
    }
}

TEST_F(CVolumeInformationDlgTest, EachFileSystemFlagTurnsExactlyItsFieldToYes)
{
    // One row for each capability field: the file system flag and the id of the control that must
    // show it.
    const struct
    {
        uint32_t Bit;
        int Field;
    } table[] = {
        {0x40000, 1259}, {0x80000, 1260}, {0x10000, 1261}, {0x80, 1262},   {0x40, 1263},
        {0x10, 1264},    {0x1, 1265},     {0x2, 1266},     {0x20, 1267},   {0x20000, 1268},
        {0x8, 1269},     {0x4, 1270},     {0x8000, 1271},
    };
    for (const auto& t : table)
    {
        SCOPED_TRACE(t.Field);
        // Bits no field stands for are set as well: they change nothing.
        Shown s = Run(LogicalDrive(7, L"NTFS", t.Bit | 0x100 | 0x40000000, 1 << 20, 0));
        // The loop below passes over an empty map without a complaint, so the number of fields is
        // pinned to the 13 rows of the table first.
        ASSERT_EQ(13u, s.Capabilities.size());
        // The row's own field must read Yes and the other twelve No, which catches a bit that
        // turns on a second field as well as one tied to the wrong field.
        for (const auto& f : s.Capabilities)
            EXPECT_EQ(f.first == t.Field ? L"Yes" : L"No", f.second) << f.first;
    }
    Shown all = Run(LogicalDrive(7, L"NTFS", 0xFFFFFFFF, 1 << 20, 0), [&](HWND sheet) {
        ShowPage(sheet, 2);
        EXPECT_TRUE(SaveScreenshot(sheet, "capabilities"));
    });
    for (const auto& f : all.Capabilities)
        EXPECT_EQ(L"Yes", f.second) << f.first;
}

TEST_F(CVolumeInformationDlgTest, ALogicalDriveShowsItsFreeSpaceItsLetterAndItsSystemName)
{
    // 1536 << 20 is one and a half GB, yet the text expected is 1 GB: the part after the whole
    // unit is dropped, and the exact bytes follow in brackets. The LL is needed because 8 << 30
    // does not fit a 32-bit int.
    Shown s = Run(LogicalDrive(11, L"FAT32", 0x2, 8LL << 30, 1536LL << 20));
    EXPECT_EQ(L"K: (DATA)", s.General[1249]);
    EXPECT_EQ(L"FAT32", s.General[1250]);
    EXPECT_EQ(L"DATA", s.General[1251]);
    EXPECT_EQ(L"5A3C0011", s.General[1253]);
    EXPECT_EQ(L"8 GB (8 589 934 592 bytes)", s.General[1254]);
    EXPECT_EQ(L"1 GB (1 610 612 736 bytes)", s.General[1255]);
    EXPECT_EQ(L"8", s.Information[1255]);
}

TEST_F(CVolumeInformationDlgTest, AVolumeOfUnknownTypeGetsTwoPagesAndTheStatusTextFollowsTheState)
{
    const struct
    {
        LONG Status;
        const wchar_t* Text;
    } cases[] = {
        {0, L"Information request"}, {1, L"Ready"},     {2, L"Analyzing"},
        {4, L"Analyzing"},           {3, L"Not Ready"}, {(LONG)0x80004005, L"Not Ready"},
    };
    for (const auto& c : cases)
    {
        // Type 0 stands for no known file system, which takes away the Capabilities page.
        CVolume* v = LogicalDrive(0, L"Unknown", 0, 0, 0);
        v->Status = c.Status;
        // Replaces the 4096 set by LogicalDrive. The two fields differ at 0: sectors per cluster
        // goes blank while bytes per cluster still reads 0.
        v->ClusterSize = 0;
        Shown s = Run(v);
        EXPECT_EQ(2, s.Pages);
        EXPECT_EQ(c.Text, s.General[1197]) << c.Status;
        EXPECT_EQ(L"", s.General[1250]) << "no name for an unknown system";
        EXPECT_EQ(L"0", s.General[1254]) << "no size: the template's text";
        EXPECT_EQ(L"", s.Information[1255]) << "no cluster size, no sectors per cluster";
        EXPECT_EQ(L"0", s.Information[1257]);
    }
}

TEST_F(CVolumeInformationDlgTest, SizesAndSerialNumbersAtTheirEdges)
{
    const struct
    {
        // A unit is taken when the size is above 1024 of the unit below, not at it: 1024 bytes
        // stay plain bytes and 1025 become 1 KB. GB is kept for large sizes: 2 000 398 934 016 / 1
        // 073 741 824 is a little over 1863, shown as 1863 GB.
        int64_t Total, Free;
        // With a high half the low half is filled up to eight digits, 1A2B + 00C3D4E5; with a high
        // half of 0 it stands alone without its leading zeros, C3D4E5.
        uint32_t High, Low;
        const wchar_t *TotalText, *FreeText, *Serial;
    } cases[] = {
        // Exactly 1 GiB is shown in MB; 1024 bytes have no unit part.
        {1073741824, 1024, 0x1A2B, 0x00C3D4E5, L"1024 MB (1 073 741 824 bytes)", L"(1 024 bytes)", L"1A2B00C3D4E5"},
        {1073741825, 1025, 0, 0x00C3D4E5, L"1 GB (1 073 741 825 bytes)", L"1 KB (1 025 bytes)", L"C3D4E5"},
        // A low half of 0 leaves the field empty, whatever the high half.
        {2000398934016LL, 1, 0x1A2B, 0, L"1863 GB (2 000 398 934 016 bytes)", L"(1 bytes)", L""},
    };
    for (const auto& c : cases)
    {
        CVolume* v = LogicalDrive(7, L"NTFS", 0, c.Total, c.Free);
        v->SerialNumberHigh = c.High;
        v->SerialNumber = c.Low;
        Shown s = Run(v);
        EXPECT_EQ(c.TotalText, s.General[1254]);
        EXPECT_EQ(c.FreeText, s.General[1255]);
        EXPECT_EQ(c.Serial, s.General[1253]);
    }
}

TEST_F(CVolumeInformationDlgTest, TheSheetIsVolumeInformationWithHelpAndNoApplyCentredOverItsOwner)
{
    CVolume* v = LogicalDrive(7, L"NTFS", 0, 1 << 30, 0);
    std::wstring caption;
    HWND owner = nullptr;
    RECT sheetRect = {};
    // Goes through Show, not Run, to test the sheet as Show sets it up. Caption, owner and
    // rectangle are copied while the window exists and compared once it is closed.
    RunModal([&] { return CVolumeInformationDlg::Show(v, m_Owner); }, [&](HWND sheet) {
        PumpIdle();
        caption = Text(sheet);
        owner = ::GetWindow(sheet, GW_OWNER);
        ::GetWindowRect(sheet, &sheetRect);
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(sheet, IDHELP)));
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(sheet, winlib::kSheetApplyButton)));
        HWND general = ShowPage(sheet, 0);
        EXPECT_TRUE(::SendDlgItemMessageW(general, 1241, STM_GETICON, 0, 0) != 0) << "the page's icon";
        // Help must leave the sheet open, since Cancel is pressed on the same window next. The
        // call it makes is found in ShellCalls below.
        PressSheetButton(sheet, PSBTN_HELP);
        PressSheetButton(sheet, PSBTN_CANCEL);
    });
    EXPECT_EQ(L"Volume Information", caption);
    EXPECT_EQ(m_Owner, owner);
    RECT ownerRect;
    ::GetWindowRect(m_Owner, &ownerRect);
    // The middles are whole-number halves, so a difference of up to two pixels is allowed.
    EXPECT_NEAR((ownerRect.left + ownerRect.right) / 2, (sheetRect.left + sheetRect.right) / 2, 2);
    EXPECT_NEAR((ownerRect.top + ownerRect.bottom) / 2, (sheetRect.top + sheetRect.bottom) / 2, 2);
    ASSERT_EQ(1u, ShellCalls.size());
    EXPECT_EQ(std::wstring(g_pApp->GetHelpFilePath()), ShellCalls[0].File);
    EXPECT_EQ(0, v->UseCount);
    // Called without RunModal: no script would close a sheet here, so Show has to return at once.
    EXPECT_EQ(0, CVolumeInformationDlg::Show(nullptr, m_Owner)) << "no volume, no sheet";
}

TEST_F(CVolumeInformationDlgTest, ThePagesReadInRussianAndKeepTheirValuesThrough)
{
    // Set before the sheet is made, so that its pages are built in Russian.
    g_pApp->Languages.SetLanguageByName(L"Russian");
    std::wstring yes, no, bytes, kb;
    Shown s = Run(LogicalDrive(7, L"NTFS", 0x40000, 1 << 30, 1 << 20), [&](HWND sheet) {
        yes = GetLangString(220);
        bytes = GetLangString(140);
        // The free space is 1 << 20 bytes, exactly 1 MB, which is still written in the smaller
        // unit as 1024 KB; hence the KB text is needed.
        kb = GetLangString(IDS_UNIT_KB);
        HWND general = ShowPage(sheet, 0);
        EXPECT_EQ(L"Свободно:", ItemText(general, 6127));
        EXPECT_TRUE(SaveScreenshot(sheet, "general"));
        ShowPage(sheet, 1);
        EXPECT_TRUE(SaveScreenshot(sheet, "information"));
        HWND capabilities = ShowPage(sheet, 2);
        // The volume has just flag 0x40000, which belongs to field 1259, so field 1260 supplies
        // the translated No.
        no = ItemText(capabilities, 1260);
        EXPECT_TRUE(SaveScreenshot(sheet, "capabilities"));
    });
    // The shown texts are already copied, so English can come back before the checks, and the
    // tests that follow find it in force.
    g_pApp->Languages.SetLanguageByName(L"English");
    EXPECT_NE(L"bytes", bytes) << "the Russian file is in force";
    // The values are written over the translated template texts, in the language in force.
    EXPECT_EQ(L"1024" + kb + L" (1 048 576 " + bytes + L")", s.General[1255]);
    EXPECT_EQ(yes, s.Capabilities[1259]) << "the named-streams flag is set";
    EXPECT_EQ(L"Нет", no);
}

namespace
{
// The explore view as the program registers its dialogs.
class CVolumeInformationExploreTest : public explore_test::CExploreViewTest
{
protected:
    void TearDown() override
    {
        // ExploreDialogs() hands out one shared set. Emptying it keeps the command registered by
        // this test from reaching the next one.
        ExploreDialogs() = CExploreDialogs();
        explore_test::CExploreViewTest::TearDown();
    }
};
}

TEST_F(CVolumeInformationExploreTest, TheDrivePropertiesCommandOpensTheSheetForTheSelectedDrive)
{
    CVolumeInformationDlg::RegisterExploreCommand();
    ASSERT_TRUE((bool)ExploreDialogs().DriveProperties);
    // Copied after the registration, so that the fixture's set holds the real properties command
    // before the view is created.
    Fakes = ExploreDialogs();
    CreateView();
    Select(explore_test::NodeByPath(TreeWindow(), ComputerNode(), L"Test disk 0/C: (SYSTEM)"));
    // The heading is compared with System at the end, so the selection in the tree must have
    // reached the computer's record before the command is sent.
    ASSERT_EQ(System, Test->Computer->SelectedVolume);
    std::wstring caption, heading;
    // SendMessage returns when the command has been handled, that is after the sheet has closed,
    // so it takes the place of DoModal here.
    RunModal([&] { return ::SendMessageW(View->m_hWnd, WM_COMMAND, ID_DRIVE_PROPERTIES, 0); }, [&](HWND sheet) {
        PumpIdle();
        caption = Text(sheet);
        heading = ItemText(CurrentPage(sheet), 1249);
        PressSheetButton(sheet, PSBTN_CANCEL);
    });
    EXPECT_EQ(L"Volume Information", caption);
    EXPECT_EQ(std::wstring(System->GetDisplayName()), heading);
}
