// The computer node's page: a child dialog whose browser shows media/index.html from the program's folder. Without
// a browser engine the page stays blank and the view works all the same.
#include "ui/views/CMyComputerView.h"
#include <exdisp.h>
#include <shlwapi.h>
#include <wchar.h>

CMyComputerView::CMyComputerView() : CurrentUrl(nullptr)
{
}

CMyComputerView::~CMyComputerView()
{
    ::SysFreeString(CurrentUrl);
}

HWND CMyComputerView::Create(HWND parent)
{
    // The dialog's one control is of the browser host's window class, which must exist first.
    if (!CWebBrowserHost::Register())
        return nullptr;
    return CDialogImpl<CMyComputerView>::Create(parent);
}

CWebBrowserHost* CMyComputerView::BrowserHost() const
{
    return m_hWnd ? CWebBrowserHost::FromWindow(::GetDlgItem(m_hWnd, IDC_MY_COMPUTER_BROWSER)) : nullptr;
}

std::wstring CMyComputerView::StartAddress(const wchar_t* programPath)
{
    if (!programPath || !*programPath || wcslen(programPath) >= MAX_PATH)
        return std::wstring();
    wchar_t folder[MAX_PATH];
    wcscpy(folder, programPath);
    if (!::PathRemoveFileSpecW(folder) || !folder[0])
        return std::wstring();
    return std::wstring(L"file://") + folder + L"/media/index.html";
}

void CMyComputerView::SetCurrentUrl(const wchar_t* url)
{
    ::SysFreeString(CurrentUrl);
    CurrentUrl = ::SysAllocString(url ? url : L"");
}

LRESULT CMyComputerView::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    HWND control = ::GetDlgItem(m_hWnd, IDC_MY_COMPUTER_BROWSER);
    if (control)
        ::SetWindowLongPtrW(control, GWL_EXSTYLE, ::GetWindowLongPtrW(control, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
    CWebBrowserHost* host = CWebBrowserHost::FromWindow(control);
    if (host)
    {
        host->SetEventListener(this);
        // Script errors and the browser's other boxes are not for the user of a recovery program.
        if (IWebBrowser2* browser = host->Browser())
            browser->put_Silent(VARIANT_TRUE);
    }
    bHandled = TRUE;
    DlgResize_Init(true, true, WS_CLIPCHILDREN);

    wchar_t program[MAX_PATH];
    DWORD length = ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
    {
        m_StartAddress = StartAddress(program);
        if (!m_StartAddress.empty())
        {
            SetCurrentUrl(m_StartAddress.c_str());
            if (host)
                host->Navigate(m_StartAddress.c_str());
        }
    }
    return 1;
}

LRESULT CMyComputerView::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    if (CWebBrowserHost* host = BrowserHost())
        host->SetEventListener(nullptr);
    bHandled = FALSE;
    return 0;
}

void CMyComputerView::OnBeforeNavigate2(IDispatch* source, const wchar_t* url, VARIANT_BOOL*)
{
    CWebBrowserHost* host = BrowserHost();
    if (host && host->IsOwnBrowser(source))
        SetCurrentUrl(url);
}
