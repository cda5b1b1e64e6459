// The settings sheet: the page each command opens, every page's load, edit and save (OK changes exactly the
// edited words and the stored record gets them with its checksum; Cancel changes nothing), refused values, the
// logging page's enabled states, the temporary folder's radios and Browse, the file-type checks and Help.
#include <gtest/gtest.h>
#include "app/CApp.h"
#include "engine/scan/CSignatureList.h"
#include "tests/harness/CWindowTestHarness.h"
#include "ui/dialogs/CSettingsDlg.h"
#include "winlib/CResizablePropertySheetImpl.h"
#include <shlobj.h>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

using namespace harness;

namespace
{
// The settings block is handled as 32-bit words: index i stands for the four bytes at offset i *
// 4.
typedef std::vector<uint32_t> Words;

// Returns a copy, so a snapshot taken before a run keeps its values while the sheet writes into
// the live settings.
Words WordsOf(const CSettings& s)
{
    const uint32_t* p = reinterpret_cast<const uint32_t*>(s.Bytes());
    return Words(p, p + CSettings::RECORD_WORDS);
}

// Reads the record back from the registry. A missing key or a failed read gives an empty vector,
// which can't equal a snapshot from WordsOf, so a comparison of the two fails instead of passing
// on zeros.
Words StoredWords()
{
    Words words(CSettings::RECORD_WORDS, 0);
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Vantrell\\Media\\1.0", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return Words();
    // The size goes in as the room in the buffer; a longer stored value makes the query fail
    // rather than write past the end.
    DWORD size = CSettings::RECORD_BYTES;
    LONG r = RegQueryValueExW(key, L"Settings", nullptr, nullptr, (BYTE*)words.data(), &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? words : Words();
}

// Gives the indexes of differing words in rising order, so two results can be compared directly as
// lists. Only the length both vectors share is compared.
std::vector<size_t> ChangedWords(const Words& a, const Words& b)
{
    std::vector<size_t> changed;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            changed.push_back(i);
    return changed;
}

// A field of the block as the range of words it covers.
struct Field
{
    const char* Name;
    // Both are in bytes, with the offset counted from the start of CSettings.
    size_t Offset, Bytes;
};
// The null pointer is never read: sizeof needs only the member's type. The macro also keeps the
// member's name for failure messages.
#define FIELD(f) Field{#f, offsetof(CSettings, f), sizeof(((CSettings*)nullptr)->f)}

// Prints byte offsets rather than word indexes, so they can be matched to field offsets: words 3
// and 5 come out as "12 20 ".
std::string Describe(const std::vector<size_t>& words)
{
    std::string out;
    for (size_t w : words)
        out += std::to_string(w * 4) + " ";
    return out.empty() ? "none" : out;
}

// A word belongs to the field that holds its first byte. For a field at offset 8 with 4 bytes,
// word 2 (byte 8) is inside and word 3 (byte 12) is not.
bool InField(size_t word, const Field& f)
{
    return word * 4 >= f.Offset && word * 4 < f.Offset + f.Bytes;
}

// The controls are children of the page, not of the sheet, so the tests need this window for each
// GetDlgItem on a page's control.
HWND CurrentPage(HWND sheet)
{
    return (HWND)::SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
}

int CurrentIndex(HWND sheet)
{
    return (int)::SendMessageW(sheet, PSM_HWNDTOINDEX, (WPARAM)CurrentPage(sheet), 0);
}

void SetText(HWND page, int id, const wchar_t* text)
{
    ::SetWindowTextW(::GetDlgItem(page, id), text);
}

std::wstring ItemText(HWND page, int id)
{
    return Text(::GetDlgItem(page, id));
}

// Only the checked state counts; an indeterminate box reads as not checked.
bool Checked(HWND page, int id)
{
    return ::IsDlgButtonChecked(page, id) == BST_CHECKED;
}

// A control that does not exist also reads as not enabled, so a wrong id shows up where the
// enabled state is expected.
bool Enabled(HWND page, int id)
{
    return ::IsWindowEnabled(::GetDlgItem(page, id)) != FALSE;
}

std::wstring TabText(HWND sheet, int index)
{
    HWND tab = (HWND)::SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0);
    // Starts empty, so an index without a tab gives an empty string.
    wchar_t text[256] = L"";
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 256;
    ::SendMessageW(tab, TCM_GETITEMW, (WPARAM)index, (LPARAM)&item);
    return text;
}

std::wstring SystemTempPath()
{
    // GetTempPathW ends the path with a backslash, and the tests expect the stored folder to match
    // that form exactly.
    wchar_t path[4096] = L"";
    ::GetTempPathW(4090, path);
    return path;
}

// Gives each test a visible owner window and puts the settings block back afterwards, so a test
// may write any field of the global settings without cleaning up.
class CSettingsDlgTest : public CWindowTest
{
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        // Taken before the test body runs, so it holds the values from before the test's own
        // changes.
        m_Saved = WordsOf(g_pApp->Settings);
        m_Owner = ::CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE, 30, 30, 700, 520, nullptr,
                                    nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        ::DestroyWindow(m_Owner);
        // Copies the whole block back at once, checksum included, so fields a test changed by
        // accident are restored too.
        memcpy(g_pApp->Settings.Bytes(), m_Saved.data(), CSettings::RECORD_BYTES);
        CWindowTest::TearDown();
    }

