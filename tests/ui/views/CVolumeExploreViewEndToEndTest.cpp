// End to end: a FAT16 fixture image opened and analysed by the engine, shown in a hosted explore view; every
// folder of the tree and every row of the list is compared with The Sleuth Kit's listing of the image.
#include <gtest/gtest.h>
#include "tests/ui/views/ExploreTestUtil.h"
#include "TestUtil.h"
#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "engine/base/Utilities.h"

#include <map>

using namespace explore_test;

namespace
{
// One line of `fls -r -p -l`: type and inode, path, four times, size.
struct CListed
{
    std::wstring Folder;  // "" for the root, else "docs/sub1"
    std::wstring Name;
    bool Deleted;
    bool IsFolder;
    int64_t Size;
    std::wstring Created;  // crtime as the list shows it; empty for none
};

// "2024-01-01 00:00:00 (UTC)" as the list writes it; "" for the oracle's zero time.
std::wstring DateText(const std::string& field)
{
    SYSTEMTIME st = {};
    if (sscanf(field.c_str(), "%hu-%hu-%hu %hu:%hu:%hu", &st.wYear, &st.wMonth, &st.wDay, &st.wHour, &st.wMinute,
               &st.wSecond) != 6 ||
        st.wYear == 0)
        return L"";
    FILETIME ft;
    if (!::SystemTimeToFileTime(&st, &ft))
        return L"";
    wchar_t text[202];
    FileTimeToText(&ft, text);
    return text;
}

std::vector<CListed> ReadListing(const std::wstring& path)
{
    std::vector<CListed> out;
    for (const std::string& line : Split(ReadWholeFile(path), '\n'))
    {
        std::vector<std::string> f = Split(line, '\t');
        if (f.size() < 7 || (f[0].compare(0, 3, "r/r") != 0 && f[0].compare(0, 3, "d/d") != 0))
            continue;
        // The oracle's own entries and the label are no files.
        if (f[1].find("(Volume Label Entry)") != std::string::npos || f[1][0] == '$')
            continue;
        CListed l;
        std::wstring full = FromUtf8(f[1]);
        size_t slash = full.rfind(L'/');
        l.Folder = slash == std::wstring::npos ? L"" : full.substr(0, slash);
        l.Name = slash == std::wstring::npos ? full : full.substr(slash + 1);
        l.IsFolder = f[0][0] == 'd';
        l.Deleted = f[0].find('*') != std::string::npos;
        l.Size = _atoi64(f[6].c_str());
        l.Created = DateText(f[5]);
        out.push_back(l);
    }
    return out;
}

// The oracle writes "^" for each byte of a short name it cannot show.
bool SameName(const std::wstring& listed, const std::wstring& shown)
{
    if (listed.size() != shown.size())
        return false;
    for (size_t i = 0; i < listed.size(); i++)
        if (listed[i] != shown[i] && !(listed[i] == L'^' && shown[i] > 0x7F))
            return false;
    return true;
}

class CVolumeExploreViewEndToEnd : public CWindowTest
{
};

TEST_F(CVolumeExploreViewEndToEnd, AFat16ImageAnalysedByTheEngineShowsTheOraclesFoldersAndFiles)
{
    std::wstring image = FixturePath(L"fat_images/fat16_4k.img");
    ASSERT_TRUE(FileExists(image)) << "fixture missing: " << Narrow(image);
    std::vector<CListed> listed = ReadListing(FixturePath(L"fat_images/fat16_4k.fls"));
    ASSERT_GT(listed.size(), 100u);

    CSettings* settings = HostSettings();
    ASSERT_TRUE(settings != nullptr);
    LONG scan = settings->ScanSectorsAfterAnalysis;
    settings->ScanSectorsAfterAnalysis = 0;
    CVolume* volume = g_pComputer->OpenImage(image.c_str());
    ASSERT_TRUE(volume != nullptr);
    g_pComputer->StartAnalysis(volume);
    ASSERT_TRUE(PumpUntil([&] { return !g_pComputer->IsQueued(volume) && !IsThreadRunning(volume->WorkThread); },
                          "the analysis of the image"));
    settings->ScanSectorsAfterAnalysis = scan;
    EXPECT_EQ(volume, g_pComputer->CurrentVolume);

    CExploreHost host(900, 600);
    CVolumeExploreView view;
    ASSERT_TRUE(view.CreateInPlaceholder(host.Placeholder) != nullptr);
    // As the wizard's page of found files shows it: the analysed volume with its roots.
    view.ShowAnalysedVolume(1, 1);
    PumpIdle();
    HWND tree = view.Tree.m_hWnd, list = view.List.m_hWnd;
    std::vector<HTREEITEM> top = ChildNodes(tree, nullptr);
    ASSERT_EQ(1u, top.size());
    EXPECT_EQ(L"fat16_4k.img", NodeText(tree, top[0]));
    HTREEITEM root = ChildByText(tree, top[0], L"Filesystem");
    ASSERT_TRUE(root != nullptr);
    EXPECT_EQ(root, (HTREEITEM)::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)) << "the root is shown first";

