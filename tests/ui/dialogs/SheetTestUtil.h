// What the property-sheet tests read off an open sheet: its tabs, its pages and their controls.
#pragma once
#include "tests/harness/CWindowTestHarness.h"
#include <commctrl.h>
#include <string>

namespace sheettest
{
inline HWND CurrentPage(HWND sheet)
{
    return (HWND)::SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
}

// Makes the page at index current and handles what follows; the page.
inline HWND ShowPage(HWND sheet, int index)
{
    ::SendMessageW(sheet, PSM_SETCURSEL, (WPARAM)index, 0);
    harness::PumpIdle();
    return CurrentPage(sheet);
}

inline int TabCount(HWND sheet)
{
    HWND tab = (HWND)::SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0);
    return (int)::SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0);
}

inline std::wstring TabText(HWND sheet, int index)
{
    HWND tab = (HWND)::SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0);
    wchar_t text[256] = L"";
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 256;
    ::SendMessageW(tab, TCM_GETITEMW, (WPARAM)index, (LPARAM)&item);
    return text;
}

inline std::wstring ItemText(HWND page, int id)
{
    return harness::Text(::GetDlgItem(page, id));
}

inline bool Checked(HWND page, int id)
{
    return ::IsDlgButtonChecked(page, id) == BST_CHECKED;
}

inline bool Enabled(HWND page, int id)
{
    return ::IsWindowEnabled(::GetDlgItem(page, id)) != FALSE;
}
}
