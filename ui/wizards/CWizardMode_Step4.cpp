// The recovery-options page: its fields over the settings, Browse, and the target folder made on Next.
#include "ui/wizards/CWizardMode_Step4.h"
#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "engine/computer/CLocalComputer.h"
#include "ui/dialogs/DialogText.h"
#include <wchar.h>

void CWizardMode_Step4::Exchange(bool save)
{
    CSettings* settings = HostSettings();
    if (!settings)
        return;
    if (!save)
    {
        ::CheckDlgButton(m_hWnd, IDC_AUTO_PILOT, settings->AutoPilot ? BST_CHECKED : BST_UNCHECKED);
        ::CheckDlgButton(m_hWnd, IDC_KEEP_FOLDERS, settings->KeepFolderStructure ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemText(IDC_FOLDER, settings->TargetFolder);
        return;
    }
    settings->AutoPilot = ::IsDlgButtonChecked(m_hWnd, IDC_AUTO_PILOT) == BST_CHECKED ? 1 : 0;
    settings->KeepFolderStructure = ::IsDlgButtonChecked(m_hWnd, IDC_KEEP_FOLDERS) == BST_CHECKED ? 1 : 0;
    // The folder is stored by Next only once it is accepted (TakeTargetFolder).
}

namespace
{
// The computer says why itself: a folder on the drive being analysed, or one it cannot make.
bool CreatedByTheComputer(const wchar_t* folder)
{
    return g_pComputer && g_pComputer->CreateTargetFolder(folder, 0);
}
}

LRESULT CWizardMode_Step4::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    NotifyPageInitialized();
    ::SendDlgItemMessageW(m_hWnd, IDC_FOLDER, EM_LIMITTEXT, CSettings::TEXT_CHARS - 1, 0);
    ::SendDlgItemMessageW(m_hWnd, IDC_WARNING_ICON, STM_SETICON, (WPARAM)::LoadIconW(nullptr, IDI_WARNING), 0);
    Exchange(false);
    dialogtext::Register(L"Wizard.Step4", m_hWnd);
    bHandled = FALSE;
    return 1;
}

LRESULT CWizardMode_Step4::OnBrowse(WORD, WORD, HWND, BOOL&)
{
    // Only the folder: check boxes clicked since the page was shown keep what the user made of them.
    wizardpage::BrowseTargetFolder(m_hWnd, IDC_FOLDER);
    return 0;
}

BOOL CWizardMode_Step4::OnSetActive()
{
    ::EnableWindow(GetDlgItem(IDC_AUTO_PILOT), TRUE);
    return TRUE;
}

int CWizardMode_Step4::OnWizardNext()
{
    Exchange(true);
    return wizardpage::TakeTargetFolder(m_hWnd, IDC_FOLDER, CreatedByTheComputer) ? 0 : -1;
}
