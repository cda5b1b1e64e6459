// The recovery dialogs around the engine's recovery job: the target checks of the recover dialog, the window
// answers to the job's questions (asked on this thread, over the owner), the progress dialog following real jobs
// on a FAT fixture (finished, aborted, all failed, try-to-open) and the try-to-open warning's switch.
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <shlobj.h>
#include "engine/base/CLanguages.h"
#include "engine/base/Messages.h"
#include "engine/fs/CFoundItemReader.h"
#include "engine/recovery/CRecovery.h"
#include "engine/recovery/CSystemFolders.h"
#include "engine/recovery/CTryOpenRecovery.h"
#include "FakeElevation.h"
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "ui/dialogs/CDlgTryOpen.h"
#include "ui/dialogs/COnRecoveryDlg.h"
#include "ui/dialogs/CProbableFileSizeDlg.h"
#include "ui/dialogs/CRecoveryProgressDlg.h"
#include "ui/dialogs/CRecoveryQuestions.h"
#include "ui/dialogs/TargetFolder.h"
#include "winlib/CWindowImpl.h"

using namespace dialogtest;

namespace
{
// A window standing for the view: it hears WM_START_RECOVERY and the dialogs' help command.
class CNoticeWindow : public CWindowImpl<CNoticeWindow>
{
public:
    int StartRecovery = 0;
    int Help = 0;
    static LPCWSTR GetWndClassName() { return L"VantrellTestNoticeWindow"; }

    BEGIN_MSG_MAP(CNoticeWindow)
        MESSAGE_HANDLER(WM_START_RECOVERY, OnStart)
        COMMAND_ID_HANDLER(ID_HELP, OnHelp)
    END_MSG_MAP()

    LRESULT OnStart(UINT, WPARAM, LPARAM, BOOL&)
    {
        ++StartRecovery;
        return 0;
    }
    LRESULT OnHelp(WORD, WORD, HWND, BOOL&)
    {
        ++Help;
        return 0;
    }
};

class CRecoveryDialogTest : public CWindowTest
{
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        RECT rc = {40, 40, 640, 440};
        ASSERT_TRUE(m_View.Create(nullptr, rc, L"view", WS_OVERLAPPEDWINDOW | WS_VISIBLE) != nullptr);
        // A logical drive C: stands for the drive being recovered.
        m_DriveC.Kind = VOL_LOGICAL;
        m_DriveC.DriveLetter = 'C';
        m_DriveC.DriveType = 3;
        PumpIdle();
    }
    void TearDown() override
    {
        m_View.DestroyWindow();
        PumpIdle();
        CWindowTest::TearDown();
    }
    CSettings& Settings() { return *HostSettings(); }

    CSavedSettings m_Saved;
    CNoticeWindow m_View;
    CVolume m_DriveC;
};

