// End to end under Xvfb: the nine-step wizard walked over a FAT16 fixture image with the program's own recovery
// dialogs, the found "Filesystem" folder recovered on the first view page; every live file of The Sleuth Kit's
// listing of the image is then in the target folder at its path, byte for byte.
#include <gtest/gtest.h>
#include "tests/ui/views/ExploreTestUtil.h"
#include "tests/ui/wizards/NineStepTestUtil.h"
#include "ui/views/CExploreDialogs.h"
#include "engine/base/CLog.h"
#include <map>

using namespace dialogtest;
using namespace ninestep_test;

namespace
{
// A path as both sides can spell it: lower case, '/' between folders, anything but printable ASCII as '?' (the
// oracle and the engine decode the names' other bytes differently).
std::wstring Comparable(const std::wstring& path)
{
    std::wstring out;
    for (wchar_t c : path)
    {
        if (c == L'\\')
            c = L'/';
        out += (c >= 32 && c < 127 && c != L'^') ? (wchar_t)towlower(c) : L'?';
    }
    return out;
}

class CNineStepEndToEnd : public CNineStepTest
{
protected:
    void TearDown() override
    {
        ExploreDialogs() = CExploreDialogs();
        CNineStepTest::TearDown();
    }
};

TEST_F(CNineStepEndToEnd, TheWizardRecoversTheImagesLiveFilesIdenticalToTheSource)
{
    const wchar_t fixture[] = L"fat_images/fat16_4k.img";
    std::wstring listing = FixturePath(L"fat_images/fat16_4k.fls");
    std::wstring contents = FixturePath(L"fat_images/fat16_4k.icat") + L"\\";
    ASSERT_TRUE(FileExists(listing)) << "fixture missing: fat_images/fat16_4k.fls";
    // The image is the drive of a letter of its own, as a card reader's would be: the target folder, on Z:, is
    // then on another drive than the source, as the recovery dialog demands.
    std::wstring fixtures = EnvironmentValue(L"VANTRELL_FIXTURES");
    ASSERT_FALSE(fixtures.empty()) << "VANTRELL_FIXTURES is not set";
    ASSERT_TRUE(FileExists(FixturePath(fixture))) << "fixture missing: fat_images/fat16_4k.img";
    char letter = CMappedLetter::FreeLetter();
    ASSERT_NE(0, letter);
    CMappedLetter mapped(letter, fixtures + L"/fat_images", fixtures + L"/fat_images/fat16_4k.img");
    ASSERT_TRUE(mapped.Ok()) << "could not link the letter in the Wine prefix";
    ASSERT_TRUE(mapped.WaitUntilOpens()) << "the mapped letter does not open";
    ASSERT_TRUE(OpenLetter(letter));
    size_t firstLogLine = g_pLog ? g_pLog->GetCount() : 0;
    RegisterProgramDialogs(ExploreDialogs());
    CreateSheet();

    // Welcome, drive, file types, scan mode, options (the target folder typed), the file-system pass.
    Next();
    g_pComputer->SelectedVolume = Image;
    ASSERT_TRUE(PumpUntil([&] { return ButtonEnabled(winlib::kSheetNextButton); }, "Next for the image"));
    Next();
    Next();
    Next();
    ASSERT_EQ(CWizardMode_Main::PageOptions, Page());
    ASSERT_TRUE(WalkToFileSystemPass());
    ASSERT_TRUE(WaitForPage(CWizardMode_Main::PageViewFileSystem, "the file-system pass's end"));

    // The found "Filesystem" folder chosen in the view's tree, then Recover with the program's dialogs.
    CVolumeExploreView& view = Wizard->Step6.View;
    HWND tree = view.Tree.m_hWnd;
    HTREEITEM root = TreeView_GetRoot(tree);
    HTREEITEM folder = explore_test::ChildByText(tree, root, L"Filesystem");
    ASSERT_TRUE(folder != nullptr) << "no Filesystem node under " << explore_test::Narrow(explore_test::NodeText(tree, root));
    TreeView_SelectItem(tree, folder);
    ASSERT_TRUE(harness::GiveFocus(tree));
    PumpIdle();
    // The button posts the command to the view; only that command is run here, so the recovery's start that the
    // dialog posts waits for the next modal run.
    RunModal([&] {
                 HWND page = PageWindow(CWizardMode_Main::PageViewFileSystem);
                 HWND button = FindControl(page, viewstep::IDC_RECOVER);
                 ::SendMessageW(page, WM_COMMAND, MAKEWPARAM(viewstep::IDC_RECOVER, BN_CLICKED), (LPARAM)button);
                 MSG msg;
                 while (::PeekMessageW(&msg, view.m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE))
                     ::DispatchMessageW(&msg);
                 return (INT_PTR)0;
             },
             [&](HWND d) {
                 EXPECT_EQ(Target->Path, Text(FindControl(d, IDC_TARGET_FOLDER)));
                 EXPECT_TRUE(SaveScreenshot(d, "recover"));
                 // OK without pumping: the start it posts must not open the progress inside this dialog's loop.
                 ::SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)FindControl(d, IDOK));
             });
    EXPECT_TRUE(Wizard->Step6.RecoverRequested);
    for (const auto& box : MessageBoxes)
        ADD_FAILURE() << "message box: " << Utf8(box.Text);
    ASSERT_TRUE(MessageBoxes.empty());
    // The dialog's start of the recovery goes through the sheet to this page's view, which shows the progress.
    RunModal([&] { PumpIdle(); return (INT_PTR)0; },
             [&](HWND d) {
                 ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(FindControl(d, IDOK)) != FALSE; },
                                       "the recovery's end in its progress dialog"));
                 EXPECT_TRUE(SaveScreenshot(d, "progress"));
                 ::SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)FindControl(d, IDOK));
             });
    ASSERT_TRUE(PumpUntil([&] { return !IsThreadRunning(g_pComputer->Recovery.Thread); }, "the recovery's thread"));
    EXPECT_GT(g_pComputer->Recovery.Recovered, 10);

    // Nothing more to ask: files were recovered. On through the sector scan to the summary.
    Next();
    ASSERT_TRUE(WaitForPage(CWizardMode_Main::PageViewSectors, "the sector scan's end"));
    if (Image->ScanFilesFound != 0)
        QueueMessageBoxAnswer(IDYES);
    Next();
    ASSERT_EQ(CWizardMode_Main::PageFinish, Page());
    EXPECT_EQ(std::to_wstring(g_pComputer->Recovery.Recovered),
              Text(FindControl(PageWindow(CWizardMode_Main::PageFinish), IDC_WIZ_FINISH_RECOVERED)));
    EXPECT_TRUE(SaveScreenshot(Sheet(), "finish"));

    std::map<std::wstring, std::wstring> recovered;
    for (const std::wstring& file : FilesBelow(Target->Path))
        recovered[Comparable(file)] = Target->Path + file;
    int compared = 0;
    for (const std::string& line : Split(ReadWholeFile(listing), '\n'))
    {
        // "r/r 4:\tREADME.TXT\t...": a live regular file (a deleted one reads "r/r * 12:").
        size_t tab = line.find('\t');
        if (line.compare(0, 4, "r/r ") != 0 || tab == std::string::npos || line[4] == '*')
            continue;
        std::string inode = line.substr(4, line.find(':') - 4);
        size_t tab2 = line.find('\t', tab + 1);
        std::wstring path = FromUtf8(line.substr(tab + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab - 1));
        if (path.find(L"(Volume Label Entry)") != std::wstring::npos || path[0] == L'$')
            continue;
        std::wstring source = contents + FromUtf8(inode);
        if (!FileExists(source))
            continue;
        std::string want = ReadWholeFile(source);
        auto got = recovered.find(Comparable(path));
        if (want.empty())
            continue;  // the recovery writes no file for an empty one
        if (got == recovered.end())
        {
            // What was written and what the program said about it, to tell a missing file from a misplaced one.
            std::string written;
            for (const auto& entry : recovered)
                written += "  " + Utf8(entry.first) + "\n";
            std::string said;
            for (size_t i = firstLogLine; g_pLog && i < g_pLog->GetCount(); i++)
                said += "  " + Utf8(g_pLog->GetLine(i)) + "\n";
            FAIL() << "not recovered: " << Utf8(path) << "\nwritten:\n" << written << "log:\n" << said;
        }
        EXPECT_TRUE(want == ReadWholeFile(got->second)) << "bytes differ: " << Utf8(path);
        compared++;
    }
    EXPECT_GE(compared, 10) << "live files compared";
}
}
