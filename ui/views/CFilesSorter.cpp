// The found-files list's rows: keys made once per row, sorting and merging by them, type names by extension.
#include "ui/views/CFilesSorter.h"

#include "engine/base/CLanguages.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFoundItems.h"

#include <shellapi.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <new>
#include <numeric>

DWORD_PTR(WINAPI* g_pfnSorterGetFileInfoW)(LPCWSTR, DWORD, SHFILEINFOW*, UINT, UINT) = ::SHGetFileInfoW;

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

// The type texts met, by extension, and their ranks: shared by the list's thread (the Type column's text, keys of
// rows added) and a sort on its own thread, so every use is under the table's lock. Texts are kept in a deque: a
// text handed out stays where it is however many come after it.
class CFilesSorter::CTypeTable
{
public:
    CTypeTable() : m_Changed(false)
    {
        ::InitializeCriticalSection(&m_Lock);
        m_Types.push_back(GetBuiltInString(57118));
        m_Ranks.push_back(0);
    }
    ~CTypeTable() { ::DeleteCriticalSection(&m_Lock); }
    CTypeTable(const CTypeTable&) = delete;
    CTypeTable& operator=(const CTypeTable&) = delete;

    void Lock() { ::EnterCriticalSection(&m_Lock); }
    void Unlock() { ::LeaveCriticalSection(&m_Lock); }
    // These four take the lock themselves; the caller holds none (the shell is asked outside it, so that a slow
    // first question on one thread never holds the other).
    uint32_t Index(const wchar_t* name, uint16_t attributes, bool folder);
    const wchar_t* Text(uint32_t index);
    uint32_t RankOf(uint32_t index);
    // Under the lock from here on.
    uint32_t Rank(uint32_t index) const { return m_Ranks[index]; }
    bool Changed() const { return m_Changed; }
    void RankTypes();
    size_t MemoryBytes() const
    {
        size_t bytes = m_Ranks.capacity() * sizeof(uint32_t);
        for (size_t i = 0; i < m_Types.size(); ++i)
            bytes += (m_Types[i].capacity() + 1) * sizeof(wchar_t);
        return bytes;
    }

private:
    // The index of a key met before (under the lock), or -1.
    int64_t Find(uint64_t packed, const std::wstring* key) const;
    // A text the shell gave, added under the key (under the lock).
    uint32_t Add(uint64_t packed, const std::wstring* key, const std::wstring& text);
public:
    static std::wstring ShellTypeName(const wchar_t* extension, size_t length, uint16_t attributes);

private:

    CRITICAL_SECTION m_Lock;
    std::deque<std::wstring> m_Types;        // type texts by index; 0 is "Folder"
    std::vector<uint32_t> m_Ranks;           // rank of each type text in lstrcmpiW order
    std::map<uint64_t, uint32_t> m_ByShortExtension;   // extensions of up to 7 ASCII characters, packed
    std::map<std::wstring, uint32_t> m_ByExtension;    // the others
    bool m_Changed;                          // texts came since the last RankTypes
};

// What the Type column's key needs of a record, copied: whether it is a folder or a volume, its attributes and its
// name's extension (as "a" and the extension, which names the same type; empty: the record has no name).
struct CFilesSorter::CTypeOf
{
    bool Folder = false;
    bool Volume = false;
    uint16_t Attributes = 0;
    std::wstring Name;

    static CTypeOf Of(const CFoundItem* item)
    {
        CTypeOf type;
        if (!item)
        {
            type.Folder = true;
            return type;
        }
        type.Folder = (item->Flags & FIF_FOLDER) != 0;
        type.Volume = (item->Flags & FIF_VOLUME) != 0;
        type.Attributes = item->Attributes;
        if (!type.Folder && !type.Volume && item->Name && item->Name[0])
        {
            const wchar_t* dot = wcsrchr(item->Name, L'.');
            type.Name = L"a";
            if (dot && !wcschr(dot, L'\\') && !wcschr(dot, L'/'))
                type.Name += dot;
        }
        return type;
    }
};

