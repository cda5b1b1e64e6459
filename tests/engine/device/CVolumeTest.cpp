// Tests of the volume object: construction, names, paths, storage descriptors and the device queries.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "device/CVolumeTestUtil.h"
#include "engine/device/CFileSystem.h"
#include "engine/found/CRangeList.h"
#include "engine/device/CVolume.h"

// Exercises CVolume by setting its public fields, calling one method and checking the fields and
// texts it leaves behind. In the device tests a TempDisk file supplies the handle and the sector
// contents, while FakeDevice supplies answers keyed by control code, so geometry, length and
// partition data can disagree with the file on purpose. Tests that record partitions or join a
// drive letter to its disk also create a ScopedComputer and put the volumes in its VolumesList
// before querying. The closing tests cover the query thread, progress values shared between two
// threads, and sizes found when the first sector fails.
TEST(CVolumeTest, ConstructionState)
{
    CVolume v;
    // The implicit conversion to the base pointer would shift the address if another base or a
    // virtual table came first. Comparing both as void pointers checks the raw addresses.
    const CFoundItem* head = &v;
    EXPECT_EQ((const void*)&v, (const void*)head) << "the item header starts the volume";
    EXPECT_EQ(VOL_STATUS_NOT_READY, v.Status);
    EXPECT_EQ(INVALID_HANDLE_VALUE, v.Device);
    EXPECT_EQ(INVALID_HANDLE_VALUE, v.WorkThread);
    EXPECT_EQ(INVALID_HANDLE_VALUE, v.QueryThread);
    EXPECT_EQ(ITEM_ID_COMPUTER, v.ParentId);
    // A volume without a parent points at itself in Parent, and GetParent turns that into null. A
    // walk that follows the raw Parent field until null would never end.
    EXPECT_EQ((CVolume*)0, v.GetParent());
    EXPECT_EQ(&v, v.Parent);
    // Name is a pointer field that carries the volume's own address here, so it must not be read
    // as text for a volume item.
    EXPECT_EQ((wchar_t*)&v, v.Name) << "a volume node's name holds the volume";
    EXPECT_TRUE(v.Flags & FIF_VOLUME);
    EXPECT_EQ(0, v.Size);
    EXPECT_EQ((DWORD)-1, v.DeviceNumber.DeviceNumber);
    // The geometry defaults are nonzero and agree with each other, 1 sector * 512 bytes = a
    // 512-byte cluster, so divisions work before any query has run.
    EXPECT_EQ(1u, v.SectorsPerCluster);
    EXPECT_EQ(512u, v.BytesPerSector);
    EXPECT_EQ(512u, v.ClusterSize);
    ASSERT_NE((CFileSystem*)0, v.FileSystem);
    EXPECT_STREQ(L"Unknown", v.FileSystem->Name);
    EXPECT_NE((CFoundItems*)0, v.FoundItems);
    EXPECT_NE((CSectorScan*)0, v.SectorScan);
    EXPECT_FALSE(v.IsInUse());
}

