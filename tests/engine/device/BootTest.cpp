// Tests of the boot-sector analysis and the partition-table walk, on generated images and crafted tables.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "device/CVolumeTestUtil.h"
#include "TestUtil.h"
#include "engine/device/CFileSystem.h"
#include "engine/found/CFoundItems.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"

namespace
{

// Keeps the low byte of each character, which is enough for the ASCII labels compared here. The
// text must not be null.
std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (const wchar_t* p = text; *p; p++)
        out.push_back((char)*p);
    return out;
}

// Sorted, so that a comparison does not depend on the order in which the walk found the
// partitions.
std::vector<int64_t> Offsets(const std::vector<FoundPartition>& found)
{
    std::vector<int64_t> offsets;
    for (size_t i = 0; i < found.size(); i++)
        offsets.push_back(found[i].Offset);
    std::sort(offsets.begin(), offsets.end());
    return offsets;
}

// "<offset> <type>" pairs of a manifest key, sorted by offset.
std::vector<std::pair<int64_t, int> > ManifestPartitions(const DiskManifest& m, const char* image)
{
    std::vector<std::pair<int64_t, int> > out;
    std::vector<std::string> values = m.All(image, "partition");
    for (size_t i = 0; i < values.size(); i++)
    {
        char* end = 0;
        // For "1048576 7" the first conversion stops at the blank and leaves end there; strtol
        // then skips the blank and reads the type 7.
        int64_t offset = _strtoi64(values[i].c_str(), &end, 10);
        out.push_back(std::make_pair(offset, (int)strtol(end, 0, 10)));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Gives the same sorted pairs as ManifestPartitions, so the found and the expected partitions
// compare with a single ==.
std::vector<std::pair<int64_t, int> > Pairs(const std::vector<FoundPartition>& found)
{
    std::vector<std::pair<int64_t, int> > out;
    for (size_t i = 0; i < found.size(); i++)
        out.push_back(std::make_pair(found[i].Offset, found[i].Type));
    std::sort(out.begin(), out.end());
    return out;
}

// A macro, because its return has to leave the test itself, which a helper function could not do.
// Missing fixtures count as a failure, not as a skipped test.
#define REQUIRE_FIXTURES(manifest)                                                                     \
    if (!(manifest).Loaded())                                                                          \
    {                                                                                                  \
        ADD_FAILURE() << "disk image fixtures are missing (tests/fixtures/disk_images.sh)";            \
        return;                                                                                        \
    }

} // namespace

TEST(BootTest, WholeVolumeImagesGiveTheirSizesLabelsAndSerials)
{
    DiskManifest m;
    REQUIRE_FIXTURES(m);
    const char* images[] = {"fat12.img", "fat16.img", "fat32.img", "ntfs.img"};
    ScopedComputer computer;
    for (const char* image : images)
    {
        CVolume* v = computer->OpenImage(DiskImagePath(image).c_str());
        ASSERT_NE((CVolume*)0, v) << image;
        EXPECT_EQ(VOL_STATUS_READY, v->Status) << image;
        EXPECT_EQ((uint32_t)VOL_IMAGE, v->Kind);
        EXPECT_EQ(7u, v->DriveType);
        EXPECT_EQ(m.Number(image, "bytes"), v->Size) << image;
        EXPECT_EQ(m.Number(image, "sectors"), v->TotalSectors) << image;
        EXPECT_EQ(m.Number(image, "type"), (int64_t)v->FileSystem->Type) << image;
        EXPECT_EQ(m.Number(image, "spc"), (int64_t)v->SectorsPerCluster) << image;
        EXPECT_EQ(m.Number(image, "clustersize"), (int64_t)v->ClusterSize) << image;
        // Clusters are counted over all sectors of the volume, with the division rounding down.
        // The areas in front of the data are not taken off.
        EXPECT_EQ(m.Number(image, "sectors") / m.Number(image, "spc"), v->TotalClusters) << image;
        // NTFS has a serial number of two 32-bit halves, whereas the FAT types have a single one
        // and a label in the boot sector.
        if (v->FileSystem->Type == FS_TYPE_NTFS)
        {
            EXPECT_EQ(m.Number(image, "seriallow"), (int64_t)v->SerialNumber) << image;
            EXPECT_EQ(m.Number(image, "serialhigh"), (int64_t)v->SerialNumberHigh) << image;
        }
        else
        {
            EXPECT_EQ(m.Number(image, "serial"), (int64_t)v->SerialNumber) << image;
            // The manifest closes the label with a bar, so blanks at its end take part in the
            // comparison.
            EXPECT_EQ(m.One(image, "label"), Narrow(v->Label) + "|") << image;
        }
        EXPECT_TRUE(FoundPartitionsOf(computer.Get(), v).empty()) << image << ": a file system has no table";
        std::wstring wide = DiskImagePath(image);
        // The name shown is what follows the last backslash. Without one, npos + 1 is 0 and the
        // whole path is compared.
        EXPECT_STREQ(wide.substr(wide.find_last_of(L'\\') + 1).c_str(), v->GetDisplayName());
        EXPECT_TRUE(computer->VolumesList.Contains(v));
    }
    // A file that does not exist gives null, not a volume in an error state.
    EXPECT_EQ((CVolume*)0, computer->OpenImage(DiskImagePath("no-such.img").c_str()));
}

namespace
{

// A volume over a crafted boot sector (two sectors and some room).
struct BootVolume
{
    explicit BootVolume(const std::vector<uint8_t>& sectors) : Disk(sectors)
    {
        // The volume is a partition of an image drive, so its reads go through the parent and the
        // path set there. It has no device of its own.
        Volume.Kind = VOL_FOUND_PARTITION;
        Volume.Parent = &Drive;
        Drive.Kind = VOL_IMAGE;
        wcscpy(Drive.DevicePath, Disk.Path().c_str());
        Volume.Size = (int64_t)sectors.size();
    }
    // Members are destroyed in reverse order: the volume goes first, then its drive, and the temp
    // file last, when nothing uses it any more.
    TempDisk Disk;
    CVolume Drive;
    CVolume Volume;
};

// Makes eight sectors of zeros with a type text and the 55 AA signature. The text needs its full
// eight characters, padded with blanks, as exactly eight are copied. It stands at 54 for FAT12 and
// FAT16, at 82 for FAT32 and at 3 for NTFS.
std::vector<uint8_t> BootSector(const char* typeText, size_t typeOffset)
{
    std::vector<uint8_t> b(4096, 0);
    memcpy(&b[typeOffset], typeText, 8);
    b[510] = 0x55;
    b[511] = 0xAA;
    return b;
}

// Copied bytewise, because fields such as those at 19 and 39 are not aligned. The low byte goes
// first, as the boot sector has it.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { memcpy(&b[at], &v, 2); }
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { memcpy(&b[at], &v, 4); }

} // namespace

TEST(BootTest, Fat16SmallSectorCountAndClusters)
{
    std::vector<uint8_t> b = BootSector("FAT16   ", 54);
    b[13] = 4;
    // The 16-bit sector count at 19 is the one to use when the 32-bit count at 32 is 0.
    Put16(b, 19, 20000);
    Put32(b, 32, 0);
    Put32(b, 39, 0xCAFE1234);
    memcpy(&b[43], "MY DISK    ", 11);
    BootVolume v(b);
    EXPECT_EQ((HRESULT)1, v.Volume.Analyse_Boot());
    EXPECT_EQ(4u, v.Volume.FileSystem->Type);
    EXPECT_EQ(20000, v.Volume.TotalSectors);
    // 20000 sectors at 4 per cluster make 5000 clusters.
    EXPECT_EQ(5000, v.Volume.TotalClusters);
    // 4 * 512 = 2048. The sector size field at offset 11 is left at 0 here, so the 512 does not
    // come from the boot sector.
    EXPECT_EQ(2048u, v.Volume.ClusterSize);
    EXPECT_EQ(0xCAFE1234u, v.Volume.SerialNumber);
    EXPECT_STREQ(L"MY DISK    ", v.Volume.Label);
    // Two sectors are kept, not just the boot sector itself.
    EXPECT_EQ(0, memcmp(v.Volume.BootSector, &b[0], 1024));
}

TEST(BootTest, BootFieldRules)
{
    // FAT32 without a label from the system shows the label bytes; one it has is kept.
    std::vector<uint8_t> b = BootSector("FAT32   ", 82);
    b[13] = 8;
    Put32(b, 32, 123456);
    // FAT32 has its serial number at 67 and its label at 71, where FAT16 has them at 39 and 43.
    Put32(b, 67, 0x32323232);
    memcpy(&b[71], "CAMERA     ", 11);
    BootVolume fat32(b);
    fat32.Volume.Analyse_Boot();
    EXPECT_EQ(11u, fat32.Volume.FileSystem->Type);
    EXPECT_STREQ(L"CAMERA     ", fat32.Volume.Label);
    EXPECT_EQ(123456, fat32.Volume.TotalSectors);
    // 123456 / 8 = 15432, without a remainder.
    EXPECT_EQ(15432, fat32.Volume.TotalClusters);
    BootVolume labelled(b);
    // The label has to be there before the analysis: only an empty one is filled from the boot
    // sector.
    wcscpy(labelled.Volume.Label, L"FROM OS");
    labelled.Volume.Analyse_Boot();
    EXPECT_STREQ(L"FROM OS", labelled.Volume.Label);

    // A serial number of 0 leaves the earlier one; both sector counts 0 leave the count at 0.
    std::vector<uint8_t> z = BootSector("FAT12   ", 54);
    BootVolume fat12(z);
    fat12.Volume.SerialNumber = 77;
    fat12.Volume.Analyse_Boot();
    EXPECT_EQ(77u, fat12.Volume.SerialNumber);
    EXPECT_EQ(0, fat12.Volume.TotalSectors);
    EXPECT_EQ(1u, fat12.Volume.SectorsPerCluster) << "a cluster size of 0 is not taken";

    // NTFS: both halves only when the upper one is not 0.
    std::vector<uint8_t> n = BootSector("NTFS    ", 3);
    Put32(n, 72, 0x11111111);
    Put32(n, 76, 0);
    BootVolume ntfs0(n);
    ntfs0.Volume.SerialNumber = 5;
    ntfs0.Volume.Analyse_Boot();
    // The lower half on disk is 0x11111111, yet the earlier 5 stays: with an upper half of 0
    // neither half is taken.
    EXPECT_EQ(5u, ntfs0.Volume.SerialNumber);
    EXPECT_EQ(0u, ntfs0.Volume.SerialNumberHigh);
    // The first volume has already been analysed from its own file, so changing the bytes affects
    // only the volume made next.
    Put32(n, 76, 0x22222222);
    BootVolume ntfs1(n);
    ntfs1.Volume.Analyse_Boot();
    EXPECT_EQ(0x11111111u, ntfs1.Volume.SerialNumber);
    EXPECT_EQ(0x22222222u, ntfs1.Volume.SerialNumberHigh);
}

TEST(BootTest, UnreadableBootSectorKeepsWhatWasKnown)
{
    std::vector<uint8_t> b = BootSector("FAT16   ", 54);
    BootVolume v(b);
    // The first analysis succeeds and fills the fields. Without it there would be nothing to keep
    // when the second one fails.
    v.Volume.Analyse_Boot();
    ASSERT_EQ(4u, v.Volume.FileSystem->Type);
    // The drive's file is gone: nothing can be read any more (its silence passes on the test's clock).
    ScopedReadClock clock;
    v.Volume.Close();
    wcscpy(v.Drive.DevicePath, L"Z:\\no\\such\\disk.img");
    // 0x80004005 is E_FAIL. A failed read must be told apart from the 1 of a good analysis, and it
    // must not clear the type or the stored sectors.
    EXPECT_EQ((HRESULT)0x80004005, v.Volume.Analyse_Boot());
    EXPECT_EQ(4u, v.Volume.FileSystem->Type);
    EXPECT_EQ(0, memcmp(v.Volume.BootSector, &b[0], 1024));
}

TEST(BootTest, MbrDiskGivesItsFourPartitionsOnceAtTheirOffsets)
{
    DiskManifest m;
    REQUIRE_FIXTURES(m);
    ScopedComputer computer;
    CVolume* disk = computer->OpenImage(DiskImagePath("mbr.img").c_str());
    ASSERT_NE((CVolume*)0, disk);
    EXPECT_EQ(0u, disk->FileSystem->Type) << "an MBR is no file system";

    std::vector<std::pair<int64_t, int> > expected = ManifestPartitions(m, "mbr.img");
    ASSERT_EQ(4u, expected.size()) << "sfdisk layout";
    std::vector<FoundPartition> found = FoundPartitionsOf(computer.Get(), disk);
    // Offsets and types have to agree with the manifest. The equal count also rules out a
    // partition listed twice.
    EXPECT_EQ(expected, Pairs(found));

    // The Sleuth Kit lists the same starts.
    std::vector<std::string> mmls = m.All("mbr.img", "mmls");
    std::vector<int64_t> tsk;
    for (size_t i = 0; i < mmls.size(); i++)
        tsk.push_back(_strtoi64(mmls[i].c_str(), 0, 10));
    std::sort(tsk.begin(), tsk.end());
    EXPECT_EQ(tsk, Offsets(found));

    // A second walk adds nothing.
    disk->Analyse_Boot();
    // Both ways into the table are repeated, since Analyse_Boot also walks it. The offsets are
    // known by now, so the number stays at 4.
    disk->ParsePartitionTable(0, 0);
    EXPECT_EQ(4u, FoundPartitionsOf(computer.Get(), disk).size());

    std::vector<uint8_t> image(disk->Size);
    for (size_t i = 0; i < found.size(); i++)
    {
        CVolume* p = found[i].Volume;
        EXPECT_EQ(disk->Size - found[i].Offset, p->Size) << "the rest of the drive";
        EXPECT_EQ(found[i].Offset, p->DeviceOffset);
        EXPECT_EQ(disk, p->GetParent());
        EXPECT_EQ(VOL_STATUS_READY, p->Status);
        EXPECT_NE((CFoundItem*)0, disk->FoundItems->FindById(p->Id)) << "listed in the drive's store";
        // Its sector 0 is the drive's sector at its offset.
        uint8_t mine[512], drives[512];
        // ReadSectors returns bytes, so one sector gives 512. Sector numbers count from the start
        // of the volume that is asked: sector 0 of the partition is sector Offset / 512 of the
        // drive.
        ASSERT_EQ(512u, p->ReadSectors(mine, 0, 1));
        ASSERT_EQ(512u, disk->ReadSectors(drives, found[i].Offset / 512, 1));
        EXPECT_EQ(0, memcmp(mine, drives, 512));
        // Its last sector is the drive's last.
        EXPECT_EQ(512u, p->ReadSectors(mine, p->Size / 512 - 1, 1));
        // A read behind the end gives 0 bytes.
        EXPECT_EQ(0u, p->ReadSectors(mine, p->Size / 512 + 1, 1));
    }

    // The FAT16 file system in the second logical drive is recognised through its found partition.
    FoundPartition logical2 = found[0];
    for (size_t i = 0; i < found.size(); i++)
        if (found[i].Type == 6)
            logical2 = found[i];
    // Table type 6 becomes code 4, FAT16. The label and the serial number can come only from the
    // partition's own boot sector, so they show that it was read.
    EXPECT_EQ(4u, logical2.Volume->FileSystem->Type);
    EXPECT_STREQ(L"LOGICAL2   ", logical2.Volume->Label);
    EXPECT_EQ(m.Number("mbr.img", "logicalserial"), (int64_t)logical2.Volume->SerialNumber);
}

TEST(BootTest, LoopingAndOutOfRangeTablesEnd)
{
    DiskManifest m;
    REQUIRE_FIXTURES(m);
    const char* images[] = {"selfloop.img", "chain.img", "cycle.img", "range.img", "range2.img"};
    for (const char* image : images)
    {
        // A fresh computer for each image, so partitions and ids of one do not mix with those of
        // the next.
        ScopedComputer computer;
        CVolume* disk = computer->OpenImage(DiskImagePath(image).c_str());
        ASSERT_NE((CVolume*)0, disk) << image;
        std::vector<FoundPartition> found = FoundPartitionsOf(computer.Get(), disk);
        // The walk has to do more than end: what it found before the loop or the bad entry must
        // still be there, and nothing else.
        EXPECT_EQ(ManifestPartitions(m, image), Pairs(found)) << image;
        for (size_t i = 0; i < found.size(); i++)
            EXPECT_LT(found[i].Offset, disk->Size) << image;
        disk->ParsePartitionTable(0, 0);
        EXPECT_EQ(found.size(), FoundPartitionsOf(computer.Get(), disk).size()) << image << ": second walk";
    }
}

namespace
{

// A drive over a temp file with tables written at given sectors; its size may be set larger
// than the file to place partitions far out.
struct TableDrive
{
    // No file exists until Open is called, so all tables have to be written into Bytes before
    // that.
    TableDrive(int sectors, int64_t size) : Bytes(sectors * 512, 0), Disk(0)
    {
        Size = size;
    }
    // The sector must lie within the bytes given to the constructor, and the list must not be
    // empty, as its first element is addressed.
    void Table(int sector, std::vector<TestPartitionEntry> entries)
    {
        WriteTable(&Bytes[sector * 512], &entries[0], (int)entries.size());
    }
    CVolume* Open(CLocalComputer* computer)
    {
        // The temp file is made from Bytes at this point; a later change to Bytes does not reach
        // it.
        Disk = new TempDisk(Bytes);
        CVolume* v = new CVolume();
        v->Kind = VOL_PHYSICAL;
        v->DriveNumber = 99;
        v->Id = computer->NextId();
        v->Device = Disk->OpenOverlapped();
        // The size given by the test, not the length of the file: it decides which offsets count
        // as inside the drive.
        v->Size = Size;
        v->TotalSectors = Size / 512;
        computer->VolumesList.Add(v);
        return v;
    }
    ~TableDrive() { delete Disk; }
    std::vector<uint8_t> Bytes;
    TempDisk* Disk;
    int64_t Size;
};

// Found partitions of the whole list, on any drive.
int CountFoundPartitions(CLocalComputer* computer)
{
    // Goes through the whole list because a partition found inside another one has that one as its
    // parent, not the drive.
    std::vector<CVolume*> all = computer->VolumesList.Snapshot();
    int partitions = 0;
    for (size_t i = 0; i < all.size(); i++)
        if (all[i]->Kind == VOL_FOUND_PARTITION)
            partitions++;
    return partitions;
}

} // namespace

TEST(BootTest, ExtendedChainCountsFromTheOutermostExtendedPartition)
{
    ScopedComputer computer;
    TableDrive d(7000, 7000 * 512);
    d.Table(0, {{0x07, 63, 900}, {0x05, 1000, 6000}});
    // The first entry counts from the table it stands in: 1000 + 63 = 1063. The link counts from
    // the outermost extended partition: 1000 + 5000 = 6000, where the third table is.
    d.Table(1000, {{0x83, 63, 100}, {0x05, 5000, 900}});
    d.Table(6000, {{0x0C, 63, 100}});
    CVolume* drive = d.Open(computer.Get());
    drive->Analyse_Boot();
    std::vector<std::pair<int64_t, int> > expected = {{63 * 512, 7}, {1063 * 512, 0x83}, {6063 * 512, 0x0C}};
    EXPECT_EQ(expected, Pairs(FoundPartitionsOf(computer.Get(), drive)));
}

TEST(BootTest, PartitionsBeyondFourGibibytesKeepTheirOffset)
{
    ScopedComputer computer;
    TableDrive d(16, 8LL << 30);  // an 8 GiB drive whose table is all that is readable
    // 10000000 * 512 = 5120000000 does not fit in 32 bits. The second start is close to 2 TiB; cut
    // to 32 bits it would be 4294836224, which lies inside the 8 GiB drive, and the entry would
    // wrongly be accepted.
    d.Table(0, {{0x07, 10000000, 2000}, {0x0B, 0xFFFFFF00u, 10}});
    CVolume* drive = d.Open(computer.Get());
    drive->ParsePartitionTable(0, 0);
    std::vector<FoundPartition> found = FoundPartitionsOf(computer.Get(), drive);
    ASSERT_EQ(1u, found.size()) << "the second entry starts past the end of the drive";
    EXPECT_EQ(5120000000LL, found[0].Offset);
    EXPECT_EQ((8LL << 30) - 5120000000LL, found[0].Volume->Size);
}

TEST(BootTest, NestedTablesInsideFoundPartitionsStop)
{
    // Every sector holds a table whose one partition starts at the next sector: each found
    // partition's own walk would find another one inside it, without end.
    ScopedComputer computer;
    TableDrive d(64, 64 * 512);
    // The partition in sector s starts at s + 1, so 64 sectors could nest 63 partitions.
    for (int s = 0; s < 64; s++)
        d.Table(s, {{0x83, 1, 10}});
    CVolume* drive = d.Open(computer.Get());
    drive->ParsePartitionTable(0, 0);
    int partitions = CountFoundPartitions(computer.Get());
    // A range instead of an exact number: the test asks that the nesting stops early, not at which
    // level.
    EXPECT_GE(partitions, 1);
    EXPECT_LE(partitions, 4);
}

TEST(BootTest, LogicalDrivesOfTheDiskAreNotFoundAgain)
{
    ScopedComputer computer;
    TableDrive d(300, 300 * 512);
    d.Table(0, {{0x07, 63, 100}, {0x06, 200, 50}});
    CVolume* drive = d.Open(computer.Get());
    CVolume letter;
    letter.Kind = VOL_LOGICAL;
    letter.Layout.PartitionCount = 1;
    // The same start as the first table entry, 63 * 512 = 32256. Only the second entry, at 200 *
    // 512 = 102400, is new.
    letter.Layout.PartitionEntry[0].StartingOffset.QuadPart = 63 * 512;
    drive->AddChild(&letter);
    drive->ParsePartitionTable(0, 0);
    std::vector<FoundPartition> found = FoundPartitionsOf(computer.Get(), drive);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(200 * 512, found[0].Offset);
    // The letter lives on this stack, while the drive stays in the computer's list. It has to be
    // unlinked before it goes, or the drive would keep a pointer to it.
    drive->RemoveChild(&letter);
}

TEST(BootTest, PartitionsMultipliedByNestedTablesStayBounded)
{
    // Every sector is a table: an extended chain of 120 tables with three partitions each, and
    // every partition's own first sector is such a table again.
    ScopedComputer computer;
    const int sectors = 2048;
    TableDrive d(sectors, (int64_t)sectors * 512);
    for (int s = 0; s < sectors; s++)
    {
        // Sectors below 960 link onwards; from there on the fourth entry has start 0 and length 0,
        // which ends the chain.
        uint32_t link = s < 120 * 8 ? 8 : 0;
        d.Table(s, {{0x83, 1, 4}, {0x07, 2, 4}, {0x0C, 3, 4}, {0x05, link == 0 ? 0 : (uint32_t)(s + link), link}});
    }
    CVolume* drive = d.Open(computer.Get());
    drive->ParsePartitionTable(0, 0);
    int partitions = CountFoundPartitions(computer.Get());
    // The first table alone gives three partitions, so more than 100 shows that the chain and the
    // nested tables were really followed. The upper limit holds for the whole list, not for each
    // parent.
    EXPECT_GT(partitions, 100);
    EXPECT_LE(partitions, 1024);
}

namespace
{

// A fixed seed makes every run change the same bytes, so a failing round can be repeated. The
// state carries on from round to round.
uint32_t g_seed = 12345;
uint32_t NextRandom()
{
    g_seed = g_seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a few steps, so they are dropped before the
    // callers take remainders.
    return g_seed >> 8;
}

} // namespace

TEST(BootTest, MutatedTablesEndWithoutCrashOrRunaway)
{
    // A good disk: two primaries, an extended chain of three logical drives, a FAT16 boot sector.
    const int sectors = 512;
    std::vector<uint8_t> base(sectors * 512, 0);
    TestPartitionEntry mbr[] = {{0x07, 10, 40}, {0x06, 60, 30}, {0x05, 100, 400}};
    WriteTable(&base[0], mbr, 3);
    TestPartitionEntry e1[] = {{0x0B, 5, 40}, {0x05, 100, 100}};
    // Links count from the extended partition at 100: the 100 in the first table leads to 200, the
    // 200 in the second one to 300.
    TestPartitionEntry e2[] = {{0x0C, 5, 40}, {0x05, 200, 100}};
    TestPartitionEntry e3[] = {{0x83, 5, 40}};
    WriteTable(&base[100 * 512], e1, 2);
    WriteTable(&base[200 * 512], e2, 2);
    WriteTable(&base[300 * 512], e3, 1);
    // Sector 60 is the start of the second primary partition, so this boot sector is read when
    // that partition is analysed.
    memcpy(&base[60 * 512 + 54], "FAT16   ", 8);
    base[60 * 512 + 13] = 4;
    const int tableSectors[] = {0, 100, 200, 300, 60};

    for (int round = 0; round < 120; round++)
    {
        ScopedComputer computer;
        TableDrive d(sectors, (int64_t)sectors * 512);
        // Replaced before Open, which writes the bytes to the file. Every round starts from the
        // good disk again.
        d.Bytes = base;
        int flips = 1 + (int)(NextRandom() % 12);
        for (int f = 0; f < flips; f++)
        {
            int sector = tableSectors[NextRandom() % 5];
            // 446 + 0..65 covers the four table entries of 16 bytes and the two signature bytes
            // behind them.
            size_t at = sector * 512 + 446 + NextRandom() % 66;
            // Four bytes are written only where they end within the sector, at offset 508 or
            // below; otherwise a single byte is changed.
            if (NextRandom() % 3 == 0 && at + 4 <= (size_t)(sector * 512 + 512))
            {
                // One value in four lies within 3 of the 32-bit maximum, to provoke overflow. The
                // others are 0 to 699 and so fall on both sides of the drive's end at 512 sectors.
                uint32_t value = NextRandom() % 4 == 0 ? 0xFFFFFFFFu - NextRandom() % 4 : NextRandom() % 700;
                memcpy(&d.Bytes[at], &value, 4);
            }
            else
            {
                d.Bytes[at] = (uint8_t)NextRandom();
            }
        }
        CVolume* drive = d.Open(computer.Get());
        drive->Analyse_Boot();
        drive->ParsePartitionTable(0, 0);
        std::vector<CVolume*> all = computer->VolumesList.Snapshot();
        std::set<std::pair<int64_t, int64_t> > seen;
        for (size_t i = 0; i < all.size(); i++)
        {
            CVolume* p = all[i];
            if (p->Kind != VOL_FOUND_PARTITION)
                continue;
            // A partition at 0 would be its parent once more, and its walk would read the same
            // table again.
            EXPECT_GT(p->StartOffset, 0) << "round " << round;
            EXPECT_GT(p->Size, 0) << "round " << round;
            EXPECT_LE(p->DeviceOffset + p->Size, drive->Size) << "round " << round << ": runs past the drive";
            // Insert reports false for a pair already in the set. The parent is part of it, as the
            // same start may occur under different parents.
            EXPECT_TRUE(seen.insert(std::make_pair(p->ParentId, p->StartOffset)).second)
                << "round " << round << ": listed twice";
        }
        // 1024 found partitions at most, plus the drive itself.
        EXPECT_LE(all.size(), 1025u) << "round " << round;
    }
}
