// "Recover": the target folder and the folder-structure switch before a recovery; OK makes sure the folder exists
// and is not on the drive being recovered, then asks for the recovery with WM_START_RECOVERY.
#include "ui/dialogs/COnRecoveryDlg.h"
#include "app/CApp.h"
#include "engine/base/Messages.h"
#include "engine/device/IVolumeOwner.h"
#include "engine/recovery/RecoveryPath.h"
#include "ui/dialogs/DialogText.h"
#include "ui/dialogs/TargetFolder.h"
#include "winlib/CFileDialog.h"
#include "winlib/CWinDataExchange.h"
#include <wchar.h>

using namespace dialogtext;

COnRecoveryDlg::COnRecoveryDlg(CVolume* source, HWND notify) : m_Source(source), m_Notify(notify), m_Picture(nullptr)
{
    if (!m_Source && g_pVolumeOwner)
        m_Source = g_pVolumeOwner->GetCurrentVolume();
}

COnRecoveryDlg::~COnRecoveryDlg()
{
    if (m_Picture)
        ::DeleteObject(m_Picture);
}

LRESULT COnRecoveryDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    CenterWindow(GetParent());
    // The picture's grey background becomes the dialog's face colour.
    m_Picture = (HBITMAP)::LoadImageW(winlib::ModuleInstance(), MAKEINTRESOURCEW(IDB_RECOVER_PICTURE), IMAGE_BITMAP, 0, 0,
                                      LR_LOADMAP3DCOLORS);
    if (m_Picture)
        ::SendMessageW(GetDlgItem(IDC_RECOVER_PICTURE), STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)m_Picture);
    m_Title.SubclassWindow(GetDlgItem(IDC_RECOVER_TITLE));
    m_Title.SetBold(true).SetPointSize(16).SetTransparent(true);
    Register(L"RecoverDialog", m_hWnd);
    if (CSettings* settings = HostSettings())
    {
        SetDlgItemText(IDC_TARGET_FOLDER, settings->TargetFolder);
        CheckDlgButton(IDC_KEEP_FOLDER_STRUCTURE, settings->KeepFolderStructure ? BST_CHECKED : BST_UNCHECKED);
    }
    ::SendMessageW(GetDlgItem(IDC_TARGET_FOLDER), EM_LIMITTEXT, CSettings::TEXT_CHARS - 1, 0);
    return TRUE;
}

LRESULT COnRecoveryDlg::OnBrowse(WORD, WORD, HWND, BOOL&)
{
    // Browse changes the edit box only: the stored folder changes on OK, so Cancel leaves it as it was.
    wchar_t folder[CSettings::TEXT_CHARS];
    if (!targetfolder::Choose(m_hWnd, GetLangString(284), BIF_RETURNONLYFSDIRS, folder, CSettings::TEXT_CHARS))
        return 0;
    SetDlgItemText(IDC_TARGET_FOLDER, folder);
    return 0;
}

void COnRecoveryDlg::ShowError(const std::wstring& text)
{
    if (g_pfnMessageBoxW)
        g_pfnMessageBoxW(m_hWnd, text.c_str(), GetLangString(133), MB_ICONERROR | MB_OK);
}

bool COnRecoveryDlg::CheckTarget(const wchar_t* folder)
{
    if (!folder[0])
    {
        winlib::DataExchangeFeedback(m_hWnd, IDC_TARGET_FOLDER);
        return false;
    }
    if (targetfolder::RefuseSystemFolder(m_hWnd, folder))
        return false;
    // The engine's test knows the drive by its volume, its disk or its image file, not only by its letter: a
    // recovered file written there could overwrite the very data it is made from.
    if (IsOnSourceDrive(m_Source, folder))
    {
        ShowError(Format(267, L"The destination folder is on the same drive with the source. You should change the "
                              L"destination location for recovered files."));
        return false;
    }
    // A missing folder is made here, not by the computer object: its own refusal knows only the drive under
    // analysis, while the files may come from another one.
    // A drive's root exists and cannot be made: the top of an empty card is a fine target.
    if (!IsDirectory(folder) && !::CreateDirectoryW(folder, nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
    {
        ShowError(Format(210, L"Can't create folder: %s", folder));
        return false;
    }
    return true;
}

LRESULT COnRecoveryDlg::OnOK(WORD, WORD, HWND, BOOL&)
{
    CSettings* settings = HostSettings();
    if (!settings)
        return 0;
    wchar_t folder[CSettings::TEXT_CHARS];
    GetDlgItemText(IDC_TARGET_FOLDER, folder, CSettings::TEXT_CHARS);
    folder[CSettings::TEXT_CHARS - 1] = 0;
    if (!CheckTarget(folder))
        return 0;
    wcscpy(settings->TargetFolder, folder);
    settings->KeepFolderStructure = IsDlgButtonChecked(IDC_KEEP_FOLDER_STRUCTURE) == BST_CHECKED ? 1 : 0;
    HWND notify = m_Notify ? m_Notify : (g_pApp ? g_pApp->MainWindow : nullptr);
    if (notify)
        ::PostMessageW(notify, WM_START_RECOVERY, 0, 0);
    EndDialog(IDOK);
    return 0;
}

LRESULT COnRecoveryDlg::OnCancel(WORD, WORD, HWND, BOOL&)
{
    EndDialog(IDCANCEL);
    return 0;
}

LRESULT COnRecoveryDlg::OnHelpButton(WORD, WORD, HWND, BOOL&)
{
    ::PostMessageW(GetParent(), WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);
    return 0;
}
