// The view-and-recover pages' question before Next and their filters sheet.
#include "ui/wizards/CWizardMode_ViewStep.h"

namespace viewstep
{
namespace
{
const UINT kTextConfirmation = 157;
const UINT kTextFilters = 141;  // "Filters"
}

bool ConfirmLeaving(HWND page, UINT textId)
{
    // With no message box to ask through, the answer counts as Yes and Next is not blocked.
    if (!g_pfnMessageBoxW)
        return true;
    return g_pfnMessageBoxW(page, GetLangString(textId), GetLangString(kTextConfirmation),
                            MB_ICONQUESTION | MB_YESNO) == IDYES;
}

bool EditFilters(HWND page)
{
    CFiltersView sheet(GetLangString(kTextFilters), 0, ::GetAncestor(page, GA_ROOT));
    sheet.DoModal(::GetAncestor(page, GA_ROOT));
    // DoModal's result is ignored: the sheet's own flag decides whether OnFilters refills the
    // tree.
    return sheet.FilterChanged();
}
}
