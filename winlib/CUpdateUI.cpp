// Keeping command states and showing them in menus, toolbars, child windows and the status bar.
#include "winlib/CUpdateUI.h"
#include <algorithm>
#include <commctrl.h>

namespace
{
// The places whose display is remembered per entry in its pending bits. Pop-up menus are left out
// because they are filled afresh each time they open, so there is nothing to remember for them.
const WORD kTrackedPlaces = UPDUI_MENUBAR | UPDUI_CHILDWINDOW | UPDUI_TOOLBAR | UPDUI_STATUSBAR;
// Both kinds of check are cleared together, so an entry never holds the two at once.
const DWORD kCheckBits = UPDUI_CHECKED | UPDUI_CHECKED2;

void ShowInMenu(HMENU menu, WORD id, DWORD state, const std::wstring& text)
{
    // The item's present type and state are read first and written back changed, so flags not
    // handled here survive. FALSE means the item is looked up by command id, not by position.
    MENUITEMINFOW mii = {sizeof(mii)};
    mii.fMask = MIIM_STATE | MIIM_FTYPE;
    // Not in this menu (or any of its sub-menus): nothing to show.
    if (!::GetMenuItemInfoW(menu, id, FALSE, &mii))
        return;
    mii.fState &= ~(MFS_DISABLED | MFS_CHECKED);
    if (state & UPDUI_DISABLED)
        mii.fState |= MFS_DISABLED;
    // A radio entry needs the checked state too: the radio type only changes the shape of the
    // mark.
    if (state & (kCheckBits | UPDUI_RADIO))
        mii.fState |= MFS_CHECKED;
    if (state & UPDUI_RADIO)
        mii.fType |= MFT_RADIOCHECK;
    else
        mii.fType &= ~MFT_RADIOCHECK;
    if (state & UPDUI_TEXT)
    {
        // Asked for only now, after the read, so that the read needs no text buffer.
        mii.fMask |= MIIM_STRING;
        mii.dwTypeData = (LPWSTR)text.c_str();
    }
    ::SetMenuItemInfoW(menu, id, FALSE, &mii);
}

bool IsButton(HWND h)
{
    // A longer class name is cut to 15 characters, which still cannot equal the 6 of the name
    // sought.
    wchar_t cls[16] = {};
    ::GetClassNameW(h, cls, 16);
    return lstrcmpiW(cls, L"Button") == 0;
}
}

void CUpdateUIBase::SetUpdateUIMap(const UpdateUIEntry* map)
{
    // A null map leaves the table empty. The loop ends at the first entry with no place, not at id
    // 0, so 0 can be a real id (the first status-bar part).
    m_Elements.clear();
    for (const UpdateUIEntry* e = map; e && e->where; ++e)
        m_Elements.push_back(Element{e->id, e->where, UPDUI_ENABLED, std::wstring(), 0});
}

CUpdateUIBase::Element* CUpdateUIBase::Find(int id)
{
    // The id is compared as 16 bits, so 0x10001 finds entry 1. With duplicate ids the first entry
    // wins and the later ones are never changed.
    for (Element& e : m_Elements)
        if (e.id == (WORD)id)
            return &e;
    return nullptr;
}

const CUpdateUIBase::Element* CUpdateUIBase::Find(int id) const
{
    return const_cast<CUpdateUIBase*>(this)->Find(id);
}

BOOL CUpdateUIBase::Change(int id, DWORD clear, DWORD set, const wchar_t* text, BOOL force)
{
    Element* e = Find(id);
    if (!e)
        return FALSE;
    // Clearing comes before setting. A disabled, checked entry (0x0300) set to indeterminate loses
    // 0x0600, leaving 0x0100, and gains 0x0400: 0x0500. A null text means the text stays as it is.
    DWORD state = (e->state & ~clear) | set;
    bool changed = state != e->state || (text && e->text != text);
    e->state = state;
    if (text)
        e->text = text;
    // Bits are added, not replaced, so a place still waiting for an earlier change keeps waiting.
    if (changed)
        e->pending |= e->where & kTrackedPlaces;
    // Forcing pushes to the entry's tracked places even if the state is the same as before.
    if (force)
        Push(*e, e->where & kTrackedPlaces);
    return TRUE;
}

BOOL CUpdateUIBase::UIEnable(int id, BOOL enable, BOOL force)
{
    return Change(id, UPDUI_DISABLED, enable ? 0u : (DWORD)UPDUI_DISABLED, nullptr, force);
}

BOOL CUpdateUIBase::UISetCheck(int id, int check, BOOL force)
{
    // A check value other than 1 or 2 unchecks.
    return Change(id, kCheckBits, check == 1 ? (DWORD)UPDUI_CHECKED : (check == 2 ? (DWORD)UPDUI_CHECKED2 : 0u), nullptr, force);
}

BOOL CUpdateUIBase::UISetRadio(int id, BOOL radio, BOOL force)
{
    return Change(id, UPDUI_RADIO, radio ? (DWORD)UPDUI_RADIO : 0u, nullptr, force);
}

BOOL CUpdateUIBase::UISetText(int id, LPCWSTR text, BOOL force)
{
    // Null is turned into an empty text, since Change would take null as no change.
    return Change(id, 0, UPDUI_TEXT, text ? text : L"", force);
}

DWORD CUpdateUIBase::UIGetState(int id) const
{
    const Element* e = Find(id);
    // An unknown id gives 0, the same as a listed entry that is enabled and unchecked.
    return e ? e->state : 0;
}

