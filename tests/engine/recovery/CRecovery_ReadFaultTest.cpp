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
// at page boundaries does) short, ending 32 bytes before the end of the sector ahead of the bad one,
// or outright with an error that could also mean the drive is gone: "not ready" (what Wine makes of
// a Linux EIO) or "not connected" (a USB bridge that resets after a hard error).
const char* const kFaultModes[] = {"reads over a bad sector fail", "reads end short inside the sector before",
                                   "reads over a bad sector answer not ready",
                                   "reads over a bad sector answer not connected"};
const int kFaultModeCount = sizeof(kFaultModes) / sizeof(kFaultModes[0]);
void UseFaultMode(FaultyReads& faults, int mode)
{
    faults.Short = mode == 1;
    faults.ShortBy = mode == 1 ? 32 : 0;
    faults.BadError = mode == 2 ? ERROR_NOT_READY : mode == 3 ? ERROR_DEVICE_NOT_CONNECTED : ERROR_CRC;
}

// Log lines since a line that hold the text (the drive's "no longer answers" by default).
size_t LinesSince(size_t lines, const wchar_t* text = L"no longer answers")
{
    return LogLinesWith(lines, text);
}

// Runs a recover job of the items into a new target folder while the drive, after goneAfter
// reads, answers every read with error as a drive that was pulled out does. Returns the reads.
LONG RecoverWhileTheDriveGoes(CRecovery& job, CVolume* volume, const std::vector<CFoundItem*>& items, LONG goneAfter,
                              DWORD error)
{
    TempFolder target;
    for (CFoundItem* item : items)
        job.Files.Add(item);
    wcscpy(g_pTestHost->Settings.TargetFolder, target.Path().c_str());
    FaultyReads faults;
    faults.GoneAfter = goneAfter;
    faults.GoneError = error;
    HANDLE thread = job.Start(volume);
    EXPECT_NE(INVALID_HANDLE_VALUE, thread);
    job.Wait();
    return faults.Reads;
}

// The FAT16 image walked, as a recovery finds it after the analysis (whose running flag is clear again).
struct CWalkedImage
{
    CWalkedImage()
    {
        Opened = Image.Open(ImageFile(L".img"));
        if (Opened)
            Image.Walk();
        g_pTestHost->ScanRunning = 0;
    }
    CScanRunning Running;
    CFatImage Image;
    bool Opened;
};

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
    CWalkedImage walked;
    ASSERT_TRUE(walked.Opened) << "fixture missing";
    CFatImage& image = walked.Image;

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
    for (int mode = 0; mode < kFaultModeCount; mode++)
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
            EXPECT_EQ(0, job.DriveGone);
        }
    }
}

TEST(RecoveryReadFaultTest, ADriveImageIsTheDiskWithZerosForEachBadSectorAndCountsThem)
{
    ASSERT_TRUE(FileExists(ImageFile(L".img"))) << "fixture missing";
    std::string source = ReadWholeFile(ImageFile(L".img"));
    ASSERT_GT(source.size(), 3u * IMAGE_CHUNK_SECTORS * 512);
    const int64_t sectors = (int64_t)source.size() / 512;
    // The first sector, a run across two chunks, a lone one, and the last sector; with an answer
    // that could mean the drive is gone, the first and the lone one (a drive that has never given a
    // sector, bad all around its first chunk, cannot prove it is there).
    const std::vector<std::pair<int64_t, int64_t>> badSectors = {
        {0, 1}, {IMAGE_CHUNK_SECTORS - 2, 5}, {2 * IMAGE_CHUNK_SECTORS + 77, 1}, {sectors - 1, 1}};
    const std::vector<std::pair<int64_t, int64_t>> goneAnswers = {{0, 1}, {2 * IMAGE_CHUNK_SECTORS + 77, 1}};
    for (int mode = 0; mode < kFaultModeCount; mode++)
    {
        SCOPED_TRACE(kFaultModes[mode]);
        const std::vector<std::pair<int64_t, int64_t>>& bad = mode >= 2 ? goneAnswers : badSectors;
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
        EXPECT_EQ(1, job.Complete);
        EXPECT_EQ(badCount, job.BadSectors);
        std::string copy = ReadWholeFile(job.Path);
        ASSERT_EQ(source.size(), copy.size());
        EXPECT_TRUE(want == copy) << "every readable sector is the disk's";
        // Each bad run costs a few dozen reads of the splitting (and of the probes of a "gone"
        // answer), not a read of every sector of its chunk.
        int64_t chunks = (sectors + IMAGE_CHUNK_SECTORS - 1) / IMAGE_CHUNK_SECTORS;
        EXPECT_LE(faults.Reads, chunks + 5 * 64);
    }
}

