// The web browser host: the control in place in its window, the event sink's argument handling, the host-UI
// answers, and calls on a missing document or a destroyed host failing quietly.
#include <gtest/gtest.h>
#include "tests/harness/CWindowTestHarness.h"
#include "winlib/CWebBrowserHost.h"
#include <exdispid.h>
#include <mshtmhst.h>
#include <string>
#include <vector>

using namespace harness;

namespace
{
// Writes each call down as one line of text, so that a test can compare the whole sequence at
// once. A null address is recorded as "(null)", which keeps it apart from an empty one. LastSource
// takes no reference and serves for comparison only.
struct CRecordingListener : IWebBrowserEventListener
{
    std::vector<std::wstring> Events;
    IDispatch* LastSource = nullptr;
    // Stays in force until a test clears it, in spite of its name: later navigations are cancelled
    // too if they bring a flag to write to.
    bool CancelNext = false;

    void OnBeforeNavigate2(IDispatch* source, const wchar_t* url, VARIANT_BOOL* cancel) override
    {
        LastSource = source;
        Events.push_back(L"before " + std::wstring(url ? url : L"(null)"));
        if (CancelNext && cancel)
            *cancel = VARIANT_TRUE;
    }
    void OnNavigateComplete2(IDispatch* source, const wchar_t* url) override
    {
        LastSource = source;
        Events.push_back(L"navigated " + std::wstring(url ? url : L"(null)"));
    }
    void OnDocumentComplete(IDispatch* source, const wchar_t* url) override
    {
        LastSource = source;
        Events.push_back(L"complete " + std::wstring(url ? url : L"(null)"));
    }
    void OnCommandStateChange(long command, bool enabled) override
    {
        Events.push_back(L"command " + std::to_wstring(command) + (enabled ? L" on" : L" off"));
    }
};

// Puts a host window of 300 x 200 inside a visible parent and looks up the host object from the
// window. The tests hold m_Host as a plain pointer and never delete it. The static helpers build
// event arguments for calling the sink directly, so its handling can be tested without a browser
// firing events.
class CWebBrowserHostTest : public CWindowTest
{
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        m_Parent = ::CreateWindowExW(0, L"STATIC", L"browser parent", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 20, 20,
                                     420, 300, nullptr, nullptr, nullptr, nullptr);
        RECT rc = {10, 10, 310, 210};
        m_Window = CWebBrowserHost::Create(m_Parent, rc, 1133);
        m_Host = CWebBrowserHost::FromWindow(m_Window);
        // Lets messages left over from creating the control run before a test looks at it.
        PumpIdle();
    }
    void TearDown() override
    {
        // Destroying the parent takes the host window with it. The base class is torn down last,
        // after the windows of this fixture are gone.
        if (::IsWindow(m_Parent))
            ::DestroyWindow(m_Parent);
        CWindowTest::TearDown();
    }

    // Invokes the host's sink as the browser would, with the arguments last first.
    static void Fire(IDispatch* sink, DISPID id, std::vector<VARIANT> argsLastFirst)
    {
        // The array is handed over as it is, so index 0 is the event's last argument. Nothing is
        // cleared afterwards: the variants only borrow their strings and objects, which stay with
        // the caller. The result of Invoke is dropped, as the tests judge by what the listener
        // recorded.
        DISPPARAMS params = {};
        params.cArgs = (UINT)argsLastFirst.size();
        params.rgvarg = argsLastFirst.empty() ? nullptr : argsLastFirst.data();
        VARIANT result;
        ::VariantInit(&result);
        sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    }

    // Sets the type only; the helpers below fill in the matching member of the union.
    static VARIANT Typed(VARTYPE type)
    {
        VARIANT v;
        ::VariantInit(&v);
        v.vt = type;
        return v;
    }
    // Points at the target without copying it, so the target has to outlive the call. The browser
    // passes its addresses in this form.
    static VARIANT Ref(VARIANT* target)
    {
        VARIANT v = Typed(VT_BYREF | VT_VARIANT);
        v.pvarVal = target;
        return v;
    }
    // Borrows the string. Calling VariantClear on the result would free it under the test, which
    // still uses it.
    static VARIANT Str(BSTR s)
    {
        VARIANT v = Typed(VT_BSTR);
        v.bstrVal = s;
        return v;
    }
    // Takes no reference, so there is none to release.
    static VARIANT Disp(IDispatch* d)
    {
        VARIANT v = Typed(VT_DISPATCH);
        v.pdispVal = d;
        return v;
    }
    static VARIANT Int(long n)
    {
        VARIANT v = Typed(VT_I4);
        v.lVal = n;
        return v;
    }
    // The automation value for true is -1, not 1, so a C++ bool has to be translated.
    static VARIANT Bool(bool b)
    {
        VARIANT v = Typed(VT_BOOL);
        v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
        return v;
    }
    // The sink writes through this pointer, which is how an answer gets back to the browser.
    static VARIANT BoolRef(VARIANT_BOOL* b)
    {
        VARIANT v = Typed(VT_BYREF | VT_BOOL);
        v.pboolVal = b;
        return v;
    }

