// Tests of the built-in resources: menus, accelerators, the string table and the shipped language files.
#include <gtest/gtest.h>

#include <windows.h>
#include <set>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "engine/base/CLanguages.h"
#include "engine/base/Messages.h"
#include "engine/base/StringIds.h"
#include "base/CLanguagesTestFolder.h"

namespace
{

// Takes three forms: text and id for a command, neither for a separator, and an id without text
// for a command whose caption only has to be non-empty, as with ID_VISIT_WEBSITE.
struct Item
{
    const wchar_t* Text;  // null: separator
    UINT Id;
};

struct PopUp
{
    const wchar_t* Title;
    std::vector<Item> Items;
};

const Item kSep = {nullptr, 0};

// Order matters, since pop-ups and items are compared by position. Captions are compared
// literally, with ampersands, tabs and the space before the tab in the Recover item.
const std::vector<PopUp> kMainMenu = {
    {L"&Disk",
     {{L"Start Analyzing", ID_START_ANALYZING}, {L"Stop Analyzing", ID_STOP_ANALYZING}, kSep,
      {L"Create Drive Image...", ID_CREATE_DRIVE_IMAGE}, {L"Load Drive Image...", ID_LOAD_DRIVE_IMAGE}, kSep,
      {L"Rescan Drives", ID_RESCAN_DRIVES}, {L"Search Lost Drives", ID_SEARCH_LOST_DRIVES}, kSep,
      {L"&Exit", ID_APP_EXIT}}},
    {L"&File",
     {{L"Select all\tCtrl+A", ID_EDIT_SELECT_ALL}, {L"Recover... \tCtrl+R", ID_RECOVER},
      {L"Try To Open...", ID_TRY_TO_OPEN}, kSep, {L"R&eset Size", ID_RESET_SIZE},
      {L"Set &New Size...", ID_SET_NEW_SIZE}, kSep, {L"&Information...\tCtrl+I", ID_INFORMATION}}},
    {L"&View",
     {{L"&Search", ID_VIEW_SEARCH}, kSep, {L"Filters...", ID_FILTERS}, kSep, {L"Legend", ID_VIEW_LEGEND},
      {L"&Tool bar", ID_VIEW_TOOLBAR}, {L"&Status Bar", ID_VIEW_STATUS_BAR}}},
    {L"Options",
     {{L"Settings...", ID_SETTINGS}, kSep, {L"Common Settings...", ID_SETTINGS_COMMON},
      {L"Confirmations...", ID_SETTINGS_CONFIRMATIONS}, {L"Temporary Folder...", ID_SETTINGS_TEMPORARY_FOLDER},
      {L"Drive Access...", ID_SETTINGS_DRIVE_ACCESS}, {L"Interface Language...", ID_SETTINGS_LANGUAGE},
      {L"Logging...", ID_SETTINGS_LOGGING}, {L"File Types...", ID_SETTINGS_FILE_TYPES}}},
    {L"&Help",
     {{L"Contents\tF1", ID_HELP}, {L"Recovery Guide", ID_RECOVERY_GUIDE},
      {L"Search for Help on...", ID_HELP_SEARCH}, kSep, {nullptr, ID_VISIT_WEBSITE}, kSep,
      {L"&About...", ID_APP_ABOUT}}},
};

// Context menus: one pop-up whose items are what the user sees.
struct ContextMenu
{
    UINT Resource;
    std::vector<Item> Items;
};

const std::vector<ContextMenu> kContextMenus = {
    {IDR_DRIVE_MENU,
     {{L"Select", ID_SELECT_DRIVE}, kSep, {L"Create Drive Image...", ID_CREATE_DRIVE_IMAGE},
      {L"Load Drive Image...", ID_LOAD_DRIVE_IMAGE}, kSep, {L"Rescan Drives\tF5", ID_RESCAN_DRIVES}, kSep,
      {L"Properties", ID_DRIVE_PROPERTIES}}},
    {IDR_WIZARD_MENU, {{L"Settings...", ID_WIZARD_SETTINGS}, kSep, {L"About...", ID_APP_ABOUT}}},
    {IDR_FILE_TYPE_MENU, {{L"Properties...", ID_FILE_TYPE_PROPERTIES}}},
    {IDR_FILE_TYPES_MENU,
     {{L"Check All", ID_CHECK_ALL}, {L"Uncheck All", ID_UNCHECK_ALL}, kSep,
      {L"Properties...", ID_FILE_TYPE_PROPERTIES}}},
};

// A null module name means the running executable, so the menus must be linked into the test
// program itself. The caller owns the handle and destroys it.
HMENU LoadMenuResource(UINT id)
{
    return ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id));
}

