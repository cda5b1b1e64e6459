// The four-step wizard: the program's main window, a modeless wizard sheet.
#pragma once
#include "winlib/CPropertySheetImpl.h"
#include "resources/resource.h"

class CWizardMode_Main2_StartPage : public CPropertyPageImpl<CWizardMode_Main2_StartPage>
{
public:
    enum { IDD = IDD_WIZARD_START };

    BEGIN_MSG_MAP(CWizardMode_Main2_StartPage)
        CHAIN_MSG_MAP(CPropertyPageImpl<CWizardMode_Main2_StartPage>)
    END_MSG_MAP()

    BOOL OnSetActive() override;
};

class CWizardMode_Main2 : public CPropertySheetImpl<CWizardMode_Main2>
{
public:
    CWizardMode_Main2();

    BEGIN_MSG_MAP(CWizardMode_Main2)
        MESSAGE_HANDLER(WM_CLOSE, OnClose)
        COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
        CHAIN_MSG_MAP(CPropertySheetImpl<CWizardMode_Main2>)
    END_MSG_MAP()

private:
    LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&);

    CWizardMode_Main2_StartPage m_StartPage;
};
