// The nine-step wizard's recovery-options page: the target folder, the folder structure and the auto pilot.
#pragma once
#include "resources/WizardNineStepResources.h"
#include "ui/wizards/CWizardPageImpl.h"
#include <string>

class CWizardMode_Step4 : public CWizardPageImpl<CWizardMode_Step4>
{
public:
    enum { IDD = IDD_WIZARD9_OPTIONS };
    enum
    {
        IDC_FOLDER = 1032,
        IDC_BROWSE = 1034,
        IDC_KEEP_FOLDERS = 1113,
        IDC_WARNING = 1184,
        IDC_AUTO_PILOT = 1185,
        IDC_WARNING_ICON = 1186,
        IDC_NEXT_HINT = 1182,
    };

    // The page's three fields from the settings (save false) or into them (save true).
    void Exchange(bool save);

    BEGIN_DLGRESIZE_MAP(CWizardMode_Step4)
        DLGRESIZE_CONTROL(IDC_NEXT_HINT, DLSZ_MOVE_Y)
        DLGRESIZE_CONTROL(IDC_FOLDER, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(IDC_BROWSE, DLSZ_MOVE_X)
        DLGRESIZE_CONTROL(IDC_WARNING, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(IDC_AUTO_PILOT, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(IDC_WARNING_ICON, DLSZ_MOVE_X)
    END_DLGRESIZE_MAP()

    BEGIN_MSG_MAP(CWizardMode_Step4)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_ID_HANDLER(IDC_BROWSE, OnBrowse)
        CHAIN_MSG_MAP(CWizardPageImpl<CWizardMode_Step4>)
    END_MSG_MAP()

    BOOL OnSetActive() override;
    // Next: the fields stored, then the target folder made; the page stays when it cannot be.
    int OnWizardNext() override;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnBrowse(WORD, WORD, HWND, BOOL&);
};
