// One file-format record: identity, texts, size defaults, switches and patterns, with its registry form.
#include "engine/scan/CSignature.h"
#include "engine/scan/CSignatureList.h"
#include "engine/base/EngineHost.h"

#include <new>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

namespace
{
// A registry value larger than this is not a field of ours; reading it whole would only waste memory.
const DWORD kMaxValueBytes = 1024 * 1024;

bool IsHexDigit(wchar_t c, int* value)
{
    if (c >= L'0' && c <= L'9')
    {
        *value = c - L'0';
        return true;
    }
    if (c >= L'A' && c <= L'F')
    {
        *value = c - L'A' + 10;
        return true;
    }
    return false;
}

// Optional sign and leading decimal digits of text [begin, end); 0 when there are none. Saturates
// far beyond every limit the grammar checks, so a long digit run cannot wrap into range.
int64_t ReadDecimal(const std::wstring& text, size_t begin, size_t end)
{
    bool negative = false;
    if (begin < end && (text[begin] == L'-' || text[begin] == L'+'))
    {
        negative = text[begin] == L'-';
        ++begin;
    }
    int64_t value = 0;
    for (; begin < end && text[begin] >= L'0' && text[begin] <= L'9'; ++begin)
    {
        if (value < ((int64_t)1 << 40))
            value = value * 10 + (text[begin] - L'0');
    }
    return negative ? -value : value;
}

// Reads a whole value of any type, at most kMaxValueBytes. False when it is missing or too large.
bool ReadValue(HKEY key, const wchar_t* name, std::vector<BYTE>& data, DWORD& type)
{
    // The value may change size between the two calls; a few tries settle it.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        DWORD size = 0;
        LONG rc = ::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
        if (rc != ERROR_SUCCESS || size > kMaxValueBytes)
            return false;
        data.assign((size_t)size + 2, 0);
        DWORD got = size;
        rc = ::RegQueryValueExW(key, name, nullptr, &type, data.data(), &got);
        if (rc == ERROR_MORE_DATA)
            continue;
        if (rc != ERROR_SUCCESS || got > size)
            return false;
        data.resize(got);
        return true;
    }
    return false;
}

// A DWORD field: exactly four bytes of any type; anything else leaves the default.
void ReadDword(HKEY key, const wchar_t* name, uint32_t& field)
{
    std::vector<BYTE> data;
    DWORD type = 0;
    if (!ReadValue(key, name, data, type) || data.size() != 4)
        return;
    memcpy(&field, data.data(), 4);
}

// The UTF-16 text of a value of any type, cut at its first zero; an odd last byte is dropped.
bool ReadText(HKEY key, const wchar_t* name, std::wstring& text, DWORD* typeOut)
{
    std::vector<BYTE> data;
    DWORD type = 0;
    if (!ReadValue(key, name, data, type))
        return false;
    if (typeOut)
        *typeOut = type;
    size_t chars = data.size() / sizeof(wchar_t);
    text.assign(chars, L'\0');
    if (chars)
        memcpy(&text[0], data.data(), chars * sizeof(wchar_t));
    size_t zero = text.find(L'\0');
    if (zero != std::wstring::npos)
        text.resize(zero);
    return true;
}

void WriteDword(HKEY key, const wchar_t* name, uint32_t value)
{
    DWORD v = value;
    ::RegSetValueExW(key, name, 0, REG_DWORD, (const BYTE*)&v, sizeof(v));
}

void WriteText(HKEY key, const wchar_t* name, const std::wstring& text)
{
    ::RegSetValueExW(key, name, 0, REG_SZ, (const BYTE*)text.c_str(),
                     (DWORD)((text.size() + 1) * sizeof(wchar_t)));
}

bool IsExtensionTrim(wchar_t c)
{
    return c == L',' || c == L';' || c == L' ' || c == L'*' || c == L'.';
}

// Characters that cannot stand in a file name (the first extension names recovered files).
bool IsBadNameChar(wchar_t c)
{
    return c < 0x20 || wcschr(L"\\/:*?\"<>|", c) != nullptr;
}
}

int HexToInt(const wchar_t* text)
{
    if (!text)
        return 0;
    size_t i = 0;
    if ((text[0] == L'0') && (text[1] == L'x' || text[1] == L'X'))
        i = 2;
    uint32_t value = 0;
    for (;; ++i)
    {
        wchar_t c = text[i];
        if (c >= L'a' && c <= L'z')
            c = (wchar_t)(c - L'a' + L'A');
        int digit = 0;
        if (!IsHexDigit(c, &digit))
            break;
        value = value * 16u + (uint32_t)digit;
    }
    return (int)value;
}

CSignature::CSignature() : Owner(nullptr)
{
    Reset();
}

CSignature::~CSignature()
{
    for (CSignatureStamp* stamp : Stamps)
        delete stamp;
    if (Icon)
        ::DestroyIcon(Icon);
}