    HWND m_Parent = nullptr;
    HWND m_Window = nullptr;
    CWebBrowserHost* m_Host = nullptr;
};

TEST_F(CWebBrowserHostTest, TheControlIsInPlaceInItsWindowAndFollowsItsSize)
{
    ASSERT_TRUE(m_Window != nullptr);
    ASSERT_TRUE(m_Host != nullptr);
    EXPECT_EQ(m_Window, m_Host->Window());
    ASSERT_TRUE(m_Host->Browser() != nullptr) << "the platform's browser object";
    EXPECT_TRUE(m_Host->ControlUnknown() != nullptr);
    EXPECT_TRUE(m_Host->IsEventSinkConnected()) << "DWebBrowserEvents2 through the connection point";

    HWND inner = ::GetWindow(m_Window, GW_CHILD);
    ASSERT_TRUE(inner != nullptr) << "in-place activation gives the browser a window inside the host";
    // In place means that the browser's window covers the host's whole client area.
    EXPECT_TRUE(SameRect(ClientRect(m_Window), RectInParent(inner)));
    ::SetWindowPos(m_Window, nullptr, 0, 0, 390, 260, SWP_NOMOVE | SWP_NOZORDER);
    PumpIdle();
    // The size set above is the host's outer size. Expecting the same for the browser also
    // requires a host without a border.
    EXPECT_TRUE(SameRect(MakeRect(0, 0, 390, 260), RectInParent(inner))) << "the browser follows the host";

    // Only the browser itself counts as its own source; a frame's object or nothing does not.
    IDispatch* self = nullptr;
    ASSERT_TRUE(SUCCEEDED(m_Host->Browser()->QueryInterface(IID_IDispatch, (void**)&self)));
    EXPECT_TRUE(m_Host->IsOwnBrowser(self));
    // QueryInterface added a reference, which is given back once the comparison is done.
    self->Release();
    IDispatch* sink = m_Host->GetEventSink();
    // The sink is a valid dispatch object too, so being one is not enough to count as the browser.
    EXPECT_FALSE(m_Host->IsOwnBrowser(sink));
    EXPECT_FALSE(m_Host->IsOwnBrowser(nullptr));
    sink->Release();
    EXPECT_TRUE(CWebBrowserHost::FromWindow(m_Parent) == nullptr) << "not a host window";
}

TEST_F(CWebBrowserHostTest, NavigationIsReportedThroughTheConnectedSink)
{
    ASSERT_TRUE(m_Host != nullptr);
    CRecordingListener listener;
    m_Host->SetEventListener(&listener);
    ASSERT_TRUE(SUCCEEDED(m_Host->Navigate(L"about:blank")));
    // The event may arrive only as messages are handled, so the test pumps until one is recorded.
    ASSERT_TRUE(PumpUntil([&] { return !listener.Events.empty(); }, "the browser's first event"));
    EXPECT_EQ(L"before about:blank", listener.Events[0]);
    EXPECT_TRUE(m_Host->IsOwnBrowser(listener.LastSource)) << "the page's navigation comes from the browser itself";
    // The listener lives on this test's stack, while the host lasts until TearDown, so the host
    // has to forget it first.
    m_Host->SetEventListener(nullptr);
}

TEST_F(CWebBrowserHostTest, WithoutADocumentEveryDocumentCallFailsQuietly)
{
    ASSERT_TRUE(m_Host != nullptr);
    CRecordingListener listener;
    m_Host->SetEventListener(&listener);
    EXPECT_TRUE(SUCCEEDED(m_Host->Navigate(L"about:blank")));
    // A null address is refused with an error of its own instead of being taken for an empty page.
    EXPECT_EQ(E_FAIL, m_Host->Navigate(nullptr));
    PumpIdle();
    // The rest expects that no document exists. With an engine present about:blank has one, and
    // the calls below could succeed.
    if (m_Host->HasDocument())
        GTEST_SKIP() << "a browser engine is installed: the document calls are the engine's";
    IHTMLDocument2* document = m_Host->GetDocument();
    EXPECT_TRUE(document == nullptr);
    EXPECT_FALSE(m_Host->SetElementText(L"title", L"text"));
    EXPECT_FALSE(m_Host->SetElementHtml(L"title", L"<b>text</b>"));
    EXPECT_FALSE(m_Host->SetElementText(nullptr, L"text"));
    EXPECT_EQ(L"", m_Host->DocumentTitle());
    // Left uninitialised here, so the check for VT_EMPTY holds only if the call sets it even when
    // it fails.
    VARIANT attribute;
    EXPECT_FALSE(m_Host->GetBodyAttribute(L"dlg_width", attribute));
    EXPECT_EQ(VT_EMPTY, attribute.vt);
    // Starts at 1 so that the 0 below shows the size was cleared on failure.
    SIZE size = {1, 1};
    EXPECT_FALSE(m_Host->GetBodyScrollSize(size));
    EXPECT_EQ(0, size.cx);
    EXPECT_TRUE(SUCCEEDED(m_Host->Navigate(L"about:blank", navNoHistory, L"_self", L"X-Test: 1\r\n")));
    MSG key = {m_Window, WM_KEYDOWN, VK_TAB, 0};
    // The result is not checked: the point is that the key can be offered without a document.
    m_Host->TranslateAccelerator(&key);
    EXPECT_TRUE(SaveScreenshot(m_Parent)) << "a blank window";
    m_Host->SetEventListener(nullptr);
}

