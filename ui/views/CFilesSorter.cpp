// The found-files list's rows: keys made once per row, sorting and merging by them, type names by extension.
#include "ui/views/CFilesSorter.h"

#include "engine/base/CLanguages.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFoundItems.h"

#include <shellapi.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <numeric>

namespace
{
const uint32_t kFolderBit = 0x80000000u;
const uint32_t kRefMask = 0x7FFFFFFFu;
// Ref of a text key that Key and Key2 hold whole.
const uint32_t kNoRest = kRefMask;
// Longest text key kept; longer ones are cut (names are cut at 1,024 characters already).
const int kMaxTextKey = 4096;
const uint32_t kFolderType = 0;

// A signed 64-bit value as an unsigned one in the same order.
uint64_t OrderedBits(int64_t value)
{
    return (uint64_t)value ^ 0x8000000000000000ull;
}

int64_t FileTimeValue(const FILETIME& t)
{
    return (int64_t)(((uint64_t)t.dwHighDateTime << 32) | t.dwLowDateTime);
}

// Text columns run A before Z when not descending; sizes and dates larger first.
bool Ascending(int column, int descending)
{
    bool text = column == CFilesSorter::ColumnName || column == CFilesSorter::ColumnType ||
                column == CFilesSorter::ColumnFolder;
    return text ? descending == 0 : descending != 0;
}
}

struct CFilesSorter::Order
{
    const CFilesSorter* Sorter;
    bool Up;
    bool operator()(const Row& a, const Row& b) const
    {
        // Folders come first in both directions.
        uint32_t fa = a.Ref & kFolderBit, fb = b.Ref & kFolderBit;
        if (fa != fb)
            return fa > fb;
        int c = Sorter->CompareKeys(a, b);
        return Up ? c < 0 : c > 0;
    }
};

CFilesSorter::CFilesSorter()
    : FoldersFirst(1), Descending(0), m_Ordered(0), m_Keyed(0), m_KeyColumn(-1), m_OrderedDescending(0),
      m_RunSorted(false), m_TypesChanged(false)
{
    m_Types.push_back(GetBuiltInString(57118));
    m_TypeRanks.push_back(0);
}

CFoundItem* CFilesSorter::GetAt(int row) const
{
    if (row < 0 || row >= (int)m_Rows.size())
        return nullptr;
    return m_Rows[(size_t)row].Item;
}

void CFilesSorter::RemoveAll()
{
    m_Rows.clear();
    m_Pool.clear();
    m_Ordered = 0;
    m_Keyed = 0;
    m_KeyColumn = -1;
    m_RunSorted = false;
}

void CFilesSorter::Reserve(int count)
{
    if (count <= 0)
        return;
    try
    {
        m_Rows.reserve((size_t)count);
    }
    catch (...)
    {
        // Growing one row at a time still works.
    }
}

int CFilesSorter::Add(CFoundItem* item)
{
    try
    {
        Row row = {0, 0, 0, item};
        m_Rows.push_back(row);
        return 1;
    }
    catch (...)
    {
        return 0;
    }
}

size_t CFilesSorter::MemoryBytes() const
{
    size_t types = 0;
    for (size_t i = 0; i < m_Types.size(); ++i)
        types += (m_Types[i].capacity() + 1) * sizeof(wchar_t);
    return m_Rows.capacity() * sizeof(Row) + m_Pool.capacity() + types + m_TypeRanks.capacity() * sizeof(uint32_t);
}

bool CFilesSorter::Sort(int column, int descending, CFoundItems* store, int budget)
{
    if (column < 0 || column >= ColumnCount)
        column = ColumnName;
    Descending = descending ? 1 : 0;
    if (column != m_KeyColumn)
    {
        m_Pool.clear();
        m_Keyed = 0;
        m_Ordered = 0;
        m_KeyColumn = column;
        m_RunSorted = false;
    }
    if (Descending != m_OrderedDescending)
    {
        Reverse();
        m_OrderedDescending = Descending;
        m_RunSorted = false;
    }
    Order order = {this, Ascending(column, Descending)};
    int count = (int)m_Rows.size();
    try
    {
        if (budget < 0)
        {
            if (!ComputeKeys(store, count))
                m_Ordered = 0;
            SortRun(order);
            MergeRun(order);
            return IsOrdered();
        }
        // One step at a time, each about as long as the other: a sorted run waiting is merged in, or else the
        // next rows are keyed and sorted into a run.
        if (m_Keyed > m_Ordered && m_RunSorted)
        {
            MergeRun(order);
            return IsOrdered();
        }
        int end = budget > count - m_Keyed ? count : m_Keyed + budget;
        if (!ComputeKeys(store, end))
            m_Ordered = 0;
        int run = m_Keyed - m_Ordered;
        SortRun(order);
        // Nothing in order yet, or little: no step of its own for the merge.
        if (m_Ordered <= 4 * run)
            MergeRun(order);
    }
    catch (...)
    {
        // Keys stay as they were; the order is only as good as it got.
        m_Ordered = m_Keyed;
        m_RunSorted = false;
    }
    return IsOrdered();
}

