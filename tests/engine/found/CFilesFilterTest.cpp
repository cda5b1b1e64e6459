// Tests of the found-files filter: defaults, masks, the item test and the registry record.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "found/FoundItemsTestUtil.h"
#include "engine/found/CFilesFilter.h"
#include "engine/found/CFoundItem.h"

namespace
{
const wchar_t* TEST_KEY = L"Software\\Vantrell\\FilterTests";

// Reads the object by byte offset rather than by field, so a test pins the stored layout itself;
// memcpy avoids any alignment demand.
int64_t Le64(const CFilesFilter& filter, size_t offset)
{
    int64_t value;
    memcpy(&value, (const uint8_t*)&filter + offset, 8);
    return value;
}

uint32_t Le32(const CFilesFilter& filter, size_t offset)
{
    uint32_t value;
    memcpy(&value, (const uint8_t*)&filter + offset, 4);
    return value;
}

// The item borrows the name pointer with const cast away, so a literal must not be written or
// freed through it. Creation time 0 means none, and format id 0 leaves the format to be found from
// the name's extension.
CFoundItem Item(int64_t id, uint16_t flags, const wchar_t* name, int64_t created = 0, int formatId = 0)
{
    CFoundItem item;
    memset(&item, 0, sizeof(item));
    item.Reset();
    item.Id = id;
    item.Flags = flags;
    item.Name = (wchar_t*)name;
    item.CreationTime.dwLowDateTime = (DWORD)created;
    item.CreationTime.dwHighDateTime = (DWORD)((uint64_t)created >> 32);
    item.FormatId = (int16_t)formatId;
    return item;
}

void SetTime(FILETIME& time, int64_t value)
{
    time.dwLowDateTime = (DWORD)value;
    time.dwHighDateTime = (DWORD)((uint64_t)value >> 32);
}

void DeleteTestKey()
{
    // RegDeleteKeyW refuses a key that still has subkeys, so Filter goes before its parent.
    // Results are ignored because the keys may not exist.
    RegDeleteKeyW(HKEY_CURRENT_USER, (std::wstring(TEST_KEY) + L"\\Filter").c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, TEST_KEY);
}

// Writes straight to the unnamed value of the Filter subkey, past CFilesFilter::Save, so tests can
// plant records of a wrong length or type.
void StoreValue(DWORD type, const void* data, DWORD size)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(TEST_KEY) + L"\\Filter").c_str(), 0,
                                             0, 0, KEY_WRITE, 0, &key, 0));
    RegSetValueExW(key, 0, 0, type, (const BYTE*)data, size);
    RegCloseKey(key);
}
}

TEST(CFilesFilter, DefaultsAreTheStoredLayout)
{
    CFilesFilter filter;
    // The registry record is a raw image of the object, so a change of size or field offsets would
    // make records already stored unreadable or misread.
    EXPECT_EQ(728u, sizeof(filter));
    EXPECT_EQ(1u, Le32(filter, 8));
    EXPECT_EQ(1u, Le32(filter, 48));
    EXPECT_EQ(0u, Le32(filter, 20));
    EXPECT_EQ(L'*', filter.NameMask[0]);
    EXPECT_EQ(0, filter.NameMask[1]);
    EXPECT_EQ(0, Le64(filter, 632));
    EXPECT_EQ(-1, Le64(filter, 640));
    EXPECT_EQ(-1, Le64(filter, 656));
    EXPECT_EQ(-1, Le64(filter, 672));
    EXPECT_EQ(0, Le64(filter, 664));
}

