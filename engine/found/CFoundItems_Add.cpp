// Found-items store: entries from the file-system walk, placeholders, scan finds and group folders.
#include "engine/found/CFoundItems.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "engine/base/Messages.h"


// The walk record's name passes to the store; the caller's record must not keep a pointer to it.
static void DetachName(CFoundItem* record)
{
    record->Name = 0;
    record->Flags &= (uint16_t)~FIF_NAME_ALLOCATED;
}

CFoundItem* CFoundItems::AddFromWalk(CFoundItem* record)
{
    if (!record)
        return 0;
    CFoundItemsLock lock(this);

    // 1. A copy that owns the name: the reader's allocated name moves into it, any other name is
    // copied (a name that points into the reader's buffer would change with the next entry).
    CFoundItem* copy = CFoundItem::Alloc();
    if (!copy)
    {
        if (record->Flags & FIF_NAME_ALLOCATED)
            CFoundItem::FreeName(record->Name);
        DetachName(record);
        return 0;
    }
    memcpy(copy, record, sizeof(CFoundItem));
    if (record->Flags & FIF_NAME_ALLOCATED)
    {
        DetachName(record);
    }
    else if (copy->Name && !(copy->Flags & FIF_VOLUME))
    {
        copy->Name = CFoundItem::DuplicateName(copy->Name);
        if (copy->Name)
            copy->Flags |= FIF_NAME_ALLOCATED;
    }

    try
    {
        // 2. A disabled format keeps nothing.
        CFoundItemFormat format;
        if (Formats && Formats->ForItem(copy, &format))
        {
            copy->FormatId = (int16_t)format.Id;
            if (!format.SearchEnable)
            {
                CFoundItem::Free(copy);
                return 0;
            }
        }

        // 3. A placeholder made for this entry earlier, when a child of it came first. (A record
        // that says it is a volume node keeps to itself: the indexes keep a volume's links apart.)
        // Placeholders hang under the lost-fragments root: with none there, nothing is looked up.
        CFoundItem* placeholder = 0;
        if (!(copy->Flags & FIF_VOLUME) && ByParent.Nth(ITEM_ID_LOST_FRAGMENTS, 0))
            placeholder = ById.Find(copy->Id, [](CFoundItem* r) {
                return r->ParentId == ITEM_ID_LOST_FRAGMENTS && (r->Flags & FIF_LOST_FOLDER) != 0;
            });
        if (placeholder)
        {
            ByParent.Erase(placeholder, ITEM_ID_LOST_FRAGMENTS);
            Post(placeholder, FIC_PLACEHOLDER_TAKEN);
        }

        // 4. A parent folder not seen yet gets a placeholder under "Filesystem (lost fragments)".
        int64_t rootId = Root ? Root->Id : ITEM_ID_FILESYSTEM;
        // An entry that names itself as its parent has none to wait for.
        if (copy->ParentId != 0 && copy->Id != 0 && copy->ParentId != rootId && copy->Id != rootId &&
            copy->ParentId != copy->Id)
        {
            bool parentKnown =
                ById.Find(copy->ParentId, [](CFoundItem* r) { return (r->Flags & FIF_FOLDER) != 0; }) != 0;
            if (!parentKnown)
                AddLostFolder(copy);
        }

        // 5. The placeholder becomes the entry: it keeps its tree node and its places in Items
        // and ById, and moves under its real parent.
        if (placeholder)
        {
            if (placeholder->Flags & FIF_NAME_ALLOCATED)
                RetireName(placeholder->Name);
            // Its link in the id index lies in the part copied over: it stays the placeholder's.
            uint32_t idLink = placeholder->Reserved1;
            memcpy(placeholder, copy, FOUND_ITEM_HEAD_BYTES);
            placeholder->Reserved1 = idLink;
            g_pfnFoundItemHeapFree(GetProcessHeap(), 0, copy);
            copy = 0;
            ByParent.Insert(placeholder);
            if (OffsetIndexActive && HoldsData(placeholder))
                InsertByOffset(placeholder, true);
            Post(placeholder, FIC_ADDED);
            return placeholder;
        }

    }
    catch (...)
    {
        CFoundItem::Free(copy);
        return 0;
    }
    // 6. A new entry.
    if (!KeepRecord(copy, 1))
    {
        CFoundItem::Free(copy);
        return 0;
    }
    Post(copy, FIC_ADDED);
    return copy;
}

CFoundItem* CFoundItems::AddLostFolder(const CFoundItem* record)
{
    if (!record)
        return 0;
    CFoundItemsLock lock(this);
    CFoundItem* folder = CFoundItem::Alloc();
    if (!folder)
        return 0;
    folder->Flags = FIF_DELETED | FIF_FOLDER | FIF_CONTAINS_DELETED | FIF_LOST_FOLDER;
    folder->Id = record->ParentId;
    folder->ParentId = ITEM_ID_LOST_FRAGMENTS;
    wchar_t name[64];
    FormatNumberText(FoundItemsText(5300, L"lost_folder_%d"), L"lost_folder_%d", L"d",
                     (int64_t)(int32_t)(uint32_t)(uint64_t)record->ParentId, name, 64);
    folder->InitName(name);
    if (!KeepRecord(folder, 1))
    {
        CFoundItem::Free(folder);
        return 0;
    }
    Post(folder, FIC_LOST_FOLDER_ADDED);
    return folder;
}