    // Every folder of the listing, live and deleted, by its path.
    std::map<std::wstring, std::vector<CListed>> byFolder;
    byFolder[L""];
    for (const CListed& l : listed)
    {
        byFolder[l.Folder].push_back(l);
        if (l.IsFolder)
            byFolder[l.Folder.empty() ? l.Name : l.Folder + L"/" + l.Name];
    }
    int rowsCompared = 0;
    for (const auto& folder : byFolder)
    {
        SCOPED_TRACE("folder '" + Narrow(folder.first) + "'");
        HTREEITEM node = folder.first.empty() ? root : NodeByPath(tree, root, folder.first);
        ASSERT_TRUE(node != nullptr) << "the tree shows the folder";
        ::SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)node);
        PumpIdle();
        // Its sub-folders in the tree, its files and folders in the list.
        std::vector<std::wstring> subfolders;
        for (const CListed& l : folder.second)
            if (l.IsFolder)
                subfolders.push_back(l.Name);
        ::SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)node);
        PumpIdle();
        std::vector<std::wstring> shownFolders = ChildTexts(tree, node);
        std::sort(subfolders.begin(), subfolders.end());
        std::sort(shownFolders.begin(), shownFolders.end());
        EXPECT_EQ(subfolders, shownFolders);

        ASSERT_EQ((int)folder.second.size(), RowCount(list));
        std::vector<bool> matched(folder.second.size(), false);
        for (int row = 0; row < RowCount(list); ++row)
        {
            std::wstring name = CellText(list, row, 0);
            int image = RowImage(list, row);
            bool deleted = image == 1 || image == 6 || image == 11;
            bool isFolder = image >= 2 && image <= 9;
            size_t i = 0;
            for (; i < folder.second.size(); ++i)
            {
                const CListed& l = folder.second[i];
                if (!matched[i] && SameName(l.Name, name) && l.Deleted == deleted && l.IsFolder == isFolder)
                    break;
            }
            if (i == folder.second.size())
            {
                ADD_FAILURE() << "row not in the listing: " << Narrow(name) << (deleted ? " (deleted)" : "");
                continue;
            }
            matched[i] = true;
            const CListed& l = folder.second[i];
            EXPECT_EQ(l.IsFolder ? L"" : CFilesListView::SizeText(l.Size), CellText(list, row, 1)) << Narrow(name);
            EXPECT_EQ(l.Created, CellText(list, row, 3)) << Narrow(name);
            // The type the store names for the record, through the shell as the store asks it.
            wchar_t type[260];
            volume->FoundItems->GetTypeName(view.List.GetItemAt(row), type, 260);
            EXPECT_EQ(std::wstring(type), CellText(list, row, 2)) << Narrow(name);
            ++rowsCompared;
        }
        // Folders first, then files, each by name.
        for (int row = 1; row < RowCount(list); ++row)
        {
            bool before = RowImage(list, row - 1) >= 2 && RowImage(list, row - 1) <= 9;
            bool here = RowImage(list, row) >= 2 && RowImage(list, row) <= 9;
            EXPECT_TRUE(before || !here) << "a folder after a file at row " << row;
            if (before == here)
            {
                EXPECT_LE(::lstrcmpiW(CellText(list, row - 1, 0).c_str(), CellText(list, row, 0).c_str()), 0) << row;
            }
        }
    }
    EXPECT_EQ((int)listed.size(), rowsCompared) << "every entry of the listing is a row of its folder";

    ::SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)root);
    PumpIdle();
    EXPECT_TRUE(SaveScreenshot(host.Window));
    ::DestroyWindow(view.m_hWnd);
    PumpIdle();
}
}
