// The HTML dialog's page events: the event map's sinks connected to a page of the test's own (a document and its
// elements that fire events as the browser's would), at navigation and document completion, dropped when the
// page goes and when the dialog closes, and nothing at all while there is no document.
#include <gtest/gtest.h>
#include "tests/harness/CWindowTestHarness.h"
#include "winlib/CDHtmlDialogImpl.h"
#include <map>
#include <string>
#include <vector>

using namespace harness;

namespace
{
// A page object's connection point: keeps the advised sinks and calls them as the page fires.
class CFakeConnectionPoint : public IConnectionPoint
{
public:
    explicit CFakeConnectionPoint(REFIID events) : m_Events(events) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IConnectionPoint)
            return E_NOINTERFACE;
        *object = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++References; }
    ULONG STDMETHODCALLTYPE Release() override { return --References; }
    STDMETHODIMP GetConnectionInterface(IID* iid) override
    {
        *iid = m_Events;
        return S_OK;
    }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer**) override { return E_NOTIMPL; }
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override
    {
        IDispatch* dispatch = nullptr;
        if (!sink || FAILED(sink->QueryInterface(m_Events, (void**)&dispatch)) || !dispatch)
            return CONNECT_E_CANNOTCONNECT;
        *cookie = ++m_NextCookie;
        Sinks[*cookie] = dispatch;
        return S_OK;
    }
    STDMETHODIMP Unadvise(DWORD cookie) override
    {
        auto it = Sinks.find(cookie);
        if (it == Sinks.end())
            return CONNECT_E_NOCONNECTION;
        it->second->Release();
        Sinks.erase(it);
        return S_OK;
    }
    STDMETHODIMP EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

    // The event as the page sends it: one argument, the event object (none here).
    void Fire(DISPID event)
    {
        std::map<DWORD, IDispatch*> now = Sinks;
        for (auto& sink : now)
        {
            VARIANT argument;
            ::VariantInit(&argument);
            argument.vt = VT_DISPATCH;
            argument.pdispVal = nullptr;
            DISPPARAMS params = {&argument, nullptr, 1, 0};
            VARIANT result;
            ::VariantInit(&result);
            sink.second->Invoke(event, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
        }
    }

    std::map<DWORD, IDispatch*> Sinks;
    LONG References = 0;

private:
    IID m_Events;
    DWORD m_NextCookie = 0;
};

// An element or the document: a dispatch object with one event connection point; the document also answers
// "getElementById" for its elements.
class CFakePageObject : public IDispatch, public IConnectionPointContainer
{
public:
    explicit CFakePageObject(REFIID events) : Point(events), m_Events(events) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDispatch)
            *object = static_cast<IDispatch*>(this);
        else if (iid == IID_IConnectionPointContainer)
            *object = static_cast<IConnectionPointContainer*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++References; }
    ULONG STDMETHODCALLTYPE Release() override { return --References; }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        if (count != 1 || wcscmp(names[0], L"getElementById") != 0 || Elements.empty())
            return DISP_E_UNKNOWNNAME;
        ids[0] = 77;
        return S_OK;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                        UINT*) override
    {
        if (id != 77 || !params || params->cArgs != 1 || params->rgvarg[0].vt != VT_BSTR || !result)
            return DISP_E_MEMBERNOTFOUND;
        ::VariantInit(result);
        auto it = Elements.find(params->rgvarg[0].bstrVal);
        if (it == Elements.end())
        {
            result->vt = VT_NULL;
            return S_OK;
        }
        result->vt = VT_DISPATCH;
        result->pdispVal = it->second;
        it->second->AddRef();
        return S_OK;
    }
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override
    {
        *point = nullptr;
        if (iid != m_Events)
            return CONNECT_E_NOCONNECTION;
        *point = &Point;
        Point.AddRef();
        return S_OK;
    }

    CFakeConnectionPoint Point;
    std::map<std::wstring, IDispatch*> Elements;
    LONG References = 0;

private:
    IID m_Events;
};

