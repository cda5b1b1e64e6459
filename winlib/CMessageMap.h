// Message maps: a class lists the messages it handles; maps chain to bases and members; a handler may clear
// the handled flag so that the next map in the chain sees the message too.
#pragma once
#include <windows.h>
#include <commctrl.h>

class CMessageMap
{
public:
    virtual ~CMessageMap() {}
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                      LRESULT& lResult, DWORD dwMsgMapID) = 0;
};

#define BEGIN_MSG_MAP(theClass) \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, \
                              LRESULT& lResult, DWORD dwMsgMapID = 0) \
    { \
        BOOL bHandled = TRUE; \
        (void)hWnd; (void)bHandled; \
        if (dwMsgMapID == 0) {

// A handler: LRESULT Func(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
#define MESSAGE_HANDLER(msg, func) \
            if (uMsg == (msg)) { \
                bHandled = TRUE; \
                lResult = func(uMsg, wParam, lParam, bHandled); \
                if (bHandled) return TRUE; \
            }

#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func) \
            if (uMsg >= (msgFirst) && uMsg <= (msgLast)) { \
                bHandled = TRUE; \
                lResult = func(uMsg, wParam, lParam, bHandled); \
                if (bHandled) return TRUE; \
            }

// A command handler: LRESULT Func(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled)
#define COMMAND_ID_HANDLER(id, func) \
            if (uMsg == WM_COMMAND && LOWORD(wParam) == (id)) { \
                bHandled = TRUE; \
                lResult = func(HIWORD(wParam), LOWORD(wParam), (HWND)lParam, bHandled); \
                if (bHandled) return TRUE; \
            }

#define COMMAND_HANDLER(id, code, func) \
            if (uMsg == WM_COMMAND && LOWORD(wParam) == (id) && HIWORD(wParam) == (code)) { \
                bHandled = TRUE; \
                lResult = func(HIWORD(wParam), LOWORD(wParam), (HWND)lParam, bHandled); \
                if (bHandled) return TRUE; \
            }

#define COMMAND_RANGE_HANDLER(idFirst, idLast, func) \
            if (uMsg == WM_COMMAND && LOWORD(wParam) >= (idFirst) && LOWORD(wParam) <= (idLast)) { \
                bHandled = TRUE; \
                lResult = func(HIWORD(wParam), LOWORD(wParam), (HWND)lParam, bHandled); \
                if (bHandled) return TRUE; \
            }

// A notification handler: LRESULT Func(int idCtrl, LPNMHDR pnmh, BOOL& bHandled)
#define NOTIFY_HANDLER(id, code, func) \
            if (uMsg == WM_NOTIFY && lParam && ((LPNMHDR)lParam)->idFrom == (UINT_PTR)(id) && \
                ((LPNMHDR)lParam)->code == (UINT)(code)) { \
                bHandled = TRUE; \
                lResult = func((int)wParam, (LPNMHDR)lParam, bHandled); \
                if (bHandled) return TRUE; \
            }

#define NOTIFY_CODE_HANDLER(code, func) \
            if (uMsg == WM_NOTIFY && lParam && ((LPNMHDR)lParam)->code == (UINT)(code)) { \
                bHandled = TRUE; \
                lResult = func((int)wParam, (LPNMHDR)lParam, bHandled); \
                if (bHandled) return TRUE; \
            }

#define CHAIN_MSG_MAP(theBase) \
            if (theBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0)) return TRUE;

#define CHAIN_MSG_MAP_MEMBER(theMember) \
            if ((theMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0)) return TRUE;

#define END_MSG_MAP() \
        } \
        return FALSE; \
    }
