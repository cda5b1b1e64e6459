// Tests of the NTFS reader's walk on small hand-built volumes: MFT and mirror, attribute lists,
// bounds, resident and fragmented reads, records found by the scan.
#include <gtest/gtest.h>

#include <stdio.h>

#include <map>
#include <string>

#include "engine/fs/CFileSystem_NTFS.h"
#include "engine/fs/CFoundItemReader.h"
#include "engine/found/CFoundItems.h"
#include "engine/device/CUnreadableSectors.h"
#include "engine/device/CVolume.h"
#include "fs/CFileSystem_NTFS_TestImage.h"
#include "fs/CFileSystem_NTFS_TestSupport.h"

using namespace ntfs_test;

namespace
{

std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = (uint8_t)(seed + i * 31 + (i >> 8));
    return v;
}

// The volume used by most tests: a folder with a resident file, a fragmented file whose second
// run lies before its first, a sparse file, a deleted file, an extension record and records the
// walk must leave out.
struct Sample
{
    VolumeBuilder v;
    std::vector<uint8_t> resident, fragmented, sparse;

    Sample() : v(512)
    {
        resident = Pattern(600, 3);   // crosses the record's first block end
        RecordBuilder dir(1024, 30, 3);
        dir.StandardInformation(1, 2, 3).FileName(5, L"docs", 1);
        v.SetRecord(30, dir.Finish());

        RecordBuilder res(1024, 31, 1);
        res.StandardInformation(1, 2, 3).FileName(30, L"NOTE~1.TXT", 2).FileName(30, L"note.txt", 1)
            .Resident(0x80, resident);
        v.SetRecord(31, res.Finish());

        // Clusters 300..302 then 200..201: the second delta is negative.
        fragmented = Pattern(5 * 4096 - 10, 9);
        for (int i = 0; i < 3; i++)
            memcpy(&v.Image[(300 + i) * 4096], &fragmented[i * 4096], 4096);
        memcpy(&v.Image[200 * 4096], &fragmented[3 * 4096], 2 * 4096 - 10);
        std::vector<uint8_t> runs;
        AppendRun(runs, 3, 300);
        AppendRun(runs, 2, -100);
        RecordBuilder frag(1024, 32, 1);
        frag.StandardInformation(1, 2, 3).FileName(30, L"frag.bin", 1, 7).NonResident(0x80, runs, fragmented.size());
        v.SetRecord(32, frag.Finish());

        // One real cluster, a hole of two, one real cluster.
        sparse.assign(4 * 4096, 0);
        v.SetCluster(400, 0xAB);
        v.SetCluster(401, 0xCD);
        memset(&sparse[0], 0xAB, 4096);
        memset(&sparse[3 * 4096], 0xCD, 4096);
        std::vector<uint8_t> sruns;
        AppendRun(sruns, 1, 400);
        AppendRun(sruns, 2, 0, true);
        AppendRun(sruns, 1, 1);
        RecordBuilder sp(1024, 33, 1);
        sp.StandardInformation(1, 2, 3).FileName(5, L"sparse.bin", 1).NonResident(0x80, sruns, sparse.size());
        v.SetRecord(33, sp.Finish());

        RecordBuilder del(1024, 34, 0);
        del.StandardInformation(1, 2, 3).FileName(30, L"gone.txt", 1).Resident(0x80, Pattern(40, 1));
        v.SetRecord(34, del.Finish());

        RecordBuilder noParent(1024, 35, 1);
        noParent.StandardInformation(1, 2, 3).FileName(0, L"orphan", 1);
        v.SetRecord(35, noParent.Finish());

        // An extension record of record 32: it names a file of its own but is not one.
        RecordBuilder ext(1024, 36, 1);
        ext.FileName(5, L"extension", 1);
        std::vector<uint8_t> extBytes = ext.Finish();
        Put64(extBytes, 0x20, 32 | (1ULL << 48));
        v.SetRecord(36, extBytes);

        RecordBuilder deletedDir(1024, 37, 2);
        deletedDir.StandardInformation(1, 2, 3).FileName(5, L"olddir", 1);
        v.SetRecord(37, deletedDir.Finish());
        RecordBuilder inDeleted(1024, 38, 0);
        inDeleted.StandardInformation(1, 2, 3).FileName(37, L"old.txt", 1).Resident(0x80, Pattern(12, 7));
        v.SetRecord(38, inDeleted.Finish());
    }
};

} // namespace