TEST(CVolumeTest, DisplayNameTable)
{
    struct Case
    {
        const char* What;
        uint32_t Kind;
        // For a physical drive this holds '0' plus the drive number, so drive 12 is stored as
        // character code 60. For a logical volume it is the letter itself.
        char Letter;
        const wchar_t* Label;
        const wchar_t* Description;
        int64_t Offset;
        const wchar_t* Path;
        const wchar_t* Expected;
    };
    // The kind picks the source of the name: the description for physical drives, letter and
    // trimmed label for logical ones, the byte offset for partitions, the last path component for
    // images. The offset 5120000000 is above 2^32, so a 32-bit conversion would print 825032704
    // instead.
    const Case cases[] = {
        {"physical drive", VOL_PHYSICAL, '0' + 12, L"", L"Drive 12", 0, L"", L"Drive 12"},
        {"physical drive with vendor", VOL_PHYSICAL, '0', L"", L"ATA, Disk", 0, L"", L"ATA, Disk"},
        {"logical, no label", VOL_LOGICAL, 'E', L"", L"", 0, L"", L"E:"},
        {"logical, label with blanks", VOL_LOGICAL, 'E', L"  DATA  ", L"", 0, L"", L"E: (DATA)"},
        {"logical, label of blanks", VOL_LOGICAL, 'C', L"    ", L"", 0, L"", L"C:"},
        {"found partition", VOL_FOUND_PARTITION, 0, L"", L"", 1048576, L"", L"Volume at: 1048576"},
        {"found partition past 4 GiB", VOL_FOUND_PARTITION, 0, L"", L"", 5120000000LL, L"", L"Volume at: 5120000000"},
        {"table partition", VOL_PARTITION, 0, L"", L"", 32256, L"", L"Volume at: 32256"},
        {"image", VOL_IMAGE, 0, L"", L"", 0, L"C:\\images\\card.dsk", L"card.dsk"},
        {"image without folder", VOL_IMAGE, 0, L"", L"", 0, L"card.dsk", L"card.dsk"},
        {"computer", VOL_COMPUTER, 0, L"", L"", 0, L"", L""},
    };
    for (const Case& c : cases)
    {
        CVolume v;
        v.Kind = c.Kind;
        v.DriveLetter = c.Letter;
        wcscpy(v.Label, c.Label);
        wcscpy(v.Description, c.Description);
        v.DeviceOffset = c.Offset;
        wcscpy(v.DevicePath, c.Path);
        EXPECT_STREQ(c.Expected, v.GetDisplayName()) << c.What;
        // GetDisplayName also leaves its text in the DisplayName field, so the field is compared
        // after the call.
        EXPECT_STREQ(c.Expected, v.DisplayName) << c.What;
    }
}

TEST(CVolumeTest, DevicePaths)
{
    CVolume drive;
    drive.Kind = VOL_PHYSICAL;
    // DriveNumber is left as constructed, so the 12 in the path has to come from the letter: 60 -
    // '0' = 12.
    drive.DriveLetter = '0' + 12;
    EXPECT_STREQ(L"\\\\.\\PHYSICALDRIVE12", drive.GetDevicePath());
    EXPECT_STREQ(L"\\\\.\\PHYSICALDRIVE12", drive.RootPath);
    // The letter field wraps above drive 207; the number itself is kept.
    drive.DriveNumber = 230;
    // 48 + 230 = 278, which wraps to 22 in eight bits. Taking the number back from the letter
    // would give -26, so the path must come from DriveNumber.
    drive.DriveLetter = (char)(uint8_t)('0' + 230);
    EXPECT_STREQ(L"\\\\.\\PHYSICALDRIVE230", drive.GetDevicePath());

    CVolume letter;
    letter.Kind = VOL_LOGICAL;
    letter.DriveLetter = 'E';
    EXPECT_STREQ(L"\\\\.\\E:", letter.GetDevicePath());
    // The root path of a letter ends in a backslash, the form GetVolumeInformationW requires,
    // while the device path has none. GetDevicePath produces both.
    EXPECT_STREQ(L"\\\\.\\E:\\", letter.RootPath);

    CVolume partition;
    partition.Kind = VOL_FOUND_PARTITION;
    partition.Parent = &drive;
    EXPECT_STREQ(L"\\\\.\\PHYSICALDRIVE230", partition.GetDevicePath());
    CVolume inner;
    inner.Kind = VOL_FOUND_PARTITION;
    // The path is found through two parents, inner to partition to drive, so looking just one
    // level up would not reach a physical drive.
    inner.Parent = &partition;
    EXPECT_STREQ(L"\\\\.\\PHYSICALDRIVE230", inner.GetDevicePath()) << "a partition in a partition reads the drive";

    CVolume image;
    image.Kind = VOL_IMAGE;
    wcscpy(image.DevicePath, L"Z:\\tmp\\a.dsk");
    EXPECT_STREQ(L"Z:\\tmp\\a.dsk", image.GetDevicePath());

    CVolume orphan;
    orphan.Kind = VOL_FOUND_PARTITION;
    // The failure value is null, not the INVALID_HANDLE_VALUE that marks an unopened Device, so
    // the two must not be tested the same way.
    EXPECT_EQ((HANDLE)0, orphan.OpenDrive()) << "a partition without a drive has nothing to open";
}

