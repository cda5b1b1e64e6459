// Tests of the MFT record parser on hand-built records: fix-ups, attributes, run lists, names, sizes.
#include <gtest/gtest.h>

#include "engine/fs/CFileSystem_NTFS.h"
#include "engine/found/CFoundItem.h"
#include "engine/fs/CMftRecord.h"
#include "fs/CFileSystem_NTFS_TestImage.h"

using namespace ntfs_test;

namespace
{

// Each pair is a run's length in clusters and its offset from the previous run's first cluster. An
// offset of 0 makes the run sparse. The pairs {3, 100}, {2, 0}, {4, -50} give three clusters at
// 100, a hole of two, and four clusters at 50.
std::vector<uint8_t> Runs(std::initializer_list<std::pair<int64_t, int64_t>> runs)
{
    std::vector<uint8_t> list;
    for (const auto& r : runs)
        AppendRun(list, r.first, r.second, r.second == 0);
    return list;
}

// A working record as the readers start each entry with.
CFoundItem FreshItem()
{
    CFoundItem item;
    memset(&item, 0, sizeof(item));
    item.Reset();
    return item;
}

} // namespace

// NTFS puts a sequence number in the last two bytes of each 512-byte block and keeps the words
// that belong there in the fix-up array. Each block gets a different word here, 0xA001 at 510 and
// 0xA002 at 1022, so a word restored to the wrong block is caught too.
TEST(CMftRecordFixups, RestoresEveryBlockOfTheRecord)
{
    for (uint32_t size : { 512u, 1024u, 2048u, 4096u })
    {
        RecordBuilder b(size, 33);
        for (uint32_t i = 1; i <= size / 512; i++)
            Put16(b.Bytes, i * 512 - 2, 0xA000 + i);
        std::vector<uint8_t> rec = b.Finish(0x1234);
        // 0x34 is the low byte of 0x1234. Without this check the loop below would also pass on a
        // record whose words had never been replaced.
        ASSERT_EQ(0x34, rec[510]);
        ASSERT_TRUE(CMftRecord::ApplyFixups(&rec[0], size)) << size;
        for (uint32_t i = 1; i <= size / 512; i++)
            EXPECT_EQ(0xA000 + i, rec[i * 512 - 2] | (rec[i * 512 - 1] << 8)) << size << " block " << i;
    }
}

// A 1024-byte record has two blocks, so its array needs three words: the sequence number and one
// saved word per block. Three words at 1020 would end at 1026 and 600 words at 0x30 at 1248, both
// past the record.
TEST(CMftRecordFixups, RefusesAnArrayOutsideTheRecordOrTooShort)
{
    struct Case
    {
        const char* what;
        uint32_t usaOffset;
        uint32_t usaCount;
    } cases[] = {
        { "array past the end", 1020, 3 },
        { "count past the end", 0x30, 600 },
        { "count 0", 0x30, 0 },
        { "count too small for two blocks", 0x30, 2 },
        { "offset inside the magic", 2, 3 },
        { "offset 0xFFFF", 0xFFFF, 3 },
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> rec = RecordBuilder(1024, 1).Finish();
        Put16(rec, 4, c.usaOffset);
        Put16(rec, 6, c.usaCount);
        // The array has to be checked before the first word is written back, or a refusal could
        // leave one block restored and the next not.
        std::vector<uint8_t> before = rec;
        EXPECT_FALSE(CMftRecord::ApplyFixups(&rec[0], 1024)) << c.what;
        EXPECT_EQ(before, rec) << c.what << ": a refused record is left as it is";
        CMftRecord record(0, 1024);
        EXPECT_FALSE(record.Load(&rec[0], 1024)) << c.what;
    }
}

