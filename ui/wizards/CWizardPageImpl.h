// What every wizard page shares: its header title, the help of its Help button, the notice to its sheet when it
// initialises, the wizard buttons, and the hosting of an explore view in a frame control.
//
//   class CMyPage : public CWizardPageImpl<CMyPage> { enum { IDD = ... }; ... CHAIN_MSG_MAP(CWizardPageImpl<CMyPage>) };
//   page.SetHeader(IDS_..., true);                  // before the sheet adds the page
//   LRESULT OnInitDialog(...) { NotifyPageInitialized(); ...; bHandled = FALSE; return 1; }
#pragma once
#include "engine/base/CLanguages.h"
#include "engine/base/Messages.h"
#include "winlib/CResizablePropertySheetImpl.h"
#include <string>

class CVolumeExploreView;

namespace wizardpage
{
// The splitter bar position of the explore views the pages host, in pixels.
const int kViewSplitterPos = 120;

// Help on a wizard page: the program's help file.
void ShowHelp(HWND page);
// The program's name, as every wizard page's own title (none without the program).
const wchar_t* PageTitle();
// The page's index in its sheet (-1 when it is not one of its pages); the current page's index.
int PageIndex(HWND sheet, HWND page);
int CurrentIndex(HWND sheet);
// Makes the sheet's current page the one after this page's (from wherever the sheet is now).
void MoveToPage(HWND sheet, int index);
// Creates the view in the frame control and lays it out the way the pages show it (splitter at 120 pixels).
bool HostView(CVolumeExploreView& view, HWND frame);
// Puts the view inside the frame's border: (1, 1) to (width - 2, height - 2) of the frame's client area.
void PlaceViewInFrame(CVolumeExploreView& view, HWND frame);
// Hands a page's menu or posted command (one with no control window) to its hosted view; the page's own
// controls' commands and the view's own ID_SELECT_DRIVE are left to the page (bHandled FALSE).
LRESULT ForwardCommandToView(CVolumeExploreView& view, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
// Browse for the target folder: the chosen folder goes into the settings and the page's edit control; false
// when nothing was chosen, the folder would not fit the settings' field (a cut path is another folder), or it is a
// folder of the system or the programs (refused with its reason; the settings and the edit keep what they had).
bool BrowseTargetFolder(HWND page, int editId);
// Next on an options page: the edit's folder becomes the settings' target folder once it is accepted, that is when
// it is no folder of the system or the programs (else refused with its reason over the page) and accept (when
// given; it shows its own reasons) takes it. False when refused: the stored folder stays as it was.
bool TakeTargetFolder(HWND page, int editId, bool (*accept)(const wchar_t* folder) = nullptr);
}

template <class T>
class CWizardPageImpl : public CResizablePropertyPageImpl<T>
{
public:
    CWizardPageImpl() : CResizablePropertyPageImpl<T>(nullptr, false, FALSE) {}

    // The header title (a string id, in the interface language in force now) and an empty subtitle; hasHelp
    // enables the sheet's Help button on this page. Before the sheet adds the page.
    void SetHeader(UINT titleId, bool hasHelp)
    {
        this->m_psp.dwFlags |= PSP_USEHEADERTITLE | PSP_USEHEADERSUBTITLE;
        this->m_psp.pszHeaderTitle = GetLangString(titleId);
        this->m_psp.pszHeaderSubTitle = L"";
        // The sheet shows a wizard page's own title in its title bar whenever the page becomes current: a page
        // without one would leave the title bar blank after the first page change.
        if (const wchar_t* title = wizardpage::PageTitle())
        {
            this->m_psp.pszTitle = title;
            this->m_psp.dwFlags |= PSP_USETITLE;
        }
        if (hasHelp)
            this->m_psp.dwFlags |= PSP_HASHELP;
        else
            this->m_psp.dwFlags &= ~PSP_HASHELP;
    }

    void OnHelp() override { wizardpage::ShowHelp(this->m_hWnd); }

    BEGIN_MSG_MAP(CWizardPageImpl)
        CHAIN_MSG_MAP(CResizablePropertyPageImpl<T>)
    END_MSG_MAP()

protected:
    // The first thing every page's initialisation does: the sheet centres itself and sets its title on it.
    void NotifyPageInitialized() { ::SendMessageW(this->GetPropertySheet(), WM_PAGE_INITIALIZED, 0, 0); }

    // The wizard buttons (PSWIZB_*), posted to the sheet only when they change, so a timer may set them often.
    void SetButtons(DWORD buttons)
    {
        if (buttons == m_Buttons)
            return;
        m_Buttons = buttons;
        this->SetWizardButtons(buttons);
    }
    // Another window set the buttons meanwhile: the next SetButtons posts whatever it is given.
    void ForgetButtons() { m_Buttons = (DWORD)-1; }
    int Index() const { return wizardpage::PageIndex(this->GetPropertySheet(), this->m_hWnd); }

private:
    DWORD m_Buttons = (DWORD)-1;
};
