// Found-items store: construction, indexes, finds, copies for the views, and release.
#include "engine/found/CFoundItems.h"

#include <string.h>
#include <wchar.h>

#include <new>

#include "engine/base/Messages.h"

CFoundItems::CFoundItems(CVolume* volume)
    : ById(&m_links), ByParent(&m_links), LostFragmentsRoot(0), LostFilesRoot(0), Root(0), Volume(volume),
      OffsetIndexActive(0), Formats(GetSignatureFormats()), NotificationsPerSecond(2000), m_ownedCount(0), m_sink(0),
      m_sinkContext(0), m_notifyWindowStart(0), m_notifiedInWindow(0), m_droppedNotifications(0), m_generation(0),
      m_recordHolds(0)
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

void CFoundItems::InsertByOffset(CFoundItem* record, bool sizeRule)
{
    int64_t offset = record->StartOffset;
    ByOffset.Insert(record);
    if (!sizeRule)
        return;
    // The next item is the first one that starts past this one: an item at the same offset would
    // give a size of 0, and a find of size 0 is never recovered.
    if (record->Flags & FIF_SIZE_BY_NEXT)
    {
        CFoundItem* next = ByOffset.FirstAfter(offset);
        if (next)
            record->Size = next->StartOffset - offset;
    }
    CFoundItem* before = ByOffset.LastBefore(offset);
    if (before && (before->Flags & FIF_SIZE_BY_NEXT) && before->Size != offset - before->StartOffset)
    {
        before->Size = offset - before->StartOffset;
        NoteChange(FIC_SIZES_CHANGED);
    }
}

// A record inserted under a key already present goes before the records there, so the first one
// found for a key is the one inserted last.
void CFoundItems::IndexRecord(CFoundItem* record)
{
    ById.Insert(record);
    ByParent.Insert(record);
    if (OffsetIndexActive && HoldsData(record))
        InsertByOffset(record, true);
}

void CFoundItems::GrowIdIndex()
{
    if (!ById.StartOver())
        return;
    // Every record again, in the order they came: records with one id keep their order.
    std::vector<CFoundItem*>& items = Items.Vector();
    size_t u = 0;
    for (size_t i = 0; i <= items.size(); ++i)
    {
        for (; u < m_unlisted.size() && m_unlistedAt[u] <= i; ++u)
            ById.Insert(m_unlisted[u]);
        if (i < items.size())
            ById.Insert(items[i]);
    }
}

bool CFoundItems::ListRecord(CFoundItem* record, int alsoToArray)
{
    if (ById.WantsGrowth())
    {
        try
        {
            GrowIdIndex();
        }
        catch (...)
        {
            // Only a volume node's first links take memory, and those it has already.
        }
    }
    if (alsoToArray)
        return Items.Add(record) != 0;
    try
    {
        m_unlistedAt.reserve(m_unlistedAt.size() + 1);
        m_unlisted.push_back(record);
        m_unlistedAt.push_back((size_t)Items.GetCount());
    }
    catch (...)
    {
        return false;
    }
    return true;
}

bool CFoundItems::KeepRecord(CFoundItem* record, int alsoToArray)
{
    // Listed first: a record the store holds is released with the others even when an index has
    // no room for it (it is then missing from the tree, never lost or freed twice).
    if (!ListRecord(record, alsoToArray))
        return false;
    ++m_ownedCount;
    try
    {
        IndexRecord(record);
    }
    catch (...)
    {
    }
    return true;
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
        if (builtIn && ById.Contains(record))
            return 1;
        // Its owner's, whatever the store does with it.
        m_foreign.insert(record);
        if (!ListRecord(record, alsoToArray))
            return 0;
        IndexRecord(record);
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
        // In the order the records came, each before those already at its offset.
        std::vector<CFoundItem*>& items = Items.Vector();
        for (size_t i = 0; i < items.size(); ++i)
        {
            if (HoldsData(items[i]))
                InsertByOffset(items[i], false);
        }
        for (size_t i = 0; i < m_unlisted.size(); ++i)
        {
            if (HoldsData(m_unlisted[i]))
                InsertByOffset(m_unlisted[i], false);
        }
    }
    catch (...)
    {
    }
    return 1;
}

// A cookie that starts at -1 counts the records handed out so far for its key.
static CFoundItem* NextForCookie(CFoundItem* found, int* cookie)
{
    if (found)
        *cookie += 1;
    return found;
}

CFoundItem* CFoundItems::FindById(int64_t id, int* cookie)
{
    CFoundItemsLock lock(this);
    if (!cookie)
        return ById.Nth(id, 0);
    if (*cookie < -1)
        return 0;
    return NextForCookie(ById.Nth(id, *cookie + 1), cookie);
}

CFoundItem* CFoundItems::FindChild(int64_t parentId, int* cookie)
{
    CFoundItemsLock lock(this);
    try
    {
        if (!cookie)
            return ByParent.Nth(parentId, 0);
        if (*cookie < -1)
            return 0;
        return NextForCookie(ByParent.Nth(parentId, *cookie + 1), cookie);
    }
    catch (...)
    {
        return 0;
    }
}

