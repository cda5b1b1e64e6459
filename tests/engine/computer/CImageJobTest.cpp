// Tests of the drive-image writer: chunking, exact copies, bad sectors as zeros, write failures, refused targets.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "recovery/CRecoveryTestUtil.h"
#include "engine/computer/CImageJob.h"
#include "device/CVolumeTestUtil.h"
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
    static uint32_t (*Saved)(CVolume*, void*, int64_t, int64_t);

    PatternReads()
    {
        BadFrom = BadTo = -1;
        Calls = 0;
        StopJob = 0;
        StopOnBad = false;
        Saved = g_pfnImageReadSectors;
        g_pfnImageReadSectors = Read;
    }
    ~PatternReads() { g_pfnImageReadSectors = Saved; }

    static uint32_t Read(CVolume*, void* buffer, int64_t first, int64_t count)
    {
        Calls++;
        bool bad = BadFrom >= 0 && first < BadTo && first + count > BadFrom;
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
    std::string kept = ReadWholeFile(partial);
    ASSERT_EQ((size_t)10000 * 512, kept.size());
    EXPECT_TRUE(kept.substr(0, 8192 * 512) == PatternBytes(0, 8192 * 512)) << "the chunks copied, in place";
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
