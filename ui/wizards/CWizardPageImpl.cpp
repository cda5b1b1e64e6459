// What every wizard page shares: help, the page's place in its sheet, and the hosted explore view's layout.
#include "ui/wizards/CWizardPageImpl.h"
#include "app/CApp.h"
#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "ui/views/CVolumeExploreView.h"
#include "ui/dialogs/TargetFolder.h"
#include "winlib/CFileDialog.h"
#include <wchar.h>

namespace wizardpage
{
void ShowHelp(HWND page)
{
    if (g_pApp)
        g_pApp->OnHelp(0, 0, (int)(INT_PTR)page);
}

const wchar_t* PageTitle()
{
    return g_pApp ? g_pApp->GetTitle() : nullptr;
}

int PageIndex(HWND sheet, HWND page)
{
    // The sheet itself answers -1 for a window that is none of its pages, so a missing window and
    // a foreign one look the same to the caller.
    if (!sheet || !page)
        return -1;
    return (int)::SendMessageW(sheet, PSM_HWNDTOINDEX, (WPARAM)page, 0);
}

int CurrentIndex(HWND sheet)
{
    // Without a sheet, or while the sheet names no current page, the answer is the same -1 as from
    // PageIndex.
    HWND current = sheet ? (HWND)::SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0) : nullptr;
    return current ? PageIndex(sheet, current) : -1;
}

void MoveToPage(HWND sheet, int index)
{
    // The index is selected as given, with nothing added. A bare -1 from PageIndex moves nothing,
    // but a caller that adds one to it must check first: -1 + 1 is 0, which passes here and goes
    // to the first page.
    if (sheet && index >= 0)
        ::SendMessageW(sheet, PSM_SETCURSEL, (WPARAM)index, 0);
}

bool HostView(CVolumeExploreView& view, HWND frame)
{
    if (!view.CreateInPlaceholder(frame))
        return false;
    PlaceViewInFrame(view, frame);
    view.Splitter.SetSplitterPos(kViewSplitterPos);
    return true;
}

void PlaceViewInFrame(CVolumeExploreView& view, HWND frame)
{
    if (!view.m_hWnd || !frame)
        return;
    RECT rc;
    ::GetClientRect(frame, &rc);
    // A client area starts at (0, 0), so right and bottom are its size: 200 by 100 gives a view of
    // 198 by 98 at (1, 1), one pixel free on every side. A frame under two pixels gives 0, not a
    // negative size.
    int width = rc.right - 2, height = rc.bottom - 2;
    ::SetWindowPos(view.m_hWnd, nullptr, 1, 1, width > 0 ? width : 0, height > 0 ? height : 0,
                   SWP_NOACTIVATE | SWP_NOZORDER);
}

LRESULT ForwardCommandToView(CVolumeExploreView& view, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    // The view's own word to its host that a drive was chosen: handed back, the view would only say it again.
    if (lParam || !view.m_hWnd || LOWORD(wParam) == ID_SELECT_DRIVE)
    {
        bHandled = FALSE;
        return 0;
    }
    // bHandled keeps the TRUE that ATL's message map sets before it calls a handler, so a
    // forwarded command goes no further in the page.
    return view.SendMessage(WM_COMMAND, wParam, lParam);
}

bool BrowseTargetFolder(HWND page, int editId)
{
    CSettings* settings = HostSettings();
    wchar_t chosen[CSettings::TEXT_CHARS] = L"";
    // The active window of this thread owns both the folder dialog and the refusal, while the edit
    // control is looked up in page.
    HWND owner = ::GetActiveWindow();
    if (!settings || !targetfolder::Choose(owner, nullptr, BIF_RETURNONLYFSDIRS, chosen, CSettings::TEXT_CHARS))
        return false;
    // A refused folder never reaches the settings: the one stored stays until another is taken.
    if (targetfolder::RefuseSystemFolder(owner, chosen))
        return false;
    wcscpy(settings->TargetFolder, chosen);
    ::SetDlgItemTextW(page, editId, settings->TargetFolder);
    return true;
}

bool TakeTargetFolder(HWND page, int editId, bool (*accept)(const wchar_t* folder))
{
    CSettings* settings = HostSettings();
    // Without settings there is nowhere to store a folder: the page may move on, and accept is not
    // asked.
    if (!settings)
        return true;
    wchar_t typed[CSettings::TEXT_CHARS] = L"";
    ::GetDlgItemTextW(page, editId, typed, CSettings::TEXT_CHARS);
    typed[CSettings::TEXT_CHARS - 1] = 0;
    // The order matters to accept: it runs only for a folder that passed the system check, so the
    // user sees one refusal at a time.
    if (targetfolder::RefuseSystemFolder(page, typed) || (accept && !accept(typed)))
        return false;
    wcscpy(settings->TargetFolder, typed);
    return true;
}
}
