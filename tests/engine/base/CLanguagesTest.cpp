// Tests of the language layer: language files, text lookup, the cache and format checks.
#include <gtest/gtest.h>

#include <windows.h>
#include <process.h>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "engine/base/CLanguages.h"
#include "base/CLanguagesTestFolder.h"

namespace
{

// Runs CLanguages against language files written for each case. A folder test creates a
// CLanguageFolder, writes its .lng files and only then constructs CLanguages from the folder's
// ExePath, because the constructor lists the names and settles the starting language. Lookups then
// go through GetString or, with Section set, GetSectionText, and SetLanguage switches files in
// between. The table-driven folder tests build a new folder and object for each row, so no cached
// text carries over to the next one.
const wchar_t kExitQuestion[] = L"Are you sure you want to exit the application?";
// Built-in text of id 136. Its two %d conversions are the pattern that a translation of this id
// has to match.
const wchar_t kAnalysisCompleted[] = L"Analysis completed. Found %d folder(s) and %d file(s).";

TEST(CLanguagesFolder, WithoutFolderEveryLookupIsBuiltIn)
{
    CLanguageFolder folder;  // no Languages folder at all
    CLanguages languages(L"Languages", 2048, folder.ExePath().c_str());
    EXPECT_TRUE(languages.Names.empty());
    // The path is the executable's directory plus the given name, with a closing backslash, and it
    // is set even when no such directory exists.
    EXPECT_EQ(folder.Root() + L"\\Languages\\", languages.Folder);
    EXPECT_STREQ(kExitQuestion, languages.GetString(158, nullptr));
    languages.SetLanguage(0);
    EXPECT_TRUE(languages.FileName.empty());
    // With an empty list SetLanguage(0) selects nothing: the index stays 0 and no file name is
    // set, so lookups go on using the built-in texts.
    EXPECT_EQ(0, languages.Index);
    // An unknown id gives an empty string instead of null, so the result can be used as text
    // without a check. A default passed by the caller takes the place of that empty string.
    EXPECT_STREQ(L"", languages.GetString(9, nullptr)) << "an id without built-in text";
    EXPECT_STREQ(L"my default", languages.GetString(9, L"my default"));
}

TEST(CLanguagesFolder, EnglishFileIsInForceAfterConstruction)
{
    CLanguageFolder folder;
    folder.Write(L"English.lng", L"[StringsTable]\n160=Preferences\n");
    CLanguages languages(L"Languages", 2048, folder.ExePath().c_str());
    ASSERT_EQ(1u, languages.Names.size());
    EXPECT_EQ(L"English", languages.Names[0]);
    EXPECT_EQ(folder.Root() + L"\\Languages\\English.lng", languages.FileName);
    EXPECT_STREQ(L"Preferences", languages.GetString(160, nullptr));
    // The fallback works key by key: a file that translates only 160 still leaves 158 with its
    // built-in text.
    EXPECT_STREQ(kExitQuestion, languages.GetString(158, nullptr)) << "a key the file lacks";
}

TEST(CLanguagesFolder, WithoutEnglishNoFileIsInForceUntilSetLanguage)
{
    CLanguageFolder folder;
    folder.Write(L"German.lng", L"[StringsTable]\n160=Einstellungen\n");
    // This name contains .lng but does not end in it. If it were listed, Names would hold two
    // entries and the count below would fail.
    folder.Write(L"German.lng.bak", L"[StringsTable]\n160=Old\n");
    CLanguages languages(L"Languages", 2048, folder.ExePath().c_str());
    ASSERT_EQ(1u, languages.Names.size()) << "only names ending in .lng count";
    EXPECT_TRUE(languages.FileName.empty());
    EXPECT_STREQ(L"Settings", languages.GetString(160, nullptr));
    // The constructor puts only an English file in force by itself. Passing -1 applies the index
    // it left behind, which with a single file is German.
    languages.SetLanguage(-1);
    EXPECT_STREQ(L"Einstellungen", languages.GetString(160, nullptr));
}

// The file holds value under key 153 of "StringsTable"; what GetString(153) must give.
struct LookupCase
{
    const char* What;
    const wchar_t* FileValue;  // null: no key at all
    const wchar_t* Expected;
};

// The doubled backslashes are C++ spelling: the file holds a backslash and an n, which the lookup
// turns into one line feed. Only the lower-case n, t and r rows are converted, so the \T and \x in
// C:\Temp\x come back unchanged.
const LookupCase kLookupCases[] = {
    {"missing key gives the built-in text", nullptr, L"Error: Administrator access necessary"},
    {"plain replacement", L"Admin rights needed", L"Admin rights needed"},
    {"backslash-n is a line feed", L"Two\\nlines", L"Two\nlines"},
    {"tab and carriage return", L"a\\tb\\rc", L"a\tb\rc"},
    {"a backslash before other letters stays", L"C:\\Temp\\x", L"C:\\Temp\\x"},
    {"quotes keep outer blanks", L"\" padded \"", L" padded "},
    {"an empty value falls back to the built-in text", L"", L"Error: Administrator access necessary"},
    {"non-Latin text", L"\x041E\x0448\x0438\x0431\x043A\x0430", L"\x041E\x0448\x0438\x0431\x043A\x0430"},
};

TEST(CLanguagesLookup, TableOfFileValues)
{
    for (const LookupCase& c : kLookupCases)
    {
        CLanguageFolder folder;
        // The section in front and the neighbouring key 154 make sure that the lookup goes by
        // section and key, not by position in the file.
        std::wstring content = L"[LanguageInfo]\nTranslatorName=Test\n[StringsTable]\n154=other\n";
        // Null leaves the key out, while an empty string writes a bare "153=". The two cases reach
        // the built-in text by different ways.
        if (c.FileValue)
            content += std::wstring(L"153=") + c.FileValue + L"\n";
        folder.Write(L"English.lng", content);
        CLanguages languages(L"Languages", 2048, folder.ExePath().c_str());
        EXPECT_STREQ(c.Expected, languages.GetString(153, nullptr)) << c.What;
    }
}

TEST(CLanguagesLookup, LongValuesAreCutAt4095Characters)
{
    CLanguageFolder folder;
    // 5000 characters exceed the limit, so 905 of them are dropped. The same value sits in both
    // sections because GetString and GetSectionText must cut at the same length.
    std::wstring value(5000, L'x');
    folder.Write(L"English.lng", L"[StringsTable]\n153=" + value + L"\n[Dlg]\n0=" + value + L"\n");
    CLanguages languages(L"Languages", 2048, folder.ExePath().c_str());
    EXPECT_EQ(std::wstring(4095, L'x'), languages.GetString(153, nullptr));
    // Section is state of the object: it has to be set before GetSectionText, which takes only the
    // id and a default.
    languages.Section = L"Dlg";
    EXPECT_EQ(std::wstring(4095, L'x'), languages.GetSectionText(0, nullptr));
}

TEST(CLanguagesLookup, SectionTextFallsBackToDefaultThenBuiltIn)
{
    CLanguageFolder folder;
    folder.Write(L"English.lng", L"[Dlg]\n0=Caption\n1001=Field\n");
    CLanguages languages(L"Languages", 2048, folder.ExePath().c_str());
    languages.Section = L"Dlg";
    EXPECT_EQ(L"Caption", languages.GetSectionText(0, nullptr));
    EXPECT_EQ(L"Field", languages.GetSectionText(1001, L"template"));
    // Key 1002 is not in the section, so the caller's default wins. With no default, 160 below
    // falls through to its built-in text, and 1002, which has none, ends as an empty string.
    EXPECT_EQ(L"template", languages.GetSectionText(1002, L"template"));
    EXPECT_EQ(L"Settings", languages.GetSectionText(160, nullptr));
    EXPECT_EQ(L"", languages.GetSectionText(1002, nullptr));
}

// A translated format that would consume other arguments than the built-in one is not used.
struct FormatCase
{
    const char* What;
    const wchar_t* Translated;
    // False means that GetString must return the whole built-in format instead of the translated
    // one.
    bool Used;
};

// Each row is measured against the two int arguments of the built-in text. "%5d folders, %-3d
// files" still consumes two ints and passes, and %% consumes nothing. "Found %s folders" would
// take an int for a pointer, and "%d %d %d" would read a third argument that nobody passed.
const FormatCase kFormatCases[] = {
    {"same conversions, other words", L"Fertig: %d Ordner, %d Dateien.", true},
    {"flags and widths may differ", L"%5d folders, %-3d files", true},
    {"literal percent signs are free", L"100%% done: %d / %d", true},
    {"a string in place of a number", L"Found %s folders and %d files", false},
    {"one conversion missing", L"Found %d folders", false},
    {"one conversion too many", L"%d %d %d", false},
    {"%n writes through an argument", L"%d folders%n and %d files", false},
    {"positional arguments", L"%2$d files in %1$d folders", false},
    {"a 64-bit size where an int is passed", L"%I64d folders and %d files", false},
    {"a dangling percent sign", L"%d folders and %d files %", false},
};

TEST(CLanguagesLookup, TranslatedFormatsMustKeepTheConversions)
{
    for (const FormatCase& c : kFormatCases)
    {
        CLanguageFolder folder;
        folder.Write(L"English.lng", std::wstring(L"[StringsTable]\n136=") + c.Translated + L"\n");
        CLanguages languages(L"Languages", 2048, folder.ExePath().c_str());
        EXPECT_STREQ(c.Used ? c.Translated : kAnalysisCompleted, languages.GetString(136, nullptr)) << c.What;
    }
}

TEST(CLanguagesLookup, FormatConversionsMatchRules)
{
    // Two texts without conversions match whatever their words are, since neither takes an
    // argument.
    EXPECT_TRUE(FormatConversionsMatch(L"no conversions", L"none here either"));
    EXPECT_TRUE(FormatConversionsMatch(L"%s at %I64d", L"[%s] %I64d"));
    EXPECT_FALSE(FormatConversionsMatch(L"%I64d at %s", L"%s at %I64d")) << "order counts";
    EXPECT_FALSE(FormatConversionsMatch(L"%S", L"%s")) << "narrow and wide strings differ";
    EXPECT_TRUE(FormatConversionsMatch(L"%*d", L"%*d"));
    // %*d takes two ints, the width and the value, whereas %d takes one.
    EXPECT_FALSE(FormatConversionsMatch(L"%*d", L"%d")) << "a star width takes an argument";
    // %n is refused even when both sides have it, so equal conversions alone are not enough for a
    // match.
    EXPECT_FALSE(FormatConversionsMatch(L"%n", L"%n"));
}

TEST(CLanguagesCache, UnchangedTextKeepsItsCopyAndChangedTextLeavesTheOldOneValid)
{
    CLanguageFolder folder;
    folder.Write(L"English.lng", L"[StringsTable]\n160=First\n");
    folder.Write(L"Russian.lng", L"[StringsTable]\n160=\x041D\x0430\x0441\x0442\x0440\x043E\x0439\x043A\x0438\n");
    CLanguages languages(L"Languages", 2048, folder.ExePath().c_str());
    // The pointer itself is kept, and the ASSERT_EQ calls on it compare addresses, not letters:
    // they hold only if the very same copy is handed out again.
    const wchar_t* first = languages.GetString(160, nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(first, languages.GetString(160, nullptr));
    // 101 lookups of one text have left a single stored copy.
    EXPECT_EQ(1u, languages.Strings.size());

    // The order of the two names is not assumed. The index is 0 or 1, so 1 - russian is always the
    // English one.
    int russian = languages.Names[0] == L"Russian" ? 0 : 1;
    languages.SetLanguage(russian);
    const wchar_t* second = languages.GetString(160, nullptr);
    // Callers hold bare pointers, so a switch of language must add a new copy and leave the
    // earlier one in memory.
    EXPECT_NE(first, second);
    EXPECT_STREQ(L"First", first) << "a text handed out earlier stays valid";
    EXPECT_STREQ(L"\x041D\x0430\x0441\x0442\x0440\x043E\x0439\x043A\x0438", second);

    // Switching back and forth hands out the earlier copies again instead of making new ones.
    for (int i = 0; i < 50; ++i)
    {
        languages.SetLanguage(1 - russian);
        // The first lookup comes right after the switch and the second repeats it; both must give
        // the old address. The unknown id 999 with its own default is asked in between to show
        // that it does not disturb the stored texts.
        ASSERT_EQ(first, languages.GetString(160, nullptr));
        ASSERT_EQ(first, languages.GetString(160, nullptr));
        ASSERT_EQ(L"own default", std::wstring(languages.GetString(999, L"own default")));
        languages.SetLanguage(russian);
        ASSERT_EQ(second, languages.GetString(160, nullptr));
    }
}

TEST(CLanguagesCache, ATextIsReadFromTheFileOncePerLanguage)
{
    // A text asked for again (every idle pass asks for some) comes from the cache, not from the file; a switch of
    // language, even to the same one, reads the file again.
    CLanguageFolder folder;
    folder.Write(L"English.lng", L"[StringsTable]\n160=First\n161=Busy\n");
    CLanguages languages(L"Languages", 2048, folder.ExePath().c_str());
    EXPECT_STREQ(L"First", languages.GetString(160, nullptr));
    // The file changes while its language stays in force. From here on "First" can only come from
    // the cache and "Second" only from a new read of the file.
    folder.Write(L"English.lng", L"[StringsTable]\n160=Second\n161=Busy\n");
    EXPECT_STREQ(L"First", languages.GetString(160, nullptr));
    // A caller's own default is no text of the language: it is looked up in the file each time.
    EXPECT_STREQ(L"Second", languages.GetString(160, L"own default"));
    languages.SetLanguage(-1);
    EXPECT_STREQ(L"Second", languages.GetString(160, nullptr));
    EXPECT_STREQ(L"Busy", languages.GetString(161, nullptr));
}

TEST(CLanguagesIndex, MinusOneKeepsTheIndexFoundAtConstruction)
{
    CLanguageFolder folder;
    folder.Write(L"German.lng", L"[StringsTable]\n160=Einstellungen\n");
    folder.Write(L"English.lng", L"[StringsTable]\n160=Settings here\n");
    CLanguages languages(L"Languages", 2048, folder.ExePath().c_str());
    ASSERT_EQ(2u, languages.Names.size());
    // Either file may be listed first, so the expected index is worked out from Names.
    int english = languages.Names[0] == L"English" ? 0 : 1;
    EXPECT_EQ(english, languages.Index);
    languages.SetLanguage(-1);
    EXPECT_EQ(english, languages.Index);
    EXPECT_STREQ(L"Settings here", languages.GetString(160, nullptr));
    languages.SetLanguageByName(L"german");  // names compare with case
    EXPECT_EQ(english, languages.Index);
    languages.SetLanguageByName(L"German");
    EXPECT_EQ(1 - english, languages.Index);
    EXPECT_STREQ(L"Einstellungen", languages.GetString(160, nullptr));
}

TEST(CLanguagesIndex, IndexPastTheListFallsBackToEnglishOrTheFirstFile)
{
    CLanguageFolder folder;
    folder.Write(L"German.lng", L"[StringsTable]\n160=Einstellungen\n");
    folder.Write(L"English.lng", L"[StringsTable]\n160=Settings here\n");
    CLanguages languages(L"Languages", 2048, folder.ExePath().c_str());
    int english = languages.Names[0] == L"English" ? 0 : 1;
    // Moves to German first, so that English after the next call is the result of the fallback and
    // not just the index left from construction. With two files only 0 and 1 are in range, and 7
    // is past the end.
    languages.SetLanguage(1 - english);
    languages.SetLanguage(7);
    EXPECT_EQ(english, languages.Index);
    EXPECT_STREQ(L"Settings here", languages.GetString(160, nullptr));
    languages.SetLanguage(-5);
    EXPECT_EQ(english, languages.Index);

    CLanguageFolder other;
    other.Write(L"German.lng", L"[StringsTable]\n160=Einstellungen\n");
    CLanguages noEnglish(L"Languages", 2048, other.ExePath().c_str());
    // There is one file and no English, so index 3 ends at 0, the first file.
    noEnglish.SetLanguage(3);
    EXPECT_EQ(0, noEnglish.Index);
    EXPECT_STREQ(L"Einstellungen", noEnglish.GetString(160, nullptr));
}

struct CommandLineCase
{
    const wchar_t* Line;
    const wchar_t* Path;
};

// A quoted line gives what stands between the quotes, or everything after the opening one if the
// closing quote is absent. An unquoted line is cut at the first blank, so "a.exe arg1 arg2" leaves
// a.exe. An empty line gives an empty path.
const CommandLineCase kCommandLines[] = {
    {L"\"C:\\Program Files\\Vantrell\\MediaVantrell.exe\" -x", L"C:\\Program Files\\Vantrell\\MediaVantrell.exe"},
    {L"\"C:\\No end quote\\a.exe", L"C:\\No end quote\\a.exe"},
    {L"C:\\Tools\\a.exe arg1 arg2", L"C:\\Tools\\a.exe"},
    {L"C:\\Tools\\a.exe", L"C:\\Tools\\a.exe"},
    {L"", L""},
};

TEST(CLanguagesFolder, ExecutablePathFromCommandLine)
{
    for (const CommandLineCase& c : kCommandLines)
        EXPECT_EQ(c.Path, CLanguages::ExecutablePathFromCommandLine(c.Line)) << c.Line;
}

TEST(CLanguagesCombo, FillComboListsNamesOrDisablesTheBox)
{
    // FillCombo needs a real control to work on. WS_POPUP lets the box exist without a parent, and
    // without WS_VISIBLE it does not appear on the screen.
    HWND combo = ::CreateWindowExW(0, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_POPUP, 0, 0, 100, 200,
                                   nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(combo != nullptr);
    {
        CLanguageFolder empty;
        CLanguages languages(L"Languages", 2048, empty.ExePath().c_str());
        // No names means nothing to select: the result is -1 and the box is disabled. It is
        // enabled again by hand before the second half.
        EXPECT_EQ(-1, languages.FillCombo(combo));
        EXPECT_FALSE(::IsWindowEnabled(combo));
    }
    ::EnableWindow(combo, TRUE);
    CLanguageFolder folder;
    folder.Write(L"German.lng", L"[StringsTable]\n");
    folder.Write(L"English.lng", L"[StringsTable]\n");
    CLanguages languages(L"Languages", 2048, folder.ExePath().c_str());
    // The return value, the selected row and Index must agree, because a row in the box stands for
    // the same position in Names.
    EXPECT_EQ(languages.Index, languages.FillCombo(combo));
    EXPECT_EQ(2, (int)::SendMessageW(combo, CB_GETCOUNT, 0, 0));
    EXPECT_EQ(languages.Index, (int)::SendMessageW(combo, CB_GETCURSEL, 0, 0));
    // CB_GETLBTEXT takes no buffer size, so the buffer must be large enough beforehand; the names
    // here have at most seven letters.
    wchar_t text[64] = {0};
    ::SendMessageW(combo, CB_GETLBTEXT, 0, (LPARAM)text);
    EXPECT_EQ(languages.Names[0], text);
    EXPECT_TRUE(::IsWindowEnabled(combo));
    ::DestroyWindow(combo);
}

// Shared by the test and its four lookup threads. The test sets Stop once to end the loops, and
// the threads add to Bad, which the test reads after waiting for them.
struct LookupThreadArgs
{
    CLanguages* Languages;
    volatile LONG Stop;
    volatile LONG Bad;
};

unsigned __stdcall LookupThread(void* param)
{
    LookupThreadArgs* args = (LookupThreadArgs*)param;
    while (!args->Stop)
    {
        const wchar_t* text = args->Languages->GetString(160, nullptr);
        // A lookup may fall before or after a switch, so both texts are right. Anything else
        // counts as bad, such as the built-in "Settings" showing up during a switch. The
        // comparison also reads the text after GetString has returned, when the language may
        // already have changed again.
        if (wcscmp(text, L"One") != 0 && wcscmp(text, L"Two") != 0)
            ::InterlockedIncrement(&args->Bad);
    }
    return 0;
}

TEST(CLanguagesCache, LookupsFromSeveralThreadsWhileTheLanguageChanges)
{
    CLanguageFolder folder;
    folder.Write(L"English.lng", L"[StringsTable]\n160=One\n");
    folder.Write(L"Other.lng", L"[StringsTable]\n160=Two\n");
    CLanguages languages(L"Languages", 2048, folder.ExePath().c_str());
    // This and the languages object live on the test's stack, so the threads must be finished
    // before the function returns.
    LookupThreadArgs args = {&languages, 0, 0};
    HANDLE threads[4];
    for (HANDLE& t : threads)
        t = (HANDLE)_beginthreadex(nullptr, 0, LookupThread, &args, 0, nullptr);
    // Alternates between the two files 200 times; which of them has index 0 does not matter here.
    for (int i = 0; i < 200; ++i)
        languages.SetLanguage(i % 2);
    ::InterlockedExchange(&args.Stop, 1);
    ::WaitForMultipleObjects(4, threads, TRUE, 30000);
    for (HANDLE t : threads)
        ::CloseHandle(t);
    EXPECT_EQ(0, args.Bad);
}

TEST(GetLangStringTest, ApplicationTextsAndBuiltInTable)
{
    EXPECT_STREQ(kExitQuestion, GetLangString(158));
    EXPECT_STREQ(L"Folder", GetBuiltInString(57118));
    // Compares addresses: asking twice for one id gives the same pointer, not a fresh copy.
    EXPECT_EQ(GetBuiltInString(57118), GetBuiltInString(57118));
    EXPECT_STREQ(L"", GetBuiltInString(9));
}

}  // namespace
