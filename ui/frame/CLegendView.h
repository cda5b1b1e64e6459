// The legend page of the explorer frame: a child dialog whose browser shows media/legend.html from the program's
// folder. Without a browser engine the page stays blank and the frame works all the same.
#pragma once
#include "resources/resource.h"
#include "winlib/CDialogResize.h"
#include "winlib/CWebBrowserHost.h"
#include "winlib/CWindowImpl.h"
#include <string>

class CLegendView : public CDialogImpl<CLegendView>,
                    public CDialogResize<CLegendView>,
                    public IWebBrowserEventListener
{
public:
    enum { IDD = IDD_LEGEND };

    // The address the page itself last navigated to (first the legend page); null until then.
    BSTR CurrentUrl;

    CLegendView();
    ~CLegendView();

    HWND Create(HWND parent);

    // "file://<program folder>/media/legend.html" for a program at programPath; empty without a folder.
    static std::wstring LegendAddress(const wchar_t* programPath);
    CWebBrowserHost* BrowserHost() const;

    BEGIN_MSG_MAP(CLegendView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_RBUTTONDOWN, OnRButtonDown)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        CHAIN_MSG_MAP(CDialogResize<CLegendView>)
    END_MSG_MAP()

    BEGIN_DLGRESIZE_MAP(CLegendView)
        DLGRESIZE_CONTROL(IDC_LEGEND_BROWSER, DLSZ_SIZE_X | DLSZ_SIZE_Y)
    END_DLGRESIZE_MAP()

    // A navigation of the page is remembered, one of a frame inside it is not; nothing is cancelled.
    void OnBeforeNavigate2(IDispatch* source, const wchar_t* url, VARIANT_BOOL* cancel) override;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled);
    // The page's background has no menu of its own.
    LRESULT OnRButtonDown(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled);
    void SetCurrentUrl(const wchar_t* url);
};