class CEventHtmlDlg : public CDHtmlDialogImpl<CEventHtmlDlg>
{
public:
    std::vector<std::wstring> Calls;
    IDispatch* Page = nullptr;
    IDispatch* LastSource = nullptr;

    BEGIN_MSG_MAP(CEventHtmlDlg)
        CHAIN_MSG_MAP(CDHtmlDialogImpl<CEventHtmlDlg>)
    END_MSG_MAP()

    BEGIN_DHTML_EVENT_MAP(CEventHtmlDlg)
        DHTML_EVENT_ONCLICK(L"ok", OnOkClick)
        DHTML_EVENT(DISPID_HTMLELEMENTEVENTS2_ONMOUSEOVER, L"ok", OnOkOver)
        DHTML_EVENT_ONCLICK(L"missing", OnMissingClick)
        DHTML_EVENT_ONCLICK(L"logo", OnLogoClick)
        DHTML_DOCUMENT_EVENT(DISPID_HTMLDOCUMENTEVENTS2_ONKEYDOWN, OnDocumentKey)
    END_DHTML_EVENT_MAP()

    IDispatch* PageDocument() override
    {
        if (Page)
            Page->AddRef();
        return Page;
    }

    HRESULT OnOkClick(IDispatch* source) { return Record(L"ok click", source); }
    HRESULT OnOkOver(IDispatch* source) { return Record(L"ok over", source); }
    HRESULT OnMissingClick(IDispatch* source) { return Record(L"missing click", source); }
    HRESULT OnLogoClick(IDispatch* source) { return Record(L"logo click", source); }
    HRESULT OnDocumentKey(IDispatch* source) { return Record(L"document key", source); }

private:
    HRESULT Record(const wchar_t* what, IDispatch* source)
    {
        Calls.push_back(what);
        LastSource = source;
        return S_OK;
    }
};

class CDHtmlEventSinkTest : public CWindowTest
{
protected:
    CDHtmlEventSinkTest()
        : Document(winlib::kHtmlDocumentEvents2), Ok(winlib::kHtmlElementEvents2), Logo(winlib::kHtmlElementEvents2)
    {
        Document.Elements[L"ok"] = &Ok;
        Document.Elements[L"logo"] = &Logo;
    }
    // Every connection the page holds.
    size_t Connected() const { return Document.Point.Sinks.size() + Ok.Point.Sinks.size() + Logo.Point.Sinks.size(); }

    CFakePageObject Document, Ok, Logo;
};

// The dialog's own browser as the events name it.
IDispatch* OwnBrowser(CEventHtmlDlg& dialog)
{
    IDispatch* own = nullptr;
    CWebBrowserHost* host = dialog.BrowserHost();
    if (host && host->Browser())
        host->Browser()->QueryInterface(IID_IDispatch, (void**)&own);
    return own;
}
}

TEST_F(CDHtmlEventSinkTest, WithoutADocumentNothingIsConnectedAndNothingFails)
{
    CEventHtmlDlg dialog;
    EXPECT_EQ(0, dialog.ConnectDocumentSinks(nullptr));
    EXPECT_EQ(0, dialog.ConnectElementSinks(nullptr));
    EXPECT_EQ(nullptr, winlib::FindPageElement(nullptr, L"ok"));
    EXPECT_EQ(nullptr, winlib::FindPageElement(&Document, L""));
    RunModal([&] { return dialog.DoModal(nullptr); }, [&](HWND modal) {
        IDispatch* own = OwnBrowser(dialog);
        ASSERT_TRUE(own != nullptr) << "the browser object exists even without an engine";
        // The browser's own document: none here, so every step passes over the sinks.
        dialog.OnNavigateComplete2(own, L"file://C:/page.html");
        dialog.OnDocumentComplete(own, L"file://C:/page.html");
        EXPECT_EQ(0u, dialog.DocumentSinkCount());
        EXPECT_EQ(0u, dialog.ElementSinkCount());
        own->Release();
        ::EndDialog(modal, IDOK);
    });
    EXPECT_EQ(0u, Connected());
}

