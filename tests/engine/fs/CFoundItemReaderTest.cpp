// Tests of the item reader (reads, seeks, range check, folder path), item arrays and range lists.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "found/FoundItemsTestUtil.h"
#include "engine/found/CFoundItemArray.h"
#include "engine/fs/CFoundItemReader.h"
#include "engine/found/CFoundItems.h"
#include "engine/device/CVolume.h"

namespace
{
// A volume image in memory whose every sector holds its own number in each of its bytes.
const int64_t IMAGE_SECTORS = 64;
std::vector<int64_t> g_Reads;   // first sector and count of every read
int64_t g_FailFrom = -1;        // sectors from here on cannot be read

// Takes the place of the reader's sector function. A read succeeds or fails as a whole: one that
// runs past sector 63 or touches g_FailFrom fills nothing and returns 0, so first 63 with count 2
// fails. Success returns bytes, not sectors.
uint32_t NumberedSectors(CVolume* volume, void* buffer, int64_t first, int64_t count)
{
    g_Reads.push_back(first);
    g_Reads.push_back(count);
    if (first < 0 || count <= 0 || first + count > IMAGE_SECTORS)
        return 0;
    if (g_FailFrom >= 0 && first + count > g_FailFrom)
        return 0;
    for (int64_t s = 0; s < count; ++s)
        memset((uint8_t*)buffer + s * 512, (int)(first + s), 512);
    return (uint32_t)(count * 512);
}

// The item starts at sector 8, so byte p of it lies in sector 8 + p / 512, and any byte read back
// names the sector it came from: position 1023 gives 9, position 1024 gives 10.
class FoundItemReaderTest : public ::testing::Test
{
protected:
    void SetUp()
    {
        // The hook is a global, so TearDown must put it back; otherwise tests without this fixture
        // would read numbered sectors instead of their own volume.
        saved = g_pfnFoundItemReadSectors;
        g_pfnFoundItemReadSectors = NumberedSectors;
        g_Reads.clear();
        g_FailFrom = -1;
        volume.Size = IMAGE_SECTORS * 512;
        item.Reset();
        item.StartOffset = 8 * 512;   // the item starts at sector 8
        item.Size = 4000;
        reader.Attach(&volume, &item);
    }
    void TearDown() { g_pfnFoundItemReadSectors = saved; }

    static uint32_t SectorAt(const uint8_t* data, int byte) { return data[byte]; }

    uint32_t (*saved)(CVolume*, void*, int64_t, int64_t);
    CVolume volume;
    CFoundItem item;
    CFoundItemReader reader;
};
}

TEST_F(FoundItemReaderTest, ALargeReadTakesWholeSectorsAndTheRestComesNext)
{
    uint8_t data[1000];
    // From a sector boundary, 1000 bytes hold one whole sector, so 512 come back and the caller
    // has to ask again for the other 488. That request is below a sector and is met in full.
    EXPECT_EQ(512, reader.Read(data, 1000));
    EXPECT_EQ(512, reader.Position);
    EXPECT_EQ(8u, SectorAt(data, 0));
    EXPECT_EQ(8u, SectorAt(data, 508));

    // Wipes the 8s of the first read, so the 9s below can only come from the second.
    memset(data, 0xCC, sizeof(data));
    EXPECT_EQ(488, reader.Read(data, 488));
    EXPECT_EQ(1000, reader.Position);
    EXPECT_EQ(9u, SectorAt(data, 0));
    EXPECT_EQ(9u, SectorAt(data, 484));
}