TEST(CMftRecordRuns, DecodesListsAsTheDiskHoldsThem)
{
    // The low half of an entry's first byte is the size of the length field, the high half the
    // size of the signed offset field. 0x11 0x10 0x04 is sixteen clusters at 4, VCN 0 to 15. In
    // the second list 0xF0 is -16, so that run lies at 0x40 - 0x10 = 0x30. An offset field of no
    // bytes means a hole, which keeps the previous cluster in Lcn.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int64_t limit;
        // What DecodeRuns returns. A bad entry gives false, but the runs before it stay in the
        // result; a list that stops at the attribute's end without a zero byte still counts as
        // complete.
        bool complete;
        std::vector<DataRun> expected;   // Lcn, Length, Sparse, StartVcn, LastVcn
    } cases[] = {
        { "one run", { 0x11, 0x10, 0x04, 0x00 }, 0, true, { { 4, 16, 0, 0, 15 } } },
        { "negative second offset lies before the first",
          { 0x11, 0x08, 0x40, 0x11, 0x04, 0xF0, 0x00 }, 0, true,
          { { 0x40, 8, 0, 0, 7 }, { 0x30, 4, 0, 8, 11 } } },
        { "sparse run keeps the cluster",
          { 0x11, 0x10, 0x20, 0x01, 0x05, 0x00 }, 0, true,
          { { 0x20, 0x10, 0, 0, 15 }, { 0x20, 5, 1, 16, 20 } } },
        { "length field of 9 bytes ends the list",
          { 0x11, 0x02, 0x10, 0x19, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1 }, 0, false, { { 0x10, 2, 0, 0, 1 } } },
        { "offset field of 9 bytes ends the list",
          { 0x11, 0x02, 0x10, 0x91, 0x01, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 0, false, { { 0x10, 2, 0, 0, 1 } } },
        { "entry cut by the attribute's end", { 0x11, 0x02, 0x10, 0x32, 0x01 }, 0, false, { { 0x10, 2, 0, 0, 1 } } },
        { "zero length ends the list", { 0x11, 0x00, 0x10, 0x00 }, 0, false, {} },
        { "run before cluster 0 ends the list", { 0x11, 0x02, 0x10, 0x11, 0x02, 0xE0, 0x00 }, 0, false,
          { { 0x10, 2, 0, 0, 1 } } },
        { "run past the volume ends the list", { 0x11, 0x02, 0x10, 0x11, 0x10, 0x70, 0x00 }, 0x40, false,
          { { 0x10, 2, 0, 0, 1 } } },
        { "no terminator keeps what was read", { 0x11, 0x02, 0x10 }, 0, true, { { 0x10, 2, 0, 0, 1 } } },
    };
    for (const Case& c : cases)
    {
        std::vector<DataRun> runs;
        EXPECT_EQ(c.complete, CMftRecord::DecodeRuns(&c.bytes[0], c.bytes.size(), 0, c.limit, runs)) << c.what;
        ASSERT_EQ(c.expected.size(), runs.size()) << c.what;
        for (size_t i = 0; i < runs.size(); i++)
        {
            EXPECT_EQ(c.expected[i].Lcn, runs[i].Lcn) << c.what << " run " << i;
            EXPECT_EQ(c.expected[i].Length, runs[i].Length) << c.what << " run " << i;
            EXPECT_EQ(c.expected[i].Sparse, runs[i].Sparse) << c.what << " run " << i;
            EXPECT_EQ(c.expected[i].StartVcn, runs[i].StartVcn) << c.what << " run " << i;
            EXPECT_EQ(c.expected[i].LastVcn, runs[i].LastVcn) << c.what << " run " << i;
        }
    }
}

TEST(CMftRecordRuns, EightByteFieldsAndHugeValuesStayInRange)
{
    // Length 0x7FFF... and a full 8-byte negative offset must not overflow anything.
    std::vector<uint8_t> list = { 0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F,
                                  0x01, 0, 0, 0, 0, 0, 0, 0, 0x81, 0x10, 0xFF, 0xFF, 0xFF, 0xFF,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0x00 };
    // The first entry is cluster 1 with length INT64_MAX, so the next run would start at VCN
    // INT64_MAX. The second has length 16 and offset -1; cluster 0 would be valid, but its last
    // VCN does not fit in 64 bits, so one run is kept.
    std::vector<DataRun> runs;
    CMftRecord::DecodeRuns(&list[0], list.size(), 0, 0, runs);
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ(1, runs[0].Lcn);
    EXPECT_EQ(INT64_MAX, runs[0].Length);
}

