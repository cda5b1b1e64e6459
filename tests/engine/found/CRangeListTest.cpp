// Tests of the range list that describes a found item's fragments.
#include <gtest/gtest.h>

#include "engine/found/CRangeList.h"

TEST(CRangeList, KeepsRangesInOrder)
{
    CRangeList list;
    EXPECT_EQ(0, list.GetSize());
    list.Add(4096, 8);
    list.Add(-1, 0);
    ASSERT_EQ(2, list.GetSize());
    EXPECT_EQ(4096, list[0].Begin);
    EXPECT_EQ(8, list[0].Count);
    EXPECT_EQ(-1, list.GetAt(1).Begin);
    EXPECT_EQ(0, list.GetAt(2).Count);
    list.RemoveAll();
    EXPECT_EQ(0, list.GetSize());
}
