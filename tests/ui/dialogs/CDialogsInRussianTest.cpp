// Every dialog of the recovery, image and information windows in the shipped Russian language file: the caption and a
// text of each come from its section, the values written at run time survive the translation, and a screenshot of
// each shows whether the longer texts fit.
#include <gtest/gtest.h>
#include "engine/base/CLanguages.h"
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "ui/dialogs/CDlgTryOpen.h"
#include "ui/dialogs/CFileInformationViewDlg.h"
#include "ui/dialogs/COnRecoveryDlg.h"
#include "ui/dialogs/CProbableFileSizeDlg.h"
#include "ui/dialogs/CRecoveryProgressDlg.h"
#include "ui/dialogs/CVolumeImage_CreateDlg.h"
#include "engine/recovery/CRecovery.h"

using namespace dialogtest;

namespace
{
class CDialogsInRussianTest : public CWindowTest
{
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        // Read before the switch, because TearDown can only put back the name that is kept here.
        m_Before = InForce();
        HostLanguages()->SetLanguageByName(L"Russian");
        // A fatal failure in SetUp makes gtest skip the test body but still run TearDown, so the
        // former language comes back even when the Russian one cannot be set.
        ASSERT_EQ(L"Russian", InForce()) << "Languages\\Russian.lng beside the program";
    }
    void TearDown() override
    {
        HostLanguages()->SetLanguageByName(m_Before.c_str());
        CWindowTest::TearDown();
    }
    static std::wstring InForce()
    {
        CLanguages* languages = HostLanguages();
        // An index outside Names gives an empty string, which cannot equal "Russian", so SetUp
        // then fails on a comparison and not on a read past the vector.
        return languages->Index >= 0 && languages->Index < (int)languages->Names.size() ? languages->Names[languages->Index]
                                                                                        : std::wstring();
    }
    // Runs a dialog, checks its caption and one control's text, screenshots it and closes it with Cancel.
    void Check(const std::function<INT_PTR()>& open, const wchar_t* caption, int id, const wchar_t* text,
               const char* shot, const std::function<void(HWND)>& more = nullptr)
    {
        RunModal(open, [&](HWND d) {
            PumpIdle();
            EXPECT_EQ(caption, Text(d)) << shot;
            EXPECT_EQ(text, Text(FindControl(d, id))) << shot;
            if (more)
                more(d);
            // The checks in this script are EXPECTs on purpose: an ASSERT would return from the
            // lambda before Cancel is sent, and the modal loop would keep running.
            EXPECT_TRUE(SaveScreenshot(d, shot));
            ::SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
        });
    }
    std::wstring m_Before;
};