TEST(CMftRecordAttributes, HeadersAndValuesMustLieInsideTheRecord)
{
    RecordBuilder b(1024, 40);
    b.StandardInformation(10, 20, 30).FileName(5, L"a.txt", 1, 3);
    std::vector<uint8_t> good = b.Finish();
    // The record header holds the first attribute's offset at 0x14 and an attribute its length at
    // +4, so both positions are read from the built bytes. The table also patches the name length
    // at +9, the value length at +16 and the value offset at +20.
    uint32_t first = good[0x14] | (good[0x15] << 8);
    uint32_t second = first + (good[first + 4] | (good[first + 5] << 8));

    // A bad length ends the walk, because the next attribute can no longer be located. A bad value
    // or name drops only its own attribute, and the walk goes on to the second, which gives 1. The
    // count -1 stands for a record that Load itself refuses.
    struct Case
    {
        const char* what;
        size_t at;
        uint32_t value;
        int width;
        int attributes;   // sound attributes the walk returns
    } cases[] = {
        { "sound record", 0, 0, 0, 2 },
        { "first length past the record", first + 4, 0x10000, 4, 0 },
        { "first length zero", first + 4, 0, 4, 0 },
        { "first length below a header", first + 4, 8, 4, 0 },
        { "value offset past its attribute", first + 20, 0x200, 2, 1 },
        { "value length past its attribute", first + 16, 0x1000, 4, 1 },
        { "name past its attribute", first + 9, 200, 1, 1 },
        { "second length past the used size", second + 4, 0x3F0, 4, 1 },
        { "first attribute offset past the record", 0x14, 0x3FE, 2, -1 },
    };
    for (const Case& c : cases)
    {
        // Every patched field lies in the first block, away from the words the fix-ups restore.
        std::vector<uint8_t> rec = good;
        if (c.width == 1)
            rec[c.at] = (uint8_t)c.value;
        else if (c.width == 2)
            Put16(rec, c.at, c.value);
        else if (c.width == 4)
            Put32(rec, c.at, c.value);
        CMftRecord record(0, 1024);
        bool loaded = record.Load(&rec[0], 1024);
        if (c.attributes < 0)
        {
            EXPECT_FALSE(loaded) << c.what;
            continue;
        }
        ASSERT_TRUE(loaded) << c.what;
        uint32_t cursor = 0;
        MftAttribute attr;
        int n = 0;
        while (record.NextAttribute(cursor, attr))
        {
            EXPECT_LE((uint64_t)attr.Offset + attr.Length, 1024u) << c.what;
            if (!attr.NonResident)
            {
                EXPECT_LE((uint64_t)attr.ValueOffset + attr.ValueLength, 1024u) << c.what;
            }
            n++;
        }
        EXPECT_EQ(c.attributes, n) << c.what;
    }
}

// The number after each name is its NTFS name space: 0 POSIX, 1 Win32, 2 DOS, 3 Win32 and DOS in
// one. A DOS name gives way to a later Win32 or POSIX name, while a second Win32 name does not
// replace the first. An empty name counts as absent.
TEST(CMftRecordNames, Win32NameWinsOverDosNameInEitherOrder)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::wstring, uint8_t>> names;
        std::wstring expected;
    } cases[] = {
        { "DOS then Win32", { { L"LONGFI~1.TXT", 2 }, { L"Long file name.txt", 1 } }, L"Long file name.txt" },
        { "Win32 then DOS", { { L"Long file name.txt", 1 }, { L"LONGFI~1.TXT", 2 } }, L"Long file name.txt" },
        { "DOS then POSIX", { { L"POSIXN~1", 2 }, { L"posix name", 0 } }, L"posix name" },
        { "Win32 and DOS in one", { { L"short.txt", 3 } }, L"short.txt" },
        { "empty name skipped", { { L"", 1 }, { L"real.bin", 2 } }, L"real.bin" },
        { "first Win32 kept against a later Win32", { { L"one", 1 }, { L"two", 1 } }, L"one" },
    };
    for (const Case& c : cases)
    {
        RecordBuilder b(1024, 70);
        b.StandardInformation(1, 2, 3);
        for (const auto& n : c.names)
            b.FileName(9, n.first, n.second);
        std::vector<uint8_t> rec = b.Finish();
        CMftRecord record(0, 1024);
        ASSERT_TRUE(record.Load(&rec[0], 1024)) << c.what;
        CFoundItem item = FreshItem();
        ASSERT_EQ(1, record.FillItem(&item)) << c.what;
        ASSERT_TRUE(item.Name != 0) << c.what;
        EXPECT_EQ(c.expected, std::wstring(item.Name)) << c.what;
        EXPECT_EQ(9, item.ParentId) << c.what;
        EXPECT_TRUE(item.Flags & FIF_NAME_ALLOCATED) << c.what;
        // FIF_NAME_ALLOCATED marks a name allocated for the item, so it is released before the
        // item goes out of scope.
        item.ReleaseName();
    }
}

