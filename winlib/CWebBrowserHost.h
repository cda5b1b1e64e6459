// Host window for the platform's web browser control: in-place activation, navigation, elements by id, events.
//
// The host is a window class named after the control's class id, so a dialog resource names it directly:
//     CONTROL "", IDC_BROWSER, "{8856F961-340A-11D0-A96B-00C04FD705A2}", WS_CHILD | WS_VISIBLE | WS_TABSTOP, ...
// (CWebBrowserHost::Register() must have run before such a dialog is created), or made at run time with
// CWebBrowserHost::Create. The window owns its host object; CWebBrowserHost::FromWindow finds it.
//     CWebBrowserHost* web = CWebBrowserHost::FromWindow(GetDlgItem(IDC_BROWSER));
//     web->SetEventListener(this);                     // DWebBrowserEvents2, on the UI thread
//     web->Navigate(L"file://C:/.../page.html");
//     web->SetElementText(L"title", L"...");            // once DocumentComplete arrived
// Without a browser engine (Wine: the object is made but never gets a document) every call on a missing
// object fails quietly: the window stays blank and callers carry on. The window follows its own size.
#pragma once
#include <windows.h>
#include <ole2.h>
#include <exdisp.h>
#include <mshtml.h>
#include <string>

class CBrowserSite;
class CBrowserEventSink;

// What the hosted browser reports. Source is the object the event is about: the browser itself for the page,
// a frame's object for navigation inside a frame.
class IWebBrowserEventListener
{
public:
    virtual void OnBeforeNavigate2(IDispatch* source, const wchar_t* url, VARIANT_BOOL* cancel) {}
    virtual void OnNavigateComplete2(IDispatch* source, const wchar_t* url) {}
    virtual void OnDocumentComplete(IDispatch* source, const wchar_t* url) {}
    virtual void OnCommandStateChange(long command, bool enabled) {}

protected:
    ~IWebBrowserEventListener() {}
};

// Decides which keys the page must not see (IDocHostUIHandler::TranslateAccelerator): true consumes the key.
class IWebBrowserKeyFilter
{
public:
    virtual bool ConsumeKey(const MSG& msg) = 0;

protected:
    ~IWebBrowserKeyFilter() {}
};

class CWebBrowserHost
{
public:
    // The window class: the browser control's class id as text.
    static const wchar_t kClassName[];

    static bool Register();
    static HWND Create(HWND parent, const RECT& rc, UINT id, DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    static CWebBrowserHost* FromWindow(HWND window);

    HWND Window() const { return m_hWnd; }
    // Null when the control could not be made; never add-referenced for the caller.
    IWebBrowser2* Browser() const { return m_Browser; }
    IUnknown* ControlUnknown() const { return m_Unknown; }
    // Whether an event's source is this host's own browser (the page, not a frame inside it).
    bool IsOwnBrowser(IDispatch* source) const;

    // flags: navigation flags (navNoHistory, ...); target: a frame name or none; headers: extra request headers.
    HRESULT Navigate(const wchar_t* url, long flags = 0, const wchar_t* target = nullptr,
                     const wchar_t* headers = nullptr);
    // The loaded document, add-referenced; null while there is none (always, without an engine).
    IHTMLDocument2* GetDocument() const;
    bool HasDocument() const;
    bool SetElementText(const wchar_t* id, const wchar_t* text);
    bool SetElementHtml(const wchar_t* id, const wchar_t* html);
    std::wstring DocumentTitle() const;
    // An attribute of the document's body (VT_EMPTY when it has none); false without a body.
    bool GetBodyAttribute(const wchar_t* name, VARIANT& value) const;
    // The body's scroll width and height in pixels: the room the page wants; false without a body.
    bool GetBodyScrollSize(SIZE& size) const;

    void SetEventListener(IWebBrowserEventListener* listener) { m_Listener = listener; }
    IWebBrowserEventListener* EventListener() const { return m_Listener; }
    // The connected DWebBrowserEvents2 sink (what the browser calls), add-referenced.
    IDispatch* GetEventSink() const;
    bool IsEventSinkConnected() const { return m_Cookie != 0; }

    // Answers of the host-UI callbacks: DOCHOSTUIFLAG_* for the page, the object behind window.external,
    // and whether the page's own context menu is suppressed.
    void SetHostFlags(DWORD flags) { m_HostFlags = flags; }
    DWORD HostFlags() const { return m_HostFlags; }
    void SetExternal(IDispatch* external);
    IDispatch* External() const { return m_External; }
    void SetContextMenuSuppressed(bool suppressed) { m_NoContextMenu = suppressed; }
    bool ContextMenuSuppressed() const { return m_NoContextMenu; }
    void SetKeyFilter(IWebBrowserKeyFilter* filter) { m_KeyFilter = filter; }

    // Gives the browser its keys (Tab inside the page, accelerators); true when it took the message.
    bool TranslateAccelerator(MSG* msg);

private:
    friend class CBrowserSite;
    friend class CBrowserEventSink;

    explicit CWebBrowserHost(HWND window);
    ~CWebBrowserHost();
    CWebBrowserHost(const CWebBrowserHost&);
    CWebBrowserHost& operator=(const CWebBrowserHost&);

    static LRESULT CALLBACK WindowProc(HWND h, UINT msg, WPARAM w, LPARAM l);
    void CreateBrowser();
    void DestroyBrowser();
    void Resize();
    void SetActiveObject(IOleInPlaceActiveObject* active);
    bool SetElementProperty(const wchar_t* id, const wchar_t* value, bool html);
    IHTMLElement* GetBody() const;

    HWND m_hWnd;
    IOleObject* m_Ole = nullptr;
    IOleInPlaceObject* m_InPlace = nullptr;
    IOleInPlaceActiveObject* m_Active = nullptr;
    IWebBrowser2* m_Browser = nullptr;
    IUnknown* m_Unknown = nullptr;
    IConnectionPoint* m_Events = nullptr;
    DWORD m_Cookie = 0;
    CBrowserSite* m_Site = nullptr;
    CBrowserEventSink* m_Sink = nullptr;
    IWebBrowserEventListener* m_Listener = nullptr;
    IDispatch* m_External = nullptr;
    IWebBrowserKeyFilter* m_KeyFilter = nullptr;
    DWORD m_HostFlags = 0;
    bool m_NoContextMenu = false;
};
