// The first view-and-recover page: the analysed volume's found files, and the question before the deep scan.
#include "ui/wizards/CWizardMode_Step6.h"
#include "ui/wizards/CWizardMode_ExploreFoundFiles.h"

namespace
{
const UINT kTextNothingRecovered = 221;
}

BOOL CWizardMode_Step6::OnSetActive()
{
    View.ShowAnalysedVolume(1, 0);
    ForgetButtons();
    SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return TRUE;
}

int CWizardMode_Step6::OnWizardNext()
{
    // The same rule as the four-step wizard's view page: files found, none written whole or in part.
    if (CWizardMode_ExploreFoundFiles::ShouldAskBeforeLeaving() && !viewstep::ConfirmLeaving(m_hWnd, kTextNothingRecovered))
        return -1;
    return 0;
}