// A drive that answers "not connected", or "not ready" (what Wine makes of every Linux EIO), to
// every read from some point on: the probes of a sector that read before fail too for the drive's
// whole silence, so it is gone, and the job ends at the first chunk that found it so.
TEST(RecoveryReadFaultTest, ADriveThatIsGoneEndsTheRecoveryAndTheDriveImageAtTheChunkThatFoundItGone)
{
    ASSERT_TRUE(FileExists(ImageFile(L".img"))) << "fixture missing";
    // What a pulled-out drive answers on Windows, what Wine makes of it for a file system that went away
    // (a general failure, which a bad sector may answer too), and a bad sector's EIO under Wine.
    const DWORD errors[] = {ERROR_DEVICE_NOT_CONNECTED, ERROR_GEN_FAILURE, ERROR_NOT_READY};
    // The reads of the chunk that meets the gone drive: the read and the probes of its silence.
    const LONG probes = (LONG)(g_DriveSilence.GoneAfterMs / g_DriveSilence.PauseMs) + 1;
    for (DWORD error : errors)
    {
        SCOPED_TRACE(error);
        ScopedReadClock clock;
        {
            SCOPED_TRACE("recovery");
            CWalkedImage walked;
            ASSERT_TRUE(walked.Opened);
            CFatImage& image = walked.Image;
            std::vector<CFoundItem*> files = LiveFiles(image);
            ASSERT_GT(files.size(), 3u);
            CRecovery job;
            size_t lines = g_pLog->GetCount();
            LONG reads = RecoverWhileTheDriveGoes(job, image.Volume, files, 0, error);
            EXPECT_EQ((LONG)error, job.DriveGone);
            EXPECT_EQ(RECOVERY_STOP_SOURCE_UNREADABLE, job.GetCounts().Reason);
            // The file in hand is the only one tried, and it is not written.
            std::vector<CRecoveryResult> results = job.GetResults();
            ASSERT_EQ(1u, results.size());
            EXPECT_EQ(RECOVERY_FAILED, results[0].Outcome);
            EXPECT_EQ(0, job.Recovered);
            // One read of its first chunk and the probes, never the split of a whole chunk.
            EXPECT_EQ(1 + probes, reads);
            EXPECT_EQ(1u, LinesSince(lines));
        }
        {
            SCOPED_TRACE("drive image");
            std::string source = ReadWholeFile(ImageFile(L".img"));
            CVolume volume;
            volume.Kind = VOL_IMAGE;
            wcsncpy(volume.DevicePath, ImageFile(L".img").c_str(), VOL_PATH_LENGTH - 1);
            volume.Size = (int64_t)source.size();
            volume.TotalSectors = (int64_t)source.size() / 512;
            ASSERT_GT(volume.TotalSectors, 2 * IMAGE_CHUNK_SECTORS);
            TempFolder target;
            CImageJob job;
            job.Volume = &volume;
            wcscpy(job.Path, (target.Path() + L"copy.dsk").c_str());
            size_t lines = g_pLog->GetCount();
            FaultyReads faults;
            // The first chunk reads, then the drive is pulled out.
            faults.GoneAfter = 1;
            faults.GoneError = error;
            HANDLE thread = StartImageJob(&job);
            ASSERT_NE(INVALID_HANDLE_VALUE, thread);
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
            volume.Close();
            EXPECT_EQ((LONG)error, job.Error) << "the dialog is told why";
            // The first chunk, then the second's read and the probes of its silence.
            EXPECT_EQ(1 + 1 + probes, faults.Reads);
            // Nothing was found unreadable: the sectors after the first chunk were never tried.
            EXPECT_EQ(0, job.BadSectors);
            EXPECT_EQ(volume.TotalSectors - IMAGE_CHUNK_SECTORS, job.UntriedSectors);
            EXPECT_EQ(0, job.Complete);
            EXPECT_EQ(1u, LinesSince(lines));
            // The sectors copied, set aside, and nothing after them.
            std::string kept = ReadWholeFile(job.PartialPath);
            EXPECT_TRUE(kept == source.substr(0, (size_t)IMAGE_CHUNK_SECTORS * 512));
        }
    }
}