    // Runs the sheet at a page over the test's owner window; script(sheet window, sheet object).
    INT_PTR RunSheet(int startPage, const std::function<void(HWND, CSettingsDlg&)>& script)
    {
        // The sheet is a local that outlives the modal run, so scripts can reach its page objects
        // through the reference. Its caption is read here, in the language in force at this
        // moment.
        CSettingsDlg sheet(GetLangString(160), (UINT)startPage, nullptr);
        // DoModal blocks until the sheet closes, so the checks and clicks have to run in the
        // script while it is open. The scripts close the sheet themselves with PressSheetButton,
        // which lets DoModal return.
        return RunModal([&] { return sheet.DoModal(m_Owner); }, [&](HWND window) { script(window, sheet); });
    }

    // The record in memory and in the registry agree before a run.
    static void StoreNow()
    {
        // The checksum has to be set before Write, or the stored record would carry the one from
        // before the test's edits.
        g_pApp->Settings.Checksum = g_pApp->Settings.GetChecksum();
        g_pApp->Settings.Write();
    }

    // The block as it was in SetUp; TearDown copies it back.
    Words m_Saved;
    HWND m_Owner = nullptr;
};

// One row of the load, edit and save test. Each row runs twice, first ended with Cancel and then
// with OK, and Prepare sets the starting values again before each run.
struct PageCase
{
    const char* What;
    int Page;
    // Sets the fields the page will load. The test stores the block right after, so memory and
    // registry start equal.
    std::function<void(CSettings&)> Prepare;
    std::function<void(HWND page)> CheckLoaded;
    // Acts on the open page as a user would. It may be empty, for rows where OK alone is under
    // test.
    std::function<void(CWindowTest&, HWND page)> Edit;
    // Called only after OK; the Cancel run is judged by the changed words alone.
    std::function<void(const CSettings&)> CheckSaved;
    // Checked in both directions after OK: each changed word must lie in one of these fields, and
    // each of these fields must have at least one changed word. An empty list means OK must change
    // nothing.
    std::vector<Field> Changed;
    // What the page's own clicks store at once, which Cancel does not undo.
    std::vector<Field> StoredByClicks;
};
}

// Goes through the application's ShowSettings instead of RunSheet, so the step from command to
// page and the choice of owner are tested as well.
TEST_F(CSettingsDlgTest, EachCommandOpensItsPageUnderTheSettingsCaption)
{
    const struct
    {
        // The two general commands, ID_SETTINGS and ID_WIZARD_SETTINGS, share page 0 with
        // ID_SETTINGS_COMMON.
        UINT Command;
        int Page;
    } cases[] = {
        {ID_SETTINGS_COMMON, 0},   {ID_SETTINGS_CONFIRMATIONS, 1}, {ID_SETTINGS_FILE_TYPES, 2},
        {ID_SETTINGS_TEMPORARY_FOLDER, 3}, {ID_SETTINGS_DRIVE_ACCESS, 4}, {ID_SETTINGS_LOGGING, 5},
        {ID_SETTINGS_LANGUAGE, 6}, {ID_SETTINGS, 0},               {ID_WIZARD_SETTINGS, 0},
    };
    // Indexed by page. The texts are the English ones, so this test needs English to be the
    // language in force.
    const wchar_t* titles[] = {L"Common Settings", L"Confirmations", L"File Types", L"Temporary Folder",
                               L"Drive Access", L"Logging", L"Interface Languages"};
    for (const auto& c : cases)
    {
        ::SetActiveWindow(m_Owner);
        // No page has index -1, so a script that never ran fails the check below.
        int page = -1;
        std::wstring caption;
        std::vector<std::wstring> tabs;
        HWND owner = nullptr;
        // The window is gone once the sheet closes, so the script copies out what the checks below
        // need. ShowSettings supplies no result here, hence the fixed 0.
        RunModal([&] { g_pApp->ShowSettings(c.Command); return (INT_PTR)0; }, [&](HWND sheet) {
            page = CurrentIndex(sheet);
            caption = Text(sheet);
            owner = ::GetWindow(sheet, GW_OWNER);
            HWND tab = (HWND)::SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0);
            for (int i = 0; i < (int)::SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0); ++i)
                tabs.push_back(TabText(sheet, i));
            EXPECT_TRUE(::IsWindow(::GetDlgItem(sheet, IDHELP))) << "a Help button";
            EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(sheet, winlib::kSheetApplyButton))) << "no Apply button";
            PressSheetButton(sheet, PSBTN_CANCEL);
        });
        EXPECT_EQ(c.Page, page) << c.Command;
        EXPECT_EQ(L"Settings", caption);
        EXPECT_EQ(m_Owner, owner) << "over the active window";
        // Stops the test here on a wrong count, because the loop below reads seven entries.
        ASSERT_EQ(7u, tabs.size());
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(titles[i], tabs[i]);
    }
}