TEST(CVolumeTest, SmallQueries)
{
    CVolume v;
    // One method both reads and writes: -1 returns the stored value unchanged, and the other
    // values passed here are stored and returned. A position of -1 can therefore not be stored.
    EXPECT_EQ(0, v.ProgressPosition(-1));
    EXPECT_EQ(77, v.ProgressPosition(77));
    EXPECT_EQ(77, v.ProgressPosition(-1));
    EXPECT_EQ(900, v.ProgressEnd(900));
    EXPECT_EQ(900, v.ProgressEnd(-1));
    v.SectorsPerCluster = 8;
    EXPECT_EQ(80, v.ClustersToSectors(10));
    // -1 stands for no usable result, given both for zero clusters and for a volume whose cluster
    // size in sectors is zero.
    EXPECT_EQ(-1, v.ClustersToSectors(0));
    v.SectorsPerCluster = 0;
    EXPECT_EQ(-1, v.ClustersToSectors(10));

    CRangeList ranges;
    CFoundItem item;
    memset(&item, 0, sizeof(item));
    item.StartOffset = 4096;
    item.Size = 5000;
    EXPECT_EQ(0, v.GetFragments(&item, ranges));
    // A size of -1 still adds a range, with a count of 0. The list is not cleared between calls,
    // so the earlier range stays at index 0.
    item.Size = -1;
    v.GetFragments(&item, ranges);
    ASSERT_EQ(2, ranges.GetSize());
    EXPECT_EQ(4096, ranges[0].Begin);
    // 5000 / 512 gives 9, as the division drops the remaining 392 bytes. Begin keeps the byte
    // offset 4096 as it was given, not divided into sectors.
    EXPECT_EQ(9, ranges[0].Count);
    EXPECT_EQ(0, ranges[1].Count);
}

TEST(CVolumeTest, FileSystemNameFallsBackToTheBootSector)
{
    CVolume v;
    // A FAT32 boot sector keeps its type text at byte 82, eight characters padded with blanks. The
    // name comes back without the padding.
    memcpy(v.BootSector + 82, "FAT32   ", 8);
    EXPECT_EQ((const wchar_t*)0, v.GetFileSystemName()) << "the first ask only settles the name";
    EXPECT_STREQ(L"FAT32", v.GetFileSystemName());
    wcscpy(v.FileSystem->Name, L"Unknown");
    // The boot sector still says FAT32 at this point, so getting NTFS shows that a known partition
    // type wins over the boot sector text. The name is first reset to Unknown so that it is worked
    // out again.
    v.FileSystem->Type = 7;
    v.GetFileSystemName();
    EXPECT_STREQ(L"NTFS", v.GetFileSystemName());
}

TEST(CVolumeTest, ChildrenAreKeptOnce)
{
    CVolume disk, a, b;
    disk.AddChild(&a);
    disk.AddChild(&a);
    disk.AddChild(&b);
    // Adding a volume to itself is ignored, as is adding a child twice. A self-entry would send a
    // recursive walk over the children into an endless loop.
    disk.AddChild(&disk);
    EXPECT_EQ(2u, disk.GetChildren().size());
    disk.RemoveChild(&a);
    ASSERT_EQ(1u, disk.GetChildren().size());
    EXPECT_EQ(&b, disk.GetChildren()[0]);
}