TEST(CFileSystem_NTFSWalk, FindsLiveAndDeletedEntriesWithTheirFolders)
{
    Sample s;
    NtfsTestVolume t(s.v.Image);
    ASSERT_TRUE(t.Open());
    EXPECT_GT(t.Load(), 0);
    EXPECT_FALSE(t.Fs->UsedMirror);
    EXPECT_EQ(64, t.Fs->RecordCount);

    std::map<std::wstring, const CFoundItem*> items = t.ByPath();
    struct Expect
    {
        const wchar_t* path;
        bool deleted;
        bool folder;
        int64_t size;
    } expected[] = {
        { L"$MFT", false, false, 16 * 4096 },
        { L"docs", false, true, 0 },
        { L"docs\\note.txt", false, false, 600 },
        { L"docs\\frag.bin", false, false, 5 * 4096 - 10 },
        { L"sparse.bin", false, false, 4 * 4096 },
        { L"docs\\gone.txt", true, false, 40 },
        { L"olddir", true, true, 0 },
        { L"olddir\\old.txt", true, false, 12 },
    };
    for (const Expect& e : expected)
    {
        auto it = items.find(e.path);
        ASSERT_TRUE(it != items.end()) << std::string(e.path, e.path + wcslen(e.path));
        EXPECT_EQ(e.deleted, it->second->IsDeleted() != 0) << it->second->Id;
        EXPECT_EQ(e.folder, it->second->IsFolder() != 0) << it->second->Id;
        EXPECT_EQ(e.size, it->second->Size) << it->second->Id;
    }
    // The root folder is the store's root; no parent and extension records give no entry.
    EXPECT_EQ(0u, items.count(L"."));
    EXPECT_EQ(0u, items.count(L"orphan"));
    EXPECT_EQ(0u, items.count(L"extension"));
    EXPECT_EQ(0, t.Store()->FindById(35) ? 1 : 0);
    EXPECT_EQ(0x55667788u, t.Volume.SerialNumber);
    EXPECT_EQ(0x11223344u, t.Volume.SerialNumberHigh);
}

TEST(CFileSystem_NTFSWalk, ResidentFragmentedAndSparseFilesReadTheirOwnBytes)
{
    Sample s;
    NtfsTestVolume t(s.v.Image);
    ASSERT_TRUE(t.Open());
    t.Load();
    std::map<std::wstring, const CFoundItem*> items = t.ByPath();
    struct Case
    {
        const wchar_t* path;
        const std::vector<uint8_t>* content;
    } cases[] = {
        { L"docs\\note.txt", &s.resident },
        { L"docs\\frag.bin", &s.fragmented },
        { L"sparse.bin", &s.sparse },
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(items.count(c.path));
        const CFoundItem* item = items[c.path];
        // Through the item reader, in pieces that do not match clusters or sectors.
        CFoundItemReader reader;
        reader.Attach(&t.Volume, item);
        std::vector<uint8_t> got;
        std::vector<uint8_t> chunk(3000);
        while ((int64_t)got.size() < item->Size)
        {
            int n = reader.Read(&chunk[0], (int)chunk.size());
            ASSERT_GT(n, 0);
            got.insert(got.end(), chunk.begin(), chunk.begin() + n);
        }
        got.resize((size_t)item->Size);
        EXPECT_TRUE(got == *c.content) << std::string(c.path, c.path + wcslen(c.path));
    }
    // The resident file's start offset is its record, not the start of the volume.
    EXPECT_EQ((int64_t)(s.v.MftOffset() + 31 * 1024), items[L"docs\\note.txt"]->StartOffset);
    EXPECT_EQ(300 * 4096, items[L"docs\\frag.bin"]->StartOffset);
}