TEST_F(CSettingsDlgTest, EveryPageLoadsItsFieldsAndOkChangesExactlyTheEditedWordsWhileCancelChangesNone)
{
    const std::wstring custom = L"C:\\Vantrell Temp\\";
    // The same folder spelled in capitals. The row that uses it expects OK to change TempFolder,
    // so the system path must contain at least one lower-case letter.
    std::wstring upperTemp = SystemTempPath();
    for (wchar_t& c : upperTemp)
        c = (wchar_t)towupper(c);
    const PageCase cases[] = {
        {"common: the splash switch", 0,
         [](CSettings& s) { s.ShowSplash = 1; s.UpdateCheckDays = 30; },
         [](HWND p) {
             // Control ids are unique only within a page: 1112 is the splash switch here and the
             // save-to-file switch on the logging page.
             EXPECT_TRUE(Checked(p, 1112));
             EXPECT_TRUE(Checked(p, 1158)) << "update checks on while the days are 0 or more";
             EXPECT_EQ(L"30", ItemText(p, 316));
             // The update switch exists but is hidden, so a user can't change it. OK must
             // therefore write the days back as they were: 30 here, and -1 in the next row, where
             // the switch loads unchecked.
             EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(p, 1158)));
         },
         [](CWindowTest&, HWND p) { Click(::GetDlgItem(p, 1112)); },
         [](const CSettings& s) { EXPECT_EQ(0, s.ShowSplash); EXPECT_EQ(30, s.UpdateCheckDays); },
         {FIELD(ShowSplash)}},
        {"common: update checks off stay off", 0,
         [](CSettings& s) { s.ShowSplash = 0; s.UpdateCheckDays = -1; },
         [](HWND p) { EXPECT_FALSE(Checked(p, 1112)); EXPECT_FALSE(Checked(p, 1158)); },
         [](CWindowTest&, HWND) {},
         [](const CSettings& s) { EXPECT_EQ(-1, s.UpdateCheckDays); },
         {}},
        {"confirmations", 1,
         [](CSettings& s) {
             // The starting values are mixed so that the clicks below go both ways: shutdown from
             // 1 to 0, recovery abort and the warning from 0 to 1.
             s.ConfirmShutdown = 1; s.ConfirmScanAbort = 1; s.ConfirmRecoveryAbort = 0;
             s.ConfirmFileOverwrite = 1; s.HideTryOpenWarning = 0;
         },
         [](HWND p) {
             EXPECT_TRUE(Checked(p, 1116));
             EXPECT_TRUE(Checked(p, 1113));
             EXPECT_FALSE(Checked(p, 1114));
             EXPECT_TRUE(Checked(p, 1115));
             EXPECT_FALSE(Checked(p, 1126));
         },
         [](CWindowTest&, HWND p) {
             // Three of the five boxes are clicked. The other two must keep their values, or OK
             // would change words outside the expected fields.
             Click(::GetDlgItem(p, 1116));
             Click(::GetDlgItem(p, 1114));
             Click(::GetDlgItem(p, 1126));
         },
         [](const CSettings& s) {
             EXPECT_EQ(0, s.ConfirmShutdown);
             EXPECT_EQ(1, s.ConfirmScanAbort);
             EXPECT_EQ(1, s.ConfirmRecoveryAbort);
             EXPECT_EQ(1, s.HideTryOpenWarning);
         },
         {FIELD(ConfirmShutdown), FIELD(ConfirmRecoveryAbort), FIELD(HideTryOpenWarning)}},
        {"temporary: from a custom folder to the system's", 3,
         [&](CSettings& s) { s.CustomTempFolder = 1; wcscpy(s.TempFolder, custom.c_str()); },
         [&](HWND p) {
             EXPECT_TRUE(Checked(p, 1085));
             EXPECT_FALSE(Checked(p, 1122));
             EXPECT_EQ(custom, ItemText(p, 1148));
             EXPECT_TRUE(Enabled(p, 1148));
             EXPECT_TRUE(Enabled(p, 1034));
         },
         [](CWindowTest&, HWND p) {
             // This click also stores CustomTempFolder at once, which is why the row lists it
             // under StoredByClicks. The folder text itself waits for OK.
             Click(::GetDlgItem(p, 1122));
             EXPECT_FALSE(Enabled(p, 1148)) << "the system radio greys the folder at once";
             EXPECT_FALSE(Enabled(p, 1034));
         },
         [](const CSettings& s) {
             EXPECT_EQ(0, s.CustomTempFolder);
             EXPECT_EQ(SystemTempPath(), s.TempFolder) << "whatever the edit shows";
         },
         {FIELD(CustomTempFolder), FIELD(TempFolder)},
         {FIELD(CustomTempFolder)}},
        {"temporary: the system path in other letter case", 3,
         [&](CSettings& s) { s.CustomTempFolder = 0; wcscpy(s.TempFolder, upperTemp.c_str()); },
         [](HWND p) {
             EXPECT_TRUE(Checked(p, 1122));
             // Nothing is edited in this row. OK alone replaces the capitals with the path as the
             // system spells it, so TempFolder changes without a click.
             EXPECT_FALSE(Enabled(p, 1148));
         },
         [](CWindowTest&, HWND) {},
         [](const CSettings& s) { EXPECT_EQ(SystemTempPath(), s.TempFolder); },
         {FIELD(TempFolder)}},
        {"drive access", 4,
         [](CSettings& s) { s.RetryAttempts = 10; s.RetryPause = 0; },
         [](HWND p) {
             EXPECT_EQ(L"10", ItemText(p, 1146));
             EXPECT_EQ(L"0", ItemText(p, 1118));
             // Preset to a value outside the expected range, so a spin control that does not
             // answer is noticed.
             int low = -1, high = -1;
             ::SendDlgItemMessageW(p, 1117, UDM_GETRANGE32, (WPARAM)&low, (LPARAM)&high);
             EXPECT_EQ(0, low);
             EXPECT_EQ(1000000, high);
         },
         [](CWindowTest&, HWND p) {
             SetText(p, 1146, L"25");
             // The spaces are deliberate: the page has to accept them and store 300.
             SetText(p, 1118, L" 300 ");
         },
         [](const CSettings& s) { EXPECT_EQ(25, s.RetryAttempts); EXPECT_EQ(300, s.RetryPause); },
         {FIELD(RetryAttempts), FIELD(RetryPause)}},
        {"logging", 5,
         [](CSettings& s) {
             // Saving to file must be on here. With it off the size edit is greyed, and a greyed
             // size is not stored.
             s.SaveLogInFile = 1; wcscpy(s.LogFileName, L"Media Vantrell.log"); s.MaxLogSize = 10240;
             s.ClearLogOnStartup = 1; s.LogToDebugWindow = 1;
         },
         [](HWND p) {
             EXPECT_TRUE(Checked(p, 1112));
             EXPECT_EQ(L"Media Vantrell.log", ItemText(p, 1062));
             EXPECT_EQ(L"10240", ItemText(p, 1147));
             EXPECT_TRUE(Checked(p, 1124));
             EXPECT_TRUE(Checked(p, 1125));
             EXPECT_TRUE(Enabled(p, 1062));
         },
         [](CWindowTest&, HWND p) {
             SetText(p, 1062, L"trace.log");
             SetText(p, 1147, L"512");
             Click(::GetDlgItem(p, 1125));
         },
         [](const CSettings& s) {
             EXPECT_STREQ(L"trace.log", s.LogFileName);
             EXPECT_EQ(512, s.MaxLogSize);
             EXPECT_EQ(0, s.LogToDebugWindow);
         },
         {FIELD(LogFileName), FIELD(MaxLogSize), FIELD(LogToDebugWindow)}},
    };
    for (const PageCase& c : cases)
    {
        // Each pass prepares and stores the block anew, so what a click stored during the Cancel
        // pass does not leak into the OK pass.
        for (bool ok : {false, true})
        {
            c.Prepare(g_pApp->Settings);
            StoreNow();
            const Words before = WordsOf(g_pApp->Settings), storedBefore = StoredWords();
            // Shows that the registry read worked and that both copies start equal; the two lists
            // of differences below mean nothing without that.
            ASSERT_EQ(before, storedBefore);
            RunSheet(c.Page, [&](HWND sheet, CSettingsDlg&) {
                HWND page = CurrentPage(sheet);
                c.CheckLoaded(page);
                c.Edit(*this, page);
                PressSheetButton(sheet, ok ? PSBTN_OK : PSBTN_CANCEL);
            });
            // Taken before the idle pass, so it shows only what the sheet itself wrote, with the
            // checksum word still the old one.
            const Words after = WordsOf(g_pApp->Settings);
            std::vector<size_t> changed = ChangedWords(before, after);
            // The idle pass is what brings the registry up to date; the record is read back only
            // after it.
            g_pApp->OnIdle();
            std::vector<size_t> stored = ChangedWords(storedBefore, StoredWords());
            if (!ok)
            {
                // After Cancel the words that differ may only be ones a click stored at once, such
                // as CustomTempFolder after the radio click.
                for (size_t w : changed)
                {
                    bool byClick = false;
                    for (const Field& f : c.StoredByClicks)
                        byClick = byClick || InField(w, f);
                    EXPECT_TRUE(byClick) << c.What << ": Cancel changed the word at byte " << w * 4;
                }
                // Rows whose clicks store at once may reach the registry even on Cancel, so only
                // the other rows demand an untouched record.
                if (c.StoredByClicks.empty())
                {
                    EXPECT_TRUE(stored.empty()) << c.What << ": Cancel stored words at " << Describe(stored);
                }
                continue;
            }
            c.CheckSaved(g_pApp->Settings);
            // First direction: nothing outside the listed fields may change.
            for (size_t w : changed)
            {
                bool expected = false;
                for (const Field& f : c.Changed)
                    expected = expected || InField(w, f);
                EXPECT_TRUE(expected) << c.What << ": OK changed the word at byte " << w * 4;
            }
            // Second direction: each listed field must really have changed. One differing word is
            // enough, since a short text need not alter the whole of a long field.
            for (const Field& f : c.Changed)
            {
                bool seen = false;
                for (size_t w : changed)
                    seen = seen || InField(w, f);
                EXPECT_TRUE(seen) << c.What << ": " << f.Name << " did not change";
            }
            // The idle pass stores the same words and the new checksum.
            std::vector<size_t> expectedStored = changed;
            // Word 0 holds the checksum. A change in word 3 alone gives the expected list {0, 3};
            // inserting at the front keeps the rising order that ChangedWords produces. With no
            // change the list stays empty, so the checksum must be the same too.
            if (!changed.empty())
                expectedStored.insert(expectedStored.begin(), 0);
            EXPECT_EQ(expectedStored, stored) << c.What;
            EXPECT_EQ(g_pApp->Settings.GetChecksum(), g_pApp->Settings.Checksum) << c.What;
        }
    }
}