// The recover dialog's target checks: a folder on the drive being recovered is refused with the computer's
// message, an empty one with a beep, one that cannot be made with its message; a good one is made and the
// recovery is asked for.
TEST_F(CRecoveryDialogTest, TheRecoverDialogTakesOnlyATargetOffTheSourceDriveThatExistsOrCanBeMade)
{
    CTempFolder temp(L"vantrell_recover_dialog");
    const struct
    {
        const char* What;
        std::wstring Folder;
        bool Taken;
        const wchar_t* Message;   // the start of the error box's text, or null for none
    } cases[] = {
        {"on the source drive", L"C:\\Recovered Files", false, L"The destination folder is on the same drive"},
        {"on the source drive, small letter", L"c:\\x", false, L"The destination folder is on the same drive"},
        {"empty", L"", false, nullptr},
        {"parent missing", temp.Path + L"missing\\deeper", false, L"Can't create folder: "},
        {"new folder", temp.Path + L"new", true, nullptr},
        {"existing folder", temp.Path, true, nullptr},
        {"inside Windows", L"C:\\windows\\Recovered", false, L"The folder C:\\windows\\Recovered belongs to Windows"},
        {"Program Files itself", L"C:\\Program Files", false, L"The folder C:\\Program Files belongs to Windows"},
        {"inside ProgramData, small letters", L"c:\\programdata\\x\\", false,
         L"The folder c:\\programdata\\x\\ belongs to Windows"},
        {"a drive's root", L"Z:\\", true, nullptr},
        {"Windows through this computer's share", L"\\\\localhost\\C$\\Windows\\Recovered", false,
         L"The folder \\\\localhost\\C$\\Windows\\Recovered belongs to Windows"},
        {"Program Files by this computer's address", L"\\\\127.0.0.1\\c$\\Program Files", false,
         L"The folder \\\\127.0.0.1\\c$\\Program Files belongs to Windows"},
        {"Windows through a letter mapped to that share", L"X:\\Windows\\Recovered", false,
         L"The folder X:\\Windows\\Recovered belongs to Windows"},
    };
    // The platform the tests run on maps no letter to a share: X: stands for one mapped to this computer's C$.
    struct Mapped
    {
        static bool Share(wchar_t letter, std::wstring& share)
        {
            share = L"\\\\localhost\\C$";
            return letter == L'X';
        }
    };
    bool (*savedMapped)(wchar_t, std::wstring&) = g_pfnMappedLetterShare;
    g_pfnMappedLetterShare = Mapped::Share;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        MessageBoxes.clear();
        m_View.StartRecovery = 0;
        Settings().KeepFolderStructure = 0;
        wcscpy(Settings().TargetFolder, L"Z:\\stored before\\");
        COnRecoveryDlg dialog(&m_DriveC, m_View.m_hWnd);
        bool stayedOpen = false;
        INT_PTR result = RunModal([&] { return dialog.DoModal(m_View.m_hWnd); }, [&](HWND d) {
            if (c.Message)
                QueueMessageBoxAnswer(IDOK);
            TypeText(FindControl(d, IDC_TARGET_FOLDER), c.Folder);
            Click(FindControl(d, IDC_KEEP_FOLDER_STRUCTURE));
            Click(FindControl(d, IDOK));
            stayedOpen = ::IsWindowVisible(d) != FALSE;
            if (stayedOpen)
                Click(FindControl(d, IDCANCEL));
        });
        PumpIdle();
        EXPECT_EQ(c.Taken ? IDOK : IDCANCEL, result);
        EXPECT_EQ(!c.Taken, stayedOpen);
        EXPECT_EQ(c.Taken ? 1 : 0, m_View.StartRecovery);
        // Only an OK that the checks let through stores the fields: the refused one was followed by Cancel.
        EXPECT_EQ(c.Taken ? c.Folder : L"Z:\\stored before\\", std::wstring(Settings().TargetFolder));
        EXPECT_EQ(c.Taken ? 1 : 0, Settings().KeepFolderStructure);
        if (c.Message)
        {
            ASSERT_EQ(1u, MessageBoxes.size());
            EXPECT_EQ(0u, MessageBoxes[0].Text.find(c.Message)) << Utf8(MessageBoxes[0].Text);
            EXPECT_EQ(L"Error", MessageBoxes[0].Caption);
            EXPECT_TRUE(MessageBoxes[0].Type & MB_ICONERROR);
            EXPECT_NE(m_View.m_hWnd, MessageBoxes[0].Owner) << "the box is over the dialog";
        }
        else
        {
            EXPECT_TRUE(MessageBoxes.empty());
        }
        if (c.Taken)
        {
            EXPECT_EQ((DWORD)FILE_ATTRIBUTE_DIRECTORY,
                      ::GetFileAttributesW(c.Folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
        }
    }
    g_pfnMappedLetterShare = savedMapped;
}

TEST_F(CRecoveryDialogTest, TheRecoverDialogShowsTheSettingsAndCancelStoresNothing)
{
    wcscpy(Settings().TargetFolder, L"Z:\\somewhere\\");
    Settings().KeepFolderStructure = 1;
    COnRecoveryDlg dialog(&m_DriveC, m_View.m_hWnd);
    INT_PTR result = RunModal([&] { return dialog.DoModal(m_View.m_hWnd); }, [&](HWND d) {
        EXPECT_EQ(L"Z:\\somewhere\\", Text(FindControl(d, IDC_TARGET_FOLDER)));
        EXPECT_TRUE(IsChecked(d, IDC_KEEP_FOLDER_STRUCTURE));
        EXPECT_EQ(L"Recover", Text(d));
        EXPECT_TRUE(::SendMessageW(FindControl(d, IDC_RECOVER_PICTURE), STM_GETIMAGE, IMAGE_BITMAP, 0) != 0);
        EXPECT_TRUE(SaveScreenshot(d));
        Click(FindControl(d, IDHELP));
        TypeText(FindControl(d, IDC_TARGET_FOLDER), L"Z:\\elsewhere");
        Click(FindControl(d, IDC_KEEP_FOLDER_STRUCTURE));
        Click(FindControl(d, IDCANCEL));
    });
    PumpIdle();
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_EQ(L"Z:\\somewhere\\", std::wstring(Settings().TargetFolder));
    EXPECT_EQ(1, Settings().KeepFolderStructure);
    EXPECT_EQ(1, m_View.Help) << "Help goes to the window under the dialog";
    EXPECT_EQ(0, m_View.StartRecovery);
}

TEST_F(CRecoveryDialogTest, BrowseSetsTheFolderWithABackslashAndACancelledChooserChangesNothing)
{
    wcscpy(Settings().TargetFolder, L"Z:\\before");
    COnRecoveryDlg dialog(&m_DriveC, m_View.m_hWnd);
    RunModal([&] { return dialog.DoModal(m_View.m_hWnd); }, [&](HWND d) {
        QueueDialogAnswer(L"");
        Click(FindControl(d, IDC_BROWSE_TARGET));
        EXPECT_EQ(L"Z:\\before", Text(FindControl(d, IDC_TARGET_FOLDER)));
        EXPECT_EQ(L"Z:\\before", std::wstring(Settings().TargetFolder));
        QueueDialogAnswer(L"Z:\\chosen");
        Click(FindControl(d, IDC_BROWSE_TARGET));
        EXPECT_EQ(L"Z:\\chosen\\", Text(FindControl(d, IDC_TARGET_FOLDER)));
        EXPECT_EQ(L"Z:\\before", std::wstring(Settings().TargetFolder)) << "the choice waits for OK";
        Click(FindControl(d, IDCANCEL));
    });
    ASSERT_EQ(2u, FolderDialogs.size());
    EXPECT_TRUE(FolderDialogs[0].Flags & BIF_RETURNONLYFSDIRS);
    EXPECT_EQ(L"Z:\\before", std::wstring(Settings().TargetFolder)) << "Cancel after Browse keeps the stored folder";
}

TEST_F(CRecoveryDialogTest, AFolderChosenWithBrowseIsStoredByOK)
{
    CTempFolder temp(L"vantrell_recover_browse");
    wcscpy(Settings().TargetFolder, L"Z:\\before");
    std::wstring chosen = temp.Path + L"chosen";
    COnRecoveryDlg dialog(&m_DriveC, m_View.m_hWnd);
    INT_PTR result = RunModal([&] { return dialog.DoModal(m_View.m_hWnd); }, [&](HWND d) {
        QueueDialogAnswer(chosen);
        Click(FindControl(d, IDC_BROWSE_TARGET));
        Click(FindControl(d, IDOK));
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(chosen + L"\\", std::wstring(Settings().TargetFolder));
}

// The target is checked against the drive the files come from, which need not be the one under analysis: a folder
// on the analysed drive is taken for files of another drive, and one on the files' own drive is refused.
TEST_F(CRecoveryDialogTest, TheRecoverDialogChecksTheTargetAgainstTheFilesDriveNotTheAnalysedOne)
{
    CTempFolder temp(L"vantrell_recover_source");
    // The temporary folders lie on Z:, which stands for the drive under analysis here.
    CVolume driveZ;
    driveZ.Kind = VOL_LOGICAL;
    driveZ.DriveLetter = 'Z';
    driveZ.DriveType = 3;
    CVolume* analysedBefore = g_pComputer->CurrentVolume;
    g_pComputer->CurrentVolume = &driveZ;
    const struct
    {
        const char* What;
        CVolume* Source;
        std::wstring Folder;
        bool Taken;
    } cases[] = {
        {"files of C:, target on the analysed Z:", &m_DriveC, temp.Path + L"from C", true},
        {"files of C:, target on C:", &m_DriveC, L"C:\\Recovered Files", false},
        {"files of Z:, target on Z:", &driveZ, temp.Path + L"from Z", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        MessageBoxes.clear();
        COnRecoveryDlg dialog(c.Source, m_View.m_hWnd);
        INT_PTR result = RunModal([&] { return dialog.DoModal(m_View.m_hWnd); }, [&](HWND d) {
            if (!c.Taken)
                QueueMessageBoxAnswer(IDOK);
            TypeText(FindControl(d, IDC_TARGET_FOLDER), c.Folder);
            Click(FindControl(d, IDOK));
            if (::IsWindowVisible(d))
                Click(FindControl(d, IDCANCEL));
        });
        EXPECT_EQ(c.Taken ? IDOK : IDCANCEL, result);
        EXPECT_EQ(c.Taken ? 0u : 1u, MessageBoxes.size());
        EXPECT_EQ(c.Taken, ::GetFileAttributesW(c.Folder.c_str()) != INVALID_FILE_ATTRIBUTES);
    }
    g_pComputer->CurrentVolume = analysedBefore;
}

// The same-drive question of the engine's target check, answered by the window answers: text 282 with caption 283
// and, on OK, the chooser titled text 284; a folder still on the source drive is asked about again.
TEST_F(CRecoveryDialogTest, TheSameDriveQuestionOffersTheChooserUntilTheFolderIsOffTheSource)
{
    const struct
    {
        const char* What;
        std::vector<int> Boxes;
        std::vector<std::wstring> Chosen;
        int Result;
        const wchar_t* Folder;
    } cases[] = {
        {"box cancelled", {IDCANCEL}, {}, 0, L"C:\\Recovered Files"},
        {"chooser cancelled", {IDOK}, {L""}, 0, L"C:\\Recovered Files"},
        {"another drive", {IDOK}, {L"Z:\\tmp\\saved"}, 1, L"Z:\\tmp\\saved\\"},
        {"the source again, then another", {IDOK, IDOK}, {L"C:\\other", L"Z:\\tmp\\y\\"}, 1, L"Z:\\tmp\\y\\"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        MessageBoxes.clear();
        FolderDialogs.clear();
        for (int answer : c.Boxes)
            QueueMessageBoxAnswer(answer);
        for (const std::wstring& path : c.Chosen)
            QueueDialogAnswer(path);
        CRecoveryQuestions questions(m_View.m_hWnd);
        wchar_t folder[CSettings::TEXT_CHARS] = L"C:\\Recovered Files";
        EXPECT_EQ(c.Result, CheckTargetDrive(folder, CSettings::TEXT_CHARS, &m_DriveC, &questions));
        EXPECT_EQ(c.Folder, std::wstring(folder));
        ASSERT_EQ(c.Boxes.size(), MessageBoxes.size());
        for (const auto& box : MessageBoxes)
        {
            EXPECT_EQ(GetLangString(282), box.Text);
            EXPECT_EQ(GetLangString(283), box.Caption);
            EXPECT_EQ((UINT)(MB_ICONERROR | MB_OKCANCEL), box.Type);
            EXPECT_EQ(m_View.m_hWnd, box.Owner);
        }
        ASSERT_EQ(c.Chosen.size(), FolderDialogs.size());
        for (const auto& chooser : FolderDialogs)
        {
            EXPECT_EQ(GetLangString(284), chooser.Title);
            EXPECT_EQ((UINT)(BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_VALIDATE | BIF_NEWDIALOGSTYLE), chooser.Flags);
            EXPECT_EQ(m_View.m_hWnd, chooser.Owner);
        }
    }
}

// The chooser's answer goes straight into the job: a folder of the system or the programs is refused with its reason
// (an error box over the owner) and the chooser comes again; the folder changes only when one is taken, and a
// chooser cancelled after a refusal leaves it as it was.
TEST_F(CRecoveryDialogTest, TheSameDriveChooserRefusesASystemFolderAndComesAgain)
{
    const struct
    {
        const char* What;
        std::vector<std::wstring> Chosen;
        int Result;
        const wchar_t* Folder;
    } cases[] = {
        {"Windows, then another folder", {L"C:\\windows\\Recovered", L"Z:\\tmp\\y"}, 1, L"Z:\\tmp\\y\\"},
        {"Program Files and ProgramData, then another", {L"C:\\Program Files", L"c:\\programdata\\x", L"Z:\\tmp\\z\\"},
         1, L"Z:\\tmp\\z\\"},
        {"Windows, then cancelled", {L"C:\\windows", L""}, 0, L"D:\\Recovered Files"},
        {"a drive's root", {L"Z:\\"}, 1, L"Z:\\"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        MessageBoxes.clear();
        FolderDialogs.clear();
        QueueMessageBoxAnswer(IDOK);   // the same-drive question
        size_t refusals = 0;
        for (const std::wstring& path : c.Chosen)
        {
            QueueDialogAnswer(path);
            if (!path.empty() && targetfolder::WithBackslash(path.c_str()) != c.Folder)
            {
                QueueMessageBoxAnswer(IDOK);
                ++refusals;
            }
        }
        CRecoveryQuestions questions(m_View.m_hWnd);
        wchar_t folder[CSettings::TEXT_CHARS] = L"D:\\Recovered Files";
        EXPECT_EQ(c.Result, questions.ChooseOtherTarget(folder, CSettings::TEXT_CHARS));
        EXPECT_EQ(c.Folder, std::wstring(folder));
        EXPECT_EQ(c.Chosen.size(), FolderDialogs.size()) << "the chooser comes again after each refusal";
        ASSERT_EQ(1 + refusals, MessageBoxes.size());
        EXPECT_EQ(GetLangString(282), MessageBoxes[0].Text);
        for (size_t i = 1; i < MessageBoxes.size(); ++i)
        {
            std::wstring refused = targetfolder::WithBackslash(c.Chosen[i - 1].c_str());
            EXPECT_EQ(L"The folder " + refused + L" belongs to Windows or to the installed programs. Recovered files "
                      L"are never saved there: please choose another folder.",
                      MessageBoxes[i].Text);
            EXPECT_EQ((UINT)(MB_ICONERROR | MB_OK), MessageBoxes[i].Type);
            EXPECT_EQ(m_View.m_hWnd, MessageBoxes[i].Owner);
        }
    }
}

TEST_F(CRecoveryDialogTest, QuestionsFromAnotherThreadAreRefusedWithoutAWindow)
{
    CRecoveryQuestions questions(m_View.m_hWnd);
    int target = -1, size = -1;
    std::thread worker([&] {
        wchar_t folder[64] = L"C:\\x";
        target = questions.ChooseOtherTarget(folder, 64);
        CFoundItemReader item;
        CProbableSizeAnswer answer = {};
        size = questions.AskProbableSize(&item, &answer);
    });
    worker.join();
    EXPECT_EQ(0, target);
    EXPECT_EQ(PROBABLE_SIZE_CANCEL, size);
    EXPECT_TRUE(MessageBoxes.empty());
}

TEST_F(CRecoveryDialogTest, TheSizeQuestionShowsTheDialogOverTheOwnerAndHandsBackItsAnswer)
{
    CScopedFormat format(9201, 32, L"Sized", L"Sized test file");
    CScanVolume disk(8 * 1048576);
    CFoundItem* find = disk.AddFind(65536, 9201);
    ASSERT_TRUE(find != nullptr);
    CFoundItemReader copy;
    copy.Attach(&disk.Volume, find);
    CRecoveryQuestions questions(m_View.m_hWnd);
    CProbableSizeAnswer answer = {3, 0, PROBABLE_SCOPE_THIS_FILE};
    HWND owner = nullptr;
    int result = (int)RunModal([&] { return (INT_PTR)questions.AskProbableSize(&copy, &answer); }, [&](HWND d) {
        owner = ::GetWindow(d, GW_OWNER);
        AnswerCustomSize(d, L"2", CProbableFileSizeDlg::UnitKilobytes, IDC_PS_SCOPE_ANY);
    });
    EXPECT_EQ(PROBABLE_SIZE_OK, result);
    EXPECT_EQ(m_View.m_hWnd, owner);
    EXPECT_EQ(4, answer.Rule);
    EXPECT_EQ(2048, answer.Bytes);
    EXPECT_EQ(PROBABLE_SCOPE_ANY_TYPE, answer.Scope);

    result = (int)RunModal([&] { return (INT_PTR)questions.AskProbableSize(&copy, &answer); },
                           [&](HWND d) { Click(FindControl(d, CProbableFileSizeDlg::SkipFile)); });
    EXPECT_EQ(PROBABLE_SIZE_SKIP, result);
}

// "Don't show this warning again." is kept only when the user goes on with OK: a box ticked and then Cancel leaves
// the warning to come again, and an unticked box with Cancel does not bring back a warning the user turned off.
TEST_F(CRecoveryDialogTest, TheTryOpenWarningKeepsItsSwitchOnlyOnOK)
{
    const struct
    {
        int HiddenBefore;
        int Button;
        int HiddenAfter;
    } cases[] = {{0, IDCANCEL, 0}, {0, IDOK, 1}, {1, IDOK, 0}, {1, IDCANCEL, 1}};
    for (const auto& c : cases)
    {
        Settings().HideTryOpenWarning = c.HiddenBefore;
        CDlgTryOpen dialog;
        INT_PTR result = RunModal([&] { return dialog.DoModal(m_View.m_hWnd); }, [&](HWND d) {
            EXPECT_EQ(c.HiddenBefore != 0, IsChecked(d, IDC_HIDE_TRY_OPEN_WARNING));
            Click(FindControl(d, IDC_HIDE_TRY_OPEN_WARNING));
            EXPECT_EQ(c.HiddenBefore == 0, IsChecked(d, IDC_HIDE_TRY_OPEN_WARNING));
            if (c.HiddenBefore == 0 && c.Button == IDCANCEL)
            {
                EXPECT_TRUE(SaveScreenshot(d));
            }
            Click(FindControl(d, c.Button));
        });
        EXPECT_EQ(c.Button, result);
        EXPECT_EQ(c.HiddenAfter, Settings().HideTryOpenWarning) << "button " << c.Button;
    }
}

// --- the progress dialog on real jobs ------------------------------------------------------------------------------

// Writes of the recovery wait while the job may go on, so that a test sees a job in the middle of a file.
CRecovery* g_HeldJob = nullptr;
BOOL WINAPI HeldWrite(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD written, LPOVERLAPPED overlapped)
{
    ULONGLONG start = ::GetTickCount64();
    while (g_HeldJob && g_HeldJob->Running == 1 && ::GetTickCount64() - start < harness::kWatchdogMs)
        ::Sleep(5);
    return ::WriteFile(file, buffer, bytes, written, overlapped);
}

// The big file's one chunk (BIG.BIN, 300000 bytes) is written in part, or not at all as on a full drive.
BOOL WINAPI ShortBigWrite(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD written, LPOVERLAPPED overlapped)
{
    return ::WriteFile(file, buffer, bytes > 200000 ? bytes / 2 : bytes, written, overlapped);
}
BOOL WINAPI FullOnBigWrite(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD written, LPOVERLAPPED overlapped)
{
    if (bytes <= 200000)
        return ::WriteFile(file, buffer, bytes, written, overlapped);
    if (written)
        *written = 0;
    ::SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

// The timer's texts failing as a fault inside them would.
int g_FailedTexts = 0;
std::wstring FailingCountText(int, int)
{
    ++g_FailedTexts;
    throw std::runtime_error("count text");
}
std::wstring FailingFileText(const wchar_t*, int64_t)
{
    ++g_FailedTexts;
    throw std::runtime_error("file text");
}

std::vector<std::wstring> LogLinesSince(size_t first)
{
    std::vector<std::wstring> lines;
    for (size_t i = first; g_pLog && i < g_pLog->GetCount(); ++i)
        if (const wchar_t* line = g_pLog->GetLine(i))
            lines.push_back(line);
    return lines;
}

size_t LinesWith(const std::vector<std::wstring>& lines, const std::wstring& text)
{
    size_t n = 0;
    for (const std::wstring& line : lines)
        if (line.find(text) != std::wstring::npos)
            ++n;
    return n;
}

class CRecoveryProgressTest : public CRecoveryDialogTest
{
protected:
    void SetUp() override
    {
        CRecoveryDialogTest::SetUp();
        m_Image.reset(new CAnalysedImage(L"fat_images/fat12_512.img"));
        ASSERT_TRUE(m_Image->Opened) << m_Image->Problem;
        m_Temp.reset(new CTempFolder(L"vantrell_progress"));
        wcscpy(Settings().TargetFolder, m_Temp->Path.c_str());
        wcscpy(Settings().TempFolder, m_Temp->Path.c_str());
        Settings().ConfirmRecoveryAbort = 0;
        g_pComputer->CurrentVolume = m_Image->Volume;
    }
    void TearDown() override
    {
        g_pfnRecoveryWriteFile = ::WriteFile;
        g_pfnProgressCountText = m_CountText;
        g_pfnProgressFileText = m_FileText;
        g_HeldJob = nullptr;
        m_Job.Cancel();
        m_Job.Wait();
        m_Image.reset();
        m_Temp.reset();
        CRecoveryDialogTest::TearDown();
    }
    void AddFile(const wchar_t* path)
    {
        CFoundItem* item = m_Image->Find(path);
        ASSERT_TRUE(item != nullptr) << Utf8(path);
        m_Job.Files.Add(item);
    }
    // Records that lie past the volume's end: no file can be read from them.
    void AddOutsideRecords(CFoundItem (&items)[2])
    {
        for (CFoundItem& item : items)
        {
            item = CFoundItem();
            item.StartOffset = m_Image->Volume->Size + 65536;
            item.Size = 1000;
            item.Flags = FIF_FILE;
            item.Id = 12345;
            m_Job.Files.Add(&item);
        }
    }
    std::string Expected(const char* path)
    {
        std::wstring address = ListingAddress(FixturePath(L"fat_images/fat12_512.fls"), path);
        return ReadWholeFile(FixturePath(L"fat_images/fat12_512.icat/") + address);
    }
    static int BarPosition(HWND dialog, int id) { return (int)::SendMessageW(FindControl(dialog, id), PBM_GETPOS, 0, 0); }
    static int BarEnd(HWND dialog, int id) { return (int)::SendMessageW(FindControl(dialog, id), PBM_GETRANGE, FALSE, 0); }

    std::unique_ptr<CAnalysedImage> m_Image;
    std::unique_ptr<CTempFolder> m_Temp;
    CRecovery m_Job;
    std::wstring (*m_CountText)(int, int) = g_pfnProgressCountText;
    std::wstring (*m_FileText)(const wchar_t*, int64_t) = g_pfnProgressFileText;
};

// The end of a job says what became of its files and why it stopped or wrote nothing, in the words of the log and
// with the counts the wizards' finish page shows; the recovered files are offered only when there are some.
TEST_F(CRecoveryProgressTest, TheFinishedStateTellsTheOutcomeAsTheLogDoes)
{
    const struct
    {
        const char* Shot;
        std::vector<const wchar_t*> Files;
        BOOL(WINAPI* Write)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
        bool OnSource;        // the target folder lies on the source drive and the user keeps it
        bool Outside;         // two records past the volume's end instead of the files
        const wchar_t* Count;
        CRecoveryCounts Counts;
    } cases[] = {
        {"success", {L"README.TXT", L"BIG.BIN"}, ::WriteFile, false, false, L"2 of 2", {2, 2, 0, 0, RECOVERY_STOP_NONE}},
        {"partial", {L"README.TXT", L"BIG.BIN"}, ShortBigWrite, false, false, L"2 of 2", {2, 1, 1, 0, RECOVERY_STOP_NONE}},
        {"refused", {L"README.TXT", L"BIG.BIN"}, ::WriteFile, true, false, L"0 of 2", {2, 0, 0, 2, RECOVERY_STOP_REFUSED}},
        {"stopped", {L"README.TXT", L"BIG.BIN", L"docs\\sub1\\sub2\\deep.bin"}, FullOnBigWrite, false, false, L"2 of 3",
         {3, 1, 0, 2, RECOVERY_STOP_TARGET_FULL}},
        {"unreadable", {}, ::WriteFile, false, true, L"2 of 2", {2, 0, 0, 2, RECOVERY_STOP_SOURCE_UNREADABLE}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Shot);
        CTempFolder target(L"vantrell_outcome");
        wcscpy(Settings().TargetFolder, c.OnSource ? L"C:\\Recovered Files\\" : target.Path.c_str());
        m_Job.Files.RemoveAll();
        for (const wchar_t* path : c.Files)
            AddFile(path);
        CFoundItem outside[2] = {};
        if (c.Outside)
            AddOutsideRecords(outside);
        g_pfnRecoveryWriteFile = c.Write;
        MessageBoxes.clear();
        if (c.OnSource)
            QueueMessageBoxAnswer(IDCANCEL);
        size_t logFrom = g_pLog ? g_pLog->GetCount() : 0;
        CVolume* source = c.OnSource ? &m_DriveC : nullptr;
        std::wstring outcome;
        int totalBar = -1;
        bool offered = false;
        INT_PTR result = RunModal([&] { return CRecoveryProgressDlg::RunRecovery(m_View.m_hWnd, m_Job, source); },
                                  [&](HWND d) {
            ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(FindControl(d, IDOK)) != FALSE; }, "the end"));
            EXPECT_EQ(c.Count, Text(FindControl(d, IDC_TOTAL_COUNT)));
            outcome = Text(FindControl(d, IDC_RECOVERY_OUTCOME));
            EXPECT_TRUE(::IsWindowVisible(FindControl(d, IDC_RECOVERY_OUTCOME)));
            EXPECT_FALSE(::IsWindowVisible(FindControl(d, IDC_FILE_PROGRESS)));
            EXPECT_FALSE(::IsWindowVisible(FindControl(d, IDCANCEL)));
            totalBar = BarPosition(d, IDC_TOTAL_PROGRESS);
            offered = ::IsWindowVisible(FindControl(d, IDC_GO_TO_RECOVERED)) != FALSE;
            EXPECT_TRUE(SaveScreenshot(d, c.Shot));
            Click(FindControl(d, IDOK));
        });
        g_pfnRecoveryWriteFile = ::WriteFile;
        EXPECT_EQ(IDOK, result);
        CRecoveryCounts counts = m_Job.GetCounts();
        EXPECT_EQ(c.Counts.Files, counts.Files);
        EXPECT_EQ(c.Counts.Whole, counts.Whole);
        EXPECT_EQ(c.Counts.Partial, counts.Partial);
        EXPECT_EQ(c.Counts.NotWritten, counts.NotWritten);
        EXPECT_EQ(c.Counts.Reason, counts.Reason);
        EXPECT_EQ(c.Counts.Whole + c.Counts.Partial > 0, offered);
        EXPECT_EQ(_wtoi(c.Count), totalBar) << "the bar shows the files handled, not a full bar";
        // The dialog, the log and the finish page say the same.
        std::wstring counted = RecoveryCountsText(counts);
        std::wstring reason = RecoveryReasonText(counts.Reason);
        EXPECT_EQ(reason.empty() ? counted : counted + L"\r\n" + reason, outcome);
        std::vector<std::wstring> lines = LogLinesSince(logFrom);
        EXPECT_EQ(1u, LinesWith(lines, counted));
        if (!reason.empty())
        {
            EXPECT_EQ(1u, LinesWith(lines, reason));
        }
        EXPECT_EQ(c.Counts.Whole, m_Job.Recovered);
        EXPECT_EQ(c.Counts.Partial, m_Job.Partial);
    }
}

// A try-to-open job that wrote nothing does not vanish as one that opened its file does: it says why.
TEST_F(CRecoveryProgressTest, ATryToOpenThatWroteNothingStaysToSayWhy)
{
    CTryOpenRecovery job;
    CFoundItem* item = m_Image->Find(L"README.TXT");
    ASSERT_TRUE(item != nullptr);
    job.Files.Add(item);
    wcscpy(Settings().TempFolder, L"C:\\Recovered Files\\");
    QueueMessageBoxAnswer(IDCANCEL);
    std::wstring outcome;
    INT_PTR result = RunModal([&] { return CRecoveryProgressDlg::RunTryOpen(m_View.m_hWnd, job, &m_DriveC); },
                              [&](HWND d) {
        ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(FindControl(d, IDOK)) != FALSE; }, "the end"));
        outcome = Text(FindControl(d, IDC_RECOVERY_OUTCOME));
        EXPECT_FALSE(::IsWindowVisible(FindControl(d, IDC_GO_TO_RECOVERED)));
        Click(FindControl(d, IDOK));
    });
    job.Wait();
    EXPECT_EQ(IDOK, result);
    EXPECT_NE(std::wstring::npos, outcome.find(RecoveryReasonText(RECOVERY_STOP_REFUSED))) << Utf8(outcome);
    EXPECT_TRUE(ShellCalls.empty());
}

// A fault while the timer writes the counts or the current file is caught and logged once, and the dialog goes on
// to the end of the job.
TEST_F(CRecoveryProgressTest, AFaultInTheTimerIsLoggedOnceAndTheDialogGoesOn)
{
    AddFile(L"BIG.BIN");
    g_HeldJob = &m_Job;
    g_pfnRecoveryWriteFile = HeldWrite;
    g_FailedTexts = 0;
    g_pfnProgressCountText = FailingCountText;
    g_pfnProgressFileText = FailingFileText;
    size_t logFrom = g_pLog ? g_pLog->GetCount() : 0;
    INT_PTR result = RunModal([&] { return CRecoveryProgressDlg::RunRecovery(m_View.m_hWnd, m_Job); }, [&](HWND d) {
        // Both texts fail on every tick; a few ticks pass with the file in hand.
        ASSERT_TRUE(PumpUntil([&] { return g_FailedTexts >= 6; }, "several ticks"));
        EXPECT_TRUE(::IsWindowVisible(d));
        g_pfnProgressCountText = m_CountText;
        g_pfnProgressFileText = m_FileText;
        g_HeldJob = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(FindControl(d, IDOK)) != FALSE; }, "the end"));
        Click(FindControl(d, IDOK));
    });
    EXPECT_EQ(IDOK, result);
    std::vector<std::wstring> lines = LogLinesSince(logFrom);
    EXPECT_EQ(1u, LinesWith(lines, L"RecoveryDlg::UpdateProgress exept1"));
    EXPECT_EQ(1u, LinesWith(lines, L"RecoveryDlg::UpdateProgress exept2"));
    EXPECT_EQ(1, m_Job.Recovered);
}

