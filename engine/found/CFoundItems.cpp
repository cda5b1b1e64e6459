// Found-items store: construction, indexes, finds, copies for the views, and release.
#include "engine/found/CFoundItems.h"

#include <string.h>
#include <wchar.h>

#include <new>

#include "engine/base/Messages.h"

CFoundItems::CFoundItems(CVolume* volume)
    : ById(std::less<int64_t>(), CPoolAllocator<CFoundItemMap::value_type>(&m_pool)),
      ByParent(std::less<int64_t>(), CPoolAllocator<CFoundItemMap::value_type>(&m_pool)),
      ByOffset(std::less<int64_t>(), CPoolAllocator<CFoundItemMap::value_type>(&m_pool)),
      LostFragmentsRoot(0), LostFilesRoot(0), Root(0), Volume(volume), OffsetIndexActive(0),
      Formats(GetSignatureFormats()), NotificationsPerSecond(2000), m_sink(0), m_sinkContext(0),
      m_notifyWindowStart(0), m_notifiedInWindow(0), m_droppedNotifications(0), m_generation(0), m_recordHolds(0)
{
    memset(m_kindGeneration, 0, sizeof(m_kindGeneration));
    InitializeCriticalSection(&m_lock);
    if (volume)
        MakeRoots();
}

CFoundItems::~CFoundItems()
{
    try
    {
        RemoveAll();
        m_recordHolds = 0;
        FreeRetired();
    }
    catch (...)
    {
    }
    CFoundItem::Free(Root);
    CFoundItem::Free(LostFragmentsRoot);
    CFoundItem::Free(LostFilesRoot);
    DeleteCriticalSection(&m_lock);
}

static CFoundItem* MakeRoot(int64_t id, int64_t parentId, uint16_t flags, const wchar_t* name)
{
    CFoundItem* root = CFoundItem::Alloc();
    if (root)
    {
        root->Id = id;
        root->ParentId = parentId;
        root->Flags = flags;
        root->InitName(name);
    }
    return root;
}

void CFoundItems::MakeRoots()
{
    int64_t volumeId = FoundItemsVolumeId(Volume);
    const uint16_t lostFlags = FIF_DELETED | FIF_FOLDER | FIF_CONTAINS_DELETED;
    Root = MakeRoot(ITEM_ID_FILESYSTEM, volumeId, FIF_FOLDER, L"Filesystem");
    LostFragmentsRoot = MakeRoot(ITEM_ID_LOST_FRAGMENTS, volumeId, lostFlags,
                                 FoundItemsText(4301, L"Filesystem (lost fragments)"));
    LostFilesRoot = MakeRoot(ITEM_ID_LOST_FILES, volumeId, lostFlags, FoundItemsText(5200, L"Lost files"));
}

void CFoundItems::SetSink(FoundItemsSink sink, void* context)
{
    CFoundItemsLock lock(this);
    m_sink = sink;
    m_sinkContext = context;
}

uint32_t CFoundItems::GetDroppedNotifications()
{
    CFoundItemsLock lock(this);
    return m_droppedNotifications;
}

void CFoundItems::NoteChange(uint32_t kind)
{
    ++m_generation;
    for (int bit = 0; bit < 8; ++bit)
    {
        if (kind & (1u << bit))
            m_kindGeneration[bit] = m_generation;
    }
}

uint64_t CFoundItems::GetChangeGeneration()
{
    CFoundItemsLock lock(this);
    return m_generation;
}

uint32_t CFoundItems::GetChangesSince(uint64_t seen, uint64_t* now)
{
    CFoundItemsLock lock(this);
    uint32_t kinds = 0;
    for (int bit = 0; bit < 8; ++bit)
    {
        if (m_kindGeneration[bit] > seen)
            kinds |= 1u << bit;
    }
    if (now)
        *now = m_generation;
    return kinds;
}