// Each row puts one bad text into one control and presses OK. The sheet has to stay open on that
// control's page with the block unchanged.
TEST_F(CSettingsDlgTest, ValuesOutsideTheirRangeAreRefusedWithTheFocusOnTheirControl)
{
    const struct
    {
        const char* What;
        int Page;
        int Control;
        // The upper limits are tested one step past the end: 1000001 against a range up to
        // 1000000, and 102401 against 100 * 1024 = 102400. The folder text is two spaces, which
        // has to count as empty.
        const wchar_t* Text;
        int ShownPageWhenOk;  // the page in front when OK is pressed
    } cases[] = {
        {"letters as retry count", 4, 1146, L"ten", 4},
        {"a negative retry count (the reader would make no attempt)", 4, 1146, L"-5", 4},
        {"more retries than the range", 4, 1146, L"1000001", 4},
        {"a negative pause", 4, 1118, L"-1", 4},
        {"a pause with letters", 4, 1118, L"12x", 4},
        {"a log size of 0", 5, 1147, L"0", 5},
        {"a log size past 100 MB", 5, 1147, L"102401", 5},
        {"an empty custom temporary folder", 3, 1148, L"  ", 3},
        {"a bad retry count on a page not in front", 4, 1146, L"abc", 5},
    };
    for (const auto& c : cases)
    {
        // These are all acceptable values, so only the text under test can cause a refusal. The
        // two switches are on to keep the log size and the folder edits enabled.
        g_pApp->Settings.RetryAttempts = 10;
        g_pApp->Settings.RetryPause = 0;
        g_pApp->Settings.MaxLogSize = 10240;
        g_pApp->Settings.SaveLogInFile = 1;
        g_pApp->Settings.CustomTempFolder = 1;
        wcscpy(g_pApp->Settings.TempFolder, L"C:\\Vantrell Temp\\");
        const Words before = WordsOf(g_pApp->Settings);
        bool open = false;
        int shown = -1;
        HWND focus = nullptr, control = nullptr;
        RunSheet(c.Page, [&](HWND sheet, CSettingsDlg&) {
            HWND page = CurrentPage(sheet);
            control = ::GetDlgItem(page, c.Control);
            SetText(page, c.Control, c.Text);
            // Used by the last row only: the bad text stays on page 4 while page 5 is in front,
            // and OK has to bring page 4 back.
            if (c.ShownPageWhenOk != c.Page)
            {
                ::SendMessageW(sheet, PSM_SETCURSEL, (WPARAM)c.ShownPageWhenOk, 0);
                PumpIdle();
            }
            PressSheetButton(sheet, PSBTN_OK);
            // Sampled between the refused OK and the Cancel, because Cancel destroys the windows
            // being asked about.
            open = ::IsWindow(sheet) && ::IsWindowVisible(sheet);
            shown = CurrentIndex(sheet);
            focus = ::GetFocus();
            PressSheetButton(sheet, PSBTN_CANCEL);
        });
        EXPECT_TRUE(open) << c.What << ": the sheet stays open";
        EXPECT_EQ(c.Page, shown) << c.What << ": on the page of the refused value";
        EXPECT_EQ(control, focus) << c.What << ": with the focus on its control, not on " << ::GetDlgCtrlID(focus);
        // Compares the whole block, so a refusal must not leave part of the page stored.
        EXPECT_EQ(before, WordsOf(g_pApp->Settings)) << c.What;
    }
}

