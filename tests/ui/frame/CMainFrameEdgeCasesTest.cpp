// The explorer frame's edge cases: the splitter position of each mode (the progress percent's guards are the
// shared bar rule's, tested with it), the grey copies of the toolbar's icons, the three-state check marks of the files tree,
// and what the Disk menu's analysis commands do (not only whether they are enabled).
#include <gtest/gtest.h>
#include "tests/ui/frame/FrameTestUtil.h"
#include "app/CApp.h"
#include "engine/computer/CLocalComputer.h"
#include "TestUtil.h"
#include <algorithm>
#include <vector>

using namespace frame_test;
using namespace explore_test;

namespace
{
class CMainFrameEdgeTest : public CMainFrameTest
{
protected:
    // The frame sized so that its client area is that high, then its panes laid out again.
    void SetClientHeight(int height)
    {
        RECT window, client;
        ::GetWindowRect(Frame->m_hWnd, &window);
        ::GetClientRect(Frame->m_hWnd, &client);
        int frameHeight = (window.bottom - window.top) - (client.bottom - client.top);
        ::SetWindowPos(Frame->m_hWnd, nullptr, 0, 0, window.right - window.left, height + frameHeight,
                       SWP_NOMOVE | SWP_NOZORDER);
        PumpIdle();
        ::SendMessageW(Frame->m_hWnd, WM_LAYOUT_PANES, 0, 0);
        PumpIdle();
    }
    // The node's state image: 1 not checked, 2 checked, 3 partly checked (0: none yet).
    int CheckImage(HTREEITEM node) const
    {
        return (int)((TreeView_GetItemState(TreeWindow(), node, TVIS_STATEIMAGEMASK) & TVIS_STATEIMAGEMASK) >> 12);
    }
};

// A 16 x 16 icon of one colour over a mask whose left half is transparent.
HICON OneColourIcon(COLORREF colour)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = 16;
    info.bmiHeader.biHeight = 16;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP colourBitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!colourBitmap)
        return nullptr;
    DWORD pixel = (DWORD)GetBValue(colour) | ((DWORD)GetGValue(colour) << 8) | ((DWORD)GetRValue(colour) << 16);
    for (int i = 0; i < 16 * 16; ++i)
        ((DWORD*)bits)[i] = pixel;
    BYTE maskBits[16 * 2];
    for (int row = 0; row < 16; ++row)
    {
        maskBits[row * 2] = 0xFF;  // left half: transparent
        maskBits[row * 2 + 1] = 0x00;
    }
    HBITMAP mask = ::CreateBitmap(16, 16, 1, 1, maskBits);
    ICONINFO icon = {TRUE, 8, 8, mask, colourBitmap};
    HICON made = ::CreateIconIndirect(&icon);
    ::DeleteObject(mask);
    ::DeleteObject(colourBitmap);
    return made;
}

// The icon's colour pixels as 0x00RRGGBB, and its mask's bytes.
bool IconPixels(HICON icon, std::vector<DWORD>& colours, std::vector<BYTE>& mask)
{
    ICONINFO info = {};
    if (!::GetIconInfo(icon, &info))
        return false;
    BITMAPINFO header = {};
    header.bmiHeader.biSize = sizeof(header.bmiHeader);
    header.bmiHeader.biWidth = 16;
    header.bmiHeader.biHeight = 16;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    colours.assign(16 * 16, 0);
    HDC dc = ::GetDC(nullptr);
    bool read = info.hbmColor && ::GetDIBits(dc, info.hbmColor, 0, 16, colours.data(), &header, DIB_RGB_COLORS) == 16;
    ::ReleaseDC(nullptr, dc);
    mask.assign(16 * 2, 0);
    read = read && info.hbmMask && ::GetBitmapBits(info.hbmMask, (LONG)mask.size(), mask.data()) > 0;
    if (info.hbmColor)
        ::DeleteObject(info.hbmColor);
    if (info.hbmMask)
        ::DeleteObject(info.hbmMask);
    for (DWORD& c : colours)
        c &= 0x00FFFFFF;
    return read;
}
}