// A name read from the disk is shown as every window shows names: no control character or direction override of it
// reaches the screen (U+202E would make "photo<RLO>gpj.exe" read "photoexe.jpg").
TEST_F(CRecoveryProgressTest, TheCurrentFileIsShownInItsSafeForm)
{
    static wchar_t crafted[] = L"photo\x202Egpj.exe\x01";
    AddFile(L"BIG.BIN");
    CFoundItem* item = m_Job.Files.GetAt(0);
    ASSERT_TRUE(item != nullptr);
    wchar_t* name = item->Name;
    g_HeldJob = &m_Job;
    g_pfnRecoveryWriteFile = HeldWrite;
    std::wstring shown;
    INT_PTR result = RunModal([&] { return CRecoveryProgressDlg::RunRecovery(m_View.m_hWnd, m_Job); }, [&](HWND d) {
        // The job holds the file in hand while the dialog reads its record afresh on every tick.
        HWND current = FindControl(d, IDC_CURRENT_FILE);
        ASSERT_TRUE(PumpUntil([&] { return !Text(current).empty(); }, "the current file"));
        item->Name = crafted;
        EXPECT_TRUE(PumpUntil([&] { return Text(current).find(L"gpj.exe") != std::wstring::npos; }, "the new name"));
        shown = Text(current);
        EXPECT_TRUE(SaveScreenshot(d));
        item->Name = name;
        g_HeldJob = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(FindControl(d, IDOK)) != FALSE; }, "the end"));
        Click(FindControl(d, IDOK));
    });
    item->Name = name;
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(std::wstring::npos, shown.find(L'\x202E')) << Utf8(shown);
    EXPECT_EQ(std::wstring::npos, shown.find(L'\x01')) << Utf8(shown);
    EXPECT_NE(std::wstring::npos, shown.find(L"photo\xFFFDgpj.exe\xFFFD")) << Utf8(shown);
}