namespace
{

// A storage-device descriptor answer with texts placed at given offsets.
std::vector<uint8_t> Descriptor(uint32_t vendorOffset, const char* vendor, uint32_t productOffset, const char* product,
                                size_t length = 256)
{
    // The zero fill ends each text, because the copies below leave out the terminating NUL. A text
    // that runs up to the last byte has no terminator.
    std::vector<uint8_t> a(length, 0);
    uint32_t size = (uint32_t)length;
    // These positions follow STORAGE_DEVICE_DESCRIPTOR: total size at byte 4, vendor offset at 12,
    // product offset at 16.
    memcpy(&a[4], &size, 4);
    memcpy(&a[12], &vendorOffset, 4);
    memcpy(&a[16], &productOffset, 4);
    // The offset is stored even when no text is copied, which lets a case carry an offset past the
    // end without writing outside the buffer.
    if (vendor && vendorOffset < length)
        memcpy(&a[vendorOffset], vendor, strnlen(vendor, length - vendorOffset));
    if (product && productOffset < length)
        memcpy(&a[productOffset], product, strnlen(product, length - productOffset));
    return a;
}

} // namespace

TEST(CVolumeTest, StorageDescriptorTable)
{
    struct Case
    {
        const char* What;
        std::vector<uint8_t> Answer;
        const wchar_t* Expected;
    };
    std::vector<uint8_t> unterminated = Descriptor(0, 0, 240, 0, 256);
    // Bytes 240 to 255 all become 'A', so the product text reaches the end of the answer with no
    // NUL. Such a text is rejected whole, not cut off.
    memset(&unterminated[240], 'A', 16);
    std::vector<uint8_t> declaredShort = Descriptor(64, "Vendor", 200, "Product", 256);
    // The buffer has 256 bytes but the descriptor claims 150, so the product at 200 lies inside
    // the buffer and outside the descriptor. The smaller limit counts.
    uint32_t declared = 150;
    memcpy(&declaredShort[4], &declared, 4);
    // The product decides the outcome: without a usable one the old description stays, even if the
    // vendor is good. A bad vendor offset only drops the vendor part. The 14-byte answer ends
    // inside the offset fields, which need 20 bytes.
    const Case cases[] = {
        {"vendor and product", Descriptor(64, "ATA     ", 96, "Samsung SSD 860   "), L"ATA, Samsung SSD 860"},
        {"product only", Descriptor(0, 0, 96, "Flash Disk"), L"Flash Disk"},
        {"vendor only keeps the number", Descriptor(64, "Generic", 0, 0), L"Drive 3"},
        {"none keeps the number", Descriptor(0, 0, 0, 0), L"Drive 3"},
        {"blank texts keep the number", Descriptor(64, "    ", 96, "   "), L"Drive 3"},
        {"product offset past the answer", Descriptor(64, "ATA", 4000, 0), L"Drive 3"},
        {"vendor offset past the answer", Descriptor(9000, 0, 96, "Disk"), L"Disk"},
        {"product without NUL before the end", unterminated, L"Drive 3"},
        {"texts past the descriptor's own size", declaredShort, L"Drive 3"},
        {"answer too short for the offsets", std::vector<uint8_t>(14, 0), L"Drive 3"},
    };
    for (const Case& c : cases)
    {
        CVolume v;
        // The description is preset because a rejected answer leaves it untouched, which is the
        // fallback under test.
        wcscpy(v.Description, L"Drive 3");
        v.SetDescriptionFromDescriptor(c.Answer.empty() ? 0 : &c.Answer[0], (DWORD)c.Answer.size());
        EXPECT_STREQ(c.Expected, v.Description) << c.What;
    }
}

TEST(CVolumeTest, StoragePropertyQueryGoesThroughTheDevice)
{
    TempDisk disk(std::vector<uint8_t>(4096, 0));
    FakeDevice fake;
    std::vector<uint8_t> answer = Descriptor(40, "WDC", 60, "WD10EZEX");
    fake.Answer(IOCTL_STORAGE_QUERY_PROPERTY, &answer[0], answer.size());
    CVolume v;
    v.Kind = VOL_PHYSICAL;
    v.Device = disk.OpenOverlapped();
    wcscpy(v.Description, L"Drive 0");
    EXPECT_TRUE(v.QueryStorageProperty() != 0);
    EXPECT_STREQ(L"WDC, WD10EZEX", v.Description);
    ASSERT_EQ(1u, fake.Calls.size());
    EXPECT_EQ((DWORD)IOCTL_STORAGE_QUERY_PROPERTY, fake.Calls[0]);

    fake.Fail(IOCTL_STORAGE_QUERY_PROPERTY, ERROR_INVALID_FUNCTION);
    // The first query overwrote the text, so it is set again to show that a failed control leaves
    // it alone.
    wcscpy(v.Description, L"Drive 0");
    EXPECT_FALSE(v.QueryStorageProperty() != 0);
    EXPECT_STREQ(L"Drive 0", v.Description);
}

