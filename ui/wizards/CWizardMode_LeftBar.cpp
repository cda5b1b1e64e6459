// The bar down the left side of both wizard sheets: a child dialog whose browser shows media/WizardBar.html.
#include "ui/wizards/CWizardMode_LeftBar.h"
#include "winlib/CDHtmlDialogImpl.h"
#include "winlib/WindowPlacement.h"
#include <mshtmhst.h>
#include <wchar.h>

namespace
{
// Ids of children of the sheet, not of the bar: PlaceInSheet looks them up there.
const int kHeaderLine = 0x3027;
const int kButtonLine = 0x3026;
}

CWizardMode_LeftBar::CWizardMode_LeftBar() : CurrentUrl(nullptr), m_Browser(nullptr), m_Control(nullptr)
{
}

CWizardMode_LeftBar::~CWizardMode_LeftBar()
{
    // Does nothing if OnDestroy has already run; CurrentUrl outlives the window and is freed only
    // here.
    ReleaseBrowser();
    ::SysFreeString(CurrentUrl);
}

HWND CWizardMode_LeftBar::Create(HWND sheet)
{
    // The dialog's control is the browser host's window class; it must exist before the dialog.
    if (!CWebBrowserHost::Register())
        return nullptr;
    return CDialogImpl<CWizardMode_LeftBar>::Create(sheet, (LPARAM)sheet);
}

CWebBrowserHost* CWizardMode_LeftBar::BrowserHost() const
{
    // Looked up afresh on each call, so the result is null before the dialog exists.
    return m_hWnd ? CWebBrowserHost::FromWindow(::GetDlgItem(m_hWnd, IDC_WIZARD_BROWSER)) : nullptr;
}

std::wstring CWizardMode_LeftBar::StartAddress(const wchar_t* programPath)
{
    return winlib::PageBesideProgram(programPath, L"media/WizardBar.html");
}

RECT CWizardMode_LeftBar::LayoutRect(const RECT& bar, const RECT& headerLine, const RECT& buttonLine)
{
    // With bar.left 0, a header line ending at 60 and a button line starting at 310, the result is
    // left 0, top 59, right 145, bottom 310.
    RECT rc = bar;
    rc.top = headerLine.bottom - 1;
    rc.right = Width;
    rc.bottom = buttonLine.top;
    return rc;
}

void CWizardMode_LeftBar::PlaceInSheet(HWND sheet)
{
    // Normal-position rectangles: children's are in the sheet's client coordinates.
    RECT bar, header, button;
    // If any of the three rectangles can't be had, the bar stays where it is.
    if (!m_hWnd || !winlib::GetNormalWindowRect(m_hWnd, bar) ||
        !winlib::GetNormalWindowRect(::GetDlgItem(sheet, kHeaderLine), header) ||
        !winlib::GetNormalWindowRect(::GetDlgItem(sheet, kButtonLine), button))
        return;
    RECT rc = LayoutRect(bar, header, button);
    ::SetWindowPos(m_hWnd, HWND_TOP, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                   SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

LRESULT CWizardMode_LeftBar::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    HWND control = ::GetDlgItem(m_hWnd, IDC_WIZARD_BROWSER);
    CWebBrowserHost* host = CWebBrowserHost::FromWindow(control);
    if (host)
    {
        // Set before Navigate below, so that the start page's own navigation is reported too.
        host->SetEventListener(this);
        host->SetHostFlags(DOCHOSTUIFLAG_NO3DBORDER);
        // The bar takes its own reference on each pointer; ReleaseBrowser gives both back.
        if ((m_Control = host->ControlUnknown()) != nullptr)
            m_Control->AddRef();
        if ((m_Browser = host->Browser()) != nullptr)
            m_Browser->AddRef();
    }
    bHandled = TRUE;
    DlgResize_Init(true, true, WS_CLIPCHILDREN);

    wchar_t program[MAX_PATH];
    DWORD length = ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    // A path that doesn't fit is cut and returns MAX_PATH, and a failure returns 0; in both cases
    // nothing is loaded and CurrentUrl stays as it was.
    if (length > 0 && length < MAX_PATH)
    {
        m_StartAddress = StartAddress(program);
        if (!m_StartAddress.empty())
        {
            ::SysFreeString(CurrentUrl);
            // Set even when there is no host to navigate.
            CurrentUrl = ::SysAllocString(m_StartAddress.c_str());
            if (host)
                host->Navigate(m_StartAddress.c_str());
        }
    }
    if (control)
        ::SetWindowLongPtrW(control, GWL_STYLE,
                            ::GetWindowLongPtrW(control, GWL_STYLE) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    return 1;
}

LRESULT CWizardMode_LeftBar::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    // The child control still exists during the parent's WM_DESTROY, so the host can be found and
    // told to drop its pointer to this object.
    if (CWebBrowserHost* host = BrowserHost())
        host->SetEventListener(nullptr);
    ReleaseBrowser();
    bHandled = FALSE;
    return 0;
}

void CWizardMode_LeftBar::ReleaseBrowser()
{
    // Nulling each pointer after its release makes a second call harmless.
    if (m_Browser)
        m_Browser->Release();
    m_Browser = nullptr;
    if (m_Control)
        m_Control->Release();
    m_Control = nullptr;
}

// The cancel flag is left untouched, so no navigation is blocked here.
void CWizardMode_LeftBar::OnBeforeNavigate2(IDispatch* source, const wchar_t* url, VARIANT_BOOL*)
{
    // Frames inside the page navigate with their own object as the source; only the page itself counts.
    CWebBrowserHost* host = BrowserHost();
    if (!host || !host->IsOwnBrowser(source))
        return;
    ::SysFreeString(CurrentUrl);
    // A null url is stored as an empty string, keeping null for "nothing started yet".
    CurrentUrl = ::SysAllocString(url ? url : L"");
}
