// A menu bar that lives in a toolbar (so that it can sit in a rebar band): one button per top-level item of a
// menu; a click opens that item's pop-up under its button, and moving the mouse to another button while a
// pop-up is open opens that one instead. Commands and WM_INITMENUPOPUP go to the owner (the parent by default).
// Icons added for commands are shown beside their items in the pop-ups.
#pragma once
#include "winlib/CToolBarCtrl.h"
#include "winlib/CWindowImpl.h"
#include <vector>

class CCommandBarCtrl : public CWindowImpl<CCommandBarCtrl, CToolBarCtrl>
{
public:
    static LPCWSTR GetWndClassName() { return L"WinlibCommandBar"; }
    static LPCWSTR GetWndSuperClassName() { return TOOLBARCLASSNAMEW; }

    CCommandBarCtrl() {}
    ~CCommandBarCtrl();

    HWND Create(HWND parent, UINT_PTR id = 0,
                DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | CCS_NODIVIDER |
                              CCS_NORESIZE | CCS_NOPARENTALIGN | TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TRANSPARENT);

    // Shows the menu's top-level items; the menu stays the caller's (it is not destroyed here).
    BOOL AttachMenu(HMENU menu);
    HMENU GetMenu() const { return m_hMenu; }
    // Takes the buttons' texts and states from the menu again (after its texts were translated, say).
    void UpdateButtons();
    void SetCommandOwner(HWND owner) { m_hOwner = owner; }
    HWND GetCommandOwner() const { return m_hOwner; }

    // The size of the menu images (16 x 16 by default); set it before adding icons.
    void SetImageSize(int cx, int cy);
    // Shows a copy of the icon beside the command's item; the icon's own mask and alpha make it transparent.
    BOOL AddIcon(HICON icon, UINT command);

    // Opens the pop-up of a button and returns once the menu is closed (as a click on the button does).
    void OpenMenu(int buttonIndex);

    BEGIN_MSG_MAP(CCommandBarCtrl)
        MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
        MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnLButtonDown)
    END_MSG_MAP()

private:
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    static LRESULT CALLBACK MenuHook(int code, WPARAM wParam, LPARAM lParam);
    void ApplyImage(UINT command, HBITMAP bitmap);

    struct Image
    {
        UINT command;
        HBITMAP bitmap;
    };
    HMENU m_hMenu = nullptr;
    HWND m_hOwner = nullptr;
    SIZE m_ImageSize = {16, 16};
    std::vector<Image> m_Images;
    // While a pop-up is open: its button, and the button the mouse moved to (-1: none).
    int m_OpenIndex = -1, m_NextIndex = -1;
};