void CFoundItems::Post(CFoundItem* item, int code)
{
    // Recorded before the rate limit: a view that missed the notification still learns of it.
    NoteChange((uint32_t)code);
    if (NotificationsPerSecond)
    {
        DWORD now = GetTickCount();
        if (m_notifiedInWindow == 0 || now - m_notifyWindowStart >= 1000)
        {
            m_notifyWindowStart = now;
            m_notifiedInWindow = 0;
        }
        if (m_notifiedInWindow >= NotificationsPerSecond)
        {
            ++m_droppedNotifications;
            return;
        }
        ++m_notifiedInWindow;
    }
    if (m_sink)
    {
        m_sink(m_sinkContext, item, code);
        return;
    }
    HWND window = FoundItemsMainWindow();
    if (window && !PostMessageW(window, WM_FOUND_ITEM_CHANGED, (WPARAM)item, (LPARAM)code))
        ++m_droppedNotifications;
}

// Roots, volume nodes, placeholders and group folders sit at offset 0 without holding the bytes
// there; in the offset index they would hide a real file found at byte 0 and cut sizes wrongly.
bool CFoundItems::HoldsData(const CFoundItem* record) const
{
    if (!record || record == Root || record == LostFragmentsRoot || record == LostFilesRoot)
        return false;
    if (record->Flags & (FIF_VOLUME | FIF_LOST_FOLDER))
        return false;
    if ((record->Flags & FIF_FOLDER) && record->ParentId == ITEM_ID_LOST_FILES)
        return false;
    return record->StartOffset >= 0;
}

// A record inserted under a key already present goes before the records there, so the first one
// found for a key is the one inserted last.
CFoundItemMap::iterator CFoundItems::InsertFirst(CFoundItemMap& map, int64_t key, CFoundItem* record)
{
    return map.insert(map.lower_bound(key), CFoundItemMap::value_type(key, record));
}

void CFoundItems::InsertByOffset(CFoundItem* record, bool sizeRule)
{
    int64_t offset = record->StartOffset;
    CFoundItemMap::iterator it = InsertFirst(ByOffset, offset, record);
    if (!sizeRule)
        return;
    // The next item is the first one that starts past this one: an item at the same offset would
    // give a size of 0, and a find of size 0 is never recovered.
    if (record->Flags & FIF_SIZE_BY_NEXT)
    {
        CFoundItemMap::iterator next = ByOffset.upper_bound(offset);
        if (next != ByOffset.end())
            record->Size = next->first - offset;
    }
    if (it != ByOffset.begin())
    {
        CFoundItemMap::iterator previous = it;
        --previous;
        CFoundItem* before = previous->second;
        if ((before->Flags & FIF_SIZE_BY_NEXT) && before->Size != offset - previous->first)
        {
            before->Size = offset - previous->first;
            NoteChange(FIC_SIZES_CHANGED);
        }
    }
}

void CFoundItems::IndexRecord(CFoundItem* record, int alsoToArray)
{
    InsertFirst(ById, record->Id, record);
    InsertFirst(ByParent, record->ParentId, record);
    if (OffsetIndexActive && HoldsData(record))
        InsertByOffset(record, true);
    if (alsoToArray)
        Items.Add(record);
}

int CFoundItems::Add(CFoundItem* record, int alsoToArray)
{
    if (!record)
        return 0;
    CFoundItemsLock lock(this);
    try
    {
        // The views add the lost-fragments root at every refill and volume nodes come back after a
        // volume-list refresh: a record already indexed is not indexed twice.
        bool builtIn = record == Root || record == LostFragmentsRoot || record == LostFilesRoot ||
                       (record->Flags & FIF_VOLUME);
        if (builtIn)
        {
            std::pair<CFoundItemMap::iterator, CFoundItemMap::iterator> range = ById.equal_range(record->Id);
            for (CFoundItemMap::iterator it = range.first; it != range.second; ++it)
            {
                if (it->second == record)
                    return 1;
            }
        }
        IndexRecord(record, alsoToArray);
        return 1;
    }
    catch (...)
    {
        return 0;
    }
}