TEST_F(FoundItemReaderTest, SmallReadsTable)
{
    struct Case
    {
        int64_t position;
        int count;
        uint32_t firstSector;  // sector of the first byte returned
        uint32_t lastSector;   // sector of the last byte returned
    } cases[] = {
        { 700, 10, 9, 9 },     // bytes 188..197 of the second sector
        { 0, 1, 8, 8 },
        { 508, 8, 8, 9 },      // crosses into the next sector: both are read
        { 1023, 2, 9, 10 },
        { 512, 511, 9, 9 },
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        // Every count in the table is below 512, so the buffer is large enough and no case may
        // come back short.
        uint8_t data[512];
        reader.SetPosition(cases[i].position);
        ASSERT_EQ(cases[i].count, reader.Read(data, cases[i].count)) << i;
        EXPECT_EQ(cases[i].position + cases[i].count, reader.Position) << i;
        EXPECT_EQ(cases[i].firstSector, SectorAt(data, 0)) << i;
        EXPECT_EQ(cases[i].lastSector, SectorAt(data, cases[i].count - 1)) << i;
    }
}

TEST_F(FoundItemReaderTest, AFailedSmallReadStillReturnsCountWithZeros)
{
    // With 0 as the limit even the first sector fails; -1 would switch failures off.
    g_FailFrom = 0;
    uint8_t data[16];
    memset(data, 0xAA, sizeof(data));
    // The count and the position advance as if the read had worked; only the zeros written over
    // the 0xAA fill show the failure. The large read below instead returns 0 and leaves the
    // position at 16.
    EXPECT_EQ(16, reader.Read(data, 16));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0, data[i]);
    uint8_t big[1024];
    EXPECT_EQ(0, reader.Read(big, 1024));
    EXPECT_EQ(16, reader.Position);
}

TEST_F(FoundItemReaderTest, ALargeReadInsideASectorFirstReadsUpToTheBoundary)
{
    uint8_t data[2048];
    // Sector 8 has 512 - 100 = 412 bytes left. Of the remaining 1588, three sectors take 1536 and
    // 52 stay unread, so the position ends on a boundary: 100 + 1948 = 2048.
    reader.SetPosition(100);
    // 412 bytes to the boundary, then three whole sectors; the odd 100 bytes at the end wait.
    EXPECT_EQ(412 + 3 * 512, reader.Read(data, 2000));
    EXPECT_EQ(8u, SectorAt(data, 0));
    EXPECT_EQ(9u, SectorAt(data, 412));
    EXPECT_EQ(11u, SectorAt(data, 412 + 2 * 512));
    EXPECT_EQ(2048, reader.Position);
}

TEST_F(FoundItemReaderTest, SeekAndSetPosition)
{
    // The calls build on each other: origin 0 counts from the start, 1 from the current position,
    // and 2 goes to the item's end whatever the distance. An unknown origin or a negative position
    // leaves it at 4000.
    EXPECT_EQ(100, reader.Seek(100, 0));
    EXPECT_EQ(150, reader.Seek(50, 1));
    EXPECT_EQ(4000, reader.Seek(12345, 2));
    EXPECT_EQ(4000, reader.Seek(1, 7));
    EXPECT_EQ(4000, reader.SetPosition(-1));
    EXPECT_EQ(5, reader.SetPosition(5));
}

TEST_F(FoundItemReaderTest, CheckRangeTestsTheStartAndTheSizeEachAlone)
{
    struct Case
    {
        int64_t start, size;
        HRESULT expected;
    } cases[] = {
        { 20 * 512, 20 * 512, S_OK },
        { 40 * 512, 40 * 512, S_OK },           // the sum is past the end, each part is not
        { 65 * 512, 10, E_FAIL },
        { 0, 65 * 512, E_FAIL },
        { -512, 10, E_FAIL },
        { 0, -1, S_OK },
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        // The range is set on the reader itself after Attach, so the check must use these values
        // and not the item's. The limit is the volume's 64 sectors; a negative start fails, but a
        // negative size passes.
        reader.StartOffset = cases[i].start;
        reader.Size = cases[i].size;
        EXPECT_EQ(cases[i].expected, reader.CheckRange()) << i;
    }
    CFoundItemReader detached;
    EXPECT_EQ(E_FAIL, detached.CheckRange());
}

