// Host window for the platform's web browser control: the window, the control's life, navigation and the document.
#include "winlib/CWebBrowserHost.h"
#include "winlib/CBrowserSite.h"
#include <new>
#include <ocidl.h>

// Hosts the web browser control in a window class of its own; this name registers the class and
// lets FromWindow recognise its windows. The window owns its host object: WindowProc creates it at
// WM_NCCREATE, keeps it in the window's user data, starts the control at WM_CREATE, shuts it down
// at WM_DESTROY and deletes the object at WM_NCDESTROY. The control may fail to start, and the
// window then lives on blank, so the navigation and document calls test for it first. The page
// helpers start from GetDocument or GetBody, and release the references they get.
const wchar_t CWebBrowserHost::kClassName[] = L"{8856F961-340A-11D0-A96B-00C04FD705A2}";

namespace
{
// Releases a COM pointer and clears it.
template <class I>
void ReleaseAndClear(I*& p)
{
    if (p)
    {
        // The caller's pointer is cleared before Release, so code that runs during the release
        // finds null and not a dying object.
        I* held = p;
        p = nullptr;
        held->Release();
    }
}

// A BSTR for the length of a call.
class CTempBstr
{
public:
    // Null text becomes an empty string.
    explicit CTempBstr(const wchar_t* text) : m_Text(::SysAllocString(text ? text : L"")) {}
    ~CTempBstr() { ::SysFreeString(m_Text); }
    operator BSTR() const { return m_Text; }

private:
    // Declared without a body: a copy would free the same string twice.
    CTempBstr(const CTempBstr&);
    CTempBstr& operator=(const CTempBstr&);
    BSTR m_Text;
};
}

bool CWebBrowserHost::Register()
{
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    // Registering the same class twice fails, so a class already there counts as success. This
    // lets Create call Register each time.
    if (::GetClassInfoExW(instance, kClassName, &wc))
        return true;
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
    // What shows where no page is drawn: a blank window.
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = kClassName;
    return ::RegisterClassExW(&wc) != 0;
}

HWND CWebBrowserHost::Create(HWND parent, const RECT& rc, UINT id, DWORD style)
{
    if (!Register())
        return nullptr;
    // For a child window the menu argument carries the control id, so id has this meaning only
    // when style includes WS_CHILD.
    return ::CreateWindowExW(0, kClassName, L"", style, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                             parent, (HMENU)(UINT_PTR)id, ::GetModuleHandleW(nullptr), nullptr);
}

CWebBrowserHost* CWebBrowserHost::FromWindow(HWND window)
{
    if (!window)
        return nullptr;
    wchar_t name[64] = L"";
    // The class is checked first because user data of another class's window could be anything,
    // and would be wrongly used as a host pointer.
    if (!::GetClassNameW(window, name, 64) || lstrcmpiW(name, kClassName) != 0)
        return nullptr;
    return (CWebBrowserHost*)::GetWindowLongPtrW(window, GWLP_USERDATA);
}

CWebBrowserHost::CWebBrowserHost(HWND window) : m_hWnd(window)
{
}

CWebBrowserHost::~CWebBrowserHost()
{
    // Usually the second run, after WM_DESTROY; it finds cleared pointers and does nothing. The
    // external object is not part of that teardown and is released only here.
    DestroyBrowser();
    ReleaseAndClear(m_External);
}

LRESULT CALLBACK CWebBrowserHost::WindowProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    // Still null for messages that arrive before WM_NCCREATE, hence the tests below.
    CWebBrowserHost* self = (CWebBrowserHost*)::GetWindowLongPtrW(h, GWLP_USERDATA);
    switch (msg)
    {
    case WM_NCCREATE:
        self = new (std::nothrow) CWebBrowserHost(h);
        // FALSE here makes CreateWindowExW fail, so no window exists without its host object.
        if (!self)
            return FALSE;
        ::SetWindowLongPtrW(h, GWLP_USERDATA, (LONG_PTR)self);
        break;
    case WM_CREATE:
        if (self)
            self->CreateBrowser();
        return 0;
    case WM_SIZE:
        if (self)
            self->Resize();
        return 0;
    case WM_SETFOCUS:
        // The page takes the focus when it has a window to take it.
        if (self && self->m_Ole && self->m_Site)
        {
            RECT rc;
            ::GetClientRect(h, &rc);
            self->m_Ole->DoVerb(OLEIVERB_UIACTIVATE, nullptr, self->m_Site->ClientSite(), 0, h, &rc);
        }
        return 0;
    case WM_DESTROY:
        // Done here and not at WM_NCDESTROY, while the window and its children still exist for the
        // control to deactivate in.
        if (self)
            self->DestroyBrowser();
        break;
    case WM_NCDESTROY:
        ::SetWindowLongPtrW(h, GWLP_USERDATA, 0);
        // The user data is already zero, so a later message cannot reach the deleted object; the
        // default handling below uses only the window handle.
        delete self;
        break;
    }
    return ::DefWindowProcW(h, msg, w, l);
}

