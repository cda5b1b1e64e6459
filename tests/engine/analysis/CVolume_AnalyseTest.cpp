// The analysis driver: root ids by family, the posted message order, stop and rescan, failures, and the scan hook.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "scan/CSectorScanTestUtil.h"
#include "TestHost.h"
#include "engine/scan/CAnalyser.h"
#include "engine/device/CFileSystem.h"
#include "engine/found/CFoundItems.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/scan/CSectorScan.h"
#include "engine/device/CVolume.h"
#include "engine/base/CLanguages.h"
#include "engine/base/IEngineQuestions.h"
#include "engine/base/Messages.h"

namespace
{

std::vector<UINT> g_messages;
// The volume whose completion counts are noted as each completion arrives (null: none), and the counts noted.
CVolume* g_countedVolume = 0;
std::vector<LONG> g_countsAtArrival;

bool IsAnalysisMessage(UINT m)
{
    return m == WM_FS_ANALYSIS_DONE || m == WM_SECTOR_SCAN_STARTED || m == WM_SECTOR_SCAN_DONE ||
           m == WM_ANALYSIS_FINISHED;
}

LRESULT CALLBACK RecordProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (IsAnalysisMessage(message))
        g_messages.push_back(message);
    if (g_countedVolume && message == WM_FS_ANALYSIS_DONE)
        g_countsAtArrival.push_back(CVolume::CompletionCount(g_countedVolume->FileSystemCompletions));
    if (g_countedVolume && message == WM_SECTOR_SCAN_DONE)
        g_countsAtArrival.push_back(CVolume::CompletionCount(g_countedVolume->SectorScanCompletions));
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Makes a hidden window the main window for the test, so the engine's posts can be counted.
class MessageRecorder
{
public:
    MessageRecorder()
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = RecordProc;
        wc.hInstance = GetModuleHandleW(0);
        wc.lpszClassName = L"VantrellAnalyseTestSink";
        RegisterClassW(&wc);
        m_window = CreateWindowW(L"VantrellAnalyseTestSink", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, wc.hInstance, 0);
        m_saved = g_pTestHost->MainWindow;
        g_pTestHost->MainWindow = m_window;
        g_messages.clear();
        g_countsAtArrival.clear();
    }
    ~MessageRecorder()
    {
        Pump(50);
        g_countedVolume = 0;
        g_pTestHost->MainWindow = m_saved;
        DestroyWindow(m_window);
    }
    // Pumps until the message arrived (count times in all) or the time is up.
    bool WaitFor(UINT message, DWORD ms, size_t count = 1)
    {
        DWORD start = GetTickCount();
        while (GetTickCount() - start < ms)
        {
            Pump(10);
            if (Count(message) >= count)
                return true;
        }
        return false;
    }
    void Pump(DWORD ms)
    {
        DWORD start = GetTickCount();
        do
        {
            MSG msg;
            while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE))
            {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            Sleep(1);
        } while (GetTickCount() - start < ms);
    }
    size_t Count(UINT message)
    {
        size_t n = 0;
        for (size_t i = 0; i < g_messages.size(); i++)
            if (g_messages[i] == message)
                n++;
        return n;
    }

private:
    HWND m_window;
    HWND m_saved;
};

void WaitThread(HANDLE thread)
{
    ASSERT_NE((HANDLE)0, thread);
    ASSERT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(thread, 30000));
}

// Every read of the scan comes back zero after a pause: a long scan that finds nothing.
DWORD g_slowReadDelay = 0;
uint32_t SlowZeroRead(CVolume*, void* buffer, int64_t, int64_t count)
{
    Sleep(g_slowReadDelay);
    memset(buffer, 0, (size_t)count * 512);
    return (uint32_t)(count * 512);
}

CVolume* OpenFixture(const wchar_t* name)
{
    std::wstring path = FixturePath(name);
    if (!FileExists(path))
        return 0;
    return g_pComputer->OpenImage(path.c_str());
}

} // namespace

