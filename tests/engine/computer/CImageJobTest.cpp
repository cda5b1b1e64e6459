// Tests of the drive-image writer: chunking, exact copies, bad sectors as zeros, write failures, refused targets.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "device/CVolumeTestUtil.h"
#include "recovery/CRecoveryTestUtil.h"
#include "engine/computer/CImageJob.h"
#include "engine/base/CLog.h"
#include "engine/device/CVolume.h"
#include "engine/base/Messages.h"
#include "engine/recovery/RecoveryPath.h"

namespace
{

// Collects the writer's notifications on the test thread.
class NotificationWindow
{
public:
    struct Note
    {
        UINT Message;
        WPARAM WParam;
        LPARAM LParam;
    };

    NotificationWindow()
    {
        WNDCLASSW wc;
        memset(&wc, 0, sizeof(wc));
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(0);
        wc.lpszClassName = L"ImageJobTestSink";
        RegisterClassW(&wc);
        Window = CreateWindowExW(0, L"ImageJobTestSink", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, wc.hInstance, 0);
        s_notes.clear();
    }
    ~NotificationWindow() { DestroyWindow(Window); }

    std::vector<Note> Collect()
    {
        MSG msg;
        while (PeekMessageW(&msg, Window, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        return s_notes;
    }
    int Count(UINT message)
    {
        int n = 0;
        for (size_t i = 0; i < s_notes.size(); i++)
            n += s_notes[i].Message == message ? 1 : 0;
        return n;
    }

    HWND Window;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_IMAGE_PROGRESS || message == WM_IMAGE_DONE || message == WM_IMAGE_ERROR)
        {
            Note n = {message, wParam, lParam};
            s_notes.push_back(n);
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    static std::vector<Note> s_notes;
};
std::vector<NotificationWindow::Note> NotificationWindow::s_notes;

// Sector reads served from the pattern, with unreadable sectors, a counter and a stop on ask.
struct PatternReads
{
    static int64_t BadFrom, BadTo;
    static int Calls;
    static CImageJob* StopJob;
    static bool StopOnBad;   // StopJob is stopped only by a read that meets a bad sector
    static DWORD FailMs;     // reads' clock time a read that meets a bad sector takes
    static std::vector<int64_t> Order;   // the first sector of every read, in order
    static uint32_t (*Saved)(CVolume*, void*, int64_t, int64_t);

    PatternReads()
    {
        BadFrom = BadTo = -1;
        Calls = 0;
        StopJob = 0;
        StopOnBad = false;
        FailMs = 0;
        Order.clear();
        Saved = g_pfnImageReadSectors;
        g_pfnImageReadSectors = Read;
    }
    ~PatternReads() { g_pfnImageReadSectors = Saved; }

    static uint32_t Read(CVolume*, void* buffer, int64_t first, int64_t count)
    {
        Calls++;
        Order.push_back(first);
        bool bad = BadFrom >= 0 && first < BadTo && first + count > BadFrom;
        if (bad && FailMs)
            ScopedReadClock::Advance(FailMs);
        if (StopJob && (bad || !StopOnBad))
            InterlockedExchange(&StopJob->Running, 0);
        memset(buffer, 0, (size_t)count * 512);
        if (bad)
            return 0;
        FillPattern((uint8_t*)buffer, first * 512, (uint32_t)count * 512);
        return (uint32_t)count * 512;
    }
};
int64_t PatternReads::BadFrom = -1;
int64_t PatternReads::BadTo = -1;
int PatternReads::Calls = 0;
CImageJob* PatternReads::StopJob = 0;
bool PatternReads::StopOnBad = false;
DWORD PatternReads::FailMs = 0;
std::vector<int64_t> PatternReads::Order;
uint32_t (*PatternReads::Saved)(CVolume*, void*, int64_t, int64_t) = 0;

struct FailingWrites
{
    static int FailCall;
    static int Calls;
    FailingWrites() : m_saved(g_pfnImageWriteFile)
    {
        Calls = 0;
        g_pfnImageWriteFile = Write;
    }
    ~FailingWrites() { g_pfnImageWriteFile = m_saved; }
    static BOOL WINAPI Write(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD written, LPOVERLAPPED overlapped)
    {
        if (++Calls == FailCall)
        {
            *written = 0;
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        return WriteFile(file, buffer, bytes, written, overlapped);
    }
    BOOL(WINAPI* m_saved)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
};
int FailingWrites::FailCall = 0;
int FailingWrites::Calls = 0;

// A volume object whose reads the seam serves.
CVolume* MakeVolume(int64_t sectors)
{
    CVolume* v = new CVolume();
    v->Kind = VOL_IMAGE;
    v->TotalSectors = sectors;
    v->Size = sectors * 512;
    // OpenDrive must succeed: any file that opens will do, the seam serves the data.
    GetModuleFileNameW(0, v->DevicePath, VOL_PATH_LENGTH);
    return v;
}

void RunJob(CImageJob& job)
{
    HANDLE thread = StartImageJob(&job);
    ASSERT_NE(INVALID_HANDLE_VALUE, thread);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

// An image of volume into path, its notifications collected in sink.
void RunJobInto(CImageJob& job, CVolume* volume, const std::wstring& path, NotificationWindow& sink)
{
    job.Window = sink.Window;
    job.Volume = volume;
    wcscpy(job.Path, path.c_str());
    RunJob(job);
    sink.Collect();
}

TEST(ImageJobTest, TenThousandSectorsGiveAnIdenticalImageInThreeChunks)
{
    TempFolder temp;
    // The real read path: an image file as the source volume.
    std::string source = PatternBytes(0, 10000 * 512);
    std::wstring sourcePath = temp.Path() + L"source.dsk";
    WriteFileBytes(sourcePath, source.data(), source.size());
    CVolume* volume = MakeVolume(10000);
    wcscpy(volume->DevicePath, sourcePath.c_str());
    NotificationWindow sink;
    CImageJob job;
    job.Window = sink.Window;
    job.Volume = volume;
    wcscpy(job.Path, (temp.Path() + L"copy.dsk").c_str());
    RunJob(job);
    sink.Collect();
    std::string copy = ReadWholeFile(job.Path);
    EXPECT_EQ(5120000u, copy.size());
    EXPECT_TRUE(copy == source);
    EXPECT_EQ(3, sink.Count(WM_IMAGE_PROGRESS));
    EXPECT_EQ(1, sink.Count(WM_IMAGE_DONE));
    EXPECT_EQ(0, sink.Count(WM_IMAGE_ERROR));
    EXPECT_EQ(0, job.Running);
    EXPECT_EQ(1, job.Complete);
    EXPECT_EQ(L"", std::wstring(job.PartialPath));
    EXPECT_EQ(8192, job.Position);
    EXPECT_EQ(10000, job.TotalSectors);
    EXPECT_EQ(0, volume->UseCount);
    volume->Close();
    delete volume;
}

TEST(ImageJobTest, BadSectorsBecomeZerosAndAreCounted)
{
    TempFolder temp;
    PatternReads reads;
    PatternReads::BadFrom = 5000;
    PatternReads::BadTo = 5003;
    CVolume* volume = MakeVolume(10000);
    NotificationWindow sink;
    CImageJob job;
    job.Window = sink.Window;
    job.Volume = volume;
    wcscpy(job.Path, (temp.Path() + L"bad.dsk").c_str());
    RunJob(job);
    std::vector<NotificationWindow::Note> notes = sink.Collect();
    std::string copy = ReadWholeFile(job.Path);
    ASSERT_EQ(5120000u, copy.size());
    std::string want = PatternBytes(0, 10000 * 512);
    memset(&want[5000 * 512], 0, 3 * 512);
    EXPECT_TRUE(copy == want);
    EXPECT_EQ(3, job.BadSectors);
    ASSERT_EQ(1, sink.Count(WM_IMAGE_DONE));
    EXPECT_EQ((WPARAM)3, notes.back().WParam);
    delete volume;
}

TEST(ImageJobTest, WriteFailureIsAnErrorNotDone)
{
    TempFolder temp;
    PatternReads reads;
    FailingWrites writes;
    FailingWrites::FailCall = 2;
    CVolume* volume = MakeVolume(10000);
    NotificationWindow sink;
    CImageJob job;
    job.Window = sink.Window;
    job.Volume = volume;
    wcscpy(job.Path, (temp.Path() + L"full.dsk").c_str());
    RunJob(job);
    std::vector<NotificationWindow::Note> notes = sink.Collect();
    EXPECT_EQ(0, sink.Count(WM_IMAGE_DONE));
    ASSERT_EQ(1, sink.Count(WM_IMAGE_ERROR));
    EXPECT_EQ((LPARAM)ERROR_DISK_FULL, notes.back().LParam);
    EXPECT_EQ(0, job.Running);
    EXPECT_EQ(0, job.Complete);
    delete volume;
}

// Only a whole image keeps the image's name. One that is not whole (stopped, a failed write, nothing read) never
// passes for one: the sectors it holds from the drive stay under a name that says it is partial and that no image
// dialog offers (not ".dsk"), or, holding nothing from the drive, it is deleted.
TEST(ImageJobTest, EdgeCasesTable)
{
    struct Case
    {
        const char* Name;
        int64_t Sectors;
        const wchar_t* File;   // below the temporary folder
        bool StopAtOnce;
        int FailWrite;         // 1-based write that fails with a full disk; 0 none
        bool NothingReadable;
        int Done, Error;
        LPARAM ErrorCode;
        int64_t ImageBytes;    // under the image's name; -1: no file
        int64_t PartialBytes;  // under the partial name; -1: no file
    };
    const Case cases[] = {
        // A drive whose size was never learnt: an empty file is no image of it.
        {"empty volume", 0, L"empty.dsk", false, 0, false, 1, 0, 0, -1, -1},
        {"missing folder", 100, L"no\\such\\folder\\x.dsk", false, 0, false, 0, 1, ERROR_PATH_NOT_FOUND, -1, -1},
        {"stopped", 10000, L"stopped.dsk", true, 0, false, 1, 0, 0, -1, 4096 * 512},
        {"target full", 10000, L"full.dsk", false, 2, false, 0, 1, ERROR_DISK_FULL, -1, 4096 * 512},
        {"full at once", 10000, L"full-at-once.dsk", false, 1, false, 0, 1, ERROR_DISK_FULL, -1, -1},
        {"nothing readable", 10000, L"zeros.dsk", false, 0, true, 1, 0, 0, -1, -1},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Name);
        TempFolder temp;
        PatternReads reads;
        FailingWrites writes;
        FailingWrites::FailCall = c.FailWrite;
        if (c.NothingReadable)
        {
            PatternReads::BadFrom = 0;
            PatternReads::BadTo = c.Sectors;
        }
        CVolume* volume = MakeVolume(c.Sectors);
        NotificationWindow sink;
        CImageJob job;
        job.Window = sink.Window;
        job.Volume = volume;
        if (c.StopAtOnce)
            PatternReads::StopJob = &job;
        std::wstring path = temp.Path() + c.File;
        std::wstring partial = path + L".partial";
        wcscpy(job.Path, path.c_str());
        RunJob(job);
        std::vector<NotificationWindow::Note> notes = sink.Collect();
        EXPECT_EQ(c.Done, sink.Count(WM_IMAGE_DONE));
        EXPECT_EQ(c.Error, sink.Count(WM_IMAGE_ERROR));
        if (c.Error)
        {
            EXPECT_EQ(c.ErrorCode, notes.back().LParam);
        }
        EXPECT_EQ(c.ImageBytes >= 0 ? 1 : 0, job.Complete);
        if (c.ImageBytes < 0)
            EXPECT_FALSE(FileExists(path));
        else
            EXPECT_EQ((size_t)c.ImageBytes, ReadWholeFile(path).size());
        if (c.PartialBytes < 0)
        {
            EXPECT_FALSE(FileExists(partial));
            EXPECT_EQ(L"", std::wstring(job.PartialPath));
        }
        else
        {
            EXPECT_EQ((size_t)c.PartialBytes, ReadWholeFile(partial).size());
            EXPECT_EQ(partial, std::wstring(job.PartialPath));
            EXPECT_TRUE(ReadWholeFile(partial) == PatternBytes(0, c.PartialBytes)) << "the sectors copied, in place";
        }
        delete volume;
    }
}

// A second try on a dying card may copy less than the first: an image set aside never replaces one set aside
// before, each try keeps its sectors under the next free name.
TEST(ImageJobTest, PartialImagesOfEarlierTriesAreKept)
{
    TempFolder temp;
    std::wstring path = temp.Path() + L"card.dsk";
    const int failAtWrite[] = {3, 0, 2};   // 2 chunks kept, then a stop after 1, then 1 before a full disk
    const int64_t keptSectors[] = {2 * 4096, 4096, 4096};
    const std::wstring names[] = {path + L".partial", path + L" (2).partial", path + L" (3).partial"};
    for (int run = 0; run < 3; run++)
    {
        SCOPED_TRACE(run);
        PatternReads reads;
        FailingWrites writes;
        FailingWrites::FailCall = failAtWrite[run];
        CVolume* volume = MakeVolume(20000);
        NotificationWindow sink;
        CImageJob job;
        job.Window = sink.Window;
        job.Volume = volume;
        if (!failAtWrite[run])
            PatternReads::StopJob = &job;
        wcscpy(job.Path, path.c_str());
        RunJob(job);
        sink.Collect();
        EXPECT_EQ(names[run], std::wstring(job.PartialPath));
        EXPECT_FALSE(FileExists(path));
        delete volume;
    }
    for (int run = 0; run < 3; run++)
        EXPECT_EQ((size_t)(keptSectors[run] * 512), ReadWholeFile(names[run]).size()) << run;
}

// A stop while the last chunk's failed read is split leaves sectors of it untried: the image is not whole, though no
// later chunk is left for the loop to notice the stop at.
TEST(ImageJobTest, AStopDuringTheLastChunksReReadsSetsTheImageAsideAsPartial)
{
    TempFolder temp;
    PatternReads reads;
    PatternReads::BadFrom = 9000;
    PatternReads::BadTo = 9001;
    PatternReads::StopOnBad = true;
    CVolume* volume = MakeVolume(10000);
    NotificationWindow sink;
    CImageJob job;
    job.Window = sink.Window;
    job.Volume = volume;
    PatternReads::StopJob = &job;
    std::wstring path = temp.Path() + L"stopped-late.dsk";
    wcscpy(job.Path, path.c_str());
    RunJob(job);
    sink.Collect();
    EXPECT_EQ(1, sink.Count(WM_IMAGE_DONE));
    EXPECT_EQ(0, job.Complete);
    EXPECT_FALSE(FileExists(path));
    std::wstring partial = path + L".partial";
    EXPECT_EQ(partial, std::wstring(job.PartialPath));
    // The chunks copied, in place; the last one's sectors were never tried, and the file ends before them.
    std::string kept = ReadWholeFile(partial);
    EXPECT_TRUE(kept == PatternBytes(0, 8192 * 512));
    EXPECT_EQ(10000 - 8192, job.UntriedSectors);
    delete volume;
}

TEST(ImageJobTest, NeverWrittenOntoTheDriveBeingImaged)
{
    TempFolder temp;
    FakeDrives drives;
    drives.Add(temp.Path().substr(0, 2).c_str(), L'Q', 9);
    PatternReads reads;
    CVolume* logical = MakeVolume(100);
    logical->Kind = VOL_LOGICAL;
    logical->DriveLetter = 'Q';
    NotificationWindow sink;
    CImageJob job;
    job.Window = sink.Window;
    job.Volume = logical;
    std::wstring path = temp.Path() + L"onto-itself.dsk";
    wcscpy(job.Path, path.c_str());
    RunJob(job);
    std::vector<NotificationWindow::Note> notes = sink.Collect();
    ASSERT_EQ(1, sink.Count(WM_IMAGE_ERROR));
    EXPECT_EQ((LPARAM)ERROR_ACCESS_DENIED, notes.back().LParam);
    EXPECT_EQ(0, sink.Count(WM_IMAGE_DONE));
    EXPECT_FALSE(FileExists(path));
    logical->Kind = VOL_IMAGE;
    logical->Close();
    delete logical;

    // An image of an image file may not replace that file.
    std::string original = PatternBytes(0, 100 * 512);
    std::wstring sourcePath = temp.Path() + L"card.dsk";
    WriteFileBytes(sourcePath, original.data(), original.size());
    CVolume* image = MakeVolume(100);
    wcscpy(image->DevicePath, sourcePath.c_str());
    CImageJob again;
    again.Window = sink.Window;
    again.Volume = image;
    wcscpy(again.Path, sourcePath.c_str());
    RunJob(again);
    sink.Collect();
    EXPECT_EQ(2, sink.Count(WM_IMAGE_ERROR));
    image->Close();
    EXPECT_TRUE(ReadWholeFile(sourcePath) == original);
    delete image;
}

// The image is made through its folder's handle: a link put in the image file's place receives nothing (the file it
// leads to keeps its bytes), and a folder of the system's takes no image at all.
TEST(ImageJobTest, NeitherALinkInTheImagesPlaceNorASystemFolderTakesTheImage)
{
    struct Case
    {
        const char* What;
        bool Link;   // else the image's folder is a system folder
    };
    const Case cases[] = {{"a link in the image file's place", true}, {"a folder of the system's", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        TempFolder temp;
        const std::wstring folder = temp.Path() + L"images\\", victim = temp.Path() + L"victim.bin";
        CreateDirectoryW(folder.c_str(), 0);
        WriteFileBytes(victim, "the file a link leads to", 24);
        const std::wstring path = folder + L"card.dsk";
        std::unique_ptr<FakeSystemFolders> system;
        if (c.Link)
            ASSERT_TRUE(MakeUnixLink(path, victim));
        else
            system.reset(new FakeSystemFolders({temp.Path() + L"images"}));
        PatternReads reads;
        CVolume* volume = MakeVolume(100);
        NotificationWindow sink;
        CImageJob job;
        RunJobInto(job, volume, path, sink);
        EXPECT_EQ(1, sink.Count(WM_IMAGE_ERROR));
        EXPECT_EQ(0, sink.Count(WM_IMAGE_DONE));
        EXPECT_EQ("the file a link leads to", ReadWholeFile(victim));
        if (c.Link)
            RemoveLink(path);
        else
            EXPECT_EQ((LONG)ERROR_ACCESS_DENIED, job.Error);
        EXPECT_TRUE(ListFolder(folder).empty()) << "no image, and no partial one";
        volume->Close();
        delete volume;
    }
}

// While an image of a drive is made, the program's own files (the saved log, a crash report) stay off that drive,
// whichever drive is under analysis.
namespace OwnFiles
{
std::wstring g_Temp;
bool g_Answered = true;
BOOL WINAPI WriteAndAsk(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD written, LPOVERLAPPED overlapped)
{
    std::wstring folder;
    g_Answered = ChooseOwnFilesFolder(g_Temp, folder) && folder == g_Temp;
    return WriteFile(file, buffer, bytes, written, overlapped);
}
}

TEST(ImageJobTest, TheProgramsOwnFilesStayOffTheDriveBeingImaged)
{
    TempFolder temp;
    OwnFiles::g_Temp = temp.Path() + L"temp\\";
    CreateDirectoryW(OwnFiles::g_Temp.c_str(), 0);
    FakeDrives drives;
    drives.Add(OwnFiles::g_Temp.c_str(), L'Q', 9);
    ScopedComputer computer;
    PatternReads reads;
    CVolume* drive = MakeVolume(100);
    // Opened as the file it is, then known as the logical drive Q: that holds the temporary folder.
    ASSERT_TRUE(drive->OpenDrive() != 0);
    drive->Kind = VOL_LOGICAL;
    drive->DriveLetter = 'Q';
    BOOL(WINAPI * saved)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) = g_pfnImageWriteFile;
    g_pfnImageWriteFile = OwnFiles::WriteAndAsk;
    NotificationWindow sink;
    CImageJob job;
    RunJobInto(job, drive, temp.Path() + L"card.dsk", sink);
    g_pfnImageWriteFile = saved;
    EXPECT_EQ(1, sink.Count(WM_IMAGE_DONE));
    EXPECT_FALSE(OwnFiles::g_Answered) << "the temporary folder on the drive being imaged is not for the program's files";
    std::wstring folder;
    EXPECT_TRUE(ChooseOwnFilesFolder(OwnFiles::g_Temp, folder));
    EXPECT_EQ(OwnFiles::g_Temp, folder) << "the image has ended";
    drive->Kind = VOL_IMAGE;
    drive->Close();
    delete drive;
}

} // namespace

// --- a dying drive -------------------------------------------------------------------------------

namespace
{

// A pattern disk in a file, read through the volume's own reads (and so through the fault seam).
struct PatternFile
{
    explicit PatternFile(int64_t sectors) : Bytes(PatternBytes(0, sectors * 512))
    {
        Path = Temp.Path() + L"source.img";
        WriteFileBytes(Path, Bytes.data(), Bytes.size());
        Volume.Kind = VOL_IMAGE;
        wcscpy(Volume.DevicePath, Path.c_str());
        Volume.Size = sectors * 512;
        Volume.TotalSectors = sectors;
    }
    ~PatternFile() { Volume.Close(); }
    TempFolder Temp;
    std::string Bytes;
    std::wstring Path;
    CVolume Volume;
};

// The disk's bytes with zeros in [first, first + count).
std::string WithZeros(std::string bytes, int64_t first, int64_t count)
{
    memset(&bytes[(size_t)(first * 512)], 0, (size_t)(count * 512));
    return bytes;
}

} // namespace

// Through the volume's own reads, as a failing card answers them: a scratch with weak sectors before
// it, a short outage, a first sector that cannot be read, and a drive that goes halfway (pulled out, or
// behind the system's cache, which keeps answering the old handle). Every sector that can still be read
// comes into the image; an image with sectors never tried is set aside, and ends at its last sector read.
TEST(ImageJobTest, ADyingDriveGivesUpEverySectorItCanStillRead)
{
    const int64_t chunk = IMAGE_CHUNK_SECTORS;
    struct Case
    {
        const char* What;
        int64_t Sectors;
        int64_t BadFrom, BadCount;   // a scratch answering "not ready" (0 count: none)
        int64_t Weak;                // weak sectors just before it
        int64_t OutageAt;            // an outage of 0.6 s from the first read of this sector (-1: none)
        bool LearnSize;              // the size is found as the program finds it (the boot analysis)
        LONG GoneAfter;              // reads after which the drive is gone (-1: never)
        bool Cached;
        DWORD GoneError;
    };
    const Case cases[] = {
        {"a scratch with weak sectors before it", 12 * chunk, 4 * chunk + 100, 16384, 8, -1, false, -1, false, 0},
        {"an outage of 0.6 s", 6 * chunk, 0, 0, 0, 3 * chunk, false, -1, false, 0},
        {"a card whose sector 0 is bad", 2880, 0, 1, 0, -1, true, -1, false, 0},
        {"pulled out halfway", 6 * chunk, 0, 0, 0, -1, false, 3, false, ERROR_DEVICE_NOT_CONNECTED},
        {"gone halfway behind a cache", 6 * chunk, 0, 0, 0, -1, false, 3, true, ERROR_GEN_FAILURE},
    };
    // Enough to find each edge of a scratch in a few halvings.
    ScopedSplitBudget budget(128, 30000);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        ScopedReadClock clock;
        ScopedRetries retries(0);
        PatternFile disk(c.Sectors);
        FaultyReads faults;
        faults.BadError = ERROR_NOT_READY;
        faults.Scratch(c.BadFrom, c.BadCount, c.Weak);
        faults.Outage(c.OutageAt, 600);
        if (c.GoneAfter >= 0)
        {
            faults.GoneAfter = c.GoneAfter;
            faults.GoneError = c.GoneError;
            faults.Cached = c.Cached;
        }
        if (c.LearnSize)
        {
            disk.Volume.Size = 0;
            disk.Volume.TotalSectors = 0;
            disk.Volume.Analyse_Boot();
        }
        NotificationWindow sink;
        CImageJob job;
        job.Window = sink.Window;
        job.Volume = &disk.Volume;
        std::wstring path = disk.Temp.Path() + L"copy.dsk";
        wcscpy(job.Path, path.c_str());
        size_t lines = g_pLog->GetCount();
        RunJob(job);
        sink.Collect();
        EXPECT_EQ(c.Sectors, job.TotalSectors);
        if (!c.GoneError)
        {
            EXPECT_EQ(0, job.Error);
            EXPECT_EQ(1, job.Complete);
            EXPECT_EQ(c.BadCount, job.BadSectors) << "exactly the sectors that cannot be read";
            EXPECT_EQ(0, job.UntriedSectors);
            EXPECT_TRUE(ReadWholeFile(path) == WithZeros(disk.Bytes, c.BadFrom, c.BadCount));
            continue;
        }
        // The chunks read before the drive went are kept, and nothing after them.
        EXPECT_EQ((LONG)c.GoneError, job.Error);
        EXPECT_EQ(0, job.Complete);
        EXPECT_EQ(0, job.BadSectors);
        EXPECT_EQ(c.Sectors - c.GoneAfter * chunk, job.UntriedSectors);
        EXPECT_FALSE(FileExists(path));
        EXPECT_EQ(path + L".partial", std::wstring(job.PartialPath));
        EXPECT_TRUE(ReadWholeFile(job.PartialPath) == disk.Bytes.substr(0, (size_t)(c.GoneAfter * chunk * 512)));
        EXPECT_EQ(1u, LogLinesWith(lines, L"were never read"));
        EXPECT_EQ(1u, LogLinesWith(lines, job.PartialPath)) << "the log says where the partial image is";
    }
}

namespace
{

void StopImage(void* job)
{
    InterlockedExchange(&((CImageJob*)job)->Running, 0);
}

} // namespace

// A stop while the last chunk's failed read is split (its sector answering "not ready", as Wine answers
// EIO): sectors of it were never tried, so the image is partial, ends at its last sector read, and the log
// tells the sectors never tried from those tried and unreadable.
TEST(ImageJobTest, AStopInTheLastChunkLeavesAPartialImageEndingAtItsLastSectorRead)
{
    ScopedReadClock clock;
    ScopedRetries retries(0);
    PatternFile disk(10000);
    FaultyReads faults;
    faults.BadError = ERROR_NOT_READY;
    faults.Fail(9900);
    NotificationWindow sink;
    CImageJob job;
    job.Window = sink.Window;
    job.Volume = &disk.Volume;
    std::wstring path = disk.Temp.Path() + L"stopped.dsk";
    wcscpy(job.Path, path.c_str());
    SecondMeeting::Set(9900, StopImage, &job);
    uint32_t (*saved)(CVolume*, void*, int64_t, int64_t) = g_pfnImageReadSectors;
    g_pfnImageReadSectors = SecondMeeting::Read;
    size_t lines = g_pLog->GetCount();
    RunJob(job);
    g_pfnImageReadSectors = saved;
    sink.Collect();
    EXPECT_EQ(1, sink.Count(WM_IMAGE_DONE));
    EXPECT_EQ(0, job.Complete);
    EXPECT_EQ(0, job.BadSectors) << "the bad sector was never found unreadable on its own";
    // The last chunk failed whole, its first half read, the second half was left when the stop came.
    const int64_t lastRead = 8192 + (10000 - 8192) / 2;
    EXPECT_EQ(10000 - lastRead, job.UntriedSectors);
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(path + L".partial", std::wstring(job.PartialPath));
    EXPECT_TRUE(ReadWholeFile(job.PartialPath) == disk.Bytes.substr(0, (size_t)(lastRead * 512)));
    EXPECT_EQ(1u, LogLinesWith(lines, L"were never read"));
    EXPECT_EQ(0u, LogLinesWith(lines, L"written as zeros"));
}

// A long scratch whose every read takes two seconds to fail: the writer jumps ahead past it, twice as far
// at each chunk that spends its budget, and reads the healthy sectors after it soon; the sectors it jumped
// over are still tried before it ends, so the image is complete and loses only the scratch's sectors.
TEST(ImageJobTest, AJumpPastALongScratchReadsTheSectorsAfterItSoonAndComesBackToTheRest)
{
    const int64_t chunk = IMAGE_CHUNK_SECTORS;
    const int64_t scratchFrom = 8 * chunk, scratchTo = 40 * chunk, sectors = 48 * chunk;
    ScopedReadClock clock;
    PatternReads reads;
    PatternReads::BadFrom = scratchFrom;
    PatternReads::BadTo = scratchTo;
    PatternReads::FailMs = 2000;
    CVolume* volume = MakeVolume(sectors);
    TempFolder temp;
    NotificationWindow sink;
    CImageJob job;
    job.Window = sink.Window;
    job.Volume = volume;
    wcscpy(job.Path, (temp.Path() + L"long-scratch.dsk").c_str());
    RunJob(job);
    sink.Collect();
    // The reads made before the first one past the scratch: a few chunks' budgets, not one for every
    // chunk of the scratch (32 of them, fifteen two-second reads each).
    size_t before = 0;
    while (before < PatternReads::Order.size() && PatternReads::Order[before] < scratchTo)
        before++;
    ASSERT_LT(before, PatternReads::Order.size());
    EXPECT_LT(before, (size_t)(8 + 8 * 16)) << "reads before the healthy sectors after the scratch";
    EXPECT_EQ(1, job.Complete);
    EXPECT_EQ(0, job.UntriedSectors);
    EXPECT_EQ(scratchTo - scratchFrom, job.BadSectors);
    std::string copy = ReadWholeFile(job.Path);
    ASSERT_EQ((size_t)(sectors * 512), copy.size());
    std::string want = PatternBytes(0, sectors * 512);
    memset(&want[(size_t)(scratchFrom * 512)], 0, (size_t)((scratchTo - scratchFrom) * 512));
    EXPECT_TRUE(copy == want);
    delete volume;
}

namespace
{

BOOL WINAPI RefusedMove(LPCWSTR, LPCWSTR, DWORD)
{
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
}

} // namespace

// The copy of a dying card may be the last one there will be: a partial image is never deleted. A name
// too long for ".partial" is cut short, one whose partial names are all taken gets one with the time, and
// one that cannot be renamed at all stays under its own name; the job and the log say where it is.
TEST(ImageJobTest, APartialImageIsNeverDeletedWhateverItsNameMeets)
{
    struct Case
    {
        const char* What;
        size_t NameChars;     // characters of the image's name before ".dsk"
        int TakenNames;       // partial names already there
        bool Refused;         // the rename fails as for a file a scanner holds
    };
    const Case cases[] = {
        {"a name too long for the suffix", 250, 0, false},
        {"every partial name taken", 4, 1000, false},
        {"the rename refused", 4, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        TempFolder temp;
        std::wstring path = temp.Path() + std::wstring(c.NameChars, L'n') + L".dsk";
        for (int n = 1; n <= c.TakenNames; n++)
        {
            wchar_t tag[24];
            _snwprintf(tag, 23, n > 1 ? L" (%d)" : L"", n);
            tag[23] = 0;
            WriteFileBytes(path + tag + L".partial", "x", 1);
        }
        BOOL(WINAPI * savedMove)(LPCWSTR, LPCWSTR, DWORD) = g_pfnImageMoveFileExW;
        if (c.Refused)
            g_pfnImageMoveFileExW = RefusedMove;
        PatternReads reads;
        CVolume* volume = MakeVolume(10000);
        NotificationWindow sink;
        CImageJob job;
        job.Window = sink.Window;
        job.Volume = volume;
        PatternReads::StopJob = &job;
        wcscpy(job.Path, path.c_str());
        size_t lines = g_pLog->GetCount();
        RunJob(job);
        g_pfnImageMoveFileExW = savedMove;
        sink.Collect();
        EXPECT_EQ(0, job.Complete);
        std::wstring kept = job.PartialPath;
        ASSERT_FALSE(kept.empty()) << "error " << job.Error;
        EXPECT_TRUE(ReadWholeFile(kept) == PatternBytes(0, 4096 * 512)) << "the sectors copied, kept";
        if (c.Refused)
        {
            EXPECT_EQ(path, kept);
        }
        else
        {
            EXPECT_FALSE(FileExists(path));
            EXPECT_NE(std::wstring::npos, kept.find(L".partial"));
            EXPECT_LE(kept.size() - temp.Path().size(), (size_t)255) << "the name fits";
        }
        EXPECT_EQ(1u, LogLinesWith(lines, kept.c_str())) << "the log says where it is";
        delete volume;
    }
}

// A stop inside a scratch whose every read takes its time to fail ends the copy at once: the read in hand
// when it came, and no read after it.
TEST(ImageJobTest, AStopInsideAScratchOfSlowReadsEndsTheCopyAtOnce)
{
    ScopedRetries retries(0);
    PatternFile disk(4 * IMAGE_CHUNK_SECTORS);
    FaultyReads faults;
    faults.BadError = ERROR_NOT_READY;
    faults.FailMs = 30;
    faults.Fail(IMAGE_CHUNK_SECTORS, 2 * IMAGE_CHUNK_SECTORS);
    NotificationWindow sink;
    CImageJob job;
    job.Window = sink.Window;
    job.Volume = &disk.Volume;
    wcscpy(job.Path, (disk.Temp.Path() + L"slow.dsk").c_str());
    HANDLE thread = StartImageJob(&job);
    ASSERT_NE(INVALID_HANDLE_VALUE, thread);
    for (int i = 0; i < 3000 && faults.Faulted < 3; i++)
        Sleep(10);
    ASSERT_GE(faults.Faulted, 3);
    InterlockedExchange(&job.Running, 0);
    LONG atStop = faults.Reads;
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 60000)) << "the copy went on reading";
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    sink.Collect();
    EXPECT_LE(faults.Reads - atStop, 1);
    EXPECT_EQ(0, job.Complete);
    EXPECT_GT(job.UntriedSectors, 0);
}