TEST_F(CSettingsDlgTest, AGreyedLogSizeIsNeitherRefusedNorStored)
{
    // With saving to file off the size edit is greyed, and its content must not matter.
    g_pApp->Settings.SaveLogInFile = 0;
    g_pApp->Settings.MaxLogSize = 0;  // as an old or damaged record may hold
    INT_PTR result = RunSheet(5, [&](HWND sheet, CSettingsDlg&) {
        HWND page = CurrentPage(sheet);
        EXPECT_FALSE(Enabled(page, 1147));
        // SetWindowText works on a greyed edit too. 99 would be an acceptable size, so if the page
        // stored it, the final check would find 99 instead of 0.
        SetText(page, 1147, L"99");
        PressSheetButton(sheet, PSBTN_OK);
    });
    EXPECT_GT(result, 0) << "OK closed the sheet";
    EXPECT_EQ(0, g_pApp->Settings.MaxLogSize);
}

TEST_F(CSettingsDlgTest, SaveLogInFileGreysTheFileControlsAtOnceAndIsStoredByTheClick)
{
    g_pApp->Settings.SaveLogInFile = 1;
    // The controls that follow the save-to-file switch. 1125 is left out because it has to stay
    // enabled throughout.
    const int fileControls[] = {1062, 1124, 1147, 4242, 4243, 4244};
    RunSheet(5, [&](HWND sheet, CSettingsDlg&) {
        HWND page = CurrentPage(sheet);
        for (int id : fileControls)
            EXPECT_TRUE(Enabled(page, id)) << id;
        EXPECT_TRUE(Enabled(page, 1125)) << "the debug-window switch does not depend on the file";
        Click(::GetDlgItem(page, 1112));
        for (int id : fileControls)
            EXPECT_FALSE(Enabled(page, id)) << id;
        EXPECT_TRUE(Enabled(page, 1125));
        // Read while the sheet is still open and before any sheet button, so only the click can
        // have written the 0.
        EXPECT_EQ(0, g_pApp->Settings.SaveLogInFile) << "the click stores the page";
        EXPECT_TRUE(SaveScreenshot(sheet, "greyed"));
        // The second click turns saving on again, and the same controls must come back without
        // reopening the sheet.
        Click(::GetDlgItem(page, 1112));
        for (int id : fileControls)
            EXPECT_TRUE(Enabled(page, id)) << id;
        PressSheetButton(sheet, PSBTN_CANCEL);
    });
    EXPECT_EQ(1, g_pApp->Settings.SaveLogInFile) << "Cancel does not undo what the click stored";
}