int CFoundItems::GetChildren(int64_t parentId, CFoundItemArray& out)
{
    CFoundItemsLock lock(this);
    int added = 0;
    ByParent.ForEach(parentId, [&](CFoundItem* child) {
        if (!out.Add(child))
            return true;
        ++added;
        return false;
    });
    return added;
}

int CFoundItems::CountSubFolders(int64_t parentId)
{
    CFoundItemsLock lock(this);
    return (int)ByParent.FolderCount(parentId);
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
    CFoundItem* first = ByOffset.FirstAtOrAfter(offset);
    return (first && first->StartOffset == offset) ? first : 0;
}

CFoundItem* CFoundItems::FindNextByOffset(int64_t offset)
{
    CFoundItemsLock lock(this);
    CFoundItem* first = ByOffset.FirstAtOrAfter(offset);
    if (!first || first->StartOffset != offset)
        return 0;
    return ByOffset.FirstAfter(offset);
}

CFoundItem* CFoundItems::FindNextOfSameType(const CFoundItem* record)
{
    if (!record)
        return 0;
    CFoundItemsLock lock(this);
    int64_t offset = record->StartOffset;
    CFoundItem* first = ByOffset.FirstAtOrAfter(offset);
    if (!first || first->StartOffset != offset)
        return 0;
    int16_t formatId = record->FormatId;
    return ByOffset.FindAfter(offset, [formatId](CFoundItem* next) { return next->FormatId == formatId; });
}

CFoundItem* CFoundItems::FindAfterOffset(int64_t offset, bool sameFormat, int formatId)
{
    CFoundItemsLock lock(this);
    return ByOffset.FindAfter(offset, [=](CFoundItem* next) {
        return !(next->Flags & FIF_VOLUME) && (!sameFormat || next->FormatId == formatId);
    });
}

int CFoundItems::GetCount()
{
    CFoundItemsLock lock(this);
    return (int)ById.size();
}

int CFoundItems::GetOwnedCount()
{
    CFoundItemsLock lock(this);
    return m_ownedCount;
}

size_t CFoundItems::GetIndexBytes()
{
    CFoundItemsLock lock(this);
    return (size_t)Items.Vector().capacity() * sizeof(CFoundItem*) + ById.BucketBytes() + ByParent.Bytes() +
           ByOffset.Bytes() + m_names.Bytes();
}

int CFoundItems::CopyItem(const CFoundItem* item, CFoundItem* out, wchar_t* nameBuffer, int nameCapacity)
{
    if (!item || !out)
        return 0;
    CFoundItemsLock lock(this);
    memcpy(out, item, sizeof(CFoundItem));
    CItemLinks::ClearWords(out);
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
        ByParent.ForEach(parentId, [&](CFoundItem* source) {
            out.push_back(CFoundItemSnapshot());
            CFoundItemSnapshot& copy = out.back();
            memcpy(&copy.Item, source, sizeof(CFoundItem));
            CItemLinks::ClearWords(&copy.Item);
            copy.Source = source;
            if (!(source->Flags & FIF_VOLUME))
            {
                copy.Item.Flags &= (uint16_t)~FIF_NAME_ALLOCATED;
                copy.Item.Name = 0;
                if (source->Name)
                    copy.Name.assign(source->Name, wcsnlen(source->Name, FOUND_ITEM_NAME_MAX));
            }
            ++copied;
            return false;
        });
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
    ById.Clear();
    ByParent.Clear();
    ByOffset.Clear();
    m_links.Clear();
    NoteChange(FIC_RESET);

    // What the previous RemoveAll kept for the views goes now (unless a job holds records); what
    // this one releases is kept until the next, because the views may still point at it until
    // they refill.
    FreeRetired();
    CRetired* generation = 0;
    try
    {
        generation = new CRetired();
        generation->Records.swap(Items.Vector());
        generation->Records.insert(generation->Records.end(), m_unlisted.begin(), m_unlisted.end());
        generation->Foreign.swap(m_foreign);
        generation->Names.Swap(m_names);
        generation->ReplacedNames.swap(m_replacedNames);
        m_retired.push_back(generation);
    }
    catch (...)
    {
        // No room to keep them for the views: leaked is better than freed under them.
        delete generation;
    }
    Items.RemoveAll();
    std::vector<CFoundItem*>().swap(m_unlisted);
    std::vector<size_t>().swap(m_unlistedAt);
    m_foreign.clear();
    m_replacedNames.clear();
    m_ownedCount = 0;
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

void CFoundItems::FreeGeneration(CRetired* generation)
{
    for (size_t i = 0; i < generation->Records.size(); ++i)
    {
        CFoundItem* record = generation->Records[i];
        if (!record || record == Root || record == LostFragmentsRoot || record == LostFilesRoot ||
            generation->Foreign.count(record))
            continue;
        CFoundItem::Free(record);
    }
    for (size_t i = 0; i < generation->ReplacedNames.size(); ++i)
        CFoundItem::FreeName(generation->ReplacedNames[i]);
    delete generation;
}

void CFoundItems::FreeRetired()
{
    CFoundItemsLock lock(this);
    if (m_recordHolds > 0)
        return;
    for (size_t i = 0; i < m_retired.size(); ++i)
        FreeGeneration(m_retired[i]);
    m_retired.clear();
}
