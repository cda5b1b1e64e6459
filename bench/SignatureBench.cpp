// Signature matching rate over 256 MiB of mixed real file data with the shipped set, beside memchr,
// and each record's finds per GiB of random data and of plain English-like text (both made here
// from fixed seeds, the same bytes every run), beside the rate random data would give in theory,
// and, given a folder of compressed archives (bench/signature_bench.sh makes one), per GiB of them.
// Usage: SignatureBench.exe Signatures.reg SAMPLES_FOLDER [GIB (default 1) [ARCHIVES_FOLDER]]
#include <windows.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <map>
#include <string>
#include <vector>

#include "engine/scan/CSignatureList.h"

namespace
{
// The shipped .reg text (UTF-16 with a BOM), read straight into records: no registry needed.
bool LoadReg(const wchar_t* path, CSignatureList& list)
{
    HANDLE h = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    std::vector<char> raw(::GetFileSize(h, nullptr));
    DWORD got = 0;
    ::ReadFile(h, raw.data(), (DWORD)raw.size(), &got, nullptr);
    ::CloseHandle(h);
    if (got < 2)
        return false;
    std::wstring text((got - 2) / 2, L'\0');
    memcpy(&text[0], raw.data() + 2, text.size() * 2);
    CSignature* record = nullptr;
    size_t pos = 0;
    while (pos < text.size())
    {
        size_t eol = text.find(L"\r\n", pos);
        if (eol == std::wstring::npos)
            eol = text.size();
        std::wstring line = text.substr(pos, eol - pos);
        pos = eol + 2;
        size_t slash = line.rfind(L'\\');
        if (!line.empty() && line[0] == L'[' && slash != std::wstring::npos && iswdigit(line[slash + 1]))
        {
            record = new CSignature();
            record->Id = (uint32_t)_wtoi(line.c_str() + slash + 1);
            list.Add(record);
        }
        else if (record && line.compare(0, 9, L"\"Title\"=\"") == 0 && line.size() > 10)
        {
            record->Title = line.substr(9, line.size() - 10);
        }
        else if (record && line.compare(0, 10, L"\"Signature") == 0)
        {
            size_t q = line.find(L"=\"");
            if (q != std::wstring::npos && line.size() > q + 3)
                record->ParsePattern(line.substr(q + 2, line.size() - q - 3).c_str());
        }
    }
    return !list.Signatures.empty();
}

// Hands each file of a folder (those under 64 MiB) to `use`, one at a time, in the order the folder
// lists them; false when the folder holds none.
template <class Use>
bool ForEachFile(const std::wstring& folder, Use use)
{
    WIN32_FIND_DATAW fd;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    bool any = false;
    do
    {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        HANDLE h = ::CreateFileW((folder + L"\\" + fd.cFileName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            continue;
        DWORD size = ::GetFileSize(h, nullptr);
        if (size > 0 && size < 64u * 1024 * 1024)
        {
            std::vector<uint8_t> data(size);
            DWORD got = 0;
            ::ReadFile(h, data.data(), size, &got, nullptr);
            data.resize(got);
            use(data);
            any = true;
        }
        ::CloseHandle(h);
    } while (::FindNextFileW(find, &fd));
    ::FindClose(find);
    return any;
}

bool ReadFolder(const std::wstring& folder, std::vector<std::vector<uint8_t>>& files)
{
    return ForEachFile(folder, [&](std::vector<uint8_t>& data) { files.push_back(std::move(data)); });
}

// Fills the buffer with the files of a folder, one after another, again and again.
bool FillFromFolder(const std::wstring& folder, std::vector<uint8_t>& buffer)
{
    std::vector<std::vector<uint8_t>> files;
    if (!ReadFolder(folder, files))
        return false;
    size_t at = 0;
    for (size_t i = 0; at < buffer.size(); i = (i + 1) % files.size())
    {
        size_t n = files[i].size() < buffer.size() - at ? files[i].size() : buffer.size() - at;
        memcpy(buffer.data() + at, files[i].data(), n);
        at += n;
        at = (at + 511) & ~(size_t)511; // files start on sector boundaries, as on a disk
    }
    return true;
}

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER f)
{
    return (double)(b.QuadPart - a.QuadPart) / (double)f.QuadPart;
}

// xorshift64: fast, and the same bytes for a seed on every machine.
struct CRandom
{
    uint64_t State;
    explicit CRandom(uint64_t seed) : State(seed) {}
    uint64_t Next()
    {
        State ^= State << 13;
        State ^= State >> 7;
        State ^= State << 17;
        return State;
    }
};

void FillRandom(CRandom& rng, std::vector<uint8_t>& block)
{
    for (size_t i = 0; i + 8 <= block.size(); i += 8)
    {
        uint64_t v = rng.Next();
        memcpy(&block[i], &v, 8);
    }
}

// Text as documents and notes leave it: sentences of common words, now and then a number or a
// comma, capitals after a full stop, lines wrapped at 72 columns, blank lines between paragraphs.
class CTextMaker
{
public:
    explicit CTextMaker(uint64_t seed) : m_rng(seed), m_column(0), m_capital(true) {}
    void Fill(std::vector<uint8_t>& block)
    {
        static const char* const kWords[] = {
            "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with", "be", "by",
            "on", "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have", "an", "they",
            "you", "were", "her", "she", "there", "one", "all", "we", "their", "would", "when", "if", "so",
            "will", "can", "more", "who", "out", "up", "my", "them", "some", "what", "about", "into", "than",
            "only", "other", "new", "time", "could", "these", "two", "may", "first", "like", "our", "now",
            "after", "made", "well", "way", "many", "before", "people", "little", "state", "good", "very",
            "world", "still", "work", "long", "here", "life", "never", "day", "same", "know", "last", "great",
            "old", "year", "house", "night", "water", "place", "family", "letter", "report", "photo", "drive",
            "folder", "holiday", "garden", "school", "market", "river", "morning", "evening", "street",
            "window", "music", "picture", "camera", "winter", "summer", "friend", "mother", "doctor",
            "recovered", "important", "meeting", "budget", "invoice", "address", "number", "chapter"};
        const size_t count = sizeof(kWords) / sizeof(kWords[0]);
        size_t at = 0;
        while (at < block.size())
        {
            if (m_pending.empty())
                NextWord(kWords, count);
            size_t n = m_pending.size() < block.size() - at ? m_pending.size() : block.size() - at;
            memcpy(&block[at], m_pending.data(), n);
            m_pending.erase(0, n);
            at += n;
        }
    }

private:
    void NextWord(const char* const* words, size_t count)
    {
        uint64_t r = m_rng.Next();
        std::string word;
        if (r % 23 == 0)
            word = std::to_string((unsigned)(r >> 40) % 2030 + 1);
        else
            word = words[(r >> 8) % count];
        if (m_capital && word[0] >= 'a' && word[0] <= 'z')
            word[0] = (char)(word[0] - 'a' + 'A');
        m_capital = false;
        uint64_t end = (r >> 20) % 100;
        if (end < 8)
        {
            word += end < 6 ? "." : (end < 7 ? "?" : "!");
            m_capital = true;
        }
        else if (end < 14)
        {
            word += ",";
        }
        if (m_column + word.size() + 1 > 72)
        {
            m_pending += (r >> 30) % 9 == 0 ? "\r\n\r\n" : "\r\n";
            m_column = 0;
        }
        else if (m_column)
        {
            m_pending += " ";
            m_column += 1;
        }
        m_pending += word;
        m_column += word.size();
    }

    CRandom m_rng;
    std::string m_pending;
    size_t m_column;
    bool m_capital;
};

// Finds of each record over `gib` GiB made block by block by `fill`.
template <class Fill>
std::map<uint32_t, size_t> CountFinds(const CSignatureList& list, double gib, Fill fill)
{
    std::map<uint32_t, size_t> finds;
    std::vector<uint8_t> block(64u << 20);
    size_t blocks = (size_t)(gib * 16 + 0.5);
    for (size_t b = 0; b < blocks; ++b)
    {
        fill(block);
        CSignature* found[16];
        for (size_t at = 0; at + 512 <= block.size(); at += 512)
        {
            int n = list.MatchSector(block.data() + at, block.size() - at, found, 16);
            for (int i = 0; i < n; ++i)
                ++finds[found[i]->Id];
        }
    }
    return finds;
}

// Finds per GiB of random sectors in theory: 2^21 sectors, each stamp fits one in 256^defined.
double ExpectedRandomPerGiB(const CSignature* record)
{
    double sum = 0;
    for (size_t i = 0; i < record->StampCount(); ++i)
    {
        const CSignatureRule* rule = record->GetStamp(i)->GetRule(0);
        int defined = 0;
        for (uint32_t l = 0; rule && l < rule->Length && l < 512; ++l)
            defined += rule->GetMask()[l] ? 1 : 0;
        sum += ldexp(1.0, 21 - 8 * defined);
    }
    return sum;
}

// Finds of each record in every sector of a folder's files, each file starting on a sector as on a
// disk; `gib` gets the GiB the files hold.
std::map<uint32_t, size_t> CountFindsInFolder(const CSignatureList& list, const std::wstring& folder, double& gib)
{
    std::map<uint32_t, size_t> finds;
    uint64_t bytes = 0;
    std::vector<uint8_t> sector(512);
    CSignature* found[16];
    ForEachFile(folder, [&](std::vector<uint8_t>& file) {
        bytes += file.size();
        for (size_t at = 0; at < file.size(); at += 512)
        {
            // The last sector of a file is padded with zeros, as the slack of a cluster often is.
            size_t n = file.size() - at < 512 ? file.size() - at : 512;
            memset(sector.data(), 0, 512);
            memcpy(sector.data(), file.data() + at, n);
            int count = list.MatchSector(sector.data(), 512, found, 16);
            for (int i = 0; i < count; ++i)
                ++finds[found[i]->Id];
        }
    });
    gib = (double)bytes / (1024.0 * 1024.0 * 1024.0);
    return finds;
}

void PrintFinds(const CSignatureList& list, double gib, const wchar_t* archivesFolder)
{
    std::map<uint32_t, size_t> archives;
    double archivesGib = 0;
    if (archivesFolder)
    {
        archives = CountFindsInFolder(list, archivesFolder, archivesGib);
        if (archivesGib <= 0)
            fwprintf(stderr, L"no archives in %s\n", archivesFolder);
    }
    CRandom rng(0x5EED0001u);
    std::map<uint32_t, size_t> random = CountFinds(list, gib, [&](std::vector<uint8_t>& b) { FillRandom(rng, b); });
    CTextMaker maker(0x5EED0002u);
    std::map<uint32_t, size_t> text = CountFinds(list, gib, [&](std::vector<uint8_t>& b) { maker.Fill(b); });
    size_t randomTotal = 0, textTotal = 0, archivesTotal = 0;
    double expectedTotal = 0;
    double perArchiveGib = archivesGib > 0 ? 1.0 / archivesGib : 0;
    wprintf(L"finds per GiB (%.0f GiB of random data and of text, %.3f GiB of compressed archives):\n", gib,
            archivesGib);
    wprintf(L"  %5ls  %-36ls %6ls  %12ls  %12ls  %12ls  %12ls\n", L"id", L"record", L"stamps", L"random", L"random(exp)",
            L"text", L"archives");
    for (CSignature* r : list.Signatures)
    {
        if (!r->StampCount())
            continue;
        double expected = ExpectedRandomPerGiB(r);
        size_t nr = random.count(r->Id) ? random[r->Id] : 0;
        size_t nt = text.count(r->Id) ? text[r->Id] : 0;
        size_t na = archives.count(r->Id) ? archives[r->Id] : 0;
        randomTotal += nr;
        textTotal += nt;
        archivesTotal += na;
        expectedTotal += expected;
        std::wstring title = r->Title.substr(0, 36);
        wprintf(L"  %5u  %-36ls %6u  %12.2f  %12.6f  %12.2f  %12.2f\n", (unsigned)r->Id, title.c_str(),
                (unsigned)r->StampCount(), nr / gib, expected, nt / gib, na * perArchiveGib);
    }
    wprintf(L"  %5ls  %-36ls %6ls  %12.2f  %12.6f  %12.2f  %12.2f\n", L"", L"all records", L"", randomTotal / gib,
            expectedTotal, textTotal / gib, archivesTotal * perArchiveGib);
}
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
    {
        fwprintf(stderr, L"usage: SignatureBench Signatures.reg SAMPLES_FOLDER [GIB [ARCHIVES_FOLDER]]\n");
        return 2;
    }
    CSignatureList list;
    if (!LoadReg(argv[1], list))
    {
        fwprintf(stderr, L"cannot read %s\n", argv[1]);
        return 1;
    }
    const size_t size = 256u * 1024 * 1024;
    std::vector<uint8_t> buffer(size, 0);
    if (!FillFromFolder(argv[2], buffer))
    {
        fwprintf(stderr, L"no sample files in %s\n", argv[2]);
        return 1;
    }
    size_t stamps = 0;
    for (CSignature* r : list.Signatures)
        stamps += r->StampCount();
    LARGE_INTEGER f, t0, t1, t2, t3;
    ::QueryPerformanceFrequency(&f);

    ::QueryPerformanceCounter(&t0);
    size_t hits = 0;
    CSignature* found[16];
    for (size_t at = 0; at + 512 <= size; at += 512)
        hits += (size_t)list.MatchSector(buffer.data() + at, size - at, found, 16);
    ::QueryPerformanceCounter(&t1);

    size_t bytes = 0;
    for (const uint8_t* p = buffer.data(), *end = buffer.data() + size; p < end; ++p)
    {
        p = (const uint8_t*)memchr(p, 0xA5, (size_t)(end - p));
        if (!p)
            break;
        ++bytes;
    }
    ::QueryPerformanceCounter(&t2);

    // Every record of every sector, as a plain loop would do it (a quarter of the buffer).
    size_t plainHits = 0;
    for (size_t at = 0; at + 512 <= size / 4; at += 512)
        for (CSignature* r : list.Signatures)
            plainHits += (r->SearchEnable && r->Matches(buffer.data() + at, size - at)) ? 1 : 0;
    ::QueryPerformanceCounter(&t3);

    double mib = (double)size / (1024.0 * 1024.0);
    wprintf(L"records %u, stamps %u, buffer %.0f MiB\n", (unsigned)list.Signatures.size(), (unsigned)stamps, mib);
    wprintf(L"signature matcher: %8.1f MiB/s (%u hits)\n", mib / Seconds(t0, t1, f), (unsigned)hits);
    wprintf(L"memchr pass:       %8.1f MiB/s (%u bytes found)\n", mib / Seconds(t1, t2, f), (unsigned)bytes);
    wprintf(L"record-by-record:  %8.1f MiB/s (%u hits in the first quarter)\n", mib / 4 / Seconds(t2, t3, f),
            (unsigned)plainHits);
    double gib = argc > 3 ? _wtof(argv[3]) : 1.0;
    if (gib > 0)
        PrintFinds(list, gib, argc > 4 ? argv[4] : nullptr);
    return 0;
}
