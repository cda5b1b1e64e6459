// The scan-options page: the folder the recovered files go to and the file formats the sector scan looks for.
#include "ui/wizards/CWizardMode_ScanParam.h"
#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "ui/dialogs/DialogText.h"
#include <wchar.h>

LRESULT CWizardMode_ScanParam::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    NotifyPageInitialized();
    if (Tree.SubclassWindow(GetDlgItem(IDC_WIZ_TYPES_TREE)))
        Tree.DoDataExchange(FALSE);
    HWND edit = GetDlgItem(IDC_WIZ_TARGET_FOLDER);
    ::SendMessageW(edit, EM_LIMITTEXT, CSettings::TEXT_CHARS - 1, 0);
    if (CSettings* settings = HostSettings())
        ::SetWindowTextW(edit, settings->TargetFolder);
    dialogtext::Register(L"Wizard.Step2", m_hWnd);
    bHandled = FALSE;
    return 1;
}

LRESULT CWizardMode_ScanParam::OnBrowse(WORD, WORD, HWND, BOOL&)
{
    wizardpage::BrowseTargetFolder(m_hWnd, IDC_WIZ_TARGET_FOLDER);
    return 0;
}

BOOL CWizardMode_ScanParam::OnSetActive()
{
    // The drive page left Back and Next; nothing changes here.
    return TRUE;
}

int CWizardMode_ScanParam::OnWizardNext()
{
    if (Tree.m_hWnd)
        Tree.DoDataExchange(TRUE);
    return wizardpage::TakeTargetFolder(m_hWnd, IDC_WIZ_TARGET_FOLDER) ? 0 : -1;
}
