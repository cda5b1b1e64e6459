// The store's indexes against ordered multi-maps: the same records come back in the same order.
#include <gtest/gtest.h>

#include <map>
#include <new>
#include <vector>

#include "engine/found/CFoundItemIndex.h"

namespace
{

// A multi-map in which a record inserted under a key already present goes before the others: the
// order the store promises.
typedef std::multimap<int64_t, CFoundItem*> Reference;

void InsertFirst(Reference& map, int64_t key, CFoundItem* record)
{
    map.insert(map.lower_bound(key), Reference::value_type(key, record));
}

struct Records
{
    explicit Records(size_t n) : Items(n)
    {
        for (size_t i = 0; i < n; i++)
        {
            memset(&Items[i], 0, sizeof(CFoundItem));
            Items[i].Reset();
        }
    }
    std::vector<CFoundItem> Items;
};

uint32_t Next(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// The index holds exactly the reference's records, in its order (walked from before the first offset).
void ExpectSameOrder(const Reference& reference, const COffsetIndex& index, const char* what)
{
    ASSERT_EQ(reference.size(), index.size()) << what;
    std::vector<CFoundItem*> walked;
    index.FindAfter(INT64_MIN, [&](CFoundItem* r) {
        walked.push_back(r);
        return false;
    });
    ASSERT_EQ(reference.size(), walked.size()) << what;
    size_t k = 0;
    for (Reference::const_iterator it = reference.begin(); it != reference.end(); ++it, ++k)
        ASSERT_EQ(it->second, walked[k]) << what << ", position " << k;
}

} // namespace

TEST(COffsetIndex, AgreesWithAnOrderedMultiMapWhateverTheOrderOfInsertion)
{
    // In order (the bulk build), in reverse, at random with many records at one offset, and
    // interleaved (a scan between walked entries): enough records for inner nodes to split.
    const size_t n = 40000;
    for (int pattern = 0; pattern < 4; pattern++)
    {
        SCOPED_TRACE(pattern);
        Records records(n);
        COffsetIndex index;
        Reference reference;
        uint32_t state = 7 + pattern;
        for (size_t i = 0; i < n; i++)
        {
            int64_t offset;
            switch (pattern)
            {
            case 0:
                offset = (int64_t)i * 512;
                break;
            case 1:
                offset = (int64_t)(n - i) * 512;
                break;
            case 2:
                offset = (int64_t)(Next(state) % 3000) * 512;   // about 13 records an offset
                break;
            default:
                offset = i < n / 2 ? (int64_t)i * 1024 : (int64_t)(i - n / 2) * 1024 + 512;
                break;
            }
            records.Items[i].StartOffset = offset;
            index.Insert(&records.Items[i]);
            InsertFirst(reference, offset, &records.Items[i]);
        }
        ExpectSameOrder(reference, index, "the whole order");
        if (HasFatalFailure())
            return;

        // Each kind of search at offsets stored, between them and past both ends.
        for (int probe = 0; probe < 3000; probe++)
        {
            int64_t offset = (int64_t)(Next(state) % (n * 2 + 10)) * 256 - 512;
            Reference::iterator lower = reference.lower_bound(offset);
            Reference::iterator upper = reference.upper_bound(offset);
            EXPECT_EQ(lower == reference.end() ? 0 : lower->second, index.FirstAtOrAfter(offset)) << offset;
            EXPECT_EQ(upper == reference.end() ? 0 : upper->second, index.FirstAfter(offset)) << offset;
            CFoundItem* before = 0;
            if (lower != reference.begin())
            {
                Reference::iterator previous = lower;
                --previous;
                before = previous->second;
            }
            EXPECT_EQ(before, index.LastBefore(offset)) << offset;
        }
    }
}

TEST(COffsetIndex, AnEmptyIndexFindsNothingAndClearsToEmpty)
{
    COffsetIndex index;
    EXPECT_TRUE(index.FirstAtOrAfter(0) == 0);
    EXPECT_TRUE(index.FirstAfter(-5) == 0);
    EXPECT_TRUE(index.LastBefore(1 << 20) == 0);
    Records records(300);
    for (size_t i = 0; i < records.Items.size(); i++)
    {
        records.Items[i].StartOffset = 4096;
        index.Insert(&records.Items[i]);
    }
    EXPECT_EQ(&records.Items[299], index.FirstAtOrAfter(4096)) << "the one inserted last comes first";
    EXPECT_TRUE(index.FirstAfter(4096) == 0);
    EXPECT_GT(index.Bytes(), 0u);
    index.Clear();
    EXPECT_EQ(0u, index.size());
    EXPECT_TRUE(index.FirstAtOrAfter(0) == 0);
}

namespace
{

// The allocation seam: the allocation that many from now fails (-1: none does).
int g_allocationsUntilFailure = -1;
bool CountedAllocationFails()
{
    if (g_allocationsUntilFailure < 0)
        return false;
    return g_allocationsUntilFailure-- == 0;
}

class ScopedAllocationFailures
{
public:
    ScopedAllocationFailures() { g_pfnOffsetIndexAllocationFails = CountedAllocationFails; }
    ~ScopedAllocationFailures()
    {
        g_pfnOffsetIndexAllocationFails = 0;
        g_allocationsUntilFailure = -1;
    }
};

// The index holds the reference's records in its order, and LastBefore and FirstAfter answer as
// the reference does at every stored offset and beside it.
void ExpectSameAs(const Reference& reference, const COffsetIndex& index, const char* what)
{
    ExpectSameOrder(reference, index, what);
    if (::testing::Test::HasFatalFailure())
        return;
    CFoundItem* previous = 0;
    for (Reference::const_iterator it = reference.begin(); it != reference.end();)
    {
        int64_t offset = it->first;
        ASSERT_EQ(previous, index.LastBefore(offset)) << what << ", offset " << offset;
        ASSERT_EQ(it->second, index.FirstAtOrAfter(offset)) << what << ", offset " << offset;
        Reference::const_iterator next = reference.upper_bound(offset);
        ASSERT_EQ(next == reference.end() ? 0 : next->second, index.FirstAfter(offset)) << what << ", offset " << offset;
        Reference::const_iterator last = next;
        --last;
        previous = last->second;
        ASSERT_EQ(previous, index.LastBefore(offset + 1)) << what << ", offset " << offset + 1;
        it = next;
    }
}

} // namespace

TEST(COffsetIndex, AnInsertThatRunsOutOfMemoryLeavesTheIndexAsItWas)
{
    // Every allocation of every insert fails once, in turn, before the insert is let through:
    // leaf splits under a parent with room, under full parents up to the root, and the root's
    // own splits, in order and at random (the two ways leaves are split).
    const size_t n = 9000;
    for (int pattern = 0; pattern < 2; pattern++)
    {
        SCOPED_TRACE(pattern);
        Records records(n);
        COffsetIndex index;
        Reference reference;
        ScopedAllocationFailures seam;
        uint32_t state = 11;
        int failures = 0;
        int deepest = 0;
        for (size_t i = 0; i < n; i++)
        {
            int64_t offset = pattern == 0 ? (int64_t)i * 512 : (int64_t)(Next(state) % 4000) * 512;
            records.Items[i].StartOffset = offset;
            for (int k = 0;; k++)
            {
                g_allocationsUntilFailure = k;
                bool threw = false;
                try
                {
                    index.Insert(&records.Items[i]);
                }
                catch (const std::bad_alloc&)
                {
                    threw = true;
                }
                g_allocationsUntilFailure = -1;
                if (!threw)
                    break;
                failures++;
                if (k + 1 > deepest)
                    deepest = k + 1;
                ExpectSameAs(reference, index, "after a failed insert");
                if (HasFatalFailure())
                    return;
                ASSERT_LT(k, 40) << "an insert that never succeeds";
            }
            InsertFirst(reference, offset, &records.Items[i]);
        }
        ExpectSameAs(reference, index, "at the end");
        EXPECT_GT(failures, 60) << "splits were tried";
        EXPECT_GE(deepest, 3) << "a split reached a full inner node under a full root";
    }
}

TEST(CIdAndParentIndex, AgreeWithOrderedMultiMapsThroughGrowthAndPlaceholdersLeaving)
{
    const size_t n = 30000;
    Records records(n);
    CItemLinks links;
    CIdIndex byId(&links);
    CParentIndex byParent(&links);
    Reference ids, parents;
    uint32_t state = 99;
    for (size_t i = 0; i < n; i++)
    {
        CFoundItem& r = records.Items[i];
        // Ids with repeats (first clusters shared), parents of a few hundred folders and the lost
        // fragments root, the strides a disk gives.
        r.Id = (int64_t)(Next(state) % 9000) * 64;
        r.ParentId = i % 50 == 0 ? ITEM_ID_LOST_FRAGMENTS : (int64_t)(Next(state) % 400);
        // The owner grows the id table the way the store does: every record again, in order.
        if (byId.WantsGrowth() && byId.StartOver())
        {
            for (size_t j = 0; j < i; j++)
                byId.Insert(&records.Items[j]);
        }
        byId.Insert(&r);
        byParent.Insert(&r);
        InsertFirst(ids, r.Id, &r);
        InsertFirst(parents, r.ParentId, &r);
    }
    // Every third placeholder leaves the lost fragments for a folder of its own.
    for (size_t i = 0; i < n; i += 150)
    {
        CFoundItem& r = records.Items[i];
        ASSERT_TRUE(byParent.Erase(&r, ITEM_ID_LOST_FRAGMENTS));
        std::pair<Reference::iterator, Reference::iterator> range = parents.equal_range(ITEM_ID_LOST_FRAGMENTS);
        for (Reference::iterator it = range.first; it != range.second; ++it)
            if (it->second == &r)
            {
                parents.erase(it);
                break;
            }
        r.ParentId = 7;
        byParent.Insert(&r);
        InsertFirst(parents, 7, &r);
    }
    EXPECT_FALSE(byParent.Erase(&records.Items[0], ITEM_ID_LOST_FRAGMENTS)) << "it left already";
    EXPECT_EQ(ids.size(), byId.size());
    EXPECT_EQ(parents.size(), byParent.size());

    for (int64_t id = 0; id < 9000 * 64; id += 64)
    {
        std::pair<Reference::iterator, Reference::iterator> range = ids.equal_range(id);
        int k = 0;
        for (Reference::iterator it = range.first; it != range.second; ++it, ++k)
            ASSERT_EQ(it->second, byId.Nth(id, k)) << id << " #" << k;
        ASSERT_TRUE(byId.Nth(id, k) == 0) << id;
    }
    for (int64_t parent = -18; parent < 400; parent++)
    {
        std::pair<Reference::iterator, Reference::iterator> range = parents.equal_range(parent);
        std::vector<CFoundItem*> children;
        byParent.ForEach(parent, [&](CFoundItem* c) {
            children.push_back(c);
            return false;
        });
        size_t k = 0;
        for (Reference::iterator it = range.first; it != range.second; ++it, ++k)
        {
            ASSERT_LT(k, children.size()) << parent;
            ASSERT_EQ(it->second, children[k]) << parent << " #" << k;
            ASSERT_EQ(it->second, byParent.Nth(parent, (int)k)) << parent << " #" << k;
        }
        ASSERT_EQ(k, children.size()) << parent;
    }
    EXPECT_TRUE(byId.Contains(&records.Items[n / 2]));
    CFoundItem stranger;
    memset(&stranger, 0, sizeof(stranger));
    stranger.Id = records.Items[n / 2].Id;
    EXPECT_FALSE(byId.Contains(&stranger));
}

TEST(CItemLinks, AVolumeNodeKeepsItsLinksOutsideItselfSoTwoStoresCanHoldIt)
{
    CFoundItem volume;
    memset(&volume, 0, sizeof(volume));
    volume.Flags = FIF_VOLUME;
    CFoundItem other;
    memset(&other, 0, sizeof(other));
    CItemLinks first, second;
    first.SetNextInBucket(&volume, &other);
    second.SetNextInBucket(&volume, 0);
    first.SetNextSibling(&volume, 0);
    second.SetNextSibling(&volume, &other);
    EXPECT_EQ(&other, first.NextInBucket(&volume));
    EXPECT_TRUE(second.NextInBucket(&volume) == 0);
    EXPECT_EQ(&other, second.NextSibling(&volume));
    EXPECT_EQ(0u, volume.Reserved1);
    EXPECT_EQ(0u, volume.Reserved3[0]);
    // Any other record carries its links itself; a copy handed out has them cleared.
    first.SetNextInBucket(&other, &volume);
    EXPECT_NE(0u, other.Reserved1);
    CFoundItem copy = other;
    CItemLinks::ClearWords(&copy);
    EXPECT_EQ(0u, copy.Reserved1);
}
