// The welcome page: the version line from the program's version resource and the two links.
#include "ui/wizards/CWizardMode_Step0.h"
#include "app/CApp.h"
#include "ui/dialogs/CAboutDlg.h"
#include "ui/dialogs/DialogText.h"

namespace
{
const UINT kTextVersion = 216;  // "%s.%s Build %s"
}

std::wstring CWizardMode_Step0::VersionLine(const wchar_t* fileVersion)
{
    std::wstring version, build;
    CAboutDlg::ParseFileVersion(fileVersion, version, build);
    size_t dot = version.find(L'.');
    if (dot == std::wstring::npos || build.empty())
        return std::wstring();
    std::wstring major = version.substr(0, dot), minor = version.substr(dot + 1);
    return dialogtext::Format(kTextVersion, L"%s.%s Build %s", major.c_str(), minor.c_str(), build.c_str());
}

void CWizardMode_Step0::ShowLink(CHyperLink& link, int id, const wchar_t* address)
{
    if (!link.SubclassWindow(GetDlgItem(id)))
        return;
    wchar_t url[1024] = L"";
    if (g_pApp)
        g_pApp->BuildUrl(url, 1024, address);
    link.SetLabel(address);
    link.SetHyperLink(url[0] ? url : address);
}

void CWizardMode_Step0::ShowVersion()
{
    // A version text that is missing or of another form leaves the line as the template has it.
    try
    {
        std::wstring line = VersionLine(CAboutDlg::ReadFileVersion().c_str());
        if (!line.empty())
            SetDlgItemText(IDC_VERSION, line.c_str());
    }
    catch (...)
    {
    }
}

LRESULT CWizardMode_Step0::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    NotifyPageInitialized();
    ShowVersion();
    dialogtext::Register(L"Wizard.Step0", m_hWnd);
    ShowLink(SupportLink, IDC_SUPPORT_LINK, CApp::SupportPage());
    ShowLink(HomeLink, IDC_HOME_LINK, CApp::ProductPage());
    bHandled = FALSE;
    return 1;
}

// The version line is made here, not read from the page's section: it is made again in the new language.
LRESULT CWizardMode_Step0::OnTextsTranslated(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    ShowVersion();
    bHandled = FALSE;
    return 0;
}

BOOL CWizardMode_Step0::OnSetActive()
{
    ForgetButtons();
    SetButtons(PSWIZB_NEXT);
    return TRUE;
}
