// The browser host's COM objects: the control's container site and the sink of its DWebBrowserEvents2.
#include "winlib/CBrowserSite.h"
#include <exdispid.h>

namespace
{
// The argument at position (0 = the first the event declares) of a call that declares count arguments:
// the list holds them last first. Null when the call brought fewer.
const VARIANT* Argument(const DISPPARAMS* params, UINT position, UINT count)
{
    // Positions count from the front and rgvarg from the back: of seven arguments, position 1 is
    // rgvarg[5] and position 6 is rgvarg[0].
    if (!params || !params->rgvarg || params->cArgs < count || position >= params->cArgs)
        return nullptr;
    return &params->rgvarg[params->cArgs - 1 - position];
}

// A variant reached through one by-reference variant, as the browser passes most event arguments.
const VARIANT* Unwrap(const VARIANT* v)
{
    // Only one level is followed, and the inner pointer may be null, so callers test the result
    // again after unwrapping.
    if (v && v->vt == (VT_BYREF | VT_VARIANT))
        return v->pvarVal;
    return v;
}

// Gives an empty string, not null, for a missing argument or another type. The text still belongs
// to the event's arguments, so a listener that needs it after the call must copy it.
const wchar_t* StringOf(const VARIANT* v)
{
    v = Unwrap(v);
    if (!v)
        return L"";
    if (v->vt == VT_BSTR)
        return v->bstrVal ? v->bstrVal : L"";
    if (v->vt == (VT_BYREF | VT_BSTR) && v->pbstrVal)
    {
        BSTR text = *v->pbstrVal;
        return text ? text : L"";
    }
    return L"";
}

// The pointer is borrowed from the argument with no reference added: whoever keeps it beyond the
// event must call AddRef.
IDispatch* DispatchOf(const VARIANT* v)
{
    v = Unwrap(v);
    if (!v)
        return nullptr;
    if (v->vt == VT_DISPATCH)
        return v->pdispVal;
    if (v->vt == (VT_BYREF | VT_DISPATCH) && v->ppdispVal)
        return *v->ppdispVal;
    return nullptr;
}

VARIANT_BOOL* BoolReferenceOf(const VARIANT* v)
{
    // A plain VT_BOOL is turned down because an answer written to it would not get back to the
    // browser. The result points at the sender's own variable.
    if (v && v->vt == (VT_BYREF | VT_BOOL))
        return v->pboolVal;
    return nullptr;
}

long LongOf(const VARIANT* v)
{
    v = Unwrap(v);
    if (!v)
        return 0;
    switch (v->vt)
    {
    case VT_I4: return v->lVal;
    case VT_INT: return v->intVal;
    case VT_I2: return v->iVal;
    // The cast keeps the bits, so 0xFFFFFFFF arrives as -1.
    case VT_UI4: return (long)v->ulVal;
    case VT_BYREF | VT_I4: return v->plVal ? *v->plVal : 0;
    }
    // Any other type counts as 0, which BoolOf in turn reads as false.
    return 0;
}

bool BoolOf(const VARIANT* v)
{
    v = Unwrap(v);
    if (!v)
        return false;
    // VARIANT_TRUE is -1, not 1, so the test is against VARIANT_FALSE.
    if (v->vt == VT_BOOL)
        return v->boolVal != VARIANT_FALSE;
    if (v->vt == (VT_BYREF | VT_BOOL))
        return v->pboolVal && *v->pboolVal != VARIANT_FALSE;
    // Numbers count as true when they are not zero.
    return LongOf(v) != 0;
}
}

// ---- the site ----