TEST_F(CSettingsDlgTest, BrowseShowsTheChosenFolderAndOnlyOkStoresIt)
{
    g_pApp->Settings.CustomTempFolder = 1;
    wcscpy(g_pApp->Settings.TempFolder, L"C:\\Vantrell Temp\\");
    RunSheet(3, [&](HWND sheet, CSettingsDlg&) {
        HWND page = CurrentPage(sheet);
        // The answer has to be queued before the click, because the folder dialog opens and closes
        // inside it.
        QueueDialogAnswer(L"D:\\Chosen");
        Click(::GetDlgItem(page, 1034));
        EXPECT_EQ(L"D:\\Chosen", ItemText(page, 1148));
        EXPECT_STREQ(L"C:\\Vantrell Temp\\", g_pApp->Settings.TempFolder) << "nothing stored before OK";
        // An empty answer stands for a cancelled folder dialog.
        QueueDialogAnswer(L"");
        Click(::GetDlgItem(page, 1034));
        EXPECT_EQ(L"D:\\Chosen", ItemText(page, 1148)) << "a cancelled Browse leaves the edit";
        PressSheetButton(sheet, PSBTN_OK);
    });
    // Stored exactly as the edit showed it, with no backslash added.
    EXPECT_STREQ(L"D:\\Chosen", g_pApp->Settings.TempFolder);
    // The cancelled Browse counts as well, so two dialogs must have been opened.
    ASSERT_EQ(2u, FolderDialogs.size());
    EXPECT_EQ(L"Select New Temporary Folder", FolderDialogs[0].Title);
    // The mask tests this one flag and leaves the page free to pass others.
    EXPECT_EQ((UINT)BIF_RETURNONLYFSDIRS, FolderDialogs[0].Flags & BIF_RETURNONLYFSDIRS);
}

// This page edits the records of the global signature list rather than the settings block, so the
// test swaps in a small list of its own.
TEST_F(CSettingsDlgTest, TheFileTypesPageEditsTheSignaturesSearchSwitches)
{
    CSignatureList list;
    const struct
    {
        const wchar_t* Title;
        const wchar_t* Group;
        // PDF starts off and PNG on, so the test can flip one switch each way.
        uint32_t SearchEnable;
    } records[] = {{L"JPEG", L"Pictures", 1}, {L"PNG", L"Pictures", 1}, {L"PDF", L"Documents", 0}};
    for (const auto& r : records)
    {
        CSignature* record = new CSignature();
        record->Title = r.Title;
        record->Group = r.Group;
        record->SearchEnable = r.SearchEnable;
        record->ShowFilesThisType = 1;
        list.Add(record);
    }
    // Called once all records are in the list, so the groups cover the three of them.
    list.BuildGroups();
    CSignatureList* saved = g_pSignatures;
    g_pSignatures = &list;
    CSignature* pdf = list.Signatures[2];
    CSignature* png = list.Signatures[1];
    // The order matters: Cancel must leave the switches as they began, while OK flips them. With
    // OK first, the second pass would find the opposite check states and fail.
    for (bool ok : {false, true})
    {
        const Words before = WordsOf(g_pApp->Settings);
        RunSheet(2, [&](HWND sheet, CSettingsDlg& dlg) {
            CSearchFileTypeTreeView& tree = dlg.FileTypes.Tree;
            ASSERT_TRUE(tree.m_hWnd != nullptr);
            EXPECT_EQ(1042, ::GetDlgCtrlID(tree.m_hWnd));
            HTREEITEM pdfNode = tree.FindNode(pdf), pngNode = tree.FindNode(png);
            ASSERT_TRUE(pdfNode && pngNode);
            EXPECT_FALSE(tree.GetCheckState(pdfNode));
            EXPECT_TRUE(tree.GetCheckState(pngNode));
            // Changes only the tree. The records keep their values until a button decides, which
            // the checks after the run confirm.
            tree.SetCheckState(pdfNode, TRUE);
            tree.SetCheckState(pngNode, FALSE);
            if (ok)
            {
                EXPECT_TRUE(SaveScreenshot(sheet));
            }
            PressSheetButton(sheet, ok ? PSBTN_OK : PSBTN_CANCEL);
        });
        EXPECT_EQ(ok ? 1u : 0u, pdf->SearchEnable) << (ok ? "OK" : "Cancel");
        EXPECT_EQ(ok ? 0u : 1u, png->SearchEnable) << (ok ? "OK" : "Cancel");
        EXPECT_EQ(before, WordsOf(g_pApp->Settings)) << "the settings block is not touched";
    }
    // The global must stop pointing at the local list before that list is destroyed at the end of
    // the test. The ASSERTs above return from the script only, not from the test.
    g_pSignatures = saved;
}