TEST(CFileSystem_NTFSWalk, DamagedMftRecordFallsBackToTheMirror)
{
    struct Case
    {
        const char* what;
        size_t at;
        uint32_t value;
        bool walks;
        bool mirror;
    } cases[] = {
        { "magic patched away", 0, 0x58585858, true, true },
        { "fix-up array past the record", 4, 0x03FC, true, true },
        { "first attribute longer than the record", 0x38 + 4, 0x1000, true, true },
    };
    for (const Case& c : cases)
    {
        Sample s;
        size_t at = s.v.MftOffset() + c.at;
        if (c.at == 4)
            Put16(s.v.Image, at, c.value);
        else
            Put32(s.v.Image, at, c.value);
        NtfsTestVolume t(s.v.Image);
        ASSERT_TRUE(t.Open());
        t.Load();
        EXPECT_EQ(c.mirror, t.Fs->UsedMirror) << c.what;
        EXPECT_EQ(c.walks, t.ByPath().count(L"docs\\note.txt") == 1) << c.what;
    }
    // Both copies broken: nothing to walk, and no crash.
    Sample s;
    memcpy(&s.v.Image[s.v.MftOffset()], "XXXX", 4);
    memcpy(&s.v.Image[s.v.MirrOffset()], "XXXX", 4);
    NtfsTestVolume t(s.v.Image);
    ASSERT_TRUE(t.Open());
    EXPECT_EQ(0, t.Load());
    EXPECT_TRUE(t.Fs->Mft == 0);
}

TEST(CFileSystem_NTFSWalk, WipedBootSectorUsesTheCopyAtTheEnd)
{
    Sample s;
    std::vector<uint8_t> boot(s.v.Image.begin(), s.v.Image.begin() + 512);
    memcpy(&s.v.Image[s.v.Image.size() - 512], &boot[0], 512);
    memset(&s.v.Image[0], 0, 512);
    NtfsTestVolume t(s.v.Image);
    ASSERT_TRUE(t.Open());
    t.Load();
    EXPECT_EQ(1u, t.ByPath().count(L"docs\\frag.bin"));
}

TEST(CFileSystem_NTFSWalk, RecordSizeFromTheBootByteOrElseFromTheMft)
{
    struct Case
    {
        uint32_t recordSize;
        int bootByte;   // -1: as the builder sets it
    } cases[] = { { 2048, -1 }, { 4096, -1 }, { 512, -1 }, { 2048, 0x00 }, { 4096, 0x7F }, { 2048, 0xF3 } };
    for (const Case& c : cases)
    {
        VolumeBuilder v(512, c.recordSize);
        if (c.bootByte >= 0)
            v.Image[0x40] = (uint8_t)c.bootByte;
        RecordBuilder file(c.recordSize, 12, 1);   // the MFT holds 16 records of 4 KiB
        file.StandardInformation(1, 2, 3).FileName(5, L"big record.txt", 1).Resident(0x80, Pattern(100, 2));
        v.SetRecord(12, file.Finish());
        NtfsTestVolume t(v.Image);
        ASSERT_TRUE(t.Open());
        t.Load();
        EXPECT_EQ(c.recordSize, t.Fs->RecordSize) << c.recordSize << " " << c.bootByte;
        EXPECT_EQ(1u, t.ByPath().count(L"big record.txt")) << c.recordSize << " " << c.bootByte;
    }
}

TEST(CFileSystem_NTFSWalk, RecordCountIsBoundedByTheRunsAndTheVolume)
{
    struct Case
    {
        const char* what;
        uint64_t dataSize;
        int64_t runClusters;
        int64_t expected;
    } cases[] = {
        { "size far past the runs", 1ULL << 40, 16, 64 },
        { "size of 2^63 - 1", 0x7FFFFFFFFFFFFFFFULL, 16, 64 },
        { "runs past the volume end the list", 1ULL << 20, 100000, 0 },
        { "honest size", 40 * 1024, 16, 40 },
    };
    for (const Case& c : cases)
    {
        Sample s;
        std::vector<uint8_t> runs;
        AppendRun(runs, c.runClusters, VolumeBuilder::kMftLcn);
        RecordBuilder mft(1024, 0, 1);
        mft.StandardInformation(1, 2, 3).FileName(5, L"$MFT", 3).NonResident(0x80, runs, (int64_t)c.dataSize);
        s.v.SetRecord(0, mft.Finish());
        NtfsTestVolume t(s.v.Image);
        ASSERT_TRUE(t.Open());
        t.Load();
        EXPECT_EQ(c.expected, t.Fs->RecordCount) << c.what;
    }
}