STDMETHODIMP CBrowserSite::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // IUnknown is a base of several interfaces here. COM compares objects by their IUnknown
    // pointer, so this request has to go through the same base each time.
    if (iid == IID_IUnknown || iid == IID_IOleClientSite)
        *object = static_cast<IOleClientSite*>(this);
    else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)
        *object = static_cast<IOleInPlaceSite*>(this);
    else if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame)
        *object = static_cast<IOleInPlaceFrame*>(this);
    else if (iid == IID_IDocHostUIHandler)
        *object = static_cast<IDocHostUIHandler*>(this);
    else
        return E_NOINTERFACE;
    // A reference is counted only for an interface really handed out; the unknown ones have
    // already returned with a null pointer.
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE CBrowserSite::AddRef()
{
    return (ULONG)::InterlockedIncrement(&m_References);
}

ULONG STDMETHODCALLTYPE CBrowserSite::Release()
{
    // The count is kept in a local because the object may be gone by the time it is returned.
    LONG left = ::InterlockedDecrement(&m_References);
    if (left == 0)
        delete this;
    return (ULONG)left;
}

STDMETHODIMP CBrowserSite::SaveObject()
{
    return E_NOTIMPL;
}

STDMETHODIMP CBrowserSite::GetMoniker(DWORD, DWORD, IMoniker** moniker)
{
    if (moniker)
        *moniker = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CBrowserSite::GetContainer(IOleContainer** container)
{
    if (container)
        *container = nullptr;
    // The site offers no container, so the control can't reach other objects through it.
    return E_NOINTERFACE;
}

STDMETHODIMP CBrowserSite::ShowObject()
{
    return S_OK;
}

STDMETHODIMP CBrowserSite::OnShowWindow(BOOL)
{
    return S_OK;
}

STDMETHODIMP CBrowserSite::RequestNewObjectLayout()
{
    return E_NOTIMPL;
}

STDMETHODIMP CBrowserSite::GetWindow(HWND* window)
{
    if (!window)
        return E_POINTER;
    *window = m_Host ? m_Host->m_hWnd : nullptr;
    // A site without a host, or a host without a window, reports failure together with the null
    // handle.
    return *window ? S_OK : E_FAIL;
}

STDMETHODIMP CBrowserSite::ContextSensitiveHelp(BOOL)
{
    return E_NOTIMPL;
}

STDMETHODIMP CBrowserSite::CanInPlaceActivate()
{
    // S_FALSE refuses activation in place when there is no host to give it a window.
    return m_Host ? S_OK : S_FALSE;
}

STDMETHODIMP CBrowserSite::OnInPlaceActivate()
{
    // Asked for once and kept in the host along with the reference that QueryInterface adds. A
    // second query over a held pointer would lose that reference, hence the test for null.
    if (m_Host && !m_Host->m_InPlace && m_Host->m_Ole)
        if (FAILED(m_Host->m_Ole->QueryInterface(IID_IOleInPlaceObject, (void**)&m_Host->m_InPlace)))
            m_Host->m_InPlace = nullptr;
    return S_OK;
}

STDMETHODIMP CBrowserSite::OnUIActivate()
{
    return S_OK;
}

STDMETHODIMP CBrowserSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                            LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo)
{
    if (!frame || !document || !position || !clip || !frameInfo)
        return E_POINTER;
    *frame = nullptr;
    *document = nullptr;
    // Both interface pointers are null by now, so the caller has nothing to release after this
    // failure.
    if (!m_Host)
        return E_UNEXPECTED;
    *frame = static_cast<IOleInPlaceFrame*>(this);
    // This reference belongs to the caller, which releases the frame when it is done. The control
    // then gets the host's whole client area, both as its position and as its clipping.
    AddRef();
    ::GetClientRect(m_Host->m_hWnd, position);
    *clip = *position;
    frameInfo->fMDIApp = FALSE;
    // The frame window is the top-level window above the host, not the host itself.
    frameInfo->hwndFrame = ::GetAncestor(m_Host->m_hWnd, GA_ROOT);
    frameInfo->haccel = nullptr;
    frameInfo->cAccelEntries = 0;
    return S_OK;
}

STDMETHODIMP CBrowserSite::Scroll(SIZE)
{
    return E_NOTIMPL;
}

