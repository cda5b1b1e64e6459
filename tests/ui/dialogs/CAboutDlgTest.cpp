// The about box: the version text split with bounds, the page's address, the caption, which keys close it, and
// the page's two calls, all without a browser engine.
#include <gtest/gtest.h>
#include "app/CApp.h"
#include "tests/harness/CWindowTestHarness.h"
#include "ui/dialogs/CAboutDlg.h"
#include "Version.h"
#include <cstdlib>
#include <string>

using namespace harness;

namespace
{
// Tests the about box at three levels: the static text functions called directly, the dialog run
// modally, and the page's calls made through its IDispatch. In the modal tests RunModal takes one
// callable that opens the dialog and blocks, and a second that receives the dialog's window, does
// the checks and must finish by sending or posting something that closes it. The visible m_Owner
// window is what the dialog should open over and centre on. Results needed after closing are
// copied out by the second callable, because the window is gone by then.
class CAboutDlgTest : public CWindowTest
{
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        m_Owner = ::CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE, 40, 60, 600, 420, nullptr, nullptr,
                                    nullptr, nullptr);
    }
    void TearDown() override
    {
        ::DestroyWindow(m_Owner);
        CWindowTest::TearDown();
    }
    HWND m_Owner = nullptr;
};

// Calls a method as page script would: look up the name, then invoke its id. A failed lookup is
// returned as it is, so an unknown name shows as DISP_E_UNKNOWNNAME. A null argument means a call
// with no arguments.
HRESULT CallExternal(IDispatch* external, const wchar_t* name, VARIANT* argument)
{
    // GetIDsOfNames takes non-const strings, hence the cast.
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = external->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr))
        return hr;
    DISPPARAMS params = {argument, nullptr, argument ? 1u : 0u, 0};
    VARIANT result;
    ::VariantInit(&result);
    return external->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
}
}

TEST(CAboutDlgVersion, TheFileVersionSplitsIntoVersionAndBuild)
{
    // The version is the first two parts joined by a dot and the build is the last part read, so
    // eleven parts give build 8. A lone part gives no build, and an empty first part gives nothing
    // at all. In the last row a part of 39 digits is cut to 32, and the second part serves as both
    // minor version and build.
    const struct
    {
        const wchar_t* Text;
        const wchar_t* Version;
        const wchar_t* Build;
    } cases[] = {
        {L"2, 6, 0, 2199", L"2.6", L"2199"},
        {L"1.0.0.1", L"1.0", L"1"},
        {L" 3 ,4 ,5 ,6 ", L"3.4", L"6"},
        {L"7", L"7", L""},
        {L"", L"", L""},
        {nullptr, L"", L""},
        {L", 5, 6", L"", L""},
        {L"1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11", L"1.2", L"8"},   // parts past the eighth are not read
        {L"123456789012345678901234567890123456789, 1", L"12345678901234567890123456789012.1", L"1"},
    };
    for (const auto& c : cases)
    {
        // Both start with old text, so the rows expecting empty strings prove that the function
        // clears its outputs, even for null.
        std::wstring version = L"old", build = L"old";
        CAboutDlg::ParseFileVersion(c.Text, version, build);
        EXPECT_EQ(c.Version, version) << (c.Text ? c.Text : L"(null)");
        EXPECT_EQ(c.Build, build) << (c.Text ? c.Text : L"(null)");
    }
}

TEST(CAboutDlgVersion, ThePageLiesInTheProgramsMediaFolder)
{
    // The program's file name is dropped and its folder kept with its backslashes; only the added
    // part uses forward slashes.
    EXPECT_EQ(L"file://C:\\Program Files\\Vantrell/media/about.html",
              CAboutDlg::PageAddress(L"C:\\Program Files\\Vantrell\\MediaVantrell.exe"));
    EXPECT_EQ(L"", CAboutDlg::PageAddress(L""));
    EXPECT_EQ(L"", CAboutDlg::PageAddress(nullptr));
    // The program's own version resource carries the project's version.
    EXPECT_EQ(L"" VANTRELL_VERSION_TEXT, CAboutDlg::ReadFileVersion());
}