LPCWSTR CUpdateUIBase::UIGetText(int id) const
{
    const Element* e = Find(id);
    // The pointer is into the entry's own string, so it lasts only until the text changes or the
    // map is set again.
    return e && (e->state & UPDUI_TEXT) ? e->text.c_str() : nullptr;
}

template <class H>
BOOL CUpdateUIBase::AddPlace(std::vector<H>& list, H h, WORD where)
{
    // A handle already in the list is refused, so an update does not reach the same place twice.
    if (!h || std::find(list.begin(), list.end(), h) != list.end())
        return FALSE;
    list.push_back(h);
    // A new place has shown nothing yet.
    for (Element& e : m_Elements)
        e.pending |= e.where & where;
    return TRUE;
}

BOOL CUpdateUIBase::UIAddMenuBar(HWND hWnd)
{
    return AddPlace(m_MenuBars, hWnd, UPDUI_MENUBAR);
}

BOOL CUpdateUIBase::UIAddMenu(HMENU menu)
{
    return AddPlace(m_Menus, menu, UPDUI_MENUBAR);
}

BOOL CUpdateUIBase::UIAddToolBar(HWND toolBar)
{
    return AddPlace(m_ToolBars, toolBar, UPDUI_TOOLBAR);
}

BOOL CUpdateUIBase::UIAddStatusBar(HWND statusBar)
{
    return AddPlace(m_StatusBars, statusBar, UPDUI_STATUSBAR);
}

BOOL CUpdateUIBase::UIAddChildWindowContainer(HWND container)
{
    return AddPlace(m_Containers, container, UPDUI_CHILDWINDOW);
}

void CUpdateUIBase::Push(Element& e, WORD where)
{
    if (where & UPDUI_MENUBAR)
    {
        // Handles stay in the lists after their windows are gone, so each is tested before use.
        for (HWND h : m_MenuBars)
            if (HMENU menu = ::IsWindow(h) ? ::GetMenu(h) : nullptr)
                ShowInMenu(menu, e.id, e.state, e.text);
        for (HMENU menu : m_Menus)
            if (::IsMenu(menu))
                ShowInMenu(menu, e.id, e.state, e.text);
    }
    if (where & UPDUI_TOOLBAR)
    {
        for (HWND h : m_ToolBars)
        {
            if (!::IsWindow(h))
                continue;
            ::SendMessageW(h, TB_ENABLEBUTTON, e.id, MAKELPARAM(!(e.state & UPDUI_DISABLED), 0));
            ::SendMessageW(h, TB_CHECKBUTTON, e.id, MAKELPARAM((e.state & (kCheckBits | UPDUI_RADIO)) != 0, 0));
        }
    }
    if ((where & UPDUI_STATUSBAR) && (e.state & UPDUI_TEXT))
    {
        for (HWND h : m_StatusBars)
            if (::IsWindow(h))
                ::SendMessageW(h, SB_SETTEXTW, e.id, (LPARAM)e.text.c_str());
    }
    if (where & UPDUI_CHILDWINDOW)
    {
        for (HWND container : m_Containers)
        {
            HWND child = ::IsWindow(container) ? ::GetDlgItem(container, e.id) : nullptr;
            if (!child)
                continue;
            ::EnableWindow(child, !(e.state & UPDUI_DISABLED));
            if (IsButton(child))
            {
                // Checked or radio wins over indeterminate when both are set.
                WPARAM check = (e.state & (UPDUI_CHECKED | UPDUI_RADIO)) ? BST_CHECKED
                               : (e.state & UPDUI_CHECKED2)            ? BST_INDETERMINATE
                                                                       : BST_UNCHECKED;
                ::SendMessageW(child, BM_SETCHECK, check, 0);
            }
            if (e.state & UPDUI_TEXT)
                ::SetWindowTextW(child, e.text.c_str());
        }
    }
    // Cleared even if no place of that kind has been added yet; AddPlace sets the bit again when
    // one is.
    e.pending &= ~where;
}

BOOL CUpdateUIBase::Update(WORD where, BOOL force)
{
    for (Element& e : m_Elements)
    {
        if ((e.where & where) && (force || (e.pending & where)))
            Push(e, where);
    }
    return TRUE;
}

BOOL CUpdateUIBase::UIUpdateMenuBar(BOOL force, BOOL mainMenu)
{
    Update(UPDUI_MENUBAR, force);
    // Windows does not repaint a menu bar by itself when its items change.
    if (mainMenu)
        for (HWND h : m_MenuBars)
            if (::IsWindow(h))
                ::DrawMenuBar(h);
    return TRUE;
}

BOOL CUpdateUIBase::UIUpdateToolBar(BOOL force)
{
    return Update(UPDUI_TOOLBAR, force);
}

BOOL CUpdateUIBase::UIUpdateStatusBar(BOOL force)
{
    return Update(UPDUI_STATUSBAR, force);
}

BOOL CUpdateUIBase::UIUpdateChildWindows(BOOL force)
{
    return Update(UPDUI_CHILDWINDOW, force);
}

void CUpdateUIBase::UIUpdatePopupMenu(HMENU menu)
{
    if (!::IsMenu(menu))
        return;
    for (const Element& e : m_Elements)
        if (e.where & UPDUI_MENUPOPUP)
            ShowInMenu(menu, e.id, e.state, e.text);
}
