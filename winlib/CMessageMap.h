// Message maps: a class lists the messages it handles; maps chain to bases, members and alternate sections; a
// handler may clear the handled flag so that the next entry or map sees the message too; notifications can be
// reflected back to the control that sent them or forwarded to the parent.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <olectl.h>

class CMessageMap
{
public:
    virtual ~CMessageMap() {}
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                      LRESULT& lResult, DWORD dwMsgMapID) = 0;
};

namespace winlib
{
// Sends a control's notification (WM_COMMAND, WM_NOTIFY, the owner-draw, scroll and colour messages) back to
// the control as its reflected code (OCM__BASE + message). TRUE only when a message map of the control handled
// it; otherwise the parent goes on as if nothing had been reflected.
BOOL ReflectNotification(HWND hWndParent, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);
// Passes the same notifications on to the parent window unchanged (for windows that only lay out children).
BOOL ForwardNotification(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);
// The default answer to a reflected message: what the window's default procedure gives for the original one.
BOOL DefaultReflection(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);
// TRUE for the reflected codes ReflectNotification sends.
BOOL IsReflectedMessage(UINT uMsg);
// The control a notification concerns, or null (menus, accelerators, owner-drawn menu items).
HWND NotificationSource(HWND hWndParent, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Called by the window procedures of this layer when a map handled a message, so that a pending reflection
// learns that the control answered it.
void NoteHandled(HWND hWnd, UINT uMsg);

// The tests of the command and notification entries (every code matches when anyCode is set: notification
// codes use the whole 32-bit range, so no code value can stand for "any").
inline bool CommandMatches(WPARAM wParam, UINT idFirst, UINT idLast, bool anyCode, UINT code)
{
    UINT id = LOWORD(wParam);
    return id >= idFirst && id <= idLast && (anyCode || HIWORD(wParam) == (WORD)code);
}
inline bool NotifyMatches(LPARAM lParam, UINT_PTR idFirst, UINT_PTR idLast, bool anyCode, UINT code)
{
    const NMHDR* hdr = (const NMHDR*)lParam;
    return hdr && hdr->idFrom >= idFirst && hdr->idFrom <= idLast && (anyCode || hdr->code == code);
}
}

#define BEGIN_MSG_MAP(theClass) \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, \
                              LRESULT& lResult, DWORD dwMsgMapID = 0) \
    { \
        BOOL bHandled = TRUE; \
        (void)hWnd; (void)bHandled; \
        if (dwMsgMapID == 0) {

// An alternate section: only a chain that asks for this id (CHAIN_MSG_MAP_ALT...) runs it.
#define ALT_MSG_MAP(msgMapID) \
        } \
        if (dwMsgMapID == (DWORD)(msgMapID)) {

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

// The command entries share one test: the message, the id range and the code unless any code will do.
#define WINLIB_COMMAND_ENTRY(msg, idFirst, idLast, anyCode, code, func) \
            if (uMsg == (msg) && winlib::CommandMatches(wParam, (UINT)(idFirst), (UINT)(idLast), anyCode, (UINT)(code))) { \
                bHandled = TRUE; \
                lResult = func(HIWORD(wParam), LOWORD(wParam), (HWND)lParam, bHandled); \
                if (bHandled) return TRUE; \
            }

// A command handler: LRESULT Func(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled)
#define COMMAND_ID_HANDLER(id, func) WINLIB_COMMAND_ENTRY(WM_COMMAND, id, id, true, 0, func)
#define COMMAND_HANDLER(id, code, func) WINLIB_COMMAND_ENTRY(WM_COMMAND, id, id, false, code, func)
#define COMMAND_CODE_HANDLER(code, func) WINLIB_COMMAND_ENTRY(WM_COMMAND, 0, 0xFFFF, false, code, func)
#define COMMAND_RANGE_HANDLER(idFirst, idLast, func) WINLIB_COMMAND_ENTRY(WM_COMMAND, idFirst, idLast, true, 0, func)
#define COMMAND_RANGE_CODE_HANDLER(idFirst, idLast, code, func) \
    WINLIB_COMMAND_ENTRY(WM_COMMAND, idFirst, idLast, false, code, func)

// The notification entries: the message, a header, the sender's id range and the code unless any will do.
#define WINLIB_NOTIFY_ENTRY(msg, idFirst, idLast, anyCode, code, func) \
            if (uMsg == (msg) && \
                winlib::NotifyMatches(lParam, (UINT_PTR)(idFirst), (UINT_PTR)(idLast), anyCode, (UINT)(code))) { \
                bHandled = TRUE; \
                lResult = func((int)wParam, (LPNMHDR)lParam, bHandled); \
                if (bHandled) return TRUE; \
            }

// A notification handler: LRESULT Func(int idCtrl, LPNMHDR pnmh, BOOL& bHandled)
#define NOTIFY_HANDLER(id, code, func) WINLIB_NOTIFY_ENTRY(WM_NOTIFY, id, id, false, code, func)
#define NOTIFY_ID_HANDLER(id, func) WINLIB_NOTIFY_ENTRY(WM_NOTIFY, id, id, true, 0, func)
#define NOTIFY_CODE_HANDLER(code, func) WINLIB_NOTIFY_ENTRY(WM_NOTIFY, 0, (UINT_PTR)-1, false, code, func)
#define NOTIFY_RANGE_HANDLER(idFirst, idLast, func) WINLIB_NOTIFY_ENTRY(WM_NOTIFY, idFirst, idLast, true, 0, func)
#define NOTIFY_RANGE_CODE_HANDLER(idFirst, idLast, code, func) \
    WINLIB_NOTIFY_ENTRY(WM_NOTIFY, idFirst, idLast, false, code, func)

// The same entries in the map of a control, for the notifications its parent reflected back to it.
#define REFLECTED_COMMAND_HANDLER(id, code, func) WINLIB_COMMAND_ENTRY(OCM_COMMAND, id, id, false, code, func)
#define REFLECTED_COMMAND_ID_HANDLER(id, func) WINLIB_COMMAND_ENTRY(OCM_COMMAND, id, id, true, 0, func)
#define REFLECTED_COMMAND_CODE_HANDLER(code, func) WINLIB_COMMAND_ENTRY(OCM_COMMAND, 0, 0xFFFF, false, code, func)
#define REFLECTED_NOTIFY_HANDLER(id, code, func) WINLIB_NOTIFY_ENTRY(OCM_NOTIFY, id, id, false, code, func)
#define REFLECTED_NOTIFY_ID_HANDLER(id, func) WINLIB_NOTIFY_ENTRY(OCM_NOTIFY, id, id, true, 0, func)
#define REFLECTED_NOTIFY_CODE_HANDLER(code, func) WINLIB_NOTIFY_ENTRY(OCM_NOTIFY, 0, (UINT_PTR)-1, false, code, func)

#define CHAIN_MSG_MAP(theBase) \
            if (theBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0)) return TRUE;

#define CHAIN_MSG_MAP_MEMBER(theMember) \
            if ((theMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0)) return TRUE;

#define CHAIN_MSG_MAP_ALT(theBase, msgMapID) \
            if (theBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, msgMapID)) return TRUE;

#define CHAIN_MSG_MAP_ALT_MEMBER(theMember, msgMapID) \
            if ((theMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, msgMapID)) return TRUE;

#define REFLECT_NOTIFICATIONS() \
            if (winlib::ReflectNotification(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;

#define FORWARD_NOTIFICATIONS() \
            if (winlib::ForwardNotification(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;

#define DEFAULT_REFLECTION_HANDLER() \
            if (winlib::DefaultReflection(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;

#define END_MSG_MAP() \
        } \
        return FALSE; \
    }
