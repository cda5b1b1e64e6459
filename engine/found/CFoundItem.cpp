// Found item record: heap allocation, reset and the owned-name rules.
#include "engine/found/CFoundItem.h"

#include <string.h>
#include <wchar.h>

// Found-item records and their names are separate blocks of the process heap, taken and returned
// through these two pointers. FIF_NAME_ALLOCATED alone decides ownership of a name: SetName,
// ReleaseName and Free give it back only while that bit is set, so code that passes Name to
// another holder must clear the bit too.
LPVOID(WINAPI* g_pfnFoundItemHeapAlloc)(HANDLE heap, DWORD flags, SIZE_T bytes) = HeapAlloc;
BOOL(WINAPI* g_pfnFoundItemHeapFree)(HANDLE heap, DWORD flags, LPVOID block) = HeapFree;

CFoundItem* CFoundItem::Alloc()
{
    return (CFoundItem*)g_pfnFoundItemHeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(CFoundItem));
}

// The merged mark has every bit set, FIF_NAME_ALLOCATED included, so the whole value is compared
// before the bit is tested; otherwise the name would be freed twice.
void CFoundItem::Free(CFoundItem* item)
{
    if (!item)
        return;
    // A merged scan find reads 0xFFFF; its name was given back when it was merged.
    if (item->Flags != FIF_MERGED_MARK && (item->Flags & FIF_NAME_ALLOCATED))
        FreeName(item->Name);
    g_pfnFoundItemHeapFree(GetProcessHeap(), 0, item);
}

wchar_t* CFoundItem::DuplicateName(const wchar_t* name)
{
    if (!name)
        return 0;
    // A name of 3000 characters gives length 1024 and a block of 1025; the zero fill supplies the
    // terminator, which memcpy does not copy.
    size_t length = wcsnlen(name, FOUND_ITEM_NAME_MAX);
    wchar_t* copy = (wchar_t*)g_pfnFoundItemHeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY,
                                                      (length + 1) * sizeof(wchar_t));
    if (copy)
        memcpy(copy, name, length * sizeof(wchar_t));
    return copy;
}

void CFoundItem::FreeName(wchar_t* name)
{
    if (name)
        g_pfnFoundItemHeapFree(GetProcessHeap(), 0, name);
}

void CFoundItem::Reset()
{
    Id = 0;
    ParentId = 0;
    Flags = 0;
    Size = -1;
    memset(&CreationTime, 0, sizeof(CreationTime));
    memset(&LastWriteTime, 0, sizeof(LastWriteTime));
    memset(&LastAccessTime, 0, sizeof(LastAccessTime));
    Attributes = 0;
    FormatId = 0;
    StartOffset = 0;
    Name = 0;
    TreeItem = FOUND_ITEM_NO_TREE_ITEM;
    Reserved1 = 0;
    Reserved2 = 0;
    memset(Reserved3, 0, sizeof(Reserved3));
}

const wchar_t* CFoundItem::InitName(const wchar_t* name)
{
    if (!name)
        return Name ? Name : L"Unknown";
    wchar_t* copy = DuplicateName(name);
    if (!copy)
        return Name ? Name : L"Unknown";
    Name = copy;
    Flags |= FIF_OWN_NAME | FIF_NAME_ALLOCATED;
    return Name;
}

const wchar_t* CFoundItem::SetName(const wchar_t* name)
{
    if (!name || !name[0])
        return Name;
    // Copying before the old name is freed keeps that name when memory runs out, and lets a caller
    // pass this record's own Name.
    wchar_t* copy = DuplicateName(name);
    if (!copy)
        return Name;
    if (Flags & FIF_NAME_ALLOCATED)
        FreeName(Name);
    Name = copy;
    Flags |= FIF_OWN_NAME | FIF_NAME_ALLOCATED;
    return Name;
}

void CFoundItem::ReleaseName()
{
    if (Flags & FIF_NAME_ALLOCATED)
        FreeName(Name);
    Name = 0;
    // FIF_OWN_NAME stays set; only the bit that would make Free release a name goes.
    Flags &= (uint16_t)~FIF_NAME_ALLOCATED;
}
