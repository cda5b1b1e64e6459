// The shipped signature set: it imports and loads whole, keeps its rules, each record finds its own
// sample files (made by real tools at test time) and nobody else's but for the set's known limits,
// and neither random data nor plain text gives finds.
#include <gtest/gtest.h>
#include "TestUtil.h"
#include "engine/scan/CSignatureList.h"

#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const wchar_t* kShippedKey = L"Software\\Vantrell\\SigTest\\Shipped";

bool RunRegedit(const std::wstring& file)
{
    std::wstring command = L"regedit.exe /S \"" + file + L"\"";
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    ::WaitForSingleObject(pi.hProcess, 60000);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return true;
}

std::wstring ShippedText()
{
    std::string raw = ReadWholeFile(SourcePath(L"resources/Signatures.reg"));
    if (raw.size() < 2 || (uint8_t)raw[0] != 0xFF || (uint8_t)raw[1] != 0xFE)
        return L"";
    std::wstring text((raw.size() - 2) / 2, L'\0');
    memcpy(&text[0], raw.data() + 2, text.size() * 2);
    return text;
}

size_t CountOf(const std::wstring& text, const std::wstring& what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::wstring::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

class CShippedSet : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_text = ShippedText();
        ASSERT_FALSE(s_text.empty()) << "resources/Signatures.reg must be UTF-16LE with a BOM";
        ASSERT_EQ(0u, s_text.find(L"Windows Registry Editor Version 5.00\r\n"));
        // The same file under a key of the test's own, so nothing else in the prefix disturbs it.
        std::wstring copy = s_text;
        const std::wstring from = L"HKEY_CURRENT_USER\\Software\\Vantrell\\Media\\1.0\\Signatures";
        const std::wstring to = std::wstring(L"HKEY_CURRENT_USER\\") + kShippedKey + L"\\Signatures";
        for (size_t p = copy.find(from); p != std::wstring::npos; p = copy.find(from, p + to.size()))
            copy.replace(p, from.size(), to);
        wchar_t dir[MAX_PATH], file[MAX_PATH];
        ::GetTempPathW(MAX_PATH, dir);
        ::GetTempFileNameW(dir, L"shp", 0, file);
        HANDLE h = ::CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        std::wstring out = L"\xFEFF" + copy;
        DWORD written = 0;
        ::WriteFile(h, out.c_str(), (DWORD)(out.size() * 2), &written, nullptr);
        ::CloseHandle(h);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kShippedKey);
        ASSERT_TRUE(RunRegedit(file));
        ::DeleteFileW(file);
        s_list = new CSignatureList();
        s_list->LoadAll(kShippedKey);
    }

    static std::wstring s_text;
    static CSignatureList* s_list;
};
std::wstring CShippedSet::s_text;
CSignatureList* CShippedSet::s_list = nullptr;

TEST_F(CShippedSet, ImportsAndLoadsEveryRecordWithEveryPattern)
{
    size_t sections = CountOf(s_text, L"\\Signatures\\");
    ASSERT_GT(sections, 60u);
    EXPECT_EQ(sections, s_list->Signatures.size());
    EXPECT_EQ(CountOf(s_text, L"\"Signature"), [] {
        size_t n = 0;
        for (CSignature* r : s_list->Signatures)
            n += r->StampCount();
        return n;
    }());
    for (CSignature* r : s_list->Signatures)
    {
        EXPECT_FALSE(r->Title.empty()) << r->Id;
        EXPECT_LT((uint64_t)r->DefaultSize * 1024, (uint64_t)1 << 32) << r->Id;
    }
}

TEST_F(CShippedSet, KeepsTheRulesOfTheSet)
{
    const int fixed[] = {1, 4, 7, 11, 24, 25, 100, 101, 104, 105, 106, 107, 109, 500, 501, 502, 503, 504, 520, 521};
    for (int id : fixed)
        EXPECT_NE(nullptr, s_list->FindById(id)) << id;
    const int refinements[] = {101, 104, 105, 106, 107, 109, 500, 501, 520, 521};
    for (int id : refinements)
        EXPECT_EQ(0u, s_list->FindById(id)->StampCount()) << id;
    const std::set<uint32_t> system = {1, 4, 7, 11, 24, 25};
    std::set<uint32_t> seen;
    for (CSignature* r : s_list->Signatures)
    {
        EXPECT_TRUE(seen.insert(r->Id).second) << "id twice: " << r->Id;
        EXPECT_TRUE(r->Id >= 30 || system.count(r->Id)) << r->Id;
        EXPECT_LT(r->Id, 1000u);
        if (system.count(r->Id))
        {
            EXPECT_EQ(L"Unknown", r->Group) << r->Id;
            EXPECT_EQ(0u, r->ShowFilesThisType) << r->Id;
            EXPECT_EQ(0xFFFFFFFFu, r->GroupId) << r->Id;
        }
        EXPECT_EQ(1u, r->SearchEnable) << r->Id;
    }
}

