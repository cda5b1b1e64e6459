// The modal "Settings" sheet: seven pages that edit the settings block in memory (the application's idle pass
// stores it), the File Types page the signatures' search switches, and the language page the interface
// language, at once.
//
//   CSettingsDlg sheet(GetLangString(160), CApp::SettingsPageForCommand(id), nullptr);
//   sheet.DoModal(::GetActiveWindow());
// Pages are made when first shown; only those apply on OK. Numbers outside their range are refused with a beep
// and the focus on the control, and the sheet stays open on that page.
#pragma once
#include "app/CApp.h"
#include "engine/base/Messages.h"
#include "engine/base/StringIds.h"
#include "resources/AppResources.h"
#include "ui/controls/CSearchFileTypeTreeView.h"
#include "winlib/CHyperLink.h"
#include "winlib/CPropertySheetImpl.h"
#include "winlib/CWinDataExchange.h"

// What every settings page shares: its tab title from the string table, a Help button, the notice to the sheet,
// its icon, its language section, the load at initialisation and the save on Apply. T gives
//   enum { IDD, IconId, IconControl }; static const wchar_t* Section();
//   BEGIN_DDX_MAP ... END_DDX_MAP
// and may hide BeforeLoad (before the controls are loaded), AfterLoad and AfterSave (the Apply result).
template <class T>
class CSettingsPageImpl : public CPropertyPageImpl<T>, public CWinDataExchange<T>
{
public:
    CSettingsPageImpl(UINT titleId, CSettings& settings, CLanguages& languages)
        : CPropertyPageImpl<T>(GetLangString(titleId)), m_Settings(settings), m_Languages(languages)
    {
        this->m_psp.dwFlags |= PSP_HASHELP;
    }
    ~CSettingsPageImpl()
    {
        if (m_Icon)
            ::DestroyIcon(m_Icon);
    }

    // The control the last refused value was in; 0 while none was.
    UINT FailedControl() const { return m_FailedControl; }

    int OnApply() override
    {
        T* self = static_cast<T*>(this);
        m_FailedControl = 0;
        if (!self->DoDataExchange(TRUE))
            return PSNRET_INVALID;
        return self->AfterSave();
    }
    void OnHelp() override
    {
        if (g_pApp)
            g_pApp->OnHelp(0, ID_HELP, 0);
    }

    // A refused value: a beep, and the focus on its control once the sheet has shown the page again.
    void OnDataExchangeError(UINT id, BOOL) { Refuse(id); }
    void OnDataValidateError(UINT id, BOOL) { Refuse(id); }

    BEGIN_MSG_MAP(CSettingsPageImpl)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        CHAIN_MSG_MAP(CPropertyPageImpl<T>)
    END_MSG_MAP()

protected:
    void BeforeLoad() {}
    void AfterLoad() {}
    int AfterSave() { return PSNRET_NOERROR; }

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
    {
        T* self = static_cast<T*>(this);
        ::SendMessageW(this->GetPropertySheet(), WM_PAGE_INITIALIZED, 0, 0);
        self->BeforeLoad();
        m_Icon = (HICON)::LoadImageW(g_Module.GetResourceInstance(), MAKEINTRESOURCEW(T::IconId), IMAGE_ICON, 48, 48,
                                     LR_CREATEDIBSECTION);
        if (m_Icon)
            ::SendDlgItemMessageW(this->m_hWnd, T::IconControl, STM_SETICON, (WPARAM)m_Icon, 0);
        m_Languages.RegisterWindow(T::Section(), this->m_hWnd);
        self->DoDataExchange(FALSE);
        self->AfterLoad();
        return TRUE;
    }

    CSettings& m_Settings;
    CLanguages& m_Languages;

private:
    void Refuse(UINT id)
    {
        m_FailedControl = id;
        ::MessageBeep(MB_OK);
        HWND control = ::GetDlgItem(this->m_hWnd, (int)id);
        // The sheet brings the page back after Apply; the focus must land after that.
        if (control)
            ::PostMessageW(this->GetPropertySheet(), WM_NEXTDLGCTL, (WPARAM)control, TRUE);
    }

    HICON m_Icon = nullptr;
    UINT m_FailedControl = 0;
};

class CSettingsDlg_Common : public CSettingsPageImpl<CSettingsDlg_Common>
{
public:
    enum { IDD = IDD_SETTINGS_COMMON, IconId = IDI_SETTINGS_COMMON, IconControl = 1241 };
    static const wchar_t* Section() { return L"ProgrammSettings.Common"; }

    // The hidden update check box: 1 while update checks are on (days of 0 or more).
    int UpdateCheck = 0;

    CSettingsDlg_Common(CSettings& s, CLanguages& l) : CSettingsPageImpl(IDS_SETTINGS_TAB_COMMON, s, l) {}

    BEGIN_DDX_MAP(CSettingsDlg_Common)
        DDX_CHECK(1112, m_Settings.ShowSplash)
        DDX_CHECK(1158, UpdateCheck)
        DDX_INT(316, m_Settings.UpdateCheckDays)
    END_DDX_MAP()

