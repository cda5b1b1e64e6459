// The system-folder rule: which spellings of a path reach Windows' folders, the programs' and the Startup folders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestUtil.h"
#include "recovery/CRecoveryTestUtil.h"
#include "engine/recovery/CSystemFolders.h"

namespace
{

// Checks IsSystemFolder against a guarded set made inside a temporary folder, and then against the
// real Windows folder of the computer the test runs on. The first test makes real folders and a
// link, adds pretended shares and mapped letters, and runs a table of spellings built from
// whatever drive holds the temporary folder. The second test sets up no pretended folders and
// creates nothing; it builds paths from what Windows reports and asks about them.
std::string Narrow(const std::wstring& text)
{
    // Each wide character is cut to one char, so text beyond ASCII comes out garbled; the result
    // serves only as a label in failure messages.
    return std::string(text.begin(), text.end());
}

std::wstring ComputerName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    // On success the call has replaced length with the count of characters without the terminating
    // null, so the string holds exactly the name.
    return GetComputerNameW(name, &length) ? std::wstring(name, length) : std::wstring();
}

// Every way this computer's own folders can be named: its letters, its administrative and named shares by any of
// its names, letters mapped to those shares, links; and the ways that do not lead there.
TEST(SystemFolderRuleTest, EverySpellingOfAGuardedFolderIsKnownAndNoneOfAnyOther)
{
    TempFolder temp;
    const std::wstring windows = temp.Path() + L"root\\Windows";
    ASSERT_TRUE(CreateDirectoryW((temp.Path() + L"root").c_str(), 0));
    ASSERT_TRUE(CreateDirectoryW(windows.c_str(), 0));
    ASSERT_TRUE(CreateDirectoryW((windows + L"\\System32").c_str(), 0));
    // A sibling whose name begins with the guarded folder's name: comparing bare prefixes without
    // looking for a separator would wrongly guard it.
    ASSERT_TRUE(CreateDirectoryW((temp.Path() + L"root\\Windows.old").c_str(), 0));
    ASSERT_TRUE(MakeUnixLink(temp.Path() + L"link", temp.Path() + L"root"));
    // The second guarded folder is never created, so the rule must also hold for a path that does
    // not exist yet, while its equally missing parent stays unguarded.
    FakeSystemFolders system({windows, temp.Path() + L"root\\Not made yet\\Startup"});
    ASSERT_EQ(L':', temp.Path()[1]) << "the temporary folder has a drive letter";
    const wchar_t letter = (wchar_t)towupper(temp.Path()[0]);
    // The same folder by the administrative share of its drive, without the letter.
    const std::wstring below = temp.Path().substr(2) + L"root\\Windows";
    system.AddShare(L"sysroot", windows);
    system.MapLetter(L'M', L"\\\\localhost\\sysroot");
    system.MapLetter(L'N', std::wstring(L"\\\\127.0.0.1\\") + letter + L"$");
    // The same share name and path as N:, but on another computer, so the host alone must make the
    // difference.
    system.MapLetter(L'O', std::wstring(L"\\\\elsewhere\\") + letter + L"$");
    struct Case
    {
        std::wstring Folder;
        bool Guarded;
    };
    const Case cases[] = {
        {windows, true},
        {windows + L"\\", true},
        {windows + L"\\System32\\drivers", true},
        {temp.Path() + L"ROOT\\windows\\system32", true},
        {temp.Path() + L"root\\Windows\\..\\Windows\\x", true},
        {L"\\\\?\\" + windows + L"\\x", true},
        {temp.Path() + L"link\\Windows\\System32", true},
        {temp.Path() + L"root\\Not made yet\\Startup\\run.exe", true},
        {L"\\\\localhost\\" + std::wstring(1, letter) + L"$" + below, true},
        {L"\\\\127.0.0.1\\" + std::wstring(1, (wchar_t)towlower(letter)) + L"$" + below + L"\\System32", true},
        {L"\\\\127.1.2.3\\" + std::wstring(1, letter) + L"$" + below, true},
        {L"\\\\" + ComputerName() + L"\\" + std::wstring(1, letter) + L"$" + below, true},
        {L"\\\\?\\UNC\\LOCALHOST\\" + std::wstring(1, letter) + L"$" + below + L"\\x", true},
        {L"\\\\localhost\\sysroot\\System32", true},
        {L"M:\\System32", true},
        {L"N:" + below, true},
        {temp.Path() + L"root", false},
        {temp.Path() + L"root\\Windows.old", false},
        {temp.Path() + L"root\\Windows (2)\\System32", false},
        {temp.Path() + L"root\\Not made yet", false},
        {L"\\\\elsewhere\\" + std::wstring(1, letter) + L"$" + below, false},
        {L"\\\\128.0.0.1\\" + std::wstring(1, letter) + L"$" + below, false},
        {L"\\\\localhost\\unknown share\\System32", false},
        {L"O:" + below, false},
        {std::wstring(1, letter) + L":\\", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.Guarded, IsSystemFolder(c.Folder.c_str())) << Narrow(c.Folder);
    // The checks above are EXPECTs, which do not leave the test, so the link is removed even when
    // a spelling gets the wrong answer.
    RemoveLink(temp.Path() + L"link");
}

// This computer's own Windows folder reached through its administrative share, by each of its names.
TEST(SystemFolderRuleTest, ThisComputersOwnWindowsFolderByItsShareIsGuarded)
{
    wchar_t windows[MAX_PATH];
    ASSERT_NE(0u, GetWindowsDirectoryW(windows, MAX_PATH));
    // Dropping the drive letter and colon keeps the leading backslash: C:\Windows gives \Windows,
    // which follows C$ directly in the share paths.
    const std::wstring below = std::wstring(windows).substr(2);
    const std::wstring share = std::wstring(1, (wchar_t)towupper(windows[0])) + L"$";
    const std::wstring guarded[] = {L"\\\\localhost\\" + share + below, L"\\\\127.0.0.1\\" + share + below + L"\\System32",
                                    L"\\\\" + ComputerName() + L"\\" + share + below, std::wstring(windows) + L"\\Temp"};
    for (const std::wstring& folder : guarded)
        EXPECT_TRUE(IsSystemFolder(folder.c_str())) << Narrow(folder);
    // The first three characters are the drive's root, such as C:\. Guarding a folder must not
    // spread to its parent, or every folder on the Windows drive would be refused, like the one
    // asked about next.
    EXPECT_FALSE(IsSystemFolder((std::wstring(windows, 3)).c_str())) << "a drive's root is no system folder";
    EXPECT_FALSE(IsSystemFolder((std::wstring(windows, 3) + L"Recovered Files").c_str()));
}

} // namespace
