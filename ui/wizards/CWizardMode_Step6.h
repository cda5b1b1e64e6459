// The nine-step wizard's first view-and-recover page: what the file-system pass found on the analysed volume.
#pragma once
#include "resources/WizardNineStepResources.h"
#include "ui/wizards/CWizardMode_ViewStep.h"

class CWizardMode_Step6 : public CWizardMode_ViewStep<CWizardMode_Step6>
{
public:
    enum { IDD = IDD_WIZARD9_VIEW_FILE_SYSTEM };

    const wchar_t* Section() const { return L"Wizard.Step6"; }

    BOOL OnSetActive() override;
    int OnWizardNext() override;
};
