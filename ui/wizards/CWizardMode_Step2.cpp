// The file-types page: the tree filled from the signature database and written back on Next.
#include "ui/wizards/CWizardMode_Step2.h"
#include "ui/dialogs/DialogText.h"

LRESULT CWizardMode_Step2::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    NotifyPageInitialized();
    if (Tree.SubclassWindow(GetDlgItem(IDC_TREE)))
        Tree.DoDataExchange(FALSE);
    dialogtext::Register(L"Wizard.Step2", m_hWnd);
    bHandled = FALSE;
    return 1;
}

int CWizardMode_Step2::OnWizardNext()
{
    if (Tree.m_hWnd)
        Tree.DoDataExchange(TRUE);
    return 0;
}