// The parent has to come from the same attribute as the name. Folder 30 with the long name would
// put the file where that name does not exist.
TEST(CMftRecordNames, HardLinkTakesTheFolderOfTheChosenName)
{
    RecordBuilder b(1024, 71);
    b.StandardInformation(1, 2, 3).FileName(30, L"DOSNAM~1", 2).FileName(31, L"Long name", 1);
    std::vector<uint8_t> rec = b.Finish();
    CMftRecord record(0, 1024);
    ASSERT_TRUE(record.Load(&rec[0], 1024));
    MftFileInfo info;
    ASSERT_TRUE(record.GetFileInfo(info));
    EXPECT_EQ(L"Long name", info.Name);
    EXPECT_EQ(31, info.ParentId);
}

TEST(CMftRecordInfo, TimesParentAndSizes)
{
    // The data attribute's size wins over the file-name attribute's in both directions: 10 and
    // 90000 both give 50000. Only a record with no data attribute falls back on the file-name
    // size, and a negative one becomes 0.
    struct Case
    {
        const char* what;
        int64_t nameSize;
        int dataKind;        // 0 none, 1 resident, 2 non-resident
        int64_t dataSize;
        int64_t expected;
    } cases[] = {
        { "file-name size smaller than the data", 10, 2, 50000, 50000 },
        { "stale larger file-name size gives the data's size", 90000, 2, 50000, 50000 },
        { "resident value", 0, 1, 37, 37 },
        { "no data attribute keeps the file-name size", 1234, 0, 0, 1234 },
        { "negative file-name size", -5, 0, 0, 0 },
    };
    for (const Case& c : cases)
    {
        RecordBuilder b(1024, 80);
        b.StandardInformation(0x01D0000011112222ULL, 0x01D0000033334444ULL, 0x01D0000055556666ULL)
            .FileName(44, L"f.bin", 1, c.nameSize);
        if (c.dataKind == 1)
            b.Resident(0x80, std::vector<uint8_t>((size_t)c.dataSize, 0x5A));
        else if (c.dataKind == 2)
            b.NonResident(0x80, Runs({ { 13, 100 } }), c.dataSize);
        std::vector<uint8_t> rec = b.Finish();
        CMftRecord record(0, 1024);
        ASSERT_TRUE(record.Load(&rec[0], 1024)) << c.what;
        CFoundItem item = FreshItem();
        ASSERT_EQ(1, record.FillItem(&item)) << c.what;
        EXPECT_EQ(c.expected, item.Size) << c.what;
        EXPECT_EQ(44, item.ParentId) << c.what;
        // 0x01D0000011112222 splits into the low half 0x11112222 and the high half 0x01D00000. The
        // three low halves differ, so times swapped with each other are noticed.
        EXPECT_EQ(0x11112222u, item.CreationTime.dwLowDateTime) << c.what;
        EXPECT_EQ(0x01D00000u, item.CreationTime.dwHighDateTime) << c.what;
        EXPECT_EQ(0x33334444u, item.LastWriteTime.dwLowDateTime) << c.what;
        EXPECT_EQ(0x55556666u, item.LastAccessTime.dwLowDateTime) << c.what;
        item.ReleaseName();
    }
}

// Load accepts the record, since its structure is sound; it is FillItem that returns 0, and it
// leaves the parent as it was.
TEST(CMftRecordInfo, RecordWithoutFileNameGivesNoItem)
{
    std::vector<uint8_t> rec = RecordBuilder(1024, 90).StandardInformation(1, 2, 3).Finish();
    CMftRecord record(0, 1024);
    ASSERT_TRUE(record.Load(&rec[0], 1024));
    CFoundItem item = FreshItem();
    EXPECT_EQ(0, record.FillItem(&item));
    EXPECT_EQ(0, item.ParentId);
}

