// The data viewer: a fragmented fixture file shows its own bytes (the chain's, not those after its start), a
// sector the disk will not give shows as zeros and is named in the caption, a drive shows its first sectors.
#include <gtest/gtest.h>
#include "tests/TestUtil.h"
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "engine/device/CVolume.h"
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
    ASSERT_TRUE(image.Opened) << image.Problem;
    CFoundItem* item = image.Find(L"frag\\Fragmented file.bin");
    ASSERT_TRUE(item != nullptr);
    std::string want = Oracle();
    ASSERT_EQ((size_t)item->Size, want.size()) << "fixture missing or changed";
    // The fixture is what it claims: one run from the file's start holds other bytes.
    std::string disk = ReadWholeFile(FixturePath(kImage));
    ASSERT_GE((int64_t)disk.size(), item->StartOffset + item->Size);
    ASSERT_NE(want, disk.substr((size_t)item->StartOffset, (size_t)item->Size));

    Pane.Show(image.Volume, item);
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
    ASSERT_TRUE(image.Opened) << image.Problem;
    CFoundItem* item = image.Find(L"frag\\Fragmented file.bin");
    ASSERT_TRUE(item != nullptr);
    std::string want = Oracle();
    ASSERT_EQ((size_t)item->Size, want.size());
    // The file's first sector.
    CBadSectors bad(item->StartOffset / 512);
    want.replace(0, 512, 512, '\0');
    Pane.Show(image.Volume, item);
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
    Pane.Show(image.Volume, nullptr);
    EXPECT_EQ(disk.substr(0, CHexEditor_Pane::MaxBytes), Shown());

    // The same selection again: the bytes shown stay (a read fault now would have changed them).
    {
        CBadSectors bad(0);
        Pane.Show(image.Volume, nullptr);
        EXPECT_EQ(disk.substr(0, CHexEditor_Pane::MaxBytes), Shown());
        // Forgotten (a rebuilt store): the next show reads again and meets the fault.
        Pane.Forget();
        EXPECT_TRUE(Shown().empty());
        Pane.Show(image.Volume, nullptr);
        EXPECT_EQ(1, Pane.HexEditor.UnreadableSectors());
        EXPECT_EQ(std::string(512, '\0'), Shown().substr(0, 512));
    }
    // Nothing selected: nothing shown.
    Pane.Show(nullptr, nullptr);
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