TEST_F(CAboutDlgTest, ItOpensBlankOverTheActiveWindowAndTheCloseBoxEndsIt)
{
    ::SetActiveWindow(m_Owner);
    std::wstring caption;
    HWND owner = nullptr;
    // ShowAbout is given no owner, so m_Owner is made the active window first. The callable
    // returns 0 only to supply the INT_PTR result.
    RunModal([&] { g_pApp->ShowAbout(); return (INT_PTR)0; }, [&](HWND modal) {
        caption = Text(modal);
        owner = ::GetWindow(modal, GW_OWNER);
        EXPECT_TRUE(SaveScreenshot(modal));
        ::SendMessageW(modal, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    EXPECT_EQ(L"About Media Vantrell", caption);
    EXPECT_EQ(m_Owner, owner) << "over the active window";
    EXPECT_TRUE(MessageBoxes.empty());
}

TEST_F(CAboutDlgTest, EnterLeavesItOpenAndEscapeClosesIt)
{
    CAboutDlg dialog;
    bool openAfterOk = false;
    INT_PTR result = RunModal([&] { return dialog.DoModal(m_Owner); }, [&](HWND modal) {
        ::SendMessageW(modal, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        openAfterOk = ::IsWindow(modal) != FALSE;
        // The keys go through the dialog's own loop, as the user's do: Enter first, then Escape.
        HWND focus = ::GetFocus() && ::IsChild(modal, ::GetFocus()) ? ::GetFocus() : modal;
        // Posted rather than sent, so the dialog's message loop fetches them and turns them into
        // dialog commands; a sent key would skip that step.
        for (WPARAM key : {(WPARAM)VK_RETURN, (WPARAM)VK_ESCAPE})
        {
            ::PostMessageW(focus, WM_KEYDOWN, key, 1);
            ::PostMessageW(focus, WM_KEYUP, key, 1 | (3u << 30));
        }
    });
    EXPECT_TRUE(openAfterOk);
    EXPECT_EQ(IDCANCEL, result) << "Enter did not end it; Escape did";
}

TEST_F(CAboutDlgTest, ItReadsTheVersionCentresAndAnswersThePagesCallsWithoutADocument)
{
    CAboutDlg dialog;
    INT_PTR result = RunModal([&] { return dialog.DoModal(m_Owner); }, [&](HWND modal) {
        EXPECT_EQ(L"" VANTRELL_VERSION_SHORT, dialog.VersionText);
        EXPECT_EQ(L"" VANTRELL_VERSION_BUILD_TEXT, dialog.BuildText);
        EXPECT_EQ(L"About Media Vantrell", dialog.CaptionText);
        RECT ownerRect = RectInParent(m_Owner), rc = RectInParent(modal);
        // Compares the sums of opposite edges, which is twice the centre. An owner from 40 to 640
        // gives 680 and a 301-pixel dialog from 189 to 490 gives 679, so an odd width needs the
        // tolerance of 1.
        EXPECT_LE(std::abs((ownerRect.left + ownerRect.right) - (rc.left + rc.right)), 1) << "centred over the owner";
        EXPECT_LE(std::abs((ownerRect.top + ownerRect.bottom) - (rc.top + rc.bottom)), 1);

        IDispatch* external = dialog.BrowserHost() ? dialog.BrowserHost()->External() : nullptr;
        ASSERT_TRUE(external != nullptr) << "the page may always use window.external";
        ::SetWindowPos(modal, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // Taken after the move to the corner, so any resizing or centring by the next calls would
        // show as a difference.
        RECT moved = RectInParent(modal);
        VARIANT width;
        ::VariantInit(&width);
        width.vt = VT_BSTR;
        // The string belongs to this test and is freed by VariantClear after the call.
        width.bstrVal = ::SysAllocString(L"not a number");
        EXPECT_EQ(S_OK, CallExternal(external, L"resizeWindow", &width));
        ::VariantClear(&width);
        // A missing argument is accepted like an unusable one: the call succeeds and changes
        // nothing.
        EXPECT_EQ(S_OK, CallExternal(external, L"resizeWindow", nullptr));
        EXPECT_TRUE(SameRect(moved, RectInParent(modal))) << "no page to size to: nothing moves";
        EXPECT_EQ(S_OK, CallExternal(external, L"centerWindow", nullptr));
        // Only the dialog is measured again; the owner has not moved since ownerRect was taken.
        rc = RectInParent(modal);
        EXPECT_LE(std::abs((ownerRect.left + ownerRect.right) - (rc.left + rc.right)), 1) << "centred again";
        // Names are matched by case: centerWindow was found just above, CenterWindow is not.
        EXPECT_EQ(DISP_E_UNKNOWNNAME, CallExternal(external, L"CenterWindow", nullptr));
        // Filling the page's elements fails quietly without a document.
        dialog.OnDocumentCompleteStep(L"file://nowhere");
        ::SendMessageW(modal, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_EQ(IDCANCEL, result);
}
