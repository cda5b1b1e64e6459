// The small shared helpers: digit grouping, FILETIME text, the administrator test and special folders.
#include <gtest/gtest.h>
#include "engine/base/Utilities.h"
#include <shlobj.h>
#include <vector>

// Checks the small helpers against tables of expected results and against the Windows calls they
// should agree with. The administrator cases replace the function behind g_pfnGetTokenInformation
// with a fake that builds its answer from namespace-level globals. Each case constructs a
// FakeToken first, then fills those globals, then calls IsUserAdmin; the destructor puts the real
// function back and resets the globals, so no case sees another's groups.
TEST(GroupDigits, GroupsInThreesFromTheRight)
{
    struct Case
    {
        const wchar_t* in;
        const wchar_t* out;
        // The expected return value: characters after grouping, without the terminator. "1234567"
        // has 7 digits and gains 2 blanks, so 9.
        int length;
    } cases[] = {
        {L"", L"", 0},
        {L"7", L"7", 1},
        {L"999", L"999", 3},
        {L"1000", L"1 000", 5},
        {L"999999", L"999 999", 7},
        {L"1234567", L"1 234 567", 9},
        {L"4294967296", L"4 294 967 296", 13},
        {L"ab12x", L"ab 12x", 6},
    };
    for (const auto& c : cases)
    {
        // Grouping happens in place and lengthens the text, so each literal is copied into a
        // writable buffer with room to spare.
        wchar_t buf[64];
        wcscpy(buf, c.in);
        EXPECT_EQ(c.length, GroupDigits(buf)) << c.in;
        EXPECT_STREQ(c.out, buf);
    }
}

TEST(FileTimeToText, NullGivesEmptyAndATimeGivesDateBlankTime)
{
    wchar_t out[202] = L"junk";
    EXPECT_EQ(0, FileTimeToText(nullptr, out));
    EXPECT_STREQ(L"", out);

    // The third field is the day of the week, which SystemTimeToFileTime ignores; the time is 14
    // July 2019, 12:30:45 UTC.
    SYSTEMTIME st = {2019, 7, 0, 14, 12, 30, 45, 0};
    FILETIME ft, local;
    SystemTimeToFileTime(&st, &ft);
    FileTimeToText(&ft, out);
    // Built the same way from the local time, so the test holds in any time zone and locale.
    SYSTEMTIME lt;
    SystemTimeToTzSpecificLocalTime(nullptr, &st, &lt);
    wchar_t date[100], time[100], expected[202];
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &lt, nullptr, date, 100);
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &lt, nullptr, time, 100);
    _snwprintf(expected, 202, L"%s %s", date, time);
    EXPECT_STREQ(expected, out);
    (void)local;

    // With the top bit set this is beyond what Windows converts to a system time. The buffer is
    // filled with junk again first, so an empty result proves it was cleared.
    FILETIME bad = {0xFFFFFFFF, 0xFFFFFFFF};
    wcscpy(out, L"junk");
    FileTimeToText(&bad, out);
    EXPECT_STREQ(L"", out);
}

