// The found-items store's indexes by id, by parent id and by start offset, built to cost a few bytes a record.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <unordered_map>
#include <vector>

#include "engine/found/CFoundItem.h"

// A store of a large disk holds millions of records; a node of an ordered map per record and index
// cost more than the record itself. So the id and parent indexes link the records through the
// reserved words of the records themselves (a record is in one store's indexes at a time), and the
// offset index keeps only record pointers in sorted blocks.
//
// Links live in Reserved1 (the next record in the same id bucket: beside Id, so a bucket is walked
// reading one cache line a record) and Reserved3[0] (the next child of the same parent). A volume
// node can stand in two stores (its own and its drive's), so its links are kept in a table instead.
static_assert(sizeof(CFoundItem*) == sizeof(uint32_t), "links are kept in 32-bit words of the record");

class CItemLinks
{
public:
    CFoundItem* NextInBucket(const CFoundItem* record) const;
    void SetNextInBucket(CFoundItem* record, CFoundItem* next);
    CFoundItem* NextSibling(const CFoundItem* record) const;
    void SetNextSibling(CFoundItem* record, CFoundItem* next);
    // Forgets the volume nodes' links (the indexes are emptied).
    void Clear() { m_volumes.clear(); }

    // Zeroes the link words of a copy handed out of the store.
    static void ClearWords(CFoundItem* copy);

private:
    struct CVolumeLinks
    {
        CFoundItem* InBucket;
        CFoundItem* Sibling;
    };
    static bool HasOwnWords(const CFoundItem* record) { return !(record->Flags & FIF_VOLUME); }
    // The table's entry for a volume node, made on first use (may throw std::bad_alloc).
    CVolumeLinks& VolumeLinks(const CFoundItem* record);
    std::map<const CFoundItem*, CVolumeLinks> m_volumes;
};

// Records by Id: a hash table whose buckets chain their records; a record goes in front of its
// bucket, so among records with one id the one inserted last comes first. The owner grows it:
// when WantsGrowth says so it calls StartOver and inserts every record again in the order they
// came, walking its own array of them (the records lie in memory in about that order, where a walk
// along the chains would read them at random). Between one and two records a bucket then.
class CIdIndex
{
public:
    explicit CIdIndex(CItemLinks* links) : m_links(links), m_count(0) {}

    // Before every record with the same id.
    void Insert(CFoundItem* record);
    // True when one more record would put more than two in a bucket on average.
    bool WantsGrowth() const { return m_count + 1 > 2 * m_buckets.size(); }
    // Empties the index into a table twice as large (the first one when there is none); false,
    // and the index left as it was, when there is no room for it.
    bool StartOver();
    // The n-th record (0 first) with the id; null when there are fewer.
    CFoundItem* Nth(int64_t id, int n) const;
    // Calls visit(record) on each record with the id, inserted last first, until it returns true;
    // returns that record, or null.
    template <class Visit>
    CFoundItem* Find(int64_t id, Visit visit) const
    {
        if (m_buckets.empty())
            return 0;
        for (CFoundItem* r = m_buckets[Bucket(id)]; r; r = m_links->NextInBucket(r))
        {
            if (r->Id == id && visit(r))
                return r;
        }
        return 0;
    }
    bool Contains(const CFoundItem* record) const;
    size_t size() const { return m_count; }
    size_t BucketBytes() const { return m_buckets.capacity() * sizeof(CFoundItem*); }
    void Clear();

private:
    size_t Bucket(int64_t id) const { return Hash(id) & (m_buckets.size() - 1); }
    static uint32_t Hash(int64_t id);

    CItemLinks* m_links;
    std::vector<CFoundItem*> m_buckets;   // a power of two of them, or none
    size_t m_count;
};

// Records by ParentId: for each parent the head of a list of its children, the one inserted last
// first. The children of the lost-fragments root are placeholders that leave it when their folder
// turns up, so they are kept in an array, where one is found and taken out quickly.
class CParentIndex
{
public:
    explicit CParentIndex(CItemLinks* links) : m_links(links), m_count(0) {}