TEST(CFileSystem_NTFSWalk, AttributeListJoinsTheMftsSecondPart)
{
    // Record 0 maps the MFT's first 8 clusters; extension record 15 maps 8 more at cluster 100.
    Sample s;
    std::vector<uint8_t> first, second;
    AppendRun(first, 8, VolumeBuilder::kMftLcn);
    AppendRun(second, 8, 100);
    std::vector<uint8_t> list;
    auto entry = [&list](uint32_t type, uint64_t vcn, uint64_t record) { AppendListEntry(list, type, vcn, record); };
    entry(0x10, 0, 0);
    entry(0x80, 0, 0);
    entry(0x80, 8, 15);
    RecordBuilder mft(1024, 0, 1);
    mft.StandardInformation(1, 2, 3).Resident(0x20, list).FileName(5, L"$MFT", 3)
        .NonResident(0x80, first, 16 * 4096);
    s.v.SetRecord(0, mft.Finish());
    RecordBuilder ext(1024, 15, 1);
    ext.NonResident(0x80, second, 0, 8);
    std::vector<uint8_t> extBytes = ext.Finish();
    Put64(extBytes, 0x20, 0 | (1ULL << 48));
    // Fix-ups were computed before the base reference changed; it lies in the first block.
    s.v.SetRecord(15, extBytes);
    // Record 40 lives in the second part: cluster 100 + (40 * 1024 - 8 * 4096) / 4096.
    RecordBuilder distant(1024, 40, 1);
    distant.StandardInformation(1, 2, 3).FileName(5, L"far.txt", 1).Resident(0x80, Pattern(5, 5));
    std::vector<uint8_t> farBytes = distant.Finish();
    memcpy(&s.v.Image[100 * 4096 + (40 * 1024 - 8 * 4096)], &farBytes[0], 1024);

    NtfsTestVolume t(s.v.Image);
    ASSERT_TRUE(t.Open());
    t.Load();
    EXPECT_EQ(64, t.Fs->RecordCount);
    EXPECT_EQ(1u, t.ByPath().count(L"far.txt"));
    EXPECT_EQ(100 * 4096 + (40 * 1024 - 8 * 4096), t.Fs->RecordOffset(40));
}

TEST(CFileSystem_NTFSWalk, StopsWhenTheAnalysisIsStopped)
{
    Sample s;
    NtfsTestVolume t(s.v.Image);
    ASSERT_TRUE(t.Open());
    t.Fs->RunsLeft = 31;   // records 0..30 go through, the stop comes at 31
    t.Load();
    EXPECT_EQ(31, t.Fs->WalkedRecords);
    EXPECT_EQ(0u, t.ByPath().count(L"docs\\note.txt"));
}

