// Test helpers for found items.
#include "found/FoundItemsTestUtil.h"

#include <string.h>
#include <wchar.h>

namespace
{
// Both counters are shared by the whole file and changed with interlocked calls, so blocks taken
// or freed on several threads at once are still counted exactly.
volatile LONG g_Allocated = 0;
volatile LONG g_Freed = 0;
LPVOID(WINAPI* g_SavedAlloc)(HANDLE, DWORD, SIZE_T) = 0;
BOOL(WINAPI* g_SavedFree)(HANDLE, DWORD, LPVOID) = 0;

LPVOID WINAPI CountingAlloc(HANDLE heap, DWORD flags, SIZE_T bytes)
{
    // Only a block that was handed out counts, so a failed allocation leaves Allocated()
    // unchanged.
    LPVOID block = HeapAlloc(heap, flags, bytes);
    if (block)
        InterlockedIncrement(&g_Allocated);
    return block;
}

BOOL WINAPI CountingFree(HANDLE heap, DWORD flags, LPVOID block)
{
    // Freeing null is not counted, which keeps Live() a difference between real blocks. The count
    // rises before HeapFree runs, whatever that call returns.
    if (block)
        InterlockedIncrement(&g_Freed);
    return HeapFree(heap, flags, block);
}
}

CountedFoundItemHeap::CountedFoundItemHeap()
{
    g_Allocated = 0;
    g_Freed = 0;
    // One instance may be alive at a time. A second would save CountingAlloc as if it were the
    // real function and zero the first one's counts.
    g_SavedAlloc = g_pfnFoundItemHeapAlloc;
    g_SavedFree = g_pfnFoundItemHeapFree;
    g_pfnFoundItemHeapAlloc = CountingAlloc;
    g_pfnFoundItemHeapFree = CountingFree;
}

CountedFoundItemHeap::~CountedFoundItemHeap()
{
    g_pfnFoundItemHeapAlloc = g_SavedAlloc;
    g_pfnFoundItemHeapFree = g_SavedFree;
}

long CountedFoundItemHeap::Allocated() const
{
    return g_Allocated;
}

long CountedFoundItemHeap::Freed() const
{
    return g_Freed;
}

void FakeFormats::AddFormat(int id, int groupId, int searchEnable, const wchar_t* prefix, const wchar_t* extension,
                            int view)
{
    Entry entry = { id, groupId, searchEnable, prefix, extension, view };
    ById_[id] = entry;
}

static int FillFormat(const FakeFormats::Entry& entry, CFoundItemFormat* out)
{
    memset(out, 0, sizeof(*out));
    out->Id = entry.Id;
    out->GroupId = entry.GroupId;
    out->SearchEnable = entry.SearchEnable;
    out->View = entry.View;
    // wcsncpy adds no terminator when the text fills the limit; the zeros from memset supply it.
    wcsncpy(out->Prefix, entry.Prefix.c_str(), 127);
    wcsncpy(out->Extension, entry.Extension.c_str(), 99);
    return 1;
}

int FakeFormats::ForItem(CFoundItem* item, CFoundItemFormat* out)
{
    // An id already on the item wins over its name; an id the table lacks falls through to the
    // extension search.
    if (item->FormatId != 0)
    {
        std::map<int, Entry>::iterator it = ById_.find(item->FormatId);
        if (it != ById_.end())
            return FillFormat(it->second, out);
    }
    if (!item->Name || (item->Flags & FIF_VOLUME))
        return 0;
    const wchar_t* dot = wcsrchr(item->Name, L'.');
    if (!dot)
        return 0;
    // The map runs in ascending id order, so the lowest id wins when two formats share an
    // extension.
    for (std::map<int, Entry>::iterator it = ById_.begin(); it != ById_.end(); ++it)
    {
        if (_wcsicmp(it->second.Extension.c_str(), dot + 1) == 0)
        {
            // Storing the match lets the next call find it by id. Table ids have to fit in 16
            // bits.
            item->FormatId = (int16_t)it->first;
            return FillFormat(it->second, out);
        }
    }
    return 0;
}

int FakeFormats::ById(int formatId, CFoundItemFormat* out)
{
    std::map<int, Entry>::iterator it = ById_.find(formatId);
    if (it == ById_.end())
        return 0;
    return FillFormat(it->second, out);
}

int FakeFormats::GroupTitle(int groupId, wchar_t* out, int capacity)
{
    std::map<int, std::wstring>::iterator it = Groups.find(groupId);
    if (it == Groups.end())
        return 0;
    // The capacity must be at least 1; longer titles are cut and still terminated.
    wcsncpy(out, it->second.c_str(), (size_t)capacity - 1);
    out[capacity - 1] = 0;
    return 1;
}

ChangeRecorder::ChangeRecorder(CFoundItems& store) : m_store(store)
{
    m_store.SetSink(Sink, this);
}

ChangeRecorder::~ChangeRecorder()
{
    // The sink's context is this object, so it is detached before the pointer dangles.
    m_store.SetSink(0, 0);
}

void ChangeRecorder::Sink(void* context, CFoundItem* item, int code)
{
    RecordedChange change = { item, code };
    ((ChangeRecorder*)context)->Changes.push_back(change);
}

CFoundItem MakeWalkEntry(int64_t id, int64_t parentId, uint16_t flags, const wchar_t* name, int64_t offset,
                         int64_t size)
{
    CFoundItem entry;
    memset(&entry, 0, sizeof(entry));
    entry.Reset();
    entry.Id = id;
    entry.ParentId = parentId;
    entry.StartOffset = offset;
    entry.Size = size;
    if (name)
        entry.InitName(name);
    // The flags are added, so bits set by Reset or InitName survive.
    entry.Flags |= flags;
    return entry;
}
