// Tests of Try to Open's last step: a copy that cannot carry the Internet zone's mark opens only when its type is
// inert, and a desktop shell that hangs refuses the open without ever holding the job or its end.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "HungDesktopShell.h"
#include "TestHost.h"
#include "recovery/CRecoveryTestUtil.h"
#include "engine/base/CLog.h"
#include "engine/base/StringIds.h"
#include "engine/device/CVolume.h"
#include "engine/recovery/CTryOpenRecovery.h"
#include "engine/recovery/UserShellOpen.h"

namespace
{
const DWORD kWatchdogMs = 60000;

TEST(TryOpenTypes, OnlyPicturesTextAudioAndVideoAreInert)
{
    const wchar_t* inert[] = {L"photo.jpg", L"PHOTO.JPEG", L"scan.png", L"a.gif", L"a.bmp", L"a.tif", L"raw.NEF",
                              L"raw.cr2", L"raw.dng", L"notes.txt", L"song.mp3", L"a.wav", L"a.flac", L"clip.mp4",
                              L"clip.MOV", L"a.avi", L"a.mkv", L"C:\\dir.doc\\photo.jpg", L"photo.jpg. "};
    const wchar_t* active[] = {
        // Documents whose programs run macros, script or remote content unless the mark holds them back.
        L"report.docx", L"book.xlsx", L"slides.pptx", L"paper.pdf", L"table.csv", L"page.xml", L"letter.odt",
        L"a.doc", L"logo.svg", L"page.html",
        // Types that run code, and names without a type.
        L"setup.exe", L"macro.docm", L"noext", L"photo.jpg.exe", L"C:\\dir.jpg\\"};
    for (const wchar_t* name : inert)
        EXPECT_TRUE(IsInertType(name)) << name;
    for (const wchar_t* name : active)
        EXPECT_FALSE(IsInertType(name)) << name;
}

// The mark's write fails as on a FAT32 or exFAT folder, which keeps no alternate streams.
DWORD NoStreams(HANDLE, const wchar_t*)
{
    return ERROR_NOT_SUPPORTED;
}

class TryOpenRightsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        disk.Reset(16 * 1024 * 1024);
        fake.Attach(&disk);
        WriteSeams::Reset();
        wcscpy(g_pTestHost->Settings.TempFolder, temp.Path().c_str());
    }
    void TearDown() override
    {
        g_pfnWriteInternetZoneMark = WriteInternetZoneMark;
        WriteSeams::Restore();
    }
    // One Try to Open of a file of this name, to its end (bounded); false when the job never ended.
    bool TryOpen(CTryOpenRecovery& open, int64_t id, const wchar_t* name)
    {
        open.Files.RemoveAll();
        open.Files.Add(disk.AddFile(id, 0, name, 512 * 8, 600));
        if (open.StartAndOpen(disk.Volume()) == INVALID_HANDLE_VALUE)
            return false;
        return ::WaitForSingleObject(open.Thread, kWatchdogMs) == WAIT_OBJECT_0;
    }

    MemoryDisk disk;
    FakeSectorReads fake;
    TempFolder temp;
    FakeDrives drives;
};

// Without the mark, its program takes the copy for a file made on this computer: Office opens it outside Protected
// View with its macros allowed. Such a copy is refused, saying why, unless its type only shows or plays what it
// holds; a marked copy of the same type opens as before. The rule holds whoever opens it (the desktop shell too).
TEST_F(TryOpenRightsTest, AnUnmarkableCopyOpensOnlyWhenItsTypeIsInert)
{
    ShellSeam shell;
    const struct
    {
        const wchar_t* Name;
        bool Marked;
        bool Opened;
    } cases[] = {
        {L"report.docx", false, false}, {L"book.xlsx", false, false}, {L"paper.pdf", false, false},
        {L"photo.jpg", false, true},    {L"notes.txt", false, true},  {L"song.mp3", false, true},
        {L"clip.mp4", false, true},     {L"raw.nef", false, true},    {L"report.docx", true, true},
    };
    const CFakeToken tokens[] = {CFakeToken::StandardUser(), CFakeToken::SplitElevated()};
    int64_t id = 5000;
    for (const CFakeToken& token : tokens)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << c.Name << (c.Marked ? " marked" : " unmarked")
                                              << (token.Elevated ? " elevated" : " user"));
            shell.SetToken(token);
            shell.Calls.clear();
            shell.DesktopCalls.clear();
            g_pfnWriteInternetZoneMark = c.Marked ? WriteInternetZoneMark : NoStreams;
            CTryOpenRecovery open;
            size_t before = g_pLog->GetCount();
            ASSERT_TRUE(TryOpen(open, id++, c.Name));
            std::vector<std::wstring> listed = open.GetTemporaryFiles();
            ASSERT_EQ(1u, listed.size()) << "the copy is kept for the exits to delete either way";
            EXPECT_EQ(c.Opened ? 1u : 0u, shell.Calls.size() + shell.DesktopCalls.size());
            std::wstring refusal = open.GetOpenRefusal();
            if (c.Opened)
            {
                EXPECT_TRUE(refusal.empty()) << refusal;
                continue;
            }
            EXPECT_EQ(FormatLangText(IDS_TRY_OPEN_REFUSED_UNMARKED, L"%s %d", listed[0].c_str(),
                                     (int)ERROR_NOT_SUPPORTED),
                      refusal);
            EXPECT_NE(std::wstring::npos, refusal.find(listed[0]));
            EXPECT_TRUE(AnyLineHasAll(LogErrorLinesSince(before), {refusal}));
        }
}