TEST(CFileSystem_NTFSScan, RecordsFoundAgainMergeAndNewOnesAreAdded)
{
    Sample s;
    // A stray copy of a record outside the MFT (an older one with another name), twice.
    RecordBuilder old(1024, 31, 0);
    old.StandardInformation(1, 2, 3).FileName(30, L"older name.txt", 1).Resident(0x80, Pattern(90, 4));
    std::vector<uint8_t> oldBytes = old.Finish();
    memcpy(&s.v.Image[450 * 4096], &oldBytes[0], 1024);
    memcpy(&s.v.Image[451 * 4096], &oldBytes[0], 1024);
    NtfsTestVolume t(s.v.Image);
    ASSERT_TRUE(t.Open());
    t.Load();
    int before = t.Store()->GetCount();

    // The scan meets the MFT itself: every record is one the walk already has.
    t.Fs->ParseAtOffset((int64_t)s.v.MftOffset() + 30 * 1024);
    EXPECT_EQ(before, t.Store()->GetCount());
    const CFoundItem* note = t.ByPath()[L"docs\\note.txt"];
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->Flags & FIF_SCAN_FOUND);

    t.Fs->ParseAtOffset(450 * 4096);
    EXPECT_EQ(before + 1, t.Store()->GetCount());
    auto items = t.ByPath();
    ASSERT_EQ(1u, items.count(L"docs\\older name.txt"));
    const CFoundItem* found = items[L"docs\\older name.txt"];
    EXPECT_TRUE(found->Flags & FIF_FILE);
    EXPECT_TRUE(found->IsDeleted());
    EXPECT_EQ(450 * 4096, found->StartOffset);
    CFoundItemReader reader;
    reader.Attach(&t.Volume, found);
    std::vector<uint8_t> got(90);
    ASSERT_EQ(90, reader.Read(&got[0], 90));
    EXPECT_TRUE(got == Pattern(90, 4));

    t.Fs->ParseAtOffset(451 * 4096);
    EXPECT_EQ(before + 1, t.Store()->GetCount()) << "the same entry again merges";
    // Near the volume's end the ten rounds stop at the last whole record.
    t.Fs->ParseAtOffset((int64_t)s.v.Image.size() - 1024);
    t.Fs->ParseAtOffset((int64_t)s.v.Image.size() + 4096);
    t.Fs->ParseAtOffset(-512);
}

// A file whose data no run places for a stretch: where a later extent still places data (the extension record
// between was lost), only the stretch fails and the rest is read; where nothing further is placed, the item
// itself is lost, and the read says so as it does for an unreadable record.
TEST(CFileSystem_NTFSWalk, DataThatNoRunPlacesFailsOnlyWhereALaterRunStillPlacesData)
{
    Sample s;
    s.v.SetCluster(300, 0x11);
    s.v.SetCluster(302, 0x33);
    s.v.SetCluster(310, 0x55);
    std::vector<uint8_t> list;
    auto entry = [&list](uint32_t type, uint64_t vcn, uint64_t record) { AppendListEntry(list, type, vcn, record); };
    entry(0x10, 0, 40);
    entry(0x80, 0, 40);
    entry(0x80, 1, 41);   // record 41 is left empty: that extent is lost
    entry(0x80, 2, 42);
    std::vector<uint8_t> firstRuns, lastRuns;
    AppendRun(firstRuns, 1, 300);
    AppendRun(lastRuns, 1, 302);
    RecordBuilder gap(1024, 40, 1);
    gap.StandardInformation(1, 2, 3).Resident(0x20, list).FileName(5, L"gap.bin", 1)
        .NonResident(0x80, firstRuns, 3 * 4096);
    s.v.SetRecord(40, gap.Finish());
    RecordBuilder ext(1024, 42, 1);
    ext.NonResident(0x80, lastRuns, 0, 2);
    std::vector<uint8_t> extBytes = ext.Finish();
    Put64(extBytes, 0x20, 40 | (1ULL << 48));
    s.v.SetRecord(42, extBytes);
    // The same file with its run list cut after the first cluster and no extent further on.
    std::vector<uint8_t> cutRuns;
    AppendRun(cutRuns, 1, 310);
    RecordBuilder cut(1024, 43, 1);
    cut.StandardInformation(1, 2, 3).FileName(5, L"cut.bin", 1).NonResident(0x80, cutRuns, 3 * 4096);
    s.v.SetRecord(43, cut.Finish());

    NtfsTestVolume t(s.v.Image);
    ASSERT_TRUE(t.Open());
    t.Load();
    std::map<std::wstring, const CFoundItem*> items = t.ByPath();
    ASSERT_TRUE(items.count(L"gap.bin") && items.count(L"cut.bin"));
    CFoundItem* gapItem = const_cast<CFoundItem*>(items[L"gap.bin"]);
    CFoundItem* cutItem = const_cast<CFoundItem*>(items[L"cut.bin"]);
    std::vector<uint8_t> out(4096);
    EXPECT_EQ(S_OK, t.Volume.FileSystem->FileRead(gapItem, &out[0], 0, 4096));
    EXPECT_EQ(std::vector<uint8_t>(4096, 0x11), out);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT), t.Volume.FileSystem->FileRead(gapItem, &out[0], 4096, 4096));
    EXPECT_EQ(S_OK, t.Volume.FileSystem->FileRead(gapItem, &out[0], 8192, 4096));
    EXPECT_EQ(std::vector<uint8_t>(4096, 0x33), out);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_READ_FAULT), t.Volume.FileSystem->FileRead(cutItem, &out[0], 4096, 4096));

    // Through the item reader: the gap is a failed chunk of the data, the cut file's rest a fault of the item.
    struct Case
    {
        CFoundItem* Item;
        bool ItemFault;
    } cases[] = {{gapItem, false}, {cutItem, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ItemFault ? "cut" : "gap");
        CFoundItemReader reader;
        reader.Attach(&t.Volume, c.Item);
        CUnreadableSectors unreadable;
        ASSERT_EQ(4096, reader.Read(&out[0], 4096, &unreadable));
        EXPECT_EQ(0, reader.Read(&out[0], 4096, &unreadable));
        EXPECT_EQ(c.ItemFault, reader.ItemFault);
    }
}

