// The found-items store's indexes: links kept in the records, the id hash table, the parent lists and the offset tree.
#include "engine/found/CFoundItemIndex.h"

#include <string.h>

#include <algorithm>
#include <new>

// --- links -----------------------------------------------------------------------------------------

static CFoundItem* ReadWord(const uint32_t& word)
{
    CFoundItem* value;
    memcpy(&value, &word, sizeof(value));
    return value;
}

static void WriteWord(uint32_t& word, CFoundItem* value)
{
    memcpy(&word, &value, sizeof(value));
}

CFoundItem* CItemLinks::NextInBucket(const CFoundItem* record) const
{
    if (HasOwnWords(record))
        return ReadWord(record->Reserved1);
    std::map<const CFoundItem*, CVolumeLinks>::const_iterator it = m_volumes.find(record);
    return it != m_volumes.end() ? it->second.InBucket : 0;
}

CItemLinks::CVolumeLinks& CItemLinks::VolumeLinks(const CFoundItem* record)
{
    std::map<const CFoundItem*, CVolumeLinks>::iterator it = m_volumes.find(record);
    if (it == m_volumes.end())
    {
        CVolumeLinks none = { 0, 0 };
        it = m_volumes.insert(std::make_pair(record, none)).first;
    }
    return it->second;
}

void CItemLinks::SetNextInBucket(CFoundItem* record, CFoundItem* next)
{
    if (HasOwnWords(record))
        WriteWord(record->Reserved1, next);
    else
        VolumeLinks(record).InBucket = next;
}

CFoundItem* CItemLinks::NextSibling(const CFoundItem* record) const
{
    if (HasOwnWords(record))
        return ReadWord(record->Reserved3[0]);
    std::map<const CFoundItem*, CVolumeLinks>::const_iterator it = m_volumes.find(record);
    return it != m_volumes.end() ? it->second.Sibling : 0;
}

void CItemLinks::SetNextSibling(CFoundItem* record, CFoundItem* next)
{
    if (HasOwnWords(record))
        WriteWord(record->Reserved3[0], next);
    else
        VolumeLinks(record).Sibling = next;
}

void CItemLinks::ClearWords(CFoundItem* copy)
{
    if (!copy || !HasOwnWords(copy))
        return;
    copy->Reserved1 = 0;
    copy->Reserved3[0] = 0;
}

// --- by id -----------------------------------------------------------------------------------------

uint32_t CIdIndex::Hash(int64_t id)
{
    // Ids are first clusters and record numbers, one after the other: mixed, so that neighbours
    // spread over the whole table.
    uint64_t x = (uint64_t)id;
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDULL;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ULL;
    x ^= x >> 33;
    return (uint32_t)x;
}

bool CIdIndex::StartOver()
{
    size_t size = m_buckets.empty() ? 1024 : m_buckets.size() * 2;
    try
    {
        std::vector<CFoundItem*> grown(size, (CFoundItem*)0);
        m_buckets.swap(grown);
    }
    catch (...)
    {
        return false;
    }
    m_count = 0;
    return true;
}

void CIdIndex::Insert(CFoundItem* record)
{
    if (m_buckets.empty() && !StartOver())
        return;
    size_t b = Bucket(record->Id);
    m_links->SetNextInBucket(record, m_buckets[b]);
    m_buckets[b] = record;
    ++m_count;
}

CFoundItem* CIdIndex::Nth(int64_t id, int n) const
{
    if (n < 0)
        return 0;
    int seen = 0;
    return Find(id, [&](CFoundItem*) { return seen++ == n; });
}

bool CIdIndex::Contains(const CFoundItem* record) const
{
    return record && Find(record->Id, [&](CFoundItem* r) { return r == record; }) != 0;
}

void CIdIndex::Clear()
{
    std::vector<CFoundItem*>().swap(m_buckets);
    m_count = 0;
}

// --- by parent -------------------------------------------------------------------------------------

