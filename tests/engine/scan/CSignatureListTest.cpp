// Loading the signature database from a registry filled by regedit, groups, extensions, lookups and saving.
#include <gtest/gtest.h>
#include "TestUtil.h"
#include "engine/found/CFoundItem.h"
#include "engine/scan/CSignatureList.h"

#include <string>
#include <vector>

namespace
{
const wchar_t* kTestKey = L"Software\\Vantrell\\SigTest\\Load";

// Writes a .reg text (UTF-16 with BOM) to a temporary file and imports it with Wine's regedit.
bool ImportReg(const std::wstring& body)
{
    wchar_t dir[MAX_PATH], file[MAX_PATH];
    ::GetTempPathW(MAX_PATH, dir);
    ::GetTempFileNameW(dir, L"sig", 0, file);
    std::wstring text = L"\xFEFFWindows Registry Editor Version 5.00\r\n\r\n" + body;
    HANDLE h = ::CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    ::WriteFile(h, text.c_str(), (DWORD)(text.size() * sizeof(wchar_t)), &written, nullptr);
    ::CloseHandle(h);
    std::wstring command = L"regedit.exe /S \"" + std::wstring(file) + L"\"";
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    ::WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 1;
    ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    ::DeleteFileW(file);
    return true;
}

std::vector<std::wstring> g_logLines;
void CatchLog(const wchar_t* line)
{
    g_logLines.push_back(line);
}

std::wstring Section(const wchar_t* subkey)
{
    return std::wstring(L"[HKEY_CURRENT_USER\\") + kTestKey + L"\\Signatures\\" + subkey + L"]\r\n";
}

class CSignatureLoad : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
        std::wstring reg;
        // Two names for one id; patterns 01, 02 and 04 (04 is never read).
        reg += Section(L"00042") + L"\"Title\"=\"Forty-two padded\"\r\n\"FileExtensions\"=\"jpg\"\r\n"
               L"\"Group\"=\"Pictures\"\r\n\"Signature01\"=\"0=$FF,1=$D8\"\r\n\"Signature02\"=\"0='GIF8'\"\r\n"
               L"\"Signature04\"=\"0=$42\"\r\n\"DefaultSize\"=dword:00000800\r\n\"SearchOrder\"=dword:00000007\r\n\r\n";
        reg += Section(L"42") + L"\"Title\"=\"Forty-two\"\r\n\"FileExtensions\"=\"JPG;jpeg\"\r\n"
               L"\"Group\"=\"pictures\"\r\n\r\n";
        // Blanks, asterisks and dots around the extensions.
        reg += Section(L"01000") + L"\"Title\"=\"Blanks\"\r\n\"FileExtensions\"=\" *.jpg ;.jpe\"\r\n"
               L"\"Group\"=\"Pictures\"\r\n\r\n";
        // System records sit in "Unknown", a group no tree shows.
        reg += Section(L"00007") + L"\"Title\"=\"NTFS boot\"\r\n\"Group\"=\"Unknown\"\r\n"
               L"\"ShowFilesThisType\"=dword:00000000\r\n\r\n";
        // Outside input: a short DWORD, a long DWORD, a binary DWORD, a string without its
        // terminator, a binary string with an odd byte, and a pattern value that is not text.
        reg += Section(L"01001") + L"\"SearchEnable\"=hex(4):00,00\r\n\"DefaultSize\"=hex(4):01,00,00,00,00,00,00,00\r\n"
               L"\"SearchOrder\"=hex:09,00,00,00\r\n\"Title\"=hex(1):41,00,42,00\r\n"
               L"\"Prefix\"=hex:70,00,78,00,79\r\n\"Signature01\"=\"0=$50\"\r\n"
               L"\"Signature02\"=hex:30,00,3d,00,24,00,35,00,31,00\r\n\"Signature03\"=\"0=$52\"\r\n\r\n";
        // An id the found items cannot carry, and a name without digits.
        reg += Section(L"40000") + L"\"Title\"=\"Too large\"\r\n\r\n";
        reg += Section(L"abc") + L"\"Title\"=\"No digits\"\r\n\"Group\"=\"Unknown\"\r\n\r\n";
        ASSERT_TRUE(ImportReg(reg));
    }

    void SetUp() override
    {
        g_logLines.clear();
        m_oldLog = g_pfnSignatureLog;
        g_pfnSignatureLog = CatchLog;
        list.LoadAll(kTestKey);
    }
    void TearDown() override { g_pfnSignatureLog = m_oldLog; }

    CSignature* ByTitle(const wchar_t* title)
    {
        for (CSignature* r : list.Signatures)
            if (r->Title == title)
                return r;
        return nullptr;
    }

    CSignatureList list;
    void (*m_oldLog)(const wchar_t*);
};

TEST_F(CSignatureLoad, PaddedAndPlainNamesGiveOneIdAndPatternsStopAtAGap)
{
    CSignature* padded = ByTitle(L"Forty-two padded");
    CSignature* plain = ByTitle(L"Forty-two");
    ASSERT_NE(nullptr, padded);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(42u, padded->Id);
    EXPECT_EQ(42u, plain->Id);
    EXPECT_EQ(2u, padded->StampCount());
    EXPECT_EQ(0u, plain->StampCount());
    EXPECT_EQ(0x800u, padded->DefaultSize);
    EXPECT_EQ(7u, padded->SearchOrder);
    EXPECT_EQ(padded, list.FindById(42)); // registry order: 00042 sorts first
}

