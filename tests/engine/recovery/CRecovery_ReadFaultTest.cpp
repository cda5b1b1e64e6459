// Recovery and drive images of a FAT image with unreadable sectors: every readable byte is copied, the bad sectors are zeros.
#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "device/CVolumeTestUtil.h"
#include "fs/CFileSystem_FAT_TestImage.h"
#include "fs/CFileSystem_NTFS_TestSupport.h"
#include "recovery/CRecoveryTestUtil.h"
#include "engine/computer/CImageJob.h"
#include "engine/device/CDriveGoneWatch.h"
#include "engine/found/CRangeList.h"
#include "engine/recovery/CRecovery.h"

using namespace fat_test;

namespace
{

const wchar_t* kImage = L"fat16_4k";

std::wstring ImageFile(const wchar_t* suffix)
{
    return FixturePath((std::wstring(L"fat_images/") + kImage + suffix).c_str());
}

// The walked image's item with that path, and the oracle's copy of its bytes.
CFoundItem* FindItem(CFatImage& image, const wchar_t* path, std::string* contents)
{
    for (CFoundItem* item : image.Entries())
    {
        if (image.PathOf(item) != path || item->IsDeleted())
            continue;
        for (const CListed& l : ReadListing(ImageFile(L".fls")))
            if (l.Path == path && !l.Deleted)
                *contents = ReadWholeFile(ImageFile((L".icat/" + FromUtf8(l.Inode)).c_str()));
        return item;
    }
    return 0;
}

// How the seam fails a read over a bad sector: outright, or (as a kernel that splits the request
// at page boundaries does) short, ending 32 bytes before the end of the sector ahead of the bad one.
const char* const kFaultModes[] = {"reads over a bad sector fail", "reads end short inside the sector before"};
void UseFaultMode(FaultyReads& faults, int mode)
{
    faults.Short = mode == 1;
    faults.ShortBy = mode == 1 ? 32 : 0;
}

// Every live file of the walked image, in the walk's order.
std::vector<CFoundItem*> LiveFiles(CFatImage& image)
{
    std::vector<CFoundItem*> files;
    for (CFoundItem* item : image.Entries())
        if (!item->IsDeleted() && !item->IsFolder() && item->Size > 0)
            files.push_back(item);
    return files;
}

} // namespace

TEST(RecoveryReadFaultTest, EveryReadableByteOfAFileIsCopiedAndTheBadSectorsAreZeros)
{
    ASSERT_TRUE(FileExists(ImageFile(L".img"))) << "fixture missing";
    CScanRunning running;
    CFatImage image;
    ASSERT_TRUE(image.Open(ImageFile(L".img")));
    image.Walk();
    g_pTestHost->ScanRunning = 0;   // the recovery comes after the analysis

    struct Case
    {
        const wchar_t* Path;
        std::vector<int64_t> BadAt;   // byte offsets in the file whose sectors cannot be read
    };
    const Case cases[] = {
        // One run from its first cluster: the item reader's read.
        {L"BIG.BIN", {0, 4096, 150000, 150512, 151024, 299999}},
        // In pieces along its chain: the FAT reader's read.
        {L"frag/Fragmented file.bin", {5000, 20000, 36900}},
    };
    for (int mode = 0; mode < 2; mode++)
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.Path, c.Path + wcslen(c.Path)));
            SCOPED_TRACE(kFaultModes[mode]);
            std::string contents;
            CFoundItem* item = FindItem(image, c.Path, &contents);
            ASSERT_TRUE(item != 0);
            ASSERT_EQ((size_t)item->Size, contents.size());
            std::vector<CFatExtent> extents;
            if (!image.Fs->GetFileExtents(item, extents) || extents.empty())
            {
                CFatExtent whole = {0, item->StartOffset, item->Size};
                extents.assign(1, whole);
            }

            FaultyReads faults;
            UseFaultMode(faults, mode);
            std::string want = contents;
            for (int64_t at : c.BadAt)
            {
                int64_t sectorInFile = at / 512 * 512;
                for (const CFatExtent& e : extents)
                    if (sectorInFile >= e.FileOffset && sectorInFile < e.FileOffset + e.Bytes)
                        faults.Fail((e.DiskOffset + sectorInFile - e.FileOffset) / 512);
                memset(&want[(size_t)sectorInFile], 0, (size_t)std::min<int64_t>(512, item->Size - sectorInFile));
            }

            TempFolder target;
            CRecovery job;
            job.Volume = image.Volume;
            EXPECT_EQ(0, job.RecoverFile(item, target.Path().c_str()));
            std::vector<CRecoveryResult> results = job.GetResults();
            ASSERT_EQ(1u, results.size());
            EXPECT_EQ(RECOVERY_PARTIAL, results[0].Outcome);
            EXPECT_EQ((int64_t)c.BadAt.size(), results[0].BadSectors);
            EXPECT_EQ(item->Size, results[0].Written);
            std::string got = ReadWholeFile(results[0].Path);
            EXPECT_TRUE(want == got) << "every byte but the bad sectors' is the file's";
        }
    }
}