// The mask must cover the whole name and case counts; '*' takes zero or more characters, '?'
// exactly one. "*ab" on "aab" needs a retry: with '*' empty, 'a' matches but 'b' meets the second
// 'a', so '*' must grow to one character.
TEST(CFilesFilter, MatchMaskTable)
{
    struct Case
    {
        const wchar_t* mask;
        const wchar_t* name;
        int expected;
    } cases[] = {
        { L"*.jpg", L"a.jpg", 1 },   { L"*.jpg", L"a.JPG", 0 },    { L"a?c", L"abc", 1 },
        { L"a?c", L"ac", 0 },        { L"*", L"anything", 1 },     { L"*", L"", 1 },
        { L"", L"", 1 },             { L"", L"a", 0 },             { L"a*b*c", L"aXbYc", 1 },
        { L"a*b*c", L"aXbY", 0 },    { L"*a*a", L"banana", 1 },    { L"*ab", L"aab", 1 },
        { L"IMG_*", L"IMG_0001.CR2", 1 }, { L"IMG_*", L"IMG", 0 }, { L"a**", L"a", 1 },
        { L"?", L"", 0 },            { L"*?", L"x", 1 },           { L"abc", L"abcd", 0 },
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        EXPECT_EQ(cases[i].expected, CFilesFilter::MatchMask(cases[i].mask, cases[i].name))
            << i;
}

TEST(CFilesFilter, WithTheDefaultsEverythingButAMissingItemIsShown)
{
    CFilesFilter filter;
    FakeFormats formats;
    // A null item counts as filtered out, so callers need not test for it first.
    EXPECT_EQ(1, filter.IsFilteredOut(0, &formats));
    CFoundItem items[] = { Item(5, 0, L"a.jpg"), Item(6, FIF_FOLDER, L"dir"), Item(-19, FIF_FOLDER, L"Lost files"),
                           Item(7, FIF_DELETED, 0, 130000000000000000LL) };
    for (size_t i = 0; i < sizeof(items) / sizeof(items[0]); ++i)
        EXPECT_EQ(0, filter.IsFilteredOut(&items[i], &formats)) << i;
}

TEST(CFilesFilter, ItemTestTable)
{
    FakeFormats formats;
    // The last argument is the format's View: jpg is shown, doc is not. Both are known, so a.doc
    // passes type mode 1 but is hidden in mode 2.
    formats.AddFormat(1001, 1, 1, L"IMG", L"jpg", 1);
    formats.AddFormat(1002, 1, 1, L"DOC", L"doc", 0);
    // FILETIME counts 100-nanosecond units: 86400 seconds times 10,000,000 gives 864000000000.
    const int64_t day = 864000000000LL;
    const int64_t t0 = 130000000000000000LL;

    struct Case
    {
        const char* what;
        // TypeMode 0 tests no format, 1 hides files of unknown formats, 2 hides those whose format
        // has View 0 and lets unknown ones pass.
        uint32_t deletedOnly, maskEnabled, dateEnabled, typeMode;
        const wchar_t* mask;
        CFoundItem item;
        int expected;
    } cases[] = {
        { "deleted only hides a live file", 1, 0, 0, 0, L"*", Item(5, 0, L"a.jpg"), 1 },
        { "deleted only shows a deleted file", 1, 0, 0, 0, L"*", Item(5, FIF_DELETED, L"a.jpg"), 0 },
        { "deleted only shows a folder with deleted items", 1, 0, 0, 0, L"*", Item(5, FIF_FOLDER | FIF_CONTAINS_DELETED, L"d"), 0 },
        { "a negative id is always shown", 1, 1, 1, 1, L"x", Item(-18, 0, L"a.jpg"), 0 },
        { "mask hides a different case", 0, 1, 0, 0, L"*.jpg", Item(5, 0, L"a.JPG"), 1 },
        { "mask shows a match", 0, 1, 0, 0, L"*.jpg", Item(5, 0, L"a.jpg"), 0 },
        { "mask skips folders", 0, 1, 0, 0, L"*.jpg", Item(5, FIF_FOLDER, L"dir"), 0 },
        { "mask skips items without a name", 0, 1, 0, 0, L"*.jpg", Item(5, 0, 0), 0 },
        { "before the range", 0, 0, 1, 0, L"*", Item(5, 0, L"a", t0 - 2 * day), 1 },
        { "inside the range", 0, 0, 1, 0, L"*", Item(5, 0, L"a", t0), 0 },
        { "range end is inclusive", 0, 0, 1, 0, L"*", Item(5, 0, L"a", t0 + day), 0 },
        { "after the range", 0, 0, 1, 0, L"*", Item(5, 0, L"a", t0 + 2 * day), 1 },
        { "no creation time, no date test", 0, 0, 1, 0, L"*", Item(5, 0, L"a", 0), 0 },
        { "known formats only hides unknown", 0, 0, 0, 1, L"*", Item(5, 0, L"a.xyz"), 1 },
        { "known formats only shows known", 0, 0, 0, 1, L"*", Item(5, 0, L"a.doc"), 0 },
        { "known formats only shows folders", 0, 0, 0, 1, L"*", Item(5, FIF_FOLDER, L"d"), 0 },
        { "shown formats: unknown passes", 0, 0, 0, 2, L"*", Item(5, 0, L"a.xyz"), 0 },
        { "shown formats: View 0 hides", 0, 0, 0, 2, L"*", Item(5, 0, L"a.doc"), 1 },
        { "shown formats: View 1 shows", 0, 0, 0, 2, L"*", Item(5, 0, 0, 0, 1001), 0 },
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        CFilesFilter filter;
        filter.ShowDeletedOnly = cases[i].deletedOnly;
        filter.NameMaskEnabled = cases[i].maskEnabled;
        filter.DateEnabled = cases[i].dateEnabled;
        filter.TypeMode = cases[i].typeMode;
        wcscpy(filter.NameMask, cases[i].mask);
        // The range runs from one day before t0 to one day after, upper end included: an item at
        // t0 + day is shown, one at t0 + 2 days is hidden.
        SetTime(filter.DateFrom, t0 - day);
        SetTime(filter.DateTo, t0 + day);
        EXPECT_EQ(cases[i].expected, filter.IsFilteredOut(&cases[i].item, &formats)) << cases[i].what;
    }
}

TEST(CFilesFilter, RootsGroupFoldersAndVolumesShowWhateverIsSetButEmptyFilesDoNot)
{
    // Only built-in nodes carry negative ids; an empty file's id lies above every cluster.
    FakeFormats formats;
    CFoundItem volume = Item(-65536, FIF_VOLUME, 0);
    volume.Name = (wchar_t*)&volume;
    struct Case
    {
        const char* what;
        CFoundItem item;
        int hidden;
    } cases[] = {
        { "lost fragments root", Item(ITEM_ID_LOST_FRAGMENTS, FIF_DELETED | FIF_FOLDER | FIF_CONTAINS_DELETED, L"Filesystem (lost fragments)"), 0 },
        { "lost files root", Item(ITEM_ID_LOST_FILES, FIF_DELETED | FIF_FOLDER | FIF_CONTAINS_DELETED, L"Lost files"), 0 },
        { "a group folder", Item(-65537, FIF_FOLDER | FIF_CONTAINS_DELETED, L"Pictures"), 0 },
        { "the computer node", Item(ITEM_ID_COMPUTER, FIF_FOLDER, L"My Computer"), 0 },
        { "a volume node", volume, 0 },
        { "a live empty file", Item(ITEM_ID_EMPTY_ENTRY_FIRST + 12345, 0, L"x.txt"), 1 },
        { "a deleted empty file of another name", Item(ITEM_ID_EMPTY_ENTRY_FIRST + 12346, FIF_DELETED, L"y.txt"), 1 },
        { "a deleted empty file of the name", Item(ITEM_ID_EMPTY_ENTRY_FIRST + 12347, FIF_DELETED, L"x.jpg"), 0 },
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        CFilesFilter filter;
        // With both switches on, an ordinary item must be deleted and match *.jpg: the live x.txt
        // fails the first test, the deleted y.txt fails the mask and the deleted x.jpg passes
        // both. Items with a negative id are exempt from both.
        filter.ShowDeletedOnly = 1;
        filter.NameMaskEnabled = 1;
        wcscpy(filter.NameMask, L"*.jpg");
        // A volume's Name must hold its own address, but the copy in the table still points at the
        // original, so it is set again here.
        if (cases[i].item.Flags & FIF_VOLUME)
            cases[i].item.Name = (wchar_t*)&cases[i].item;
        EXPECT_EQ(cases[i].hidden, filter.IsFilteredOut(&cases[i].item, &formats)) << cases[i].what;
    }
}

TEST(CFilesFilter, ByDayComparesTheLocalTimeEvenWithoutTheDateSwitch)
{
    FakeFormats formats;
    const int64_t t0 = 130000000000000000LL;
    CFoundItem item = Item(5, 0, L"a", t0);
    FILETIME local;
    ASSERT_TRUE(FileTimeToLocalFileTime(&item.CreationTime, &local));
    int64_t localValue = (int64_t)(((uint64_t)local.dwHighDateTime << 32) | local.dwLowDateTime);

    CFilesFilter filter;
    filter.DateByDay = 1;
    // A range of a single instant: the item passes because both ends are included.
    SetTime(filter.DateFrom, localValue);
    SetTime(filter.DateTo, localValue);
    EXPECT_EQ(0, filter.IsFilteredOut(&item, &formats));
    // One unit, 100 nanoseconds, after the item's time is enough to hide it, so the full time is
    // compared and not just the date.
    SetTime(filter.DateFrom, localValue + 1);
    SetTime(filter.DateTo, localValue + 10);
    EXPECT_EQ(1, filter.IsFilteredOut(&item, &formats));
}

TEST(CFilesFilter, RegistryRoundTripAndOnlyWholeRecordsAreTaken)
{
    DeleteTestKey();
    // A missing key is made with the defaults.
    CFilesFilter first;
    first.Load(TEST_KEY);
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(TEST_KEY) + L"\\Filter").c_str(), 0, KEY_READ, &key));
    // Larger than the record, so a value of up to 800 bytes is read and its true size is what the
    // check sees.
    uint8_t stored[800];
    DWORD type = 0, size = sizeof(stored);
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, 0, 0, &type, stored, &size));
    RegCloseKey(key);
    EXPECT_EQ((DWORD)REG_BINARY, type);
    ASSERT_EQ(728u, size);
    EXPECT_EQ(0, memcmp(stored, &first, 728));

    // Every byte comes back, reserved ones included.
    CFilesFilter edited;
    edited.ShowDeletedOnly = 1;
    edited.TypeMode = 2;
    wcscpy(edited.NameMask, L"*.cr2");
    // A reserved byte with a value of its own shows that Save and Load copy the block whole
    // instead of field by field.
    edited.Reserved0[3] = 0x5A;
    ASSERT_EQ(1, edited.Save(TEST_KEY));
    CFilesFilter loaded;
    loaded.Load(TEST_KEY);
    EXPECT_EQ(0, memcmp(&loaded, &edited, 728));

    // A value of another length or type leaves the defaults.
    uint8_t shortRecord[700];
    // 700 bytes are 28 short of a record; the fill of 0x11 would show up in afterShort if even
    // part of it were copied.
    memset(shortRecord, 0x11, sizeof(shortRecord));
    StoreValue(REG_BINARY, shortRecord, sizeof(shortRecord));
    CFilesFilter afterShort;
    afterShort.Load(TEST_KEY);
    EXPECT_EQ(0, memcmp(&afterShort, &first, 728));
    uint8_t longRecord[729];
    // The first 728 bytes are a good record, so the extra byte is the sole ground for refusing it.
    memcpy(longRecord, &edited, 728);
    longRecord[728] = 0;
    StoreValue(REG_BINARY, longRecord, sizeof(longRecord));
    CFilesFilter afterLong;
    afterLong.Load(TEST_KEY);
    EXPECT_EQ(0, memcmp(&afterLong, &first, 728));
    // The length is right here and the type is wrong, so Load must check both.
    StoreValue(REG_SZ, &edited, 728);
    CFilesFilter afterText;
    afterText.Load(TEST_KEY);
    EXPECT_EQ(0, memcmp(&afterText, &first, 728));

    // A record whose mask fills all 256 characters still ends in a terminator.
    CFilesFilter unterminated;
    for (int i = 0; i < FILTER_NAME_MASK_LENGTH; ++i)
        unterminated.NameMask[i] = L'a';
    // Length and type are right, so the record is accepted; Load must then end the mask itself, or
    // wcslen would run past the field.
    StoreValue(REG_BINARY, &unterminated, 728);
    CFilesFilter afterMask;
    afterMask.Load(TEST_KEY);
    EXPECT_EQ(0, afterMask.NameMask[FILTER_NAME_MASK_LENGTH - 1]);
    EXPECT_EQ((size_t)FILTER_NAME_MASK_LENGTH - 1, wcslen(afterMask.NameMask));
    DeleteTestKey();
}
