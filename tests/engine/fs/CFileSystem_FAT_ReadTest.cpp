// Reads of live FAT files along their cluster chains: fragments, broken and looping chains, read faults, and the recovery job on top.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "recovery/CRecoveryTestUtil.h"
#include "engine/base/ByteReader.h"
#include "engine/fs/CFileSystem_FAT.h"
#include "engine/fs/CFoundItemReader.h"
#include "engine/found/CFoundItems.h"
#include "engine/recovery/CRecovery.h"
#include "engine/device/CVolume.h"

namespace
{

const int64_t kVolumeBytes = 64 * 1024 * 1024;

void Put16(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

// A FAT16 volume of 64 MiB with 2 KiB clusters over the pattern disk; the FAT is set by the test.
class FatReadTest : public ::testing::Test
{
protected:
    void SetUp()
    {
        disk.Reset(kVolumeBytes);
        fake.Attach(&disk);
        WriteSeams::Reset();
        uint8_t boot[512] = {0};
        Put16(boot + 11, 512);
        boot[13] = 4;
        Put16(boot + 14, 1);
        boot[16] = 2;
        Put16(boot + 17, 512);
        Put16(boot + 22, 128);
        Put32(boot + 32, (uint32_t)(kVolumeBytes / 512));
        memcpy(boot + 54, "FAT16   ", 8);
        CVolume* volume = disk.Volume();
        fs = new CFileSystem_FAT(volume);
        fs->Type = FS_TYPE_FAT16;
        ASSERT_TRUE(fs->SetLayout(boot, sizeof(boot), kVolumeBytes / 512));
        delete volume->FileSystem;
        volume->FileSystem = fs;
        fs->Fat.assign((size_t)fs->Layout.FatBytes, 0);
        fs->Table.Attach(&fs->Fat[0], fs->Fat.size(), 16);
    }
    void TearDown()
    {
        WriteSeams::Restore();
    }

    // Links the clusters in order and ends the chain after the last one.
    void Link(const std::vector<uint32_t>& chain)
    {
        for (size_t i = 0; i < chain.size(); i++)
            Put16(&fs->Fat[chain[i] * 2], i + 1 < chain.size() ? chain[i + 1] : 0xFFFF);
    }

    CFoundItem* File(uint32_t first, int64_t size, const wchar_t* name = L"frag.bin")
    {
        return disk.AddFile(first, 0, name, fs->Layout.ClusterOffset(first), size);
    }

    // The bytes a file of that size has when it lies in these clusters.
    std::string Along(const std::vector<uint32_t>& clusters, int64_t size)
    {
        std::string s;
        for (size_t i = 0; i < clusters.size() && (int64_t)s.size() < size; i++)
            s += disk.Bytes(fs->Layout.ClusterOffset(clusters[i]), fs->Layout.ClusterSize);
        s.resize((size_t)size);
        return s;
    }

    std::string Read(CFoundItem* item, int64_t offset, uint32_t count, HRESULT* hr)
    {
        std::string s(count, '\x55');
        *hr = fs->FileRead(item, &s[0], offset, count);
        return s;
    }

    MemoryDisk disk;
    FakeSectorReads fake;
    TempFolder temp;
    CFileSystem_FAT* fs;
};

TEST_F(FatReadTest, FragmentedChainIsReadInItsOrder)
{
    // Fragments out of disk order, a fragment of one cluster, and a neighbouring pair.
    const std::vector<uint32_t> chain = {100, 101, 40, 7000, 7001, 7002, 41};
    Link(chain);
    const int64_t size = 6 * 2048 + 999;
    CFoundItem* item = File(100, size);
    const std::string want = Along(chain, size);

    struct Case
    {
        int64_t Offset;
        uint32_t Count;
    };
    const Case cases[] = {
        {0, 8192},          // whole sectors over three fragments
        {0, 7 * 2048},      // all of it and the slack of the last cluster
        {700, 10},          // inside one sector
        {4090, 20},         // across a fragment boundary, not sector-aligned
        {2048 * 3 + 512, 4096},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Offset);
        HRESULT hr = E_FAIL;
        std::string got = Read(item, c.Offset, c.Count, &hr);
        EXPECT_EQ(S_OK, hr);
        // Past the file's last byte come its last cluster's own bytes, then zeros.
        std::string expected = Along(chain, 7 * 2048).substr((size_t)c.Offset, c.Count);
        expected.resize(c.Count, '\0');
        EXPECT_TRUE(expected == got);
    }

    // The item reader takes the same way for any read.
    CFoundItemReader reader;
    reader.Attach(disk.Volume(), item);
    std::string all((size_t)(7 * 2048), '\0');
    ASSERT_EQ((int)all.size(), reader.Read(&all[0], (int)all.size()));
    EXPECT_TRUE(want == all.substr(0, (size_t)size));
}

TEST_F(FatReadTest, ItemsTheChainDoesNotPlaceElsewhereAreLeftToTheItemReader)
{
    Link({200, 201, 202});
    Link({300, 50});
    CFoundItem* contiguous = File(200, 3 * 2048);
    CFoundItem* deleted = File(300, 2 * 2048);
    deleted->Flags |= FIF_DELETED;
    CFoundItem* folder = File(300, 0);
    folder->Flags |= FIF_FOLDER;
    CFoundItem* scan = File(300, 2 * 2048);
    scan->Flags |= FIF_SIZE_BY_NEXT;
    CFoundItem* moved = File(300, 2 * 2048);
    moved->StartOffset += 512;
    CFoundItem* empty = File(300, 0);
    CFoundItem* outside = disk.AddFile(0x10000, 0, L"x", fs->Layout.ClusterOffset(0x10000), 4096);
    for (CFoundItem* item : {contiguous, deleted, folder, scan, moved, empty, outside})
    {
        HRESULT hr = S_OK;
        Read(item, 0, 1024, &hr);
        EXPECT_EQ(E_FAIL, hr);
    }
    // Without a FAT nothing is known either.
    CFoundItem* fragmented = File(300, 2 * 2048);
    HRESULT hr = S_OK;
    fs->Table.Attach(0, 0, 16);
    Read(fragmented, 0, 1024, &hr);
    EXPECT_EQ(E_FAIL, hr);
    fs->Table.Attach(&fs->Fat[0], fs->Fat.size(), 16);
    Read(fragmented, 0, 1024, &hr);
    EXPECT_EQ(S_OK, hr);
}

TEST_F(FatReadTest, BrokenAndLoopingChainsGoOnAfterTheLastSoundCluster)
{
    struct Case
    {
        const char* Name;
        std::vector<uint32_t> Linked;   // the chain as the FAT has it
        uint16_t LastEntry;             // what the last linked cluster's entry then says
        std::vector<uint32_t> Read;     // the clusters the file is read from
    };
    const Case cases[] = {
        {"free entry", {500, 900}, 0x0000, {500, 900, 901, 902}},
        {"bad mark", {510, 910}, 0xFFF7, {510, 910, 911, 912}},
        {"loop", {520, 920}, 520, {520, 920, 921, 922}},
        {"end mark too early", {530, 930}, 0xFFFF, {530, 930, 931, 932}},
        {"past the last cluster", {540, 940}, 0xFFF0, {540, 940, 941, 942}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Link(c.Linked);
        Put16(&fs->Fat[c.Linked.back() * 2], c.LastEntry);
        CFoundItem* item = File(c.Linked[0], 4 * 2048 - 5);
        HRESULT hr = E_FAIL;
        std::string got = Read(item, 0, 4 * 2048, &hr);
        EXPECT_EQ(S_OK, hr);
        EXPECT_TRUE(Along(c.Read, 4 * 2048) == got);
    }
}

TEST_F(FatReadTest, ChainLongerThanTheSizeIsCutAtTheSize)
{
    Link({600, 800, 601, 801, 602});
    CFoundItem* item = File(600, 2048 + 1);
    HRESULT hr = E_FAIL;
    std::string got = Read(item, 0, 3 * 2048, &hr);
    EXPECT_EQ(S_OK, hr);
    std::string want = Along({600, 800}, 2 * 2048);
    want.resize(3 * 2048, '\0');
    EXPECT_TRUE(want == got);
}

TEST_F(FatReadTest, UnreadableSectorIsAReadFaultWithZerosThere)
{
    Link({1000, 3000});
    CFoundItem* item = File(1000, 2 * 2048);
    int64_t bad = fs->Layout.ClusterSector(3000) + 1;
    fake.FailFrom = bad;
    fake.FailTo = bad + 1;
    HRESULT hr = S_OK;
    std::string got = Read(item, 2048 + 512, 512, &hr);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_READ_FAULT), hr);
    EXPECT_TRUE(std::string(512, '\0') == got);
    Read(item, 0, 2048, &hr);
    EXPECT_EQ(S_OK, hr);
}