    BEGIN_MSG_MAP(CSettingsDlg_Common)
        CHAIN_MSG_MAP(CSettingsPageImpl<CSettingsDlg_Common>)
    END_MSG_MAP()

    void BeforeLoad() { UpdateCheck = m_Settings.UpdateCheckDays >= 0 ? 1 : 0; }
    int OnApply() override;
};

class CSettingsDlg_Confirms : public CSettingsPageImpl<CSettingsDlg_Confirms>
{
public:
    enum { IDD = IDD_SETTINGS_CONFIRMS, IconId = IDI_SETTINGS_CONFIRMS, IconControl = 1241 };
    static const wchar_t* Section() { return L"ProgrammSettings.Confirms"; }

    CHyperLink Link;

    CSettingsDlg_Confirms(CSettings& s, CLanguages& l) : CSettingsPageImpl(IDS_SETTINGS_TAB_CONFIRMS, s, l) {}

    BEGIN_DDX_MAP(CSettingsDlg_Confirms)
        DDX_CHECK(1116, m_Settings.ConfirmShutdown)
        DDX_CHECK(1113, m_Settings.ConfirmScanAbort)
        DDX_CHECK(1114, m_Settings.ConfirmRecoveryAbort)
        DDX_CHECK(1115, m_Settings.ConfirmFileOverwrite)
        DDX_CHECK(1126, m_Settings.HideTryOpenWarning)
    END_DDX_MAP()

    BEGIN_MSG_MAP(CSettingsDlg_Confirms)
        CHAIN_MSG_MAP(CSettingsPageImpl<CSettingsDlg_Confirms>)
    END_MSG_MAP()

    void AfterLoad();
};

class CSettingsDlg_SearchFileTypes : public CSettingsPageImpl<CSettingsDlg_SearchFileTypes>
{
public:
    enum { IDD = IDD_SETTINGS_FILE_TYPES, IconId = IDI_SETTINGS_FILE_TYPES, IconControl = 1241 };
    static const wchar_t* Section() { return L"ProgrammSettings.SearchFileTypes"; }

    CSearchFileTypeTreeView Tree;

    CSettingsDlg_SearchFileTypes(CSettings& s, CLanguages& l) : CSettingsPageImpl(IDS_SETTINGS_TAB_FILE_TYPES, s, l) {}

    BEGIN_DDX_MAP(CSettingsDlg_SearchFileTypes)
    END_DDX_MAP()

    BEGIN_MSG_MAP(CSettingsDlg_SearchFileTypes)
        CHAIN_MSG_MAP(CSettingsPageImpl<CSettingsDlg_SearchFileTypes>)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()

    void BeforeLoad();
    int AfterSave();
};

class CSettingsDlg_Temporary : public CSettingsPageImpl<CSettingsDlg_Temporary>
{
public:
    enum { IDD = IDD_SETTINGS_TEMPORARY, IconId = IDI_SETTINGS_TEMPORARY, IconControl = 1241 };
    static const wchar_t* Section() { return L"ProgrammSettings.Temporary"; }
    enum { SystemTempChars = 4090 };

    // The system's temporary path, read when the page initialises.
    wchar_t SystemTemp[SystemTempChars];

    CSettingsDlg_Temporary(CSettings& s, CLanguages& l) : CSettingsPageImpl(IDS_SETTINGS_TAB_TEMPORARY, s, l)
    {
        SystemTemp[0] = 0;
    }

    BEGIN_DDX_MAP(CSettingsDlg_Temporary)
        DDX_RADIO(1122, m_Settings.CustomTempFolder)
        DDX_TEXT(1148, m_Settings.TempFolder)
    END_DDX_MAP()

    BEGIN_MSG_MAP(CSettingsDlg_Temporary)
        COMMAND_HANDLER(1034, BN_CLICKED, OnBrowse)
        COMMAND_CODE_HANDLER(BN_CLICKED, OnButton)
        CHAIN_MSG_MAP(CSettingsPageImpl<CSettingsDlg_Temporary>)
    END_MSG_MAP()

    void BeforeLoad();
    void AfterLoad() { UpdateEnabled(); }
    int OnApply() override;
    int AfterSave();

private:
    LRESULT OnBrowse(WORD, WORD, HWND, BOOL&);
    LRESULT OnButton(WORD, WORD, HWND, BOOL&);
    void UpdateEnabled();
};

class CSettingsDlg_DriveAccess : public CSettingsPageImpl<CSettingsDlg_DriveAccess>
{
public:
    enum { IDD = IDD_SETTINGS_DRIVE_ACCESS, IconId = IDI_SETTINGS_DRIVE_ACCESS, IconControl = 1241 };
    static const wchar_t* Section() { return L"ProgrammSettings.DriveAccess"; }
    // The reader makes no attempt at all for a negative count; a larger one only makes a bad sector slower.
    enum { MaxRetryAttempts = 1000000, MaxRetryPause = 1000000 };

    CSettingsDlg_DriveAccess(CSettings& s, CLanguages& l) : CSettingsPageImpl(IDS_SETTINGS_TAB_DRIVE_ACCESS, s, l) {}