TEST_F(CShippedSet, NoPatternMatchesEverySector)
{
    for (CSignature* r : s_list->Signatures)
    {
        for (size_t i = 0; i < r->StampCount(); ++i)
        {
            const CSignatureRule* rule = r->GetStamp(i)->GetRule(0);
            ASSERT_NE(nullptr, rule);
            // A sector that differs from the pattern at every defined byte must fail; a stamp
            // that defined no byte (or compared none) would still match it.
            uint8_t sector[512];
            int defined = 0;
            for (int l = 0; l < 512; ++l)
            {
                bool used = l < rule->Length && rule->GetMask()[l];
                defined += used ? 1 : 0;
                sector[l] = used ? (uint8_t)~rule->GetData()[l] : rule->GetData()[l];
            }
            EXPECT_GT(defined, 2) << r->Id << " stamp " << i;
            EXPECT_EQ(0, r->GetStamp(i)->Matches(sector, 512)) << r->Id << " stamp " << i;
        }
    }
    // Ordinary sectors: empty, erased, format filler, deleted-entry filler, blanks, text.
    std::vector<std::vector<uint8_t>> ordinary;
    for (uint8_t fill : {0x00, 0xFF, 0xF6, 0xE5, 0x20, 0x41})
        ordinary.push_back(std::vector<uint8_t>(512, fill));
    std::string prose;
    while (prose.size() < 512)
        prose += "The quick brown fox jumps over the lazy dog. ";
    ordinary.push_back(std::vector<uint8_t>(prose.begin(), prose.begin() + 512));
    for (const auto& s : ordinary)
    {
        CSignature* hits[8];
        EXPECT_EQ(0, s_list->MatchSector(s.data(), s.size(), hits, 8)) << "fill " << (int)s[0];
        for (CSignature* r : s_list->Signatures)
            EXPECT_EQ(0, r->Matches(s.data(), s.size())) << r->Id;
    }
}

// Defined bytes of a stamp's first rule (every shipped stamp has one masked rule).
int DefinedBytes(const CSignatureStamp* stamp)
{
    const CSignatureRule* rule = stamp->GetRule(0);
    int defined = 0;
    for (uint32_t l = 0; rule && l < rule->Length && l < 512; ++l)
        defined += rule->GetMask()[l] ? 1 : 0;
    return defined;
}

TEST_F(CShippedSet, EveryRecordIsRareOnRandomData)
{
    // Expected finds per GiB of random sectors: 2^21 sectors, each stamp fits one in 256^defined.
    for (CSignature* r : s_list->Signatures)
    {
        double perGiB = 0;
        for (size_t i = 0; i < r->StampCount(); ++i)
            perGiB += std::ldexp(1.0, 21 - 8 * DefinedBytes(r->GetStamp(i)));
        EXPECT_LT(perGiB, 0.2) << "record " << r->Id << " would be found " << perGiB << " times per GiB of random data";
    }
    // And measured: 64 MiB of seeded random sectors give no find at all.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    std::vector<uint8_t> block(1 << 20);
    std::map<uint32_t, int> found;
    for (int mib = 0; mib < 64; ++mib)
    {
        for (size_t i = 0; i < block.size(); i += 8)
        {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            memcpy(&block[i], &state, 8);
        }
        for (size_t at = 0; at < block.size(); at += 512)
        {
            CSignature* hits[16];
            int n = s_list->MatchSector(&block[at], block.size() - at, hits, 16);
            for (int k = 0; k < n; ++k)
                ++found[hits[k]->Id];
        }
    }
    for (const auto& f : found)
        ADD_FAILURE() << "record " << f.first << " found " << f.second << " times in 64 MiB of random data";
}

TEST_F(CShippedSet, PlainTextGivesNoFinds)
{
    ASSERT_TRUE(FixturesAvailable()) << "fixtures not made";
    std::string text = ReadWholeFile(FixturePath(L"plain_text/english.txt"));
    ASSERT_GE(text.size(), (size_t)16 << 20) << "plain_text/english.txt missing or short";
    std::map<uint32_t, int> found;
    for (size_t at = 0; at + 512 <= text.size(); at += 512)
    {
        CSignature* hits[16];
        int n = s_list->MatchSector((const uint8_t*)text.data() + at, text.size() - at, hits, 16);
        for (int k = 0; k < n; ++k)
            ++found[hits[k]->Id];
    }
    for (const auto& f : found)
        ADD_FAILURE() << "record " << f.first << " found " << f.second << " times in plain text";
}

struct Sample
{
    std::string File;
    std::vector<int> Allowed;
    long long Offset;
};