TEST_F(CSignatureLoad, OutsideInputValuesAreReadSafely)
{
    CSignature* r = ByTitle(L"AB");
    ASSERT_NE(nullptr, r) << "the title without a terminator is read whole";
    EXPECT_EQ(1u, r->SearchEnable);     // two bytes: the default stays
    EXPECT_EQ(1024u, r->DefaultSize);   // eight bytes: the default stays
    EXPECT_EQ(9u, r->SearchOrder);      // four bytes of another type are read
    EXPECT_EQ(L"px", r->Prefix);         // the odd last byte is dropped
    EXPECT_EQ(1u, r->StampCount());     // the binary pattern value ends the list
}

TEST_F(CSignatureLoad, LargeIdsAreRefusedWithALogLineAndNamesWithoutDigitsGiveZero)
{
    EXPECT_EQ(nullptr, ByTitle(L"Too large"));
    ASSERT_EQ(1u, g_logLines.size());
    EXPECT_NE(std::wstring::npos, g_logLines[0].find(L"40000"));
    CSignature* none = ByTitle(L"No digits");
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0u, none->Id);
    EXPECT_EQ(6u, list.Signatures.size());
}

TEST_F(CSignatureLoad, ExtensionMapKeepsTheFirstRecordOfEachExtension)
{
    CSignature* padded = ByTitle(L"Forty-two padded");
    CSignature* plain = ByTitle(L"Forty-two");
    CSignature* blanks = ByTitle(L"Blanks");
    EXPECT_EQ(padded, list.FindByExtension(L"JPG"));
    EXPECT_EQ(padded, list.FindByExtension(L"jpg"));
    EXPECT_EQ(plain, list.FindByExtension(L"JPEG"));
    EXPECT_EQ(blanks, list.FindByExtension(L"JPE"));
    std::vector<std::wstring> keys;
    for (const auto& e : list.Extensions)
        keys.push_back(e.first);
    // Registry order is name order: 00042, 01000, then 42.
    EXPECT_EQ((std::vector<std::wstring>{L"JPG", L"JPE", L"JPEG"}), keys);
}

TEST_F(CSignatureLoad, GroupTextsAreCaseSensitiveAndUnknownHasNoGroupRecord)
{
    std::vector<std::wstring> titles;
    for (CSignature* g : list.Groups)
    {
        EXPECT_EQ(1u, g->GroupFlag);
        EXPECT_EQ(0u, g->Id);
        titles.push_back(g->Title);
    }
    EXPECT_EQ((std::vector<std::wstring>{L"Pictures", L"", L"pictures"}), titles);
    CSignature* ntfs = ByTitle(L"NTFS boot");
    ASSERT_NE(nullptr, ntfs);
    EXPECT_EQ(0xFFFFFFFFu, ntfs->GroupId);
    EXPECT_EQ(nullptr, list.FindGroup(-1));
    EXPECT_EQ(ByTitle(L"Blanks")->GroupId, ByTitle(L"Forty-two padded")->GroupId);
    EXPECT_NE(ByTitle(L"Forty-two")->GroupId, ByTitle(L"Forty-two padded")->GroupId);
}

TEST_F(CSignatureLoad, FoundItemsGetTheirRecordByIdOrByExtension)
{
    CSignature* padded = ByTitle(L"Forty-two padded");
    CFoundItem item = {};
    wchar_t name[] = L"DCIM\\IMG_1.Jpg";
    item.Name = name;
    EXPECT_EQ(padded, list.FindForItem(&item));
    EXPECT_EQ(42, item.FormatId);
    CFoundItem unknownId = {};
    unknownId.FormatId = 12345;
    unknownId.Name = name;
    EXPECT_EQ(padded, list.FindForItem(&unknownId));
    EXPECT_EQ(42, unknownId.FormatId);
    CFoundItem noName = {};
    noName.FormatId = 12345;
    EXPECT_EQ(nullptr, list.FindForItem(&noName));
    wchar_t folder[] = L"photos.d\\README";
    CFoundItem noExtension = {};
    noExtension.Name = folder;
    EXPECT_EQ(nullptr, list.FindForItem(&noExtension));
    EXPECT_EQ(nullptr, list.FindForItem(nullptr));
}

TEST_F(CSignatureLoad, SavingWritesFivePaddedDigitsAndKeepsOldPatterns)
{
    CSignature* plain = ByTitle(L"Forty-two");
    plain->Title = L"Saved";
    plain->ParsePattern(L"0=$11"); // edited stamps are never written
    ASSERT_EQ(1, plain->SaveToRegistry(kTestKey));
    CSignatureList again;
    again.LoadAll(kTestKey);
    CSignature* saved = nullptr;
    for (CSignature* r : again.Signatures)
        if (r->Title == L"Saved")
            saved = r;
    ASSERT_NE(nullptr, saved);
    EXPECT_EQ(42u, saved->Id);
    EXPECT_EQ(2u, saved->StampCount()); // the old patterns of 00042 come back
    EXPECT_EQ(1, again.SaveAll());
    // Restore for the other cases of the suite.
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
    SetUpTestSuite();
}

TEST(CSignatureLoadMissing, NoKeyGivesAnEmptyDatabase)
{
    CSignatureList list;
    EXPECT_EQ(0, list.LoadAll(L"Software\\Vantrell\\SigTest\\NoSuchKey"));
    EXPECT_TRUE(list.Signatures.empty());
    EXPECT_TRUE(list.Groups.empty());
    EXPECT_TRUE(list.Extensions.empty());
    EXPECT_EQ(nullptr, list.FindById(1));
    EXPECT_EQ(1, list.SaveAll());
    uint8_t sector[512] = {0};
    CSignature* hits[4];
    EXPECT_EQ(0, list.MatchSector(sector, 512, hits, 4));
}
}
