// Pattern-text grammar, hexadecimal reader, masked rules and the per-record match.
#include <gtest/gtest.h>
#include "engine/scan/CSignature.h"

#include <string.h>
#include <vector>

namespace
{
struct Byte
{
    int Position;
    int Value;
};

// Judging by the rows, Length is the end of the furthest item, and an end of 0 is stored as 1024.
// So 511=$41 gives 511 + 1 = 512, 100='' gives 100, and 0='' or a text whose items are all refused
// gives 1024.
struct GrammarCase
{
    // A value is $ or x with hex digits, # with a decimal number, or quoted text. A bare 0=65 or a
    // capital X sets nothing. Numbers above 255 are dropped, so #256 leaves no byte, while -1 is
    // accepted and stored as 0xFF.
    const wchar_t* Text;
    bool MakesStamp;
    int Length;                 // CSignatureRule::Length of the stamp made
    std::vector<Byte> Defined;  // every position whose mask is set, with its pattern byte
};

// Walks all 512 positions instead of stopping at Length, so a mask byte set beyond the rule's
// length also shows up as an extra entry. The result is in ascending position order, which the
// Defined lists have to follow.
std::vector<Byte> DefinedBytes(const CSignatureRule* rule)
{
    std::vector<Byte> out;
    const uint8_t* data = rule->GetData();
    const uint8_t* mask = rule->GetMask();
    for (int i = 0; i < 512; ++i)
    {
        if (mask[i])
        {
            EXPECT_EQ(0xFF, mask[i]) << "mask byte at " << i;
            out.push_back(Byte{i, data[i]});
        }
    }
    return out;
}

// Blanks go first, even inside quotes: "1 0 = $ 4 1" reads as 10=$41 and ends at 11. Commas split
// the text without regard to quotes, so 'a,b' becomes two broken halves that set nothing. Quoted
// text may not reach position 511: 'AB' fits at 509 but is dropped at 510, though a single number
// may sit at 511. A later item overwrites an earlier one at the same position.
const GrammarCase kGrammar[] = {
    {L"0=$FF,1=$D8,2=$FF", true, 3, {{0, 0xFF}, {1, 0xD8}, {2, 0xFF}}},
    {L"0='GIF8'", true, 4, {{0, 'G'}, {1, 'I'}, {2, 'F'}, {3, '8'}}},
    {L"0='GIF 89a'", true, 6, {{0, 'G'}, {1, 'I'}, {2, 'F'}, {3, '8'}, {4, '9'}, {5, 'a'}}},
    {L"0=\"PK\"", true, 2, {{0, 'P'}, {1, 'K'}}},
    {L"0=x4D,1=#90", true, 2, {{0, 0x4D}, {1, 0x5A}}},
    {L"0=X4D", true, 1024, {}},
    {L"0=$0x4D", true, 1, {{0, 0x4D}}},
    {L"0=$4G", true, 1, {{0, 0x04}}},
    {L"0=xx41", true, 1, {{0, 0x41}}},
    {L"0=##65", true, 1, {{0, 65}}},
    {L"511=$41", true, 512, {{511, 0x41}}},
    {L"510='AB'", true, 1024, {}},
    {L"509='AB'", true, 511, {{509, 'A'}, {510, 'B'}}},
    {L"600=$41", true, 1024, {}},
    {L"-1=$41", true, 1024, {}},
    {L"5=#300", true, 1024, {}},
    {L"5=#256", true, 1024, {}},
    {L"5=#255", true, 6, {{5, 0xFF}}},
    {L"5=#-1", true, 6, {{5, 0xFF}}},
    {L"5=$FFFFFFFF", true, 6, {{5, 0xFF}}},
    {L"$4D", true, 1, {{0, 0x4D}}},
    {L"0='#1'", true, 2, {{0, '#'}, {1, '1'}}},
    {L"0='a,b'", true, 1024, {}},
    {L"3='x,yz'", true, 3, {}},
    {L" ", true, 1024, {}},
    {L"", false, 0, {}},
    {L"0=$41,0=$42", true, 1, {{0, 0x42}}},
    {L"0='AB',1=$43", true, 2, {{0, 'A'}, {1, 'C'}}},
    {L",,,0=$41", true, 1, {{0, 0x41}}},
    {L"0=$41,,,2=$43,", true, 3, {{0, 0x41}, {2, 0x43}}},
    {L"0=65", true, 1024, {}},
    {L"abc=$41", true, 1, {{0, 0x41}}},
    {L"+2=$41", true, 3, {{2, 0x41}}},
    {L"2x=$41", true, 3, {{2, 0x41}}},
    {L"0=", true, 1024, {}},
    {L"0=$", true, 1, {{0, 0x00}}},
    {L"1 0 = $ 4 1", true, 11, {{10, 0x41}}},
    {L"99999999999999999999=$41", true, 1024, {}},
    {L"4=#99999999999999999999", true, 1024, {}},
    {L"0=''", true, 1024, {}},
    {L"100=''", true, 100, {}},
    // Each UTF-16 code unit gives its low 8 bits.
    {L"0='Ab\x0160'", true, 3, {{0, 'A'}, {1, 'b'}, {2, 0x60}}},
};

TEST(CSignatureGrammar, TableOfPatternTexts)
{
    for (const GrammarCase& c : kGrammar)
    {
        // Copying wide characters one by one into a narrow string keeps only their low bytes,
        // which is enough for a failure message.
        SCOPED_TRACE(testing::Message() << "text: \"" << std::string(c.Text, c.Text + wcslen(c.Text)) << "\"");
        CSignature record;
        CSignatureStamp* stamp = record.ParsePattern(c.Text);
        if (!c.MakesStamp)
        {
            EXPECT_EQ(nullptr, stamp);
            EXPECT_EQ(0u, record.StampCount());
            continue;
        }
        // The ASSERT forms leave the whole test, not just this row. They guard what follows: the
        // stamp and its rule are dereferenced, and the equal sizes checked below keep the indexing
        // of c.Defined in range.
        ASSERT_NE(nullptr, stamp);
        ASSERT_EQ(1u, record.StampCount());
        ASSERT_EQ(1u, stamp->RuleCount());
        const CSignatureRule* rule = stamp->GetRule(0);
        EXPECT_EQ((uint32_t)SIGRULE_MASKED, rule->Type);
        EXPECT_EQ(0, rule->Offset);
        EXPECT_EQ(0, rule->Repeat);
        EXPECT_EQ(c.Length, rule->Length);
        // A rule is a 32-byte head plus its pattern length, so 0=$41 gives 33, and a text that
        // sets nothing gives 32 + 1024 = 1056.
        EXPECT_EQ(32u + rule->Length, rule->Size);
        std::vector<Byte> got = DefinedBytes(rule);
        ASSERT_EQ(c.Defined.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_EQ(c.Defined[i].Position, got[i].Position);
            EXPECT_EQ(c.Defined[i].Value, got[i].Value) << "at " << got[i].Position;
        }
    }
}

TEST(CSignatureGrammar, NullTextMakesNoStamp)
{
    CSignature record;
    EXPECT_EQ(nullptr, record.ParsePattern(nullptr));
    EXPECT_EQ(0u, record.StampCount());
}

TEST(CSignatureGrammar, EachTextAppendsOneStampInOrder)
{
    CSignature record;
    CSignatureStamp* a = record.ParsePattern(L"0=$41");
    CSignatureStamp* b = record.ParsePattern(L"0=$42");
    ASSERT_EQ(2u, record.StampCount());
    // The first pointer is compared, and used again below, after the second text was parsed, so
    // appending must not move or replace earlier stamps.
    EXPECT_EQ(a, record.GetStamp(0));
    EXPECT_EQ(b, record.GetStamp(1));
    EXPECT_EQ(nullptr, record.GetStamp(2));
    EXPECT_EQ(1u, a->HeaderCount());
    // 20 bytes for the stamp itself, then its one rule: a 32-byte head and one pattern byte, 53 in
    // all.
    EXPECT_EQ(20u + 32u + 1u, a->HeaderSize());
}

// Reading stops at the first character that is no hex digit. One leading 0x is skipped, so 0x0x4D
// reads the second 0 and stops at x, giving 0. Digits beyond eight push the top ones out:
// 123456789 leaves 0x23456789. FFFFFFFF fills all 32 bits and is -1 as an int.
TEST(CSignatureGrammar, HexToIntTable)
{
    struct
    {
        const wchar_t* Text;
        int Value;
    } cases[] = {
        {L"FF", 0xFF}, {L"ff", 0xFF}, {L"0x4D", 0x4D}, {L"0X4d", 0x4D}, {L"4G", 4}, {L"G4", 0},
        {L"", 0}, {L"0x", 0}, {L"0x0x4D", 0}, {L"12345678", 0x12345678}, {L"FFFFFFFF", -1},
        {L"123456789", 0x23456789}, {L"x4D", 0}, {L" 4D", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Value, HexToInt(c.Text)) << std::string(c.Text, c.Text + wcslen(c.Text));
    EXPECT_EQ(0, HexToInt(nullptr));
}

// A sector beginning with the given bytes, the rest filled with `fill`.
std::vector<uint8_t> Sector(std::initializer_list<int> head, uint8_t fill = 0x00)
{
    // The size is fixed at 512 and the loop below does not check it, so head must hold no more
    // than 512 values.
    std::vector<uint8_t> s(512, fill);
    size_t i = 0;
    for (int b : head)
        s[i++] = (uint8_t)b;
    return s;
}

// Lays out the form AddStamp takes: 512 pattern bytes followed by 512 mask bytes. The caller's
// buffer must therefore hold 1024 bytes. Clearing it first makes pattern bytes 3 to 511 zero, and
// with fullMask those zeros are compared too.
uint8_t* JpegBuffer(uint8_t* buffer, bool fullMask)
{
    memset(buffer, 0, 1024);
    buffer[0] = 0xFF;
    buffer[1] = 0xD8;
    buffer[2] = 0xFF;
    if (fullMask)
        memset(buffer + 512, 0xFF, 512);
    else
        memset(buffer + 512, 0xFF, 3);
    return buffer;
}

struct MatchCase
{
    const char* Name;
    int Length;         // compare count of the one stamp (-1: the record has no stamp)
    bool FullMask;      // mask 0xFF over all 512 bytes (pattern bytes 3..511 are 0)
    std::vector<uint8_t> Sector;
    int Expected;
};

TEST(CSignatureMatching, TableOfMaskedCompares)
{
    // Length limits the compare to at most 512 bytes, whatever larger value the rule holds: 600
    // and 1024 both end at byte 511. Length 0 leaves nothing to fail, so the stamp holds, whereas
    // a record without stamps gives 0.
    std::vector<MatchCase> cases = {
        {"no stamps never match", -1, false, Sector({0xFF, 0xD8, 0xFF}), 0},
        {"FF D8 FF matches", 3, false, Sector({0xFF, 0xD8, 0xFF, 0xE0}), 1},
        {"FF D8 FE does not", 3, false, Sector({0xFF, 0xD8, 0xFE}), 0},
        {"length 2 ignores byte 2", 2, false, Sector({0xFF, 0xD8, 0xFE}), 1},
        {"length 2 still checks byte 1", 2, false, Sector({0xFF, 0xD9, 0xFF}), 0},
        {"length 0 compares nothing", 0, false, Sector({0x12, 0x34}), 1},
        {"full mask, length 1024, zero tail", 1024, true, Sector({0xFF, 0xD8, 0xFF}), 1},
        {"full mask, length 1024, byte 511 differs", 1024, true,
         [] { auto s = Sector({0xFF, 0xD8, 0xFF}); s[511] = 1; return s; }(), 0},
        {"full mask, length 600 compares 512 bytes", 600, true, Sector({0xFF, 0xD8, 0xFF}), 1},
        {"full mask, length 100 ignores byte 200", 100, true,
         [] { auto s = Sector({0xFF, 0xD8, 0xFF}); s[200] = 7; return s; }(), 1},
    };
    for (const MatchCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        CSignature record;
        if (c.Length >= 0)
        {
            uint8_t buffer[1024];
            // The buffer's scope ends before Matches runs, so the test counts on the stamp no
            // longer needing it. The length of 3 given here is replaced below by the row's own.
            CSignatureStamp* stamp = record.AddStamp(SIGRULE_MASKED, JpegBuffer(buffer, c.FullMask), 0, 3, 0);
            ASSERT_NE(nullptr, stamp);
            // The editor stores the compare count straight into the rule.
            stamp->GetRule(0)->Length = (uint16_t)c.Length;
        }
        EXPECT_EQ(c.Expected, record.Matches(c.Sector.data(), 512));
    }
}

// An empty condition counts as fulfilled. The fill and head bytes differ from 0x41, so comparing
// the unmasked pattern byte by mistake would turn the first result into 0.
TEST(CSignatureMatching, AllZeroMaskOrNoRulesMatchEverySector)
{
    uint8_t buffer[1024] = {0};
    buffer[0] = 0x41; // a pattern byte without its mask byte is never compared
    CSignature zeroMask;
    zeroMask.AddStamp(SIGRULE_MASKED, buffer, 0, 10, 0);
    CSignature noRules;
    noRules.AppendStamp(new CSignatureStamp());
    auto s = Sector({0x99, 0x98}, 0x5A);
    EXPECT_EQ(1, zeroMask.Matches(s.data(), 512));
    EXPECT_EQ(1, noRules.Matches(s.data(), 512));
}

// Stamps are alternatives, and one that holds is enough. Index 4 is where the two patterns differ,
// '7' against '9', so writing '8' there makes both fail.
TEST(CSignatureMatching, SecondStampMatchesWhenFirstDoesNot)
{
    CSignature record;
    record.ParsePattern(L"0='GIF87a'");
    record.ParsePattern(L"0='GIF89a'");
    const char* gif89 = "GIF89a";
    std::vector<uint8_t> s(512, 0);
    memcpy(s.data(), gif89, 6);
    EXPECT_EQ(1, record.Matches(s.data(), 512));
    s[4] = '8';
    EXPECT_EQ(0, record.Matches(s.data(), 512));
}

TEST(CSignatureMatching, ReadsNothingPastWhatTheCallerHas)
{
    // A rule at 511 on a 100-byte tail: the byte is not there, so the stamp cannot match.
    CSignature record;
    record.ParsePattern(L"0=$41,511=$42");
    // Every byte is 0x41, so the rule's first byte does match and only the absent position 511
    // decides the result.
    std::vector<uint8_t> s(100, 0x41);
    EXPECT_EQ(0, record.Matches(s.data(), s.size()));
    // A rule with an offset before the sector start never reads before it.
    uint8_t buffer[1024] = {0};
    buffer[0] = 0x41;
    buffer[512] = 0xFF;
    CSignature before;
    // The first sector byte equals the pattern byte, so an offset of -1 that was moved up to 0
    // would match and fail this test.
    before.AddStamp(SIGRULE_MASKED, buffer, -1, 1, 0);
    EXPECT_EQ(0, before.Matches(s.data(), s.size()));
    // And an unknown rule type never holds (it would otherwise fire on every sector).
    CSignature other;
    other.AddStamp(0x20000, buffer, 0, 1, 0);
    EXPECT_EQ(0, other.Matches(s.data(), s.size()));
}

TEST(CSignatureMatching, RemovedStampNoLongerMatches)
{
    CSignature record;
    record.ParsePattern(L"0=$41");
    record.ParsePattern(L"0=$42");
    auto s = Sector({0x42});
    EXPECT_EQ(1, record.Matches(s.data(), 512));
    // Index 1 is the stamp that matched, and removing it returns 1. One stamp is left after that,
    // so index 5 is out of range and returns 0 without changing the record.
    EXPECT_EQ(1, record.RemoveStamp(1));
    EXPECT_EQ(0, record.RemoveStamp(5));
    EXPECT_EQ(0, record.Matches(s.data(), 512));
}

TEST(CSignatureRecord, DefaultsAndTexts)
{
    CSignature r;
    EXPECT_EQ(1u, r.SearchEnable);
    EXPECT_EQ(1u, r.ShowFilesThisType);
    EXPECT_EQ(1024u, r.DefaultSize);
    EXPECT_EQ(50u, r.SearchOrder);
    // An argument of -1 only asks, and another value sets the flag and returns it. The order of
    // these three calls matters: ask, set, then ask again to see that the value stayed.
    EXPECT_EQ(0u, r.IsGroup(-1));
    EXPECT_EQ(1u, r.IsGroup(1));
    EXPECT_EQ(1u, r.IsGroup(-1));
    r.Title = std::wstring(2000, L'x');
    // The text handed out is cut to 1023 characters, however long Title is.
    EXPECT_EQ(1023u, wcslen(r.GetTitle()));
}

TEST(CSignatureRecord, FirstExtensionTable)
{
    // Entries end at a semicolon or comma, and empty ones are passed over, so ;mp4 gives mp4.
    // Backslashes are dropped wherever they stand, but dots go only at the ends: a\..\b becomes
    // a..b.
    struct
    {
        const wchar_t* List;
        const wchar_t* First;
    } cases[] = {
        {L"jpg;jpeg", L"jpg"}, {L"jpg,jpe", L"jpg"}, {L"tif", L"tif"}, {L"", L""},
        // Blanks, asterisks and dots would make names Windows refuses; they are trimmed.
        {L" *.jpg ; .jpe", L"jpg"}, {L";mp4", L"mp4"}, {L";;", L""}, {L"a\\..\\b;c", L"a..b"},
    };
    for (const auto& c : cases)
    {
        CSignature r;
        r.FileExtensions = c.List;
        EXPECT_STREQ(c.First, r.GetDefaultExtension());
        // Read after GetDefaultExtension on purpose: by then the field holds the same text as the
        // call returned.
        EXPECT_STREQ(c.First, r.FirstExtension);
    }
    CSignature longOne;
    longOne.FileExtensions = std::wstring(300, L'e');
    EXPECT_EQ(99u, wcslen(longOne.GetDefaultExtension()));
}
}
