// A dialog whose whole client area is the web browser control: the derived dialog supplies the page, answers
// the calls its script makes on window.external and fills elements by id once the document has loaded. It runs
// from a template in memory, so it needs no dialog resource.
//
//   class CMyDlg : public CDHtmlDialogImpl<CMyDlg> {
//       BEGIN_MSG_MAP(CMyDlg)
//           CHAIN_MSG_MAP(CDHtmlDialogImpl<CMyDlg>)       // first: the host sees every message before the dialog
//           MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)   // the browser exists here
//       END_MSG_MAP()
//       BEGIN_EXTERNAL_METHOD_MAP(CMyDlg) EXTERNAL_METHOD(L"doIt", OnDoIt) END_EXTERNAL_METHOD_MAP()
//       HRESULT OnDoIt(DISPPARAMS* params, VARIANT* result);
//       BOOL IsExternalDispatchSafe() override { return TRUE; }   // the page may call the methods
//       void OnDocumentCompleteStep(const wchar_t* url) override { SetElementText(L"id", L"text"); }
//       BEGIN_DHTML_EVENT_MAP(CMyDlg) DHTML_EVENT_ONCLICK(L"ok", OnOkClick) END_DHTML_EVENT_MAP()
//       HRESULT OnOkClick(IDispatch* element);   // see CDHtmlEventSink.h
//   };
//   CMyDlg dlg; dlg.DoModal(owner);
// The host's handlers leave every message unhandled, so the derived map sees it next. Without a browser engine every call on the page fails quietly: the dialog opens blank and closes as usual.
#pragma once
#include "winlib/CDHtmlEventSink.h"
#include "winlib/CDialogImpl.h"
#include "winlib/CWebBrowserHost.h"
#include <oleauto.h>
#include <string>

namespace winlib
{
// What the browser gets from the host for the page: dialog look, no 3-D border, no scroll bars, themed controls.
const DWORD kDHtmlHostFlags = 0x4000D;
// The child id of the browser's host window.
const UINT kDHtmlBrowserId = 0xE900;

// The page must not see Backspace, Escape, F1 to F12, any key with Ctrl, nor Home, Left and Right with Alt
// (also as system keys): the dialog, not the browser, answers those.
bool DHtmlConsumesKey(const MSG& msg, bool ctrlDown, bool altDown);
// An address that runs script in the loaded page instead of loading another ("javascript:", any case).
bool IsScriptAddress(const wchar_t* url);
// A VARIANT as a whole number; false when it does not convert.
bool VariantToInt(const VARIANT& value, int& out);
// The auto-size target: a window of the content's client size plus the frame, at most the work area's size,
// keeping the centre of the current window.
RECT DHtmlAutoSizeTarget(const RECT& current, SIZE client, SIZE frame, SIZE workArea);
// Step 1..steps of the animation from one rectangle towards the target: every side moves by
// step / (2 * steps) of the size difference, so the last step reaches the target's size around the old centre.
RECT DHtmlAnimationStep(const RECT& from, const RECT& target, int step, int steps);
// "file://<folder of programPath>/<relative>", the address of a page kept beside the program; empty when the path
// has no folder.
std::wstring PageBesideProgram(const wchar_t* programPath, const wchar_t* relative);
// The template every HTML dialog runs from, built once.
const DLGTEMPLATE* DHtmlDialogTemplate();

class CDHtmlDialogHost;

// window.external: names looked up exactly (case-sensitive), one at a time, and calls passed to the dialog.
class CExternalDispatch : public CDispatchObject
{
public:
    explicit CExternalDispatch(CDHtmlDialogHost* host) : m_Host(host) {}
    void Detach() { m_Host = nullptr; }

    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override;

private:
    CDHtmlDialogHost* m_Host;
};

// Everything of the HTML dialog that does not depend on the derived class.
class CDHtmlDialogHost : public CDHtmlEventSink, public IWebBrowserEventListener, public IWebBrowserKeyFilter
{
public:
    // The last address navigated to (null while none); the caption text given to the window at initialisation.
    BSTR m_CurrentUrl = nullptr;
    BSTR m_Caption = nullptr;
    // An HTML resource of the module to show instead of an address (a name, or an id when the name is null).
    LPCWSTR m_HtmlResourceName = nullptr;
    UINT m_HtmlResourceId = 0;
    // When set, the document's title also becomes the window text at navigation completion.
    BOOL m_UseDocumentTitle = FALSE;
    // While clear, the browser fills the client area on every resize.
    BOOL m_AttachedControl = FALSE;
    DWORD m_HostFlags = kDHtmlHostFlags;

    // The page may use window.external; by default when the dispatch is safe.
    virtual BOOL CanAccessExternal() { return IsExternalDispatchSafe(); }
    virtual BOOL IsExternalDispatchSafe() { return FALSE; }
    // The derived dialog's window.external methods.
    virtual int ExternalMethodCount() const { return 0; }
    virtual const wchar_t* ExternalMethodName(int) const { return nullptr; }
    virtual HRESULT InvokeExternalMethod(int, DISPPARAMS*, VARIANT*) { return DISP_E_MEMBERNOTFOUND; }
    // Runs after the host's own document-complete work (page sinks, title, auto-size).
    virtual void OnDocumentCompleteStep(const wchar_t* url) {}
    // The loaded page's document object that the event map's sinks are connected to, add-referenced; null while
    // there is none (always, without an engine).
    virtual IDispatch* PageDocument();

