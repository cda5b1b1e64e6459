// Thin wrapper of the common toolbar control.
#pragma once
#include "winlib/CWindow.h"
#include <commctrl.h>

// Drives a toolbar by sending it synchronous messages through one private helper; the class adds
// no fields, so the buttons and their state live in the control. Buttons are addressed either by
// position (InsertButton, GetButton, GetItemRect, the hot item) or by command id (the state calls,
// GetRect), and CommandToIndex leads from id to position. SetButtonStructSize must run before the
// first button is added, because the control reads TBBUTTON entries by that size.
template <class TBase>
class CToolBarCtrlT : public TBase
{
public:
    WINLIB_CONTROL_BASICS(CToolBarCtrlT, TOOLBARCLASSNAMEW)

    void SetButtonStructSize() { Send(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON)); }
    BOOL AddButtons(int count, const TBBUTTON* buttons) { return (BOOL)Send(TB_ADDBUTTONSW, count, (LPARAM)buttons); }
    BOOL InsertButton(int index, const TBBUTTON* button) { return (BOOL)Send(TB_INSERTBUTTONW, index, (LPARAM)button); }
    BOOL DeleteButton(int index) { return (BOOL)Send(TB_DELETEBUTTON, index); }
    int GetButtonCount() const { return (int)Send(TB_BUTTONCOUNT); }
    BOOL GetButton(int index, TBBUTTON* button) const { return (BOOL)Send(TB_GETBUTTON, index, (LPARAM)button); }
    int CommandToIndex(UINT id) const { return (int)Send(TB_COMMANDTOINDEX, id); }
    // The caller sets cbSize and dwMask first. The answer is the button's index, not a BOOL: 0 is
    // a success and -1 the failure.
    int GetButtonInfo(UINT id, TBBUTTONINFOW* info) const { return (int)Send(TB_GETBUTTONINFOW, id, (LPARAM)info); }
    BOOL SetButtonInfo(UINT id, const TBBUTTONINFOW* info) { return (BOOL)Send(TB_SETBUTTONINFOW, id, (LPARAM)info); }
    HIMAGELIST SetImageList(HIMAGELIST list, int index = 0) { return (HIMAGELIST)Send(TB_SETIMAGELIST, index, (LPARAM)list); }
    HIMAGELIST SetDisabledImageList(HIMAGELIST list) { return (HIMAGELIST)Send(TB_SETDISABLEDIMAGELIST, 0, (LPARAM)list); }
    HIMAGELIST SetHotImageList(HIMAGELIST list) { return (HIMAGELIST)Send(TB_SETHOTIMAGELIST, 0, (LPARAM)list); }
    BOOL EnableButton(UINT id, BOOL enable = TRUE) { return (BOOL)Send(TB_ENABLEBUTTON, id, MAKELPARAM(enable, 0)); }
    BOOL CheckButton(UINT id, BOOL check = TRUE) { return (BOOL)Send(TB_CHECKBUTTON, id, MAKELPARAM(check, 0)); }
    BOOL PressButton(UINT id, BOOL press = TRUE) { return (BOOL)Send(TB_PRESSBUTTON, id, MAKELPARAM(press, 0)); }
    BOOL IsButtonEnabled(UINT id) const { return (BOOL)Send(TB_ISBUTTONENABLED, id); }
    BOOL IsButtonChecked(UINT id) const { return (BOOL)Send(TB_ISBUTTONCHECKED, id); }
    BOOL IsButtonPressed(UINT id) const { return (BOOL)Send(TB_ISBUTTONPRESSED, id); }
    int GetState(UINT id) const { return (int)Send(TB_GETSTATE, id); }
    // Replaces the whole set of state flags. To disable a checked button, take GetState (checked 1
    // + enabled 4 = 5) and pass 1; passing 0 would lose the check.
    BOOL SetState(UINT id, UINT state) { return (BOOL)Send(TB_SETSTATE, id, MAKELPARAM(state, 0)); }
    // Width goes in the low word and height in the high one: 24 by 16 becomes 0x00100018.
    BOOL SetBitmapSize(int cx, int cy) { return (BOOL)Send(TB_SETBITMAPSIZE, 0, MAKELPARAM(cx, cy)); }
    BOOL SetButtonSize(int cx, int cy) { return (BOOL)Send(TB_SETBUTTONSIZE, 0, MAKELPARAM(cx, cy)); }
    // No mask is sent, so these styles replace all earlier ones; combine with GetExtendedStyle to
    // add one.
    DWORD SetExtendedStyle(DWORD exStyle) { return (DWORD)Send(TB_SETEXTENDEDSTYLE, 0, exStyle); }
    DWORD GetExtendedStyle() const { return (DWORD)Send(TB_GETEXTENDEDSTYLE); }
    BOOL GetItemRect(int index, RECT* rc) const { return (BOOL)Send(TB_GETITEMRECT, index, (LPARAM)rc); }
    BOOL GetRect(UINT id, RECT* rc) const { return (BOOL)Send(TB_GETRECT, id, (LPARAM)rc); }
    int GetHotItem() const { return (int)Send(TB_GETHOTITEM); }
    int SetHotItem(int index) { return (int)Send(TB_SETHOTITEM, index); }
    // The button index at a client point (negative when none).
    int HitTest(POINT* pt) const { return (int)Send(TB_HITTEST, 0, (LPARAM)pt); }
    BOOL GetMaxSize(SIZE* size) const { return (BOOL)Send(TB_GETMAXSIZE, 0, (LPARAM)size); }
    void AutoSize() { Send(TB_AUTOSIZE); }
    HWND GetToolTips() const { return (HWND)Send(TB_GETTOOLTIPS); }

private:
    LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageW(this->m_hWnd, msg, w, l); }
};
typedef CToolBarCtrlT<CWindow> CToolBarCtrl;
