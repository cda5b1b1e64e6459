// "Warning!" before "Try To Open...": what may happen when a damaged file is opened in its program, and the
// switch that hides the warning from then on.
//
//   if (settings.HideTryOpenWarning || CDlgTryOpen().DoModal(view) == IDOK) ...start the try-open job...
#pragma once
#include "engine/base/Messages.h"
#include "resources/resource.h"
#include "winlib/CDialogImpl.h"

class CDlgTryOpen : public CDialogImpl<CDlgTryOpen>
{
public:
    enum { IDD = IDD_TRY_OPEN };

    BEGIN_MSG_MAP(CDlgTryOpen)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_ID_HANDLER(IDOK, OnClose)
        COMMAND_ID_HANDLER(IDCANCEL, OnClose)
        COMMAND_ID_HANDLER(ID_HELP, OnHelpCommand)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnClose(WORD, WORD id, HWND, BOOL&);
    LRESULT OnHelpCommand(WORD, WORD, HWND, BOOL&);
};
