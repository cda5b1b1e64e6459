// The explorer frame over broken disks: FAT12/16/32 and NTFS fixture images with random writes over their
// metadata (fixed seeds) are analysed and explored as a user would, every folder of the tree expanded, every
// folder's list filled, each file's information dialog and data viewer opened. Nothing may crash, hang or wait
// without bound, and every name is shown safely. VANTRELL_EXPLORE_RUNS sets how many images (bench/ runs 300).
#include <gtest/gtest.h>
#include "tests/TestUtil.h"
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "tests/ui/frame/FrameTestUtil.h"
#include "ui/controls/ShownName.h"
#include "app/CApp.h"
#include "ui/dialogs/CFileInformationViewDlg.h"

#include <algorithm>

#include <deque>
#include <stdlib.h>
#include <string.h>

using namespace frame_test;
using namespace explore_test;
using namespace dialogtest;

namespace
{
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; i--)
        v = (v << 8) | (at + i < b.size() ? b[at + i] : 0);
    return v;
}

// Random writes over a region: end marks, zeros, attribute bits, deleted marks, and the UTF-16 units of hostile
// names (a right-to-left override, lone surrogates, control characters) at even places.
void Scramble(std::vector<uint8_t>& image, CFixedRandom& r, uint64_t start, uint64_t length, int count)
{
    if (length == 0 || start >= image.size())
        return;
    static const uint16_t kUnits[] = {0x202E, 0xD800, 0xDC00, 0x0001, 0x001B, 0x200F, 0x2066, 0x0000};
    for (int i = 0; i < count; i++)
    {
        uint64_t at = start + r.Below((uint32_t)(length > 0xFFFFFFFFu ? 0xFFFFFFFFu : length));
        if (at + 1 >= image.size())
            continue;
        switch (r.Below(7))
        {
        case 0:
            image[(size_t)at] = 0xFF;
            break;
        case 1:
            image[(size_t)at] = 0;
            break;
        case 2:
            image[(size_t)at] = (uint8_t)(0x0F + (r.Below(2) << 4));
            break;
        case 3:
            image[(size_t)at] = 0xE5;
            break;
        case 4:
        {
            uint16_t unit = kUnits[r.Below(8)];
            at &= ~(uint64_t)1;
            image[(size_t)at] = (uint8_t)unit;
            image[(size_t)at + 1] = (uint8_t)(unit >> 8);
            break;
        }
        default:
            image[(size_t)at] = (uint8_t)r.Next();
            break;
        }
    }
}

// Where a file system keeps what says what is where: the boot sector, the FATs and the first folders, or the
// first records of the MFT.
void MutateMetadata(std::vector<uint8_t>& image, bool ntfs, uint32_t seed)
{
    CFixedRandom r(seed);
    uint32_t sectorBytes = Le(image, 11, 2) ? Le(image, 11, 2) : 512;
    uint32_t clusterBytes = sectorBytes * (Le(image, 13, 1) ? Le(image, 13, 1) : 1);
    if (seed % 5 == 0)
        Scramble(image, r, 11, 80, 1 + r.Below(4));
    if (ntfs)
    {
        uint64_t mft = (uint64_t)Le(image, 0x30, 4) * clusterBytes;
        Scramble(image, r, mft, 64 * 1024, 64 + r.Below(256));
        return;
    }
    uint64_t reserved = Le(image, 14, 2), fats = Le(image, 16, 1), rootEntries = Le(image, 17, 2);
    uint64_t fatSectors = Le(image, 22, 2) ? Le(image, 22, 2) : Le(image, 36, 4);
    uint64_t fatStart = reserved * sectorBytes, fatBytes = fats * fatSectors * sectorBytes;
    uint64_t dirStart = fatStart + fatBytes;
    uint64_t dirBytes = (rootEntries * 32 + sectorBytes - 1) / sectorBytes * sectorBytes + 64ull * clusterBytes;
    if (seed % 3 != 1)
        Scramble(image, r, fatStart, fatBytes, 16 + r.Below(64));
    Scramble(image, r, dirStart, dirBytes, 32 + r.Below(160));
}