void CWebBrowserHost::CreateBrowser()
{
    IOleObject* ole = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, (void**)&ole)) || !ole)
        return;
    // Stored before anything else can fail, so that DestroyBrowser can clean up a half-built host.
    m_Ole = ole;
    m_Site = new (std::nothrow) CBrowserSite(this);
    if (!m_Site)
    {
        DestroyBrowser();
        return;
    }
    // Kept as the control's identity: COM gives the same IUnknown pointer for an object every
    // time, which IsOwnBrowser relies on.
    m_Ole->QueryInterface(IID_IUnknown, (void**)&m_Unknown);
    // The site must be in place before activation, when the control turns to it for its window.
    m_Ole->SetClientSite(m_Site->ClientSite());
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    m_Ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, m_Site->ClientSite(), 0, m_hWnd, &rc);
    // Asked for only if activation has not already set it; overwriting the pointer would lose a
    // reference.
    if (!m_InPlace)
        m_Ole->QueryInterface(IID_IOleInPlaceObject, (void**)&m_InPlace);
    if (FAILED(m_Ole->QueryInterface(IID_IWebBrowser2, (void**)&m_Browser)))
        m_Browser = nullptr;

    IConnectionPointContainer* container = nullptr;
    if (SUCCEEDED(m_Ole->QueryInterface(IID_IConnectionPointContainer, (void**)&container)) && container)
    {
        if (FAILED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &m_Events)))
            m_Events = nullptr;
        container->Release();
    }
    // Made even when there is no connection point, so GetEventSink can still hand it out.
    m_Sink = new (std::nothrow) CBrowserEventSink(this);
    // A cookie of 0 stands for not connected, and DestroyBrowser then skips Unadvise.
    if (m_Events && m_Sink && FAILED(m_Events->Advise(m_Sink->Unknown(), &m_Cookie)))
        m_Cookie = 0;
    Resize();
}

void CWebBrowserHost::DestroyBrowser()
{
    // Events are cut off first, so that none arrives while the rest is being taken down.
    if (m_Events)
    {
        if (m_Cookie)
            m_Events->Unadvise(m_Cookie);
        m_Cookie = 0;
        ReleaseAndClear(m_Events);
    }
    if (m_Sink)
    {
        // The sink is counted, and a caller of GetEventSink may still hold it, so it is detached
        // before this reference goes.
        m_Sink->Detach();
        m_Sink->Unknown()->Release();
        m_Sink = nullptr;
    }
    ReleaseAndClear(m_Active);
    // The control leaves the window before it is closed.
    if (m_InPlace)
        m_InPlace->InPlaceDeactivate();
    ReleaseAndClear(m_InPlace);
    ReleaseAndClear(m_Browser);
    if (m_Ole)
    {
        m_Ole->Close(OLECLOSE_NOSAVE);
        // Makes the control drop its reference to the site, which is released further down.
        m_Ole->SetClientSite(nullptr);
    }
    ReleaseAndClear(m_Ole);
    ReleaseAndClear(m_Unknown);
    if (m_Site)
    {
        m_Site->Detach();
        m_Site->ClientSite()->Release();
        m_Site = nullptr;
    }
}

void CWebBrowserHost::Resize()
{
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    // Position and clipping are both the whole client area.
    if (m_InPlace)
        m_InPlace->SetObjectRects(&rc, &rc);
}

void CWebBrowserHost::SetActiveObject(IOleInPlaceActiveObject* active)
{
    // The new reference is taken before the old one is released: if both are the same object, its
    // count cannot fall to zero in between.
    if (active)
        active->AddRef();
    ReleaseAndClear(m_Active);
    m_Active = active;
}

void CWebBrowserHost::SetExternal(IDispatch* external)
{
    if (external)
        external->AddRef();
    ReleaseAndClear(m_External);
    m_External = external;
}

bool CWebBrowserHost::IsOwnBrowser(IDispatch* source) const
{
    if (!source || !m_Unknown)
        return false;
    // Pointers to different interfaces of one object may differ, so both sides are compared by
    // their IUnknown.
    IUnknown* identity = nullptr;
    if (FAILED(source->QueryInterface(IID_IUnknown, (void**)&identity)) || !identity)
        return false;
    bool same = identity == m_Unknown;
    identity->Release();
    return same;
}

HRESULT CWebBrowserHost::Navigate(const wchar_t* url, long flags, const wchar_t* target, const wchar_t* headers)
{
    if (!m_Browser || !url)
        return E_FAIL;
    // Empty values stand for arguments not given. The post data stays empty throughout.
    VARIANT flagsValue, targetValue, postData, headersValue;
    ::VariantInit(&flagsValue);
    ::VariantInit(&targetValue);
    ::VariantInit(&postData);
    ::VariantInit(&headersValue);
    if (flags)
    {
        flagsValue.vt = VT_I4;
        flagsValue.lVal = flags;
    }
    // These strings live to the end of the function, past the Navigate call. The VARIANTs only
    // borrow them and must not be cleared, or the strings would be freed twice.
    CTempBstr address(url), targetName(target), headerText(headers);
    if (target)
    {
        targetValue.vt = VT_BSTR;
        targetValue.bstrVal = targetName;
    }
    if (headers)
    {
        headersValue.vt = VT_BSTR;
        headersValue.bstrVal = headerText;
    }
    return m_Browser->Navigate(address, &flagsValue, &targetValue, &postData, &headersValue);
}