void CParentIndex::Insert(CFoundItem* record)
{
    int64_t parentId = record->ParentId;
    if (parentId == ITEM_ID_LOST_FRAGMENTS)
    {
        m_lost.push_back(record);
    }
    else
    {
        CFoundItem*& head = m_heads[parentId];
        m_links->SetNextSibling(record, head);
        head = record;
    }
    ++m_count;
}

bool CParentIndex::Erase(CFoundItem* record, int64_t parentId)
{
    if (parentId == ITEM_ID_LOST_FRAGMENTS)
    {
        // The placeholder taken over is most often one of the last made.
        for (size_t i = m_lost.size(); i > 0; --i)
        {
            if (m_lost[i - 1] == record)
            {
                m_lost.erase(m_lost.begin() + (ptrdiff_t)(i - 1));
                --m_count;
                return true;
            }
        }
        return false;
    }
    std::unordered_map<int64_t, CFoundItem*>::iterator head = m_heads.find(parentId);
    if (head == m_heads.end())
        return false;
    CFoundItem* previous = 0;
    for (CFoundItem* r = head->second; r; previous = r, r = m_links->NextSibling(r))
    {
        if (r != record)
            continue;
        CFoundItem* next = m_links->NextSibling(r);
        if (previous)
            m_links->SetNextSibling(previous, next);
        else if (next)
            head->second = next;
        else
            m_heads.erase(head);
        --m_count;
        return true;
    }
    return false;
}

CFoundItem* CParentIndex::Nth(int64_t parentId, int n) const
{
    if (n < 0)
        return 0;
    if (parentId == ITEM_ID_LOST_FRAGMENTS)
        return (size_t)n < m_lost.size() ? m_lost[m_lost.size() - 1 - (size_t)n] : 0;
    CFoundItem* found = 0;
    int seen = 0;
    ForEach(parentId, [&](CFoundItem* r) {
        if (seen++ != n)
            return false;
        found = r;
        return true;
    });
    return found;
}

size_t CParentIndex::Bytes() const
{
    // A node of the table per parent (key, head and the node's own link, as the heap rounds
    // them) and the buckets, plus the placeholders' array.
    return m_heads.size() * 24 + m_heads.bucket_count() * sizeof(void*) + m_lost.capacity() * sizeof(CFoundItem*);
}

void CParentIndex::Clear()
{
    std::unordered_map<int64_t, CFoundItem*>().swap(m_heads);
    std::vector<CFoundItem*>().swap(m_lost);
    m_count = 0;
}

// --- by offset -------------------------------------------------------------------------------------

bool (*g_pfnOffsetIndexAllocationFails)() = 0;

namespace
{

// A zeroed node, or std::bad_alloc.
template <class Node>
Node* NewNode()
{
    if (g_pfnOffsetIndexAllocationFails && g_pfnOffsetIndexAllocationFails())
        throw std::bad_alloc();
    return new Node();
}

} // namespace

COffsetIndex::CSpareNodes::~CSpareNodes()
{
    // What a split did not use (none, once it is done).
    delete Leaf;
    while (Count > 0)
        delete Take();
}

void COffsetIndex::ReserveSplit(const CPath& path, CSpareNodes& spare) const
{
    // Every full inner node on the way down splits too, and when all of them are full (or there
    // are none), the root does.
    int needed = 0;
    int level = path.Depth - 1;
    for (; level >= 0 && path.Nodes[level]->Count == INNER_CAPACITY; --level)
        ++needed;
    if (level < 0)
        ++needed;
    spare.Leaf = NewNode<CLeaf>();
    while (spare.Count < needed)
    {
        spare.Inners[spare.Count] = NewNode<CInner>();
        ++spare.Count;
    }
}

COffsetIndex::COffsetIndex() : m_root(0), m_height(0), m_count(0), m_bytes(0)
{
}

COffsetIndex::~COffsetIndex()
{
    Clear();
}

