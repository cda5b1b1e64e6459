// The settings sheet: its pages in order, centring, its language section and its texts after a language change.
#include "ui/dialogs/CSettingsDlg.h"

const UINT CSettingsDlg::TabTitleIds[PageCount] = {
    IDS_SETTINGS_TAB_COMMON,        IDS_SETTINGS_TAB_CONFIRMS, IDS_SETTINGS_TAB_FILE_TYPES,
    IDS_SETTINGS_TAB_TEMPORARY,     IDS_SETTINGS_TAB_DRIVE_ACCESS, IDS_SETTINGS_TAB_LOGGING,
    IDS_SETTINGS_TAB_LANGUAGES,
};

namespace
{
const UINT kSettingsCaption = 160;
}

CSettingsDlg::CSettingsDlg(LPCWSTR caption, UINT startPage, HWND parent)
    : CSettingsDlg(caption, startPage, parent, g_pApp->Settings, g_pApp->Languages)
{
}

CSettingsDlg::CSettingsDlg(LPCWSTR caption, UINT startPage, HWND parent, CSettings& settings, CLanguages& languages)
    : CPropertySheetImpl<CSettingsDlg>(caption, startPage, parent),
      Common(settings, languages),
      Confirms(settings, languages),
      FileTypes(settings, languages),
      Temporary(settings, languages),
      DriveAccess(settings, languages),
      Logging(settings, languages),
      Lang(settings, languages),
      m_Languages(languages)
{
    m_psh.dwFlags |= PSH_NOAPPLYNOW | PSH_NOCONTEXTHELP | PSH_HASHELP;
    m_CaptionIsSettings = caption && wcscmp(caption, GetLangString(kSettingsCaption)) == 0;
    AddPages();
}

void CSettingsDlg::AddPages()
{
    AddPage(Common);
    AddPage(Confirms);
    AddPage(FileTypes);
    AddPage(Temporary);
    AddPage(DriveAccess);
    AddPage(Logging);
    AddPage(Lang);
}

void CSettingsDlg::AttachSheet(HWND hWnd)
{
    CPropertySheetImpl<CSettingsDlg>::AttachSheet(hWnd);
    CenterWindow(::GetWindow(hWnd, GW_OWNER));
    m_Languages.RegisterWindow(L"ProgramSettings", hWnd);
}

LRESULT CSettingsDlg::OnPageInitialized(UINT, WPARAM, LPARAM, BOOL&)
{
    // The first page's notice comes once the sheet has its final size.
    if (!m_Centred)
    {
        m_Centred = true;
        CenterWindow(m_psh.hwndParent);
    }
    return 0;
}

LRESULT CSettingsDlg::OnTextsTranslated(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    // The tab titles and the caption are no window texts the language layer knows: they follow here.
    HWND tab = (HWND)::SendMessageW(m_hWnd, PSM_GETTABCONTROL, 0, 0);
    int tabs = tab ? (int)::SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0) : 0;
    for (int i = 0; i < tabs && i < PageCount; ++i)
    {
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<LPWSTR>(GetLangString(TabTitleIds[i]));
        ::SendMessageW(tab, TCM_SETITEMW, (WPARAM)i, (LPARAM)&item);
    }
    if (m_CaptionIsSettings)
        SetWindowText(GetLangString(kSettingsCaption));
    bHandled = FALSE;
    return 0;
}