TEST_F(CDialogsInRussianTest, TheRecoveryDialogsReadInRussian)
{
    CSavedSettings saved;
    CVolume source;
    COnRecoveryDlg recover(&source, nullptr);
    Check([&] { return recover.DoModal(nullptr); }, L"Восстановление", IDC_BROWSE_TARGET, L"Обзор...", "recover");
    CDlgTryOpen warning;
    Check([&] { return warning.DoModal(nullptr); }, L"Внимание!", IDC_HIDE_TRY_OPEN_WARNING,
          L"Больше не показывать это предупреждение.", "try_open");

    // The number 9401 ties this format to the find added below, and its 128 is what the dialog
    // must show as "128 КБ".
    CScopedFormat format(9401, 128, L"Снимок", L"Снимок камеры");
    CScanVolume disk(64 * 1048576);
    CFoundItem* find = disk.AddFind(1048576, 9401);
    ASSERT_TRUE(find != nullptr);
    CProbableFileSizeDlg size(find, &disk.Volume);
    Check([&] { return size.DoModal(nullptr); }, L"Укажите вероятный размер файла", IDC_PS_SCOPE_TYPE,
          L"Ко всем файлам этого типа", "probable_size", [&](HWND d) {
              std::wstring description = Text(FindControl(d, IDC_PS_DESCRIPTION));
              // A position of 0 means that the description starts with these words; what follows
              // the opening quotation mark is not compared.
              EXPECT_EQ(0u, description.find(L"Найден файл типа «")) << Utf8(description);
              EXPECT_EQ(L"Удалён", Text(FindControl(d, IDC_PS_CONDITION)));
              EXPECT_EQ(L"128 КБ", Text(FindControl(d, IDC_PS_DEFAULT_SIZE)));
              EXPECT_EQ(L"  Б", ComboText(FindControl(d, IDC_PS_UNIT))) << "an open size in bytes";
          });

    CRecovery job;   // no files and no thread: the progress dialog opens finished
    CRecoveryProgressDlg progress(&job);
    Check([&] { return progress.DoModal(nullptr); }, L"Восстановление файлов...", IDC_GO_TO_RECOVERED,
          L"Перейти к восстановленным...", "progress",
          [&](HWND d) { EXPECT_EQ(L"0 из 0", Text(FindControl(d, IDC_TOTAL_COUNT))); });

    // The longest outcome: a job refused because the target lies on the drive the files come from.
    CVolume driveC;
    driveC.Kind = VOL_LOGICAL;
    driveC.DriveLetter = 'C';
    driveC.DriveType = 3;
    CFoundItem file = {};
    file.Size = 1000;
    file.Flags = FIF_FILE;
    CRecovery refused;
    refused.Files.Add(&file);
    // Set before Start, so that the job finds its target folder on drive C, the letter given to
    // its source volume.
    wcscpy(HostSettings()->TargetFolder, L"C:\\Recovered Files\\");
    // A refused job still returns a valid handle here. The refusal is a result of the job, so the
    // counts and the reason are read only after Wait.
    ASSERT_NE(INVALID_HANDLE_VALUE, refused.Start(&driveC));
    refused.Wait();
    CRecoveryProgressDlg outcome(&refused);
    // The expected text is a temporary string, which lives until the end of this whole statement.
    // The pointer from c_str() therefore stays valid while Check runs the dialog.
    Check([&] { return outcome.DoModal(nullptr); }, L"Восстановление файлов...", IDC_RECOVERY_OUTCOME,
          (RecoveryCountsText(refused.GetCounts()) + L"\r\n" + RecoveryReasonText(RECOVERY_STOP_REFUSED)).c_str(),
          "progress_refused", [&](HWND) {
              // The outcome above is compared with text from the same function, which would match
              // in any language. This check shows that the reason is in Russian.
              EXPECT_EQ(0u, RecoveryReasonText(RECOVERY_STOP_REFUSED).find(L"Ничего не восстановлено"));
          });
}

TEST_F(CDialogsInRussianTest, TheImageAndInformationDialogsReadInRussian)
{
    CTempFolder temp(L"vantrell_russian");
    CVolume missing;
    missing.Kind = VOL_IMAGE;
    wcscpy(missing.DevicePath, (temp.Path + L"none.img").c_str());
    CVolumeImage_CreateDlg image;
    // The answer is queued before StartImage, which takes it as the target file and must then
    // return 1.
    QueueDialogAnswer(temp.Path + L"copy.dsk");
    ASSERT_EQ(1, image.StartImage(&missing, nullptr));
    // The source does not open: the error box, in Russian, and the dialog ends by itself.
    QueueMessageBoxAnswer(IDOK);
    // The list of scripts is empty because no step has to close this dialog; the queued OK answers
    // its message box.
    CModalSequence::Run([&] { return image.DoModal(nullptr); }, {});
    ASSERT_EQ(1u, MessageBoxes.size());
    EXPECT_EQ(0u, MessageBoxes[0].Text.find(L"Ошибка")) << Utf8(MessageBoxes[0].Text);

    CScanVolume disk(4 * 1048576);
    CFoundItem file = {};
    file.StartOffset = 8192;
    file.Size = 1000;
    file.Flags = FIF_FILE | FIF_DELETED;
    file.Id = 12;
    std::wstring name = L"отпуск.jpg";
    // Name points into the string's own buffer, so name must stay unchanged and alive for as long
    // as the dialog uses the item.
    file.Name = &name[0];
    CFileInformationViewDlg info(&file, &disk.Volume);
    Check([&] { return info.DoModal(nullptr); }, L"Сведения о файле", IDC_FI_SECTORS_LIST, L"Список секторов",
          "information", [&](HWND d) {
              EXPECT_EQ(L"Удалён", Text(FindControl(d, IDC_FI_STATUS))) << "the values after the translation";
              EXPECT_EQ(L"отпуск.jpg", Text(FindControl(d, IDC_FI_NAME)));
              // The item was zero-initialised and got no creation time, and a zero time reads as
              // not known.
              EXPECT_EQ(L"неизвестно", Text(FindControl(d, IDC_FI_CREATED)));
          });
}
}
