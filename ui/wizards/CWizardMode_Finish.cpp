// The finish page: how many files were found and how many the last recovery wrote, and the ways on from there.
#include "ui/wizards/CWizardMode_Finish.h"
#include "app/CApp.h"
#include "engine/base/StringIds.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"
#include "ui/dialogs/DialogText.h"

using namespace dialogtext;

std::wstring CWizardMode_Finish::RecoveredText(int recovered, int partial)
{
    if (partial <= 0)
        return Printf(L"%d", recovered);
    return Format(IDS_FINISH_PARTIAL, L"%d (%d partial)", recovered, partial);
}

void CWizardMode_Finish::ShowCounts()
{
    int found = 0, recovered = 0, partial = 0;
    if (g_pComputer)
    {
        if (CVolume* volume = g_pComputer->CurrentVolume)
            found = (int)(volume->FilesFound + volume->ScanFilesFound);
        recovered = (int)g_pComputer->Recovery.Recovered;
        partial = (int)g_pComputer->Recovery.Partial;
    }
    m_Found.SetText(Printf(L"%d", found).c_str());
    m_Recovered.SetText(RecoveredText(recovered, partial).c_str());
}

LRESULT CWizardMode_Finish::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    NotifyPageInitialized();
    m_Found.SubclassWindow(GetDlgItem(IDC_WIZ_FINISH_FOUND));
    m_Found.SetBold(true);
    m_Recovered.SubclassWindow(GetDlgItem(IDC_WIZ_FINISH_RECOVERED));
    m_Recovered.SetBold(true);
    Register(L"Wizard.Finish", m_hWnd);
    ShowCounts();
    bHandled = FALSE;
    return 1;
}

BOOL CWizardMode_Finish::OnSetActive()
{
    // Counted again on every visit: after another drive or another recovery the page says what is true now.
    ShowCounts();
    ForgetButtons();
    SetButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return TRUE;
}

INT_PTR CWizardMode_Finish::OnWizardFinish()
{
    // The program ends through the sheet's exit (or stays, when the user says No); the sheet does not close itself.
    ::SendMessageW(GetPropertySheet(), WM_CLOSE, 0, 0);
    return TRUE;
}

LRESULT CWizardMode_Finish::OnExploreRecovered(WORD, WORD, HWND, BOOL&)
{
    if (g_pApp)
        g_pApp->OpenTargetFolder();
    return 0;
}

LRESULT CWizardMode_Finish::OnAnotherDrive(WORD, WORD, HWND, BOOL&)
{
    wizardpage::MoveToPage(GetPropertySheet(), 0);
    return 0;
}

LRESULT CWizardMode_Finish::OnFeedback(WORD, WORD, HWND, BOOL&)
{
    if (g_pApp)
        g_pApp->OnHelp(0, ID_SEND_FEEDBACK, 0);
    return 0;
}
