// The legend page of the explorer frame: the browser control of dialog 103 on media/legend.html.
#include "ui/frame/CLegendView.h"
#include <exdisp.h>
#include <shlwapi.h>
#include <wchar.h>

CLegendView::CLegendView() : CurrentUrl(nullptr)
{
}

CLegendView::~CLegendView()
{
    ::SysFreeString(CurrentUrl);
}

HWND CLegendView::Create(HWND parent)
{
    // The dialog's browser control is of the browser host's window class, which must be registered first.
    if (!CWebBrowserHost::Register())
        return nullptr;
    return CDialogImpl<CLegendView>::Create(parent);
}

CWebBrowserHost* CLegendView::BrowserHost() const
{
    return m_hWnd ? CWebBrowserHost::FromWindow(::GetDlgItem(m_hWnd, IDC_LEGEND_BROWSER)) : nullptr;
}

std::wstring CLegendView::LegendAddress(const wchar_t* programPath)
{
    if (!programPath || !*programPath || wcslen(programPath) >= MAX_PATH)
        return std::wstring();
    std::wstring folder(programPath);
    size_t slash = folder.find_last_of(L"\\/");
    if (slash == std::wstring::npos || slash == 0)
        return std::wstring();
    folder.resize(slash);
    return L"file://" + folder + L"/media/legend.html";
}

void CLegendView::SetCurrentUrl(const wchar_t* url)
{
    ::SysFreeString(CurrentUrl);
    CurrentUrl = ::SysAllocString(url ? url : L"");
}

LRESULT CLegendView::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    CWebBrowserHost* host = nullptr;
    try
    {
        HWND control = ::GetDlgItem(m_hWnd, IDC_LEGEND_BROWSER);
        if (control)
            ::SetWindowLongPtrW(control, GWL_EXSTYLE,
                                ::GetWindowLongPtrW(control, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
        host = CWebBrowserHost::FromWindow(control);
        if (host)
        {
            host->SetEventListener(this);
            // Script errors and the browser's other boxes are not for the user of a recovery program.
            if (IWebBrowser2* browser = host->Browser())
                browser->put_Silent(VARIANT_TRUE);
        }
        DlgResize_Init(true, true, WS_CLIPCHILDREN);
        wchar_t program[MAX_PATH];
        DWORD length = ::GetModuleFileNameW(nullptr, program, MAX_PATH);
        std::wstring address = length > 0 && length < MAX_PATH ? LegendAddress(program) : std::wstring();
        if (!address.empty())
        {
            SetCurrentUrl(address.c_str());
            if (host)
                host->Navigate(address.c_str());
        }
    }
    catch (...)
    {
    }
    // A page that navigated on its own may have switched the browser back to asking.
    if (host && host->Browser())
        host->Browser()->put_Silent(VARIANT_TRUE);
    bHandled = TRUE;
    return 1;
}

LRESULT CLegendView::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    if (CWebBrowserHost* host = BrowserHost())
        host->SetEventListener(nullptr);
    bHandled = FALSE;
    return 0;
}

void CLegendView::OnBeforeNavigate2(IDispatch* source, const wchar_t* url, VARIANT_BOOL*)
{
    CWebBrowserHost* host = BrowserHost();
    if (host && host->IsOwnBrowser(source))
        SetCurrentUrl(url);
}
