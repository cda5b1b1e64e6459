// The computer node's page: a child dialog whose browser shows media/index.html from the program's folder. Without
// a browser engine the page stays blank and the view works all the same.
//
//   m_Computer.Create(splitter);                     // once, with the explore view; the splitter sizes it
#pragma once
#include "resources/resource.h"
#include "winlib/CDialogResize.h"
#include "winlib/CWebBrowserHost.h"
#include "winlib/CWindowImpl.h"
#include <string>

class CMyComputerView : public CDialogImpl<CMyComputerView>,
                        public CDialogResize<CMyComputerView>,
                        public IWebBrowserEventListener
{
public:
    enum { IDD = IDD_MY_COMPUTER };

    // The address of the page last navigated to at top level (first the start page); null until then.
    BSTR CurrentUrl;

    CMyComputerView();
    ~CMyComputerView();

    // Creates the page, hidden, as a child of parent.
    HWND Create(HWND parent);

    // "file://<program folder>/media/index.html" for a program at programPath; empty without a folder.
    static std::wstring StartAddress(const wchar_t* programPath);
    const std::wstring& StartUrl() const { return m_StartAddress; }
    CWebBrowserHost* BrowserHost() const;

    BEGIN_MSG_MAP(CMyComputerView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        CHAIN_MSG_MAP(CDialogResize<CMyComputerView>)
    END_MSG_MAP()

    BEGIN_DLGRESIZE_MAP(CMyComputerView)
        DLGRESIZE_CONTROL(IDC_MY_COMPUTER_BROWSER, DLSZ_SIZE_X | DLSZ_SIZE_Y)
    END_DLGRESIZE_MAP()

    // Navigation of the page itself is remembered; that of a frame inside it is not. Nothing is cancelled.
    void OnBeforeNavigate2(IDispatch* source, const wchar_t* url, VARIANT_BOOL* cancel) override;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled);
    void SetCurrentUrl(const wchar_t* url);

    std::wstring m_StartAddress;
};