TEST(CVolume_Analyse, FileSystemPassGivesTheRootTheIdOfTheWalkedRootDirectory)
{
    struct Case
    {
        const wchar_t* Image;
        int64_t RootId;
    };
    const Case cases[] = {
        {L"disk_images/fat12.img", 0},
        {L"disk_images/fat16.img", 0},
        {L"disk_images/fat32.img", 2},
        {L"disk_images/ntfs.img", 5},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    {
        SCOPED_TRACE(i);
        CVolume* volume = OpenFixture(cases[i].Image);
        if (!volume)
            GTEST_FAIL() << "fixture missing";
        MessageRecorder recorder;
        g_countedVolume = volume;
        HANDLE thread = volume->StartFileSystemAnalysis();
        WaitThread(thread);
        // Counted on the volume by the time the thread is gone, and already when the completion arrives.
        EXPECT_EQ(1, volume->FileSystemCompletions);
        EXPECT_EQ(0, volume->SectorScanCompletions);
        recorder.Pump(50);
        EXPECT_EQ(std::vector<LONG>{1}, g_countsAtArrival);
        EXPECT_EQ(cases[i].RootId, volume->FoundItems->Root->Id);
        EXPECT_EQ(volume->Id, volume->FoundItems->Root->ParentId);
        EXPECT_EQ(VOL_STATUS_READY, volume->Status);
        EXPECT_EQ(INVALID_HANDLE_VALUE, volume->WorkThread);
        // A file-system pass alone posts its completion only.
        std::vector<UINT> expected = {WM_FS_ANALYSIS_DONE};
        EXPECT_EQ(expected, g_messages);
        // The pass leaves the flag to whoever started it; the wizard stops it on the message.
        EXPECT_EQ(1, g_pTestHost->ScanRunning);
        g_pComputer->StopAnalysis(volume, 1);
        EXPECT_EQ(0, g_pTestHost->ScanRunning);
    }
}

TEST(CVolume_Analyse, AFullAnalysisPostsItsMessagesInOrderAndFreesTheQueue)
{
    CVolume* volume = OpenFixture(L"disk_images/fat16.img");
    if (!volume)
        GTEST_FAIL() << "fixture missing";
    MessageRecorder recorder;
    g_countedVolume = volume;
    g_pTestHost->ScanRunning = 0;
    LONG savedSetting = g_pTestHost->Settings.ScanSectorsAfterAnalysis;
    g_pTestHost->Settings.ScanSectorsAfterAnalysis = 1;
    g_pComputer->StartAnalysis(volume);
    EXPECT_TRUE(recorder.WaitFor(WM_ANALYSIS_FINISHED, 60000));
    recorder.Pump(100);
    g_pTestHost->Settings.ScanSectorsAfterAnalysis = savedSetting;

    std::vector<UINT> expected = {WM_FS_ANALYSIS_DONE, WM_SECTOR_SCAN_STARTED, WM_SECTOR_SCAN_DONE,
                                  WM_ANALYSIS_FINISHED};
    EXPECT_EQ(expected, g_messages);
    // Each pass counted its one completion before posting it.
    EXPECT_EQ((std::vector<LONG>{1, 1}), g_countsAtArrival);
    EXPECT_EQ(0, g_pTestHost->ScanRunning);
    EXPECT_FALSE(g_pComputer->IsQueued(volume));
    EXPECT_EQ(VOL_STATUS_READY, volume->Status);
    EXPECT_TRUE(volume->SectorScan->WaitIdle(5000));
}

TEST(CVolume_Analyse, AnAnalysisWhoseDeviceDoesNotOpenStillEndsWithFlagsResetAndTheQueueFree)
{
    MessageRecorder recorder;
    g_pTestHost->ScanRunning = 0;
    CVolume* volume = new CVolume();
    volume->Kind = VOL_IMAGE;
    volume->Id = g_pComputer->NextId();
    wcscpy(volume->DevicePath, L"Z:\\nonexistent\\vantrell-missing.img");
    volume->Status = VOL_STATUS_READY;
    g_pComputer->StartAnalysis(volume);
    EXPECT_TRUE(recorder.WaitFor(WM_ANALYSIS_FINISHED, 10000));
    recorder.Pump(50);
    std::vector<UINT> expected = {WM_ANALYSIS_FINISHED};
    EXPECT_EQ(expected, g_messages);
    EXPECT_EQ(0, g_pTestHost->ScanRunning);
    EXPECT_FALSE(g_pComputer->IsQueued(volume));
    for (int i = 0; i < 100 && volume->WorkThread != INVALID_HANDLE_VALUE; i++)
        Sleep(10);
    EXPECT_EQ(INVALID_HANDLE_VALUE, volume->WorkThread);
    // Later analyses are not blocked by it.
    CVolume* other = OpenFixture(L"disk_images/fat12.img");
    if (other)
    {
        g_pComputer->StartAnalysis(other);
        EXPECT_TRUE(recorder.WaitFor(WM_ANALYSIS_FINISHED, 30000, 2));
    }
}

TEST(CVolume_Analyse, AStoppedScanPostsNoCompletionAndARescanPostsExactlyOne)
{
    CVolume* volume = OpenFixture(L"disk_images/fat16.img");
    if (!volume)
        GTEST_FAIL() << "fixture missing";
    int baseline = CountThreads();
    MessageRecorder recorder;
    g_countedVolume = volume;
    uint32_t (*savedRead)(CVolume*, void*, int64_t, int64_t) = g_pfnScanReadSectors;
    g_pfnScanReadSectors = SlowZeroRead;
    g_slowReadDelay = 20;
    int64_t realSize = volume->Size;
    volume->Size = 1000ll * ANALYSER_BUFFER_SIZE; // twenty seconds of reads at least

    HANDLE thread = volume->StartSectorScan(0);
    EXPECT_TRUE(recorder.WaitFor(WM_SECTOR_SCAN_STARTED, 5000));
    Sleep(100);
    EXPECT_EQ(VOL_STATUS_SECTOR_SCAN, volume->Status);
    DWORD start = GetTickCount();
    EXPECT_EQ(1, g_pComputer->StopAnalysis(volume, 1));
    WaitThread(thread);
    EXPECT_LT(GetTickCount() - start, 3000u);
    EXPECT_EQ(VOL_STATUS_READY, volume->Status);
    EXPECT_TRUE(volume->SectorScan->WaitIdle(5000));
    recorder.Pump(200);
    EXPECT_EQ(0u, recorder.Count(WM_SECTOR_SCAN_DONE));
    EXPECT_EQ(0, volume->SectorScanCompletions) << "a stopped scan counts no completion";

    // The next scan runs to its end and posts its one completion.
    volume->Size = realSize;
    g_slowReadDelay = 0;
    thread = volume->StartSectorScan(0);
    WaitThread(thread);
    recorder.Pump(200);
    g_pfnScanReadSectors = savedRead;
    EXPECT_EQ(1u, recorder.Count(WM_SECTOR_SCAN_DONE));
    EXPECT_EQ(std::vector<LONG>{1}, g_countsAtArrival);
    EXPECT_EQ(0, volume->FileSystemCompletions);
    EXPECT_EQ(2u, recorder.Count(WM_SECTOR_SCAN_STARTED));
    EXPECT_TRUE(volume->SectorScan->WaitIdle(5000));
    EXPECT_TRUE(ThreadsBackTo(baseline));
}

namespace
{

std::set<void*> g_freed;
BOOL(WINAPI* g_realFree)(HANDLE, DWORD, LPVOID) = 0;
BOOL WINAPI RecordingFree(HANDLE heap, DWORD flags, LPVOID block)
{
    g_freed.insert(block);
    return g_realFree(heap, flags, block);
}

} // namespace

TEST(CVolume_Analyse, ScanHitsAreKeptOrFreedByFormatAndMode)
{
    CVolume* volume = OpenFixture(L"disk_images/fat16.img");
    if (!volume)
        GTEST_FAIL() << "fixture missing";
    volume->FoundItems->ActivateOffsetIndex();
    g_realFree = g_pfnFoundItemHeapFree;
    g_pfnFoundItemHeapFree = RecordingFree;

    struct Case
    {
        uint32_t Mode;
        int Format;
        int64_t Offset;
        bool Kept;
        int ScanObjects;   // after the hit
    };
    const Case cases[] = {
        {1, 40, 512 * 100, false, 0},   // lost-partition mode keeps no file
        {1, 4, 0, false, 0},            // a boot sector: a partition (here the image itself), not a file
        {0, 40, 512 * 100, true, 0},
        {0, 41, 512 * 100, false, 1},   // its offset is taken: merged, counted, freed
        {0, 24, 512 * 200, false, 1},   // handed to the file-system reader
        {0, 25, 512 * 300, false, 1},
        {0, 29, 512 * 400, false, 1},   // below the file formats: not stored
    };
    volume->ScanObjects = 0;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    {
        SCOPED_TRACE(i);
        volume->ScanMode = cases[i].Mode;
        int before = volume->FoundItems->GetOwnedCount();
        CFoundItem* hit = CAnalyser::NewHit(cases[i].Format, cases[i].Offset);
        g_freed.clear();
        volume->OnScanHit(hit);
        EXPECT_EQ(cases[i].Kept, g_freed.count(hit) == 0);
        EXPECT_EQ(before + (cases[i].Kept ? 1 : 0), volume->FoundItems->GetOwnedCount());
        EXPECT_EQ(cases[i].ScanObjects, volume->ScanObjects);
    }
    EXPECT_NE(0, volume->Flags & FIF_SCAN_FOUND); // its own boot sector confirmed the image
    volume->ScanMode = 0;
    g_pfnFoundItemHeapFree = g_realFree;
}

namespace
{
// Records where the scan sends the structures it found.
class SpyFileSystem : public CFileSystem
{
public:
    SpyFileSystem(CVolume* volume, uint32_t type) : CFileSystem(volume) { Type = type; }
    void ParseAtOffset(int64_t offset) override { Parsed.push_back(offset); }
    std::vector<int64_t> Parsed;
};
}

TEST(CVolume_Analyse, FoundStructuresGoOnlyToTheReaderOfTheirFamily)
{
    CVolume* volume = OpenFixture(L"disk_images/fat16.img");
    if (!volume)
        GTEST_FAIL() << "fixture missing";
    struct Case
    {
        uint32_t Type;
        int Format;
        bool Parsed;
    };
    const Case cases[] = {
        {4, 25, true},   // FAT directory cluster on a FAT volume
        {11, 25, true},
        {4, 24, false},  // an MFT record is no FAT directory
        {7, 24, true},   // MFT record on an NTFS volume
        {7, 25, false},
        {0, 24, false},  // no file system known: nobody parses
        {0, 25, false},
    };
    CFileSystem* saved = volume->FileSystem;
    volume->ScanMode = 0;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    {
        SCOPED_TRACE(i);
        SpyFileSystem spy(volume, cases[i].Type);
        volume->FileSystem = &spy;
        volume->OnScanHit(CAnalyser::NewHit(cases[i].Format, 512 * 64));
        EXPECT_EQ(cases[i].Parsed ? 1u : 0u, spy.Parsed.size());
        if (cases[i].Parsed && !spy.Parsed.empty())
        {
            EXPECT_EQ(512 * 64, spy.Parsed[0]);
        }
    }
    volume->FileSystem = saved;
}

namespace
{
// Answers the stop question as told and records what it was asked.
struct StopAnswers : IEngineQuestions
{
    bool Answer = false;
    std::vector<std::wstring> Asked;
    bool ConfirmStopScan(const wchar_t* text, const wchar_t*) override
    {
        Asked.push_back(text ? text : L"");
        return Answer;
    }
    void ShowTargetFolderError(const wchar_t*, const wchar_t*) override {}
    bool ConfirmDeleteTemporaryFiles(const wchar_t*, const wchar_t*) override { return false; }
};
}

TEST(CVolume_Analyse, AStopOfARunningScanIsConfirmedThroughTheHostsQuestions)
{
    CVolume* volume = new CVolume();
    CVolume* savedCurrent = g_pComputer->CurrentVolume;
    LONG savedConfirm = g_pTestHost->Settings.ConfirmScanAbort;
    g_pComputer->CurrentVolume = volume;

    struct Case
    {
        int Confirm;        // the setting
        bool WithQuestions;
        bool Answer;
        int Quiet;
        int Stopped;        // what Stop returns
        size_t Asked;
    } cases[] = {
        {1, true, false, 0, 0, 1},   // "No" keeps the scan
        {1, true, true, 0, 1, 1},
        {1, true, false, 1, 1, 0},   // a quiet stop asks nothing
        {0, true, false, 0, 1, 0},   // the user turned the question off
        {1, false, false, 0, 1, 0},  // nobody to ask: the stop goes ahead
    };
    for (const Case& c : cases)
    {
        StopAnswers answers;
        answers.Answer = c.Answer;
        ScopedQuestions scope(c.WithQuestions ? &answers : nullptr);
        g_pTestHost->Settings.ConfirmScanAbort = c.Confirm;
        volume->Status = VOL_STATUS_SECTOR_SCAN;
        EXPECT_EQ(c.Stopped, volume->Stop(c.Quiet)) << c.Confirm << c.WithQuestions << c.Answer << c.Quiet;
        ASSERT_EQ(c.Asked, answers.Asked.size());
        if (c.Asked)
        {
            EXPECT_EQ(std::wstring(GetLangString(170)), answers.Asked[0]);
        }
    }

    g_pTestHost->Settings.ConfirmScanAbort = savedConfirm;
    g_pComputer->CurrentVolume = savedCurrent;
    delete volume;
}

namespace
{
LONG g_scanReads = 0;
uint32_t CountingZeroRead(CVolume*, void* buffer, int64_t, int64_t count)
{
    InterlockedIncrement(&g_scanReads);
    memset(buffer, 0, (size_t)count * 512);
    return (uint32_t)(count * 512);
}
} // namespace

// The user leaves at once after Start: the stop can come before the scan's thread has had its turn, or while the
// thread is on its way to the reader (held here on the store's lock). Either way nothing is read, the running
// flag and the status stay as the stop left them and no completion is posted.
TEST(CVolume_Analyse, AStopBeforeTheScanGetsGoingLeavesNothingRunning)
{
    CVolume* volume = OpenFixture(L"disk_images/fat16.img");
    if (!volume)
        GTEST_FAIL() << "fixture missing";
    uint32_t (*savedRead)(CVolume*, void*, int64_t, int64_t) = g_pfnScanReadSectors;
    g_pfnScanReadSectors = CountingZeroRead;
    for (bool holdStore : {false, true})
    {
        MessageRecorder recorder;
        InterlockedExchange(&g_scanReads, 0);
        InterlockedExchange(&g_pTestHost->ScanRunning, 1);
        HANDLE thread;
        {
            std::unique_ptr<CFoundItemsLock> hold(holdStore ? new CFoundItemsLock(volume->FoundItems) : nullptr);
            thread = volume->StartSectorScan(0);
            EXPECT_EQ(1, g_pComputer->StopAnalysis(volume, 1));
        }
        WaitThread(thread);
        EXPECT_TRUE(volume->SectorScan->WaitIdle(5000)) << holdStore;
        recorder.Pump(100);
        EXPECT_EQ(0, g_scanReads) << holdStore;
        EXPECT_EQ(0, g_pTestHost->ScanRunning) << holdStore;
        EXPECT_EQ(VOL_STATUS_READY, volume->Status) << holdStore;
        EXPECT_EQ(0u, recorder.Count(WM_SECTOR_SCAN_DONE)) << holdStore;
    }
    // A scan started after the stop runs as usual.
    InterlockedExchange(&g_pTestHost->ScanRunning, 1);
    HANDLE thread = volume->StartSectorScan(0);
    WaitThread(thread);
    EXPECT_TRUE(volume->SectorScan->WaitIdle(5000));
    EXPECT_GT(g_scanReads, 0);
    EXPECT_EQ(VOL_STATUS_READY, volume->Status);
    g_pfnScanReadSectors = savedRead;
}
