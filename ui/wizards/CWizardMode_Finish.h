// The finish page: how many files were found and how many the last recovery wrote, and the ways on from there.
//
// The counts are the engine's: the volume's found counters and the recovery job's count of files it wrote
// (those it could write only in part are shown as such), read again every time the page is shown. Finish ends
// the program through the application's exit (with its question when the settings ask for it); the sheet never
// closes itself.
#pragma once
#include "resources/resource.h"
#include "ui/controls/CLabel.h"
#include "ui/wizards/CWizardPageImpl.h"
#include <string>

class CWizardMode_Finish : public CWizardPageImpl<CWizardMode_Finish>
{
public:
    enum { IDD = IDD_WIZARD_FINISH };

    // "12", or "12 (3 partial)" when some files could be written only in part.
    static std::wstring RecoveredText(int recovered, int partial);
    // Fills both counts from the engine.
    void ShowCounts();

    BEGIN_DLGRESIZE_MAP(CWizardMode_Finish)
        DLGRESIZE_CONTROL(IDC_WIZ_ANOTHER_TEXT, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(IDC_WIZ_EXPLORE_TEXT, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(IDC_WIZ_FEEDBACK_TEXT, DLSZ_SIZE_X)
    END_DLGRESIZE_MAP()

    BEGIN_MSG_MAP(CWizardMode_Finish)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_ID_HANDLER(IDC_WIZ_EXPLORE_RECOVERED, OnExploreRecovered)
        COMMAND_ID_HANDLER(IDC_WIZ_ANOTHER_DRIVE, OnAnotherDrive)
        COMMAND_ID_HANDLER(IDC_WIZ_FEEDBACK, OnFeedback)
        CHAIN_MSG_MAP(CWizardPageImpl<CWizardMode_Finish>)
    END_MSG_MAP()

    BOOL OnSetActive() override;
    INT_PTR OnWizardFinish() override;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnExploreRecovered(WORD, WORD, HWND, BOOL&);
    LRESULT OnAnotherDrive(WORD, WORD, HWND, BOOL&);
    LRESULT OnFeedback(WORD, WORD, HWND, BOOL&);

    CLabel m_Found;
    CLabel m_Recovered;
};
