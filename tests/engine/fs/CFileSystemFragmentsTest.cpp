// Where a found file's data lies: the FAT and NTFS readers' pieces of fragmented fixture files, read back
// sector by sector from the image, give the oracle's contents; files they do not place are one run.
#include <gtest/gtest.h>

#include "TestHost.h"
#include "TestUtil.h"
#include "engine/found/CRangeList.h"
#include "fs/CFileSystem_FAT_TestImage.h"
#include "fs/CFileSystem_NTFS_TestSupport.h"

namespace
{

// Each byte becomes one wide character, which is right only for plain ASCII paths such as those
// used here.
std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// The bytes of the ranges ({byte offset, sectors}) read from the image file in order, cut to size.
std::string ReadRanges(const std::wstring& image, const CRangeList& ranges, int64_t size)
{
    std::string all = ReadWholeFile(image);
    std::string out;
    for (int i = 0; i < ranges.GetSize(); i++)
    {
        CRange r = ranges[i];
        // Begin counts bytes and Count counts 512-byte sectors, hence the multiplication. A range
        // outside the image returns a text that cannot match the expected contents, so the
        // caller's comparison fails instead of reading past the buffer.
        if (r.Begin < 0 || r.Count < 0 || r.Begin + r.Count * 512 > (int64_t)all.size())
            return "range outside the image";
        out.append(all, (size_t)r.Begin, (size_t)(r.Count * 512));
    }
    // Ranges cover whole sectors or clusters, so the tail past the file's end is dropped: 5,000
    // bytes in 4,096-byte clusters are read as 8,192 and cut back to 5,000.
    if ((int64_t)out.size() > size)
        out.resize((size_t)size);
    return out;
}

int64_t SectorsIn(const CRangeList& ranges)
{
    int64_t total = 0;
    for (int i = 0; i < ranges.GetSize(); i++)
        total += ranges[i].Count;
    return total;
}

} // namespace

TEST(CFileSystemFragments, FatFragmentedFileIsListedInItsChainOrderInWholeClusters)
{
    const wchar_t* images[] = {L"fat12_512", L"fat16_4k", L"fat32_4k"};
    for (const wchar_t* name : images)
    {
        SCOPED_TRACE(std::string(name, name + wcslen(name)));
        std::wstring base = FixturePath(L"fat_images/") + name;
        ASSERT_TRUE(FileExists(base + L".img")) << "fixture missing";
        fat_test::CScanRunning running;
        fat_test::CFatImage image;
        ASSERT_TRUE(image.Open(base + L".img"));
        image.Walk();
        CFoundItem* file = 0;
        for (CFoundItem* item : image.Entries())
            if (!item->IsDeleted() && image.PathOf(item) == L"frag/Fragmented file.bin")
                file = item;
        ASSERT_TRUE(file != 0);

        CRangeList ranges;
        EXPECT_EQ(0, image.Volume->GetFragments(file, ranges));
        EXPECT_GE(ranges.GetSize(), 3) << "the fixture lays the file in at least three runs";
        int64_t cluster = image.Volume->ClusterSize;
        ASSERT_GT(cluster, 0);
        EXPECT_EQ(file->StartOffset, ranges[0].Begin);
        // The size is rounded up to whole clusters before it becomes sectors. With 4,096-byte
        // clusters a 5,000-byte file gives 9,095 / 4,096 = 2 clusters, which is 16 sectors.
        EXPECT_EQ((file->Size + cluster - 1) / cluster * cluster / 512, SectorsIn(ranges));
        std::wstring address = ListingAddress(base + L".fls", "frag/Fragmented file.bin");
        ASSERT_FALSE(address.empty());
        // The listing turns the path into the address that names the file of expected contents, so
        // the comparison does not depend on the reader under test.
        std::string expected = ReadWholeFile(base + L".icat\\" + address);
        ASSERT_EQ((size_t)file->Size, expected.size());
        // Comparing inside EXPECT_TRUE keeps the binary contents out of the failure message.
        EXPECT_TRUE(expected == ReadRanges(base + L".img", ranges, file->Size)) << "the pieces hold the file";

        // A deleted file's chain is gone: it is the one run from its start.
        CFoundItem* deleted = 0;
        // A size above 512 makes the sector count checked below at least 1. When several items
        // qualify, the last one is used.
        for (CFoundItem* item : image.Entries())
            if (item->IsDeleted() && !item->IsFolder() && item->Size > 512)
                deleted = item;
        ASSERT_TRUE(deleted != 0);
        CRangeList one;
        image.Volume->GetFragments(deleted, one);
        ASSERT_EQ(1, one.GetSize());
        EXPECT_EQ(deleted->StartOffset, one[0].Begin);
        // Here the size is rounded down to sectors, unlike the live file's whole clusters: 1,300
        // bytes give 2.
        EXPECT_EQ(deleted->Size / 512, one[0].Count);
    }
}

TEST(CFileSystemFragments, NtfsFragmentedFilesAreListedByTheirRunsAndResidentOnesByTheirRecord)
{
    const wchar_t* images[] = {L"ntfs_c512", L"ntfs_c4096"};
    for (const wchar_t* name : images)
    {
        SCOPED_TRACE(std::string(name, name + wcslen(name)));
        std::wstring base = FixturePath(L"ntfs_images/") + name;
        ASSERT_TRUE(FileExists(base + L".img")) << "fixture missing";
        fat_test::CScanRunning running;
        ntfs_test::NtfsTestVolume t(base + L".img");
        ASSERT_TRUE(t.Open());
        ASSERT_GT(t.Load(), 100);
        std::map<std::wstring, const CFoundItem*> byPath = t.ByPath();
        const char* fragmented[] = {"frag/one.bin", "frag/two.bin"};
        for (const char* path : fragmented)
        {
            SCOPED_TRACE(path);
            std::wstring key = Wide(path);
            // The listing writes paths with a slash, but the map's keys use a backslash. Index 4
            // is the separator because both paths begin with the four letters of "frag".
            key[4] = L'\\';
            ASSERT_TRUE(byPath.count(key));
            // The map holds const items, while GetFragments is handed a mutable pointer; the cast
            // bridges the two.
            CFoundItem* file = const_cast<CFoundItem*>(byPath[key]);
            CRangeList ranges;
            t.Volume.GetFragments(file, ranges);
            EXPECT_GE(ranges.GetSize(), 2) << "the fixture writes it into holes";
            EXPECT_EQ(file->StartOffset, ranges[0].Begin);
            std::wstring address = ListingAddress(base + L".fls", path);
            ASSERT_FALSE(address.empty());
            std::string expected = ReadWholeFile(base + L".contents\\" + address);
            // Checking the length first makes a wrong size show up as such, before the contents
            // are compared.
            ASSERT_EQ((size_t)file->Size, expected.size());
            EXPECT_TRUE(expected == ReadRanges(base + L".img", ranges, file->Size)) << "the runs hold the file";
        }
        // Resident data has no clusters: the one range is its record, where the item starts.
        ASSERT_TRUE(byPath.count(L"small.txt"));
        CFoundItem* small = const_cast<CFoundItem*>(byPath[L"small.txt"]);
        CRangeList one;
        t.Volume.GetFragments(small, one);
        ASSERT_EQ(1, one.GetSize());
        // Only the start of the range is pinned; its sector count is left open.
        EXPECT_EQ(small->StartOffset, one[0].Begin);
    }
}
