// A pane of the explore view whose window is still to come: it says, in the interface language, what it will show.
#pragma once
#include "winlib/CWindowImpl.h"

class CPanePlaceholder : public CWindowImpl<CPanePlaceholder>
{
public:
    static LPCWSTR GetWndClassName() { return L"VantrellPanePlaceholder"; }
    static HBRUSH GetWndBackground() { return (HBRUSH)(COLOR_WINDOW + 1); }

    CPanePlaceholder() : m_TextId(0) {}

    // Created hidden in the parent; textId is a string id of the built-in table.
    HWND Create(HWND parent, UINT textId);
    // The text it shows now (the string's text in the language in force).
    const wchar_t* GetText() const;

    BEGIN_MSG_MAP(CPanePlaceholder)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
    END_MSG_MAP()

private:
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);

    UINT m_TextId;
};
