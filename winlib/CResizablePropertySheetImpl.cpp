// Resizable sheets: the pre-create template edit and where a page goes inside its sheet.
#include "winlib/CResizablePropertySheetImpl.h"
#include "winlib/CDialogTemplate.h"

namespace winlib
{
// Supports resizable sheets in three ways: it rewrites the style in the sheet's dialog template,
// passes the sheet object through a per-thread slot during initialisation, and places pages.
// Placement first gathers the rectangles of the sheet's controls in sheet coordinates, then a
// calculation without window calls turns them into the page's rectangle.
const wchar_t kExteriorPageProp[] = L"IsExterior";

namespace
{
thread_local void* g_InitializingSheet = nullptr;

// A control of the sheet in the sheet's client coordinates; false when the sheet has no such control.
bool ChildRect(HWND sheet, int id, RECT& rc)
{
    HWND child = ::GetDlgItem(sheet, id);
    if (!child || !::GetWindowRect(child, &rc))
        return false;
    ::MapWindowPoints(nullptr, sheet, (POINT*)&rc, 2);
    return true;
}

RECT MakeRect(LONG left, LONG top, LONG width, LONG height)
{
    // A sheet smaller than its margins yields an empty rectangle instead of an inverted one.
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;
    RECT rc = {left, top, left + width, top + height};
    return rc;
}
}

void SetInitializingSheet(void* sheet)
{
    g_InitializingSheet = sheet;
}

void* TakeInitializingSheet()
{
    // Reading empties the slot, so a pointer is delivered once and a second take returns null.
    void* sheet = g_InitializingSheet;
    g_InitializingSheet = nullptr;
    return sheet;
}

void MakeSheetTemplateResizable(void* dialogTemplate)
{
    if (!dialogTemplate)
        return;
    // Either template form: CDialogTemplate finds the style word of each.
    DWORD style = CDialogTemplate::GetStyle(dialogTemplate);
    CDialogTemplate::SetStyle(dialogTemplate, (style & ~(DWORD)DS_MODALFRAME) | kResizableSheetStyle);
}

RECT ComputePagePlacement(const PagePlacementInput& in)
{
    if (!in.WizardMode)
    {
        // TabItem is relative to the tab control, so its bottom is added to Tab.top: with Tab
        // (10,10,410,310) and an item bottom of 20, top is 34 and the page gets (14,34,406,306).
        LONG top = in.Tab.top + in.TabItem.bottom + 4;
        return MakeRect(in.Tab.left + 4, top, (in.Tab.right - in.Tab.left) - 8, in.Tab.bottom - top - 4);
    }
    if (in.Exterior)
        return MakeRect(0, 0, in.Client.right, in.ButtonLine.top);
    if (in.Kind == kWizardSheet)
    {
        LONG top = in.HeaderLine.top + 7;
        return MakeRect(in.LeftBarWidth, top, in.Client.right - in.LeftBarWidth - 7, in.ButtonLine.top - top - 7);
    }
    LONG top = in.HeaderLine.top + 11;
    // With a client width of 500, the header line at 58 and the button line at 320, the page gets
    // (11,69,489,309).
    return MakeRect(11, top, in.Client.right - 22, in.ButtonLine.top - top - 11);
}

void PlaceSheetPage(HWND sheet, HWND page, SheetKind kind, bool wizardMode, int leftBarWidth)
{
    if (!sheet || !page || !::IsWindow(page))
        return;
    PagePlacementInput in = {};
    in.Kind = kind;
    in.WizardMode = wizardMode;
    in.LeftBarWidth = leftBarWidth;
    in.Exterior = ::GetPropW(page, kExteriorPageProp) != nullptr;
    ::GetClientRect(sheet, &in.Client);
    if (!ChildRect(sheet, kSheetHeaderLine, in.HeaderLine))
        ::SetRect(&in.HeaderLine, 0, 0, 0, 0);
    // Without a button line, the client's bottom edge stands in as the lower limit.
    if (!ChildRect(sheet, kSheetButtonLine, in.ButtonLine))
        ::SetRect(&in.ButtonLine, 0, in.Client.bottom, in.Client.right, in.Client.bottom);
    if (!wizardMode)
    {
        if (!ChildRect(sheet, kSheetTabControl, in.Tab))
            in.Tab = in.Client;
        HWND tab = ::GetDlgItem(sheet, kSheetTabControl);
        int index = (int)::SendMessageW(sheet, PSM_HWNDTOINDEX, (WPARAM)page, 0);
        // If the item cannot be found, its bottom counts as 0 and the page starts 4 pixels below
        // the tab control's top.
        if (!tab || index < 0 || !::SendMessageW(tab, TCM_GETITEMRECT, (WPARAM)index, (LPARAM)&in.TabItem))
            ::SetRect(&in.TabItem, 0, 0, 0, 0);
    }
    RECT rc = ComputePagePlacement(in);
    ::SetWindowPos(page, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                   SWP_NOACTIVATE | SWP_NOZORDER);
}
}