TEST_F(CRecoveryProgressTest, AFinishedJobShowsAllFilesDoneAndOffersTheRecoveredFiles)
{
    AddFile(L"README.TXT");
    AddFile(L"BIG.BIN");
    AddFile(L"docs\\sub1\\sub2\\deep.bin");
    INT_PTR result = RunModal([&] { return CRecoveryProgressDlg::RunRecovery(m_View.m_hWnd, m_Job); }, [&](HWND d) {
        ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(FindControl(d, IDOK)) != FALSE; }, "the finished state"));
        EXPECT_EQ(L"3 of 3", Text(FindControl(d, IDC_TOTAL_COUNT)));
        EXPECT_EQ(3, BarPosition(d, IDC_TOTAL_PROGRESS));
        EXPECT_EQ(3, BarEnd(d, IDC_TOTAL_PROGRESS));
        EXPECT_EQ(100, BarPosition(d, IDC_FILE_PROGRESS));
        EXPECT_FALSE(::IsWindowVisible(FindControl(d, IDCANCEL)));
        EXPECT_TRUE(::IsWindowVisible(FindControl(d, IDC_GO_TO_RECOVERED)));
        EXPECT_EQ(m_View.m_hWnd, ::GetWindow(d, GW_OWNER));
        EXPECT_TRUE(SaveScreenshot(d));
        Click(FindControl(d, IDOK));
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(3, m_Job.Recovered);
    EXPECT_EQ(Expected("README.TXT"), ReadWholeFile(m_Temp->Path + L"README.TXT"));
    EXPECT_EQ(Expected("BIG.BIN"), ReadWholeFile(m_Temp->Path + L"BIG.BIN"));
    EXPECT_EQ(Expected("docs/sub1/sub2/deep.bin"), ReadWholeFile(m_Temp->Path + L"docs\\sub1\\sub2\\deep.bin"));
}