TEST_F(CDHtmlEventSinkTest, TheMapsEventsReachTheirHandlersFromNavigationToTheDialogsEnd)
{
    CEventHtmlDlg dialog;
    dialog.Page = &Document;
    RunModal([&] { return dialog.DoModal(nullptr); }, [&](HWND modal) {
        IDispatch* own = OwnBrowser(dialog);
        ASSERT_TRUE(own != nullptr);
        // Another browser's (a frame's) completions connect nothing.
        dialog.OnNavigateComplete2(nullptr, L"file://C:/frame.html");
        dialog.OnDocumentComplete(nullptr, L"file://C:/frame.html");
        EXPECT_EQ(0u, Connected());

        // Navigation completion: the document's own events; the elements wait for the whole document.
        dialog.OnNavigateComplete2(own, L"file://C:/page.html");
        EXPECT_EQ(1u, Document.Point.Sinks.size());
        EXPECT_EQ(0u, Ok.Point.Sinks.size());
        Document.Point.Fire(DISPID_HTMLDOCUMENTEVENTS2_ONKEYDOWN);
        Document.Point.Fire(DISPID_HTMLDOCUMENTEVENTS2_ONCLICK);  // not in the map
        EXPECT_EQ((std::vector<std::wstring>{L"document key"}), dialog.Calls);
        EXPECT_EQ(static_cast<IDispatch*>(&Document), dialog.LastSource);

        // Document completion: one sink per element of the map that the page has ("missing" it has not).
        dialog.OnDocumentComplete(own, L"file://C:/page.html");
        EXPECT_EQ(1u, Ok.Point.Sinks.size()) << "two entries, one sink";
        EXPECT_EQ(1u, Logo.Point.Sinks.size());
        EXPECT_EQ(2u, dialog.ElementSinkCount());
        dialog.OnDocumentComplete(own, L"file://C:/page.html");
        EXPECT_EQ(1u, Ok.Point.Sinks.size()) << "a second completion connects nothing twice";
        dialog.Calls.clear();
        Ok.Point.Fire(DISPID_HTMLELEMENTEVENTS2_ONCLICK);
        Ok.Point.Fire(DISPID_HTMLELEMENTEVENTS2_ONMOUSEOVER);
        Ok.Point.Fire(DISPID_HTMLELEMENTEVENTS2_ONDBLCLICK);  // not in the map
        Logo.Point.Fire(DISPID_HTMLELEMENTEVENTS2_ONCLICK);
        EXPECT_EQ((std::vector<std::wstring>{L"ok click", L"ok over", L"logo click"}), dialog.Calls);
        EXPECT_EQ(static_cast<IDispatch*>(&Logo), dialog.LastSource);

        // Script run in the page keeps its sinks; any other address drops them all.
        VARIANT_BOOL cancel = VARIANT_FALSE;
        dialog.OnBeforeNavigate2(own, L"javascript:void(0)", &cancel);
        EXPECT_EQ(3u, Connected());
        dialog.OnBeforeNavigate2(own, L"file://C:/other.html", &cancel);
        EXPECT_EQ(0u, Connected());
        dialog.Calls.clear();
        Ok.Point.Fire(DISPID_HTMLELEMENTEVENTS2_ONCLICK);
        EXPECT_TRUE(dialog.Calls.empty());

        // The next page connects again, and the dialog's end disconnects everything.
        dialog.OnNavigateComplete2(own, L"file://C:/other.html");
        dialog.OnDocumentComplete(own, L"file://C:/other.html");
        EXPECT_EQ(3u, Connected());
        own->Release();
        ::EndDialog(modal, IDCANCEL);
    });
    EXPECT_EQ(0u, Connected()) << "disconnected when the dialog is destroyed";
    EXPECT_EQ(0, Document.Point.References);
    EXPECT_EQ(0, Ok.Point.References);
    EXPECT_EQ(0, Ok.References) << "every page object released";
    EXPECT_EQ(0, Document.References);
}