TEST(RecoveryReadFaultTest, ADriveImageIsTheDiskWithZerosForEachBadSectorAndCountsThem)
{
    ASSERT_TRUE(FileExists(ImageFile(L".img"))) << "fixture missing";
    std::string source = ReadWholeFile(ImageFile(L".img"));
    ASSERT_GT(source.size(), 3u * IMAGE_CHUNK_SECTORS * 512);
    const int64_t sectors = (int64_t)source.size() / 512;
    // The first sector, a run across two chunks, a lone one, and the last sector.
    const std::vector<std::pair<int64_t, int64_t>> bad = {
        {0, 1}, {IMAGE_CHUNK_SECTORS - 2, 5}, {2 * IMAGE_CHUNK_SECTORS + 77, 1}, {sectors - 1, 1}};
    for (int mode = 0; mode < 2; mode++)
    {
        SCOPED_TRACE(kFaultModes[mode]);
        FaultyReads faults;
        UseFaultMode(faults, mode);
        std::string want = source;
        int64_t badCount = 0;
        for (const auto& run : bad)
        {
            faults.Fail(run.first, run.second);
            memset(&want[(size_t)(run.first * 512)], 0, (size_t)(run.second * 512));
            badCount += run.second;
        }

        CVolume volume;
        volume.Kind = VOL_IMAGE;
        wcsncpy(volume.DevicePath, ImageFile(L".img").c_str(), VOL_PATH_LENGTH - 1);
        volume.Size = (int64_t)source.size();
        volume.TotalSectors = sectors;
        TempFolder target;
        CImageJob job;
        job.Volume = &volume;
        wcscpy(job.Path, (target.Path() + L"copy.dsk").c_str());
        HANDLE thread = StartImageJob(&job);
        ASSERT_NE(INVALID_HANDLE_VALUE, thread);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        volume.Close();

        EXPECT_EQ(0, job.Error);
        EXPECT_EQ(badCount, job.BadSectors);
        std::string copy = ReadWholeFile(job.Path);
        ASSERT_EQ(source.size(), copy.size());
        EXPECT_TRUE(want == copy) << "every readable sector is the disk's";
        // Each bad run costs a few dozen reads of the splitting, not a read of every sector of its chunk.
        int64_t chunks = (sectors + IMAGE_CHUNK_SECTORS - 1) / IMAGE_CHUNK_SECTORS;
        EXPECT_LE(faults.Reads, chunks + 5 * 64);
    }
}