TEST_F(CRecoveryProgressTest, GoToRecoveredOpensTheTargetFolder)
{
    AddFile(L"README.TXT");
    INT_PTR result = RunModal([&] { return CRecoveryProgressDlg::RunRecovery(m_View.m_hWnd, m_Job); }, [&](HWND d) {
        ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(FindControl(d, IDC_GO_TO_RECOVERED)) != FALSE; },
                              "the finished state"));
        Click(FindControl(d, IDC_GO_TO_RECOVERED));
    });
    EXPECT_EQ(0, result);
    ASSERT_EQ(1u, ShellCalls.size());
    EXPECT_EQ(L"explore", ShellCalls[0].Verb);
    EXPECT_EQ(m_Temp->Path, ShellCalls[0].File);
}

// Abort while a file is copied: at once without the confirmation, after Yes with it; No lets the copy go on.
TEST_F(CRecoveryProgressTest, AbortStopsTheJobAfterTheConfirmationTheSettingsAskFor)
{
    const struct
    {
        int Confirm;
        std::vector<int> Answers;
    } cases[] = {{0, {}}, {1, {IDNO, IDYES}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Confirm);
        MessageBoxes.clear();
        Settings().ConfirmRecoveryAbort = c.Confirm;
        m_Job.Files.RemoveAll();
        AddFile(L"BIG.BIN");
        AddFile(L"README.TXT");
        g_HeldJob = &m_Job;
        g_pfnRecoveryWriteFile = HeldWrite;
        INT_PTR result = RunModal([&] { return CRecoveryProgressDlg::RunRecovery(m_View.m_hWnd, m_Job); }, [&](HWND d) {
            ASSERT_TRUE(PumpUntil([&] { return Text(FindControl(d, IDC_CURRENT_FILE)).find(L"BIG.BIN") == 0; },
                                  "the first file in hand"));
            EXPECT_EQ(L"0 of 2", Text(FindControl(d, IDC_TOTAL_COUNT)));
            EXPECT_EQ(L"BIG.BIN [size: 300000]", Text(FindControl(d, IDC_CURRENT_FILE)));
            if (!c.Confirm)
            {
                EXPECT_TRUE(SaveScreenshot(d, "running"));
            }
            if (c.Confirm)
            {
                QueueMessageBoxAnswer(IDNO);
                Click(FindControl(d, IDCANCEL));
                EXPECT_TRUE(::IsWindowVisible(d)) << "No keeps the copy going";
                EXPECT_EQ(1, m_Job.Running);
                QueueMessageBoxAnswer(IDYES);
            }
            Click(FindControl(d, IDCANCEL));
        });
        EXPECT_EQ(IDCANCEL, result);
        EXPECT_EQ(0, m_Job.Running);
        ASSERT_EQ(c.Answers.size(), MessageBoxes.size());
        for (const auto& box : MessageBoxes)
        {
            EXPECT_EQ(GetLangString(217), box.Text);
            EXPECT_EQ(GetLangString(157), box.Caption);
        }
        m_Job.Wait();
        // The file in hand (one chunk) is finished; the next one is never started.
        EXPECT_EQ(1u, m_Job.GetResults().size()) << "the job stopped after its first file";
        EXPECT_EQ(RECOVERY_STOP_ABORTED, m_Job.GetCounts().Reason);
        EXPECT_EQ(1, m_Job.GetCounts().NotWritten);
        EXPECT_FALSE(FileExists(m_Temp->Path + L"README.TXT"));
        g_pfnRecoveryWriteFile = ::WriteFile;
    }
}

