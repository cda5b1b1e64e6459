// The HTML dialog's host: the browser in the client area, its events, window.external, keys and auto-size.
#include "winlib/CDHtmlDialogImpl.h"
#include "winlib/CDialogTemplate.h"
#include <new>
#include <shlwapi.h>
#include <wchar.h>

namespace winlib
{
namespace
{
const int kAnimationSteps = 10;
const DWORD kAnimationStepMs = 20;
const int kDefaultWidth = 700;
const int kDefaultHeight = 500;
// Room below the page's own height, so that its last line is not at the very edge.
const int kHeightSlack = 20;

// The body attribute as a whole number; 0 when it is missing or not a number.
int BodyNumber(CWebBrowserHost* host, const wchar_t* name)
{
    VARIANT value;
    int number = 0;
    if (!host->GetBodyAttribute(name, value) || !VariantToInt(value, number))
        number = 0;
    ::VariantClear(&value);
    return number;
}

// Only presence counts: a value of 0 or an empty text is still an attribute that is there.
bool BodyHasAttribute(CWebBrowserHost* host, const wchar_t* name)
{
    VARIANT value;
    bool has = host->GetBodyAttribute(name, value) && value.vt != VT_EMPTY && value.vt != VT_NULL;
    ::VariantClear(&value);
    return has;
}

SIZE MakeSize(LONG cx, LONG cy)
{
    SIZE s = {cx, cy};
    return s;
}
}

// Decides which keys are kept from the page. Home, Left and Right with Alt are consumed in both
// kinds of message, the rest only as plain keys: Alt+F4, which comes as WM_SYSKEYDOWN, passes,
// while F4 alone does not.
bool DHtmlConsumesKey(const MSG& msg, bool ctrlDown, bool altDown)
{
    bool key = msg.message == WM_KEYDOWN || msg.message == WM_KEYUP;
    bool systemKey = msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSKEYUP;
    if (!key && !systemKey)
        return false;
    WPARAM vk = msg.wParam;
    if (altDown && (vk == VK_HOME || vk == VK_LEFT || vk == VK_RIGHT))
        return true;
    if (!key)
        return false;
    if (vk == VK_BACK || vk == VK_ESCAPE || (vk >= VK_F1 && vk <= VK_F12))
        return true;
    return ctrlDown;
}

bool IsScriptAddress(const wchar_t* url)
{
    return url && _wcsnicmp(url, L"javascript:", 11) == 0;
}

// out is written only on success. A text such as 480 converts, while 480px fails.
bool VariantToInt(const VARIANT& value, int& out)
{
    VARIANT converted;
    ::VariantInit(&converted);
    if (FAILED(::VariantChangeType(&converted, const_cast<VARIANT*>(&value), 0, VT_I4)))
        return false;
    out = (int)converted.lVal;
    ::VariantClear(&converted);
    return true;
}

// Turns a client size into a window rectangle: the frame is added, the size is held between 0 and
// the work area, and the centre of the current window is kept. From left 100 and right 500, a new
// width of 600 gives left 100 + (400 - 600) / 2 = 0 and right 600.
RECT DHtmlAutoSizeTarget(const RECT& current, SIZE client, SIZE frame, SIZE workArea)
{
    long long width = (long long)client.cx + frame.cx, height = (long long)client.cy + frame.cy;
    if (width > workArea.cx)
        width = workArea.cx;
    if (height > workArea.cy)
        height = workArea.cy;
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;
    RECT rc;
    rc.left = current.left + (LONG)(((long long)(current.right - current.left) - width) / 2);
    rc.top = current.top + (LONG)(((long long)(current.bottom - current.top) - height) / 2);
    rc.right = rc.left + (LONG)width;
    rc.bottom = rc.top + (LONG)height;
    return rc;
}

// Applies step / steps of the size difference, half of it on each side, so the centre stays. From
// width 400 to 600, step 5 of 10 moves each side by 200 * 5 / 20 = 50, giving 500. The division
// drops fractions, so even the last step can miss the target by a pixel; the caller therefore ends
// with a move to the target itself.
RECT DHtmlAnimationStep(const RECT& from, const RECT& target, int step, int steps)
{
    if (steps <= 0)
        return target;
    long long dw = (long long)(target.right - target.left) - (from.right - from.left);
    long long dh = (long long)(target.bottom - target.top) - (from.bottom - from.top);
    LONG x = (LONG)(dw * step / (2 * steps)), y = (LONG)(dh * step / (2 * steps));
    RECT rc = {from.left - x, from.top - y, from.right + x, from.bottom + y};
    return rc;
}

std::wstring PageBesideProgram(const wchar_t* programPath, const wchar_t* relative)
{
    if (!programPath || !*programPath || !relative)
        return std::wstring();
    wchar_t folder[MAX_PATH];
    wcsncpy(folder, programPath, MAX_PATH - 1);
    folder[MAX_PATH - 1] = 0;
    if (!::PathRemoveFileSpecW(folder) || !folder[0])
        return std::wstring();
    return std::wstring(L"file://") + folder + L"/" + relative;
}

const DLGTEMPLATE* DHtmlDialogTemplate()
{
    // Built on the first call only; the static object keeps the template alive for the callers
    // that hold the returned pointer.
    static const DLGTEMPLATE* dialogTemplate = []() -> const DLGTEMPLATE* {
        static CDialogTemplate built(false);
        built.SetStyle((WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME) & ~(DWORD)DS_SETFONT);
        built.SetRect(0, 0, 300, 200);
        built.SetCaption(L"DHTML Dialog");
        return built.Get();
    }();
    return dialogTemplate;
}

// ---- window.external ----

STDMETHODIMP CExternalDispatch::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    if (!names || !ids)
        return E_POINTER;
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    // Only a lone method name is looked up, so requests that include argument names fail. m_Host
    // is null once the host has let go of this object.
    if (count != 1 || !names[0] || !m_Host)
        return DISP_E_UNKNOWNNAME;
    // The index found becomes the DISPID, which Invoke uses directly as the method index. Upper
    // and lower case must match.
    int methods = m_Host->ExternalMethodCount();
    for (int i = 0; i < methods; ++i)
    {
        const wchar_t* name = m_Host->ExternalMethodName(i);
        if (name && wcscmp(name, names[0]) == 0)
        {
            ids[0] = i;
            return S_OK;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP CExternalDispatch::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                                       EXCEPINFO*, UINT*)
{
    if (result)
        ::VariantInit(result);
    // Script may still hold this object after Detach; its calls then end here.
    if (!m_Host || id < 0 || id >= m_Host->ExternalMethodCount())
        return DISP_E_MEMBERNOTFOUND;
    DISPPARAMS none = {};
    return m_Host->InvokeExternalMethod((int)id, params ? params : &none, result);
}

// ---- the host ----

CDHtmlDialogHost::CDHtmlDialogHost()
{
}

CDHtmlDialogHost::~CDHtmlDialogHost()
{
    DestroyHost();
    ::SysFreeString(m_CurrentUrl);
    ::SysFreeString(m_Caption);
}

// Builds the browser and starts the first page. DestroyHost has to come before a second call, as
// the window and m_External are simply overwritten. A page from the program's resources is
// preferred to m_CurrentUrl; with neither, nothing is loaded.
void CDHtmlDialogHost::InitHost(HWND dialog)
{
    m_Dialog = dialog;
    RECT rc;
    ::GetClientRect(dialog, &rc);
    m_HostWindow = CWebBrowserHost::Create(dialog, rc, kDHtmlBrowserId, WS_CHILD | WS_VISIBLE);
    if (CWebBrowserHost* host = BrowserHost())
    {
        // All this is set before the first Navigate, so that the first page already has its event
        // listener, key filter and window.external.
        host->SetHostFlags(m_HostFlags);
        host->SetContextMenuSuppressed(true);
        host->SetKeyFilter(this);
        host->SetEventListener(this);
        m_External = new (std::nothrow) CExternalDispatch(this);
        if (m_External && CanAccessExternal())
            host->SetExternal(m_External);
    }
    ::SendMessageW(dialog, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
    if (m_Caption && *m_Caption)
        ::SetWindowTextW(dialog, m_Caption);
    if (m_HtmlResourceName || m_HtmlResourceId)
    {
        wchar_t module[MAX_PATH] = L"";
        DWORD length = ::GetModuleFileNameW(nullptr, module, MAX_PATH);
        if (length > 0 && length < MAX_PATH)
        {
            wchar_t address[MAX_PATH + 64];
            if (m_HtmlResourceName)
                _snwprintf(address, MAX_PATH + 64, L"res://%s/%s", module, m_HtmlResourceName);
            else
                _snwprintf(address, MAX_PATH + 64, L"res://%s/%u", module, m_HtmlResourceId);
            address[MAX_PATH + 63] = 0;
            Navigate(address);
        }
    }
    else if (m_CurrentUrl && *m_CurrentUrl)
    {
        Navigate(m_CurrentUrl);
    }
}

void CDHtmlDialogHost::SizeHost()
{
    if (m_AttachedControl || !m_HostWindow || !m_Dialog)
        return;
    RECT rc;
    ::GetClientRect(m_Dialog, &rc);
    ::MoveWindow(m_HostWindow, 0, 0, rc.right, rc.bottom, TRUE);
}

// The order matters: first the page's sinks, then the host's pointers back to this object, then
// the window, so that events raised while the browser closes no longer arrive here.
void CDHtmlDialogHost::DestroyHost()
{
    ForgetDocument();
    if (CWebBrowserHost* host = BrowserHost())
    {
        host->SetEventListener(nullptr);
        host->SetKeyFilter(nullptr);
        host->SetExternal(nullptr);
    }
    if (m_External)
    {
        // Detach comes before Release, because the page may hold further references and the object
        // would then outlive this host.
        m_External->Detach();
        m_External->Release();
        m_External = nullptr;
    }
    // The host window closes the browser object (without saving) as it goes.
    if (m_HostWindow && ::IsWindow(m_HostWindow))
        ::DestroyWindow(m_HostWindow);
    m_HostWindow = nullptr;
}

// Null without a browser or a document; otherwise the caller has to release the reference.
IDispatch* CDHtmlDialogHost::PageDocument()
{
    CWebBrowserHost* host = BrowserHost();
    return host ? host->GetDocument() : nullptr;
}

void CDHtmlDialogHost::ConnectPageSinks(bool elements)
{
    IDispatch* document = PageDocument();
    if (elements)
        ConnectElementSinks(document);
    else
        ConnectDocumentSinks(document);
    if (document)
        document->Release();
}

void CDHtmlDialogHost::ForgetDocument()
{
    // The sinks are disconnected while the document is still held. m_Document is cleared before
    // the release, so that code run by the release does not find a pointer on its way out.
    DisconnectAllSinks();
    if (m_Document)
    {
        IHTMLDocument2* document = m_Document;
        m_Document = nullptr;
        document->Release();
    }
}

// url must not be m_CurrentUrl itself, which is freed before url is copied.
void CDHtmlDialogHost::SetCurrentUrl(const wchar_t* url)
{
    ::SysFreeString(m_CurrentUrl);
    m_CurrentUrl = url ? ::SysAllocString(url) : nullptr;
}

HRESULT CDHtmlDialogHost::Navigate(const wchar_t* url, long flags, const wchar_t* target, const wchar_t* headers)
{
    CWebBrowserHost* host = BrowserHost();
    return host ? host->Navigate(url, flags, target, headers) : E_FAIL;
}

bool CDHtmlDialogHost::SetElementText(const wchar_t* id, const wchar_t* text)
{
    CWebBrowserHost* host = BrowserHost();
    return host && host->SetElementHtml(id, text);
}

void CDHtmlDialogHost::OnBeforeNavigate2(IDispatch* source, const wchar_t* url, VARIANT_BOOL*)
{
    CWebBrowserHost* host = BrowserHost();
    // Frames inside the page raise this event too; only the dialog's own browser counts.
    if (!host || !host->IsOwnBrowser(source))
        return;
    // Script run in the page keeps it; any other address replaces it.
    if (IsScriptAddress(url))
        return;
    // From here until OnNavigateComplete2 there is neither a held document nor a current address.
    ForgetDocument();
    SetCurrentUrl(nullptr);
}

void CDHtmlDialogHost::OnNavigateComplete2(IDispatch* source, const wchar_t* url)
{
    CWebBrowserHost* host = BrowserHost();
    if (!host || !host->IsOwnBrowser(source))
        return;
    ForgetDocument();
    m_Document = host->GetDocument();
    if (m_UseDocumentTitle)
    {
        std::wstring title = host->DocumentTitle();
        if (!title.empty())
            ::SetWindowTextW(m_Dialog, title.c_str());
    }
    SetCurrentUrl(url);
    // The page may still be loading, so only the document's sinks are connected now; those of the
    // elements wait for OnDocumentComplete.
    ConnectPageSinks(false);
}

void CDHtmlDialogHost::OnDocumentComplete(IDispatch* source, const wchar_t* url)
{
    CWebBrowserHost* host = BrowserHost();
    if (!host || !host->IsOwnBrowser(source))
        return;
    ConnectPageSinks(true);
    std::wstring title = host->DocumentTitle();
    if (!title.empty())
        ::SetWindowTextW(m_Dialog, title.c_str());
    if (BodyHasAttribute(host, L"dlg_autosize"))
        AutoSize(0);
    OnDocumentCompleteStep(url);
}

// Only the key-down posts IDCANCEL, so letting go of Escape sends no second one. It is posted
// rather than sent, so that the dialog does not close inside the browser's key handling.
bool CDHtmlDialogHost::ConsumeKey(const MSG& msg)
{
    bool ctrl = ::GetKeyState(VK_CONTROL) < 0, alt = ::GetKeyState(VK_MENU) < 0;
    if (!DHtmlConsumesKey(msg, ctrl, alt))
        return false;
    // Kept from the page, Escape still closes the dialog.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE && m_Dialog)
        ::PostMessageW(m_Dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return true;
}

// The width comes from the argument, else dlg_width, else the page's scroll width, else 700; the
// height from dlg_height, else the page, else 500. A page with dlg_width 600 and a measured height
// of 380 asks for a client area of 600 x 400.
void CDHtmlDialogHost::AutoSize(int width)
{
    CWebBrowserHost* host = BrowserHost();
    SIZE scroll;
    if (!host || !m_Dialog || !host->GetBodyScrollSize(scroll))
        return;
    int w = width > 0 ? width : BodyNumber(host, L"dlg_width");
    if (w <= 0)
        w = scroll.cx > 0 ? (int)scroll.cx : kDefaultWidth;
    int h = BodyNumber(host, L"dlg_height");
    if (h <= 0)
    {
        // The page reflows to the chosen width before its height is read.
        RECT rc;
        ::GetWindowRect(m_HostWindow, &rc);
        ::MapWindowPoints(nullptr, m_Dialog, (POINT*)&rc, 2);
        ::MoveWindow(m_HostWindow, rc.left, rc.top, w, rc.bottom - rc.top, TRUE);
        h = host->GetBodyScrollSize(scroll) && scroll.cy > 0 ? (int)scroll.cy + kHeightSlack : kDefaultHeight;
    }
    AnimateToClientSize(MakeSize(w, h));
}

void CDHtmlDialogHost::AnimateToClientSize(SIZE client)
{
    if (!m_Dialog)
        return;
    // Adjusting an empty rectangle leaves just the frame's extent, which is what has to be added
    // to a client size.
    RECT frame = {0, 0, 0, 0};
    ::AdjustWindowRectEx(&frame, (DWORD)::GetWindowLongPtrW(m_Dialog, GWL_STYLE), ::GetMenu(m_Dialog) != nullptr,
                         (DWORD)::GetWindowLongPtrW(m_Dialog, GWL_EXSTYLE));
    RECT work;
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT current;
    ::GetWindowRect(m_Dialog, &current);
    RECT target = DHtmlAutoSizeTarget(current, client, MakeSize(frame.right - frame.left, frame.bottom - frame.top),
                                      MakeSize(work.right - work.left, work.bottom - work.top));
    // Runs on the calling thread for at least about 200 ms (10 steps of 20 ms) and fetches no
    // messages meanwhile.
    for (int step = 1; step <= kAnimationSteps; ++step)
    {
        DWORD start = ::GetTickCount();
        RECT rc = DHtmlAnimationStep(current, target, step, kAnimationSteps);
        ::MoveWindow(m_Dialog, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
        DWORD spent = ::GetTickCount() - start;
        if (spent < kAnimationStepMs)
            ::Sleep(kAnimationStepMs - spent);
    }
    ::MoveWindow(m_Dialog, target.left, target.top, target.right - target.left, target.bottom - target.top, TRUE);
    // A move to the size the window already has sends no WM_SIZE; the browser is laid out again all the same.
    static SIZE previous = {0, 0};
    SIZE now = MakeSize(target.right - target.left, target.bottom - target.top);
    if (now.cx == previous.cx && now.cy == previous.cy)
    {
        RECT rc;
        ::GetClientRect(m_Dialog, &rc);
        ::SendMessageW(m_Dialog, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
    }
    previous = now;
}
}
