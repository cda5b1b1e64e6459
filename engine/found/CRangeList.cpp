// List of {begin, count} ranges.
#include "engine/found/CRangeList.h"

#include <new>

// Keeps ranges in the order they were added, without sorting, merging or checking them.
CRangeList::CRangeList()
{
}

CRangeList::~CRangeList()
{
}

int CRangeList::Add(int64_t begin, int64_t count)
{
    try
    {
        CRange range = { begin, count };
        m_ranges.push_back(range);
        return 1;
    }
    catch (const std::bad_alloc&)
    {
        // A failed push_back leaves the earlier ranges intact.
        return 0;
    }
}

CRange CRangeList::GetAt(int i) const
{
    if (i < 0 || (size_t)i >= m_ranges.size())
    {
        // An added {0, 0} looks the same; GetSize tells them apart.
        CRange none = { 0, 0 };
        return none;
    }
    return m_ranges[(size_t)i];
}