// Compares one pop-up with its expected items by position. A failed ASSERT ends only this helper,
// so the caller goes on to its next menu; the where text tells which one failed.
void ExpectItems(HMENU menu, const std::vector<Item>& items, const std::wstring& where)
{
    // GetMenuItemCount returns -1 for an invalid handle, so a null pop-up from GetSubMenu fails
    // here before an item is read.
    ASSERT_EQ((int)items.size(), ::GetMenuItemCount(menu)) << where;
    for (size_t i = 0; i < items.size(); ++i)
    {
        wchar_t text[256] = {0};
        // Built anew for each item because GetMenuItemInfoW overwrites cch with the length of the
        // text; a reused structure would cut off later captions. The 255 leaves room for the
        // terminator.
        MENUITEMINFOW info = {sizeof(info), MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_SUBMENU};
        info.dwTypeData = text;
        info.cch = 255;
        ASSERT_TRUE(::GetMenuItemInfoW(menu, (UINT)i, TRUE, &info)) << where << " item " << i;
        EXPECT_TRUE(info.hSubMenu == nullptr) << where << " item " << i;
        // Both parts must be empty: an item with an id but no text goes on to the id check and the
        // non-empty caption check.
        if (!items[i].Text && !items[i].Id)
        {
            EXPECT_TRUE(info.fType & MFT_SEPARATOR) << where << " item " << i << " is a separator";
            continue;
        }
        EXPECT_EQ(items[i].Id, info.wID) << where << " item " << i;
        if (items[i].Text)
            EXPECT_EQ(std::wstring(items[i].Text), text) << where << " item " << i;
        else
            EXPECT_NE(L'\0', text[0]) << where << " item " << i << " has a text";
    }
}

TEST(Resources, MainMenuHoldsThePopUpsAndCommandsInOrder)
{
    HMENU menu = LoadMenuResource(IDR_MAINMENU);
    ASSERT_TRUE(menu != nullptr);
    ASSERT_EQ((int)kMainMenu.size(), ::GetMenuItemCount(menu));
    for (size_t p = 0; p < kMainMenu.size(); ++p)
    {
        wchar_t title[64] = {0};
        ::GetMenuStringW(menu, (UINT)p, title, 64, MF_BYPOSITION);
        EXPECT_EQ(std::wstring(kMainMenu[p].Title), title);
        HMENU sub = ::GetSubMenu(menu, (int)p);
        ASSERT_TRUE(sub != nullptr) << p;
        ExpectItems(sub, kMainMenu[p].Items, kMainMenu[p].Title);
    }
    // Position 4 is the fifth pop-up, Help, so a pop-up inserted before it in the table means
    // changing this index too.
    MENUITEMINFOW info = {sizeof(info), MIIM_FTYPE};
    ::GetMenuItemInfoW(menu, 4, TRUE, &info);
    EXPECT_TRUE(info.fType & MFT_RIGHTJUSTIFY) << "the Help pop-up is right-aligned";
    ::DestroyMenu(menu);
}

TEST(Resources, ContextMenusHoldOnePopUpWithTheirCommands)
{
    for (const ContextMenu& c : kContextMenus)
    {
        HMENU menu = LoadMenuResource(c.Resource);
        ASSERT_TRUE(menu != nullptr) << c.Resource;
        EXPECT_EQ(1, ::GetMenuItemCount(menu)) << c.Resource;
        // The resource is a bar with a single pop-up, and the commands sit one level down, in
        // submenu 0.
        ExpectItems(::GetSubMenu(menu, 0), c.Items, L"menu " + std::to_wstring(c.Resource));
        ::DestroyMenu(menu);
    }
}

