// The command-state table of a window: for each command it lists where the command is shown (pop-up menus, the
// menu bar, toolbars, child windows, the status bar) and keeps its state (enabled, checked, radio, text). State
// changes are remembered and pushed out by the UIUpdate... calls (at idle time, say), only where something
// changed unless forced; pop-up menus get the current states whenever they open (WM_INITMENUPOPUP).
#pragma once
#include "winlib/CMessageMap.h"
#include <string>
#include <vector>

// Where an entry of the table is shown (UPDATE_ELEMENT's second argument).
enum : WORD
{
    UPDUI_MENUPOPUP = 0x0001,
    UPDUI_MENUBAR = 0x0002,
    UPDUI_CHILDWINDOW = 0x0004,
    UPDUI_TOOLBAR = 0x0008,
    // The entry's id is then the index of a status-bar part; only its text is shown.
    UPDUI_STATUSBAR = 0x0010,
};

// The state bits UIGetState reports.
enum : DWORD
{
    UPDUI_ENABLED = 0x0000,
    UPDUI_DISABLED = 0x0100,
    UPDUI_CHECKED = 0x0200,
    UPDUI_CHECKED2 = 0x0400,
    UPDUI_RADIO = 0x0800,
    UPDUI_TEXT = 0x2000,
};

struct UpdateUIEntry
{
    WORD id;
    WORD where;
};

#define BEGIN_UPDATE_UI_MAP(theClass) \
    static const UpdateUIEntry* GetUpdateUIMap() \
    { \
        static const UpdateUIEntry theMap[] = {
#define UPDATE_ELEMENT(nID, wType) {(WORD)(nID), (WORD)(wType)},
#define END_UPDATE_UI_MAP() \
            {0, 0} \
        }; \
        return theMap; \
    }

class CUpdateUIBase
{
public:
    // Each returns FALSE for an id the table does not list. force pushes the change out at once.
    BOOL UIEnable(int id, BOOL enable, BOOL force = FALSE);
    // 0 unchecked, 1 checked, 2 indeterminate.
    BOOL UISetCheck(int id, int check, BOOL force = FALSE);
    BOOL UISetRadio(int id, BOOL radio, BOOL force = FALSE);
    BOOL UISetText(int id, LPCWSTR text, BOOL force = FALSE);
    DWORD UIGetState(int id) const;
    LPCWSTR UIGetText(int id) const;

    // The window whose menu bar (GetMenu) shows the UPDUI_MENUBAR entries; or a menu held elsewhere (by a
    // command bar, say) that shows them.
    BOOL UIAddMenuBar(HWND hWnd);
    BOOL UIAddMenu(HMENU menu);
    BOOL UIAddToolBar(HWND toolBar);
    BOOL UIAddStatusBar(HWND statusBar);
    // A window whose child controls, by control id, show the UPDUI_CHILDWINDOW entries.
    BOOL UIAddChildWindowContainer(HWND container);

    // mainMenu also redraws the menu bars of the windows added with UIAddMenuBar.
    BOOL UIUpdateMenuBar(BOOL force = FALSE, BOOL mainMenu = FALSE);
    BOOL UIUpdateToolBar(BOOL force = FALSE);
    BOOL UIUpdateStatusBar(BOOL force = FALSE);
    BOOL UIUpdateChildWindows(BOOL force = FALSE);
    // Every UPDUI_MENUPOPUP entry of a menu that is about to open.
    void UIUpdatePopupMenu(HMENU menu);

protected:
    CUpdateUIBase() {}
    void SetUpdateUIMap(const UpdateUIEntry* map);

private:
    struct Element
    {
        WORD id, where;
        DWORD state;
        std::wstring text;
        WORD pending; // the places (UPDUI_MENUBAR...) that have not shown the latest state yet
    };
    Element* Find(int id);
    const Element* Find(int id) const;
    BOOL Change(int id, DWORD clear, DWORD set, const wchar_t* text, BOOL force);
    void Push(Element& e, WORD where);
    BOOL Update(WORD where, BOOL force);
    template <class H>
    BOOL AddPlace(std::vector<H>& list, H h, WORD where);

    std::vector<Element> m_Elements;
    std::vector<HWND> m_MenuBars, m_ToolBars, m_StatusBars, m_Containers;
    std::vector<HMENU> m_Menus;
};

template <class T>
class CUpdateUI : public CUpdateUIBase
{
public:
    CUpdateUI() { SetUpdateUIMap(T::GetUpdateUIMap()); }

    BEGIN_MSG_MAP(CUpdateUI)
        MESSAGE_HANDLER(WM_INITMENUPOPUP, OnInitMenuPopup)
    END_MSG_MAP()

    // Leaves the message to the rest of the window's handling as well.
    LRESULT OnInitMenuPopup(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
    {
        handled = FALSE;
        if (!HIWORD(lParam))
            UIUpdatePopupMenu((HMENU)wParam);
        return 0;
    }
};
