// The settings block: layout, checksum, defaults and the registry round trip.
#include <gtest/gtest.h>
#include "engine/base/CSettings.h"
#include <memory>
#include <vector>

namespace
{
// The tests share this one value in the real registry of the current user, so a test that depends
// on it stores or deletes it first, and two runs under one account at the same time would disturb
// each other.
const wchar_t kKey[] = L"Software\\Vantrell\\Media\\1.0";

// A key that cannot be opened is passed over and results are ignored, so this can be called when
// nothing is stored.
void DeleteStoredValue()
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_WRITE, &key) == ERROR_SUCCESS)
    {
        RegDeleteValueW(key, L"Settings");
        RegCloseKey(key);
    }
}

// Type and size go to the registry as given, which lets a test store a malformed value. The ASSERT
// macros need a void function, and a failure leaves only this helper, not the calling test.
void StoreValue(DWORD type, const void* data, DWORD size)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"Settings", 0, type, (const BYTE*)data, size));
    RegCloseKey(key);
}

// Returns an empty vector for an absent key, an absent value and a value of zero length alike;
// type is written only on success. A value larger than the buffer makes the query fail and would
// look absent too.
std::vector<uint8_t> ReadStoredValue(DWORD* type = nullptr)
{
    std::vector<uint8_t> data(200000);
    HKEY key;
    DWORD t = 0, size = (DWORD)data.size();
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    LONG r = RegQueryValueExW(key, L"Settings", nullptr, &t, data.data(), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS)
        return {};
    data.resize(size);
    if (type)
        *type = t;
    return data;
}

// The index counts 32-bit words, not bytes, and word 0 is the checksum. There is no range check,
// so callers assert the size first or keep the index within it.
uint32_t Word(const std::vector<uint8_t>& v, size_t index)
{
    uint32_t w;
    memcpy(&w, v.data() + index * 4, 4);
    return w;
}

// A valid stored record with a recognisable field, as a later start would find it.
std::vector<uint8_t> ValidRecordWithLanguage(int32_t language)
{
    auto s = std::make_unique<CSettings>();
    s->SetDefaults();
    s->LanguageIndex = language;
    // This has to follow the last field change, because Load rejects a record whose first word
    // differs from the sum of the others.
    s->Checksum = s->GetChecksum();
    return std::vector<uint8_t>(s->Bytes(), s->Bytes() + CSettings::RECORD_BYTES);
}
}

TEST(CSettings, ConstructorZeroesAndSetsPlacementLength)
{
    auto s = std::make_unique<CSettings>();
    // 44 is the size of WINDOWPLACEMENT, which Win32 expects in the length field that opens the
    // structure.
    EXPECT_EQ(44u, s->Placement[0]);
    EXPECT_EQ(0u, s->Checksum);
    EXPECT_EQ(0, s->ShowSplash);
    EXPECT_EQ(0, s->TargetFolder[0]);
    EXPECT_EQ(44u, s->GetChecksum());
}

TEST(CSettings, FirstStartWritesDefaultsWithZeroChecksumThenIdleSaveFixesIt)
{
    DeleteStoredValue();
    auto s = std::make_unique<CSettings>();
    EXPECT_EQ(0, s->Load());

    DWORD type = 0;
    auto stored = ReadStoredValue(&type);
    ASSERT_EQ((size_t)CSettings::RECORD_BYTES, stored.size());
    EXPECT_EQ((DWORD)REG_BINARY, type);
    // The record written by Load still carries checksum 0, which does not match its sum; the Save
    // below sees the difference and stores it again with the right one.
    EXPECT_EQ(0u, Word(stored, 0));
    EXPECT_EQ(1, s->StartupRefreshPending);

    EXPECT_EQ(1, s->Save());
    stored = ReadStoredValue();
    ASSERT_EQ((size_t)CSettings::RECORD_BYTES, stored.size());
    EXPECT_EQ(s->GetChecksum(), Word(stored, 0));
    EXPECT_NE(0u, Word(stored, 0));

    auto next = std::make_unique<CSettings>();
    EXPECT_EQ(1, next->Load());
    // Compares bytes 4 to 35, the eight words after the checksum, and stops before
    // StartupRefreshPending at byte 36.
    EXPECT_EQ(0, memcmp(next->Bytes() + 4, s->Bytes() + 4, 32));
    EXPECT_STREQ(L"C:\\Recovered Files", next->TargetFolder);
}