STDMETHODIMP CBrowserSite::OnUIDeactivate(BOOL)
{
    return S_OK;
}

STDMETHODIMP CBrowserSite::OnInPlaceDeactivate()
{
    return S_OK;
}

STDMETHODIMP CBrowserSite::DiscardUndoState()
{
    return E_NOTIMPL;
}

STDMETHODIMP CBrowserSite::DeactivateAndUndo()
{
    return E_NOTIMPL;
}

STDMETHODIMP CBrowserSite::OnPosRectChange(LPCRECT position)
{
    // Before OnInPlaceActivate has run there is no in-place object, and the change is ignored. The
    // requested rectangle serves as position and as clipping.
    if (m_Host && m_Host->m_InPlace && position)
        m_Host->m_InPlace->SetObjectRects(position, position);
    return S_OK;
}

STDMETHODIMP CBrowserSite::GetBorder(LPRECT)
{
    // No room is given for toolbars around the view; SetBorderSpace declines as well.
    return INPLACE_E_NOTOOLSPACE;
}

STDMETHODIMP CBrowserSite::RequestBorderSpace(LPCBORDERWIDTHS)
{
    return INPLACE_E_NOTOOLSPACE;
}

STDMETHODIMP CBrowserSite::SetBorderSpace(LPCBORDERWIDTHS)
{
    return E_NOTIMPL;
}

STDMETHODIMP CBrowserSite::SetActiveObject(IOleInPlaceActiveObject* active, LPCOLESTR)
{
    // A null object is passed on too: that is how a control says it is no longer the active one.
    if (m_Host)
        m_Host->SetActiveObject(active);
    return S_OK;
}

STDMETHODIMP CBrowserSite::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS)
{
    return E_NOTIMPL;
}

STDMETHODIMP CBrowserSite::SetMenu(HMENU, HOLEMENU, HWND)
{
    return S_OK;
}

STDMETHODIMP CBrowserSite::RemoveMenus(HMENU)
{
    return E_NOTIMPL;
}

STDMETHODIMP CBrowserSite::SetStatusText(LPCOLESTR)
{
    return S_OK;
}

STDMETHODIMP CBrowserSite::EnableModeless(BOOL)
{
    return S_OK;
}

STDMETHODIMP CBrowserSite::TranslateAccelerator(LPMSG, WORD)
{
    // This is the frame's version and takes no key; the key filter is asked in the overload with
    // the command group.
    return S_FALSE;
}

STDMETHODIMP CBrowserSite::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*)
{
    // S_OK: the host handled it, so the page shows none.
    return m_Host && m_Host->m_NoContextMenu ? S_OK : S_FALSE;
}

STDMETHODIMP CBrowserSite::GetHostInfo(DOCHOSTUIINFO* info)
{
    // The caller's size says which fields exist. Both members are four bytes long, so 8 is the
    // least that holds dwFlags, and dwDoubleClick is written only from 12 up.
    if (!info || info->cbSize < sizeof(ULONG) + sizeof(DWORD))
        return E_POINTER;
    info->dwFlags = m_Host ? m_Host->m_HostFlags : 0;
    if (info->cbSize >= sizeof(ULONG) + 2 * sizeof(DWORD))
        info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    return S_OK;
}

STDMETHODIMP CBrowserSite::ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                                  IOleInPlaceUIWindow*)
{
    // S_FALSE says that the host showed no menus or toolbars of its own, which leaves that to the
    // browser.
    return S_FALSE;
}

STDMETHODIMP CBrowserSite::HideUI()
{
    return S_OK;
}

STDMETHODIMP CBrowserSite::UpdateUI()
{
    return S_OK;
}

STDMETHODIMP CBrowserSite::OnDocWindowActivate(BOOL)
{
    return S_OK;
}

STDMETHODIMP CBrowserSite::OnFrameWindowActivate(BOOL)
{
    return S_OK;
}

STDMETHODIMP CBrowserSite::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL)
{
    return E_NOTIMPL;
}