TEST_F(CMainFrameEdgeTest, EachModeSplitsAFrameOf600PixelsAtItsOwnPosition)
{
    const struct
    {
        int Mode;
        int Position;
        bool Legend;
    } cases[] = {
        {ID_MODE_EXPLORER_LEGEND, 400, true},
        {ID_MODE_EXPLORER, 200, false},
        {ID_MODE_EXPLORER2, 200, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Mode);
        CreateFrame(c.Mode);
        SetClientHeight(600);
        RECT client;
        ::GetClientRect(Frame->m_hWnd, &client);
        ASSERT_EQ(600, client.bottom - client.top);
        EXPECT_EQ(c.Position, Frame->OuterSplitter.GetSplitterPos());
        EXPECT_EQ(c.Legend, ::IsWindowVisible(Frame->Legend.m_hWnd) != FALSE);
        EXPECT_EQ(!c.Legend, ::IsWindowVisible(Frame->DataViewer.m_hWnd) != FALSE);
    }
}

TEST(CMainFrameGreyIcon, GreysAreWeightedBlackStaysBlackAndTheMaskIsTheSources)
{
    const struct
    {
        COLORREF Colour;
        DWORD Grey;
    } cases[] = {
        {RGB(0, 0, 0), 0x000000},
        {RGB(100, 150, 200), 0x8C8C8C},  // 29.9 + 88.05 + 22.8 = 140.75, truncated
        {RGB(255, 255, 255), 0xFFFFFF},  // the weights add up to one
        {RGB(0, 0, 1), 0x000000},        // not black, but its grey truncates to 0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << std::hex << c.Colour);
        HICON source = OneColourIcon(c.Colour);
        ASSERT_TRUE(source != nullptr);
        HICON grey = CMainFrame::MakeGrayIcon(source);
        ASSERT_TRUE(grey != nullptr);
        std::vector<DWORD> sourceColours, greyColours;
        std::vector<BYTE> sourceMask, greyMask;
        ASSERT_TRUE(IconPixels(source, sourceColours, sourceMask));
        ASSERT_TRUE(IconPixels(grey, greyColours, greyMask));
        EXPECT_EQ(sourceMask, greyMask);
        for (DWORD pixel : greyColours)
            ASSERT_EQ(c.Grey, pixel);
        ::DestroyIcon(grey);
        ICONINFO info = {};
        EXPECT_TRUE(::GetIconInfo(source, &info)) << "the source icon is left to its owner";
        ::DeleteObject(info.hbmColor);
        ::DeleteObject(info.hbmMask);
        ::DestroyIcon(source);
    }
    EXPECT_EQ(nullptr, CMainFrame::MakeGrayIcon(nullptr));
}

TEST_F(CMainFrameEdgeTest, UncheckingUnderAnUncheckedParentLowersEveryAncestorByOne)
{
    CreateFrame();
    HTREEITEM sub = Node(L"Test disk 0/C: (SYSTEM)/Filesystem/docs/sub");
    HTREEITEM photos = Node(L"Test disk 0/C: (SYSTEM)/Filesystem/photos");
    HTREEITEM docs = Node(L"Test disk 0/C: (SYSTEM)/Filesystem/docs");
    HTREEITEM root = Node(L"Test disk 0/C: (SYSTEM)/Filesystem");
    HTREEITEM drive = Node(L"Test disk 0/C: (SYSTEM)");
    ASSERT_TRUE(sub && photos && docs && root && drive);
    Frame->ToggleCheck(sub);
    Frame->ToggleCheck(photos);
    EXPECT_EQ(2, CheckImage(sub));
    EXPECT_EQ(1, Frame->GetCheckedCount(docs));
    EXPECT_EQ(2, Frame->GetCheckedCount(root));
    EXPECT_EQ(2, Frame->GetCheckedCount(drive));
    EXPECT_EQ(3, CheckImage(root));

    Frame->ToggleCheck(sub);
    EXPECT_EQ(1, CheckImage(sub));
    EXPECT_FALSE(Sub->Flags & FIF_CHECKED);
    EXPECT_EQ(0, Frame->GetCheckedCount(docs));
    EXPECT_EQ(1, CheckImage(docs)) << "an ancestor reaching 0 is not checked";
    EXPECT_EQ(1, Frame->GetCheckedCount(root));
    EXPECT_EQ(3, CheckImage(root)) << "the others stay partly checked";
    EXPECT_EQ(1, Frame->GetCheckedCount(drive));
    EXPECT_EQ(3, CheckImage(drive));
    Frame->ToggleCheck(nullptr);  // nothing happens for no node
    EXPECT_EQ(1, Frame->GetCheckedCount(root));
}

