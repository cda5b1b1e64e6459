// Signature matching rate over 256 MiB of mixed real file data with the shipped set, beside memchr.
// Usage: SignatureBench.exe Signatures.reg SAMPLES_FOLDER
#include <windows.h>
#include <stdio.h>
#include <string.h>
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
        else if (record && line.compare(0, 10, L"\"Signature") == 0)
        {
            size_t q = line.find(L"=\"");
            if (q != std::wstring::npos && line.size() > q + 3)
                record->ParsePattern(line.substr(q + 2, line.size() - q - 3).c_str());
        }
    }
    return !list.Signatures.empty();
}

// Fills the buffer with the files of a folder, one after another, again and again.
bool FillFromFolder(const std::wstring& folder, std::vector<uint8_t>& buffer)
{
    std::vector<std::vector<uint8_t>> files;
    WIN32_FIND_DATAW fd;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE)
        return false;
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
            files.push_back(data);
        }
        ::CloseHandle(h);
    } while (::FindNextFileW(find, &fd));
    ::FindClose(find);
    if (files.empty())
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
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
    {
        fwprintf(stderr, L"usage: SignatureBench Signatures.reg SAMPLES_FOLDER\n");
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
    return 0;
}
