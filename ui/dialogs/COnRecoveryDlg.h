// "Recover": the target folder and the folder-structure switch before a recovery; OK makes sure the folder exists
// and is not on the drive being recovered, then asks for the recovery with WM_START_RECOVERY.
//
//   COnRecoveryDlg dlg(sourceVolume, view);         // view receives WM_START_RECOVERY (0, 0) on OK
//   if (dlg.DoModal(view) == IDOK) ...              // the settings hold the folder and the switch
// Browse and typing change only the folder in the dialog's edit box; the settings get it only from an OK that the
// checks let through, so Cancel (or an OK refused) leaves the stored folder as it was.
#pragma once
#include "resources/resource.h"
#include "ui/controls/CLabel.h"
#include "winlib/CDialogImpl.h"
#include <string>

class CVolume;

class COnRecoveryDlg : public CDialogImpl<COnRecoveryDlg>
{
public:
    enum { IDD = IDD_ON_RECOVERY };

    // source: the drive the files to recover come from (null: the computer's current volume); notify: the window told to start
    // the recovery (null: the application's main window).
    explicit COnRecoveryDlg(CVolume* source = nullptr, HWND notify = nullptr);
    ~COnRecoveryDlg();

    BEGIN_MSG_MAP(COnRecoveryDlg)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_ID_HANDLER(IDOK, OnOK)
        COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
        COMMAND_ID_HANDLER(IDHELP, OnHelpButton)
        COMMAND_ID_HANDLER(IDC_BROWSE_TARGET, OnBrowse)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnOK(WORD, WORD, HWND, BOOL&);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
    LRESULT OnHelpButton(WORD, WORD, HWND, BOOL&);
    LRESULT OnBrowse(WORD, WORD, HWND, BOOL&);
    // False, with the reason shown, when the folder cannot take the recovered files.
    bool CheckTarget(const wchar_t* folder);
    void ShowError(const std::wstring& text);

    CVolume* m_Source;
    HWND m_Notify;
    CLabel m_Title;
    HBITMAP m_Picture;
};