// The named stream comes first and has 20 bytes, so code that took the first data attribute would
// report 20 bytes of 0x11. Both attributes are counted, but DataSize and ReadData speak of the
// unnamed one.
TEST(CMftRecordData, UnnamedDataAttributeIsTheContentNotAStream)
{
    std::vector<uint8_t> stream(20, 0x11), content(30, 0x22);
    RecordBuilder b(1024, 91);
    b.StandardInformation(1, 2, 3).FileName(5, L"x", 1).Resident(0x80, stream, L"Zone").Resident(0x80, content);
    std::vector<uint8_t> rec = b.Finish();
    CMftRecord record(0, 1024);
    ASSERT_TRUE(record.Load(&rec[0], 1024));
    EXPECT_EQ(2u, record.DataAttributeCount);
    EXPECT_EQ(30, record.DataSize);
    uint8_t out[64] = { 0 };
    EXPECT_EQ(30, record.ReadData(0, 64, out));
    EXPECT_EQ(0x22, out[0]);
    EXPECT_EQ(0x22, out[29]);
    EXPECT_EQ(0, record.ReadData(30, 5, out)) << "offset at the end";
    EXPECT_EQ(10, record.ReadData(20, 64, out)) << "count cut to the value";
}

TEST(CMftRecordData, ResidentValueAcrossABlockBoundaryReadsTheRestoredBytes)
{
    // A value that covers offset 510: the disk holds the sequence number there, the file does not.
    std::vector<uint8_t> content(700);
    // Neighbouring bytes differ by 7, modulo 256. The bytes of the sequence number, 0xEF and 0xBE,
    // do not, so they cannot pass for content. A 700-byte value in a 1024-byte record starts at
    // 324 at the latest and so crosses offset 510.
    for (size_t i = 0; i < content.size(); i++)
        content[i] = (uint8_t)(i * 7 + 1);
    RecordBuilder b(1024, 92);
    b.FileName(5, L"r", 1).Resident(0x80, content);
    std::vector<uint8_t> rec = b.Finish(0xBEEF);
    CMftRecord record(0, 1024);
    ASSERT_TRUE(record.Load(&rec[0], 1024));
    std::vector<uint8_t> out(700);
    ASSERT_EQ(700, record.ReadData(0, 700, &out[0]));
    EXPECT_EQ(content, out);
}

// The runs cover VCN 0 to 2 at cluster 100, a hole at 3 and 4, and VCN 5 to 8 at 100 - 50 = 50;
// the hole does not move the base of the next offset. The last number counts the clusters up to
// the run's end, the asked one included: VCN 2 is cluster 102 with 1 left.
TEST(CMftRecordData, MapVcnFindsTheRunOfEachCluster)
{
    RecordBuilder b(1024, 93);
    b.FileName(5, L"frag", 1).NonResident(0x80, Runs({ { 3, 100 }, { 2, 0 }, { 4, -50 } }), 9 * 4096);
    std::vector<uint8_t> rec = b.Finish();
    CMftRecord record(0, 1024);
    ASSERT_TRUE(record.Load(&rec[0], 1024));
    ASSERT_EQ(3u, record.Runs.size());
    struct Case
    {
        int64_t vcn;
        bool mapped;
        int64_t lcn;
        bool sparse;
        int64_t left;
    } cases[] = {
        { 0, true, 100, false, 3 }, { 2, true, 102, false, 1 }, { 3, true, 100, true, 2 },
        { 5, true, 50, false, 4 },  { 8, true, 53, false, 1 },  { 9, false, 0, false, 0 },
        { -1, false, 0, false, 0 },
    };
    for (const Case& c : cases)
    {
        int64_t lcn = 0, left = 0;
        bool sparse = false;
        ASSERT_EQ(c.mapped, record.MapVcn(c.vcn, lcn, left, sparse)) << c.vcn;
        if (!c.mapped)
            continue;
        EXPECT_EQ(c.sparse, sparse) << c.vcn;
        if (!c.sparse)
        {
            EXPECT_EQ(c.lcn, lcn) << c.vcn;
        }
        EXPECT_EQ(c.left, left) << c.vcn;
    }
}

