// Thin wrapper of the common status-bar control.
#pragma once
#include "winlib/CWindow.h"
#include <commctrl.h>

// Wraps a status bar: the methods here send their message synchronously to m_hWnd through Send,
// and no text or part layout is cached.
template <class TBase>
class CStatusBarCtrlT : public TBase
{
public:
    WINLIB_CONTROL_BASICS(CStatusBarCtrlT, STATUSCLASSNAMEW)

    // Right edges of the parts; -1 for a last part that runs to the end.
    BOOL SetParts(int count, const int* rightEdges) { return (BOOL)Send(SB_SETPARTS, count, (LPARAM)rightEdges); }
    int GetParts(int count, int* rightEdges) const { return (int)Send(SB_GETPARTS, count, (LPARAM)rightEdges); }
    // Part 2 with SBT_NOBORDERS (0x100) is sent as 0x102.
    BOOL SetText(int part, LPCWSTR text, int type = 0) { return (BOOL)Send(SB_SETTEXTW, (WPARAM)(part | type), (LPARAM)text); }
    // No buffer size is passed, so text must have room for GetTextLength(part) + 1 characters; the
    // high word dropped here is the drawing type.
    int GetText(int part, LPWSTR text) const { return LOWORD(Send(SB_GETTEXTW, part, (LPARAM)text)); }
    int GetTextLength(int part) const { return LOWORD(Send(SB_GETTEXTLENGTHW, part)); }
    BOOL GetRect(int part, RECT* rc) const { return (BOOL)Send(SB_GETRECT, part, (LPARAM)rc); }
    void SetSimple(BOOL simple = TRUE) { Send(SB_SIMPLE, simple); }
    void SetMinHeight(int cy) { Send(SB_SETMINHEIGHT, cy); }

private:
    LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageW(this->m_hWnd, msg, w, l); }
};
typedef CStatusBarCtrlT<CWindow> CStatusBarCtrl;