// The drive goes while the last file is copied, after an earlier one came back whole: the job
// says it stopped because the drive is gone, as it does when files are left.
TEST(RecoveryReadFaultTest, ADriveGoneDuringTheLastFileIsToldAsGone)
{
    CWalkedImage walked;
    ASSERT_TRUE(walked.Opened) << "fixture missing";
    CFatImage& image = walked.Image;
    std::string contents;
    CFoundItem* live = FindItem(image, L"BIG.BIN", &contents);
    ASSERT_TRUE(live != 0);
    ASSERT_GT(image.Volume->Size, 4 * RECOVERY_CHUNK_BYTES);
    // Two runs from the volume's start, read as one piece each chunk (no reader places them): one
    // of a chunk, and the last one of four chunks.
    CFoundItem first = *live;
    first.Flags |= FIF_DELETED;
    first.Flags &= (uint16_t)~FIF_NAME_ALLOCATED;
    first.StartOffset = 0;
    first.Size = RECOVERY_CHUNK_BYTES;
    first.Name = const_cast<wchar_t*>(L"first.bin");
    CFoundItem last = first;
    last.Size = 4 * RECOVERY_CHUNK_BYTES;
    last.Name = const_cast<wchar_t*>(L"last.bin");
    CRecovery job;
    size_t lines = g_pLog->GetCount();
    ScopedReadClock clock;
    // The first file's chunk and the last file's first chunk read; then the drive is pulled out.
    RecoverWhileTheDriveGoes(job, image.Volume, {&first, &last}, 2, ERROR_NOT_READY);
    EXPECT_EQ((LONG)ERROR_NOT_READY, job.DriveGone);
    std::vector<CRecoveryResult> results = job.GetResults();
    ASSERT_EQ(2u, results.size());
    EXPECT_EQ(RECOVERY_DONE, results[0].Outcome);
    EXPECT_EQ(RECOVERY_PARTIAL, results[1].Outcome);
    EXPECT_EQ(RECOVERY_STOP_SOURCE_UNREADABLE, job.GetCounts().Reason);
    EXPECT_EQ(1u, LinesSince(lines));
    EXPECT_GE(LinesSince(lines, RecoveryReasonText(RECOVERY_STOP_SOURCE_UNREADABLE).c_str()), 1u)
        << "the log says why the job stopped";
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
    WriteSeams::Reset();
    EXPECT_EQ(0, job.RecoverFile(item, target.Path().c_str()));
    std::vector<CRecoveryResult> results = job.GetResults();
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(RECOVERY_FAILED, results[0].Outcome);
    EXPECT_EQ(0, results[0].Saved);
    EXPECT_TRUE(results[0].Path.empty());
    EXPECT_FALSE(FileExists(target.Path() + L"frag\\two.bin")) << "no file of another file's bytes";
    // It fails at once: not a chunk of zeros is written for it (a large file's would fill the target).
    EXPECT_EQ(0, WriteSeams::Calls);
    EXPECT_EQ(0, WriteSeams::BytesWritten);
    WriteSeams::Restore();
}

