// Tests of the found item record: layout, heap state, reset and the owned-name rules.
#include <gtest/gtest.h>

#include <string.h>
#include <string>

#include "found/FoundItemsTestUtil.h"
#include "engine/found/CFoundItem.h"

// Exercises one record by itself, without a store, and watches who owns its name. Records start
// zeroed from the heap or are set by Reset, names then go in through InitName or SetName, and
// ReleaseName or Free ends the life. A counting heap stands beside the tests that depend on exact
// allocations and frees.
TEST(CFoundItem, IsAnEightyEightByteRecordWithTheTreeHandleAfterTheName)
{
    EXPECT_EQ(88u, sizeof(CFoundItem));
    EXPECT_EQ(68u, offsetof(CFoundItem, Name));
    EXPECT_EQ(72u, FOUND_ITEM_HEAD_BYTES);
}

TEST(CFoundItem, FreshFromTheHeapEverythingIsZeroAndResetSetsTheMarkers)
{
    CFoundItem* item = CFoundItem::Alloc();
    ASSERT_TRUE(item != 0);
    EXPECT_EQ(0, item->Size);
    EXPECT_EQ(0u, item->TreeItem);
    EXPECT_TRUE(item->Name == 0);
    item->Id = 5;
    item->Flags = FIF_FOLDER;
    item->Reset();
    EXPECT_EQ(-1, item->Size);
    EXPECT_EQ(FOUND_ITEM_NO_TREE_ITEM, item->TreeItem);
    EXPECT_EQ(0, item->Id);
    EXPECT_EQ(0, item->Flags);
    CFoundItem::Free(item);
}

TEST(CFoundItem, InitNameWithoutANameReadsUnknownAndLeavesTheNameNull)
{
    CFoundItem item;
    item.Reset();
    EXPECT_STREQ(L"Unknown", item.InitName(0));
    EXPECT_TRUE(item.Name == 0);
    EXPECT_EQ(0, item.Flags);

    EXPECT_STREQ(L"a.jpg", item.InitName(L"a.jpg"));
    EXPECT_EQ(FIF_OWN_NAME | FIF_NAME_ALLOCATED, item.Flags);
    // A null argument does not clear a name already held; "Unknown" is the answer only while the
    // field is still null.
    EXPECT_STREQ(L"a.jpg", item.InitName(0));
    item.ReleaseName();
}

TEST(CFoundItem, SetNameKeepsTheOldNameOnEmptyAndFreesOnlyAnOwnedOne)
{
    CountedFoundItemHeap heap;
    CFoundItem item;
    item.Reset();
    wchar_t borrowed[] = L"borrowed";
    item.Name = borrowed;
    // FIF_OWN_NAME without FIF_NAME_ALLOCATED marks a name that must not be freed, since here it
    // points at a stack array.
    item.Flags = FIF_OWN_NAME;

    EXPECT_EQ(borrowed, item.SetName(L""));
    EXPECT_EQ(borrowed, item.SetName(0));
    EXPECT_EQ(FIF_OWN_NAME, item.Flags);

    // Not owned: the old pointer is left alone, only the new copy is taken.
    EXPECT_STREQ(L"first", item.SetName(L"first"));
    EXPECT_EQ(1, heap.Allocated());
    EXPECT_EQ(0, heap.Freed());
    EXPECT_STREQ(L"borrowed", borrowed);

    // Owned: replacing it gives the first copy back.
    EXPECT_STREQ(L"second", item.SetName(L"second"));
    EXPECT_EQ(2, heap.Allocated());
    EXPECT_EQ(1, heap.Freed());
    item.ReleaseName();
    EXPECT_EQ(0, heap.Live());
    EXPECT_TRUE(item.Name == 0);
}

TEST(CFoundItem, NamesFromTheDiskAreCutToTheBound)
{
    std::wstring longName(5000, L'x');
    CFoundItem item;
    item.Reset();
    item.InitName(longName.c_str());
    // 5000 characters go in and FOUND_ITEM_NAME_MAX remain, so a damaged name on disk cannot grow
    // the record's copy without limit.
    EXPECT_EQ((size_t)FOUND_ITEM_NAME_MAX, wcslen(item.Name));
    item.ReleaseName();
}

TEST(CFoundItem, FreeOfAMergedRecordLeavesItsNameFieldAlone)
{
    CountedFoundItemHeap heap;
    CFoundItem* item = CFoundItem::Alloc();
    wchar_t notOwned[] = L"x";
    item->Name = notOwned;
    // Without an allocated flag Free must leave the stack array alone and give back just the
    // record.
    item->Flags = FIF_MERGED_MARK;
    CFoundItem::Free(item);
    EXPECT_EQ(0, heap.Live());
}