TEST(CSettings, DefaultsOfTheTable)
{
    DeleteStoredValue();
    auto s = std::make_unique<CSettings>();
    s->Load();
    EXPECT_EQ(-1, s->LanguageIndex);
    EXPECT_EQ(1, s->Reserved52);
    EXPECT_EQ(1, s->ShowSplash);
    EXPECT_EQ(1, s->ConfirmShutdown);
    EXPECT_EQ(1, s->ConfirmScanAbort);
    EXPECT_EQ(0, s->HideTryOpenWarning);
    EXPECT_EQ(10240, s->MaxLogSize);
    EXPECT_EQ(30, s->UpdateCheckDays);
    EXPECT_EQ(1, s->AnalyseQueuedVolumes);
    EXPECT_EQ(1, s->SectorScanMode);
    EXPECT_EQ(10, s->RetryAttempts);
    EXPECT_EQ(0xA00000, s->ScanBufferSize);
    EXPECT_EQ(1, s->Reserved176);
    EXPECT_EQ(800, s->WindowWidth);
    EXPECT_EQ(600, s->WindowHeight);
    EXPECT_STREQ(L"Media Vantrell.log", s->LogFileName);
    EXPECT_STREQ(L"*", s->FileMask);
    wchar_t temp[4096];
    GetTempPathW(4096, temp);
    EXPECT_STREQ(temp, s->TempFolder);

    RECT area;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // The window is centred by taking off half of 800 and half of 600: a right edge of 1920 gives
    // 560.
    EXPECT_EQ(area.right / 2 - 400, s->WindowLeft);
    EXPECT_EQ(area.bottom / 2 - 300, s->WindowTop);

    // The next update check is thirty days after now.
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    uint64_t nowValue = ((uint64_t)now.dwHighDateTime << 32) | now.dwLowDateTime;
    uint64_t next = ((uint64_t)s->NextUpdateCheck[1] << 32) | s->NextUpdateCheck[0];
    // FILETIME counts units of 100 ns, so a day is 86400 * 10000000 = 864000000000.
    uint64_t thirtyDays = 30ULL * 864000000000ULL;
    // The clock is read after Load, so the distance can only have shrunk, and ten minutes are
    // allowed for that. A check time already past would wrap to a huge unsigned number and fail
    // here.
    EXPECT_LE(next - nowValue, thirtyDays);
    EXPECT_GT(next - nowValue, thirtyDays - 600ULL * 10000000ULL);
}