void CSignature::Reset()
{
    Id = 0;
    GroupId = 0;
    SearchEnable = 1;
    View = 0;
    ShowFilesThisType = 1;
    GroupFlag = 0;
    DefaultSize = 1024;
    SearchOrder = 50;
    Icon = nullptr;
    ImageIndex = 0;
    SizeChoice = 0;
    FirstExtension[0] = L'\0';
    Title.clear();
    Description.clear();
    FileExtensions.clear();
    Prefix.clear();
    LastUpdate.clear();
    Group.clear();
    InternalProcessing = 0;
    Enable = 0;
}

HRESULT CSignature::LoadFromRegistry(HKEY signaturesKey, const wchar_t* name)
{
    if (!name || !*name)
        return E_FAIL;
    HKEY key = nullptr;
    // Reading needs no more than read access; asking for write access would fail on a locked key.
    if (::RegOpenKeyExW(signaturesKey, name, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;

    ReadDword(key, L"InternalProcessing", InternalProcessing);
    ReadDword(key, L"SearchEnable", SearchEnable);
    ReadDword(key, L"ShowFilesThisType", ShowFilesThisType);
    ReadDword(key, L"Enable", Enable);
    ReadDword(key, L"View", View);
    ReadDword(key, L"DefaultSize", DefaultSize);
    ReadDword(key, L"SearchOrder", SearchOrder);
    ReadText(key, L"Title", Title, nullptr);
    ReadText(key, L"Description", Description, nullptr);
    ReadText(key, L"FileExtensions", FileExtensions, nullptr);
    ReadText(key, L"Prefix", Prefix, nullptr);
    ReadText(key, L"Group", Group, nullptr);
    ReadText(key, L"LastUpdate", LastUpdate, nullptr);

    // The id is the subkey name's leading digits; more than 32 bits of them saturate (and are refused later).
    uint64_t id = 0;
    for (const wchar_t* p = name; *p >= L'0' && *p <= L'9'; ++p)
    {
        id = id * 10 + (uint64_t)(*p - L'0');
        if (id > 0xFFFFFFFFull)
        {
            id = 0xFFFFFFFFull;
            break;
        }
    }
    Id = (uint32_t)id;

    for (int n = 1; n <= SIGNATURE_PATTERNS_MAX; ++n)
    {
        wchar_t valueName[32];
        _snwprintf(valueName, 31, L"Signature%.2d", n);
        valueName[31] = L'\0';
        std::wstring text;
        DWORD type = 0;
        if (!ReadText(key, valueName, text, &type) || type != REG_SZ)
            break;
        ParsePattern(text.c_str());
    }
    ::RegCloseKey(key);
    return 0;
}

int CSignature::SaveToRegistry(const wchar_t* programKey) const
{
    if (!programKey)
        programKey = HostRegistryKey();
    wchar_t path[1200];
    _snwprintf(path, 1199, L"%s\\Signatures\\%.5u", programKey, Id);
    path[1199] = L'\0';
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        return 0;
    WriteDword(key, L"InternalProcessing", InternalProcessing);
    WriteDword(key, L"SearchEnable", SearchEnable);
    WriteDword(key, L"ShowFilesThisType", ShowFilesThisType);
    WriteDword(key, L"Enable", Enable);
    WriteDword(key, L"View", View);
    WriteDword(key, L"DefaultSize", DefaultSize);
    WriteDword(key, L"SearchOrder", SearchOrder);
    WriteText(key, L"Title", Title);
    WriteText(key, L"Description", Description);
    WriteText(key, L"FileExtensions", FileExtensions);
    WriteText(key, L"Prefix", Prefix);
    WriteText(key, L"Group", Group);
    WriteText(key, L"LastUpdate", LastUpdate);
    ::RegCloseKey(key);
    return 1;
}

CSignatureStamp* CSignature::ParsePattern(const wchar_t* source)
{
    if (!source || !*source)
        return nullptr;
    uint8_t buffer[SIGRULE_BUFFER_BYTES];
    memset(buffer, 0, sizeof(buffer));
    uint8_t* pattern = buffer;
    uint8_t* mask = buffer + SIGRULE_SECTOR_BYTES;
    int64_t end = 0;

    // Blanks go everywhere, inside quotes too; then leading commas; one comma closes the last item.
    std::wstring text;
    for (const wchar_t* p = source; *p; ++p)
    {
        if (*p != L' ')
            text.push_back(*p);
    }
    size_t first = text.find_first_not_of(L',');
    text.erase(0, first == std::wstring::npos ? text.size() : first);
    text.push_back(L',');

    size_t itemBegin = 0;
    for (size_t comma = text.find(L','); comma != std::wstring::npos;
         itemBegin = comma + 1, comma = text.find(L',', itemBegin))
    {
        // Key before the first '=', value after it; without '=' the whole item is the value.
        size_t equals = text.find(L'=', itemBegin);
        size_t keyEnd = itemBegin, valueBegin = itemBegin;
        if (equals != std::wstring::npos && equals < comma)
        {
            keyEnd = equals;
            valueBegin = equals + 1;
        }
        size_t valueEnd = comma;
        if (valueBegin >= valueEnd)
            continue;
        int64_t offset = ReadDecimal(text, itemBegin, keyEnd);
        wchar_t form = text[valueBegin];

        if (form == L'"' || form == L'\'')
        {
            // The characters between the first and the last one; the last is dropped whatever it is.
            int64_t count = (int64_t)(valueEnd - valueBegin) - 2;
            if (count < 0)
                count = 0;
            if (offset < 0 || offset + count >= SIGRULE_SECTOR_BYTES)
                continue;
            for (int64_t i = 0; i < count; ++i)
            {
                pattern[offset + i] = (uint8_t)(text[valueBegin + 1 + (size_t)i] & 0xFF);
                mask[offset + i] = 0xFF;
            }
            if (offset + count > end)
                end = offset + count;
            continue;
        }

        int64_t number = 0;
        size_t rest = valueBegin;
        while (rest < valueEnd && text[rest] == form)
            ++rest;
        if (form == L'#')
            number = ReadDecimal(text, rest, valueEnd);
        else if (form == L'$' || form == L'x')
            number = HexToInt(text.substr(rest, valueEnd - rest).c_str());
        else
            continue; // a plain number, 'X' or any other form defines nothing
        if (offset < 0 || offset >= SIGRULE_SECTOR_BYTES || number >= 256)
            continue;
        pattern[offset] = (uint8_t)(number & 0xFF);
        mask[offset] = 0xFF;
        if (offset + 1 > end)
            end = offset + 1;
    }
    return AddStamp(SIGRULE_MASKED, buffer, 0, (uint32_t)end, 0);
}

CSignatureStamp* CSignature::AddStamp(uint32_t type, const uint8_t* buffer, int32_t offset,
                                      uint32_t length, uint16_t repeat)
{
    CSignatureStamp* stamp = new (std::nothrow) CSignatureStamp();
    if (!stamp)
        return nullptr;
    stamp->AddRule(type, buffer, offset, length, repeat);
    AppendStamp(stamp);
    return stamp;
}

void CSignature::AppendStamp(CSignatureStamp* stamp)
{
    if (!stamp)
        return;
    {
        std::lock_guard<std::mutex> hold(m_stampsLock);
        Stamps.push_back(stamp);
    }
    StampsChanged();
}

int CSignature::RemoveStamp(size_t index)
{
    CSignatureStamp* stamp = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_stampsLock);
        if (index >= Stamps.size())
            return 0;
        stamp = Stamps[index];
        Stamps.erase(Stamps.begin() + (ptrdiff_t)index);
    }
    // The scan's tables hold copies of the bytes, never the stamp, so it can go at once.
    StampsChanged();
    delete stamp;
    return 1;
}