TEST_F(CWebBrowserHostTest, TheSinkReadsEachEventsArgumentsByPositionAndType)
{
    ASSERT_TRUE(m_Host != nullptr);
    CRecordingListener listener;
    m_Host->SetEventListener(&listener);
    IDispatch* sink = m_Host->GetEventSink();
    ASSERT_TRUE(sink != nullptr);
    IDispatch* source = nullptr;
    m_Host->Browser()->QueryInterface(IID_IDispatch, (void**)&source);
    BSTR url = ::SysAllocString(L"file://C:/media/WizardBar.html");
    // urlValue borrows url, so the string is freed only after the last event. The empty value
    // fills the positions between the address and the cancel flag.
    VARIANT urlValue = Str(url), empty;
    ::VariantInit(&empty);
    VARIANT_BOOL cancel = VARIANT_FALSE;

    // BeforeNavigate2 (source, url, flags, frame, post data, headers, cancel), last first.
    listener.CancelNext = true;
    // The cancel flag is at index 0, the address at 5 and the source at 6. Reading them in the
    // documented order would mix them up.
    Fire(sink, DISPID_BEFORENAVIGATE2,
         {BoolRef(&cancel), Ref(&empty), Ref(&empty), Ref(&empty), Ref(&empty), Ref(&urlValue), Disp(source)});
    EXPECT_EQ(VARIANT_TRUE, cancel) << "the listener can cancel through the by-reference flag";
    EXPECT_EQ(source, listener.LastSource);
    Fire(sink, DISPID_NAVIGATECOMPLETE2, {Ref(&urlValue), Disp(source)});
    Fire(sink, DISPID_DOCUMENTCOMPLETE, {Ref(&urlValue), Disp(source)});
    // The on or off flag is the last argument and so comes first, with the command behind it.
    Fire(sink, DISPID_COMMANDSTATECHANGE, {Bool(true), Int(CSC_NAVIGATEBACK)});
    Fire(sink, DISPID_COMMANDSTATECHANGE, {Bool(false), Int(CSC_NAVIGATEFORWARD)});
    // Too few arguments, the wrong types, an event nobody listens for: nothing is read that is not there.
    Fire(sink, DISPID_BEFORENAVIGATE2, {Ref(&urlValue), Disp(source)});
    // Two arguments are enough for this event, so it is still reported, but a number is not taken
    // for an address or a source.
    Fire(sink, DISPID_NAVIGATECOMPLETE2, {Int(5), Int(7)});
    Fire(sink, DISPID_DOCUMENTCOMPLETE, {});
    Fire(sink, DISPID_TITLECHANGE, {Str(url)});
    // The count is right and no type is: the event is reported with an empty address, and there is
    // no flag to write to although CancelNext is still set.
    Fire(sink, DISPID_BEFORENAVIGATE2, {Int(0), Int(0), Int(0), Int(0), Int(0), Int(0), Int(0)});
    // Even the parameter block may be null, which counts as having no arguments.
    sink->Invoke(DISPID_DOCUMENTCOMPLETE, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr);

    const std::wstring address = L"file://C:/media/WizardBar.html";
    // Eleven calls leave seven entries. Nothing is recorded for the two calls with too few
    // arguments, the title change and the null block. The last two entries end in an empty
    // address, not "(null)", so the sink passes an empty string when it finds none.
    EXPECT_EQ((std::vector<std::wstring>{L"before " + address, L"navigated " + address, L"complete " + address,
                                         L"command 2 on", L"command 1 off", L"navigated ", L"before "}),
              listener.Events);

    m_Host->SetEventListener(nullptr);
    listener.Events.clear();
    Fire(sink, DISPID_NAVIGATECOMPLETE2, {Ref(&urlValue), Disp(source)});
    EXPECT_TRUE(listener.Events.empty()) << "no listener, no call";

    // Once the window is gone the sink the browser may still hold reaches nobody.
    m_Host->SetEventListener(&listener);
    ::DestroyWindow(m_Window);
    // The test still holds its own reference, so the sink outlives the window. The listener was
    // set again just before, so the silence comes from the host being gone and not from a missing
    // listener.
    Fire(sink, DISPID_NAVIGATECOMPLETE2, {Ref(&urlValue), Disp(source)});
    EXPECT_TRUE(listener.Events.empty());
    sink->Release();
    source->Release();
    ::SysFreeString(url);
}

