// The HTML dialog host: the template it runs from, the browser filling the client area, window.external, the
// keys kept from the page, navigation forgetting the document, and the auto-size's target and animation.
#include <gtest/gtest.h>
#include "tests/harness/CWindowTestHarness.h"
#include "winlib/CDHtmlDialogImpl.h"
#include "winlib/CDialogTemplate.h"
#include <cstdlib>
#include <exdispid.h>
#include <string>
#include <vector>

using namespace harness;

namespace
{
class CTestHtmlDlg : public CDHtmlDialogImpl<CTestHtmlDlg>
{
public:
    std::vector<std::wstring> Calls;
    BOOL Safe = TRUE;
    bool BrowserAtInit = false;

    BEGIN_MSG_MAP(CTestHtmlDlg)
        CHAIN_MSG_MAP(CDHtmlDialogImpl<CTestHtmlDlg>)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    BEGIN_EXTERNAL_METHOD_MAP(CTestHtmlDlg)
        EXTERNAL_METHOD(L"first", OnFirst)
        EXTERNAL_METHOD(L"second", OnSecond)
    END_EXTERNAL_METHOD_MAP()

    BOOL IsExternalDispatchSafe() override { return Safe; }

    HRESULT OnFirst(DISPPARAMS* params, VARIANT* result)
    {
        Calls.push_back(L"first " + std::to_wstring(params ? params->cArgs : 99));
        if (result)
        {
            result->vt = VT_I4;
            result->lVal = 7;
        }
        return S_OK;
    }
    HRESULT OnSecond(DISPPARAMS*, VARIANT*)
    {
        Calls.push_back(L"second");
        return S_OK;
    }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
    {
        BrowserAtInit = HostWindow() != nullptr;
        return TRUE;
    }
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&)
    {
        EndDialog(IDCANCEL);
        return 0;
    }
};

class CDHtmlDialogImplTest : public CWindowTest
{
};

MSG Key(UINT message, WPARAM vk)
{
    MSG msg = {};
    msg.message = message;
    msg.wParam = vk;
    return msg;
}
}

TEST(CDHtmlDialogTemplate, IsTheFixedPopupWithoutFontOrControls)
{
    const DLGTEMPLATE* t = winlib::DHtmlDialogTemplate();
    ASSERT_TRUE(t != nullptr);
    EXPECT_EQ(t, winlib::DHtmlDialogTemplate()) << "built once";
    EXPECT_EQ(0x80CA0080u, CDialogTemplate::GetStyle(t));
    EXPECT_EQ(0u, CDialogTemplate::GetExStyle(t));
    EXPECT_EQ(0, t->cdit);
    EXPECT_EQ(300, t->cx);
    EXPECT_EQ(200, t->cy);
}

