// The data viewer: a fragmented fixture file shows its own bytes (the chain's, not those after its start), a
// sector the disk will not give shows as zeros and is named in the caption, a drive shows its first sectors.
#include <gtest/gtest.h>
#include "tests/TestUtil.h"
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFoundItems.h"
#include "ui/frame/CHexViewer_Pane.h"

#include <set>

using namespace dialogtest;

namespace
{
const wchar_t* kImage = L"fat_images/fat16_4k.img";
const char* kFragmented = "frag/Fragmented file.bin";

// Device reads that touch one of the chosen sectors of the image fail as a bad sector does.
std::set<int64_t> g_BadSectors;
BOOL WINAPI FailingReadFile(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD read, LPOVERLAPPED overlapped)
{
    uint64_t position = overlapped ? ((uint64_t)overlapped->OffsetHigh << 32) | overlapped->Offset : 0;
    int64_t first = (int64_t)(position / 512), last = (int64_t)((position + bytes - 1) / 512);
    for (int64_t bad : g_BadSectors)
        if (bad >= first && bad <= last)
        {
            if (read)
                *read = 0;
            ::SetLastError(ERROR_CRC);
            return FALSE;
        }
    return ::ReadFile(file, buffer, bytes, read, overlapped);
}

class CBadSectors
{
public:
    explicit CBadSectors(int64_t sector)
    {
        g_BadSectors.insert(sector);
        g_pfnVolumeReadFile = FailingReadFile;
    }
    ~CBadSectors()
    {
        g_pfnVolumeReadFile = ReadFile;
        g_BadSectors.clear();
    }
};

// A failing drive whose first sector is bad: every read that touches it takes long (until the test lets it go, or a
// generous fallback) and then fails as a bad sector does, so a split read that was not cancelled would go on with
// the halves of it (an error that says the drive is gone would end the split whether it was cancelled or not).
// Once let go, such reads fail at once; reads of other sectors pass to the image.
HANDLE g_LetGo = nullptr;
volatile LONG g_Holding = 0;
volatile LONG g_FailedReads = 0;
volatile LONG g_Reads = 0;
BOOL WINAPI SlowFailingReadFile(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD read, LPOVERLAPPED overlapped)
{
    InterlockedIncrement(&g_Reads);
    uint64_t position = overlapped ? ((uint64_t)overlapped->OffsetHigh << 32) | overlapped->Offset : 0;
    if (position >= 512)
        return ::ReadFile(file, buffer, bytes, read, overlapped);
    InterlockedIncrement(&g_FailedReads);
    if (g_Holding)
        ::WaitForSingleObject(g_LetGo, 120000);
    if (read)
        *read = 0;
    ::SetLastError(ERROR_CRC);
    return FALSE;
}

volatile LONG g_Ticks = 0;
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD)
{
    InterlockedIncrement(&g_Ticks);
}

class CSlowBadDrive
{
public:
    CSlowBadDrive()
    {
        g_LetGo = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_Holding = 1;
        g_FailedReads = 0;
        g_Reads = 0;
        g_pfnVolumeReadFile = SlowFailingReadFile;
    }
    // The read in hand fails now; later reads of the bad sector fail at once.
    void LetGo()
    {
        g_Holding = 0;
        ::SetEvent(g_LetGo);
    }
    ~CSlowBadDrive()
    {
        LetGo();
        // A worker still inside the seam ends before the seam goes.
        harness::PumpUntil([] { return CHexEditor_Pane::ReadsInFlight() == 0; }, "the data viewer's reads end");
        g_pfnVolumeReadFile = ReadFile;
        ::CloseHandle(g_LetGo);
        g_LetGo = nullptr;
    }
};