// Explorer that hangs: the job waits for it no longer than the road's time limit, refuses the open with the reason,
// and leaves the call behind; once the shell answers at last, the call finds it was given up and starts nothing.
TEST_F(TryOpenRightsTest, AHungDesktopShellRefusesTheOpenAndTheJobEnds)
{
    ShellSeam shell;
    shell.SetToken(CFakeToken::SplitElevated());
    CHungDesktopShell hung;
    CDesktopShellTimeLimit limit(200);
    CTryOpenRecovery open;
    size_t before = g_pLog->GetCount();
    ASSERT_TRUE(TryOpen(open, 6000, L"photo.jpg")) << "the job ended while Explorer still hangs";
    EXPECT_EQ(1, hung.Requests());
    EXPECT_EQ(0, hung.Ended()) << "the shell still holds the call";
    std::vector<std::wstring> listed = open.GetTemporaryFiles();
    ASSERT_EQ(1u, listed.size());
    EXPECT_EQ(FormatLangText(IDS_USER_OPEN_SHELL_HUNG, L"%s %d", listed[0].c_str(), 1), open.GetOpenRefusal());
    EXPECT_TRUE(AnyLineHasAll(LogErrorLinesSince(before), {open.GetOpenRefusal()}));
    EXPECT_TRUE(shell.Calls.empty()) << "never the program's own ShellExecuteW";
    hung.Release();
    ASSERT_TRUE(hung.WaitUntilEnded(kWatchdogMs));
    EXPECT_EQ(1, hung.FoundAbandoned()) << "the late call knows its caller has gone";
}

// A job that is cancelled (the progress dialog's Abort) or destroyed (the program's end) while Explorer hangs does
// not wait for it either, even with a time limit far beyond the test's patience; a cancel says nothing more, as a
// cancel during the copy does.
TEST_F(TryOpenRightsTest, AJobCancelledOrDestroyedWhileTheShellHangsDoesNotWaitForIt)
{
    ShellSeam shell;
    shell.SetToken(CFakeToken::SplitElevated());
    CHungDesktopShell hung(4 * kWatchdogMs);
    CDesktopShellTimeLimit limit(4 * kWatchdogMs);
    {
        CTryOpenRecovery cancelled;
        cancelled.Files.Add(disk.AddFile(6050, 0, L"photo.jpg", 512 * 8, 600));
        size_t before = g_pLog->GetCount();
        ASSERT_NE(INVALID_HANDLE_VALUE, cancelled.StartAndOpen(disk.Volume()));
        ASSERT_TRUE(hung.WaitForRequests(1, kWatchdogMs));
        cancelled.Cancel();
        EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(cancelled.Thread, kWatchdogMs)) << "the job waited on";
        EXPECT_EQ(0, hung.Ended());
        EXPECT_TRUE(cancelled.GetOpenRefusal().empty()) << cancelled.GetOpenRefusal();
        EXPECT_TRUE(LogErrorLinesSince(before).empty());
    }
    CTryOpenRecovery* open = new CTryOpenRecovery;
    open->Files.Add(disk.AddFile(6100, 0, L"photo.jpg", 512 * 8, 600));
    ASSERT_NE(INVALID_HANDLE_VALUE, open->StartAndOpen(disk.Volume()));
    ASSERT_TRUE(hung.WaitForRequests(2, kWatchdogMs));
    HANDLE gone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread end([&] {
        delete open;
        ::SetEvent(gone);
    });
    bool ended = ::WaitForSingleObject(gone, kWatchdogMs) == WAIT_OBJECT_0;
    EXPECT_EQ(0, hung.Ended()) << "the shell still held the call when the job had gone";
    hung.Release();
    end.join();
    ::CloseHandle(gone);
    EXPECT_TRUE(ended) << "the destructor waited for the hung shell";
    ASSERT_TRUE(hung.WaitUntilEnded(kWatchdogMs));
    EXPECT_EQ(2, hung.FoundAbandoned());
}

} // namespace
