// Thin wrapper of the combo-box control.
#pragma once
#include "winlib/CWindow.h"

// Passes calls on as combo-box messages sent synchronously to m_hWnd, and keeps no state of its
// own. Results come back as the control gives them, so a failed call that returns an int shows as
// a negative value such as CB_ERR (-1), which the caller has to check.
template <class TBase>
class CComboBoxT : public TBase
{
public:
    WINLIB_CONTROL_BASICS(CComboBoxT, L"COMBOBOX")

    int AddString(LPCWSTR text) { return (int)Send(CB_ADDSTRING, 0, (LPARAM)text); }
    // An index of -1 appends; unlike AddString, this does not sort the list.
    int InsertString(int index, LPCWSTR text) { return (int)Send(CB_INSERTSTRING, index, (LPARAM)text); }
    int DeleteString(int index) { return (int)Send(CB_DELETESTRING, index); }
    void ResetContent() { Send(CB_RESETCONTENT); }
    int GetCount() const { return (int)Send(CB_GETCOUNT); }
    int GetCurSel() const { return (int)Send(CB_GETCURSEL); }
    int SetCurSel(int index) { return (int)Send(CB_SETCURSEL, index); }
    int GetLBTextLen(int index) const { return (int)Send(CB_GETLBTEXTLEN, index); }
    // text must hold GetLBTextLen + 1 characters.
    int GetLBText(int index, LPWSTR text) const { return (int)Send(CB_GETLBTEXT, index, (LPARAM)text); }
    int SetItemData(int index, DWORD_PTR data) { return (int)Send(CB_SETITEMDATA, index, (LPARAM)data); }
    // Stored data of -1 cannot be told from CB_ERR.
    DWORD_PTR GetItemData(int index) const { return (DWORD_PTR)Send(CB_GETITEMDATA, index); }
    // The search begins after start and wraps round; -1 searches from the top.
    int FindStringExact(int start, LPCWSTR text) const { return (int)Send(CB_FINDSTRINGEXACT, start, (LPARAM)text); }
    int SelectString(int start, LPCWSTR text) { return (int)Send(CB_SELECTSTRING, start, (LPARAM)text); }
    BOOL GetDroppedState() const { return (BOOL)Send(CB_GETDROPPEDSTATE); }
    void ShowDropDown(BOOL show = TRUE) { Send(CB_SHOWDROPDOWN, show); }

private:
    LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageW(this->m_hWnd, msg, w, l); }
};
typedef CComboBoxT<CWindow> CComboBox;