int CFoundItems::ActivateOffsetIndex()
{
    CFoundItemsLock lock(this);
    // Built once: a second build would put every record in twice.
    if (OffsetIndexActive)
        return 1;
    OffsetIndexActive = 1;
    try
    {
        for (CFoundItemMap::iterator it = ById.begin(); it != ById.end(); ++it)
        {
            if (HoldsData(it->second))
                InsertByOffset(it->second, false);
        }
    }
    catch (...)
    {
    }
    return 1;
}

void CFoundItems::EraseEntry(CFoundItemMap& map, int64_t key, const CFoundItem* record)
{
    std::pair<CFoundItemMap::iterator, CFoundItemMap::iterator> range = map.equal_range(key);
    for (CFoundItemMap::iterator it = range.first; it != range.second; ++it)
    {
        if (it->second == record)
        {
            map.erase(it);
            return;
        }
    }
}

CFoundItem* CFoundItems::FindInMap(CFoundItemMap& map, int64_t key, int* cookie)
{
    CFoundItemsLock lock(this);
    try
    {
        CFoundItemMap::iterator it = map.lower_bound(key);
        if (!cookie)
            return (it != map.end() && it->first == key) ? it->second : 0;
        if (*cookie < -1)
            return 0;
        int wanted = *cookie + 1;
        for (int i = 0; i < wanted && it != map.end() && it->first == key; ++i)
            ++it;
        if (it == map.end() || it->first != key)
            return 0;
        *cookie = wanted;
        return it->second;
    }
    catch (...)
    {
        return 0;
    }
}

CFoundItem* CFoundItems::FindById(int64_t id, int* cookie)
{
    return FindInMap(ById, id, cookie);
}

CFoundItem* CFoundItems::FindChild(int64_t parentId, int* cookie)
{
    return FindInMap(ByParent, parentId, cookie);
}

int CFoundItems::GetChildren(int64_t parentId, CFoundItemArray& out)
{
    CFoundItemsLock lock(this);
    int added = 0;
    try
    {
        std::pair<CFoundItemMap::iterator, CFoundItemMap::iterator> range = ByParent.equal_range(parentId);
        for (CFoundItemMap::iterator it = range.first; it != range.second; ++it)
        {
            if (!out.Add(it->second))
                break;
            ++added;
        }
    }
    catch (...)
    {
    }
    return added;
}

int CFoundItems::GetItems(CFoundItemArray& out)
{
    CFoundItemsLock lock(this);
    int count = Items.GetCount();
    out.Reserve(out.GetCount() + count);
    int added = 0;
    for (int i = 0; i < count; ++i)
    {
        if (!out.Add(Items.GetAt(i)))
            break;
        ++added;
    }
    return added;
}

CFoundItem* CFoundItems::FindByOffset(int64_t offset)
{
    CFoundItemsLock lock(this);
    CFoundItemMap::iterator it = ByOffset.lower_bound(offset);
    return (it != ByOffset.end() && it->first == offset) ? it->second : 0;
}

CFoundItem* CFoundItems::FindNextByOffset(int64_t offset)
{
    CFoundItemsLock lock(this);
    CFoundItemMap::iterator it = ByOffset.lower_bound(offset);
    if (it == ByOffset.end() || it->first != offset)
        return 0;
    it = ByOffset.upper_bound(offset);
    return it != ByOffset.end() ? it->second : 0;
}

CFoundItem* CFoundItems::FindNextOfSameType(const CFoundItem* record)
{
    if (!record)
        return 0;
    CFoundItemsLock lock(this);
    int64_t offset = record->StartOffset;
    CFoundItemMap::iterator it = ByOffset.lower_bound(offset);
    if (it == ByOffset.end() || it->first != offset)
        return 0;
    for (it = ByOffset.upper_bound(offset); it != ByOffset.end(); ++it)
    {
        if (it->second->FormatId == record->FormatId)
            return it->second;
    }
    return 0;
}

int CFoundItems::GetCount()
{
    CFoundItemsLock lock(this);
    return (int)ById.size();
}

int CFoundItems::GetOwnedCount()
{
    CFoundItemsLock lock(this);
    return (int)m_owned.size();
}

