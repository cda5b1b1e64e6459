// A two-page test wizard and a two-page tab sheet on the resizable sheet templates, for the window tests.
#pragma once
#include "app/CApp.h"
#include "engine/base/Messages.h"
#include "tests/winlib/WindowTestResources.h"
#include "winlib/CResizablePropertySheetImpl.h"
#include <functional>
#include <string>
#include <vector>

namespace testsheets
{
// What happened, in order, across the sheet and its pages.
extern std::vector<std::string> g_Events;

// A 49 x 49 header picture made at run time (the tests carry no bitmap files).
HBITMAP MakeHeaderBitmap();

// T is the concrete page class, handed down so that the base templates can reach its IDD and maps.
// A message goes through the concrete page's map, then this one, then the one in
// CResizablePropertyPageImpl<T>. What the page saw on the way stays in the public fields and in
// g_Events for a test to read.
template <class T>
class CTestPageBase : public CResizablePropertyPageImpl<T>
{
public:
    explicit CTestPageBase(bool exterior = false) : CResizablePropertyPageImpl<T>(nullptr, exterior, FALSE) {}

    std::string Name;
    // The page's window rectangle in the sheet's client coordinates, taken again at each
    // activation; all zero until the first one.
    RECT RectWhenActivated = {};
    // Starts true, so a test that finds false knows that OnNcDestroy ran and that the property was
    // gone by then.
    bool ExteriorSeenAtNcDestroy = true;
    // Read at each activation, so a derived constructor can still replace the default.
    DWORD Buttons = PSWIZB_NEXT;

    BEGIN_MSG_MAP(CTestPageBase)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInit)
        MESSAGE_HANDLER(WM_NCDESTROY, OnNcDestroy)
        CHAIN_MSG_MAP(CResizablePropertyPageImpl<T>)
    END_MSG_MAP()

    BOOL OnSetActive() override
    {
        // The sheet has placed the page by now: the relay runs before the page's own handler.
        ::GetWindowRect(this->m_hWnd, &RectWhenActivated);
        ::MapWindowPoints(nullptr, this->GetPropertySheet(), (POINT*)&RectWhenActivated, 2);
        g_Events.push_back(Name + " active");
        this->SetWizardButtons(Buttons);
        return TRUE;
    }

private:
    // SendMessageW returns after the sheet's window procedure has finished, so the sheet hears of
    // the page before the chained base class sees WM_INITDIALOG.
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        ::SendMessageW(this->GetPropertySheet(), WM_PAGE_INITIALIZED, 0, 0);
        // Leaves the message unhandled, so the map goes on to the base class instead of stopping
        // here.
        bHandled = FALSE;
        return 0;
    }

    LRESULT OnNcDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        // The window handle is still valid during WM_NCDESTROY, so the property can be looked up;
        // the chained base class gets the message after this.
        ExteriorSeenAtNcDestroy = ::GetPropW(this->m_hWnd, winlib::kExteriorPageProp) != nullptr;
        bHandled = FALSE;
        return 0;
    }
};

class CTestWizardPage1 : public CTestPageBase<CTestWizardPage1>
{
public:
    enum { IDD = IDD_TEST_WIZARD_PAGE1 };
    explicit CTestWizardPage1(bool exterior = false) : CTestPageBase<CTestWizardPage1>(exterior) { Name = "page 1"; }

    // If the page grows by 40 x 30, the edit box gets 40 wider, the list 40 wider and 30 taller,
    // and the bottom control moves down by 30.
    BEGIN_DLGRESIZE_MAP(CTestWizardPage1)
        DLGRESIZE_CONTROL(IDC_TEST_EDIT, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(IDC_TEST_LIST, DLSZ_SIZE_X | DLSZ_SIZE_Y)
        DLGRESIZE_CONTROL(IDC_TEST_BOTTOM, DLSZ_MOVE_Y)
    END_DLGRESIZE_MAP()

    BEGIN_MSG_MAP(CTestWizardPage1)
        CHAIN_MSG_MAP(CTestPageBase<CTestWizardPage1>)
    END_MSG_MAP()
};

class CTestWizardPage2 : public CTestPageBase<CTestWizardPage2>
{
public:
    enum { IDD = IDD_TEST_WIZARD_PAGE2 };
    // Set before the page has a window; OnSetActive hands them to the sheet, so Back and Finish
    // replace Next when this page shows.
    CTestWizardPage2() { Name = "page 2"; Buttons = PSWIZB_BACK | PSWIZB_FINISH; }