std::vector<Sample> ReadManifest()
{
    std::vector<Sample> samples;
    std::istringstream in(ReadWholeFile(FixturePath(L"signature_samples/manifest.txt")));
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        Sample s;
        std::string ids;
        if (!(fields >> s.File >> ids >> s.Offset))
            continue;
        std::istringstream idList(ids);
        std::string id;
        while (std::getline(idList, id, ','))
            s.Allowed.push_back(atoi(id.c_str()));
        samples.push_back(s);
    }
    return samples;
}


// The set's known limits: a record whose pattern is also an inner part of other formats, which the
// tools that write them may place on any sector of the file (tools/make_signatures.py notes them).
// Such a find inside a sample of a container is allowed; any other foreign find fails.
struct KnownInnerFind
{
    std::set<uint32_t> Records; // the records that find it
    std::set<int> Containers;   // the records of the files it can be found inside
    size_t At;                  // where the inner part's own mark lies in the matched sector
    std::string Mark;
    const char* What;
};

const std::vector<KnownInnerFind>& KnownInnerFinds()
{
    static const std::vector<KnownInnerFind> known = {
        {{86}, {35, 41, 84, 85, 86, 87, 123}, 4, "moov", "the 'moov' box of an ISO base media file"},
        {{121}, {120}, 0, "\xFF\x4F\xFF\x51", "the codestream of a JPEG 2000 file"},
        // The frame-first MP3 records, one for each MPEG version (the sample's tag is on MPEG-2).
        {{125, 129, 130}, {80}, 0, "\xFF", "the first frame after an ID3 tag"},
    };
    return known;
}

const KnownInnerFind* KnownInside(const CSignature* hit, int container, const uint8_t* sector)
{
    for (const KnownInnerFind& k : KnownInnerFinds())
    {
        if (k.Records.count(hit->Id) && k.Containers.count(container) &&
            memcmp(sector + k.At, k.Mark.data(), k.Mark.size()) == 0)
            return &k;
    }
    return nullptr;
}

TEST_F(CShippedSet, EachRecordFindsItsSamplesAndNoOtherRecordDoes)
{
    ASSERT_TRUE(FixturesAvailable()) << "fixtures not made";
    std::vector<Sample> samples = ReadManifest();
    ASSERT_GT(samples.size(), 100u) << "signature_samples/manifest.txt";
    std::set<int> named;
    std::set<const KnownInnerFind*> limitsSeen;
    for (const Sample& s : samples)
    {
        SCOPED_TRACE(s.File);
        std::wstring path = FixturePath((L"signature_samples/" + std::wstring(s.File.begin(), s.File.end())).c_str());
        std::string data = ReadWholeFile(path);
        ASSERT_GE(data.size(), (size_t)s.Offset + 1) << "sample missing or short";
        data.resize(((data.size() + 511) / 512) * 512, '\0');
        const uint8_t* bytes = (const uint8_t*)data.data();
        CSignature* own = s_list->FindById(s.Allowed[0]);
        ASSERT_NE(nullptr, own) << s.Allowed[0];
        EXPECT_EQ(1, own->Matches(bytes + s.Offset, 512)) << "record " << own->Id << " misses its sample";
        named.insert(s.Allowed[0]);
        for (size_t at = 0; at + 512 <= data.size(); at += 512)
        {
            CSignature* hits[16];
            int n = s_list->MatchSector(bytes + at, data.size() - at, hits, 16);
            // The dispatch gives exactly what testing every record in order gives.
            int k = 0;
            for (CSignature* r : s_list->Signatures)
            {
                if (r->Matches(bytes + at, data.size() - at))
                {
                    ASSERT_LT(k, n) << "dispatch missed record " << r->Id << " at " << at;
                    EXPECT_EQ(r, hits[k]) << "at " << at;
                    ++k;
                }
            }
            EXPECT_EQ(k, n) << "at " << at;
            for (int i = 0; i < n; ++i)
            {
                bool allowed = false;
                for (int id : s.Allowed)
                    allowed = allowed || (int)hits[i]->Id == id;
                if (allowed)
                {
                    named.insert((int)hits[i]->Id);
                    continue;
                }
                const KnownInnerFind* known = at != (size_t)s.Offset ? KnownInside(hits[i], s.Allowed[0], bytes + at) : nullptr;
                EXPECT_NE(nullptr, known) << "record " << hits[i]->Id << " matches sector at " << at;
                if (known)
                    limitsSeen.insert(known);
            }
        }
    }
    for (CSignature* r : s_list->Signatures)
    {
        if (r->StampCount())
        {
            EXPECT_TRUE(named.count((int)r->Id)) << "record " << r->Id << " has no sample";
        }
    }
    // Each limit is shown by a sample laid out to show it: the allowance covers a real find.
    for (const KnownInnerFind& k : KnownInnerFinds())
        EXPECT_TRUE(limitsSeen.count(&k)) << "no sample shows " << k.What;
}
}
