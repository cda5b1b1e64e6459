// Test support of the nine-step wizard: the image volume, the sheet and the walk to its scan pages.
#include "tests/ui/wizards/NineStepTestUtil.h"

using namespace dialogtest;

namespace ninestep_test
{
void CNineStepTest::SetUp()
{
    CWindowTest::SetUp();
    // The sheet makes itself the application's main and log window; both are put back afterwards, so no later
    // test posts its log lines to a window that is gone.
    if (g_pApp)
    {
        m_SavedMain = g_pApp->MainWindow;
        m_SavedLog = g_pApp->LogWindow;
    }
    m_Settings = HostSettings();
    if (m_Settings)
    {
        wcscpy(m_TargetFolder, m_Settings->TargetFolder);
        m_SectorScanMode = m_Settings->SectorScanMode;
        m_AutoPilot = m_Settings->AutoPilot;
        m_KeepFolders = m_Settings->KeepFolderStructure;
        m_ShowNames = m_Settings->ShowFileNames;
    }
    // Counts of an earlier test's recovery would answer the view pages' questions.
    g_pComputer->Recovery.Recovered = 0;
    g_pComputer->Recovery.Partial = 0;
    Target.reset(new CTempFolder(L"vantrell_nine_step"));
}

void CNineStepTest::TearDown()
{
    if (Image)
    {
        // A pass a test left running ends before its volume goes.
        g_pComputer->StopAnalysis(Image, 1);
        PumpUntil([&] { return !IsThreadRunning(Image->WorkThread) && !Image->IsSectorScanBusy(); },
                  "the image's passes ended");
    }
    if (Wizard && Wizard->m_hWnd)
        ::DestroyWindow(Wizard->m_hWnd);
    PumpIdle();
    Wizard.reset();
    if (g_pApp)
    {
        g_pApp->MainWindow = m_SavedMain;
        g_pApp->LogWindow = m_SavedLog;
    }
    if (Image)
    {
        ForgetVolume(Image);
        delete Image;
        Image = nullptr;
    }
    if (m_Settings)
    {
        wcscpy(m_Settings->TargetFolder, m_TargetFolder);
        m_Settings->SectorScanMode = m_SectorScanMode;
        m_Settings->AutoPilot = m_AutoPilot;
        m_Settings->KeepFolderStructure = m_KeepFolders;
        m_Settings->ShowFileNames = m_ShowNames;
    }
    Target.reset();
    harness::TakeQuit();
    CWindowTest::TearDown();
}

::testing::AssertionResult CNineStepTest::OpenImage(const wchar_t* fixture)
{
    std::wstring path = FixturePath(fixture);
    if (!FileExists(path))
        return ::testing::AssertionFailure() << "fixture missing: " << Utf8(fixture);
    return OpenImageAt(path);
}

::testing::AssertionResult CNineStepTest::OpenImageAt(const std::wstring& path)
{
    if (!FileExists(path))
        return ::testing::AssertionFailure() << "no image at " << Utf8(path);
    Image = new CVolume();
    if (!ReadyImage(Image, path))
        return ::testing::AssertionFailure() << "the image does not open";
    return ::testing::AssertionSuccess();
}

bool CNineStepTest::ReadyImage(CVolume* volume, const std::wstring& path)
{
    volume->Kind = VOL_IMAGE;
    volume->DriveType = 7;
    volume->Id = g_pComputer->NextId();
    volume->Flags |= FIF_VOLUME;
    volume->Name = (wchar_t*)volume;
    wcsncpy(volume->DevicePath, path.c_str(), VOL_PATH_LENGTH - 1);
    if (!volume->OpenDrive())
        return false;
    volume->QueryImage();
    volume->Analyse_Boot();
    volume->Status = VOL_STATUS_READY;
    return true;
}

CVolume* CNineStepTest::MakeImage(const wchar_t* fixture)
{
    std::wstring path = FixturePath(fixture);
    if (!FileExists(path))
        return nullptr;
    CVolume* volume = new CVolume();
    if (!ReadyImage(volume, path))
    {
        delete volume;
        return nullptr;
    }
    return volume;
}

::testing::AssertionResult CNineStepTest::OpenLetter(char letter)
{
    // As the volume list makes a lettered drive: a logical drive, asked for its sizes.
    Image = new CVolume();
    Image->Kind = VOL_LOGICAL;
    Image->DriveType = 3;
    Image->DriveLetter = letter;
    Image->Id = g_pComputer->NextId();
    Image->Flags |= FIF_VOLUME;
    Image->Name = (wchar_t*)Image;
    Image->QueryInformation();
    if (Image->Status != VOL_STATUS_READY)
        return ::testing::AssertionFailure() << "the drive " << letter << ": is not ready";
    return ::testing::AssertionSuccess();
}

void CNineStepTest::CreateSheet()
{
    Wizard.reset(new CWizardMode_Main());
    Wizard->RefreshVolumesOnStart = false;
    ASSERT_TRUE(Wizard->Create(nullptr) != nullptr);
    ::ShowWindow(Wizard->m_hWnd, SW_SHOWNORMAL);
    PumpIdle();
}

HWND CNineStepTest::PageWindow(int index) const
{
    return Sheet() ? (HWND)::SendMessageW(Sheet(), PSM_INDEXTOHWND, (WPARAM)index, 0) : nullptr;
}

bool CNineStepTest::ButtonEnabled(int id) const
{
    HWND button = ::GetDlgItem(Sheet(), id);
    return button && ::IsWindowVisible(button) && ::IsWindowEnabled(button);
}

bool CNineStepTest::WaitForPage(int index, const char* what)
{
    return PumpUntil([&] { return Page() == index; }, what);
}

::testing::AssertionResult CNineStepTest::WalkToOptions()
{
    if (Page() != CWizardMode_Main::PageWelcome)
        return ::testing::AssertionFailure() << "not on the welcome page";
    Next();
    if (Page() != CWizardMode_Main::PageDrive)
        return ::testing::AssertionFailure() << "Next on the welcome page did not show the drive page";
    // The user's choice in the drive tree, as the view records it.
    g_pComputer->SelectedVolume = Image;
    if (!PumpUntil([&] { return ButtonEnabled(winlib::kSheetNextButton); }, "Next for a usable drive"))
        return ::testing::AssertionFailure() << "Next stays disabled for the image";
    Next();
    if (Page() != CWizardMode_Main::PageFileTypes || g_pComputer->CurrentVolume != Image)
        return ::testing::AssertionFailure() << "the drive page did not hand the image over";
    Next();
    Next();
    if (Page() != CWizardMode_Main::PageOptions)
        return ::testing::AssertionFailure() << "not on the options page, on " << Page();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult CNineStepTest::WalkToFileSystemPass()
{
    TypeText(FindControl(PageWindow(CWizardMode_Main::PageOptions), CWizardMode_Step4::IDC_FOLDER), Target->Path);
    Next();
    // A small image's pass may be over (and the wizard on the view page) by the time Next returns.
    if (Page() != CWizardMode_Main::PageFileSystem && Page() != CWizardMode_Main::PageViewFileSystem)
        return ::testing::AssertionFailure() << "the options page did not let the wizard on, it is on " << Page();
    return ::testing::AssertionSuccess();
}
}
