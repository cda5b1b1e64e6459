// The help commands: the recovery guide and the search page open the help file beside the program in the
// help viewer, with the topic and the search record the viewer expects.
#include <gtest/gtest.h>
#include "TestUtil.h"
#include "app/CApp.h"
#include "engine/base/Messages.h"
#include <htmlhelp.h>
#include <string>
#include <vector>

namespace
{
// One recorded viewer call. The strings are copied, so the tests can compare them after the
// caller's buffers are gone.
struct HelpCall
{
    HWND Owner;
    std::wstring File;
    UINT Command;
    bool HasQuery;
    HH_FTS_QUERY Query;
    std::wstring QueryText;
};
std::vector<HelpCall> g_HelpCalls;

HWND WINAPI FakeHtmlHelp(HWND owner, LPCWSTR file, UINT command, DWORD_PTR data)
{
    HelpCall call = {owner, file ? file : L"", command, false, {}, L""};
    if (command == HH_DISPLAY_SEARCH && data)
    {
        call.HasQuery = true;
        // This copies the structure but not what it points to, so the search text is taken
        // separately while the call still runs.
        call.Query = *(const HH_FTS_QUERY*)data;
        // A null pointer is recorded as "(null)", which keeps it apart from the empty search text
        // the test expects.
        call.QueryText = call.Query.pszSearchQuery ? call.Query.pszSearchQuery : L"(null)";
    }
    g_HelpCalls.push_back(call);
    return nullptr;
}

HINSTANCE WINAPI NoShellExecute(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT)
{
    // ShellExecute reports success with a value above 32.
    return (HINSTANCE)33;
}

class CAppHelpTest : public testing::Test
{
protected:
    // Each test starts with no recorded calls and with the viewer replaced; TearDown puts the real
    // one back, so later tests are not affected.
    void SetUp() override
    {
        g_HelpCalls.clear();
        g_pfnHtmlHelpW = FakeHtmlHelp;
    }
    void TearDown() override { g_pfnHtmlHelpW = ::HtmlHelpW; }
};
}

TEST_F(CAppHelpTest, TheHelpFileLiesBesideTheProgram)
{
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // Takes the part before the last backslash: "C:\t\AppTests.exe" gives "C:\t", which is why the
    // expected name begins with a backslash.
    std::wstring folder(exe, wcsrchr(exe, L'\\'));
    EXPECT_EQ(folder + L"\\Vantrell.chm", g_pApp->GetHelpFilePath());
    EXPECT_TRUE(FileExists(g_pApp->GetHelpFilePath())) << "the build places the compiled help beside the program";
}

TEST_F(CAppHelpTest, TheGuideOpensTheQuickStartTopicAndSearchOpensTheSearchPage)
{
    std::wstring help = g_pApp->GetHelpFilePath();
    EXPECT_EQ(0, g_pApp->OnHelp(0, ID_RECOVERY_GUIDE));
    // Only the low word is the command.
    EXPECT_EQ(0, g_pApp->OnHelp(0, MAKELONG(ID_HELP_SEARCH, 1)));
    ASSERT_EQ(2u, g_HelpCalls.size());

    EXPECT_EQ(GetDesktopWindow(), g_HelpCalls[0].Owner);
    // The part after "::" addresses a page inside the compiled help file.
    EXPECT_EQ(help + L"::/files/basics.quickstart.html", g_HelpCalls[0].File);
    EXPECT_EQ((UINT)HH_DISPLAY_TOPIC, g_HelpCalls[0].Command);

    EXPECT_EQ(GetDesktopWindow(), g_HelpCalls[1].Owner);
    EXPECT_EQ(help, g_HelpCalls[1].File);
    EXPECT_EQ((UINT)HH_DISPLAY_SEARCH, g_HelpCalls[1].Command);
    ASSERT_TRUE(g_HelpCalls[1].HasQuery);
    const HH_FTS_QUERY& q = g_HelpCalls[1].Query;
    // Eight members of four bytes each, pointers included, make 32.
    EXPECT_EQ(32, q.cbStruct);
    EXPECT_EQ(L"", g_HelpCalls[1].QueryText);
    EXPECT_EQ(-1, q.iProximity);
    EXPECT_EQ(FALSE, q.fUniCodeStrings);
    EXPECT_EQ(FALSE, q.fStemmedSearch);
    EXPECT_EQ(FALSE, q.fTitleOnly);
    EXPECT_EQ(FALSE, q.fExecute);
    EXPECT_EQ(nullptr, q.pszWindow);
}

TEST_F(CAppHelpTest, OtherCommandsNeverStartTheViewer)
{
    // The pointer in force is saved and put back, whatever it was. The stub keeps these commands
    // from opening a browser or a mail program during the test.
    HINSTANCE(WINAPI * saved)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT) = g_pfnShellExecuteW;
    g_pfnShellExecuteW = NoShellExecute;
    for (UINT command : {(UINT)ID_HELP, 0u, (UINT)ID_VISIT_WEBSITE, (UINT)ID_EMAIL_SUPPORT, (UINT)ID_SEND_FEEDBACK})
        g_pApp->OnHelp(0, command);
    g_pfnShellExecuteW = saved;
    EXPECT_TRUE(g_HelpCalls.empty());
}
