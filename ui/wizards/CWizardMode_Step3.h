// The nine-step wizard's scan-mode page: the whole drive or its free space only, kept in the settings.
#pragma once
#include "resources/WizardNineStepResources.h"
#include "ui/wizards/CWizardPageImpl.h"

class CWizardMode_Step3 : public CWizardPageImpl<CWizardMode_Step3>
{
public:
    enum { IDD = IDD_WIZARD9_SCAN_MODE };
    enum { IDC_ENTIRE_DRIVE = 1122, IDC_FREE_SPACE = 1085, IDC_NEXT_HINT = 1182 };

    BEGIN_DLGRESIZE_MAP(CWizardMode_Step3)
        DLGRESIZE_CONTROL(1214, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(1215, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(IDC_NEXT_HINT, DLSZ_MOVE_Y)
    END_DLGRESIZE_MAP()

    BEGIN_MSG_MAP(CWizardMode_Step3)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        CHAIN_MSG_MAP(CWizardPageImpl<CWizardMode_Step3>)
    END_MSG_MAP()

    // Next: the choice into CSettings::SectorScanMode (0 entire drive, 1 free space only).
    int OnWizardNext() override;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
};