namespace
{

// The capacity is the product of the four arguments. Zeroing first keeps stray stack bytes out of
// the answer, which is handed over as raw memory.
DISK_GEOMETRY Geometry(int64_t cylinders, DWORD heads, DWORD sectors, DWORD bytes)
{
    DISK_GEOMETRY g;
    memset(&g, 0, sizeof(g));
    g.Cylinders.QuadPart = cylinders;
    g.MediaType = FixedMedia;
    g.TracksPerCylinder = heads;
    g.SectorsPerTrack = sectors;
    g.BytesPerSector = bytes;
    return g;
}

STORAGE_DEVICE_NUMBER Number(DWORD n)
{
    STORAGE_DEVICE_NUMBER d;
    d.DeviceType = FILE_DEVICE_DISK;
    d.DeviceNumber = n;
    // Partition 0 means the whole disk. The tests join letters to disks by DeviceNumber.
    d.PartitionNumber = 0;
    return d;
}

} // namespace

TEST(CVolumeTest, PhysicalQueryTakesGeometryLayoutAndTheExactLength)
{
    ScopedComputer computer;
    // Sector 0 holds an MBR with one NTFS partition at sector 63.
    std::vector<uint8_t> bytes(512 * 256, 0);
    TestPartitionEntry entry = {0x07, 63, 100};
    WriteTable(&bytes[0], &entry, 1);
    TempDisk disk(bytes);
    FakeDevice fake;
    // 2 * 2 * 60 = 240 sectors by geometry, against 256 in the file.
    DISK_GEOMETRY g = Geometry(2, 2, 60, 512);  // 240 sectors: the last 16 are not a whole cylinder
    fake.Answer(IOCTL_DISK_GET_DRIVE_GEOMETRY, &g, sizeof(g));
    // The device reports 4 although DriveNumber is 77 below, so the check can tell the answered
    // number from the preset one.
    STORAGE_DEVICE_NUMBER n = Number(4);
    fake.Answer(IOCTL_STORAGE_GET_DEVICE_NUMBER, &n, sizeof(n));
    GET_LENGTH_INFORMATION length;
    length.Length.QuadPart = (LONGLONG)bytes.size();
    fake.Answer(IOCTL_DISK_GET_LENGTH_INFO, &length, sizeof(length));
    // A layout answer with five entries: only four are kept.
    std::vector<uint8_t> layout(8 + 5 * sizeof(PARTITION_INFORMATION), 0);
    DWORD count = 5;
    // The entries start at byte 8 of DRIVE_LAYOUT_INFORMATION, after the 4-byte count and the
    // 4-byte signature.
    memcpy(&layout[0], &count, 4);
    for (int i = 0; i < 5; i++)
    {
        PARTITION_INFORMATION p;
        memset(&p, 0, sizeof(p));
        p.StartingOffset.QuadPart = (i + 1) * 1048576LL;
        p.PartitionType = 7;
        memcpy(&layout[8 + i * sizeof(p)], &p, sizeof(p));
    }
    fake.Answer(IOCTL_DISK_GET_DRIVE_LAYOUT, &layout[0], layout.size());

    CVolume* drive = new CVolume();
    drive->Kind = VOL_PHYSICAL;
    drive->DriveNumber = 77;
    drive->DriveLetter = '0' + 77;
    drive->Id = computer->NextId();
    drive->Device = disk.OpenOverlapped();
    computer->VolumesList.Add(drive);
    drive->QueryPhysical();

    EXPECT_EQ(VOL_STATUS_READY, drive->Status);
    EXPECT_EQ(4u, drive->DeviceNumber.DeviceNumber);
    EXPECT_EQ(2, drive->Geometry.Cylinders.QuadPart);
    EXPECT_EQ((int64_t)bytes.size(), drive->Size) << "the length answer is exact";
    EXPECT_EQ(256, drive->TotalSectors);
    EXPECT_EQ(256, drive->TotalClusters);
    // The count is cut down along with the entries. Keeping 5 would send a loop over
    // PartitionEntry past its four stored entries.
    EXPECT_EQ(4u, drive->Layout.PartitionCount);
    EXPECT_EQ(4 * 1048576LL, drive->Layout.PartitionEntry[3].StartingOffset.QuadPart);
    EXPECT_EQ(0u, drive->FileSystem->Type) << "an MBR is no file system";
    EXPECT_FALSE(CVolume::IsHandleValid(drive->Device)) << "the query closes the device";

    std::vector<FoundPartition> found = FoundPartitionsOf(computer.Get(), drive);
    // The one partition found comes from the table in sector 0, at 63 * 512 = 32256. The layout
    // entries, which start at 1 MiB, are stored in Layout but create no partitions here.
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(32256, found[0].Offset);
    EXPECT_EQ(7, found[0].Type);
}

