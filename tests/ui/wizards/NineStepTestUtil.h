// Test support of the nine-step wizard: the sheet made over a fixture image chosen as the drive, walked page by page
// with the sheet's own buttons, and the settings it edits put back afterwards.
#pragma once
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "ui/wizards/CWizardMode_Main.h"
#include <memory>

namespace ninestep_test
{
class CNineStepTest : public CWindowTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The fixture opened as an image volume, ready for its passes (none run yet); false with a reason when not.
    ::testing::AssertionResult OpenImage(const wchar_t* fixture);
    // The same for an image at a Windows path.
    ::testing::AssertionResult OpenImageAt(const std::wstring& path);
    // A fixture image volume besides Image, for a test that changes drives; the test ends its passes and deletes it
    // after the sheet has gone (null when it does not open).
    static CVolume* MakeImage(const wchar_t* fixture);
    // A drive letter of the prefix (mapped to an image) as the volume list makes it.
    ::testing::AssertionResult OpenLetter(char letter);
    void CreateSheet();
    HWND Sheet() const { return Wizard ? Wizard->m_hWnd : nullptr; }
    int Page() const { return Wizard ? Wizard->CurrentIndex() : -1; }
    HWND PageWindow(int index) const;
    bool ButtonEnabled(int id) const;
    void Next() { PressSheetButton(Sheet(), PSBTN_NEXT); }
    void Back() { PressSheetButton(Sheet(), PSBTN_BACK); }
    // Waits until the sheet shows the page.
    bool WaitForPage(int index, const char* what);
    // Welcome to the drive page, the image chosen, on to the options page.
    ::testing::AssertionResult WalkToOptions();
    // The options page with the target folder typed, Next: the file-system pass starts on its page.
    ::testing::AssertionResult WalkToFileSystemPass();

    std::unique_ptr<CWizardMode_Main> Wizard;
    CVolume* Image = nullptr;
    std::unique_ptr<dialogtest::CTempFolder> Target;

private:
    // An image volume made ready for its passes as the volume list would list it; false when it does not open.
    static bool ReadyImage(CVolume* volume, const std::wstring& path);

    CSettings* m_Settings = nullptr;
    HWND m_SavedMain = nullptr;
    HWND m_SavedLog = nullptr;
    wchar_t m_TargetFolder[CSettings::TEXT_CHARS] = {};
    int m_SectorScanMode = 0, m_AutoPilot = 0, m_KeepFolders = 0, m_ShowNames = 0;
};
}