STDMETHODIMP CBrowserSite::TranslateAccelerator(LPMSG msg, const GUID*, DWORD)
{
    // S_OK: the key is taken away from the page.
    if (msg && m_Host && m_Host->m_KeyFilter && m_Host->m_KeyFilter->ConsumeKey(*msg))
        return S_OK;
    // Without a host or a filter, or when the filter lets the key pass, the page handles it as
    // usual.
    return S_FALSE;
}

STDMETHODIMP CBrowserSite::GetOptionKeyPath(LPOLESTR* key, DWORD)
{
    if (key)
        *key = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CBrowserSite::GetDropTarget(IDropTarget*, IDropTarget** replacement)
{
    if (replacement)
        *replacement = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CBrowserSite::GetExternal(IDispatch** external)
{
    if (!external)
        return E_POINTER;
    *external = m_Host ? m_Host->m_External : nullptr;
    // With no object set, scripts get no window.external. Otherwise the caller receives a
    // reference of its own, added below, and the host's pointer stays as it is.
    if (!*external)
        return E_NOTIMPL;
    (*external)->AddRef();
    return S_OK;
}

STDMETHODIMP CBrowserSite::TranslateUrl(DWORD, LPWSTR, LPWSTR* translated)
{
    if (translated)
        *translated = nullptr;
    // S_FALSE means not translated: the browser goes on with the address it had.
    return S_FALSE;
}

STDMETHODIMP CBrowserSite::FilterDataObject(IDataObject*, IDataObject** replacement)
{
    if (replacement)
        *replacement = nullptr;
    // S_FALSE here leaves the clipboard or drag data as the page made it.
    return S_FALSE;
}

// ---- the event sink ----

STDMETHODIMP CBrowserEventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                                       EXCEPINFO*, UINT*)
{
    // The events return no value, so the result is set to empty before any of the early returns.
    if (result)
        ::VariantInit(result);
    IWebBrowserEventListener* listener = m_Host ? m_Host->m_Listener : nullptr;
    // S_OK even when nobody listens: an event that is not wanted is no error for the browser.
    if (!listener || !params)
        return S_OK;
    switch (id)
    {
    case DISPID_BEFORENAVIGATE2:  // (source, url, flags, target frame, post data, headers, cancel)
        // Argument would return null for a shorter call, and the listener would see an empty
        // address. The count test keeps such a call from reaching it at all.
        if (params->cArgs >= 7)
        {
            // Takes the listener's answer when the call brings no usable cancel flag, so the
            // listener can always write through its pointer. In that case the answer goes no
            // further.
            VARIANT_BOOL ignored = VARIANT_FALSE;
            VARIANT_BOOL* cancel = BoolReferenceOf(Argument(params, 6, 7));
            listener->OnBeforeNavigate2(DispatchOf(Argument(params, 0, 7)), StringOf(Argument(params, 1, 7)),
                                        cancel ? cancel : &ignored);
        }
        break;
    case DISPID_NAVIGATECOMPLETE2:  // (source, url)
        if (params->cArgs >= 2)
            listener->OnNavigateComplete2(DispatchOf(Argument(params, 0, 2)), StringOf(Argument(params, 1, 2)));
        break;
    case DISPID_DOCUMENTCOMPLETE:  // (source, url)
        if (params->cArgs >= 2)
            listener->OnDocumentComplete(DispatchOf(Argument(params, 0, 2)), StringOf(Argument(params, 1, 2)));
        break;
    case DISPID_COMMANDSTATECHANGE:  // (command, enabled)
        // The first argument is the command's number and may be -1, after the conversion in
        // LongOf; the second may come as a boolean or a number, and BoolOf reads both.
        if (params->cArgs >= 2)
            listener->OnCommandStateChange(LongOf(Argument(params, 0, 2)), BoolOf(Argument(params, 1, 2)));
        break;
    }
    // Events with other numbers end here too and are quietly accepted.
    return S_OK;
}