TEST(CVolumeTest, PhysicalQueryWithGeometryOnly)
{
    TempDisk disk(std::vector<uint8_t>(512 * 16, 0));
    FakeDevice fake;
    DISK_GEOMETRY g = Geometry(1000, 255, 63, 512);
    // No length is answered, so the size falls back to geometry: 1000 * 255 * 63 = 16065000
    // sectors, or 8225280000 bytes. That exceeds 32 bits and is far more than the 16 sectors in
    // the file.
    fake.Answer(IOCTL_DISK_GET_DRIVE_GEOMETRY, &g, sizeof(g));
    CVolume v;
    v.Kind = VOL_PHYSICAL;
    v.DriveNumber = 78;
    v.Device = disk.OpenOverlapped();
    v.QueryPhysical();
    EXPECT_EQ(1000LL * 255 * 63, v.TotalSectors);
    EXPECT_EQ(1000LL * 255 * 63 * 512, v.Size);
    EXPECT_EQ(VOL_STATUS_READY, v.Status);

    // A broken answer with a zero sector size must not divide by zero.
    TempDisk disk2(std::vector<uint8_t>(512 * 16, 0));
    g = Geometry(10, 2, 3, 0);
    fake.Answer(IOCTL_DISK_GET_DRIVE_GEOMETRY, &g, sizeof(g));
    CVolume w;
    w.Kind = VOL_PHYSICAL;
    w.DriveNumber = 79;
    w.Device = disk2.OpenOverlapped();
    w.QueryPhysical();
    EXPECT_EQ(512u, w.BytesPerSector);
    // The sector size falls back to 512 and the count is still taken from geometry, 10 * 2 * 3 =
    // 60.
    EXPECT_EQ(60, w.TotalSectors);
}