TEST(Resources, AcceleratorTableHoldsTheFiveKeysInOrder)
{
    HACCEL table = ::LoadAcceleratorsW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_ACCELERATORS));
    ASSERT_TRUE(table != nullptr);
    // Has more room than the five expected keys, so an additional accelerator raises the count
    // instead of being cut off unnoticed.
    ACCEL keys[16];
    int count = ::CopyAcceleratorTableW(table, keys, 16);
    const ACCEL expected[] = {
        {FVIRTKEY | FCONTROL, 'I', ID_INFORMATION}, {FVIRTKEY | FCONTROL, 'R', ID_RECOVER},
        {FVIRTKEY, VK_F1, ID_HELP},                 {FVIRTKEY | FCONTROL, 'P', ID_SETTINGS},
        {FVIRTKEY, VK_F5, ID_RESCAN_DRIVES},
    };
    // Must stop the test on a mismatch, because the loop runs to count and would read past the end
    // of expected if the table held more keys.
    ASSERT_EQ(5, count);
    for (int i = 0; i < count; ++i)
    {
        EXPECT_EQ(expected[i].fVirt, keys[i].fVirt & ~0x80) << i;  // 0x80 marks the last entry
        EXPECT_EQ(expected[i].key, keys[i].key) << i;
        EXPECT_EQ(expected[i].cmd, keys[i].cmd) << i;
    }
}

struct StringCase
{
    UINT Id;
    const wchar_t* Text;
};

// A sample of the table with exact texts, conversions, quotes and line breaks included. A wording
// change in the resources has to be repeated here when its id is listed.
const StringCase kStrings[] = {
    {153, L"Error: Administrator access necessary"},
    {154, L"Administrator access necessary. Please run the program using an administrator's account on your computer."},
    {158, L"Are you sure you want to exit the application?"},
    {136, L"Analysis completed. Found %d folder(s) and %d file(s)."},
    {207, L"Opening file: \"%s\" failed! System error code: %d"},
    {282, L"The destination folder is on the same drive with the source. You should change the destination "
          L"location for recovered files.\nSelect another destination folder for recovered files?"},
    {32774, L"Start drive analysis\nStart analyzing"},
    {57345, L"Ready"},
    {4301, L"Filesystem (lost fragments)"},
    {5300, L"lost_folder_%d"},
    {IDS_ALL_FILES_FILTER, L"All Files ( *.* ) "},
};

TEST(Resources, StringTableHoldsTheProgramsTexts)
{
    for (const StringCase& c : kStrings)
        EXPECT_STREQ(c.Text, GetBuiltInString(c.Id)) << c.Id;
}

// Called once per string resource, with param pointing to the vector that BuiltInIds fills. The
// name is a block number rather than a string id; a name that is a real string is skipped, since
// its pointer is no number. Returning TRUE keeps the enumeration going.
BOOL CALLBACK CollectStringBlock(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param)
{
    if (IS_INTRESOURCE(name))
        ((std::vector<UINT>*)param)->push_back((UINT)(UINT_PTR)name);
    return TRUE;
}

// Every id the string table holds a text for.
std::vector<UINT> BuiltInIds()
{
    std::vector<UINT> blocks, ids;
    ::EnumResourceNamesW(::GetModuleHandleW(nullptr), RT_STRING, CollectStringBlock, (LONG_PTR)&blocks);
    for (UINT block : blocks)
        for (UINT i = 0; i < 16; ++i)
        {
            // Windows stores strings in blocks of 16 numbered from 1, so block 10 holds ids 144 to
            // 159, among them 153.
            UINT id = (block - 1) * 16 + i;
            // An empty text counts as an unused slot. The result is dereferenced, so
            // GetBuiltInString must return a valid pointer for unused ids as well.
            if (*GetBuiltInString(id))
                ids.push_back(id);
        }
    return ids;
}

// Returns the key names of one section in file order, or nothing if the section is absent. A
// section too large for the buffer would be truncated and lose its last keys.
std::vector<std::wstring> SectionKeys(const std::wstring& file, const wchar_t* section)
{
    std::vector<wchar_t> buffer(262144);
    DWORD length = ::GetPrivateProfileSectionW(section, buffer.data(), (DWORD)buffer.size(), file.c_str());
    std::vector<std::wstring> keys;
    // The entries lie one after another, each ended by a null, with an additional null after the
    // last; the step skips the text and its terminator.
    for (const wchar_t* p = buffer.data(); p < buffer.data() + length && *p; p += wcslen(p) + 1)
    {
        std::wstring entry = p;
        // Keeps what precedes the first equals sign, so "153=Error" gives "153"; an entry without
        // the sign is kept whole.
        keys.push_back(entry.substr(0, entry.find(L'=')));
    }
    return keys;
}