CFoundItem* CFoundItems::FindGroupFolder(int64_t groupId)
{
    return ById.Find(groupId, [](CFoundItem* r) {
        return r->ParentId == ITEM_ID_LOST_FILES && (r->Flags & FIF_FOLDER) != 0;
    });
}

// The scan runs on this store's volume, so its group folders are looked up here (not in whatever
// volume is current), and only among folders under "Lost files": a record of the walk may carry
// the same number as its id.
CFoundItem* CFoundItems::GetScanGroupFolder(const CFoundItem* record)
{
    if (!record || !Formats)
        return 0;
    CFoundItemsLock lock(this);
    try
    {
        CFoundItemFormat format;
        if (!Formats->ById(record->FormatId, &format))
            return 0;
        int64_t groupId = (int64_t)format.GroupId;
        CFoundItem* folder = FindGroupFolder(groupId);
        if (folder)
            return folder;

        folder = CFoundItem::Alloc();
        if (!folder)
            return 0;
        folder->Flags = FIF_FOLDER | FIF_CONTAINS_DELETED;
        folder->Id = groupId;
        folder->ParentId = ITEM_ID_LOST_FILES;
        wchar_t title[256];
        if (Formats->GroupTitle(format.GroupId, title, 256))
            folder->InitName(title);
        if (!KeepRecord(folder, 0))
        {
            CFoundItem::Free(folder);
            return 0;
        }
        return folder;
    }
    catch (...)
    {
        return 0;
    }
}

CFoundItem* CFoundItems::AddFromScan(CFoundItem* record)
{
    if (!record)
        return 0;
    CFoundItemsLock lock(this);
    // A scan hit is never a volume node; this also keeps a kept hit from ever reading 0xFFFF.
    record->Flags &= (uint16_t)~FIF_VOLUME;
    try
    {
        // 1.-2. Something already lies at this offset: it is found again, the hit is not kept.
        CFoundItem* existing = FindByOffset(record->StartOffset);
        CFoundItemFormat format;
        int known = Formats ? Formats->ForItem(record, &format) : 0;
        if (existing)
        {
            existing->Flags |= FIF_SCAN_FOUND;
            if (known)
                existing->FormatId = (int16_t)format.Id;
            Post(existing, FIC_SCAN_CONFIRMED);
            // The caller frees the merged hit; a name it owned goes now, so that freeing a
            // record whose flags read 0xFFFF never touches a name.
            if (record->Flags & FIF_NAME_ALLOCATED)
                CFoundItem::FreeName(record->Name);
            record->Name = 0;
            record->Flags = FIF_MERGED_MARK;
            return record;
        }

        // 3. Finds of a known format go into their group's folder; a disabled format is refused.
        if (known)
        {
            record->FormatId = (int16_t)format.Id;
            record->ParentId = (int64_t)format.GroupId;
            if (!format.SearchEnable)
                return 0;
        }

        // 4. A made-up name from the format's prefix, the offset and the format's extension.
        if (!(record->Flags & FIF_OWN_NAME) || !record->Name)
        {
            wchar_t name[512];
            if (known)
            {
                _snwprintf(name, 511, L"%s_%I64d.%s", format.Prefix, record->StartOffset, format.Extension);
                name[511] = 0;
            }
            else
            {
                FormatNumberText(FoundItemsText(4355, L"lost_file_%I64d"), L"lost_file_%I64d", L"I64d",
                                 record->StartOffset, name, 512);
            }
            record->ReleaseName();
            // Millions of these: they go into the store's name arena, not a heap block each (so
            // the record does not own them as a heap block: no FIF_NAME_ALLOCATED).
            wchar_t* made = m_names.Copy(name);
            if (made)
            {
                record->Name = made;
                record->Flags |= FIF_OWN_NAME;
            }
            else
            {
                record->InitName(name);
            }
        }

        // 5. Kept: from here on the store owns the record.
        record->Flags |= FIF_SCAN_FOUND;
    }
    catch (...)
    {
        return 0;
    }
    if (!KeepRecord(record, 1))
        return 0;
    try
    {
        GetScanGroupFolder(record);
    }
    catch (...)
    {
        return record;
    }
    FoundItemsCountScanFile(Volume);
    Post(record, FIC_SCAN_ADDED);
    return record;
}

int CFoundItems::TakeScanHit(CFoundItem* hit, CFoundItem** stored)
{
    if (stored)
        *stored = 0;
    if (!hit)
        return SCAN_HIT_REFUSED;
    CFoundItem* result = AddFromScan(hit);
    if (!result)
    {
        CFoundItem::Free(hit);
        return SCAN_HIT_REFUSED;
    }
    if (result->Flags == FIF_MERGED_MARK)
    {
        CFoundItem::Free(hit);
        return SCAN_HIT_MERGED;
    }
    if (stored)
        *stored = result;
    return SCAN_HIT_KEPT;
}