    // Before the parent's other children. May throw std::bad_alloc (the record is then not inserted).
    void Insert(CFoundItem* record);
    // Takes the record out from under the parent it was inserted with; false when it is not there.
    bool Erase(CFoundItem* record, int64_t parentId);
    CFoundItem* Nth(int64_t parentId, int n) const;
    // Calls visit(record) on each child, inserted last first, until it returns true.
    template <class Visit>
    void ForEach(int64_t parentId, Visit visit) const
    {
        if (parentId == ITEM_ID_LOST_FRAGMENTS)
        {
            for (size_t i = m_lost.size(); i > 0; --i)
            {
                if (visit(m_lost[i - 1]))
                    return;
            }
            return;
        }
        std::unordered_map<int64_t, CFoundItem*>::const_iterator head = m_heads.find(parentId);
        if (head == m_heads.end())
            return;
        for (CFoundItem* r = head->second; r; r = m_links->NextSibling(r))
        {
            if (visit(r))
                return;
        }
    }
    size_t size() const { return m_count; }
    size_t Bytes() const;
    void Clear();

private:
    CItemLinks* m_links;
    std::unordered_map<int64_t, CFoundItem*> m_heads;
    std::vector<CFoundItem*> m_lost;   // children of ITEM_ID_LOST_FRAGMENTS, oldest first
    size_t m_count;
};

// Records by StartOffset, in offset order: a B+ tree whose leaves hold record pointers only (the
// offset is read from the record) and whose inner nodes hold the offsets that divide them. A
// record goes before the records already at its offset. Records are never taken out one by one.
// Allocation of the offset index's nodes; a test makes it fail (true: this allocation fails).
extern bool (*g_pfnOffsetIndexAllocationFails)();

class COffsetIndex
{
public:
    COffsetIndex();
    ~COffsetIndex();

    // May throw std::bad_alloc: the record is then not inserted and the index is as it was (a
    // split takes every node it needs before it changes anything).
    void Insert(CFoundItem* record);
    CFoundItem* FirstAtOrAfter(int64_t offset) const;   // the first record with StartOffset >= offset
    CFoundItem* FirstAfter(int64_t offset) const;       // the first record with StartOffset > offset
    CFoundItem* LastBefore(int64_t offset) const;       // the last record with StartOffset < offset
    // Calls match(record) on every record past offset, in offset order, until it returns true;
    // returns that record, or null.
    template <class Match>
    CFoundItem* FindAfter(int64_t offset, Match match) const
    {
        CPlace place = Seek(offset, true);
        for (; place.Leaf; Step(place))
        {
            CFoundItem* r = place.Leaf->Items[place.Slot];
            if (match(r))
                return r;
        }
        return 0;
    }
    size_t size() const { return m_count; }
    size_t Bytes() const { return m_bytes; }
    void Clear();

private:
    COffsetIndex(const COffsetIndex&);
    COffsetIndex& operator=(const COffsetIndex&);

    enum
    {
        LEAF_CAPACITY = 126,   // a leaf of 516 bytes
        INNER_CAPACITY = 64    // offsets of an inner node (one child more)
    };
    struct CLeaf
    {
        CLeaf* Next;
        CLeaf* Prev;
        uint32_t Count;
        CFoundItem* Items[LEAF_CAPACITY];
    };
    struct CInner
    {
        uint32_t Count;                      // offsets; children are one more
        int64_t Keys[INNER_CAPACITY];        // Keys[i]: the first offset of Children[i + 1]
        void* Children[INNER_CAPACITY + 1];
    };
    // A record's place: its leaf and slot; no leaf at the end.
    struct CPlace
    {
        CLeaf* Leaf;
        uint32_t Slot;
    };
    // The way down to a leaf: the inner node at each level (the root first) and the child taken.
    struct CPath
    {
        CInner* Nodes[32];
        uint32_t Child[32];
        int Depth;
    };

    // Nodes a split takes, allocated before it starts.
    struct CSpareNodes
    {
        CLeaf* Leaf;
        CInner* Inners[33];   // one per full inner level, and a new root
        int Count;
        CSpareNodes() : Leaf(0), Inners(), Count(0) {}
        ~CSpareNodes();
        CInner* Take() { return Inners[--Count]; }
    };

    // The first record at or past offset (past only when strictly); the path down when asked.
    CPlace Seek(int64_t offset, bool strictly, CPath* path = 0) const;
    static void Step(CPlace& place);
    // Allocates the new leaf and the inner nodes that the split of the leaf at the end of path
    // needs (the full inner nodes above it and a new root); throws std::bad_alloc, keeping none.
    void ReserveSplit(const CPath& path, CSpareNodes& spare) const;
    void InsertIntoParent(CPath& path, int level, int64_t key, void* right, CSpareNodes& spare);
    void FreeNode(void* node, int height);

    void* m_root;       // a leaf when m_height is 0
    int m_height;       // inner levels above the leaves
    size_t m_count;
    size_t m_bytes;     // of every node
};