// The menu keys a translator must find: top-level positions and every command id.
std::set<std::wstring> MenuKeys(UINT resource)
{
    std::set<std::wstring> keys;
    HMENU menu = LoadMenuResource(resource);
    for (int p = 0; p < ::GetMenuItemCount(menu); ++p)
    {
        keys.insert(std::to_wstring(p));
        HMENU sub = ::GetSubMenu(menu, p);
        // The sub test covers a top-level item without a pop-up. Separators report id 0 and items
        // that open a submenu report -1, so neither becomes a key.
        for (int i = 0; sub && i < ::GetMenuItemCount(sub); ++i)
            if (UINT id = ::GetMenuItemID(sub, i))
                if (id != (UINT)-1)
                    keys.insert(std::to_wstring(id));
    }
    ::DestroyMenu(menu);
    return keys;
}

// The parameter is the language name without extension; it serves both as the file name and as the
// name given to SetLanguageByName.
class ShippedLanguageFile : public ::testing::TestWithParam<const wchar_t*>
{
};

TEST_P(ShippedLanguageFile, CoversEveryBuiltInTextAndKeepsItsConversions)
{
    const std::wstring name = GetParam();
    std::string bytes = ReadWholeFile(SourcePath((L"Languages/" + name + L".lng").c_str()));
    ASSERT_GE(bytes.size(), 2u);
    // The Windows profile functions read a file as Unicode only if it starts with this mark;
    // without it the text would be taken in the ANSI code page.
    EXPECT_EQ("\xFF\xFE", bytes.substr(0, 2)) << "UTF-16LE with a byte-order mark";
    CLanguageFolder folder;
    folder.WriteBytes((name + L".lng").c_str(), bytes);
    CLanguages languages(L"Languages", 2048, folder.ExePath().c_str());
    languages.SetLanguageByName(name.c_str());
    // Stops here unless the copy just written is the file selected, as the checks below would
    // otherwise judge another file.
    ASSERT_EQ(folder.LanguagePath((name + L".lng").c_str()), languages.FileName);

    std::vector<UINT> ids = BuiltInIds();
    // Guards against an enumeration that finds few or no strings, which would let the loop below
    // pass without checking much.
    ASSERT_GT(ids.size(), 150u);
    std::vector<wchar_t> value(CLanguages::VALUE_CHARS);
    for (UINT id : ids)
    {
        const wchar_t* builtIn = GetBuiltInString(id);
        // The default starts with a control character so that it cannot be mistaken for a
        // translation. It tells an absent key from a key with an empty value, which has its own
        // check below.
        languages.ReadValue(L"StringsTable", std::to_wstring(id).c_str(), value.data(), L"\x02missing");
        ASSERT_STRNE(L"\x02missing", value.data()) << "no text for " << id;
        EXPECT_NE(L'\0', value[0]) << id;
        // Id 136, for instance, takes two %d; a translation with other conversions would make the
        // formatting code read its arguments wrongly.
        EXPECT_TRUE(FormatConversionsMatch(value.data(), builtIn)) << "conversions of " << id;
        if (name == L"English")
        {
            EXPECT_STREQ(builtIn, value.data()) << "the template says what the program says: " << id;
        }
    }
    // The reverse check: the loop above finds texts the file lacks, this one finds keys the
    // program has no text for. A key that is not a number becomes 0 in _wtoi.
    std::set<UINT> known(ids.begin(), ids.end());
    for (const std::wstring& key : SectionKeys(languages.FileName, L"StringsTable"))
        EXPECT_EQ(1u, known.count((UINT)_wtoi(key.c_str()))) << "a key without built-in text: " << key.c_str();

    // The list and tree sections are held to the key set of the whole main menu, so a command
    // added there needs an entry in three sections.
    const struct
    {
        const wchar_t* Section;
        UINT Menu;
    } menus[] = {{L"MainMenu", IDR_MAINMENU}, {L"OnListMenu", IDR_MAINMENU}, {L"OnTreeMenu", IDR_MAINMENU},
                 {L"WizardMenu", IDR_WIZARD_MENU}};
    for (const auto& m : menus)
    {
        std::vector<std::wstring> keys = SectionKeys(languages.FileName, m.Section);
        std::set<std::wstring> present(keys.begin(), keys.end());
        // Comparing sets makes both a lacking and a surplus key fail, while order and repeated
        // keys do not matter.
        EXPECT_EQ(MenuKeys(m.Menu), present) << m.Section;
    }
}

// A new language is covered once its name is added here and matches a .lng file in the Languages
// folder.
INSTANTIATE_TEST_SUITE_P(Shipped, ShippedLanguageFile, ::testing::Values(L"English", L"Russian"));

}  // namespace
