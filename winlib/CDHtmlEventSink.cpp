// The HTML dialog's page events: sinks on the page's connection points, and the event map's dispatch.
#include "winlib/CDHtmlEventSink.h"
#include <new>
#include <wchar.h>

namespace winlib
{
// Each of these ids does two jobs: Connect looks up the page object's connection point with it,
// and the sink hands it to its CDispatchObject base.
const IID kHtmlElementEvents2 = {0x3050f60f, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
const IID kHtmlDocumentEvents2 = {0x3050f613, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};

// ---- one connection ----

CDHtmlSinkConnection::CDHtmlSinkConnection(CDHtmlSinkHandler* handler, IDispatch* object, REFIID events,
                                           const wchar_t* elementId)
    : CDispatchObject(events), m_Handler(handler), m_Object(object), m_ElementId(elementId ? elementId : L""),
      m_IsDocument(elementId == nullptr)
{
    // The sink keeps its own reference, so the caller may release the element as soon as Connect
    // returns, as ConnectElementSinks does.
    m_Object->AddRef();
}

CDHtmlSinkConnection::~CDHtmlSinkConnection()
{
    // Disconnect nulls both pointers, so they are released here only for a sink that never went
    // through it, such as one whose Advise failed.
    if (m_Point)
        m_Point->Release();
    if (m_Object)
        m_Object->Release();
}

// The point is looked up before the sink is created, so an object without one costs no allocation.
// The caller owns the returned sink's reference and gives it up through Disconnect, not through a
// plain Release.
CDHtmlSinkConnection* CDHtmlSinkConnection::Connect(CDHtmlSinkHandler* handler, IDispatch* object, REFIID events,
                                                    const wchar_t* elementId)
{
    if (!handler || !object)
        return nullptr;
    IConnectionPointContainer* container = nullptr;
    if (FAILED(object->QueryInterface(IID_IConnectionPointContainer, (void**)&container)) || !container)
        return nullptr;
    IConnectionPoint* point = nullptr;
    HRESULT hr = container->FindConnectionPoint(events, &point);
    container->Release();
    if (FAILED(hr) || !point)
        return nullptr;
    CDHtmlSinkConnection* sink = new (std::nothrow) CDHtmlSinkConnection(handler, object, events, elementId);
    if (!sink)
    {
        point->Release();
        return nullptr;
    }
    DWORD cookie = 0;
    // A zero cookie counts as failure because Disconnect reads zero as "not advised".
    if (FAILED(point->Advise(static_cast<IDispatch*>(sink), &cookie)) || !cookie)
    {
        point->Release();
        // Cleared before the release: if the object kept a reference despite refusing, a later
        // call finds no handler and does nothing.
        sink->m_Handler = nullptr;
        sink->Release();
        return nullptr;
    }
    // The sink takes over the reference from FindConnectionPoint, so the point is not released
    // here.
    sink->m_Point = point;
    sink->m_Cookie = cookie;
    return sink;
}

void CDHtmlSinkConnection::Disconnect()
{
    // Cleared first, so an event that arrives while Unadvise runs no longer reaches the dialog.
    m_Handler = nullptr;
    if (m_Point)
    {
        if (m_Cookie)
            m_Point->Unadvise(m_Cookie);
        m_Cookie = 0;
        m_Point->Release();
        m_Point = nullptr;
    }
    if (m_Object)
    {
        m_Object->Release();
        m_Object = nullptr;
    }
    // Gives up the reference that Connect returned. This may delete the sink, so no member may be
    // touched afterwards and the caller must drop its pointer.
    Release();
}

STDMETHODIMP CDHtmlSinkConnection::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                          UINT*)
{
    // An empty result lets the page go on with the event's own action.
    if (result)
        ::VariantInit(result);
    if (!m_Handler || !m_Object)
        return S_OK;
    // The handler may disconnect this sink (the page goes): it stays alive until the call returns.
    AddRef();
    // Disconnect nulls m_Object, so a local pointer with its own reference keeps the source valid
    // for the whole handler call.
    IDispatch* object = m_Object;
    object->AddRef();
    m_Handler->OnPageEvent(ElementId(), id, object);
    object->Release();
    Release();
    return S_OK;
}

// ---- the page's elements ----

IDispatch* FindPageElement(IDispatch* document, const wchar_t* id)
{
    if (!document || !id || !*id)
        return nullptr;
    LPOLESTR name = const_cast<LPOLESTR>(L"getElementById");
    DISPID method = DISPID_UNKNOWN;
    if (FAILED(document->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &method)))
        return nullptr;
    VARIANT argument;
    ::VariantInit(&argument);
    argument.vt = VT_BSTR;
    // The argument must be a real BSTR, which VariantClear frees after the call.
    argument.bstrVal = ::SysAllocString(id);
    if (!argument.bstrVal)
        return nullptr;
    DISPPARAMS params = {&argument, nullptr, 1, 0};
    VARIANT result;
    ::VariantInit(&result);
    HRESULT hr = document->Invoke(method, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr,
                                  nullptr);
    ::VariantClear(&argument);
    IDispatch* element = nullptr;
    // An answer that carries no object, such as VT_NULL, counts as no such element.
    if (SUCCEEDED(hr) && result.vt == VT_DISPATCH && result.pdispVal)
    {
        element = result.pdispVal;
        // VariantClear below drops the result's reference, so the caller needs one of its own.
        element->AddRef();
    }
    ::VariantClear(&result);
    return element;
}

