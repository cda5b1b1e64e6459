// The second view-and-recover page: the sector scan's finds, and the question before the summary.
#include "ui/wizards/CWizardMode_Step8.h"

namespace
{
const UINT kTextNothingRecovered = 222;
}

bool CWizardMode_Step8::ShouldAskBeforeLeaving() const
{
    CVolume* volume = g_pComputer ? g_pComputer->CurrentVolume : nullptr;
    return volume && volume->ScanFilesFound != 0 && RecoveredAtEntry >= (int)g_pComputer->Recovery.Recovered;
}

BOOL CWizardMode_Step8::OnSetActive()
{
    // Counted from the first visit: files recovered on the first view page do not count for this one.
    if (!Entered && g_pComputer)
    {
        RecoveredAtEntry = (int)g_pComputer->Recovery.Recovered;
        Entered = 1;
    }
    ForgetButtons();
    SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
    View.ShowLostFilesOnly(1, 1);
    return TRUE;
}

int CWizardMode_Step8::OnWizardNext()
{
    if (ShouldAskBeforeLeaving() && !viewstep::ConfirmLeaving(m_hWnd, kTextNothingRecovered))
        return -1;
    return 0;
}