    BEGIN_DDX_MAP(CSettingsDlg_DriveAccess)
        DDX_INT_RANGE(1146, m_Settings.RetryAttempts, 0, MaxRetryAttempts)
        DDX_INT_RANGE(1118, m_Settings.RetryPause, 0, MaxRetryPause)
    END_DDX_MAP()

    BEGIN_MSG_MAP(CSettingsDlg_DriveAccess)
        CHAIN_MSG_MAP(CSettingsPageImpl<CSettingsDlg_DriveAccess>)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()

    void BeforeLoad();
};

class CSettingsDlg_Logging : public CSettingsPageImpl<CSettingsDlg_Logging>
{
public:
    enum { IDD = IDD_SETTINGS_LOGGING, IconId = IDI_SETTINGS_LOGGING, IconControl = 1241 };
    static const wchar_t* Section() { return L"ProgrammSettings.Logging"; }
    enum { MinLogSize = 1, MaxLogSize = 102400 };

    CSettingsDlg_Logging(CSettings& s, CLanguages& l) : CSettingsPageImpl(IDS_SETTINGS_TAB_LOGGING, s, l) {}

    BEGIN_DDX_MAP(CSettingsDlg_Logging)
        DDX_CHECK(1112, m_Settings.SaveLogInFile)
        DDX_TEXT(1062, m_Settings.LogFileName)
        // A greyed size is not the user's to correct: it is neither refused nor stored.
        if (!bSaveAndValidate || m_Settings.SaveLogInFile == 1)
        {
            DDX_INT_RANGE(1147, m_Settings.MaxLogSize, MinLogSize, MaxLogSize)
        }
        DDX_CHECK(1124, m_Settings.ClearLogOnStartup)
        DDX_CHECK(1125, m_Settings.LogToDebugWindow)
    END_DDX_MAP()

    BEGIN_MSG_MAP(CSettingsDlg_Logging)
        COMMAND_HANDLER(1112, BN_CLICKED, OnSaveLogClicked)
        CHAIN_MSG_MAP(CSettingsPageImpl<CSettingsDlg_Logging>)
    END_MSG_MAP()

    void BeforeLoad();
    void AfterLoad() { UpdateEnabled(); }

private:
    LRESULT OnSaveLogClicked(WORD, WORD, HWND, BOOL&);
    void UpdateEnabled();
};

class CSettingsDlg_Lang : public CSettingsPageImpl<CSettingsDlg_Lang>
{
public:
    enum { IDD = IDD_SETTINGS_LANGUAGES, IconId = IDI_SETTINGS_LANGUAGES, IconControl = 1121 };
    static const wchar_t* Section() { return L"ProgrammSettings.Languages"; }

    CSettingsDlg_Lang(CSettings& s, CLanguages& l) : CSettingsPageImpl(IDS_SETTINGS_TAB_LANGUAGES, s, l) {}

    BEGIN_DDX_MAP(CSettingsDlg_Lang)
    END_DDX_MAP()

    BEGIN_MSG_MAP(CSettingsDlg_Lang)
        COMMAND_HANDLER(1045, CBN_SELCHANGE, OnSelChange)
        CHAIN_MSG_MAP(CSettingsPageImpl<CSettingsDlg_Lang>)
    END_MSG_MAP()

    void BeforeLoad();

private:
    LRESULT OnSelChange(WORD, WORD, HWND, BOOL&);
};

class CSettingsDlg : public CPropertySheetImpl<CSettingsDlg>
{
public:
    enum { PageCount = 7 };

    CSettingsDlg_Common Common;
    CSettingsDlg_Confirms Confirms;
    CSettingsDlg_SearchFileTypes FileTypes;
    CSettingsDlg_Temporary Temporary;
    CSettingsDlg_DriveAccess DriveAccess;
    CSettingsDlg_Logging Logging;
    CSettingsDlg_Lang Lang;

    // The pages edit the application's settings block and language object.
    CSettingsDlg(LPCWSTR caption, UINT startPage = 0, HWND parent = nullptr);
    // The same over a settings block and a language object of the caller's.
    CSettingsDlg(LPCWSTR caption, UINT startPage, HWND parent, CSettings& settings, CLanguages& languages);

    // The string-table ids of the tab titles, in page order.
    static const UINT TabTitleIds[PageCount];

    void AttachSheet(HWND hWnd) override;

    BEGIN_MSG_MAP(CSettingsDlg)
        MESSAGE_HANDLER(WM_PAGE_INITIALIZED, OnPageInitialized)
        MESSAGE_HANDLER(WM_TEXTS_TRANSLATED, OnTextsTranslated)
        CHAIN_MSG_MAP(CPropertySheetImpl<CSettingsDlg>)
    END_MSG_MAP()

private:
    void AddPages();
    LRESULT OnPageInitialized(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTextsTranslated(UINT, WPARAM, LPARAM, BOOL&);

    CLanguages& m_Languages;
    bool m_Centred = false;
    // The caption is the string-table "Settings" and follows the language.
    bool m_CaptionIsSettings = false;
};
