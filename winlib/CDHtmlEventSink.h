// The page's events for an HTML dialog: the derived dialog's event map names, for an element id (or the
// document), which event calls which handler; the sinks are connected to the page's objects once they exist
// (the document at navigation completion, its elements at document completion) and disconnected when the page
// goes or the dialog closes.
//
//   BEGIN_DHTML_EVENT_MAP(CMyDlg)
//       DHTML_EVENT_ONCLICK(L"okButton", OnOkClick)                      // an element's click
//       DHTML_EVENT(DISPID_HTMLELEMENTEVENTS2_ONMOUSEOVER, L"logo", OnOver)
//       DHTML_DOCUMENT_EVENT(DISPID_HTMLDOCUMENTEVENTS2_ONKEYDOWN, OnKey) // the document's own events
//   END_DHTML_EVENT_MAP()
//   HRESULT OnOkClick(IDispatch* element);   // the element (or the document) the event is about
//
// The page's objects are reached only through IDispatch ("getElementById") and their connection points, so that
// any object with those answers can stand in for the browser's. An element the page lacks is skipped.
#pragma once
#include "winlib/CDispatchObject.h"
#include <windows.h>
#include <ole2.h>
#include <ocidl.h>
#include <mshtmdid.h>
#include <string>
#include <vector>

namespace winlib
{
// The event interfaces of the page's elements (HTMLElementEvents2) and of its document (HTMLDocumentEvents2);
// the import library does not carry them.
extern const IID kHtmlElementEvents2;
extern const IID kHtmlDocumentEvents2;

// What the connected page objects report: an event of the element with that id, or of the document when the
// id is null.
class CDHtmlSinkHandler
{
public:
    virtual HRESULT OnPageEvent(const wchar_t* elementId, DISPID event, IDispatch* source) = 0;

protected:
    ~CDHtmlSinkHandler() {}
};

// One connection: the dispatch interface that one page object (an element or the document) calls, advised on
// the object's event connection point. Reference counted: the page may hold it after the disconnection, so it
// forgets its handler then.
class CDHtmlSinkConnection : public CDispatchObject
{
public:
    // Connected to the object's point for events (HTMLElementEvents2 or HTMLDocumentEvents2); null when the
    // object has no such point or refuses the sink.
    static CDHtmlSinkConnection* Connect(CDHtmlSinkHandler* handler, IDispatch* object, REFIID events,
                                         const wchar_t* elementId);
    // Unadvised and released; the object is no longer called.
    void Disconnect();
    const wchar_t* ElementId() const { return m_IsDocument ? nullptr : m_ElementId.c_str(); }

    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override;

private:
    CDHtmlSinkConnection(CDHtmlSinkHandler* handler, IDispatch* object, REFIID events, const wchar_t* elementId);
    ~CDHtmlSinkConnection() override;

    CDHtmlSinkHandler* m_Handler;
    IDispatch* m_Object;
    std::wstring m_ElementId;
    bool m_IsDocument;
    IConnectionPoint* m_Point = nullptr;
    DWORD m_Cookie = 0;
};

// The element of the page with that id (add-referenced), through the document's "getElementById"; null when
// there is no document or no such element.
IDispatch* FindPageElement(IDispatch* document, const wchar_t* id);

// The event map's side of the HTML dialog: its entries, and the sinks connected to the page for them.
class CDHtmlEventSink : public CDHtmlSinkHandler
{
public:
    // The derived dialog's event map (BEGIN_DHTML_EVENT_MAP): entry count, each entry's element id (null for
    // the document) and event, and its handler's call.
    virtual int DHtmlEventCount() const { return 0; }
    virtual const wchar_t* DHtmlEventElement(int) const { return nullptr; }
    virtual DISPID DHtmlEventId(int) const { return DISPID_UNKNOWN; }
    virtual HRESULT InvokeDHtmlEvent(int, IDispatch*) { return S_OK; }

    // The document's sink, when the map has document entries; replaces an earlier one. Returns the sinks
    // connected (0 without a document).
    int ConnectDocumentSinks(IDispatch* document);
    // One sink for each element of the map that the page has; replaces earlier ones. Returns the sinks connected.
    int ConnectElementSinks(IDispatch* document);
    void DisconnectDocumentSinks();
    void DisconnectElementSinks();
    // Both, as the page goes.
    void DisconnectAllSinks();
    size_t DocumentSinkCount() const { return m_DocumentSinks.size(); }
    size_t ElementSinkCount() const { return m_ElementSinks.size(); }

    // Calls the handler of every entry for that element (or the document) and event.
    HRESULT OnPageEvent(const wchar_t* elementId, DISPID event, IDispatch* source) override;

protected:
    CDHtmlEventSink() {}
    ~CDHtmlEventSink();
    CDHtmlEventSink(const CDHtmlEventSink&) = delete;
    CDHtmlEventSink& operator=(const CDHtmlEventSink&) = delete;

private:
    static void DisconnectList(std::vector<CDHtmlSinkConnection*>& sinks);

    std::vector<CDHtmlSinkConnection*> m_DocumentSinks;
    std::vector<CDHtmlSinkConnection*> m_ElementSinks;
};
}

template <class T>
struct CDHtmlEventEntry
{
    const wchar_t* ElementId;  // null: the document
    DISPID Event;
    HRESULT (T::*Handler)(IDispatch* source);
};

#define BEGIN_DHTML_EVENT_MAP(theClass) \
    typedef theClass DHtmlEventMapClass; \
    static const CDHtmlEventEntry<theClass>* DHtmlEvents(int& count) \
    { \
        static const CDHtmlEventEntry<theClass> entries[] = {

#define DHTML_EVENT(event, elementId, handler) {elementId, (DISPID)(event), &DHtmlEventMapClass::handler},
#define DHTML_EVENT_ONCLICK(elementId, handler) DHTML_EVENT(DISPID_HTMLELEMENTEVENTS2_ONCLICK, elementId, handler)
#define DHTML_DOCUMENT_EVENT(event, handler) {nullptr, (DISPID)(event), &DHtmlEventMapClass::handler},

#define END_DHTML_EVENT_MAP() \
        }; \
        count = (int)(sizeof(entries) / sizeof(entries[0])); \
        return entries; \
    } \
    int DHtmlEventCount() const override { int n = 0; DHtmlEvents(n); return n; } \
    const wchar_t* DHtmlEventElement(int index) const override \
    { \
        int n = 0; \
        const CDHtmlEventEntry<DHtmlEventMapClass>* e = DHtmlEvents(n); \
        return index >= 0 && index < n ? e[index].ElementId : nullptr; \
    } \
    DISPID DHtmlEventId(int index) const override \
    { \
        int n = 0; \
        const CDHtmlEventEntry<DHtmlEventMapClass>* e = DHtmlEvents(n); \
        return index >= 0 && index < n ? e[index].Event : DISPID_UNKNOWN; \
    } \
    HRESULT InvokeDHtmlEvent(int index, IDispatch* source) override \
    { \
        int n = 0; \
        const CDHtmlEventEntry<DHtmlEventMapClass>* e = DHtmlEvents(n); \
        if (index < 0 || index >= n) \
            return DISP_E_MEMBERNOTFOUND; \
        return (this->*(e[index].Handler))(source); \
    }
