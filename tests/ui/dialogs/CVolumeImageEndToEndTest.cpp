// End to end under Xvfb: a drive letter of the test prefix mapped to a FAT fixture is imaged through the drive-image
// dialog into a file identical to the drive, and the image then opens and analyses like the drive itself.
#include <gtest/gtest.h>
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "ui/dialogs/CVolumeImage_CreateDlg.h"

using namespace dialogtest;

namespace
{
class CDriveImageEndToEnd : public CWindowTest
{
};

TEST_F(CDriveImageEndToEnd, ADriveLetterBecomesAnIdenticalImageThatAnalysesLikeTheDrive)
{
    std::wstring fixtures = EnvironmentValue(L"VANTRELL_FIXTURES");
    ASSERT_FALSE(fixtures.empty()) << "VANTRELL_FIXTURES is not set";
    std::wstring source = FixturePath(L"fat_images/fat16_4k.img");
    ASSERT_TRUE(FileExists(source)) << "fixture missing: fat_images/fat16_4k.img";
    char letter = CMappedLetter::FreeLetter();
    ASSERT_NE(0, letter);
    CMappedLetter mapped(letter, fixtures + L"/fat_images", fixtures + L"/fat_images/fat16_4k.img");
    ASSERT_TRUE(mapped.Ok()) << "could not link the letter in the Wine prefix";
    ASSERT_TRUE(mapped.WaitUntilOpens()) << "the mapped letter does not open";

    // The letter as the volume list makes it: a logical drive, asked for its sizes.
    CVolume drive;
    drive.Kind = VOL_LOGICAL;
    drive.DriveType = 3;
    drive.DriveLetter = letter;
    drive.Id = g_pComputer->NextId();
    drive.Flags |= FIF_VOLUME;
    drive.Name = (wchar_t*)&drive;
    drive.QueryInformation();
    std::string bytes = ReadWholeFile(source);
    ASSERT_EQ(VOL_STATUS_READY, drive.Status);
    ASSERT_EQ((int64_t)bytes.size(), drive.Size);

    CTempFolder temp(L"vantrell_drive_image");
    std::wstring path = temp.Path + L"drive.dsk";
    QueueDialogAnswer(path);
    CVolume* image = nullptr;
    RunModal([&] { image = CVolumeImage_CreateDlg::CreateAndOpen(&drive, nullptr); return (INT_PTR)0; },
             [&](HWND d) {
                 ASSERT_TRUE(PumpUntil([&] { return Text(FindControl(d, IDCANCEL)) == L"OK"; }, "the image done"));
                 EXPECT_TRUE(SaveScreenshot(d));
                 Click(FindControl(d, IDCANCEL));
             });
    ASSERT_EQ(1u, FileDialogs.size());
    // The label is the system's, which Wine does not read from a linked image.
    EXPECT_EQ(0u, FileDialogs[0].FileName.find(std::wstring(L"Image from drive ") + (wchar_t)letter))
        << Utf8(FileDialogs[0].FileName);
    ASSERT_TRUE(image != nullptr) << "the finished image is opened as a drive";
    EXPECT_TRUE(bytes == ReadWholeFile(path)) << "the image is the drive byte for byte";

    ASSERT_TRUE(RunFileSystemPass(&drive));
    ASSERT_TRUE(RunFileSystemPass(image));
    std::vector<std::wstring> fromDrive = StoredFiles(&drive), fromImage = StoredFiles(image);
    EXPECT_GT(fromImage.size(), 80u);
    EXPECT_TRUE(fromDrive == fromImage) << "the image analyses as the drive does: " << fromDrive.size() << " and "
                                        << fromImage.size() << " files, first " << Utf8(fromDrive[0]) << " and "
                                        << Utf8(fromImage[0]);
    const wchar_t* expected[] = {L"README.TXT|700|", L"BIG.BIN|300000|", L"docs\\sub1\\sub2\\deep.bin|37000|",
                                 L"Long File Name Example.txt|37000|"};
    for (const wchar_t* file : expected)
        EXPECT_TRUE(std::find(fromImage.begin(), fromImage.end(), file) != fromImage.end()) << Utf8(file);
    ForgetVolume(&drive);
    ForgetVolume(image);
    image->Close();
    drive.Close();
}
}