int CFoundItems::CopyItem(const CFoundItem* item, CFoundItem* out, wchar_t* nameBuffer, int nameCapacity)
{
    if (!item || !out)
        return 0;
    CFoundItemsLock lock(this);
    memcpy(out, item, sizeof(CFoundItem));
    if (item->Flags & FIF_VOLUME)
        return 1;
    out->Flags &= (uint16_t)~FIF_NAME_ALLOCATED;
    out->Name = 0;
    if (item->Name && nameBuffer && nameCapacity > 0)
    {
        size_t length = wcsnlen(item->Name, (size_t)nameCapacity - 1);
        memcpy(nameBuffer, item->Name, length * sizeof(wchar_t));
        nameBuffer[length] = 0;
        out->Name = nameBuffer;
    }
    return 1;
}

int CFoundItems::CopyChildren(int64_t parentId, std::vector<CFoundItemSnapshot>& out)
{
    CFoundItemsLock lock(this);
    int copied = 0;
    try
    {
        std::pair<CFoundItemMap::iterator, CFoundItemMap::iterator> range = ByParent.equal_range(parentId);
        for (CFoundItemMap::iterator it = range.first; it != range.second; ++it)
        {
            const CFoundItem* source = it->second;
            out.push_back(CFoundItemSnapshot());
            CFoundItemSnapshot& copy = out.back();
            memcpy(&copy.Item, source, sizeof(CFoundItem));
            copy.Source = it->second;
            if (!(source->Flags & FIF_VOLUME))
            {
                copy.Item.Flags &= (uint16_t)~FIF_NAME_ALLOCATED;
                copy.Item.Name = 0;
                if (source->Name)
                    copy.Name.assign(source->Name, wcsnlen(source->Name, FOUND_ITEM_NAME_MAX));
            }
            ++copied;
        }
        // Names are pointed at only now that the vector has stopped moving its elements (earlier
        // entries included, whose strings may have moved as it grew).
        for (size_t i = 0; i < out.size(); ++i)
        {
            if (!(out[i].Item.Flags & FIF_VOLUME))
                out[i].Item.Name = out[i].Name.empty() ? 0 : &out[i].Name[0];
        }
    }
    catch (...)
    {
    }
    return copied;
}

void CFoundItems::RetireName(wchar_t* name)
{
    if (!name)
        return;
    try
    {
        m_replacedNames.push_back(name);
    }
    catch (...)
    {
        // No room to keep it for the views: a leaked name is better than one freed under them.
    }
}

void CFoundItems::RemoveAll(CVolume* volume)
{
    CFoundItemsLock lock(this);
    if (volume)
        Volume = volume;
    ById.clear();
    ByParent.clear();
    ByOffset.clear();
    Items.RemoveAll();
    NoteChange(FIC_RESET);

    // What the previous RemoveAll kept for the views goes now (unless a job holds records); what
    // this one releases is kept until the next, because the views may still point at it until
    // they refill.
    FreeRetired();
    m_retired.insert(m_retired.end(), m_owned.begin(), m_owned.end());
    m_owned.clear();
    m_retiredNames.insert(m_retiredNames.end(), m_replacedNames.begin(), m_replacedNames.end());
    m_replacedNames.clear();
}

void CFoundItems::HoldRecords()
{
    CFoundItemsLock lock(this);
    ++m_recordHolds;
}

void CFoundItems::ReleaseRecords()
{
    CFoundItemsLock lock(this);
    if (m_recordHolds > 0)
        --m_recordHolds;
}

void CFoundItems::FreeRetired()
{
    CFoundItemsLock lock(this);
    if (m_recordHolds > 0)
        return;
    for (size_t i = 0; i < m_retired.size(); ++i)
        CFoundItem::Free(m_retired[i]);
    m_retired.clear();
    for (size_t i = 0; i < m_retiredNames.size(); ++i)
        CFoundItem::FreeName(m_retiredNames[i]);
    m_retiredNames.clear();
}