TEST(CVolumeTest, LogicalQueryWithPartitionLengthButNoVolumeInformation)
{
    ScopedComputer computer;
    TempDisk disk(std::vector<uint8_t>(512 * 16, 0));
    FakeDevice fake;
    PARTITION_INFORMATION p;
    memset(&p, 0, sizeof(p));
    p.StartingOffset.QuadPart = 1048576;
    p.PartitionLength.QuadPart = 10 * 1048576;
    p.PartitionType = 6;
    fake.Answer(IOCTL_DISK_GET_PARTITION_INFO, &p, sizeof(p));
    STORAGE_DEVICE_NUMBER n = Number(9);
    fake.Answer(IOCTL_STORAGE_GET_DEVICE_NUMBER, &n, sizeof(n));

    // Its disk: a physical drive with the same device number.
    CVolume* physical = new CVolume();
    physical->Kind = VOL_PHYSICAL;
    physical->DeviceNumber = Number(9);
    physical->Id = computer->NextId();
    // Both physical drives go into the list before the letter is queried, because the query looks
    // there for the disk. The second, numbered 8, shows that the match is by number and not by
    // position.
    computer->VolumesList.Add(physical);
    CVolume* other = new CVolume();
    other->Kind = VOL_PHYSICAL;
    other->DeviceNumber = Number(8);
    computer->VolumesList.Add(other);

    CVolume* letter = new CVolume();
    letter->Kind = VOL_LOGICAL;
    letter->DriveLetter = 'Q';  // no such drive: GetVolumeInformationW fails
    // This must come before QueryLogical, as it fills the device and root paths from the letter.
    letter->GetDevicePath();
    letter->Device = disk.OpenOverlapped();
    computer->VolumesList.Add(letter);
    letter->QueryLogical();

    EXPECT_EQ(VOL_STATUS_READY, letter->Status) << "a failed volume-information call alone leaves it ready";
    EXPECT_EQ(10 * 1048576LL, letter->Size);
    // 10485760 / 512 = 20480, taken from the partition length and not from the file, which has 16
    // sectors.
    EXPECT_EQ(20480, letter->TotalSectors);
    EXPECT_EQ(1u, letter->Layout.PartitionCount);
    EXPECT_EQ(1048576, letter->Layout.PartitionEntry[0].StartingOffset.QuadPart);
    // The file holds only zeros, so the name can only follow from partition type 6.
    EXPECT_STREQ(L"FAT16", letter->FileSystem->Name);
    EXPECT_EQ(physical, letter->GetParent());
    ASSERT_EQ(1u, physical->GetChildren().size());
    EXPECT_EQ(letter, physical->GetChildren()[0]);
    EXPECT_TRUE(other->GetChildren().empty());
}

TEST(CVolumeTest, LogicalQueryWithoutAnySizeIsNotReady)
{
    ScopedComputer computer;
    // Nothing behind the letter either: a file of no bytes.
    TempDisk disk{std::vector<uint8_t>()};
    FakeDevice fake;  // every control fails
    CVolume* letter = new CVolume();
    letter->Kind = VOL_LOGICAL;
    letter->DriveLetter = 'Q';
    letter->GetDevicePath();
    letter->Device = disk.OpenOverlapped();
    computer->VolumesList.Add(letter);
    letter->QueryLogical();
    EXPECT_EQ(VOL_STATUS_NOT_READY, letter->Status);
    // DeviceNumber starts as -1, so comparing it without a check could join volumes that merely
    // both lack an answer.
    EXPECT_EQ((CVolume*)0, letter->GetParent()) << "an unknown device number joins no disk";
}

TEST(CVolumeTest, QueryThreadRecordsItselfAndClearsAtTheEnd)
{
    TempDisk disk(std::vector<uint8_t>(512 * 8, 0));
    CVolume v;
    v.Kind = VOL_IMAGE;
    wcscpy(v.DevicePath, disk.Path().c_str());
    HANDLE thread = v.StartQuery();
    ASSERT_NE((HANDLE)0, thread);
    // The fields below are written by the query thread, so they may be read only after it ends.
    // The caller also closes the returned handle; clearing QueryThread does not do that.
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    EXPECT_EQ(INVALID_HANDLE_VALUE, v.QueryThread);
    EXPECT_EQ(VOL_STATUS_READY, v.Status);
    EXPECT_EQ(4096, v.Size);
    EXPECT_EQ(8, v.TotalClusters);
}

namespace
{
// Two values that differ in both 32-bit halves: a read that takes one half of each is neither.
const int64_t kLowValue = 0x00000000FFFFFFFFLL;
const int64_t kHighValue = 0x0000000100000000LL;

struct PositionWriter
{
    CVolume* Volume;
    // The main thread sets this while the writer loops, so volatile makes each pass read it again.
    volatile LONG Stop;
};

DWORD WINAPI WritePositions(LPVOID argument)
{
    PositionWriter* writer = (PositionWriter*)argument;
    for (unsigned i = 0; !writer->Stop; i++)
    {
        int64_t value = (i & 1) ? kHighValue : kLowValue;
        writer->Volume->ProgressPosition(value);
        writer->Volume->ProgressEnd(value);
    }
    return 0;
}
}

