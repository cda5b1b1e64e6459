// The bar down the left side of both wizard sheets: a child dialog whose browser shows media/WizardBar.html.
//
//   CWizardMode_LeftBar m_LeftBar;                       // a member of the wizard sheet
//   void OnSheetInitialized() { m_LeftBar.Create(m_hWnd); ::ShowWindow(m_LeftBar.m_hWnd, SW_SHOWNA); }
//   LRESULT OnSheetLayout(...) { m_LeftBar.PlaceInSheet(m_hWnd); ... }     // on WM_SHEET_LAYOUT
// Without a browser engine the bar stays blank; nothing of the wizard depends on it.
#pragma once
#include "resources/resource.h"
#include "winlib/CDialogResize.h"
#include "winlib/CWebBrowserHost.h"
#include "winlib/CWindowImpl.h"
#include <string>

class CWizardMode_LeftBar : public CDialogImpl<CWizardMode_LeftBar>,
                            public CDialogResize<CWizardMode_LeftBar>,
                            public IWebBrowserEventListener
{
public:
    enum { IDD = IDD_WIZARD_LEFTBAR };
    // The bar's width in the sheet; the wizard sheets place their pages right of it.
    enum { Width = 145 };

    // The address the bar's browser last started to navigate to (first the start page); null until then.
    BSTR CurrentUrl;

    CWizardMode_LeftBar();
    ~CWizardMode_LeftBar();

    // Creates the bar, hidden, as a child of the sheet at the template position; the sheet shows and places it.
    HWND Create(HWND sheet);

    // Puts the bar where it belongs in its sheet: its left edge kept, 145 pixels wide, from one pixel above
    // the bottom of the header line down to the top of the button line; on top of the sheet's children.
    void PlaceInSheet(HWND sheet);
    // The same rule on rectangles in the sheet's client coordinates.
    static RECT LayoutRect(const RECT& bar, const RECT& headerLine, const RECT& buttonLine);

    // "file://<program folder>/media/WizardBar.html" for a program at programPath; empty without a folder.
    static std::wstring StartAddress(const wchar_t* programPath);
    const std::wstring& StartUrl() const { return m_StartAddress; }
    CWebBrowserHost* BrowserHost() const;

    BEGIN_MSG_MAP(CWizardMode_LeftBar)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        CHAIN_MSG_MAP(CDialogResize<CWizardMode_LeftBar>)
    END_MSG_MAP()

    BEGIN_DLGRESIZE_MAP(CWizardMode_LeftBar)
        DLGRESIZE_CONTROL(IDC_WIZARD_BROWSER, DLSZ_SIZE_X | DLSZ_SIZE_Y)
    END_DLGRESIZE_MAP()

    // Links in the page open inside the bar; the address of the page itself is remembered.
    void OnBeforeNavigate2(IDispatch* source, const wchar_t* url, VARIANT_BOOL* cancel) override;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled);
    void ReleaseBrowser();

    IWebBrowser2* m_Browser;
    IUnknown* m_Control;
    std::wstring m_StartAddress;
};