    HRESULT Navigate(const wchar_t* url, long flags = 0, const wchar_t* target = nullptr,
                     const wchar_t* headers = nullptr);
    // Sets the element's inner HTML; false when there is no document or no such element.
    bool SetElementText(const wchar_t* id, const wchar_t* text);
    // Sizes the window to the page (width 0: from the page) and animates there; nothing without a document.
    void AutoSize(int width);
    // Steps 4 to 7 of the auto-size: frame, work-area limit, animation, final move, for a client size.
    void AnimateToClientSize(SIZE client);

    CWebBrowserHost* BrowserHost() const { return CWebBrowserHost::FromWindow(m_HostWindow); }
    HWND HostWindow() const { return m_HostWindow; }
    IHTMLDocument2* Document() const { return m_Document; }
    // The object the page sees as window.external (never add-referenced for the caller).
    IDispatch* ExternalDispatch() const { return m_External; }

    // The browser's events (only those of this dialog's own browser act).
    void OnBeforeNavigate2(IDispatch* source, const wchar_t* url, VARIANT_BOOL* cancel) override;
    void OnNavigateComplete2(IDispatch* source, const wchar_t* url) override;
    void OnDocumentComplete(IDispatch* source, const wchar_t* url) override;
    bool ConsumeKey(const MSG& msg) override;

protected:
    CDHtmlDialogHost();
    virtual ~CDHtmlDialogHost();
    CDHtmlDialogHost(const CDHtmlDialogHost&) = delete;
    CDHtmlDialogHost& operator=(const CDHtmlDialogHost&) = delete;

    // The dialog's side of WM_INITDIALOG, WM_SIZE and WM_DESTROY.
    void InitHost(HWND dialog);
    void SizeHost();
    void DestroyHost();
    HWND DialogWindow() const { return m_Dialog; }

private:
    // The event map's sinks on the page's document (elements false) or on its elements (true).
    void ConnectPageSinks(bool elements);
    void ForgetDocument();
    void SetCurrentUrl(const wchar_t* url);

    HWND m_Dialog = nullptr;
    HWND m_HostWindow = nullptr;
    IHTMLDocument2* m_Document = nullptr;
    CExternalDispatch* m_External = nullptr;
};
}

template <class T>
class CDHtmlDialogImpl : public CDialogImpl<T>, public winlib::CDHtmlDialogHost
{
public:
    // -1 with ERROR_OUTOFMEMORY when the template cannot be built.
    INT_PTR DoModal(HWND owner = ::GetActiveWindow(), LPARAM initParam = 0)
    {
        const DLGTEMPLATE* dialogTemplate = winlib::DHtmlDialogTemplate();
        if (!dialogTemplate)
        {
            ::SetLastError(ERROR_OUTOFMEMORY);
            return -1;
        }
        return this->DoModalIndirect(dialogTemplate, owner, initParam);
    }

    BEGIN_MSG_MAP(CDHtmlDialogImpl)
        MESSAGE_HANDLER(WM_INITDIALOG, OnHostInitDialog)
        MESSAGE_HANDLER(WM_SIZE, OnHostSize)
        MESSAGE_HANDLER(WM_DESTROY, OnHostDestroy)
    END_MSG_MAP()

protected:
    LRESULT OnHostInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        InitHost(this->m_hWnd);
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnHostSize(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        SizeHost();
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnHostDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        DestroyHost();
        bHandled = FALSE;
        return 0;
    }
};

template <class T>
struct CExternalMethod
{
    const wchar_t* Name;
    HRESULT (T::*Handler)(DISPPARAMS* params, VARIANT* result);
};

#define BEGIN_EXTERNAL_METHOD_MAP(theClass) \
    typedef theClass ExternalMapClass; \
    static const CExternalMethod<theClass>* ExternalMethods(int& count) \
    { \
        static const CExternalMethod<theClass> methods[] = {

#define EXTERNAL_METHOD(name, handler) {name, &ExternalMapClass::handler},

#define END_EXTERNAL_METHOD_MAP() \
        }; \
        count = (int)(sizeof(methods) / sizeof(methods[0])); \
        return methods; \
    } \
    int ExternalMethodCount() const override { int n = 0; ExternalMethods(n); return n; } \
    const wchar_t* ExternalMethodName(int index) const override \
    { \
        int n = 0; \
        const CExternalMethod<ExternalMapClass>* m = ExternalMethods(n); \
        return index >= 0 && index < n ? m[index].Name : nullptr; \
    } \
    HRESULT InvokeExternalMethod(int index, DISPPARAMS* params, VARIANT* result) override \
    { \
        int n = 0; \
        const CExternalMethod<ExternalMapClass>* m = ExternalMethods(n); \
        if (index < 0 || index >= n) \
            return DISP_E_MEMBERNOTFOUND; \
        return (this->*(m[index].Handler))(params, result); \
    }