TEST(CVolumeTest, ProgressPositionsAreNeverSeenHalfWritten)
{
    // The work thread moves the positions while the user interface reads them; on 32-bit x86 a
    // plain 64-bit access is two moves, so a reader could see 0 or 0x1FFFFFFFF here.
    CVolume v;
    // Both values are set before the thread starts, since the reader counts anything but the two
    // constants as torn, including whatever the constructor left.
    v.ProgressPosition(kLowValue);
    v.ProgressEnd(kLowValue);
    PositionWriter writer = {&v, 0};
    HANDLE thread = CreateThread(0, 0, WritePositions, &writer, 0, 0);
    ASSERT_TRUE(thread != 0);
    int torn = 0;
    for (int i = 0; i < 2000000 && torn == 0; i++)
    {
        int64_t position = v.ProgressPosition(-1);
        int64_t end = v.ProgressEnd(-1);
        // Each value is checked by itself. The writer stores them in two separate calls, so
        // position and end may rightly differ from each other.
        if ((position != kLowValue && position != kHighValue) || (end != kLowValue && end != kHighValue))
            torn++;
    }
    InterlockedExchange(&writer.Stop, 1);
    // The writer uses v and the structure on this stack frame, so the wait has no time limit:
    // returning earlier would leave the thread with dangling pointers.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(0, torn);
}

// A card whose first sector died is still a card of its size: the size comes from the image's file, the
// device's own length or, for a drive letter on an image file (as Wine has them), the length of that
// file, never only from the boot sector.
TEST(CVolumeTest, TheSizeIsKnownWhenTheBootSectorCannotBeRead)
{
    struct Case
    {
        const char* What;
        uint32_t Kind;
        bool LengthAnswer;   // the device answers IOCTL_DISK_GET_LENGTH_INFO
    };
    const Case cases[] = {
        {"an image file, opened as the computer opens images", VOL_IMAGE, false},
        {"a drive letter whose device tells its length", VOL_LOGICAL, true},
        {"a drive letter on an image file, whose device tells nothing", VOL_LOGICAL, false},
    };
    // 2880 * 512 = 1474560 bytes, the size each case has to arrive at.
    const int64_t sectors = 2880;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        ScopedComputer computer;
        ScopedReadClock clock;
        TempDisk disk(std::vector<uint8_t>((size_t)sectors * 512, 0x5A));
        FakeDevice fake;
        GET_LENGTH_INFORMATION length;
        length.Length.QuadPart = sectors * 512;
        if (c.LengthAnswer)
            fake.Answer(IOCTL_DISK_GET_LENGTH_INFO, &length, sizeof(length));
        // The fault is set up before the volume is opened or queried, because the first sector is
        // read during those calls.
        FaultyReads faults;
        faults.BadError = ERROR_NOT_READY;
        faults.Fail(0);
        CVolume* volume = 0;
        if (c.Kind == VOL_IMAGE)
        {
            volume = computer->OpenImage(disk.Path().c_str());
            ASSERT_TRUE(volume != 0);
        }
        else
        {
            volume = new CVolume();
            volume->Kind = VOL_LOGICAL;
            volume->DriveLetter = 'Q';
            volume->GetDevicePath();
            volume->Device = disk.OpenOverlapped();
            computer->VolumesList.Add(volume);
            volume->QueryLogical();
            // An unreadable first sector alone does not make the volume not ready, as long as a
            // size is found.
            EXPECT_EQ(VOL_STATUS_READY, volume->Status);
        }
        EXPECT_EQ(sectors * 512, volume->Size);
        EXPECT_EQ(sectors, volume->TotalSectors);
        if (c.Kind == VOL_IMAGE)
        {
            // And what lies past the bad sector reads (the letter's query has closed its stand-in device).
            std::vector<uint8_t> last(512);
            // ReadSectors returns bytes, not sectors: one sector gives 512. Sector 2879 is the
            // last one, so this also shows that the size does not reach too far.
            EXPECT_EQ(512u, volume->ReadSectors(&last[0], sectors - 1, 1));
        }
        volume->Close();
    }
}