// Nothing in a shown text that is drawn unseen or turns the text around it.
bool IsShownSafely(const std::wstring& text)
{
    return ShownName(text.c_str(), text.size() + 1) == text;
}

int RunsWanted()
{
    const char* value = getenv("VANTRELL_EXPLORE_RUNS");
    int runs = value ? atoi(value) : 0;
    return runs > 0 ? runs : 6;
}
// The first image of the run (0 unless a soak goes on where an earlier one stopped).
int FirstRun()
{
    const char* value = getenv("VANTRELL_EXPLORE_FIRST");
    int first = value ? atoi(value) : 0;
    return first > 0 ? first : 0;
}

class CExploreRobustnessTest : public CMainFrameTest
{
protected:
    void SetUp() override
    {
        CMainFrameTest::SetUp();
        // The data viewer shows below the view.
        g_pApp->Settings.ShowLegend = 1;
        Fakes.Information = [this](HWND owner, CFoundItem* item, CVolume* volume) -> INT_PTR {
            return Inform(owner, item, volume);
        };
        m_RealRead = g_pfnVolumeReadFile;
    }
    void TearDown() override
    {
        EndRun();
        g_pfnVolumeReadFile = m_RealRead;
        g_pMemoryImage = nullptr;
        CMainFrameTest::TearDown();
    }

    // The real information dialog, closed once its fields are in; its name and place are shown safely.
    INT_PTR Inform(HWND owner, CFoundItem* item, CVolume* volume)
    {
        ++Informed;
        CFileInformationViewDlg dialog(item, volume);
        return RunModal([&] { return dialog.DoModal(owner); }, [&](HWND d) {
            PumpIdle();
            std::wstring name = WindowText(FindControl(d, IDC_FI_NAME));
            EXPECT_TRUE(IsShownSafely(name)) << Narrow(name);
            EXPECT_TRUE(IsShownSafely(WindowText(FindControl(d, IDC_FI_LOCATION))));
            Click(FindControl(d, IDOK));
        });
    }
    static std::wstring WindowText(HWND window)
    {
        wchar_t text[2048] = {};
        ::GetWindowTextW(window, text, 2047);
        return text;
    }

    // The run's image analysed as the program does it, then shown in a frame with the data viewer.
    bool StartRun(const std::wstring& fixture)
    {
        Test.reset(new CTestComputer());
        Volume = Test->AddImage(fixture.c_str());
        g_pfnVolumeReadFile = ReadFromMemoryImage;
        if (!Volume->OpenDrive())
            return false;
        Volume->QueryImage();
        Volume->Analyse_Boot();
        Volume->Status = VOL_STATUS_READY;
        if (!RunFileSystemPass(Volume))
            return false;
        Test->Computer->SelectedVolume = Volume;
        Test->Computer->CurrentVolume = Volume;
        CreateFrame(ID_MODE_EXPLORER);
        return Frame && Frame->DataViewer.IsWindowVisible();
    }
    void EndRun()
    {
        DestroyFrame();
        // No worker of the data viewer still reads the volume that goes now.
        PumpUntil([] { return CHexEditor_Pane::ReadsInFlight() == 0; }, "the data viewer's reads end");
        if (Volume)
            ForgetVolume(Volume);
        Volume = nullptr;
        Test.reset();
    }