CSignatureStamp* CSignature::GetStamp(size_t index) const
{
    std::lock_guard<std::mutex> hold(m_stampsLock);
    return index < Stamps.size() ? Stamps[index] : nullptr;
}

size_t CSignature::StampCount() const
{
    std::lock_guard<std::mutex> hold(m_stampsLock);
    return Stamps.size();
}

void CSignature::StampsChanged()
{
    if (Owner)
        Owner->RebuildMatcher();
}

int CSignature::Matches(const uint8_t* sector, size_t available) const
{
    std::lock_guard<std::mutex> hold(m_stampsLock);
    for (const CSignatureStamp* stamp : Stamps)
    {
        if (stamp->Matches(sector, available))
            return 1;
    }
    return 0;
}

uint32_t CSignature::IsGroup(int value)
{
    if (value != -1)
        GroupFlag = (uint32_t)value;
    return GroupFlag;
}

const wchar_t* CSignature::GetTitle() const
{
    // One buffer per thread: the trees and the store's threads may ask at the same time.
    static thread_local wchar_t buffer[1024];
    size_t n = Title.size() < 1023 ? Title.size() : 1023;
    if (n)
        memcpy(buffer, Title.data(), n * sizeof(wchar_t));
    buffer[n] = L'\0';
    return buffer;
}

const wchar_t* CSignature::GetDefaultExtension()
{
    FirstExtension[0] = L'\0';
    // The first entry that is not empty once its blanks, asterisks and dots are trimmed: the raw
    // text (" *.jpg") would name every recovered file of the type with characters Windows refuses.
    size_t pos = 0;
    const std::wstring& list = FileExtensions;
    while (pos < list.size())
    {
        size_t sep = list.find_first_of(L";,", pos);
        size_t stop = sep == std::wstring::npos ? list.size() : sep;
        size_t b = pos, e = stop;
        while (b < e && IsExtensionTrim(list[b]))
            ++b;
        while (e > b && IsExtensionTrim(list[e - 1]))
            --e;
        size_t n = 0;
        for (size_t i = b; i < e && n < 99; ++i)
        {
            if (!IsBadNameChar(list[i]))
                FirstExtension[n++] = list[i];
        }
        FirstExtension[n] = L'\0';
        if (n)
            break;
        if (sep == std::wstring::npos)
            break;
        pos = sep + 1;
    }
    return FirstExtension;
}
