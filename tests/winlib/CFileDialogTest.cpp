// The file and folder dialogs through their seams: the request that reaches the system call, and the answer
// (a path, or a cancel) that comes back to the caller.
#include <gtest/gtest.h>
#include "WinlibTestUtil.h"
#include "tests/harness/CWindowTestHarness.h"
#include "winlib/CFileDialog.h"
#include "winlib/CMenu.h"
#include <gtest/gtest-spi.h>
#include <string>

namespace
{
// Every fake dialog writes its request here and the tests read it back after DoModal. Apart from
// calls, which adds up until the struct is reset, the fields describe only the latest request, so
// a test that needs exact counts per dialog assigns a fresh Seen first.
struct Seen
{
    int calls = 0;
    bool open = false;
    HWND owner = nullptr;
    std::wstring title, defExt, fileName;
    UINT flags = 0;
    // The pointer is kept rather than the text, which lets a test check that the caller's own
    // buffer reached the call.
    const wchar_t* filter = nullptr;
} g_Seen;
const wchar_t* g_Answer = nullptr; // null: the user cancels

// Common body of the two file fakes; open records which of them was entered. It notes the request
// first and answers second, because lpstrFile serves as both input and output.
BOOL WINAPI FakeFile(LPOPENFILENAMEW ofn, bool open)
{
    ++g_Seen.calls;
    g_Seen.open = open;
    g_Seen.owner = ofn->hwndOwner;
    g_Seen.flags = ofn->Flags;
    // A std::wstring cannot be assigned from null, so a missing extension is recorded as an empty
    // one.
    g_Seen.defExt = ofn->lpstrDefExt ? ofn->lpstrDefExt : L"";
    g_Seen.filter = ofn->lpstrFilter;
    // Must be read before the answer is copied below: the buffer holds the suggested name now and
    // the chosen path afterwards.
    g_Seen.fileName = ofn->lpstrFile;
    if (!g_Answer)
        return FALSE;
    // nMaxFile counts characters with the terminator included; lstrcpynW cuts a longer answer
    // short and still terminates it.
    lstrcpynW(ofn->lpstrFile, g_Answer, (int)ofn->nMaxFile);
    return TRUE;
}
BOOL WINAPI FakeOpen(LPOPENFILENAMEW ofn) { return FakeFile(ofn, true); }
BOOL WINAPI FakeSave(LPOPENFILENAMEW ofn) { return FakeFile(ofn, false); }

// Follows the same protocol as the file fakes: FALSE leaves path untouched, TRUE means it was
// filled within chars characters.
BOOL FakeFolder(HWND owner, LPCWSTR title, UINT flags, LPWSTR path, int chars)
{
    ++g_Seen.calls;
    g_Seen.owner = owner;
    g_Seen.title = title ? title : L"";
    g_Seen.flags = flags;
    if (!g_Answer)
        return FALSE;
    lstrcpynW(path, g_Answer, chars);
    return TRUE;
}

class Seams : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Seen = Seen();
        winlib::g_pfnGetOpenFileNameW = FakeOpen;
        winlib::g_pfnGetSaveFileNameW = FakeSave;
        winlib::g_pfnBrowseForFolder = FakeFolder;
    }
    // The seams are process-wide pointers that outlive the test, so the real calls go back in for
    // whatever runs next.
    void TearDown() override
    {
        winlib::g_pfnGetOpenFileNameW = ::GetOpenFileNameW;
        winlib::g_pfnGetSaveFileNameW = ::GetSaveFileNameW;
        winlib::g_pfnBrowseForFolder = winlib::BrowseForFolder;
        g_Answer = nullptr;
    }
};
}

TEST_F(Seams, TheFolderPickerAnswersWithAPathOrACancel)
{
    HWND owner = (HWND)0x1234;
    struct Case
    {
        const wchar_t* answer;
        INT_PTR result;
        const wchar_t* path;
    } cases[] = {
        {L"Z:\\recovered", IDOK, L"Z:\\recovered"},
        {nullptr, IDCANCEL, L""},
    };
    // g_Seen is not reset between the rows, which is why the call count after the loop is 2.
    for (const Case& c : cases)
    {
        g_Answer = c.answer;
        CFolderDialog dlg(owner, L"Select New Temporary Folder");
        EXPECT_EQ(c.result, dlg.DoModal());
        // After a cancel the path must be an empty string, not null: EXPECT_STREQ tells the two
        // apart.
        EXPECT_STREQ(c.path, dlg.GetFolderPath());
        EXPECT_EQ(owner, g_Seen.owner);
        EXPECT_EQ(L"Select New Temporary Folder", g_Seen.title);
        EXPECT_EQ((UINT)BIF_RETURNONLYFSDIRS, g_Seen.flags);
    }
    EXPECT_EQ(2, g_Seen.calls);
}