    BEGIN_DLGRESIZE_MAP(CTestWizardPage2)
        DLGRESIZE_CONTROL(IDC_TEST_BOTTOM, DLSZ_MOVE_Y)
    END_DLGRESIZE_MAP()

    BEGIN_MSG_MAP(CTestWizardPage2)
        CHAIN_MSG_MAP(CTestPageBase<CTestWizardPage2>)
    END_MSG_MAP()
};

// The wizard: Wizard97 with a header, two pages; it asks before it lets Escape, Cancel or close end it.
class CTestWizard : public CWizardPropertySheetImpl<CTestWizard>
{
public:
    enum { SheetLayoutMessage = WM_SHEET_LAYOUT };

    CTestWizardPage1 Page1;
    CTestWizardPage2 Page2;
    int Layouts = 0;
    int PagesInitialized = 0;
    int SheetsInitialized = 0;
    std::function<void()> Initialized;
    std::function<void()> Layout;

    explicit CTestWizard(bool exteriorFirstPage = false);
    ~CTestWizard();

    void OnSheetInitialized();
    bool QueryCloseSheet();

    // The two test messages stand before the chain, so these handlers get them ahead of the base
    // sheet.
    BEGIN_MSG_MAP(CTestWizard)
        MESSAGE_HANDLER(WM_SHEET_LAYOUT, OnSheetLayout)
        MESSAGE_HANDLER(WM_PAGE_INITIALIZED, OnPageInitialized)
        CHAIN_MSG_MAP(CWizardPropertySheetImpl<CTestWizard>)
    END_MSG_MAP()

private:
    LRESULT OnSheetLayout(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnPageInitialized(UINT, WPARAM, LPARAM, BOOL&);
    HBITMAP m_Header;
};

class CTestTabPage1 : public CTestPageBase<CTestTabPage1>
{
public:
    enum { IDD = IDD_TEST_TAB_PAGE1 };
    CTestTabPage1() { Name = "tab 1"; }

    BEGIN_DLGRESIZE_MAP(CTestTabPage1)
        DLGRESIZE_CONTROL(IDC_TEST_EDIT, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(IDC_TEST_LIST, DLSZ_SIZE_X | DLSZ_SIZE_Y)
    END_DLGRESIZE_MAP()

    BEGIN_MSG_MAP(CTestTabPage1)
        CHAIN_MSG_MAP(CTestPageBase<CTestTabPage1>)
    END_MSG_MAP()
};

class CTestTabPage2 : public CTestPageBase<CTestTabPage2>
{
public:
    enum { IDD = IDD_TEST_TAB_PAGE2 };
    CTestTabPage2() { Name = "tab 2"; }

    // The one page here that declares no resize map of its own.
    BEGIN_MSG_MAP(CTestTabPage2)
        CHAIN_MSG_MAP(CTestPageBase<CTestTabPage2>)
    END_MSG_MAP()
};

// A tab-mode resizable sheet, as the file-format sheet is: OK and Cancel, no Apply.
class CTestTabSheet : public CResizablePropertySheetImpl<CTestTabSheet>
{
public:
    CTestTabPage1 Page1;
    CTestTabPage2 Page2;
    std::function<void()> Initialized;

    CTestTabSheet() : CResizablePropertySheetImpl<CTestTabSheet>(L"Test properties")
    {
        m_psh.dwFlags |= PSH_NOAPPLYNOW;
        // Members are constructed before this body runs, so both pages are complete objects when
        // they are added. The order of the calls is the order of the tabs.
        AddPage(Page1);
        AddPage(Page2);
    }

    void OnSheetInitialized()
    {
        // The base class goes first, so the test's hook runs on a sheet whose own set-up is done.
        CResizablePropertySheetImpl<CTestTabSheet>::OnSheetInitialized();
        if (Initialized)
            Initialized();
    }

    BEGIN_MSG_MAP(CTestTabSheet)
        CHAIN_MSG_MAP(CResizablePropertySheetImpl<CTestTabSheet>)
    END_MSG_MAP()
};
}