TEST_F(CWebBrowserHostTest, TheSiteAnswersTheHostUiCallbacksFromTheHostsSettings)
{
    ASSERT_TRUE(m_Host != nullptr && m_Host->Browser() != nullptr);
    IOleObject* ole = nullptr;
    // Goes from the browser to its client site, then asks that for the other interfaces, as the
    // browser does. Each step returns a reference, released at the end.
    ASSERT_TRUE(SUCCEEDED(m_Host->Browser()->QueryInterface(IID_IOleObject, (void**)&ole)));
    IOleClientSite* site = nullptr;
    ASSERT_TRUE(SUCCEEDED(ole->GetClientSite(&site)) && site);
    IDocHostUIHandler* ui = nullptr;
    ASSERT_TRUE(SUCCEEDED(site->QueryInterface(IID_IDocHostUIHandler, (void**)&ui)));
    IOleInPlaceSite* inPlace = nullptr;
    ASSERT_TRUE(SUCCEEDED(site->QueryInterface(IID_IOleInPlaceSite, (void**)&inPlace)));

    HWND window = nullptr;
    EXPECT_EQ(S_OK, inPlace->GetWindow(&window));
    EXPECT_EQ(m_Window, window);

    m_Host->SetHostFlags(DOCHOSTUIFLAG_DIALOG | DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO);
    DOCHOSTUIINFO info = {};
    // The caller has to fill in the size before asking.
    info.cbSize = sizeof(info);
    EXPECT_EQ(S_OK, ui->GetHostInfo(&info));
    EXPECT_EQ((DWORD)(DOCHOSTUIFLAG_DIALOG | DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO), info.dwFlags);

    POINT at = {0, 0};
    EXPECT_EQ(S_FALSE, ui->ShowContextMenu(0, &at, nullptr, nullptr)) << "the page's own menu by default";
    m_Host->SetContextMenuSuppressed(true);
    EXPECT_EQ(S_OK, ui->ShowContextMenu(0, &at, nullptr, nullptr)) << "handled: no menu";

    // Starts as a pointer that is not null, so the null check proves that the call clears it even
    // when it has nothing to offer.
    IDispatch* external = (IDispatch*)0x1;
    EXPECT_EQ(E_NOTIMPL, ui->GetExternal(&external));
    EXPECT_TRUE(external == nullptr);
    IDispatch* object = m_Host->GetEventSink();  // any dispatch object will do
    m_Host->SetExternal(object);
    EXPECT_EQ(S_OK, ui->GetExternal(&external));
    EXPECT_EQ(object, external);
    // GetExternal hands out a reference of its own, apart from the one the test got from
    // GetEventSink.
    external->Release();
    // The host drops the object before the test gives up its last reference to it.
    m_Host->SetExternal(nullptr);
    object->Release();

    // Claims F5 going down and nothing else, so Tab can show that other keys still pass the
    // filter.
    struct CF5Filter : IWebBrowserKeyFilter
    {
        bool ConsumeKey(const MSG& msg) override { return msg.message == WM_KEYDOWN && msg.wParam == VK_F5; }
    } filter;
    MSG f5 = {m_Window, WM_KEYDOWN, VK_F5, 0}, tab = {m_Window, WM_KEYDOWN, VK_TAB, 0};
    EXPECT_EQ(S_FALSE, ui->TranslateAccelerator(&f5, nullptr, 0)) << "without a filter every key goes to the page";
    m_Host->SetKeyFilter(&filter);
    // S_OK tells the browser that the key is dealt with; S_FALSE, as for Tab, leaves it to the
    // page.
    EXPECT_EQ(S_OK, ui->TranslateAccelerator(&f5, nullptr, 0));
    EXPECT_EQ(S_FALSE, ui->TranslateAccelerator(&tab, nullptr, 0));
    // The filter is a local of this test, so the host must not keep it beyond this point.
    m_Host->SetKeyFilter(nullptr);

    inPlace->Release();
    ui->Release();
    site->Release();
    ole->Release();
}
}