// Through the volume's own reads, as a failing card answers them ("not ready" for every bad sector):
// a short outage costs a file nothing, and a scratch with weak sectors before it costs it only the
// scratch's own sectors.
TEST(RecoveryReadFaultTest, ADyingDriveGivesUpEveryByteOfAFileItCanStillRead)
{
    CWalkedImage walked;
    ASSERT_TRUE(walked.Opened) << "fixture missing";
    CFatImage& image = walked.Image;
    std::string contents;
    CFoundItem* item = FindItem(image, L"BIG.BIN", &contents);
    ASSERT_TRUE(item != 0);
    const int64_t start = item->StartOffset / 512;
    struct Case
    {
        const char* What;
        int64_t BadFrom, BadCount;   // sectors of the file
        int64_t Weak;
        int64_t OutageAt;            // sector of the file (-1: none)
    };
    const Case cases[] = {
        {"an outage of 0.6 s", 0, 0, 0, 100},
        {"a scratch with weak sectors before it", 200, 300, 8, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        ScopedReadClock clock;
        FaultyReads faults;
        faults.BadError = ERROR_NOT_READY;
        faults.Scratch(start + c.BadFrom, c.BadCount, c.Weak);
        faults.Outage(c.OutageAt >= 0 ? start + c.OutageAt : -1, 600);
        std::string want = contents;
        if (c.BadCount)
            memset(&want[(size_t)(c.BadFrom * 512)], 0, (size_t)(c.BadCount * 512));
        TempFolder target;
        CRecovery job;
        job.Volume = image.Volume;
        job.RecoverFile(item, target.Path().c_str());
        std::vector<CRecoveryResult> results = job.GetResults();
        ASSERT_EQ(1u, results.size());
        EXPECT_EQ(c.BadCount ? RECOVERY_PARTIAL : RECOVERY_DONE, results[0].Outcome);
        EXPECT_EQ(c.BadCount, results[0].BadSectors);
        EXPECT_TRUE(want == ReadWholeFile(results[0].Path)) << "every byte but the scratch's is the file's";
        EXPECT_EQ(0, job.DriveGone);
    }
}

// An Abort inside a scratch whose every read takes its time to fail ends the job at once, even in a file
// of many pieces (each piece was a read with a budget of its own, and none heard the Abort).
TEST(RecoveryReadFaultTest, AnAbortInsideAScratchOfSlowReadsEndsTheJobAtOnce)
{
    CWalkedImage walked;
    ASSERT_TRUE(walked.Opened) << "fixture missing";
    CFatImage& image = walked.Image;
    std::string contents;
    CFoundItem* item = FindItem(image, L"frag/Fragmented file.bin", &contents);
    ASSERT_TRUE(item != 0);
    std::vector<CFatExtent> extents;
    ASSERT_TRUE(image.Fs->GetFileExtents(item, extents));
    ASSERT_GT(extents.size(), 2u);
    TempFolder target;
    wcscpy(g_pTestHost->Settings.TargetFolder, target.Path().c_str());
    FaultyReads faults;
    faults.BadError = ERROR_NOT_READY;
    faults.FailMs = 30;
    for (const CFatExtent& e : extents)
        faults.Fail(e.DiskOffset / 512, (e.Bytes + 511) / 512);
    CRecovery job;
    job.Files.Add(item);
    HANDLE thread = job.Start(image.Volume);
    ASSERT_NE(INVALID_HANDLE_VALUE, thread);
    for (int i = 0; i < 3000 && faults.Faulted < 3; i++)
        Sleep(10);
    ASSERT_GE(faults.Faulted, 3);
    job.Cancel();
    LONG atAbort = faults.Reads;
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(job.Thread, 60000)) << "the job went on reading";
    job.Wait();
    // The read in hand when the Abort came, and nothing after it.
    EXPECT_LE(faults.Reads - atAbort, 1);
    EXPECT_EQ(RECOVERY_STOP_ABORTED, job.GetCounts().Reason);
}

namespace
{

void AbortRecovery(void* job)
{
    ((CRecovery*)job)->Cancel();
}

} // namespace

// A file cut short by an Abort inside its chunk ends at its last byte read: the part of the chunk never
// tried is not written as zeros after it.
TEST(RecoveryReadFaultTest, AFileCutShortByAnAbortEndsAtItsLastByteRead)
{
    CWalkedImage walked;
    ASSERT_TRUE(walked.Opened) << "fixture missing";
    CFatImage& image = walked.Image;
    std::string contents;
    CFoundItem* item = FindItem(image, L"BIG.BIN", &contents);
    ASSERT_TRUE(item != 0);
    ScopedReadClock clock;
    FaultyReads faults;
    faults.BadError = ERROR_NOT_READY;
    const int64_t badInFile = 500;
    faults.Fail(item->StartOffset / 512 + badInFile);
    TempFolder target;
    CRecovery job;
    job.Volume = image.Volume;
    SecondMeeting::Set(item->StartOffset / 512 + badInFile, AbortRecovery, &job);
    uint32_t (*saved)(CVolume*, void*, int64_t, int64_t) = g_pfnFoundItemReadSectors;
    g_pfnFoundItemReadSectors = SecondMeeting::Read;
    job.RecoverFile(item, target.Path().c_str());
    g_pfnFoundItemReadSectors = saved;
    std::vector<CRecoveryResult> results = job.GetResults();
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(RECOVERY_PARTIAL, results[0].Outcome);
    // The file's one chunk failed whole; its first half read, its second half was left by the Abort.
    const int64_t sectors = (item->Size + 511) / 512;
    const int64_t kept = sectors / 2 * 512;
    std::string got = ReadWholeFile(results[0].Path);
    EXPECT_EQ((size_t)kept, got.size());
    EXPECT_EQ(kept, results[0].Written);
    EXPECT_TRUE(got == contents.substr(0, (size_t)kept)) << "what the disk gave, and no zeros after it";
    EXPECT_EQ(0, results[0].BadSectors);
}