TEST_F(CSettingsDlgTest, HelpOpensTheHelpFileAndEveryPageIsShownInFull)
{
    // Screenshot names, indexed by page.
    const char* names[] = {"common", "confirms", "filetypes", "temporary", "driveaccess", "logging", "languages"};
    RunSheet(0, [&](HWND sheet, CSettingsDlg&) {
        for (int i = 0; i < CSettingsDlg::PageCount; ++i)
        {
            ::SendMessageW(sheet, PSM_SETCURSEL, (WPARAM)i, 0);
            PumpIdle();
            HWND page = CurrentPage(sheet);
            // The languages page, index 6, keeps its icon under a different control id from the
            // other pages.
            int iconId = i == 6 ? 1121 : 1241;
            EXPECT_TRUE(::SendDlgItemMessageW(page, iconId, STM_GETICON, 0, 0) != 0) << names[i] << ": its icon";
            EXPECT_TRUE(SaveScreenshot(sheet, names[i]));
        }
        // Help leaves the sheet open, so Cancel is still needed to end the run.
        PressSheetButton(sheet, PSBTN_HELP);
        PressSheetButton(sheet, PSBTN_CANCEL);
    });
    // Exactly one launch is expected, so merely turning the pages must not start anything.
    ASSERT_EQ(1u, ShellCalls.size());
    EXPECT_EQ(L"open", ShellCalls[0].Verb);
    EXPECT_EQ(std::wstring(g_pApp->GetHelpFilePath()), ShellCalls[0].File);
}

namespace
{
// A value of a language file beside the program, as the program reads it.
std::wstring LanguageFileText(const wchar_t* language, const wchar_t* section, int key)
{
    std::wstring file = g_pApp->Languages.Folder + language + L".lng";
    // A key that is not in the file gives "(missing)", so the comparison fails visibly instead of
    // matching an empty control.
    wchar_t value[4096] = L"";
    ::GetPrivateProfileStringW(section, std::to_wstring(key).c_str(), L"(missing)", value, 4096, file.c_str());
    return value;
}

// Picks a language as a user would. CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE
// command that a real choice raises is sent by hand; without it the page would not learn of the
// change.
void ChooseLanguage(HWND page, const wchar_t* name)
{
    HWND combo = ::GetDlgItem(page, 1045);
    // Starting at -1 searches the whole list from the top, and the whole text has to match.
    LRESULT index = ::SendMessageW(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)name);
    ASSERT_NE(CB_ERR, index) << "the language list offers the file";
    ::SendMessageW(combo, CB_SETCURSEL, (WPARAM)index, 0);
    ::SendMessageW(page, WM_COMMAND, MAKEWPARAM(1045, CBN_SELCHANGE), (LPARAM)combo);
    PumpIdle();
}

// Looks the position up by name, so the tests do not depend on the order of the languages. Returns
// -1 for an unknown name.
int LanguageIndex(const wchar_t* name)
{
    for (size_t i = 0; i < g_pApp->Languages.Names.size(); ++i)
        if (g_pApp->Languages.Names[i] == name)
            return (int)i;
    return -1;
}

// Adds the wizard menu and a return to English to the settings fixture, since its test changes the
// language of the whole application.
class CSettingsDlgLanguageTest : public CSettingsDlgTest
{
protected:
    void TearDown() override
    {
        // Done first, while the registered menu still exists, because changing the language
        // rewrites registered menus. Other tests compare English captions and need English back.
        g_pApp->Languages.SetLanguageByName(L"English");
        // Still null when the test stopped before loading the menu.
        if (m_Menu)
            ::DestroyMenu(m_Menu);
        CSettingsDlgTest::TearDown();
    }

    // Every text of the open sheet, its visited pages and the registered wizard menu is the language file's.
    void ExpectTexts(HWND sheet, CSettingsDlg& dlg, const wchar_t* language)
    {
        // Only a label for messages, told apart by the first letter: "Russian" starts with R,
        // anything else is called English.
        const char* what = language[0] == L'R' ? "Russian" : "English";
        EXPECT_EQ(LanguageFileText(language, L"StringsTable", 160), Text(sheet)) << what << ": caption";
        for (int i = 0; i < CSettingsDlg::PageCount; ++i)
            EXPECT_EQ(LanguageFileText(language, L"StringsTable", (int)CSettingsDlg::TabTitleIds[i]), TabText(sheet, i))
                << what << ": tab " << i;
        const struct
        {
            HWND Page;
            const wchar_t* Section;
            // Serves twice: as the control's id on the page and as the key in the language file's
            // section.
            int Id;
        } controls[] = {
            {dlg.Lang.m_hWnd, L"ProgrammSettings.Languages", 61405},
            {dlg.Lang.m_hWnd, L"ProgrammSettings.Languages", 61408},
            {dlg.Lang.m_hWnd, L"ProgrammSettings.Languages", 61407},
            {dlg.Common.m_hWnd, L"ProgrammSettings.Common", 1112},
            {dlg.Logging.m_hWnd, L"ProgrammSettings.Logging", 4244},
        };
        for (const auto& c : controls)
        {
            // A page has a window only once it has been shown, so callers must visit the common,
            // logging and languages pages before calling this.
            ASSERT_TRUE(c.Page != nullptr);
            EXPECT_EQ(LanguageFileText(language, c.Section, c.Id), ItemText(c.Page, c.Id)) << what << ": " << c.Id;
        }
        // The menu belongs to no page of the sheet; it shows that the change reaches windows and
        // menus registered elsewhere.
        wchar_t item[256] = L"";
        ::GetMenuStringW(m_Menu, ID_WIZARD_SETTINGS, item, 256, MF_BYCOMMAND);
        EXPECT_EQ(LanguageFileText(language, L"WizardMenu", ID_WIZARD_SETTINGS), item) << what << ": the wizard menu";
    }