TEST(CFileSystem_NTFSWalk, AnUnreadableClusterOfAFileIsAFailedReadNotZeros)
{
    Sample s;
    NtfsTestVolume t(s.v.Image);
    ASSERT_TRUE(t.Open());
    t.Load();
    std::map<std::wstring, const CFoundItem*> items = t.ByPath();
    ASSERT_TRUE(items.count(L"docs\\frag.bin"));
    const CFoundItem* item = items[L"docs\\frag.bin"];
    CFoundItemReader reader;
    reader.Attach(&t.Volume, item);
    std::vector<uint8_t> chunk(4096);
    ASSERT_EQ(4096, reader.Read(&chunk[0], 4096));

    // The disk stops giving the file's second cluster (the image now ends inside the file).
    HANDLE h = CreateFileW(t.Volume.DevicePath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING, 0, 0);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    LARGE_INTEGER end;
    end.QuadPart = 301 * 4096;
    SetFilePointerEx(h, end, 0, FILE_BEGIN);
    ASSERT_TRUE(SetEndOfFile(h));
    CloseHandle(h);

    std::vector<uint8_t> out(4096);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_READ_FAULT), t.Volume.FileSystem->FileRead(const_cast<CFoundItem*>(item), &out[0], 4096, 4096));
    // Through the item reader the read fails too, instead of handing out zeros or another file's bytes.
    EXPECT_EQ(0, reader.Read(&chunk[0], 4096));
}

TEST(CFileSystem_NTFSScan, RunsOfAFoundRecordStayInsideAVolumeWithoutClusterCount)
{
    // The boot sector is gone, so the scan's parse knows the volume only by its size. A run whose
    // cluster times the cluster size passes 2^64 would wrap to a place inside the volume (here
    // cluster 100 of the image) and hand out another file's bytes as this one's.
    Sample s;
    memset(&s.v.Image[0], 0, 512);
    s.v.SetCluster(100, 0x5A);
    const int64_t clusterSize = 512;   // what the reader falls back to without a boot sector
    const int64_t wrapped = 100 * 4096;
    std::vector<uint8_t> runs;
    AppendRun(runs, 1, (int64_t)(1ULL << 55) + wrapped / clusterSize);
    RecordBuilder distant(1024, 40, 1);
    distant.StandardInformation(1, 2, 3).FileName(5, L"far.bin", 1).NonResident(0x80, runs, 300);
    std::vector<uint8_t> bytes = distant.Finish();
    memcpy(&s.v.Image[450 * 4096], &bytes[0], 1024);

    NtfsTestVolume t(s.v.Image);
    ASSERT_TRUE(t.Open());
    ASSERT_EQ(clusterSize, (int64_t)t.Volume.ClusterSize);
    t.Fs->ParseAtOffset(450 * 4096);
    auto items = t.ByPath();
    ASSERT_EQ(1u, items.count(L"far.bin"));
    const CFoundItem* found = items[L"far.bin"];
    EXPECT_NE(wrapped, found->StartOffset) << found->StartOffset;
    EXPECT_EQ(0, found->Size) << "no data of it lies on the volume";
    EXPECT_LE(found->StartOffset, (int64_t)s.v.Image.size());
}