TEST(CSettings, StoredValuesThatYieldTheDefaults)
{
    struct Case
    {
        const char* name;
        DWORD type;
        size_t size;
        bool breakChecksum;
    } cases[] = {
        {"checksum mismatch", REG_BINARY, CSettings::RECORD_BYTES, true},
        {"longer than the record", REG_BINARY, CSettings::RECORD_BYTES + 4, false},
        {"shorter than the record", REG_BINARY, CSettings::RECORD_BYTES - 4, false},
        {"REG_DWORD", REG_DWORD, 4, false},
        {"REG_SZ of record size", REG_SZ, CSettings::RECORD_BYTES, false},
        {"empty", REG_BINARY, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> value = ValidRecordWithLanguage(3);
        // Padding with zeros leaves the sum unchanged, so the longer value is wrong in its length
        // alone.
        value.resize(c.size, 0);
        if (c.breakChecksum)
            value[8] ^= 1;
        // Reached by the short record and the REG_DWORD row. With 4 bytes the loop below does not
        // run and the value becomes 0. The REG_SZ row keeps its valid sum, so only its type is
        // wrong.
        if (c.size >= 4 && !c.breakChecksum && c.size < CSettings::RECORD_BYTES)
        {
            // Make the shorter value's own words sum correctly, so only its length tells it apart.
            uint32_t sum = 0;
            for (size_t i = 1; i < c.size / 4; ++i)
                sum += Word(value, i);
            memcpy(value.data(), &sum, 4);
        }
        StoreValue(c.type, value.data(), (DWORD)value.size());
        auto s = std::make_unique<CSettings>();
        EXPECT_EQ(0, s->Load());
        EXPECT_EQ(-1, s->LanguageIndex);
        EXPECT_EQ(800, s->WindowWidth);
        EXPECT_EQ(1, s->StartupRefreshPending);
        // The defaults are written back at once, replacing the bad value.
        EXPECT_EQ((size_t)CSettings::RECORD_BYTES, ReadStoredValue().size());
    }
}

TEST(CSettings, ValidStoredValueIsTakenAndMarkedForRefresh)
{
    std::vector<uint8_t> value = ValidRecordWithLanguage(2);
    // A stored StartupRefreshPending of 0 is overridden by every load.
    memset(value.data() + 36, 0, 4);
    // Clearing the flag changed the sum, so it is computed again over the words from 1 on;
    // otherwise Load would fall back to the defaults.
    uint32_t sum = 0;
    for (size_t i = 1; i < CSettings::RECORD_WORDS; ++i)
        sum += Word(value, i);
    memcpy(value.data(), &sum, 4);
    StoreValue(REG_BINARY, value.data(), (DWORD)value.size());

    auto s = std::make_unique<CSettings>();
    EXPECT_EQ(1, s->Load());
    EXPECT_EQ(2, s->LanguageIndex);
    EXPECT_EQ(1, s->StartupRefreshPending);
    // The refresh flag makes the record differ from the stored one, so the first idle save writes it.
    EXPECT_NE(s->Checksum, s->GetChecksum());
}

TEST(CSettings, SaveWritesOnlyWhenTheSumChanged)
{
    DeleteStoredValue();
    auto s = std::make_unique<CSettings>();
    s->Load();
    s->Save();
    // Two fields exchanging values leave the sum unchanged: nothing is written.
    uint32_t before = s->Checksum;
    ASSERT_EQ(1, s->ShowSplash);
    ASSERT_EQ(0, s->HideTryOpenWarning);
    s->ShowSplash = 0;
    s->HideTryOpenWarning = 1;
    // With the value gone, a write by the next Save would show up as a stored record. Save returns
    // 1 even when it has nothing to write.
    DeleteStoredValue();
    EXPECT_EQ(before, s->GetChecksum());
    EXPECT_EQ(1, s->Save());
    EXPECT_TRUE(ReadStoredValue().empty());

    s->MaxLogSize = 99;
    EXPECT_EQ(1, s->Save());
    auto stored = ReadStoredValue();
    ASSERT_EQ((size_t)CSettings::RECORD_BYTES, stored.size());
    EXPECT_EQ(99u, Word(stored, 112 / 4));
}

TEST(CSettings, ChecksumWrapsModulo32Bits)
{
    auto s = std::make_unique<CSettings>();
    // Clears the 44 set by the constructor so that only the two fields below count: 0xFFFFFFF0 +
    // 0x20 wraps to 0x10.
    s->Placement[0] = 0;
    s->MaxLogSize = (int32_t)0xFFFFFFF0u;
    s->UpdateCheckDays = 0x20;
    EXPECT_EQ(0x10u, s->GetChecksum());
    std::vector<uint32_t> block(CSettings::RECORD_WORDS, 0xFFFFFFFFu);
    // Each summed word counts as -1, and the first is left out, hence minus (RECORD_WORDS - 1);
    // including the checksum word would give one less.
    EXPECT_EQ((uint32_t)(0u - (CSettings::RECORD_WORDS - 1)), s->GetChecksum(block.data()));
}