// Makes the keys of one column into rows and the pool of text-key rests they point into.
struct CFilesSorter::CKeyer
{
    // The Type column's key from the record's copied fields (no store lock needed).
    void KeyType(Row& row, const CTypeOf& type) const
    {
        uint32_t index = type.Volume ? Types->Index(nullptr, 0, false)
                                     : Types->Index(type.Name.c_str(), type.Attributes, type.Folder);
        row.Ref = (type.Folder && row.Item ? kFolderBit : 0) | index;
        row.Key = Types->RankOf(index);
    }

    int Column;
    std::vector<uint8_t>* Pool;
    CTypeTable* Types;

    void KeyRow(Row& row, CFoundItems* store) const;
    void KeyText(Row& row, const wchar_t* text) const;
};

// The order of keyed rows: folders first in both directions, then the keys of the column.
struct CFilesSorter::Order
{
    int Column;
    const std::vector<uint8_t>* Pool;
    bool Up;
    bool operator()(const Row& a, const Row& b) const
    {
        uint32_t fa = a.Ref & kFolderBit, fb = b.Ref & kFolderBit;
        if (fa != fb)
            return fa > fb;
        int c = Compare(a, b);
        return Up ? c < 0 : c > 0;
    }
    int Compare(const Row& a, const Row& b) const
    {
        if (a.Key != b.Key)
            return a.Key < b.Key ? -1 : 1;
        if (Column != ColumnName && Column != ColumnFolder)
            return 0;
        if (a.Key2 != b.Key2)
            return a.Key2 < b.Key2 ? -1 : 1;
        const std::vector<uint8_t>& pool = *Pool;
        uint32_t ra = a.Ref & kRefMask, rb = b.Ref & kRefMask;
        int la = ra == kNoRest ? 0 : pool[ra] | (pool[ra + 1] << 8);
        int lb = rb == kNoRest ? 0 : pool[rb] | (pool[rb + 1] << 8);
        int shorter = la < lb ? la : lb;
        int c = shorter ? memcmp(&pool[ra + 2], &pool[rb + 2], (size_t)shorter) : 0;
        if (c)
            return c < 0 ? -1 : 1;
        return la == lb ? 0 : (la < lb ? -1 : 1);
    }
};

// A sort on its own thread: a copy of the rows, keyed and sorted there. The thread reads the store only under
// Busy and the store's lock, and stops at its next chunk once let go; a let-go job's order is never taken in.
struct CFilesSorter::CJob
{
    std::vector<Row> Rows;
    std::vector<uint8_t> Pool;
    int Column = 0;
    int Descending = 0;
    CFoundItems* Store = nullptr;
    CVolumeUseHold VolumeUse;   // the store's volume, until the thread no longer reads it
    uint64_t Generation = 0;
    std::shared_ptr<CTypeTable> Types;
    HWND Window = nullptr;
    UINT Message = 0;
    std::mutex Busy;
    std::atomic<bool> LetGo{false};
    std::atomic<bool> Done{false};
    bool Failed = false;   // the store was emptied under it (its items are gone)
};

CFilesSorter::CFilesSorter()
    : FoldersFirst(1), Descending(0), m_Ordered(0), m_Keyed(0), m_KeyColumn(-1), m_OrderedDescending(0),
      m_RunSorted(false), m_Types(std::make_shared<CTypeTable>())
{
}

CFilesSorter::~CFilesSorter()
{
    CancelJob();
}

CFoundItem* CFilesSorter::GetAt(int row) const
{
    if (row < 0 || row >= (int)m_Rows.size())
        return nullptr;
    return m_Rows[(size_t)row].Item;
}

void CFilesSorter::RemoveAll()
{
    CancelJob();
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
    m_Types->Lock();
    size_t types = m_Types->MemoryBytes();
    m_Types->Unlock();
    return m_Rows.capacity() * sizeof(Row) + m_Pool.capacity() + types;
}