// A negative byte is a power of two in bytes, a positive one a count of clusters: 0xF6 is -10 and
// gives 1024, and so does 0x02 with 512-byte clusters. The result 0 means refused: 0xF3 would be
// 8192, and 0x03 with 512-byte clusters 1536, which is no power of two.
TEST(NtfsBootInfo, RecordSizeByteIsSigned)
{
    struct Case
    {
        uint8_t value;
        uint32_t cluster;
        uint32_t expected;
    } cases[] = {
        { 0xF6, 4096, 1024 }, { 0xF7, 4096, 512 },  { 0xF4, 65536, 4096 }, { 0xF3, 4096, 0 },
        { 0xF5, 512, 2048 },  { 0x02, 512, 1024 },  { 0x01, 4096, 4096 },  { 0x01, 8192, 0 },
        { 0x00, 4096, 0 },    { 0x03, 512, 0 },     { 0x7F, 4096, 0 },     { 0x80, 4096, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, NtfsBootInfo::RecordSizeFromByte(c.value, c.cluster)) << (int)c.value;
}

TEST(NtfsBootInfo, RefusesSectorsThatCannotBeNtfs)
{
    VolumeBuilder v(64);
    NtfsBootInfo info;
    ASSERT_TRUE(info.Parse(&v.Image[0], 512));
    EXPECT_EQ(4096u, info.ClusterSize);
    EXPECT_EQ(4, info.MftLcn);
    EXPECT_EQ(2, info.MftMirrLcn);
    EXPECT_EQ(1024u, info.RecordSize);
    EXPECT_EQ(0x1122334455667788ULL, info.SerialNumber);

    // Patched are the bytes per sector at 0x0B, the sectors per cluster at 0x0D, the sector count
    // at 0x28 and the MFT's cluster at 0x30. Sectors per cluster is signed as well: 0xFC is -4 and
    // means 2^4 = 16 sectors, while 0xF2 means 2^14 sectors, which is 8 MiB.
    struct Case
    {
        const char* what;
        size_t at;
        int width;
        uint64_t value;
        bool ok;
    } cases[] = {
        { "bytes per sector 0", 0x0B, 2, 0, false },
        { "bytes per sector 1000", 0x0B, 2, 1000, false },
        { "bytes per sector 8192", 0x0B, 2, 8192, false },
        { "4096-byte sectors", 0x0B, 2, 4096, true },
        { "sectors per cluster 0", 0x0D, 1, 0, false },
        { "sectors per cluster 3", 0x0D, 1, 3, false },
        { "large clusters 0xFC (16 sectors)", 0x0D, 1, 0xFC, true },
        { "clusters past 2 MiB", 0x0D, 1, 0xF2, false },
        { "no sectors", 0x28, 8, 0, false },
        { "sector count of 2^63", 0x28, 8, 1ULL << 63, false },
        { "MFT and mirror outside", 0x30, 8, 1ULL << 40, true },
        { "label changed", 3, 1, 'X', false },
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> boot(v.Image.begin(), v.Image.begin() + 512);
        if (c.width == 1)
            boot[c.at] = (uint8_t)c.value;
        else if (c.width == 2)
            Put16(boot, c.at, (uint32_t)c.value);
        else
            Put64(boot, c.at, c.value);
        EXPECT_EQ(c.ok, info.Parse(&boot[0], boot.size())) << c.what;
    }
    // One usable table is enough. Only the MFT's cluster is moved here, so the mirror at cluster 2
    // keeps the sector acceptable.
    std::vector<uint8_t> boot(v.Image.begin(), v.Image.begin() + 512);
    Put64(boot, 0x30, 1ULL << 40);
    ASSERT_TRUE(info.Parse(&boot[0], 512));
    EXPECT_EQ(-1, info.MftLcn) << "an MFT outside the volume is not used";
    EXPECT_EQ(2, info.MftMirrLcn);
    // Cluster 0 holds the boot sector itself, so a mirror placed there does not count as a table.
    Put64(boot, 0x38, 0);
    EXPECT_FALSE(info.Parse(&boot[0], 512)) << "neither table inside the volume";
}