TEST_F(CMainFrameEdgeTest, UncheckingUnderACheckedParentUnchecksItAndCountsTheChildrenStillChecked)
{
    CreateFrame();
    HTREEITEM root = Node(L"Test disk 0/C: (SYSTEM)/Filesystem");
    HTREEITEM docs = Node(L"Test disk 0/C: (SYSTEM)/Filesystem/docs");
    HTREEITEM drive = Node(L"Test disk 0/C: (SYSTEM)");
    ASSERT_TRUE(root && docs && drive);
    // Checking the root checks its direct children: docs, photos, trash.
    Frame->ToggleCheck(root);
    EXPECT_EQ(2, CheckImage(docs));
    EXPECT_TRUE(Docs->Flags & FIF_CHECKED);
    EXPECT_EQ(0, Frame->GetCheckedCount(root));
    EXPECT_EQ(1, Frame->GetCheckedCount(drive));

    Frame->ToggleCheck(docs);
    EXPECT_EQ(1, CheckImage(docs));
    EXPECT_FALSE(Docs->Flags & FIF_CHECKED);
    EXPECT_FALSE(Sub->Flags & FIF_CHECKED) << "its children go with it";
    EXPECT_EQ(2, Frame->GetCheckedCount(root)) << "photos and trash are still checked";
    EXPECT_EQ(3, CheckImage(root));
    EXPECT_EQ(2, Frame->GetCheckedCount(drive)) << "1 - 1 + 2";
    EXPECT_EQ(3, CheckImage(drive));
}

// The progress bar is a marquee for a FAT walk only: a walk stopped before its scan leaves no marquee to the next
// drive's pass, which shows its percent.
TEST_F(CMainFrameEdgeTest, TheProgressBarIsAMarqueeOnlyWhileAFatWalkRuns)
{
    CreateFrame();
    auto open = [&](const wchar_t* fixture) {
        std::wstring path = FixturePath(fixture);
        EXPECT_TRUE(FileExists(path)) << "fixture missing";
        CVolume* volume = Test->AddImage(path.c_str());
        EXPECT_TRUE(volume->OpenDrive());
        volume->QueryImage();
        volume->Analyse_Boot();
        return volume;
    };
    CVolume* fat = open(L"fat_images/fat16_4k.img");
    CVolume* ntfs = open(L"ntfs_images/ntfs_c4096.img");
    auto marquee = [&] { return (Frame->Progress.GetStyle() & PBS_MARQUEE) != 0; };
    const struct
    {
        UINT Message;
        CVolume* Volume;
        bool Marquee;
    } steps[] = {
        {WM_FS_ANALYSIS_STARTED, fat, true},
        {WM_FS_ANALYSIS_DONE, nullptr, false},  // stopped before its scan
        {WM_FS_ANALYSIS_STARTED, ntfs, false},
        {WM_FS_ANALYSIS_DONE, nullptr, false},
        {WM_FS_ANALYSIS_STARTED, fat, true},
        {WM_FS_ANALYSIS_STARTED, ntfs, false},  // no notice of the first pass's end
    };
    for (const auto& step : steps)
    {
        ::SendMessageW(Frame->m_hWnd, step.Message, (WPARAM)step.Volume, 0);
        EXPECT_EQ(step.Marquee, marquee()) << step.Message << " " << (step.Volume == fat ? "FAT" : "NTFS");
    }
    PumpIdle();
}