TEST_F(FatReadTest, RecoveryOfAFragmentedFileNeverTakesTheContiguousRun)
{
    // Larger than one copy chunk, in three fragments, with one unreadable sector in the second.
    const int64_t clusters = 1500;
    std::vector<uint32_t> chain;
    for (int64_t i = 0; i < clusters; i++)
        chain.push_back((uint32_t)(i < 500 ? 2000 + i : i < 1000 ? 9000 + (i - 500) : 4000 + (i - 1000)));
    Link(chain);
    const int64_t size = clusters * 2048 - 300;
    CFoundItem* item = File(2000, size, L"video.avi");

    CRecovery job;
    job.Volume = disk.Volume();
    ASSERT_EQ(1, job.RecoverFile(item, temp.Path().c_str()));
    std::vector<CRecoveryResult> results = job.GetResults();
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(RECOVERY_DONE, results[0].Outcome);
    std::string want = Along(chain, size);
    EXPECT_TRUE(want == ReadWholeFile(results[0].Path));

    int64_t badSector = fs->Layout.ClusterSector(9000 + 10) + 2;
    fake.FailFrom = badSector;
    fake.FailTo = badSector + 1;
    CRecovery again;
    again.Volume = disk.Volume();
    EXPECT_EQ(0, again.RecoverFile(item, temp.Path().c_str()));
    results = again.GetResults();
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(RECOVERY_PARTIAL, results[0].Outcome);
    EXPECT_EQ(1, results[0].BadSectors);
    EXPECT_EQ(size - 512, results[0].Saved);
    std::string got = ReadWholeFile(results[0].Path);
    ASSERT_EQ((size_t)size, got.size());
    memset(&want[(size_t)((500 + 10) * 2048 + 2 * 512)], 0, 512);
    EXPECT_TRUE(want == got);
}

} // namespace