TEST(RecoveryReadFaultTest, ADriveThatIsGoneEndsTheRecoveryAndTheDriveImageAfterAFewChunks)
{
    ASSERT_TRUE(FileExists(ImageFile(L".img"))) << "fixture missing";
    {
        SCOPED_TRACE("recovery");
        CScanRunning running;
        CFatImage image;
        ASSERT_TRUE(image.Open(ImageFile(L".img")));
        image.Walk();
        g_pTestHost->ScanRunning = 0;
        std::vector<CFoundItem*> files = LiveFiles(image);
        ASSERT_GT(files.size(), (size_t)CDriveGoneWatch::GONE_CHUNKS + 2);
        TempFolder target;
        CRecovery job;
        for (CFoundItem* item : files)
            job.Files.Add(item);
        wcscpy(g_pTestHost->Settings.TargetFolder, target.Path().c_str());
        size_t lines = g_pLog->GetCount();
        FaultyReads faults;
        faults.GoneAfter = 0;
        ASSERT_NE(INVALID_HANDLE_VALUE, job.Start(image.Volume));
        job.Wait();
        EXPECT_EQ((LONG)ERROR_DEVICE_NOT_CONNECTED, job.DriveGone);
        // The files tried are those of the chunks it took to be sure; none of them is written.
        std::vector<CRecoveryResult> results = job.GetResults();
        EXPECT_LE(results.size(), (size_t)CDriveGoneWatch::GONE_CHUNKS);
        for (const CRecoveryResult& r : results)
            EXPECT_EQ(RECOVERY_FAILED, r.Outcome);
        EXPECT_EQ(0, job.Recovered);
        // A read or two a chunk, never the split of a whole chunk.
        EXPECT_LE(faults.Reads, 4 * CDriveGoneWatch::GONE_CHUNKS);
        size_t told = 0;
        for (size_t i = lines; i < g_pLog->GetCount(); i++)
            if (wcsstr(g_pLog->GetLine(i), L"no longer answers"))
                told++;
        EXPECT_EQ(1u, told);
    }
    {
        SCOPED_TRACE("drive image");
        std::string source = ReadWholeFile(ImageFile(L".img"));
        CVolume volume;
        volume.Kind = VOL_IMAGE;
        wcsncpy(volume.DevicePath, ImageFile(L".img").c_str(), VOL_PATH_LENGTH - 1);
        volume.Size = (int64_t)source.size();
        volume.TotalSectors = (int64_t)source.size() / 512;
        ASSERT_GT(volume.TotalSectors, (CDriveGoneWatch::GONE_CHUNKS + 1) * IMAGE_CHUNK_SECTORS);
        TempFolder target;
        CImageJob job;
        job.Volume = &volume;
        wcscpy(job.Path, (target.Path() + L"copy.dsk").c_str());
        FaultyReads faults;
        // The first chunk reads, then the drive is pulled out.
        faults.GoneAfter = 1;
        HANDLE thread = StartImageJob(&job);
        ASSERT_NE(INVALID_HANDLE_VALUE, thread);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        volume.Close();
        EXPECT_EQ((LONG)ERROR_DEVICE_NOT_CONNECTED, job.Error) << "the dialog is told why";
        EXPECT_EQ(1 + CDriveGoneWatch::GONE_CHUNKS, faults.Reads);
        EXPECT_EQ(CDriveGoneWatch::GONE_CHUNKS * IMAGE_CHUNK_SECTORS, job.BadSectors);
    }
}

TEST(RecoveryReadFaultTest, AnNtfsFileWhoseRecordCannotBeReadIsNotTakenFromTheRunAfterItsStart)
{
    std::wstring base = FixturePath(L"ntfs_images/ntfs_c4096");
    ASSERT_TRUE(FileExists(base + L".img")) << "fixture missing";
    ntfs_test::NtfsTestVolume t(base + L".img");
    ASSERT_TRUE(t.Open());
    t.Load();
    std::map<std::wstring, const CFoundItem*> byPath = t.ByPath();
    ASSERT_TRUE(byPath.count(L"frag\\two.bin"));
    CFoundItem* item = const_cast<CFoundItem*>(byPath[L"frag\\two.bin"]);
    // In pieces: the run after its start holds other data.
    CRangeList pieces;
    ASSERT_GT(t.Fs->GetFragments(item, pieces), 1);
    int64_t record = t.Fs->RecordOffset(item->Id);
    ASSERT_GE(record, 0);

    // Its record goes bad after the walk.
    FaultyReads faults;
    faults.Fail(record / 512, t.Fs->RecordSize / 512);
    TempFolder target;
    CRecovery job;
    job.Volume = &t.Volume;
    EXPECT_EQ(0, job.RecoverFile(item, target.Path().c_str()));
    std::vector<CRecoveryResult> results = job.GetResults();
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(RECOVERY_FAILED, results[0].Outcome);
    EXPECT_EQ(0, results[0].Saved);
    EXPECT_TRUE(results[0].Path.empty());
    EXPECT_FALSE(FileExists(target.Path() + L"frag\\two.bin")) << "no file of another file's bytes";
}