void COffsetIndex::FreeNode(void* node, int height)
{
    if (!node)
        return;
    if (height > 0)
    {
        CInner* inner = (CInner*)node;
        for (uint32_t i = 0; i <= inner->Count; ++i)
            FreeNode(inner->Children[i], height - 1);
        delete inner;
    }
    else
    {
        delete (CLeaf*)node;
    }
}

void COffsetIndex::Clear()
{
    FreeNode(m_root, m_height);
    m_root = 0;
    m_height = 0;
    m_count = 0;
    m_bytes = 0;
}

COffsetIndex::CPlace COffsetIndex::Seek(int64_t offset, bool strictly, CPath* path) const
{
    CPlace place = { 0, 0 };
    if (!m_root)
        return place;
    void* node = m_root;
    for (int level = 0; level < m_height; ++level)
    {
        CInner* inner = (CInner*)node;
        // Child i holds the offsets from Keys[i - 1] to Keys[i]; a run of one offset may end a
        // child and begin the next, so a search for the first at the offset goes left of it.
        const int64_t* keys = inner->Keys;
        const int64_t* end = keys + inner->Count;
        uint32_t i = (uint32_t)((strictly ? std::upper_bound(keys, end, offset) : std::lower_bound(keys, end, offset)) -
                                keys);
        if (path)
        {
            path->Nodes[level] = inner;
            path->Child[level] = i;
        }
        node = inner->Children[i];
    }
    if (path)
        path->Depth = m_height;
    CLeaf* leaf = (CLeaf*)node;
    uint32_t lo = 0, hi = leaf->Count;
    while (lo < hi)
    {
        uint32_t mid = lo + (hi - lo) / 2;
        int64_t at = leaf->Items[mid]->StartOffset;
        if (strictly ? at <= offset : at < offset)
            lo = mid + 1;
        else
            hi = mid;
    }
    place.Leaf = leaf;
    place.Slot = lo;
    // Past this leaf's last record: the answer is the next leaf's first (the insertion point stays).
    if (!path && lo == leaf->Count)
    {
        place.Leaf = leaf->Next;
        place.Slot = 0;
    }
    return place;
}

void COffsetIndex::Step(CPlace& place)
{
    if (++place.Slot < place.Leaf->Count)
        return;
    place.Leaf = place.Leaf->Next;
    place.Slot = 0;
}

CFoundItem* COffsetIndex::FirstAtOrAfter(int64_t offset) const
{
    CPlace place = Seek(offset, false);
    return place.Leaf ? place.Leaf->Items[place.Slot] : 0;
}

CFoundItem* COffsetIndex::FirstAfter(int64_t offset) const
{
    CPlace place = Seek(offset, true);
    return place.Leaf ? place.Leaf->Items[place.Slot] : 0;
}

CFoundItem* COffsetIndex::LastBefore(int64_t offset) const
{
    CPath path;
    CPlace place = Seek(offset, false, &path);
    if (!place.Leaf)
        return 0;
    if (place.Slot > 0)
        return place.Leaf->Items[place.Slot - 1];
    CLeaf* previous = place.Leaf->Prev;
    return previous ? previous->Items[previous->Count - 1] : 0;
}

