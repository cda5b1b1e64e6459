// Menus: an owning (CMenu) or borrowed (CMenuHandle) menu handle, and pop-up tracking through a replaceable
// entry point, so that tests can answer a pop-up menu without its modal loop.
#pragma once
#include <windows.h>

namespace winlib
{
// The system's TrackPopupMenuEx by default.
extern BOOL(WINAPI* g_pfnTrackPopupMenuEx)(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params);
}

template <bool Managed>
class CMenuT
{
public:
    HMENU m_hMenu = nullptr;

    CMenuT(HMENU h = nullptr) : m_hMenu(h) {}
    ~CMenuT()
    {
        if (Managed)
            DestroyMenu();
    }
    CMenuT(const CMenuT&) = delete;
    CMenuT& operator=(const CMenuT&) = delete;

    operator HMENU() const { return m_hMenu; }
    bool IsNull() const { return m_hMenu == nullptr; }
    void Attach(HMENU h)
    {
        if (Managed && m_hMenu && m_hMenu != h)
            ::DestroyMenu(m_hMenu);
        m_hMenu = h;
    }
    HMENU Detach()
    {
        HMENU h = m_hMenu;
        m_hMenu = nullptr;
        return h;
    }
    BOOL LoadMenu(HINSTANCE inst, UINT id)
    {
        Attach(::LoadMenuW(inst, MAKEINTRESOURCEW(id)));
        return m_hMenu != nullptr;
    }
    BOOL CreatePopupMenu()
    {
        Attach(::CreatePopupMenu());
        return m_hMenu != nullptr;
    }
    BOOL DestroyMenu()
    {
        BOOL ok = m_hMenu ? ::DestroyMenu(m_hMenu) : FALSE;
        m_hMenu = nullptr;
        return ok;
    }
    // Sub-menus belong to their menu.
    HMENU GetSubMenu(int pos) const { return ::GetSubMenu(m_hMenu, pos); }
    int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
    // Without TPM_RETURNCMD the chosen command reaches the owner as WM_COMMAND.
    BOOL TrackPopupMenu(UINT flags, int x, int y, HWND owner, const RECT* exclude = nullptr) const
    {
        TPMPARAMS params = {sizeof(params)};
        if (exclude)
            params.rcExclude = *exclude;
        return winlib::g_pfnTrackPopupMenuEx(m_hMenu, flags, x, y, owner, exclude ? &params : nullptr);
    }
};
typedef CMenuT<true> CMenu;
typedef CMenuT<false> CMenuHandle;