// ---- the event map's sinks ----

CDHtmlEventSink::~CDHtmlEventSink()
{
    // The derived dialog is already destroyed here, so its map overrides are out of reach;
    // disconnecting uses none of them.
    DisconnectAllSinks();
}

void CDHtmlEventSink::DisconnectList(std::vector<CDHtmlSinkConnection*>& sinks)
{
    std::vector<CDHtmlSinkConnection*> gone;
    // The member list is empty before the first Disconnect, so a nested call finds nothing and no
    // sink is disconnected twice.
    gone.swap(sinks);
    for (CDHtmlSinkConnection* sink : gone)
        sink->Disconnect();
}

int CDHtmlEventSink::ConnectDocumentSinks(IDispatch* document)
{
    DisconnectDocumentSinks();
    bool wanted = false;
    int entries = DHtmlEventCount();
    // Stops at the first document entry; a map without one opens no connection.
    for (int i = 0; i < entries && !wanted; ++i)
        wanted = DHtmlEventElement(i) == nullptr;
    if (!document || !wanted)
        return 0;
    // One sink serves every document entry.
    CDHtmlSinkConnection* sink = CDHtmlSinkConnection::Connect(this, document, kHtmlDocumentEvents2, nullptr);
    if (!sink)
        return 0;
    try
    {
        m_DocumentSinks.push_back(sink);
    }
    catch (...)
    {
        // A sink missing from the list could never be disconnected later, so it is undone at once.
        sink->Disconnect();
        return 0;
    }
    return 1;
}

int CDHtmlEventSink::ConnectElementSinks(IDispatch* document)
{
    DisconnectElementSinks();
    if (!document)
        return 0;
    int entries = DHtmlEventCount();
    // For example, entries for "ok" click, "ok" mouse-over and "logo" click give two sinks: the
    // second "ok" is skipped, and OnPageEvent tells its events apart.
    for (int i = 0; i < entries; ++i)
    {
        const wchar_t* id = DHtmlEventElement(i);
        if (!id)
            continue;
        // One sink per element, however many entries name it.
        bool connected = false;
        for (CDHtmlSinkConnection* sink : m_ElementSinks)
            connected = connected || wcscmp(sink->ElementId(), id) == 0;
        if (connected)
            continue;
        IDispatch* element = FindPageElement(document, id);
        if (!element)
            continue;
        CDHtmlSinkConnection* sink = CDHtmlSinkConnection::Connect(this, element, kHtmlElementEvents2, id);
        element->Release();
        if (!sink)
            continue;
        try
        {
            m_ElementSinks.push_back(sink);
        }
        catch (...)
        {
            sink->Disconnect();
            // Sinks stored before the failure stay connected and are counted in the result.
            break;
        }
    }
    return (int)m_ElementSinks.size();
}

void CDHtmlEventSink::DisconnectDocumentSinks()
{
    DisconnectList(m_DocumentSinks);
}

void CDHtmlEventSink::DisconnectElementSinks()
{
    DisconnectList(m_ElementSinks);
}

void CDHtmlEventSink::DisconnectAllSinks()
{
    DisconnectElementSinks();
    DisconnectDocumentSinks();
}

// Several entries may match, and they run in map order; the last handler's result is returned, or
// S_OK when none matches. The loop keeps reading the map after each handler, so the dialog object
// must outlive the call.
HRESULT CDHtmlEventSink::OnPageEvent(const wchar_t* elementId, DISPID event, IDispatch* source)
{
    HRESULT hr = S_OK;
    int entries = DHtmlEventCount();
    for (int i = 0; i < entries; ++i)
    {
        const wchar_t* id = DHtmlEventElement(i);
        // A null id matches only a null id, so document entries never answer for an element; names
        // compare case-sensitively.
        bool same = (!id && !elementId) || (id && elementId && wcscmp(id, elementId) == 0);
        if (same && DHtmlEventId(i) == event)
            hr = InvokeDHtmlEvent(i, source);
    }
    return hr;
}
}
