// The nine-step wizard's file-types page: the check-box tree of the formats the sector scan looks for.
#pragma once
#include "resources/WizardNineStepResources.h"
#include "ui/controls/CSearchFileTypeTreeView.h"
#include "ui/wizards/CWizardPageImpl.h"

class CWizardMode_Step2 : public CWizardPageImpl<CWizardMode_Step2>
{
public:
    enum { IDD = IDD_WIZARD9_FILE_TYPES };
    enum { IDC_TREE = 1042, IDC_NEXT_HINT = 1182 };

    CSearchFileTypeTreeView Tree;

    BEGIN_DLGRESIZE_MAP(CWizardMode_Step2)
        DLGRESIZE_CONTROL(IDC_TREE, DLSZ_SIZE_X | DLSZ_SIZE_Y)
        DLGRESIZE_CONTROL(IDC_NEXT_HINT, DLSZ_MOVE_Y)
    END_DLGRESIZE_MAP()

    BEGIN_MSG_MAP(CWizardMode_Step2)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        CHAIN_MSG_MAP(CWizardPageImpl<CWizardMode_Step2>)
    END_MSG_MAP()

    // Next: the check marks into the records' SearchEnable (memory only), and on.
    int OnWizardNext() override;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
};