    HMENU m_Menu = nullptr;
};
}

// Runs the sheet twice: English to Russian ended with Cancel, then Russian back to English ended
// with OK. The choice takes effect in the list, so both buttons must keep it.
TEST_F(CSettingsDlgLanguageTest, ChoosingALanguageTranslatesEveryRegisteredWindowAndMenuAtOnce)
{
    const int english = LanguageIndex(L"English"), russian = LanguageIndex(L"Russian");
    ASSERT_GE(english, 0);
    ASSERT_GE(russian, 0);
    // The language in force and the stored index are set together, so a later change in either
    // must come from the page.
    g_pApp->Languages.SetLanguage(english);
    g_pApp->Settings.LanguageIndex = english;
    // The wizard's menu, registered as the wizard registers it.
    m_Menu = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_WIZARD_MENU));
    ASSERT_TRUE(m_Menu != nullptr);
    g_pApp->Languages.RegisterMenu(L"WizardMenu", m_Menu);

    // Starting on page 0 and visiting 5 and 6 creates the three pages ExpectTexts looks at, all of
    // them in English.
    RunSheet(0, [&](HWND sheet, CSettingsDlg& dlg) {
        ::SendMessageW(sheet, PSM_SETCURSEL, 5, 0);  // a page made before the change
        ::SendMessageW(sheet, PSM_SETCURSEL, 6, 0);
        PumpIdle();
        HWND page = CurrentPage(sheet);
        EXPECT_EQ(dlg.Lang.m_hWnd, page);
        EXPECT_EQ(L"English", ItemText(page, 1045)) << "the language in force is selected";

        ChooseLanguage(page, L"Russian");
        EXPECT_EQ(russian, g_pApp->Languages.Index);
        // Already in the settings while the sheet is open, before any button is pressed.
        EXPECT_EQ(russian, g_pApp->Settings.LanguageIndex);
        ExpectTexts(sheet, dlg, L"Russian");
        ::SendMessageW(sheet, PSM_SETCURSEL, 1, 0);  // a page made after the change
        PumpIdle();
        // The confirmations page is first shown here, so its texts must come out in Russian when
        // it is created, not by a translation of existing controls.
        EXPECT_EQ(LanguageFileText(L"Russian", L"ProgrammSettings.Confirms", 1116), ItemText(dlg.Confirms.m_hWnd, 1116));
        // Every page in Russian, for a look at the longer texts.
        for (int i = 0; i < CSettingsDlg::PageCount; ++i)
        {
            ::SendMessageW(sheet, PSM_SETCURSEL, (WPARAM)i, 0);
            PumpIdle();
            EXPECT_TRUE(SaveScreenshot(sheet, ("russian_" + std::to_string(i)).c_str()));
        }
        PressSheetButton(sheet, PSBTN_CANCEL);
    });
    EXPECT_EQ(russian, g_pApp->Languages.Index) << "Cancel keeps the new language";
    EXPECT_EQ(russian, g_pApp->Settings.LanguageIndex);
    // Strings fetched from now on are Russian, so the next sheet gets a Russian caption from the
    // start.
    EXPECT_EQ(LanguageFileText(L"Russian", L"StringsTable", 160), GetLangString(160));

    // This sheet is built in Russian. Pages 0 and 5 are visited so that their windows exist, then
    // page 6 is shown again for the choice.
    RunSheet(6, [&](HWND sheet, CSettingsDlg& dlg) {
        ::SendMessageW(sheet, PSM_SETCURSEL, 0, 0);
        ::SendMessageW(sheet, PSM_SETCURSEL, 5, 0);
        ::SendMessageW(sheet, PSM_SETCURSEL, 6, 0);
        PumpIdle();
        HWND page = CurrentPage(sheet);
        EXPECT_EQ(L"Russian", ItemText(page, 1045));
        ExpectTexts(sheet, dlg, L"Russian");
        ChooseLanguage(page, L"English");
        // The same pages, created in Russian, must now switch back in place.
        ExpectTexts(sheet, dlg, L"English");
        PressSheetButton(sheet, PSBTN_OK);
    });
    // OK must keep the choice just as Cancel did, and must not write the language from when the
    // sheet opened back over it.
    EXPECT_EQ(english, g_pApp->Languages.Index);
    EXPECT_EQ(english, g_pApp->Settings.LanguageIndex);
}