    // Every folder of the tree below the volume, breadth first (bounded for a broken disk that loops), its list
    // filled and, for the first files of each, the data viewer and the information dialog.
    void Explore(int filesPerFolder)
    {
        CFilesTreeView& tree = Frame->View.Tree;
        std::deque<HTREEITEM> pending;
        pending.push_back(tree.FindVolumeNode(Volume));
        ASSERT_TRUE(pending.front() != nullptr);
        for (int visited = 0; !pending.empty() && visited < 300; visited++)
        {
            HTREEITEM node = pending.front();
            pending.pop_front();
            std::wstring text = NodeText(TreeWindow(), node);
            EXPECT_TRUE(IsShownSafely(text)) << Narrow(text);
            Select(node);
            ASSERT_TRUE(PumpUntil([&] { return Frame->View.List.Busy == 0; }, "the folder's list is filled"));
            PumpIdle();
            ExploreList(filesPerFolder);
            ::SendMessageW(TreeWindow(), TVM_EXPAND, TVE_EXPAND, (LPARAM)node);
            PumpIdle();
            for (HTREEITEM child : ChildNodes(TreeWindow(), node))
                pending.push_back(child);
        }
    }
    void ExploreList(int filesPerFolder)
    {
        HWND list = ListWindow();
        int rows = RowCount(list), files = 0;
        for (int row = 0; row < rows && row < 400; row++)
        {
            // Every column: the type is named by the extension as the disk wrote it.
            int columns = (int)::SendMessageW(ListView_GetHeader(list), HDM_GETITEMCOUNT, 0, 0);
            for (int column = 0; column < columns; column++)
            {
                std::wstring text = CellText(list, row, column);
                EXPECT_TRUE(IsShownSafely(text)) << Narrow(text) << " in column " << column;
            }
            CFoundItem* item = Frame->View.List.GetItemAt(row);
            if (!item || (item->Flags & (FIF_FOLDER | FIF_VOLUME)) || files >= filesPerFolder)
                continue;
            ++files;
            SelectRows(list, {row});
            // The frame's 250 ms poll hands the selection to the data viewer.
            ::SendMessageW(Frame->m_hWnd, WM_TIMER, CMainFrame::ProgressTimer, 0);
            ::SendMessageW(Frame->m_hWnd, WM_COMMAND, MAKEWPARAM(ID_INFORMATION, 0), 0);
            CHexEditor_Pane& viewer = Frame->DataViewer.HexEditor;
            ASSERT_TRUE(PumpUntil([&] { return !viewer.IsReading(); }, "the data viewer's read ends"));
            EXPECT_TRUE(IsShownSafely(viewer.GetTitle())) << Narrow(viewer.GetTitle());
            ++Viewed;
        }
    }

    CVolume* Volume = nullptr;
    int Informed = 0;
    int Viewed = 0;

private:
    BOOL(WINAPI* m_RealRead)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED) = nullptr;
};
}

