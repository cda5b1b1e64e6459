// Dialogs of the layer: modal and modeless, from the module's dialog resource and from templates built in
// memory in both forms, with the template's style edited in place before the dialog is made.
#include <gtest/gtest.h>
#include "WinlibTestUtil.h"
#include "winlib/CDialogImpl.h"
#include "winlib/CDialogTemplate.h"
#include "winlib/CWebBrowserHost.h"
#include <string>

namespace
{
const int kEdit = 100;

// Runs once: notes what the dialog looks like at its start, then ends with the code it was given.
class ProbeDialog : public CDialogImpl<ProbeDialog>
{
public:
    static LPCWSTR s_Resource;
    static LPCWSTR GetDialogResource() { return s_Resource; }

    LPARAM initParam = 0;
    std::wstring editText;
    DWORD style = 0;
    LONG fontWeight = 0;
    int finals = 0;
    bool endAtOnce = true;
    int endCode = 0;

    BEGIN_MSG_MAP(ProbeDialog)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_APP + 1, OnThrow)
        COMMAND_ID_HANDLER(IDOK, OnOk)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM l, BOOL&)
    {
        initParam = l;
        wchar_t buf[64] = {};
        ::GetDlgItemTextW(m_hWnd, kEdit, buf, 64);
        editText = buf;
        style = GetStyle();
        LOGFONTW lf = {};
        if (HFONT f = GetFont())
            ::GetObjectW(f, sizeof(lf), &lf);
        fontWeight = lf.lfWeight;
        if (endAtOnce)
            PostMessage(WM_COMMAND, IDOK);
        return TRUE;
    }
    LRESULT OnThrow(UINT, WPARAM, LPARAM, BOOL&) { throw 3; }
    LRESULT OnOk(WORD, WORD, HWND, BOOL&)
    {
        EndDialog(endCode);
        return 0;
    }
    void OnFinalMessage(HWND) override { ++finals; }
};
LPCWSTR ProbeDialog::s_Resource = nullptr;

BOOL CALLBACK FirstDialog(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found)
{
    *(LPCWSTR*)found = name;
    return FALSE;
}

void BuildTemplate(CDialogTemplate& t, DWORD style)
{
    t.SetStyle(style);
    t.SetRect(10, 10, 160, 80);
    t.SetCaption(L"In memory");
    t.SetFont(8, L"MS Shell Dlg", FW_BOLD);
    t.AddControl(L"EDIT", L"hello", kEdit, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 5, 5, 100, 12);
    t.AddControl(L"BUTTON", L"OK", IDOK, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 5, 25, 50, 14);
}
}

TEST(CDialogImpl, ModalDialogsFromBothTemplateFormsRunAndEndWithTheirCode)
{
    struct Case
    {
        bool extended;
        int code;
    } cases[] = {{false, 41}, {true, 42}};
    for (const Case& c : cases)
    {
        CDialogTemplate t(c.extended);
        BuildTemplate(t, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
        // The style words are read and changed in place, whichever the form.
        void* raw = (void*)t.Get();
        EXPECT_EQ(c.extended, CDialogTemplate::IsExtended(raw));
        EXPECT_EQ(DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT), CDialogTemplate::GetStyle(raw));
        CDialogTemplate::SetStyle(raw, (CDialogTemplate::GetStyle(raw) & ~DS_MODALFRAME) | WS_THICKFRAME);
        CDialogTemplate::SetExStyle(raw, WS_EX_TOOLWINDOW);
        EXPECT_EQ(DWORD(WS_EX_TOOLWINDOW), CDialogTemplate::GetExStyle(raw));

        ProbeDialog dlg;
        dlg.endCode = c.code;
        EXPECT_EQ(c.code, dlg.DoModalIndirect(raw, nullptr, 1234)) << c.extended;
        EXPECT_EQ(1234, dlg.initParam);
        EXPECT_EQ(L"hello", dlg.editText);
        EXPECT_TRUE(dlg.style & WS_THICKFRAME) << c.extended;
        EXPECT_TRUE(dlg.style & WS_CAPTION) << c.extended;
        // Only the extended form carries the font weight.
        EXPECT_EQ(c.extended, dlg.fontWeight == FW_BOLD) << c.extended << " " << dlg.fontWeight;
        EXPECT_EQ(1, dlg.finals);
        EXPECT_EQ(nullptr, dlg.m_hWnd);
    }
}

TEST(CDialogImpl, ModelessDialogsLiveUntilEndedAndSurviveAThrowingHandler)
{
    CTestHost host;
    ASSERT_TRUE(host.CreateHost() != nullptr);
    for (bool extended : {false, true})
    {
        CDialogTemplate t(extended);
        BuildTemplate(t, WS_CHILD | WS_VISIBLE | DS_CONTROL);
        ProbeDialog dlg;
        dlg.endAtOnce = false;
        HWND h = dlg.CreateIndirect(t.Get(), host.m_hWnd, 7);
        ASSERT_TRUE(h != nullptr);
        EXPECT_EQ(h, dlg.m_hWnd);
        EXPECT_EQ(host.m_hWnd, ::GetParent(h));
        EXPECT_EQ(7, dlg.initParam);
        EXPECT_TRUE(::GetDlgItem(h, IDOK) != nullptr);
        EXPECT_EQ(0, ::SendMessageW(h, WM_APP + 1, 0, 0));
        EXPECT_TRUE(::IsWindow(h));
        ::SendMessageW(h, WM_COMMAND, IDOK, 0);
        EXPECT_FALSE(::IsWindow(h)) << "a modeless dialog's end destroys it";
        EXPECT_EQ(1, dlg.finals);
    }
}

TEST(CDialogImpl, DialogsFromTheModulesResources)
{
    LPCWSTR name = nullptr;
    ::EnumResourceNamesW(::GetModuleHandleW(nullptr), RT_DIALOG, FirstDialog, (LONG_PTR)&name);
    ASSERT_TRUE(name != nullptr) << "the test program carries the program's dialogs";
    ProbeDialog::s_Resource = name;
    // The first dialog may host the browser control, whose window class the program registers at start-up;
    // run alone, the test registers it itself.
    ASSERT_TRUE(CWebBrowserHost::Register());
    CTestHost host;
    ASSERT_TRUE(host.CreateHost() != nullptr);

    ProbeDialog modeless;
    modeless.endAtOnce = false;
    HWND h = modeless.Create(host.m_hWnd, 5);
    ASSERT_TRUE(h != nullptr);
    EXPECT_EQ(5, modeless.initParam);
    ::DestroyWindow(h);
    EXPECT_EQ(1, modeless.finals);

    ProbeDialog modal;
    modal.endCode = 17;
    EXPECT_EQ(17, modal.DoModal(host.m_hWnd, 6));
    EXPECT_EQ(6, modal.initParam);
    ProbeDialog::s_Resource = nullptr;
}
