// The data viewer's hex editor: the hex editor control over a copy of the bytes read, without typing into them.
#pragma once
#include "ui/controls/CHexEditorCtrl.h"

class CHexEditorCtrl2 : public CHexEditorCtrl
{
public:
    // The bytes shown are a copy of what was read from the source: changing them would only mislead.
    BEGIN_MSG_MAP(CHexEditorCtrl2)
        MESSAGE_HANDLER(WM_CHAR, OnIgnored)
        COMMAND_ID_HANDLER(ID_EDIT_UNDO, OnIgnoredCommand)
        CHAIN_MSG_MAP(CHexEditorCtrl)
    END_MSG_MAP()

private:
    LRESULT OnIgnored(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    LRESULT OnIgnoredCommand(WORD, WORD, HWND, BOOL&) { return 0; }
};