void CFilesSorter::SortRun(const Order& order)
{
    if (!m_RunSorted || m_Ordered == 0)
        std::sort(m_Rows.begin() + m_Ordered, m_Rows.begin() + m_Keyed, order);
    m_RunSorted = true;
}

void CFilesSorter::MergeRun(const Order& order)
{
    if (m_Keyed > m_Ordered && m_Ordered > 0)
        std::inplace_merge(m_Rows.begin(), m_Rows.begin() + m_Ordered, m_Rows.begin() + m_Keyed, order);
    m_Ordered = m_Keyed;
    m_RunSorted = false;
}

// The rows in order, read the other way: the folders' block and the files' block each reversed, folders first.
void CFilesSorter::Reverse()
{
    int folders = 0;
    while (folders < m_Ordered && (m_Rows[(size_t)folders].Ref & kFolderBit))
        ++folders;
    std::reverse(m_Rows.begin(), m_Rows.begin() + folders);
    std::reverse(m_Rows.begin() + folders, m_Rows.begin() + m_Ordered);
}

// Keys rows [m_Keyed, end). Returns false when the ranks of the types changed, so that the rows in
// order are no longer ordered by them.
bool CFilesSorter::ComputeKeys(CFoundItems* store, int end)
{
    CFoundItemsLock hold(store);
    for (; m_Keyed < end; ++m_Keyed)
    {
        try
        {
            if (!KeyRow(m_Rows[(size_t)m_Keyed], store))
                break;
        }
        catch (...)
        {
            break;
        }
    }
    // A row that could not be keyed (no memory) is dropped rather than left unordered for ever.
    if (m_Keyed < end)
        m_Rows.erase(m_Rows.begin() + m_Keyed);
    if (m_KeyColumn != ColumnType || !m_TypesChanged)
        return true;
    RankTypes();
    for (int i = 0; i < m_Keyed; ++i)
        m_Rows[(size_t)i].Key = m_TypeRanks[m_Rows[(size_t)i].Ref & kRefMask];
    return false;
}

bool CFilesSorter::KeyRow(Row& row, CFoundItems* store)
{
    const CFoundItem* item = row.Item;
    if (!item)
    {
        row.Key = 0;
        row.Ref = m_KeyColumn == ColumnType ? kFolderType : kNoRest;
        return true;
    }
    bool folder = (item->Flags & FIF_FOLDER) != 0;
    bool volume = (item->Flags & FIF_VOLUME) != 0;
    const wchar_t* name = volume ? ((CVolume*)item)->GetDisplayName() : item->Name;
    row.Ref = folder ? kFolderBit : 0;
    switch (m_KeyColumn)
    {
    case ColumnSize:
        row.Key = OrderedBits(item->Size);
        break;
    case ColumnDate:
        row.Key = OrderedBits(FileTimeValue(item->CreationTime));
        break;
    case ColumnType:
    {
        uint32_t index = volume ? TypeIndex(nullptr, 0, false) : TypeIndex(name, item->Attributes, folder);
        row.Ref |= index;
        row.Key = m_TypeRanks[index];
        break;
    }
    case ColumnFolder:
    {
        std::wstring path;
        if ((item->Flags & FIF_OWN_NAME) && store)
            path = store->GetFolderPath(item);
        KeyText(row, path.c_str());
        break;
    }
    default:
        KeyText(row, name);
        break;
    }
    return true;
}

// The text's sort key: its first 12 bytes in Key and Key2 (big-endian, so that numbers compare as the
// bytes do), the rest in the pool.
void CFilesSorter::KeyText(Row& row, const wchar_t* text)
{
    uint8_t key[kMaxTextKey];
    int length = ::LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, text ? text : L"", -1,
                                (LPWSTR)key, kMaxTextKey);
    if (length <= 0)
        length = 0;
    uint64_t head = 0;
    for (int i = 0; i < 8; ++i)
        head = (head << 8) | (i < length ? key[i] : 0);
    uint32_t next = 0;
    for (int i = 8; i < 12; ++i)
        next = (next << 8) | (i < length ? key[i] : 0);
    row.Key = head;
    row.Key2 = next;
    if (length <= 12)
    {
        row.Ref |= kNoRest;
        return;
    }
    size_t offset = m_Pool.size();
    int rest = length - 12;
    m_Pool.push_back((uint8_t)(rest & 0xFF));
    m_Pool.push_back((uint8_t)(rest >> 8));
    m_Pool.insert(m_Pool.end(), key + 12, key + length);
    row.Ref |= (uint32_t)offset;
}