TEST_F(CMainFrameEdgeTest, StopAnalyzingStopsTheCurrentDrivesPassAndTheScanAfterIt)
{
    CreateFrame();
    Select(Node(L"Test disk 0/C: (SYSTEM)"));
    SetDefaultMessageBoxAnswer(IDYES);
    System->Status = VOL_STATUS_FS_ANALYSIS;
    g_pApp->Settings.ScanSectorsAfterAnalysis = 1;
    ASSERT_TRUE(Enabled(ID_STOP_ANALYZING));
    Command(ID_STOP_ANALYZING);
    EXPECT_EQ(VOL_STATUS_READY, System->Status);
    EXPECT_EQ(0, g_pApp->Settings.ScanSectorsAfterAnalysis);
}

TEST_F(CMainFrameEdgeTest, StartAnalyzingRunsThePassesOfTheSelectedDrive)
{
    CreateFrame();
    Select(Node(L"Test disk 0/C: (SYSTEM)"));
    g_pApp->Settings.ScanSectorsAfterAnalysis = 0;
    // One drive's passes only: no queued drive follows.
    g_pApp->Settings.AnalyseQueuedVolumes = 0;
    ASSERT_TRUE(Enabled(ID_START_ANALYZING));
    Command(ID_START_ANALYZING);
    EXPECT_EQ(1, g_pApp->Settings.ScanSectorsAfterAnalysis) << "the sector scan follows the walk";
    const std::vector<CVolume*> queue = Test->Computer->GetQueue();
    EXPECT_TRUE(std::find(queue.begin(), queue.end(), System) != queue.end()) << "the drive is queued";
    // This hand-made drive has no device: its passes end at once.
    EXPECT_TRUE(PumpUntil([&] { return !IsThreadRunning(System->WorkThread) && !System->IsSectorScanBusy(); },
                          "the passes' end"));
}

TEST_F(CMainFrameEdgeTest, SearchLostDrivesScansTheSelectedDisk)
{
    CreateFrame();
    Select(Node(L"Test disk 0"));
    ASSERT_EQ(Disk, Test->Computer->SelectedVolume);
    ASSERT_TRUE(Enabled(ID_SEARCH_LOST_DRIVES));
    Command(ID_SEARCH_LOST_DRIVES);
    EXPECT_TRUE(Disk->SectorScan != nullptr) << "the scan for lost partitions ran on the disk";
    EXPECT_TRUE(PumpUntil([&] { return !Disk->IsSectorScanBusy(); }, "the scan's end"));
}

TEST_F(CMainFrameEdgeTest, RescanDrivesListsTheDrivesAgainAndRefillsTheTree)
{
    CreateFrame();
    ASSERT_TRUE(Node(L"Test disk 0") != nullptr);
    ASSERT_TRUE(Enabled(ID_RESCAN_DRIVES));
    Command(ID_RESCAN_DRIVES);
    // The machine's own drives replace the hand-made disk once the rebuild, which the window does not wait
    // for, is done; an opened image is no device and stays.
    EXPECT_TRUE(PumpUntil([&] { return Node(L"Test disk 0") == nullptr; }, "the tree refilled after the rebuild"));
    EXPECT_TRUE(Node(L"card.dsk") != nullptr);
    HTREEITEM computer = Node(L"");
    int nodes = 0;
    for (HTREEITEM n = TreeView_GetChild(TreeWindow(), computer); n; n = TreeView_GetNextSibling(TreeWindow(), n))
        ++nodes;
    EXPECT_GE(nodes, 2) << "at least one drive of the machine beside the image";
}
