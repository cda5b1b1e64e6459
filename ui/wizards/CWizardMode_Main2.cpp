// The four-step wizard sheet; its pages grow in here as they are built.
#include "ui/wizards/CWizardMode_Main2.h"
#include "app/CApp.h"

BOOL CWizardMode_Main2_StartPage::OnSetActive()
{
    SetWizardButtons(0);
    return TRUE;
}

CWizardMode_Main2::CWizardMode_Main2()
    : CPropertySheetImpl<CWizardMode_Main2>(nullptr)
{
    SetWizardMode();
    AddPage(m_StartPage);
}

LRESULT CWizardMode_Main2::OnClose(UINT, WPARAM, LPARAM, BOOL&)
{
    g_pApp->Exit();
    return 0;
}

LRESULT CWizardMode_Main2::OnCancel(WORD, WORD, HWND, BOOL&)
{
    g_pApp->Exit();
    return 0;
}