TEST(CDHtmlDialogKeys, ThePageDoesNotSeeTheDialogsKeys)
{
    const struct
    {
        UINT Message;
        WPARAM Key;
        bool Ctrl, Alt;
        bool Consumed;
    } cases[] = {
        {WM_KEYDOWN, VK_BACK, false, false, true},
        {WM_KEYUP, VK_ESCAPE, false, false, true},
        {WM_KEYDOWN, VK_F1, false, false, true},
        {WM_KEYDOWN, VK_F12, false, false, true},
        {WM_KEYDOWN, 'A', true, false, true},        // any key with Ctrl
        {WM_KEYUP, VK_TAB, true, false, true},
        {WM_KEYDOWN, VK_LEFT, false, true, true},     // Alt with Home, Left, Right
        {WM_SYSKEYDOWN, VK_HOME, false, true, true},  // also as system keys
        {WM_SYSKEYUP, VK_RIGHT, false, true, true},
        {WM_KEYDOWN, 'A', false, false, false},       // everything else goes to the page
        {WM_KEYDOWN, VK_TAB, false, false, false},
        {WM_KEYDOWN, VK_RETURN, false, false, false},
        {WM_KEYDOWN, VK_UP, false, true, false},
        {WM_SYSKEYDOWN, VK_F4, false, true, false},
        {WM_CHAR, 'a', true, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Consumed, winlib::DHtmlConsumesKey(Key(c.Message, c.Key), c.Ctrl, c.Alt))
            << "message " << c.Message << " key " << c.Key << " ctrl " << c.Ctrl << " alt " << c.Alt;
}

TEST(CDHtmlDialogNavigation, OnlyScriptAddressesKeepThePage)
{
    EXPECT_TRUE(winlib::IsScriptAddress(L"javascript:void(0)"));
    EXPECT_TRUE(winlib::IsScriptAddress(L"JavaScript:go()"));
    EXPECT_FALSE(winlib::IsScriptAddress(L"javascript"));
    EXPECT_FALSE(winlib::IsScriptAddress(L"file://C:/media/about.html"));
    EXPECT_FALSE(winlib::IsScriptAddress(L" javascript:x"));
    EXPECT_FALSE(winlib::IsScriptAddress(nullptr));
}

TEST(CDHtmlDialogAutoSize, TheTargetKeepsTheCentreAndStaysInsideTheWorkArea)
{
    const RECT current = {100, 100, 700, 500};  // 600 x 400, centre (400, 300)
    const SIZE frame = {8, 30}, work = {1024, 768};
    const struct
    {
        const char* What;
        SIZE Client;
        RECT Expected;
    } cases[] = {
        {"page of 400 x 300", {400, 300}, {196, 135, 604, 465}},
        {"exactly the current size", {592, 370}, {100, 100, 700, 500}},
        {"larger than the work area", {3000, 2000}, {-112, -84, 912, 684}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(SameRect(c.Expected, winlib::DHtmlAutoSizeTarget(current, c.Client, frame, work))) << c.What;

    const RECT target = {196, 135, 604, 465};
    const RECT half = winlib::DHtmlAnimationStep(current, target, 5, 10);
    EXPECT_EQ(600 - 96, Width(half)) << "half the width difference after half the steps";
    EXPECT_EQ(400 - 2 * 17, Height(half)) << "each side moves by a whole number of pixels";
    const RECT last = winlib::DHtmlAnimationStep(current, target, 10, 10);
    EXPECT_EQ(Width(target), Width(last));
    EXPECT_EQ(Height(target), Height(last));
}

TEST_F(CDHtmlDialogImplTest, TheBrowserFillsTheClientAreaAndTheDialogClosesWithoutAnEngine)
{
    CTestHtmlDlg dialog;
    INT_PTR result = RunModal([&] { return dialog.DoModal(nullptr); }, [&](HWND modal) {
        EXPECT_TRUE(dialog.BrowserAtInit) << "the host is made before the dialog's own initialisation";
        EXPECT_EQ(L"DHTML Dialog", Text(modal));
        HWND host = dialog.HostWindow();
        ASSERT_TRUE(host != nullptr);
        EXPECT_TRUE(dialog.BrowserHost() != nullptr);
        EXPECT_EQ(winlib::kDHtmlHostFlags, dialog.BrowserHost()->HostFlags());
        EXPECT_TRUE(dialog.BrowserHost()->ContextMenuSuppressed());
        EXPECT_TRUE(SameRect(ClientRect(modal), RectInParent(host)));
        ::SetWindowPos(modal, nullptr, 0, 0, 500, 360, SWP_NOMOVE | SWP_NOZORDER);
        PumpIdle();
        EXPECT_TRUE(SameRect(ClientRect(modal), RectInParent(host))) << "and follows the dialog's size";
        // No engine here: no document, and every call on it fails quietly.
        EXPECT_EQ(nullptr, dialog.Document());
        EXPECT_FALSE(dialog.SetElementText(L"Version", L"1.0"));
        RECT before = RectInParent(modal);
        dialog.AutoSize(0);
        EXPECT_TRUE(SameRect(before, RectInParent(modal))) << "nothing to size to without a body";
        ::SendMessageW(modal, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_EQ(nullptr, dialog.HostWindow()) << "the browser goes with the dialog";
}

TEST_F(CDHtmlDialogImplTest, WindowExternalFindsNamesExactlyAndCallsTheirHandlers)
{
    for (BOOL safe : {TRUE, FALSE})
    {
        CTestHtmlDlg dialog;
        dialog.Safe = safe;
        RunModal([&] { return dialog.DoModal(nullptr); }, [&](HWND modal) {
            IDispatch* external = dialog.ExternalDispatch();
            ASSERT_TRUE(external != nullptr);
            EXPECT_EQ(safe ? external : nullptr, dialog.BrowserHost()->External())
                << "the page reaches it only when it is safe";
            const struct
            {
                const wchar_t* Name;
                HRESULT Result;
                DISPID Id;
            } names[] = {
                {L"first", S_OK, 0},
                {L"second", S_OK, 1},
                {L"First", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
                {L"third", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
            };
            for (const auto& n : names)
            {
                LPOLESTR name = const_cast<LPOLESTR>(n.Name);
                DISPID id = 12345;
                EXPECT_EQ(n.Result, external->GetIDsOfNames(IID_NULL, &name, 1, 0, &id)) << n.Name;
                EXPECT_EQ(n.Id, id) << n.Name;
            }
            LPOLESTR two[] = {const_cast<LPOLESTR>(L"first"), const_cast<LPOLESTR>(L"second")};
            DISPID ids[2];
            EXPECT_EQ(DISP_E_UNKNOWNNAME, external->GetIDsOfNames(IID_NULL, two, 2, 0, ids)) << "one name at a time";

            VARIANT argument;
            ::VariantInit(&argument);
            argument.vt = VT_I4;
            argument.lVal = 3;
            DISPPARAMS params = {&argument, nullptr, 1, 0};
            VARIANT result;
            ::VariantInit(&result);
            result.vt = VT_I4;
            EXPECT_EQ(S_OK, external->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr));
            EXPECT_EQ(VT_I4, result.vt);
            EXPECT_EQ(7, result.lVal);
            EXPECT_EQ(S_OK, external->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, nullptr, &result, nullptr, nullptr));
            EXPECT_EQ(VT_EMPTY, result.vt) << "the result is cleared first";
            EXPECT_EQ(DISP_E_MEMBERNOTFOUND, external->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &params, &result,
                                                             nullptr, nullptr));
            EXPECT_EQ(DISP_E_MEMBERNOTFOUND, external->Invoke(-1, IID_NULL, 0, DISPATCH_METHOD, &params, &result,
                                                             nullptr, nullptr));
            EXPECT_EQ((std::vector<std::wstring>{L"first 1", L"second"}), dialog.Calls);
            ::EndDialog(modal, IDOK);
        });
    }
}

TEST_F(CDHtmlDialogImplTest, NavigationElsewhereForgetsThePageAndScriptKeepsIt)
{
    CTestHtmlDlg dialog;
    RunModal([&] { return dialog.DoModal(nullptr); }, [&](HWND modal) {
        CWebBrowserHost* host = dialog.BrowserHost();
        ASSERT_TRUE(host && host->Browser()) << "the browser object exists even without an engine";
        IDispatch* own = nullptr;
        ASSERT_TRUE(SUCCEEDED(host->Browser()->QueryInterface(IID_IDispatch, (void**)&own)));
        dialog.OnNavigateComplete2(own, L"file://C:/page.html");
        EXPECT_STREQ(L"file://C:/page.html", dialog.m_CurrentUrl);
        VARIANT_BOOL cancel = VARIANT_FALSE;
        dialog.OnBeforeNavigate2(own, L"JavaScript:refresh()", &cancel);
        EXPECT_STREQ(L"file://C:/page.html", dialog.m_CurrentUrl) << "script keeps the page";
        dialog.OnBeforeNavigate2(nullptr, L"file://C:/other.html", &cancel);
        EXPECT_STREQ(L"file://C:/page.html", dialog.m_CurrentUrl) << "another browser's events change nothing";
        dialog.OnBeforeNavigate2(own, L"file://C:/other.html", &cancel);
        EXPECT_EQ(nullptr, dialog.m_CurrentUrl) << "any other address drops the page";
        EXPECT_EQ(VARIANT_FALSE, cancel) << "navigation is never cancelled";
        own->Release();
        ::EndDialog(modal, IDOK);
    });
}

TEST_F(CDHtmlDialogImplTest, AutoSizeAnimatesToTheClientSizeAroundTheOldCentreWithinTheWorkArea)
{
    RECT work;
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const struct
    {
        const char* What;
        SIZE Client;
        bool WholeWorkArea;
    } cases[] = {
        {"400 x 300", {400, 300}, false},
        {"the same size again", {400, 300}, false},
        {"larger than the work area", {5000, 4000}, true},
    };
    CTestHtmlDlg dialog;
    RunModal([&] { return dialog.DoModal(nullptr); }, [&](HWND modal) {
        for (const auto& c : cases)
        {
            RECT before = RectInParent(modal);
            dialog.AnimateToClientSize(c.Client);
            RECT after = RectInParent(modal);
            if (c.WholeWorkArea)
            {
                EXPECT_EQ(Width(work), Width(after)) << c.What;
                EXPECT_EQ(Height(work), Height(after)) << c.What;
                continue;
            }
            RECT client = ClientRect(modal);
            EXPECT_EQ(c.Client.cx, Width(client)) << c.What;
            EXPECT_EQ(c.Client.cy, Height(client)) << c.What;
            EXPECT_LE(std::abs((before.left + before.right) - (after.left + after.right)), 1) << c.What;
            EXPECT_LE(std::abs((before.top + before.bottom) - (after.top + after.bottom)), 1) << c.What;
            EXPECT_TRUE(SameRect(client, RectInParent(dialog.HostWindow()))) << c.What;
        }
        ::EndDialog(modal, IDOK);
    });
}