TEST_F(FoundItemReaderTest, FolderPathComesFromTheVolumesStore)
{
    volume.DriveLetter = 'E';
    CFoundItems* store = volume.FoundItems;
    ASSERT_TRUE(store != 0);
    ChangeRecorder changes(*store);
    // The path is found through parent ids: the file names 20, the folder DCIM, which names 0, so
    // the root must carry id 0.
    store->Root->Id = 0;
    store->Add(store->Root, 1);
    CFoundItem entry = MakeWalkEntry(20, 0, FIF_FOLDER, L"DCIM");
    store->AddFromWalk(&entry);
    CFoundItem file = MakeWalkEntry(21, 20, 0, L"a.jpg");
    CFoundItem* stored = store->AddFromWalk(&file);
    reader.Attach(&volume, stored);
    wchar_t path[64];
    // The length leaves out the terminating null: "E:\DCIM\" is 8 characters.
    EXPECT_EQ(8, reader.GetFolderPath(path, 64));
    EXPECT_STREQ(L"E:\\DCIM\\", path);
    store->RemoveAll();
}

TEST(CFoundItemArray, GetAtOutsideTheArrayGivesNull)
{
    CFoundItem a, b;
    CFoundItemArray array;
    EXPECT_TRUE(array.GetAt(0) == 0);
    array.Add(&a);
    array.Add(&b);
    EXPECT_EQ(2, array.GetCount());
    EXPECT_EQ(&b, array.GetAt(1));
    EXPECT_TRUE(array.GetAt(2) == 0);
    EXPECT_TRUE(array.GetAt(-1) == 0);
    array.RemoveAll();
    EXPECT_EQ(0, array.GetCount());
}

TEST(CFoundItemArray, FolderTestOfTheSorter)
{
    CFoundItem folder, file;
    folder.Reset();
    file.Reset();
    // Both items are marked deleted, so only the folder bit can make the results differ.
    folder.Flags = FIF_FOLDER | FIF_DELETED;
    file.Flags = FIF_DELETED;
    EXPECT_EQ(1, IsFolderItem(&folder));
    EXPECT_EQ(0, IsFolderItem(&file));
    EXPECT_EQ(0, IsFolderItem(0));
}

TEST(FoundItemReaderImage, ReadsThroughTheVolumeFromAnImageOfNumberedSectors)
{
    wchar_t folder[MAX_PATH], path[MAX_PATH];
    ASSERT_NE(0u, GetTempPathW(MAX_PATH, folder));
    ASSERT_NE(0u, GetTempFileNameW(folder, L"fir", 0, path));
    std::vector<uint8_t> image(64 * 512);
    for (int s = 0; s < 64; ++s)
        memset(&image[s * 512], s, 512);
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, &image[0], (DWORD)image.size(), &written, 0);
    CloseHandle(file);
    ASSERT_EQ(image.size(), (size_t)written);

    {
        // The inner block ends the volume's life before the file is deleted, since an image still
        // held open could keep DeleteFileW from removing it.
        CVolume volume;
        volume.Kind = VOL_IMAGE;
        wcscpy(volume.DevicePath, path);
        volume.Size = 64 * 512;
        volume.TotalSectors = 64;
        CFoundItem item;
        item.Reset();
        item.StartOffset = 10 * 512;
        item.Size = 3 * 512;
        CFoundItemReader reader;
        reader.Attach(&volume, &item);

        uint8_t data[1536];
        EXPECT_EQ(1024, reader.Read(data, 1100));
        EXPECT_EQ(10, data[0]);
        EXPECT_EQ(11, data[1023]);
        // Bytes 510 and 511 are the last of sector 10 and the next two the first of sector 11, so
        // the change falls between data[1] and data[2].
        reader.SetPosition(510);
        EXPECT_EQ(4, reader.Read(data, 4));
        EXPECT_EQ(10, data[1]);
        EXPECT_EQ(11, data[2]);
        EXPECT_EQ(S_OK, reader.CheckRange());

        // Past the end of the image nothing comes back from a large read.
        reader.StartOffset = 63 * 512;
        // Position 512 from sector 63 is sector 64, one past the last.
        reader.SetPosition(512);
        EXPECT_EQ(0, reader.Read(data, 1024));
        volume.Close();
    }
    DeleteFileW(path);
}
