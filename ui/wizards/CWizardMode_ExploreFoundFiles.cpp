// The view-and-recover page: an explore view of the analysed volume alone, with its Recover button.
#include "ui/wizards/CWizardMode_ExploreFoundFiles.h"
#include "app/CApp.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"
#include "ui/dialogs/DialogText.h"

namespace
{
const UINT kTextNothingRecovered = 221;
const UINT kTextConfirmation = 157;
}

// Counts only FilesFound, so a volume whose files all came from the sector scan (ScanFilesFound)
// raises no question. With 12 found, one partial file is enough to return false.
bool CWizardMode_ExploreFoundFiles::ShouldAskBeforeLeaving()
{
    CVolume* volume = g_pComputer ? g_pComputer->CurrentVolume : nullptr;
    if (!volume || volume->FilesFound == 0)
        return false;
    // g_pComputer can't be null here: without it the volume is null and the method has already
    // returned.
    const CRecovery& job = g_pComputer->Recovery;
    return job.Recovered == 0 && job.Partial == 0;
}

LRESULT CWizardMode_ExploreFoundFiles::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    NotifyPageInitialized();
    if (wizardpage::HostView(View, GetDlgItem(IDC_WIZ_VIEW_FRAME)))
        View.EnableTreeMenu(0);
    dialogtext::Register(L"Wizard.Step6", m_hWnd);
    // Left unhandled so that the message map goes on to the chained base class.
    bHandled = FALSE;
    return 1;
}

LRESULT CWizardMode_ExploreFoundFiles::OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    // The layout goes first because it resizes the frame whose place the view then takes.
    DlgResize_UpdateLayout(LOWORD(lParam), HIWORD(lParam));
    wizardpage::PlaceViewInFrame(View, GetDlgItem(IDC_WIZ_VIEW_FRAME));
    return 1;
}

LRESULT CWizardMode_ExploreFoundFiles::OnRecover(WORD, WORD, HWND, BOOL&)
{
    if (View.m_hWnd)
        View.PostMessage(WM_COMMAND, ID_RECOVER, 0);
    return 0;
}

// Gets every command except IDC_WIZ_RECOVER, whose entry stands earlier in the message map.
LRESULT CWizardMode_ExploreFoundFiles::OnViewCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    return wizardpage::ForwardCommandToView(View, wParam, lParam, bHandled);
}

BOOL CWizardMode_ExploreFoundFiles::OnSetActive()
{
    View.ShowAnalysedVolume(1, 1);
    View.ShowLostFilesOnly(1, 0);
    // The analysis is over when this page shows: whatever the last pass left, the user may go on or back.
    ForgetButtons();
    SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return TRUE;
}

int CWizardMode_ExploreFoundFiles::OnWizardNext()
{
    if (!ShouldAskBeforeLeaving() || !g_pfnMessageBoxW)
        return 0;
    int answer = g_pfnMessageBoxW(m_hWnd, GetLangString(kTextNothingRecovered), GetLangString(kTextConfirmation),
                                  MB_ICONQUESTION | MB_YESNO);
    // 0 lets the sheet move on and -1 keeps this page, so a message box that fails (0) also stays.
    return answer == IDYES ? 0 : -1;
}