// The returned document carries a reference that the caller must release; null means there is no
// control or no HTML document.
IHTMLDocument2* CWebBrowserHost::GetDocument() const
{
    if (!m_Browser)
        return nullptr;
    IDispatch* dispatch = nullptr;
    // Without an engine the call succeeds (S_FALSE) and hands back no document.
    if (FAILED(m_Browser->get_Document(&dispatch)) || !dispatch)
        return nullptr;
    IHTMLDocument2* document = nullptr;
    if (FAILED(dispatch->QueryInterface(IID_IHTMLDocument2, (void**)&document)))
        document = nullptr;
    dispatch->Release();
    return document;
}

bool CWebBrowserHost::HasDocument() const
{
    IHTMLDocument2* document = GetDocument();
    if (!document)
        return false;
    document->Release();
    return true;
}

bool CWebBrowserHost::SetElementProperty(const wchar_t* id, const wchar_t* value, bool html)
{
    if (!id)
        return false;
    IHTMLDocument2* document = GetDocument();
    if (!document)
        return false;
    IHTMLDocument3* document3 = nullptr;
    HRESULT hr = document->QueryInterface(IID_IHTMLDocument3, (void**)&document3);
    document->Release();
    if (FAILED(hr) || !document3)
        return false;
    IHTMLElement* element = nullptr;
    CTempBstr name(id);
    hr = document3->getElementById(name, &element);
    document3->Release();
    if (FAILED(hr) || !element)
        return false;
    // A null value becomes an empty string, so it empties the element.
    CTempBstr text(value);
    // As HTML the value is parsed into elements; as text, characters such as < are shown as they
    // are.
    hr = html ? element->put_innerHTML(text) : element->put_innerText(text);
    element->Release();
    return SUCCEEDED(hr);
}

bool CWebBrowserHost::SetElementText(const wchar_t* id, const wchar_t* text)
{
    return SetElementProperty(id, text, false);
}

bool CWebBrowserHost::SetElementHtml(const wchar_t* id, const wchar_t* html)
{
    return SetElementProperty(id, html, true);
}

std::wstring CWebBrowserHost::DocumentTitle() const
{
    std::wstring title;
    IHTMLDocument2* document = GetDocument();
    if (!document)
        return title;
    BSTR text = nullptr;
    // Copied by the stored length. A null string is an empty title, not a failure.
    if (SUCCEEDED(document->get_title(&text)) && text)
        title.assign(text, ::SysStringLen(text));
    ::SysFreeString(text);
    document->Release();
    return title;
}

IHTMLElement* CWebBrowserHost::GetBody() const
{
    IHTMLDocument2* document = GetDocument();
    if (!document)
        return nullptr;
    IHTMLElement* body = nullptr;
    if (FAILED(document->get_body(&body)))
        body = nullptr;
    document->Release();
    return body;
}

bool CWebBrowserHost::GetBodyAttribute(const wchar_t* name, VARIANT& value) const
{
    ::VariantInit(&value);
    if (!name)
        return false;
    IHTMLElement* body = GetBody();
    if (!body)
        return false;
    CTempBstr attribute(name);
    // On success the value may own a string or an object, so the caller must clear it with
    // VariantClear.
    HRESULT hr = body->getAttribute(attribute, 0, &value);
    body->Release();
    if (FAILED(hr))
        ::VariantInit(&value);
    return SUCCEEDED(hr);
}

bool CWebBrowserHost::GetBodyScrollSize(SIZE& size) const
{
    size.cx = size.cy = 0;
    IHTMLElement* body = GetBody();
    if (!body)
        return false;
    IHTMLElement2* body2 = nullptr;
    HRESULT hr = body->QueryInterface(IID_IHTMLElement2, (void**)&body2);
    body->Release();
    if (FAILED(hr) || !body2)
        return false;
    long width = 0, height = 0;
    // If the width fails, the height is not read. If only the height fails, size holds the width
    // and 0 and the result is false.
    bool ok = SUCCEEDED(body2->get_scrollWidth(&width)) && SUCCEEDED(body2->get_scrollHeight(&height));
    body2->Release();
    size.cx = width;
    size.cy = height;
    return ok;
}

IDispatch* CWebBrowserHost::GetEventSink() const
{
    if (!m_Sink)
        return nullptr;
    IDispatch* sink = m_Sink->Dispatch();
    // The reference added here is the caller's to release.
    sink->AddRef();
    return sink;
}

bool CWebBrowserHost::TranslateAccelerator(MSG* msg)
{
    if (!msg || !m_Active || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST)
        return false;
    // Keys meant for windows outside this host are left to the caller's own handling.
    if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd))
        return false;
    // Compared with S_OK exactly: S_FALSE is also a success code, but it means the key was not
    // used.
    return m_Active->TranslateAccelerator(msg) == S_OK;
}