void COffsetIndex::Insert(CFoundItem* record)
{
    int64_t offset = record->StartOffset;
    if (!m_root)
    {
        CLeaf* first = NewNode<CLeaf>();
        first->Next = first->Prev = 0;
        first->Count = 0;
        m_root = first;
        m_height = 0;
        m_bytes += sizeof(CLeaf);
    }
    CPath path;
    CPlace place = Seek(offset, false, &path);
    CLeaf* leaf = place.Leaf;
    uint32_t slot = place.Slot;
    if (leaf->Count < LEAF_CAPACITY)
    {
        memmove(&leaf->Items[slot + 1], &leaf->Items[slot], (leaf->Count - slot) * sizeof(CFoundItem*));
        leaf->Items[slot] = record;
        leaf->Count++;
        ++m_count;
        return;
    }

    // A full leaf splits. Nothing is changed before every node the split needs is there: a
    // half-linked leaf would give wrong answers (LastBefore walks the leaves' links) for good.
    CSpareNodes spare;
    ReserveSplit(path, spare);
    // Records that come in offset order (a scan, a bulk build) fill leaves to the brim; anything
    // else splits them in half.
    CLeaf* right = spare.Leaf;
    spare.Leaf = 0;
    m_bytes += sizeof(CLeaf);
    uint32_t keep = (slot == LEAF_CAPACITY && !leaf->Next) ? LEAF_CAPACITY : LEAF_CAPACITY / 2;
    right->Count = leaf->Count - keep;
    memcpy(&right->Items[0], &leaf->Items[keep], right->Count * sizeof(CFoundItem*));
    leaf->Count = keep;
    right->Next = leaf->Next;
    right->Prev = leaf;
    if (leaf->Next)
        leaf->Next->Prev = right;
    leaf->Next = right;
    CLeaf* target = leaf;
    if (slot > keep || (slot == keep && keep == LEAF_CAPACITY))
    {
        target = right;
        slot -= keep;
    }
    memmove(&target->Items[slot + 1], &target->Items[slot], (target->Count - slot) * sizeof(CFoundItem*));
    target->Items[slot] = record;
    target->Count++;
    ++m_count;
    InsertIntoParent(path, m_height - 1, right->Items[0]->StartOffset, right, spare);
}

void COffsetIndex::InsertIntoParent(CPath& path, int level, int64_t key, void* right, CSpareNodes& spare)
{
    if (level < 0)
    {
        // The root split: a new root above the two halves.
        CInner* root = spare.Take();
        m_bytes += sizeof(CInner);
        root->Count = 1;
        root->Keys[0] = key;
        root->Children[0] = m_root;
        root->Children[1] = right;
        m_root = root;
        m_height++;
        return;
    }
    CInner* node = path.Nodes[level];
    uint32_t at = path.Child[level];   // the child that split; its new right half goes after it
    if (node->Count < INNER_CAPACITY)
    {
        memmove(&node->Keys[at + 1], &node->Keys[at], (node->Count - at) * sizeof(int64_t));
        memmove(&node->Children[at + 2], &node->Children[at + 1], (node->Count - at) * sizeof(void*));
        node->Keys[at] = key;
        node->Children[at + 1] = right;
        node->Count++;
        return;
    }
    // A full inner node: lay out its offsets and children with the new one, keep the first half,
    // move the second to a new node and hand the middle offset up.
    int64_t keys[INNER_CAPACITY + 1];
    void* children[INNER_CAPACITY + 2];
    memcpy(keys, node->Keys, at * sizeof(int64_t));
    keys[at] = key;
    memcpy(&keys[at + 1], &node->Keys[at], (INNER_CAPACITY - at) * sizeof(int64_t));
    memcpy(children, node->Children, (at + 1) * sizeof(void*));
    children[at + 1] = right;
    memcpy(&children[at + 2], &node->Children[at + 1], (INNER_CAPACITY - at) * sizeof(void*));
    const uint32_t total = INNER_CAPACITY + 1;
    uint32_t middle = at == INNER_CAPACITY ? INNER_CAPACITY - 1 : total / 2;
    CInner* sibling = spare.Take();
    m_bytes += sizeof(CInner);
    node->Count = middle;
    memcpy(node->Keys, keys, middle * sizeof(int64_t));
    memcpy(node->Children, children, (middle + 1) * sizeof(void*));
    sibling->Count = total - middle - 1;
    memcpy(sibling->Keys, &keys[middle + 1], sibling->Count * sizeof(int64_t));
    memcpy(sibling->Children, &children[middle + 1], (sibling->Count + 1) * sizeof(void*));
    InsertIntoParent(path, level - 1, keys[middle], sibling, spare);
}
