// The drive-image dialog: the name it suggests and the save dialog it asks, the figures it shows, and the real
// writer's paths (a whole image, a source that will not open, a full target, the source itself as target, Cancel,
// unreadable sectors, nothing readable); only a whole image is ever opened as a drive.
#include <gtest/gtest.h>
#include "engine/base/CLanguages.h"
#include "engine/base/StringIds.h"
#include "engine/computer/CImageJob.h"
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "ui/dialogs/CVolumeImage_CreateDlg.h"

using namespace dialogtest;

namespace
{
// The name is built from the letter and the label. With a letter the label goes in brackets,
// without one the label stands alone, and with neither the name falls back to "Image". The letter
// keeps its case. Characters Windows forbids in file names become underscores, so "a/b:c" gives
// "a_b_c".
TEST(CVolumeImage_CreateDlgText, TheSuggestedNameNamesTheDriveAndItsLabelSafely)
{
    const struct
    {
        char Letter;
        const wchar_t* Label;
        const wchar_t* Name;
    } cases[] = {
        {'E', L"DATA", L"Image from drive E (DATA)"},
        {'E', L"", L"Image from drive E"},
        {'f', L"", L"Image from drive f"},
        {0, L"CARD", L"CARD"},
        {0, L"", L"Image"},
        {'G', L"a/b:c", L"Image from drive G (a_b_c)"},
    };
    for (const auto& c : cases)
    {
        CVolume volume;
        volume.DriveLetter = c.Letter;
        wcscpy(volume.Label, c.Label);
        EXPECT_EQ(c.Name, CVolumeImage_CreateDlg::SuggestedName(&volume)) << Utf8(c.Name);
    }
}

TEST(CVolumeImage_CreateDlgText, PercentAndSpeedAreComputedIn64BitsWithoutDividingByZero)
{
    // The percentage is rounded down: 50 of 99 is 50.5 and gives 50. A total of 0 gives 0 instead
    // of a division. In the last row both figures are beyond 32 bits.
    const struct
    {
        int64_t Position, Total;
        int Percent;
    } percents[] = {{3000000, 6000000, 50}, {0, 6000000, 0}, {50, 99, 50}, {7, 0, 0}, {99, 99, 100},
                    {4096LL * 1000000, 8192LL * 1000000, 50}};
    for (const auto& c : percents)
        EXPECT_EQ(c.Percent, CVolumeImage_CreateDlg::Percent(c.Position, c.Total)) << c.Position << "/" << c.Total;
    // Position counts sectors of 512 bytes, so 10,000 sectors are 5,000 KB, and in 250 ms that is
    // 20,000 KB/s. With no sectors or no time yet there is no speed to tell, and the text is
    // empty.
    const struct
    {
        int64_t Position, Milliseconds;
        const wchar_t* Text;
    } speeds[] = {{2048000, 1000000, L"1 024 KB/s"}, {0, 5000, L""}, {100, 0, L""}, {8, 1000, L"4 KB/s"},
                  {10000, 250, L"20 000 KB/s"}, {2048LL * 1000000000, 1000, L"1 024 000 000 000 KB/s"}};
    for (const auto& c : speeds)
        EXPECT_EQ(c.Text, CVolumeImage_CreateDlg::SpeedText(c.Position, c.Milliseconds)) << c.Position;
    EXPECT_EQ(std::wstring::npos, CVolumeImage_CreateDlg::ElapsedText(3725).find(L"AM")) << "24 hours";
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds. A search rather than a comparison lets the
    // text carry a leading zero.
    EXPECT_NE(std::wstring::npos, CVolumeImage_CreateDlg::ElapsedText(3725).find(L"1:02:05"));
}

// Reads of the writer that fail for chosen sectors; writes that fail after a number of chunks or wait.
int64_t g_BadFrom = -1, g_BadTo = -1;
// Put in place of the writer's read through g_pfnImageReadSectors. One bad sector fails the whole
// request, so a test that expects an exact count of bad sectors also needs the writer to narrow a
// failed read down. The bad range is half open, and with both ends at -1 no sector falls in it.
uint32_t ReadWithBadSectors(CVolume* volume, void* buffer, int64_t first, int64_t count)
{
    for (int64_t s = first; s < first + count; s++)
        if (s >= g_BadFrom && s < g_BadTo)
            return 0;
    return volume->ReadSectors(buffer, first, count);
}
// The number of writes that still succeed: 0 fails every write from then on, and a negative value
// sets no limit.
int g_WritesBeforeFull = -1;
// While this points at a job that is running, each write waits. It points into a dialog local to a
// test, so it must not outlive that test.
CImageJob* g_HeldImage = nullptr;
// Takes the place of WriteFile in the writer. It holds the write first, then applies the limit,
// then passes the call on, so a write released by Cancel still reaches the file.
BOOL WINAPI TestWrite(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD written, LPOVERLAPPED overlapped)
{
    ULONGLONG start = ::GetTickCount64();
    // The loop ends when the job's Running is no longer 1. The time limit keeps a Cancel that
    // never arrives from hanging the test run.
    while (g_HeldImage && g_HeldImage->Running == 1 && ::GetTickCount64() - start < harness::kWatchdogMs)
        ::Sleep(5);
    // Reports failure as WriteFile does, through FALSE and the last error, which the dialog is
    // then expected to carry in its Error field.
    if (g_WritesBeforeFull == 0)
    {
        *written = 0;
        ::SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    if (g_WritesBeforeFull > 0)
        g_WritesBeforeFull--;
    return ::WriteFile(file, buffer, bytes, written, overlapped);
}

// Gives each test a small image file posing as drive E with the label DATA, and a target path in
// the same temporary folder. Tests swap the writer's read and write functions through globals,
// which TearDown puts back.
class CVolumeImageDialogTest : public CWindowTest
{
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        m_Temp.reset(new CTempFolder(L"vantrell_image_dialog"));
        // 10,000 sectors of fixed pseudo-random bytes: a sector copied to the wrong place shows.
        m_SourcePath = m_Temp->Path + L"source.img";
        std::string bytes(10000 * 512, '\0');
        // A fixed seed gives the same bytes on every run. The unsigned product wraps at 32 bits,
        // and the byte comes from bits 16 to 23 because the low bits of such a generator repeat
        // after a short period.
        uint32_t x = 12345;
        for (char& b : bytes)
        {
            x = x * 1103515245u + 12345u;
            b = (char)(x >> 16);
        }
        HANDLE h = ::CreateFileW(m_SourcePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD done = 0;
        ::WriteFile(h, bytes.data(), (DWORD)bytes.size(), &done, nullptr);
        ::CloseHandle(h);
        m_Source.Kind = VOL_IMAGE;
        m_Source.DriveType = 7;
        m_Source.DriveLetter = 'E';
        wcscpy(m_Source.Label, L"DATA");
        wcscpy(m_Source.DevicePath, m_SourcePath.c_str());
        // The source is opened only to be queried and is closed again, so a test starts with a
        // UseCount of 0 and can see whether the dialog left it open.
        ASSERT_TRUE(m_Source.OpenDrive());
        m_Source.QueryImage();
        m_Source.Close();
        m_Target = m_Temp->Path + L"copy.dsk";
    }
    // The hooks and limits are globals and would otherwise carry over into the next test.
    void TearDown() override
    {
        g_pfnImageReadSectors = [](CVolume* v, void* b, int64_t f, int64_t c) { return v->ReadSectors(b, f, c); };
        g_pfnImageWriteFile = ::WriteFile;
        g_BadFrom = g_BadTo = -1;
        g_WritesBeforeFull = -1;
        g_HeldImage = nullptr;
        m_Temp.reset();
        CWindowTest::TearDown();
    }
    // Runs the dialog for a source once the save dialog answered path; the script sees the dialog.
    void Run(CVolumeImage_CreateDlg& dialog, CVolume& source, const std::wstring& path,
             const std::function<void(HWND)>& script)
    {
        // The answer has to be queued before StartImage, which is the call that asks the save
        // dialog.
        QueueDialogAnswer(path);
        // StartImage returns 1 once a path was chosen and 0 when the save dialog was cancelled. A
        // failure here leaves only this helper, and the calling test runs on.
        ASSERT_EQ(1, dialog.StartImage(&source, nullptr));
        RunModal([&] { return dialog.DoModal(nullptr); }, script);
        EXPECT_TRUE(dialog.Thread == INVALID_HANDLE_VALUE) << "the writer has ended when the dialog has";
    }
    // The one button reads "Cancel" while the writer works and "OK" when it has finished, so its
    // text tells the two states apart.
    static bool Done(HWND d) { return Text(FindControl(d, IDCANCEL)) == L"OK"; }

    std::unique_ptr<CTempFolder> m_Temp;
    std::wstring m_SourcePath, m_Target;
    CVolume m_Source;
};

TEST_F(CVolumeImageDialogTest, TheSaveDialogSuggestsTheDrivesNameAndACancelStartsNothing)
{
    CVolumeImage_CreateDlg dialog;
    // An empty path stands for the user cancelling the save dialog.
    QueueDialogAnswer(L"");
    EXPECT_EQ(0, dialog.StartImage(&m_Source, nullptr));
    ASSERT_EQ(1u, FileDialogs.size());
    EXPECT_FALSE(FileDialogs[0].Open);
    EXPECT_EQ(L"Image from drive E (DATA)", FileDialogs[0].FileName);
    EXPECT_EQ(L"dsk", FileDialogs[0].DefaultExt);
    EXPECT_TRUE(FileDialogs[0].Flags & OFN_OVERWRITEPROMPT);
    EXPECT_TRUE(FileDialogs[0].Flags & OFN_ENABLESIZING);
    EXPECT_TRUE(dialog.Thread == INVALID_HANDLE_VALUE);
    EXPECT_EQ(0, m_Source.UseCount);
}

TEST_F(CVolumeImageDialogTest, AWholeImageIsTheSourceByteForByteAndOpensAsADrive)
{
    CVolumeImage_CreateDlg dialog;
    Run(dialog, m_Source, m_Target, [&](HWND d) {
        ASSERT_TRUE(PumpUntil([&] { return Done(d); }, "the image finished"));
        EXPECT_EQ(100, (int)::SendMessageW(FindControl(d, IDC_IMAGE_PROGRESS), PBM_GETPOS, 0, 0));
        EXPECT_EQ(m_Target, Text(FindControl(d, IDC_IMAGE_PATH)));
        EXPECT_EQ(L"0", Text(FindControl(d, IDC_IMAGE_BAD)));
        EXPECT_NE(L"--.--.--", Text(FindControl(d, IDC_IMAGE_ELAPSED))) << "the time the copy took";
        EXPECT_EQ(L"Creating Drive Image", Text(d));
        EXPECT_TRUE(SaveScreenshot(d));
        Click(FindControl(d, IDCANCEL));
    });
    EXPECT_EQ(1, dialog.Finished);
    EXPECT_EQ(0u, dialog.Error);
    EXPECT_TRUE(MessageBoxes.empty());
    // The sizes are compared first because a mismatch then prints two numbers. The contents are
    // compared inside EXPECT_TRUE so that a failure does not print megabytes of binary data.
    EXPECT_EQ(ReadWholeFile(m_SourcePath).size(), ReadWholeFile(m_Target).size());
    EXPECT_TRUE(ReadWholeFile(m_SourcePath) == ReadWholeFile(m_Target));
}

TEST_F(CVolumeImageDialogTest, TheCommandOpensAWholeImageAndNeverAFailedOne)
{
    QueueDialogAnswer(m_Target);
    // Both halves of the test count from here: the good image adds one volume to the list, and the
    // failed one must add none.
    size_t before = (size_t)g_pComputer->VolumesList.GetSize();
    CVolume* image = nullptr;
    RunModal([&] { image = CVolumeImage_CreateDlg::CreateAndOpen(&m_Source, nullptr); return (INT_PTR)0; },
             [&](HWND d) {
                 ASSERT_TRUE(PumpUntil([&] { return Done(d); }, "the image finished"));
                 Click(FindControl(d, IDCANCEL));
             });
    ASSERT_TRUE(image != nullptr);
    EXPECT_EQ((uint32_t)VOL_IMAGE, image->Kind);
    EXPECT_EQ(m_Target, std::wstring(image->DevicePath));
    EXPECT_EQ(before + 1, (size_t)g_pComputer->VolumesList.GetSize());
    image->Close();

    // A target that fills after the first chunk: the error, and nothing opened.
    g_pfnImageWriteFile = TestWrite;
    // The first write goes through and the second reports a full disk, so the failure comes when
    // part of the image is already on disk.
    g_WritesBeforeFull = 1;
    QueueDialogAnswer(m_Temp->Path + L"full.dsk");
    QueueMessageBoxAnswer(IDOK);
    // Starts as a non-null pointer, so the null checked below can only have come from
    // CreateAndOpen.
    CVolume* failed = &m_Source;
    CModalSequence::Run([&] { failed = CVolumeImage_CreateDlg::CreateAndOpen(&m_Source, nullptr); return (INT_PTR)0; }, {});
    EXPECT_TRUE(failed == nullptr);
    EXPECT_EQ(before + 1, (size_t)g_pComputer->VolumesList.GetSize()) << "the failed image is not listed";
    EXPECT_FALSE(FileExists(m_Temp->Path + L"full.dsk")) << "no file passes for the image";
}

// Every way the writer can fail ends the dialog with the error shown; none leaves an image that counts as done.
TEST_F(CVolumeImageDialogTest, AFailedImageShowsTheErrorEndsTheDialogAndIsNotFinished)
{
    // This volume is never opened or queried, so its size is set by hand, to 100 sectors or 51,200
    // bytes.
    CVolume missing;
    missing.Kind = VOL_IMAGE;
    wcscpy(missing.DevicePath, (m_Temp->Path + L"no such source.img").c_str());
    missing.Size = 512 * 100;
    const struct
    {
        const char* What;
        CVolume* Source;
        std::wstring Target;
        int WritesBeforeFull;
        DWORD Error;
        bool Partial;   // a part was copied: the box says where it is kept
    } cases[] = {
        {"source will not open", &missing, m_Target, -1, ERROR_FILE_NOT_FOUND, false},
        {"target full", &m_Source, m_Target, 1, ERROR_DISK_FULL, true},
        {"target folder missing", &m_Source, m_Temp->Path + L"none\\copy.dsk", -1, ERROR_PATH_NOT_FOUND, false},
        {"the source itself", &m_Source, m_SourcePath, -1, ERROR_ACCESS_DENIED, false},
    };
    std::string source = ReadWholeFile(m_SourcePath);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        // The list of boxes is cleared for each case, because each case expects exactly one.
        MessageBoxes.clear();
        g_WritesBeforeFull = c.WritesBeforeFull;
        g_pfnImageWriteFile = TestWrite;
        QueueMessageBoxAnswer(IDOK);
        CVolumeImage_CreateDlg dialog;
        QueueDialogAnswer(c.Target);
        ASSERT_EQ(1, dialog.StartImage(c.Source, nullptr));
        // The dialog shows the box and ends by itself, perhaps before a script could look at it.
        CModalSequence::Run([&] { return dialog.DoModal(nullptr); }, {});
        EXPECT_EQ(0, dialog.Finished);
        EXPECT_EQ(c.Error, dialog.Error);
        ASSERT_EQ(1u, MessageBoxes.size());
        EXPECT_EQ(0u, MessageBoxes[0].Text.find(L"Error\n\n")) << Utf8(MessageBoxes[0].Text);
        // The heading "Error" and its two line breaks take 7 characters, so more than 8 means that
        // some text follows them.
        EXPECT_GT(MessageBoxes[0].Text.size(), 8u) << "the system's reason follows";
        EXPECT_TRUE(MessageBoxes[0].Type & MB_ICONERROR);
        // Checked both ways: the partial file is named when something was copied, and is not
        // mentioned when nothing was.
        EXPECT_EQ(c.Partial, MessageBoxes[0].Text.find(c.Target + L".partial") != std::wstring::npos)
            << Utf8(MessageBoxes[0].Text);
        EXPECT_TRUE(dialog.Thread == INVALID_HANDLE_VALUE);
    }
    EXPECT_TRUE(source == ReadWholeFile(m_SourcePath)) << "the source is never written";
}

TEST_F(CVolumeImageDialogTest, CancelStopsTheWriterAndThePartialImageIsNotFinished)
{
    CVolumeImage_CreateDlg dialog;
    // Must be set before the dialog runs. Without the hold the writer could finish this small
    // source before the script clicks Cancel.
    g_HeldImage = &dialog.Job;
    g_pfnImageWriteFile = TestWrite;
    QueueMessageBoxAnswer(IDOK);
    Run(dialog, m_Source, m_Target, [&](HWND d) {
        // Running alone could be seen before the start time is stored. The high half of a
        // present-day FILETIME is never 0, so a non-zero value shows that it has been set.
        ASSERT_TRUE(PumpUntil([&] { return dialog.Job.Running == 1 && dialog.Job.StartTime.dwHighDateTime != 0; },
                              "the writer copying"));
        EXPECT_EQ(L"Cancel", Text(FindControl(d, IDCANCEL)));
        EXPECT_TRUE(SaveScreenshot(d, "copying"));
        Click(FindControl(d, IDCANCEL));
    });
    EXPECT_EQ(0, dialog.Finished);
    EXPECT_EQ(0, dialog.Job.Running);
    // The part copied never passes for an image of the drive: it is kept under a name no image dialog offers,
    // and the user is told where.
    EXPECT_FALSE(FileExists(m_Target));
    std::wstring partial = m_Target + L".partial";
    EXPECT_EQ(partial, std::wstring(dialog.Job.PartialPath));
    ASSERT_EQ(1u, MessageBoxes.size());
    EXPECT_NE(std::wstring::npos, MessageBoxes[0].Text.find(L"\"" + partial + L"\"")) << Utf8(MessageBoxes[0].Text);
    EXPECT_NE(std::wstring::npos, MessageBoxes[0].Text.find(L"not complete"));
    EXPECT_TRUE(MessageBoxes[0].Type & MB_ICONWARNING);
    std::string kept = ReadWholeFile(partial), source = ReadWholeFile(m_SourcePath);
    // The write that was held completes after Cancel, so the kept part is not empty. It must be a
    // true beginning of the source, shorter than the whole.
    EXPECT_GT(kept.size(), 0u);
    EXPECT_LT(kept.size(), source.size());
    EXPECT_TRUE(kept == source.substr(0, kept.size()));
}

TEST_F(CVolumeImageDialogTest, UnreadableSectorsAreCountedAndSaidAndTheImageStaysWhole)
{
    g_pfnImageReadSectors = ReadWithBadSectors;
    // Sectors 100 to 109 are bad, ten in all, since the end is not included.
    g_BadFrom = 100;
    g_BadTo = 110;
    QueueMessageBoxAnswer(IDOK);
    CVolumeImage_CreateDlg dialog;
    Run(dialog, m_Source, m_Target, [&](HWND d) {
        // Waits for the box as well as the button, so that neither is checked too early.
        ASSERT_TRUE(PumpUntil([&] { return Done(d) && !MessageBoxes.empty(); }, "the image finished"));
        EXPECT_EQ(L"10", Text(FindControl(d, IDC_IMAGE_BAD)));
        Click(FindControl(d, IDCANCEL));
    });
    EXPECT_EQ(1, dialog.Finished);
    ASSERT_EQ(1u, MessageBoxes.size());
    EXPECT_NE(std::wstring::npos, MessageBoxes[0].Text.find(L" 10 ")) << Utf8(MessageBoxes[0].Text);
    EXPECT_TRUE(MessageBoxes[0].Type & MB_ICONWARNING);
    std::string image = ReadWholeFile(m_Target), source = ReadWholeFile(m_SourcePath);
    ASSERT_EQ(source.size(), image.size());
    // Unreadable sectors are filled with zeros in their own place, here 5,120 bytes from offset
    // 51,200. What follows therefore keeps its offset, which the next check proves from sector 110
    // on.
    EXPECT_EQ(std::string(10 * 512, '\0'), image.substr(100 * 512, 10 * 512));
    EXPECT_TRUE(source.substr(110 * 512) == image.substr(110 * 512));
}

TEST_F(CVolumeImageDialogTest, AnImageOfNothingReadIsNotFinishedAndSaysSo)
{
    // Every sector unreadable, or a drive that never told its size: either way the writer read nothing of the
    // drive, and the dialog must say so instead of closing without a word.
    struct Case
    {
        const char* What;
        bool AllBad;
    };
    const Case cases[] = {{"every sector unreadable", true}, {"size never learnt", false}};
    // Kept aside because the loop overwrites these fields of the shared source and the first case
    // needs the real values.
    const int64_t sectors = m_Source.TotalSectors, size = m_Source.Size;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        MessageBoxes.clear();
        m_Source.TotalSectors = c.AllBad ? sectors : 0;
        m_Source.Size = c.AllBad ? size : 0;
        if (c.AllBad)
        {
            g_pfnImageReadSectors = ReadWithBadSectors;
            g_BadFrom = 0;
            // An end far beyond the 10,000 sectors of the source, so no read can succeed.
            g_BadTo = 1 << 30;
        }
        QueueMessageBoxAnswer(IDOK);
        CVolumeImage_CreateDlg dialog;
        QueueDialogAnswer(m_Target);
        ASSERT_EQ(1, dialog.StartImage(&m_Source, nullptr));
        // The script is empty because the dialog ends by itself once its box is answered.
        CModalSequence::Run([&] { return dialog.DoModal(nullptr); }, {});
        EXPECT_EQ(0, dialog.Finished);
        ASSERT_EQ(1u, MessageBoxes.size());
        EXPECT_EQ(GetLangString(IDS_IMAGE_NOTHING_READ), MessageBoxes[0].Text);
        EXPECT_FALSE(FileExists(m_Target)) << "zeros or an empty file are no image of the drive";
        EXPECT_FALSE(FileExists(m_Target + L".partial"));
        // The normal read comes back before the next case, so that case fails because of the
        // missing size alone and not because of bad sectors.
        g_pfnImageReadSectors = [](CVolume* v, void* b, int64_t f, int64_t n) { return v->ReadSectors(b, f, n); };
        g_BadFrom = g_BadTo = -1;
    }
}
}