int CFilesSorter::CompareKeys(const Row& a, const Row& b) const
{
    if (a.Key != b.Key)
        return a.Key < b.Key ? -1 : 1;
    bool text = m_KeyColumn == ColumnName || m_KeyColumn == ColumnFolder;
    if (!text)
        return 0;
    if (a.Key2 != b.Key2)
        return a.Key2 < b.Key2 ? -1 : 1;
    uint32_t ra = a.Ref & kRefMask, rb = b.Ref & kRefMask;
    int la = ra == kNoRest ? 0 : m_Pool[ra] | (m_Pool[ra + 1] << 8);
    int lb = rb == kNoRest ? 0 : m_Pool[rb] | (m_Pool[rb + 1] << 8);
    int shorter = la < lb ? la : lb;
    int c = shorter ? memcmp(&m_Pool[ra + 2], &m_Pool[rb + 2], (size_t)shorter) : 0;
    if (c)
        return c < 0 ? -1 : 1;
    return la == lb ? 0 : (la < lb ? -1 : 1);
}

const wchar_t* CFilesSorter::TypeName(const wchar_t* name, uint16_t attributes, bool folder)
{
    return m_Types[TypeIndex(name, attributes, folder)].c_str();
}

uint32_t CFilesSorter::TypeIndex(const wchar_t* name, uint16_t attributes, bool folder)
{
    if (folder)
        return kFolderType;
    // The shell names a type by the extension (as written: where it knows no type it makes one of it) and the
    // directory bit alone. Rows are keyed by the million, so a short extension is looked up packed in a
    // number, without making a string.
    const wchar_t* extension = L"";
    if (name && name[0])
    {
        const wchar_t* dot = wcsrchr(name, L'.');
        if (dot && !wcschr(dot, L'\\') && !wcschr(dot, L'/'))
            extension = dot;
    }
    size_t length = wcslen(extension);
    bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    uint64_t packed = 0;
    bool shortAscii = length <= 7;
    for (size_t i = 0; shortAscii && i < length; ++i)
    {
        wchar_t c = extension[i];
        if (c == 0 || c > 0x7F)
            shortAscii = false;
        else
            packed = (packed << 8) | (uint64_t)c;
    }
    if (!name || !name[0])
        packed = 0xFF;  // no name at all: no type
    else if (shortAscii)
        packed = (packed << 8) | (directory ? 2u : 1u);
    if (shortAscii || !name || !name[0])
    {
        std::map<uint64_t, uint32_t>::const_iterator found = m_TypeByShortExtension.find(packed);
        if (found != m_TypeByShortExtension.end())
            return found->second;
        uint32_t index = AddType(name && name[0] ? extension : nullptr, length, attributes);
        m_TypeByShortExtension[packed] = index;
        return index;
    }
    std::wstring key(extension, length);
    key += directory ? L"|d" : L"|f";
    std::map<std::wstring, uint32_t>::const_iterator found = m_TypeByExtension.find(key);
    if (found != m_TypeByExtension.end())
        return found->second;
    uint32_t index = AddType(extension, length, attributes);
    m_TypeByExtension[key] = index;
    return index;
}

// A type text not met before: the shell's name for the extension (none without a name).
uint32_t CFilesSorter::AddType(const wchar_t* extension, size_t length, uint16_t attributes)
{
    std::wstring text;
    if (extension)
    {
        std::wstring probe = L"a" + std::wstring(extension, length);
        SHFILEINFOW info;
        memset(&info, 0, sizeof(info));
        if (::SHGetFileInfoW(probe.c_str(), attributes, &info, sizeof(info), SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES))
        {
            info.szTypeName[(sizeof(info.szTypeName) / sizeof(wchar_t)) - 1] = 0;
            text = info.szTypeName;
        }
    }
    uint32_t index = (uint32_t)m_Types.size();
    m_Types.push_back(text);
    m_TypeRanks.push_back(0);
    m_TypesChanged = true;
    return index;
}

// Ranks of the type texts in lstrcmpiW order; texts that compare equal share a rank.
void CFilesSorter::RankTypes()
{
    std::vector<uint32_t> order(m_Types.size());
    std::iota(order.begin(), order.end(), 0u);
    const std::vector<std::wstring>& types = m_Types;
    std::sort(order.begin(), order.end(),
              [&types](uint32_t a, uint32_t b) { return ::lstrcmpiW(types[a].c_str(), types[b].c_str()) < 0; });
    m_TypeRanks.assign(m_Types.size(), 0);
    uint32_t rank = 0;
    for (size_t i = 0; i < order.size(); ++i)
    {
        if (i > 0 && ::lstrcmpiW(types[order[i - 1]].c_str(), types[order[i]].c_str()) != 0)
            ++rank;
        m_TypeRanks[order[i]] = rank;
    }
    m_TypesChanged = false;
}