TEST_F(CExploreRobustnessTest, MutatedImagesAreExploredWithoutCrashHangOrUnsafeNames)
{
    const struct
    {
        const wchar_t* Fixture;
        bool Ntfs;
    } images[] = {
        {L"fat_images/fat12_512.img", false}, {L"fat_images/fat16_4k.img", false},
        {L"fat_images/fat32_512.img", false}, {L"ntfs_images/ntfs_c4096.img", true},
        {L"fat_images/fat12_4k.img", false},  {L"ntfs_images/ntfs_c512.img", true},
    };
    const int runs = RunsWanted();
    // A few files of each folder in CI; the soak run opens every one.
    const int filesPerFolder = runs > 20 ? 1000 : 2;
    std::vector<std::vector<uint8_t> > originals(sizeof(images) / sizeof(images[0]));
    int explored = 0;
    DWORD started = ::GetTickCount(), longest = 0;
    std::string longestRun;
    const int first = FirstRun();
    for (int run = first; run < runs; run++)
    {
        size_t which = (size_t)run % originals.size();
        uint32_t seed = 1 + (uint32_t)(run / originals.size());
        std::wstring path = FixturePath(images[which].Fixture);
        SCOPED_TRACE(testing::Message() << Narrow(images[which].Fixture) << " seed " << seed);
        if (originals[which].empty())
        {
            std::string bytes = ReadWholeFile(path);
            ASSERT_GT(bytes.size(), 4096u) << "fixture missing: " << Narrow(path);
            originals[which].assign(bytes.begin(), bytes.end());
        }
        DWORD runStarted = ::GetTickCount();
        std::vector<uint8_t> image = originals[which];
        MutateMetadata(image, images[which].Ntfs, seed);
        g_pMemoryImage = &image;
        if (StartRun(path))
        {
            Explore(filesPerFolder);
            ++explored;
        }
        if (run == first)
            SaveScreenshot(Frame ? Frame->m_hWnd : nullptr);
        EndRun();
        g_pfnVolumeReadFile = ReadFile;
        g_pMemoryImage = nullptr;
        // Figures for the soak run only; nothing here is held to a time.
        DWORD took = ::GetTickCount() - runStarted;
        if (took > longest)
        {
            longest = took;
            longestRun = Narrow(images[which].Fixture) + " seed " + std::to_string(seed);
        }
        if (runs > 20)
        {
            printf("image %d: %s seed %u, %lu ms\n", run + 1, Narrow(images[which].Fixture).c_str(), seed,
                   (unsigned long)took);
            fflush(stdout);
        }
        if (HasFatalFailure())
            return;
    }
    printf("explored %d of %d mutated images: %d files viewed, %d information dialogs, %lu ms; longest image %lu ms (%s)\n",
           explored, runs - first, Viewed, Informed, (unsigned long)(::GetTickCount() - started), (unsigned long)longest,
           longestRun.c_str());
    EXPECT_EQ(runs - first, explored) << "every image opens in the frame, broken or not";
    EXPECT_GT(Viewed, 0);
    EXPECT_EQ(Viewed, Informed);
}

// Names a crafted disk can hold are shown safely everywhere the frame shows a name, a 255-character name whole.
TEST_F(CExploreRobustnessTest, HostileNamesAreShownSafelyInTheTreeTheListTheViewerAndTheDialog)
{
    CreateFrame(ID_MODE_EXPLORER);
    std::wstring longName(251, L'n');
    longName += L".txt";
    const std::wstring names[] = {
        L"ctl\x0001\x001b[31mred\x007f.txt", longName, L"invoice\x202Etxt.exe", L"lone\xD800high", L"lone\xDC00low",
        L"isolate\x2066x\x2069y", L"pair\xD83D\xDE00ok.txt", L"extension.t\x202Ext",
    };
    int64_t id = 500;
    for (const std::wstring& name : names)
    {
        Test->AddFolder(System, id, 0, name.c_str());
        Test->AddFile(System, id + 1, id, name.c_str(), 10);
        id += 2;
    }
    Frame->View.RefillTree();
    PumpIdle();
    HTREEITEM root = Node(L"Test disk 0/C: (SYSTEM)/Filesystem");
    ASSERT_TRUE(root != nullptr);
    Select(root);
    ::SendMessageW(TreeWindow(), TVM_EXPAND, TVE_EXPAND, (LPARAM)root);
    PumpIdle();
    std::vector<std::wstring> shown = ChildTexts(TreeWindow(), root);
    for (const std::wstring& text : shown)
        EXPECT_TRUE(IsShownSafely(text)) << Narrow(text);
    EXPECT_NE(std::find(shown.begin(), shown.end(), longName), shown.end()) << "a 255-character name is shown whole";
    EXPECT_NE(std::find(shown.begin(), shown.end(), std::wstring(L"invoice\xFFFDtxt.exe")), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), std::wstring(L"pair\xD83D\xDE00ok.txt")), shown.end())
        << "a surrogate pair is a character, not a fault";
    for (HTREEITEM folder : ChildNodes(TreeWindow(), root))
    {
        Select(folder);
        ASSERT_TRUE(PumpUntil([&] { return Frame->View.List.Busy == 0; }, "the folder's list is filled"));
        PumpIdle();
        ExploreList(1);
    }
    EXPECT_GE(Viewed, (int)(sizeof(names) / sizeof(names[0])));
    EXPECT_TRUE(SaveScreenshot(Frame->m_hWnd));
}