class CHexViewerPaneTest : public CWindowTest
{
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        Host = ::CreateWindowExW(0, L"STATIC", L"Data viewer test", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40,
                                 760, 320, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(Host != nullptr);
        ASSERT_TRUE(Pane.Create(Host, L"Data viewer", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
        RECT rc;
        ::GetClientRect(Host, &rc);
        Pane.SetWindowPos(nullptr, 0, 0, rc.right, rc.bottom, SWP_NOZORDER);
        ::ShowWindow(Host, SW_SHOW);
        PumpIdle();
    }
    void TearDown() override
    {
        // No worker may still read a volume the test frees.
        WaitForReads();
        if (Host)
            ::DestroyWindow(Host);
        PumpIdle();
        CWindowTest::TearDown();
    }
    // The oracle's copy of the fragmented file.
    static std::string Oracle()
    {
        std::wstring base = FixturePath(L"fat_images/fat16_4k");
        return ReadWholeFile(base + L".icat\\" + ListingAddress(base + L".fls", kFragmented));
    }
    // The analysed fixture's fragmented file; null (and the test failed) when the fixture did not open.
    static CFoundItem* FragmentedFile(CAnalysedImage& image)
    {
        EXPECT_TRUE(image.Opened) << image.Problem;
        CFoundItem* item = image.Opened ? image.Find(L"frag\\Fragmented file.bin") : nullptr;
        EXPECT_TRUE(item != nullptr);
        return item;
    }
    // Shows the selection and waits until its read has ended and the bytes are on the screen.
    void ShowAndWait(CVolume* volume, const CFoundItem* item)
    {
        Pane.Show(volume, item);
        WaitForReads();
    }
    void WaitForReads()
    {
        EXPECT_TRUE(PumpUntil([&] { return !Pane.HexEditor.IsReading() && CHexEditor_Pane::ReadsInFlight() == 0; },
                              "the data viewer's read ends"));
    }
    std::string Shown() const
    {
        const std::vector<uint8_t>& bytes = Pane.HexEditor.Bytes();
        return std::string(bytes.begin(), bytes.end());
    }

    HWND Host = nullptr;
    CHexViewer_Pane Pane;
};
}

TEST_F(CHexViewerPaneTest, AFragmentedFileShowsItsOwnBytesNotThoseAfterItsStart)
{
    CAnalysedImage image(kImage);
    CFoundItem* item = FragmentedFile(image);
    ASSERT_TRUE(item != nullptr);
    std::string want = Oracle();
    ASSERT_EQ((size_t)item->Size, want.size()) << "fixture missing or changed";
    // The fixture is what it claims: one run from the file's start holds other bytes.
    std::string disk = ReadWholeFile(FixturePath(kImage));
    ASSERT_GE((int64_t)disk.size(), item->StartOffset + item->Size);
    ASSERT_NE(want, disk.substr((size_t)item->StartOffset, (size_t)item->Size));

    ShowAndWait(image.Volume, item);
    EXPECT_EQ(want, Shown());
    EXPECT_EQ(0, Pane.HexEditor.UnreadableSectors());
    EXPECT_EQ((uint32_t)want.size(), Pane.HexEditor.Editor.GetDataSize());
    EXPECT_EQ(std::wstring(L"Fragmented file.bin"), std::wstring(Pane.HexEditor.GetTitle()));
    PumpIdle();
    EXPECT_TRUE(SaveScreenshot(Host));

    // Typing does not change the copy shown (it is no editor of the source).
    Pane.HexEditor.Editor.SetFocus();
    Pane.HexEditor.Editor.SendMessage(WM_CHAR, 'A', 0);
    Pane.HexEditor.Editor.SendMessage(WM_CHAR, '7', 0);
    EXPECT_EQ(want, Shown());
}

TEST_F(CHexViewerPaneTest, ASectorTheDiskWillNotGiveShowsAsZerosAndTheCaptionSaysSo)
{
    CAnalysedImage image(kImage);
    CFoundItem* item = FragmentedFile(image);
    ASSERT_TRUE(item != nullptr);
    std::string want = Oracle();
    ASSERT_EQ((size_t)item->Size, want.size());
    // The file's first sector.
    CBadSectors bad(item->StartOffset / 512);
    want.replace(0, 512, 512, '\0');
    ShowAndWait(image.Volume, item);
    EXPECT_EQ(want, Shown());
    EXPECT_EQ(1, Pane.HexEditor.UnreadableSectors());
    EXPECT_EQ(std::wstring(L"Fragmented file.bin: 1 sector(s) could not be read and show as zeros"),
              std::wstring(Pane.HexEditor.GetTitle()));
    PumpIdle();
    EXPECT_TRUE(SaveScreenshot(Host));
}

TEST_F(CHexViewerPaneTest, ADriveShowsItsFirstSectorsAndNothingIsReadAgainForTheSameSelection)
{
    CAnalysedImage image(kImage);
    ASSERT_TRUE(image.Opened) << image.Problem;
    std::string disk = ReadWholeFile(FixturePath(kImage));
    ASSERT_GE(disk.size(), (size_t)CHexEditor_Pane::MaxBytes);
    ShowAndWait(image.Volume, nullptr);
    EXPECT_EQ(disk.substr(0, CHexEditor_Pane::MaxBytes), Shown());

    // The same selection again: the bytes shown stay (a read fault now would have changed them).
    {
        CBadSectors bad(0);
        ShowAndWait(image.Volume, nullptr);
        EXPECT_EQ(disk.substr(0, CHexEditor_Pane::MaxBytes), Shown());
        // Forgotten (a rebuilt store): the next show reads again and meets the fault.
        Pane.Forget();
        EXPECT_TRUE(Shown().empty());
        ShowAndWait(image.Volume, nullptr);
        EXPECT_EQ(1, Pane.HexEditor.UnreadableSectors());
        EXPECT_EQ(std::string(512, '\0'), Shown().substr(0, 512));
    }
    // Nothing selected: nothing shown.
    ShowAndWait(nullptr, nullptr);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(0u, Pane.HexEditor.Editor.GetDataSize());
}

TEST_F(CHexViewerPaneTest, TheCloseButtonLeavesThePaneAndTheLayoutSkipsSplittersNotMade)
{
    ::SendMessageW(Pane.m_hWnd, WM_COMMAND, MAKEWPARAM(ID_PANE_CLOSE, 0), 0);
    PumpIdle();
    EXPECT_TRUE(::IsWindowVisible(Pane.m_hWnd));
    ::SendMessageW(Pane.m_hWnd, WM_LAYOUT_PANES, 0, 0);
    EXPECT_TRUE(Pane.Splitter1.m_hWnd == nullptr);
    EXPECT_TRUE(::IsWindow(Pane.m_hWnd));
}

// A drive whose reads take long and then fail holds no window: the pane's message loop runs on (its timers tick)
// while the read waits, and selecting a file cancels the drive's read, which makes no read of the bad sector after
// the one in hand.
TEST_F(CHexViewerPaneTest, AReadThatTakesLongRunsOnAWorkerAndANewSelectionCancelsIt)
{
    CAnalysedImage image(kImage);
    CFoundItem* item = FragmentedFile(image);
    ASSERT_TRUE(item != nullptr);
    std::string want = Oracle();
    {
        CSlowBadDrive drive;
        Pane.Show(image.Volume, nullptr);
        // Back on the window thread while the device still holds the read.
        EXPECT_TRUE(Pane.HexEditor.IsReading());
        ASSERT_TRUE(PumpUntil([] { return g_FailedReads >= 1; }, "the drive's read starts"));
        g_Ticks = 0;
        UINT_PTR timer = ::SetTimer(nullptr, 0, 10, CountTick);
        EXPECT_TRUE(PumpUntil([] { return g_Ticks >= 5; }, "timers tick while the drive holds its read"));
        ::KillTimer(nullptr, timer);
        EXPECT_EQ(1, g_FailedReads) << "the read is still in hand";
        EXPECT_TRUE(Pane.HexEditor.IsReading());
        EXPECT_EQ(std::wstring(image.Volume->GetDisplayName()), std::wstring(Pane.HexEditor.GetTitle()));
        SaveScreenshot(Host, "reading");

        // Another selection: the drive's read is cancelled, the file's is the one shown.
        Pane.Show(image.Volume, item);
        EXPECT_EQ(std::wstring(L"Fragmented file.bin"), std::wstring(Pane.HexEditor.GetTitle()));
        drive.LetGo();
        WaitForReads();
        EXPECT_EQ(1, g_FailedReads) << "the cancelled split read asked nothing more of the bad sector";
        EXPECT_EQ(want, Shown());
        EXPECT_EQ(0, Pane.HexEditor.UnreadableSectors());
    }
}

// A drive that says it is not ready, or whose medium is held, is not asked at all; the caption says so.
TEST_F(CHexViewerPaneTest, ADriveNotReadyOrWithItsMediumHeldIsNotRead)
{
    CAnalysedImage image(kImage);
    CFoundItem* item = FragmentedFile(image);
    ASSERT_TRUE(item != nullptr);
    std::wstring name = image.Volume->GetDisplayName();
    CSlowBadDrive drive;
    drive.LetGo();
    for (int held = 0; held < 2; held++)
    {
        SCOPED_TRACE(held ? "medium held" : "not ready");
        if (held)
            image.Volume->SuspendWork();
        else
            image.Volume->Status = VOL_STATUS_NOT_READY;
        g_Reads = 0;
        Pane.Forget();
        ShowAndWait(image.Volume, nullptr);
        EXPECT_EQ(name + L": could not be read", std::wstring(Pane.HexEditor.GetTitle()));
        ShowAndWait(image.Volume, item);
        EXPECT_EQ(std::wstring(L"Fragmented file.bin: could not be read"), std::wstring(Pane.HexEditor.GetTitle()));
        EXPECT_EQ(0, g_Reads);
        image.Volume->ResumeWork();
        image.Volume->Status = VOL_STATUS_READY;
    }
}

// The viewer knows a record by its store and the store's analyses, not by its address alone: after a new analysis
// the same address is read again, and a record now holding another file's fields shows that file.
TEST_F(CHexViewerPaneTest, ARecordAtTheAddressOfOneANewAnalysisReleasedShowsItsOwnBytes)
{
    CAnalysedImage image(kImage);
    CFoundItem* item = FragmentedFile(image);
    CFoundItem* readme = image.Find(L"README.TXT");
    ASSERT_TRUE(item != nullptr && readme != nullptr);
    std::string disk = ReadWholeFile(FixturePath(kImage));
    ASSERT_GE((int64_t)disk.size(), readme->StartOffset + readme->Size);
    std::string readmeBytes = disk.substr((size_t)readme->StartOffset, (size_t)readme->Size);
    ShowAndWait(image.Volume, item);
    EXPECT_EQ(Oracle(), Shown());

    // Unchanged: nothing is read again.
    Pane.Show(image.Volume, item);
    EXPECT_FALSE(Pane.HexEditor.IsReading());

    // A new analysis empties the store; its records stay readable until the one after. The allocator may give
    // a record of the next analysis the same address: here that record is README.TXT.
    CFoundItems* store = image.Volume->FoundItems;
    store->RemoveAll(image.Volume);
    {
        CFoundItemsLock hold(store);
        memcpy(item, readme, FOUND_ITEM_HEAD_BYTES);
        // The name stays README.TXT's to release.
        item->Flags &= (uint16_t)~FIF_NAME_ALLOCATED;
    }
    ShowAndWait(image.Volume, item);
    EXPECT_EQ(readmeBytes, Shown());
    EXPECT_EQ(std::wstring(L"README.TXT"), std::wstring(Pane.HexEditor.GetTitle()));
}