TEST_F(Seams, FileDialogsAskTheirOwnCallAndReturnTheChosenPath)
{
    // Label and pattern pairs, each closed by a null. The literal's implicit terminator adds the
    // second null in a row that ends the whole list.
    static const wchar_t filter[] = L"Drive Image Files (*.dsk)\0*.dsk\0All Files (*.*)\0*.*\0";
    struct Case
    {
        BOOL open;
        DWORD flags;
        const wchar_t* answer;
        INT_PTR result;
    } cases[] = {
        {TRUE, OFN_FILEMUSTEXIST | OFN_ENABLESIZING, L"Z:\\images\\card.dsk", IDOK},
        {FALSE, OFN_OVERWRITEPROMPT | OFN_ENABLESIZING, L"Z:\\images\\new.dsk", IDOK},
        {TRUE, OFN_FILEMUSTEXIST, nullptr, IDCANCEL},
    };
    for (const Case& c : cases)
    {
        g_Seen = Seen();
        g_Answer = c.answer;
        CFileDialog dlg(c.open, L"dsk", L"Image from drive E", c.flags, filter);
        EXPECT_EQ(c.result, dlg.DoModal(nullptr));
        EXPECT_EQ(1, g_Seen.calls);
        EXPECT_EQ(c.open != FALSE, g_Seen.open);
        // The explorer-style dialog, with the caller's flags, extension, filter and suggested name.
        EXPECT_EQ(c.flags | OFN_EXPLORER, g_Seen.flags);
        EXPECT_EQ(L"dsk", g_Seen.defExt);
        // Compares addresses, not characters, so a copied filter would fail here.
        EXPECT_EQ(filter, g_Seen.filter);
        EXPECT_EQ(L"Image from drive E", g_Seen.fileName);
        // The fake returns before writing when it cancels, so the suggested name is still in the
        // buffer for the last row.
        EXPECT_STREQ(c.answer ? c.answer : L"Image from drive E", dlg.m_szFileName);
    }
}

// The window harness answers the same seams for every window test.
class HarnessSeams : public CWindowTest
{
};

TEST_F(HarnessSeams, DialogsTakeQueuedAnswersAndUnexpectedOnesFail)
{
    // Folder and file dialogs draw on one queue in the order they are shown: the first answer goes
    // to folder, the empty one makes the second picker cancel, and the third goes to the file
    // dialog.
    QueueDialogAnswer(L"Z:\\target");
    QueueDialogAnswer(L"");
    QueueDialogAnswer(L"Z:\\images\\card.dsk");
    CFolderDialog folder(nullptr, L"Choose");
    EXPECT_EQ(IDOK, folder.DoModal());
    EXPECT_STREQ(L"Z:\\target", folder.GetFolderPath());
    CFolderDialog cancelled;
    EXPECT_EQ(IDCANCEL, cancelled.DoModal());
    CFileDialog open(TRUE, L"dsk", nullptr, OFN_FILEMUSTEXIST);
    EXPECT_EQ(IDOK, open.DoModal(nullptr));
    EXPECT_STREQ(L"Z:\\images\\card.dsk", open.m_szFileName);
    // The cancelled picker is recorded too, hence two entries.
    ASSERT_EQ(2u, FolderDialogs.size());
    EXPECT_EQ(L"Choose", FolderDialogs[0].Title);
    ASSERT_EQ(1u, FileDialogs.size());
    EXPECT_TRUE(FileDialogs[0].Open);
    EXPECT_EQ(L"dsk", FileDialogs[0].DefaultExt);

    // All three answers are used up by now. The harness reports a failure, which the macro below
    // expects, and DoModal still has to return IDCANCEL: a mismatch would add a second failure,
    // and the macro accepts exactly one.
    CFileDialog save(FALSE);
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(IDCANCEL, save.DoModal(nullptr)), "file save dialog nobody expected");
}

TEST_F(HarnessSeams, PopupMenusChooseAQueuedCommand)
{
    CTestHost host;
    ASSERT_TRUE(host.CreateHost() != nullptr);
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    ::AppendMenuW(menu, MF_STRING, 32804, L"Check All");
    // Two choices are queued for three menus, so the third call finds none.
    QueuePopupMenuChoice(32804);
    QueuePopupMenuChoice(32804);
    EXPECT_TRUE(menu.TrackPopupMenu(TPM_RIGHTBUTTON, 10, 20, host.m_hWnd));
    // Without TPM_RETURNCMD the choice travels as a command message, so the queue is pumped before
    // looking at what the host saw. With the flag, as below, the id is the return value itself.
    PumpIdle();
    EXPECT_EQ((std::vector<std::wstring>{L"command 32804/0"}), host.Seen);
    EXPECT_EQ(32804, menu.TrackPopupMenu(TPM_RETURNCMD, 0, 0, host.m_hWnd));
    EXPECT_FALSE(menu.TrackPopupMenu(TPM_RETURNCMD, 0, 0, host.m_hWnd)) << "nothing queued: closed with none";
    ASSERT_EQ(3u, PopupMenus.size());
    EXPECT_EQ((HMENU)menu, PopupMenus[0].Menu);
    EXPECT_EQ(20, PopupMenus[0].At.y);
}
