// "Warning!" before "Try To Open...": what may happen when a damaged file is opened in its program, and the
// switch that hides the warning from then on.
#include "ui/dialogs/CDlgTryOpen.h"
#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "engine/base/Messages.h"
#include "ui/dialogs/DialogText.h"

LRESULT CDlgTryOpen::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    CenterWindow(GetParent());
    dialogtext::Register(L"TryOpen", m_hWnd);
    if (CSettings* settings = HostSettings())
        CheckDlgButton(IDC_HIDE_TRY_OPEN_WARNING, settings->HideTryOpenWarning ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

LRESULT CDlgTryOpen::OnClose(WORD, WORD id, HWND, BOOL&)
{
    // Kept only when the user goes on: a box ticked and then Cancel leaves the warning as it was, so the next
    // Try to Open still warns before a damaged file reaches its program.
    CSettings* settings = HostSettings();
    if (id == IDOK && settings)
        settings->HideTryOpenWarning = IsDlgButtonChecked(IDC_HIDE_TRY_OPEN_WARNING) == BST_CHECKED ? 1 : 0;
    EndDialog(id);
    return 0;
}

LRESULT CDlgTryOpen::OnHelpCommand(WORD, WORD, HWND, BOOL&)
{
    ::PostMessageW(GetParent(), WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);
    return 0;
}