bool CFilesSorter::Sort(int column, int descending, CFoundItems* store, int budget)
{
    if (column < 0 || column >= ColumnCount)
        column = ColumnName;
    if (m_Job)
    {
        // Everything at once: the thread's order is not waited for.
        if (budget >= 0)
            return false;
        CancelJob();
    }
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
    Order order = {column, &m_Pool, Ascending(column, Descending)};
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

bool CFilesSorter::SortInBackground(int column, int descending, CFoundItems* store, HWND window, UINT message,
                                    CVolume* volume)
{
    if (column < 0 || column >= ColumnCount)
        column = ColumnName;
    CancelJob();
    int count = (int)m_Rows.size();
    // Keys to make for only a few rows (the column's keys are there): a reverse and a merge here cost little.
    int toKey = column == m_KeyColumn ? count - m_Keyed : count;
    if (toKey < BackgroundRows || !window)
        return false;
    std::shared_ptr<CJob> job;
    std::shared_ptr<CJob>* start = nullptr;
    try
    {
        job = std::make_shared<CJob>();
        job->Rows = m_Rows;
        start = new std::shared_ptr<CJob>(job);
    }
    catch (...)
    {
        return false;
    }
    job->Column = column;
    job->Descending = descending ? 1 : 0;
    job->Store = store;
    job->VolumeUse.Set(volume);
    job->Types = m_Types;
    job->Window = window;
    job->Message = message;
    if (store)
    {
        CFoundItemsLock hold(store);
        job->Generation = store->GetChangeGeneration();
    }
    HANDLE thread = ::CreateThread(nullptr, 0, JobThread, start, 0, nullptr);
    if (!thread)
    {
        job->VolumeUse.Release();
        delete start;
        return false;
    }
    ::CloseHandle(thread);
    m_Job = job;
    return true;
}

DWORD WINAPI CFilesSorter::JobThread(LPVOID parameter)
{
    std::shared_ptr<CJob> job = *(std::shared_ptr<CJob>*)parameter;
    delete (std::shared_ptr<CJob>*)parameter;
    try
    {
        CKeyer keyer = {job->Column, &job->Pool, job->Types.get()};
        // The shell's first answer on a thread is slow (it sets itself up there): asked here, before the store's
        // lock is taken, it never holds the window that waits for that lock to paint.
        if (job->Column == ColumnType)
            CTypeTable::ShellTypeName(L".txt", 4, 0);
        size_t count = job->Rows.size();
        std::vector<CTypeOf> types;
        for (size_t first = 0; first < count && !job->LetGo; first += RowsPerHold)
        {
            std::unique_lock<std::mutex> busy(job->Busy);
            if (job->LetGo)
                break;
            size_t end = count - first > (size_t)RowsPerHold ? first + RowsPerHold : count;
            bool byType = job->Column == ColumnType;
            {
                CFoundItemsLock hold(job->Store);
                if (job->Store && (job->Store->GetChangesSince(job->Generation, nullptr) & FIC_RESET))
                {
                    job->Failed = true;
                    break;
                }
                // A type not met before is the shell's question, which may take long: what it needs of each record
                // is copied under the store's lock, and asked once the lock is let go.
                types.clear();
                for (size_t i = first; i < end; ++i)
                {
                    if (byType)
                        types.push_back(CTypeOf::Of(job->Rows[i].Item));
                    else
                        keyer.KeyRow(job->Rows[i], job->Store);
                }
            }
            // The copies need neither the store nor a wait of a Cancel for them.
            busy.unlock();
            for (size_t i = first; byType && i < end; ++i)
                keyer.KeyType(job->Rows[i], types[i - first]);
        }
        if (!job->Failed && !job->LetGo)
        {
            if (job->Column == ColumnType)
            {
                // The ranks of every type met so far, also those the list's thread met meanwhile.
                CTypeTable& types = *job->Types;
                types.Lock();
                if (types.Changed())
                    types.RankTypes();
                for (Row& row : job->Rows)
                    row.Key = types.Rank(row.Ref & kRefMask);
                types.Unlock();
            }
            Order order = {job->Column, &job->Pool, Ascending(job->Column, job->Descending)};
            std::sort(job->Rows.begin(), job->Rows.end(), order);
        }
    }
    catch (...)
    {
        job->Failed = true;
    }
    // The store is read no more (the rest is the job's own copy).
    job->VolumeUse.Release();
    job->Done = true;
    if (!job->LetGo)
        ::PostMessageW(job->Window, job->Message, 0, 0);
    return 0;
}

void CFilesSorter::CancelJob()
{
    if (!m_Job)
        return;
    std::shared_ptr<CJob> job;
    job.swap(m_Job);
    job->LetGo = true;
    // The thread may be reading the store: the store may go once the caller returns, so the chunk in hand ends
    // first (a few thousand rows). The rest of its work touches only its own copy.
    std::lock_guard<std::mutex> busy(job->Busy);
}

bool CFilesSorter::TakeBackgroundSort()
{
    if (!m_Job || !m_Job->Done)
        return false;
    std::shared_ptr<CJob> job;
    job.swap(m_Job);
    if (job->Failed)
        return false;
    size_t sorted = job->Rows.size();
    if (sorted > m_Rows.size())
        return false;
    try
    {
        // The rows added since the thread took its copy follow, to be keyed and merged in.
        job->Rows.insert(job->Rows.end(), m_Rows.begin() + (std::ptrdiff_t)sorted, m_Rows.end());
    }
    catch (...)
    {
        return false;
    }
    m_Rows.swap(job->Rows);
    m_Pool.swap(job->Pool);
    m_KeyColumn = job->Column;
    Descending = job->Descending;
    m_OrderedDescending = job->Descending;
    m_Keyed = (int)sorted;
    m_Ordered = (int)sorted;
    m_RunSorted = false;
    return true;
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
    CKeyer keyer = {m_KeyColumn, &m_Pool, m_Types.get()};
    if (m_KeyColumn == ColumnType)
    {
        // A type not met before is the shell's question, which may take long: what it needs of each record is
        // copied under the store's lock and asked once the lock is let go, so that neither the analysis threads
        // nor a paint wait for the shell.
        std::vector<CTypeOf> types;
        {
            CFoundItemsLock hold(store);
            try
            {
                types.reserve((size_t)(end - m_Keyed));
                for (int i = m_Keyed; i < end; ++i)
                    types.push_back(CTypeOf::Of(m_Rows[(size_t)i].Item));
            }
            catch (...)
            {
                // The rows copied are keyed; the next is dropped below.
            }
        }
        for (size_t i = 0; i < types.size(); ++i, ++m_Keyed)
        {
            try
            {
                keyer.KeyType(m_Rows[(size_t)m_Keyed], types[i]);
            }
            catch (...)
            {
                break;
            }
        }
    }
    else
    {
        CFoundItemsLock hold(store);
        for (; m_Keyed < end; ++m_Keyed)
        {
            try
            {
                keyer.KeyRow(m_Rows[(size_t)m_Keyed], store);
            }
            catch (...)
            {
                break;
            }
        }
    }
    // A row that could not be keyed (no memory) is dropped rather than left unordered for ever.
    if (m_Keyed < end)
        m_Rows.erase(m_Rows.begin() + m_Keyed);
    if (m_KeyColumn != ColumnType)
        return true;
    CTypeTable& types = *m_Types;
    types.Lock();
    bool changed = types.Changed();
    if (changed)
    {
        types.RankTypes();
        for (int i = 0; i < m_Keyed; ++i)
            m_Rows[(size_t)i].Key = types.Rank(m_Rows[(size_t)i].Ref & kRefMask);
    }
    types.Unlock();
    return !changed;
}

void CFilesSorter::CKeyer::KeyRow(Row& row, CFoundItems* store) const
{
    const CFoundItem* item = row.Item;
    if (!item)
    {
        row.Key = 0;
        row.Ref = Column == ColumnType ? kFolderType : kNoRest;
        return;
    }
    bool folder = (item->Flags & FIF_FOLDER) != 0;
    bool volume = (item->Flags & FIF_VOLUME) != 0;
    const wchar_t* name = volume ? ((CVolume*)item)->GetDisplayName() : item->Name;
    row.Ref = folder ? kFolderBit : 0;
    switch (Column)
    {
    case ColumnSize:
        row.Key = OrderedBits(item->Size);
        break;
    case ColumnDate:
        row.Key = OrderedBits(FileTimeValue(item->CreationTime));
        break;
    case ColumnType:
    {
        uint32_t index = volume ? Types->Index(nullptr, 0, false) : Types->Index(name, item->Attributes, folder);
        row.Key = Types->RankOf(index);
        row.Ref |= index;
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
}

// The text's sort key: its first 12 bytes in Key and Key2 (big-endian, so that numbers compare as the
// bytes do), the rest in the pool.
void CFilesSorter::CKeyer::KeyText(Row& row, const wchar_t* text) const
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
    std::vector<uint8_t>& pool = *Pool;
    size_t offset = pool.size();
    int rest = length - 12;
    pool.push_back((uint8_t)(rest & 0xFF));
    pool.push_back((uint8_t)(rest >> 8));
    pool.insert(pool.end(), key + 12, key + length);
    row.Ref |= (uint32_t)offset;
}

const wchar_t* CFilesSorter::TypeName(const wchar_t* name, uint16_t attributes, bool folder)
{
    return m_Types->Text(m_Types->Index(name, attributes, folder));
}

const wchar_t* CFilesSorter::CTypeTable::Text(uint32_t index)
{
    Lock();
    const wchar_t* text = index < m_Types.size() ? m_Types[index].c_str() : L"";
    Unlock();
    return text;
}

uint32_t CFilesSorter::CTypeTable::RankOf(uint32_t index)
{
    Lock();
    uint32_t rank = index < m_Ranks.size() ? m_Ranks[index] : 0;
    Unlock();
    return rank;
}

uint32_t CFilesSorter::CTypeTable::Index(const wchar_t* name, uint16_t attributes, bool folder)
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
    bool packedKey = shortAscii || !name || !name[0];
    std::wstring key;
    if (!packedKey)
    {
        key.assign(extension, length);
        key += directory ? L"|d" : L"|f";
    }
    const std::wstring* byText = packedKey ? nullptr : &key;
    Lock();
    int64_t found = Find(packed, byText);
    Unlock();
    if (found >= 0)
        return (uint32_t)found;
    std::wstring text = name && name[0] ? ShellTypeName(extension, length, attributes) : std::wstring();
    Lock();
    // Another thread may have asked for the same meanwhile: one index per key.
    found = Find(packed, byText);
    uint32_t index = found >= 0 ? (uint32_t)found : Add(packed, byText, text);
    Unlock();
    return index;
}

int64_t CFilesSorter::CTypeTable::Find(uint64_t packed, const std::wstring* key) const
{
    if (!key)
    {
        std::map<uint64_t, uint32_t>::const_iterator found = m_ByShortExtension.find(packed);
        return found != m_ByShortExtension.end() ? (int64_t)found->second : -1;
    }
    std::map<std::wstring, uint32_t>::const_iterator found = m_ByExtension.find(*key);
    return found != m_ByExtension.end() ? (int64_t)found->second : -1;
}

uint32_t CFilesSorter::CTypeTable::Add(uint64_t packed, const std::wstring* key, const std::wstring& text)
{
    uint32_t index = (uint32_t)m_Types.size();
    m_Types.push_back(text);
    m_Ranks.push_back(0);
    m_Changed = true;
    if (key)
        m_ByExtension[*key] = index;
    else
        m_ByShortExtension[packed] = index;
    return index;
}

// The shell's name for a type not met before.
std::wstring CFilesSorter::CTypeTable::ShellTypeName(const wchar_t* extension, size_t length, uint16_t attributes)
{
    std::wstring probe = L"a" + std::wstring(extension, length);
    SHFILEINFOW info;
    memset(&info, 0, sizeof(info));
    if (!g_pfnSorterGetFileInfoW(probe.c_str(), attributes, &info, sizeof(info),
                                 SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES))
        return std::wstring();
    info.szTypeName[(sizeof(info.szTypeName) / sizeof(wchar_t)) - 1] = 0;
    return info.szTypeName;
}

// Ranks of the type texts in lstrcmpiW order; texts that compare equal share a rank.
void CFilesSorter::CTypeTable::RankTypes()
{
    std::vector<uint32_t> order(m_Types.size());
    std::iota(order.begin(), order.end(), 0u);
    const std::deque<std::wstring>& types = m_Types;
    std::sort(order.begin(), order.end(),
              [&types](uint32_t a, uint32_t b) { return ::lstrcmpiW(types[a].c_str(), types[b].c_str()) < 0; });
    m_Ranks.assign(m_Types.size(), 0);
    uint32_t rank = 0;
    for (size_t i = 0; i < order.size(); ++i)
    {
        if (i > 0 && ::lstrcmpiW(types[order[i - 1]].c_str(), types[order[i]].c_str()) != 0)
            ++rank;
        m_Ranks[order[i]] = rank;
    }
    m_Changed = false;
}
