// Thin wrapper of the edit control.
#pragma once
#include "winlib/CWindow.h"

template <class TBase>
class CEditT : public TBase
{
public:
    WINLIB_CONTROL_BASICS(CEditT, L"EDIT")

    // 0 lifts the limit as far as the control allows.
    void SetLimitText(UINT chars) { Send(EM_SETLIMITTEXT, chars); }
    UINT GetLimitText() const { return (UINT)Send(EM_GETLIMITTEXT); }
    void SetSel(int start, int end, BOOL noScroll = FALSE)
    {
        Send(EM_SETSEL, start, end);
        if (!noScroll)
            Send(EM_SCROLLCARET);
    }
    DWORD GetSel() const { return (DWORD)Send(EM_GETSEL); }
    void ReplaceSel(LPCWSTR text, BOOL canUndo = FALSE) { Send(EM_REPLACESEL, canUndo, (LPARAM)text); }
    // Puts the text after the last character and scrolls to it.
    void AppendText(LPCWSTR text, BOOL canUndo = FALSE)
    {
        int end = ::GetWindowTextLengthW(this->m_hWnd);
        Send(EM_SETSEL, end, end);
        ReplaceSel(text, canUndo);
        Send(EM_SCROLLCARET);
    }
    int GetLineCount() const { return (int)Send(EM_GETLINECOUNT); }
    BOOL SetReadOnly(BOOL readOnly = TRUE) { return (BOOL)Send(EM_SETREADONLY, readOnly); }
    BOOL GetModify() const { return (BOOL)Send(EM_GETMODIFY); }
    void SetModify(BOOL modified = TRUE) { Send(EM_SETMODIFY, modified); }

private:
    LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageW(this->m_hWnd, msg, w, l); }
};
typedef CEditT<CWindow> CEdit;