namespace
{
// A fake token: the groups a test chooses, with their attributes.
std::vector<PSID> g_FakeSids;
DWORD g_FakeAttributes = SE_GROUP_ENABLED;
bool g_FakeFails = false;

BOOL WINAPI FakeGetTokenInformation(HANDLE, TOKEN_INFORMATION_CLASS cls, LPVOID buffer, DWORD size, PDWORD needed)
{
    if (g_FakeFails || cls != TokenGroups)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Starts from offsetof because TOKEN_GROUPS already declares one array element, which sizeof
    // would count twice. The SIDs themselves follow the array.
    DWORD head = (DWORD)(offsetof(TOKEN_GROUPS, Groups) + g_FakeSids.size() * sizeof(SID_AND_ATTRIBUTES));
    DWORD total = head;
    for (PSID s : g_FakeSids)
        total += GetLengthSid(s);
    *needed = total;
    // In the 60-group case, 61 SIDs of 16 bytes take 976 bytes and their entries at least 488
    // more, so 1024 cannot hold them.
    if (total > size)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    TOKEN_GROUPS* groups = (TOKEN_GROUPS*)buffer;
    groups->GroupCount = (DWORD)g_FakeSids.size();
    BYTE* tail = (BYTE*)buffer + head;
    for (size_t i = 0; i < g_FakeSids.size(); ++i)
    {
        DWORD len = GetLengthSid(g_FakeSids[i]);
        CopySid(len, tail, g_FakeSids[i]);
        // Points into the caller's own buffer, so the answer stays valid without the fake's SIDs.
        groups->Groups[i].Sid = tail;
        groups->Groups[i].Attributes = g_FakeAttributes;
        tail += len;
    }
    return TRUE;
}

// The caller owns the SID; those pushed into g_FakeSids are released with FreeSid by ~FakeToken.
PSID MakeSid(DWORD sub0, DWORD sub1, BYTE count)
{
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID sid = nullptr;
    AllocateAndInitializeSid(&nt, count, sub0, sub1, 0, 0, 0, 0, 0, 0, &sid);
    return sid;
}

struct FakeToken
{
    FakeToken() { g_pfnGetTokenInformation = FakeGetTokenInformation; }
    ~FakeToken()
    {
        g_pfnGetTokenInformation = ::GetTokenInformation;
        for (PSID s : g_FakeSids)
            FreeSid(s);
        g_FakeSids.clear();
        g_FakeAttributes = SE_GROUP_ENABLED;
        g_FakeFails = false;
    }
};
}

TEST(IsUserAdmin, TheRealTokenUnderTheTestPrefixHoldsAdministrators)
{
    EXPECT_EQ(1, IsUserAdmin());
}

TEST(IsUserAdmin, DecidesByTheAdministratorsGroupAlone)
{
    struct Case
    {
        const char* name;
        bool admins;
        // Given to every group of the case. The deny-only row still expects 1, so presence in the
        // list decides, not the enabled flag.
        DWORD attributes;
        // Users groups placed ahead of Administrators, so the search has to go past the first
        // entry.
        int groupsBefore;
        bool fails;
        int expected;
    } cases[] = {
        {"users only", false, SE_GROUP_ENABLED, 3, false, 0},
        {"administrators among others", true, SE_GROUP_ENABLED, 3, false, 1},
        {"administrators for deny checks only", true, SE_GROUP_USE_FOR_DENY_ONLY, 1, false, 1},
        {"no groups", false, SE_GROUP_ENABLED, 0, false, 0},
        {"group list does not fit 1024 bytes", true, SE_GROUP_ENABLED, 60, false, 0},
        {"token read fails", true, SE_GROUP_ENABLED, 0, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeToken fake;
        for (int i = 0; i < c.groupsBefore; ++i)
            g_FakeSids.push_back(MakeSid(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 2));
        if (c.admins)
            g_FakeSids.push_back(MakeSid(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 2));
        g_FakeAttributes = c.attributes;
        g_FakeFails = c.fails;
        EXPECT_EQ(c.expected, IsUserAdmin());
    }
}

TEST(GetSpecialFolderInfo, FillsMyComputerAndRefusesANullRecord)
{
    SHFILEINFOW info = {};
    EXPECT_EQ(E_FAIL, GetSpecialFolderInfo(CSIDL_DRIVES, nullptr));
    HRESULT hr = GetSpecialFolderInfo(CSIDL_DRIVES, &info);
    // Either outcome is accepted, but success must bring a name and failure must be exactly
    // E_FAIL.
    if (hr == S_OK)
    {
        EXPECT_NE(0, info.szDisplayName[0]);
        if (info.hIcon)
            DestroyIcon(info.hIcon);
    }
    else
    {
        EXPECT_EQ(E_FAIL, hr);
    }
}