TEST_F(CRecoveryProgressTest, AJobWhoseFilesAllFailStillEndsWithAllCountedAndBothBarsFull)
{
    CFoundItem outside[2] = {};
    AddOutsideRecords(outside);
    INT_PTR result = RunModal([&] { return CRecoveryProgressDlg::RunRecovery(m_View.m_hWnd, m_Job); }, [&](HWND d) {
        ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(FindControl(d, IDOK)) != FALSE; }, "the finished state"));
        EXPECT_EQ(L"2 of 2", Text(FindControl(d, IDC_TOTAL_COUNT)));
        EXPECT_EQ(2, BarPosition(d, IDC_TOTAL_PROGRESS));
        EXPECT_EQ(100, BarPosition(d, IDC_FILE_PROGRESS));
        ::SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(0, m_Job.Recovered);
}

TEST_F(CRecoveryProgressTest, EnterWhileTheJobRunsDoesNotStopIt)
{
    AddFile(L"BIG.BIN");
    g_HeldJob = &m_Job;
    g_pfnRecoveryWriteFile = HeldWrite;
    RunModal([&] { return CRecoveryProgressDlg::RunRecovery(m_View.m_hWnd, m_Job); }, [&](HWND d) {
        ASSERT_TRUE(PumpUntil([&] { return !Text(FindControl(d, IDC_CURRENT_FILE)).empty(); }, "the file in hand"));
        ::SendMessageW(d, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(::IsWindowVisible(d));
        EXPECT_EQ(1, m_Job.Running);
        Click(FindControl(d, IDCANCEL));
    });
}

TEST_F(CRecoveryProgressTest, TryToOpenClosesItsProgressByItselfWhenTheFileIsOpened)
{
    CTryOpenRecovery job;
    CFoundItem* item = m_Image->Find(L"README.TXT");
    ASSERT_TRUE(item != nullptr);
    job.Files.Add(item);
    // The dialog may end before it is ever shown: the job can be done by its first look.
    INT_PTR result = CModalSequence::Run([&] { return CRecoveryProgressDlg::RunTryOpen(m_View.m_hWnd, job); }, {});
    job.Wait();
    EXPECT_EQ(0, result);
    ASSERT_EQ(1u, ShellCalls.size());
    EXPECT_EQ(L"open", ShellCalls[0].Verb);
    EXPECT_EQ(m_Temp->Path + L"README.TXT", ShellCalls[0].File);
}

// An elevated program whose copy the desktop shell could not open starts nothing itself: the progress dialog
// tells the user why before it closes; one the desktop shell took closes by itself as before.
TEST_F(CRecoveryProgressTest, TryToOpenSaysWhyTheCopyWasNotOpened)
{
    CFakeElevation elevated(TokenElevationTypeFull);
    const struct
    {
        const wchar_t* File;
        HRESULT Desktop;
        size_t DesktopCalls;
    } cases[] = {{L"README.TXT", REGDB_E_CLASSNOTREG, 1}, {L"README.TXT", S_FALSE, 1}, {L"README.TXT", S_OK, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Utf8(c.File));
        CTryOpenRecovery job;
        CFoundItem* item = m_Image->Find(c.File);
        ASSERT_TRUE(item != nullptr);
        job.Files.Add(item);
        ShellCalls.clear();
        MessageBoxes.clear();
        DesktopShellResult = c.Desktop;
        bool refused = c.Desktop != S_OK;
        if (refused)
            QueueMessageBoxAnswer(IDOK);
        INT_PTR result = CModalSequence::Run([&] { return CRecoveryProgressDlg::RunTryOpen(m_View.m_hWnd, job); }, {});
        job.Wait();
        EXPECT_EQ(0, result);
        ASSERT_EQ(c.DesktopCalls, ShellCalls.size()) << "never ShellExecuteW, which would hand on the administrator";
        for (const harness::ShellCall& call : ShellCalls)
        {
            EXPECT_TRUE(call.Desktop);
            EXPECT_EQ(m_Temp->Path + c.File, call.File);
        }
        ASSERT_EQ(refused ? 1u : 0u, MessageBoxes.size());
        if (refused)
        {
            EXPECT_EQ(job.GetOpenRefusal(), MessageBoxes[0].Text);
            EXPECT_NE(std::wstring::npos, MessageBoxes[0].Text.find(m_Temp->Path + c.File));
            EXPECT_EQ(std::wstring(GetLangString(283)), MessageBoxes[0].Caption);
        }
        DeleteFileW((m_Temp->Path + c.File).c_str());
    }
}

// A scan find asks for its size before the job's thread starts, over the owner; the answer is applied and the
// progress dialog follows.
TEST_F(CRecoveryProgressTest, AFindOfOpenSizeIsAskedForBeforeTheProgressShows)
{
    CFoundItem find = {};
    find.StartOffset = 512 * 40;
    find.Size = -1;
    find.Flags = FIF_DELETED | FIF_SIZE_BY_NEXT;
    find.Id = -1;
    m_Job.Files.Add(&find);
    m_Job.SizeMode = 0;
    HWND sizeOwner = nullptr;
    INT_PTR result = CModalSequence::Run([&] { return CRecoveryProgressDlg::RunRecovery(m_View.m_hWnd, m_Job); },
        {[&](HWND d) {
             EXPECT_EQ(L"Enter probable file size", Text(d));
             sizeOwner = ::GetWindow(d, GW_OWNER);
             AnswerCustomSize(d, L"3", CProbableFileSizeDlg::UnitKilobytes, IDC_PS_SCOPE_FILE);
         },
         [&](HWND d) {
             EXPECT_EQ(L"Recovering files...", Text(d));
             ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(FindControl(d, IDOK)) != FALSE; }, "the end"));
             Click(FindControl(d, IDOK));
         }});
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(m_View.m_hWnd, sizeOwner);
    std::vector<CRecoveryResult> results = m_Job.GetResults();
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(3072, results[0].Expected) << "the size the dialog gave";
    EXPECT_EQ(RECOVERY_DONE, results[0].Outcome);
}
}
