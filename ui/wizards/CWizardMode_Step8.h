// The nine-step wizard's second view-and-recover page: what the sector scan found, lost files only.
#pragma once
#include "resources/WizardNineStepResources.h"
#include "ui/wizards/CWizardMode_ViewStep.h"

class CWizardMode_Step8 : public CWizardMode_ViewStep<CWizardMode_Step8>
{
public:
    enum { IDD = IDD_WIZARD9_VIEW_SECTORS };

    // Set the first time the page is shown, with the recovery's count at that moment.
    int Entered = 0;
    int RecoveredAtEntry = 0;

    const wchar_t* Section() const { return L"Wizard.Step8"; }
    // Whether Next asks first: the scan found files and nothing was recovered since the page was first shown.
    bool ShouldAskBeforeLeaving() const;

    BOOL OnSetActive() override;
    int OnWizardNext() override;
};
