// The settings sheet's pages: what each does beyond loading and saving its controls.
#include "ui/dialogs/CSettingsDlg.h"
#include "engine/scan/CSignatureList.h"
#include "winlib/CFileDialog.h"
#include <string>
#include <wchar.h>

namespace
{
void SetUpDownRange(HWND page, int id, int low, int high)
{
    ::SendDlgItemMessageW(page, id, UDM_SETRANGE32, (WPARAM)low, (LPARAM)high);
}

bool IsBlank(HWND edit)
{
    int length = ::GetWindowTextLengthW(edit);
    if (length <= 0)
        return true;
    std::wstring text((size_t)length + 1, L'\0');
    text.resize((size_t)::GetWindowTextW(edit, &text[0], length + 1));
    return text.find_first_not_of(L" \t") == std::wstring::npos;
}

void EnableControls(HWND page, const int* ids, size_t count, BOOL enable)
{
    for (size_t i = 0; i < count; ++i)
        ::EnableWindow(::GetDlgItem(page, ids[i]), enable);
}
}

// ---- Common ----

int CSettingsDlg_Common::OnApply()
{
    // The update controls are hidden: the exchange gives back the days as they were loaded.
    DoDataExchange(TRUE);
    if (UpdateCheck == 0)
        m_Settings.UpdateCheckDays = -1;
    return PSNRET_NOERROR;
}

// ---- Confirmations ----

void CSettingsDlg_Confirms::AfterLoad()
{
    if (Link.SubclassWindow(GetDlgItem(1160)) && g_pApp)
        Link.SetHyperLink(g_pApp->GetHelpFilePath());
}

// ---- File Types ----

void CSettingsDlg_SearchFileTypes::BeforeLoad()
{
    if (Tree.SubclassWindow(GetDlgItem(1042)))
        Tree.DoDataExchange(FALSE);
}

int CSettingsDlg_SearchFileTypes::AfterSave()
{
    if (Tree.m_hWnd)
        Tree.DoDataExchange(TRUE);
    return PSNRET_NOERROR;
}

// ---- Temporary Folder ----

void CSettingsDlg_Temporary::BeforeLoad()
{
    DWORD length = ::GetTempPathW(SystemTempChars, SystemTemp);
    if (length == 0 || length >= SystemTempChars)
        SystemTemp[0] = 0;
    m_Settings.CustomTempFolder = _wcsicmp(m_Settings.TempFolder, SystemTemp) != 0 ? 1 : 0;
}

void CSettingsDlg_Temporary::UpdateEnabled()
{
    static const int custom[] = {1148, 1034};
    EnableControls(m_hWnd, custom, 2, m_Settings.CustomTempFolder == 1);
}

LRESULT CSettingsDlg_Temporary::OnBrowse(WORD, WORD, HWND, BOOL&)
{
    CFolderDialog dialog(m_hWnd, GetLangString(IDS_SELECT_TEMP_FOLDER), BIF_RETURNONLYFSDIRS);
    if (dialog.DoModal(m_hWnd) == IDOK)
        SetDlgItemText(1148, dialog.GetFolderPath());
    return 0;
}

LRESULT CSettingsDlg_Temporary::OnButton(WORD, WORD id, HWND, BOOL& bHandled)
{
    if (id != 1122 && id != 1085)
    {
        bHandled = FALSE;
        return 0;
    }
    DoDataExchange(TRUE, 1122);
    UpdateEnabled();
    return 0;
}

int CSettingsDlg_Temporary::OnApply()
{
    // Try To Open copies files into this folder: an empty one would put them wherever the program runs. It is
    // refused before anything of the page is stored.
    if (IsDlgButtonChecked(1085) == BST_CHECKED && IsBlank(GetDlgItem(1148)))
    {
        OnDataValidateError(1148, TRUE);
        return PSNRET_INVALID;
    }
    return CSettingsPageImpl<CSettingsDlg_Temporary>::OnApply();
}

int CSettingsDlg_Temporary::AfterSave()
{
    if (m_Settings.CustomTempFolder == 1)
        return PSNRET_NOERROR;
    DWORD length = ::GetTempPathW(SystemTempChars, m_Settings.TempFolder);
    if (length == 0 || length >= SystemTempChars)
        wcsncpy(m_Settings.TempFolder, SystemTemp, CSettings::TEXT_CHARS - 1);
    m_Settings.TempFolder[CSettings::TEXT_CHARS - 1] = 0;
    return PSNRET_NOERROR;
}

// ---- Drive Access ----

void CSettingsDlg_DriveAccess::BeforeLoad()
{
    SetUpDownRange(m_hWnd, 1117, 0, MaxRetryAttempts);
    SetUpDownRange(m_hWnd, 1119, 0, MaxRetryPause);
}

// ---- Logging ----

void CSettingsDlg_Logging::BeforeLoad()
{
    SetUpDownRange(m_hWnd, 1117, MinLogSize, MaxLogSize);
}

void CSettingsDlg_Logging::UpdateEnabled()
{
    static const int file[] = {1062, 1124, 1147, 1117, 4242, 4243, 4244};
    EnableControls(m_hWnd, file, sizeof(file) / sizeof(file[0]), m_Settings.SaveLogInFile == 1);
}

LRESULT CSettingsDlg_Logging::OnSaveLogClicked(WORD, WORD, HWND, BOOL&)
{
    // The click stores the whole page, as Apply would; the check box comes first, so its state is stored
    // even when a later field is refused.
    DoDataExchange(TRUE);
    UpdateEnabled();
    return 0;
}

// ---- Interface Language ----

void CSettingsDlg_Lang::BeforeLoad()
{
    HWND combo = GetDlgItem(1045);
    m_Languages.FillCombo(combo);
    // A stored index that names no file (-1 before the first start) leaves the language in force selected.
    int count = (int)::SendMessageW(combo, CB_GETCOUNT, 0, 0);
    if (m_Settings.LanguageIndex >= 0 && m_Settings.LanguageIndex < count)
        ::SendMessageW(combo, CB_SETCURSEL, (WPARAM)m_Settings.LanguageIndex, 0);
}

LRESULT CSettingsDlg_Lang::OnSelChange(WORD, WORD, HWND, BOOL&)
{
    int selected = (int)SendDlgItemMessageW(m_hWnd, 1045, CB_GETCURSEL, 0, 0);
    if (selected < 0)
        return 0;
    m_Settings.LanguageIndex = selected;
    // Every registered window and menu, this sheet among them, takes the new texts now.
    m_Languages.SetLanguage(selected);
    m_Settings.LanguageIndex = m_Languages.Index;
    return 0;
}
