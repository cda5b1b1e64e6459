// Sectors a split read could not read: an ordered list of merged runs.
#include "engine/device/CUnreadableSectors.h"

#include <algorithm>

namespace
{

bool EndsBefore(const CUnreadableRun& run, int64_t sector)
{
    return run.First + run.Count < sector;
}

} // namespace

CUnreadableSectors::CUnreadableSectors() : GaveUp(false), GoneError(0), m_sectors(0)
{
}

void CUnreadableSectors::Clear()
{
    m_runs.clear();
    m_sectors = 0;
    GaveUp = false;
    GoneError = 0;
}

void CUnreadableSectors::Add(int64_t first, int64_t count)
{
    if (count <= 0 || first < 0 || first > INT64_MAX - count)
        return;
    int64_t end = first + count;
    // The first run that ends at or after first: it is the first one this run can touch.
    std::vector<CUnreadableRun>::iterator from = std::lower_bound(m_runs.begin(), m_runs.end(), first, EndsBefore);
    std::vector<CUnreadableRun>::iterator to = from;
    int64_t mergedFirst = first;
    int64_t mergedEnd = end;
    while (to != m_runs.end() && to->First <= end)
    {
        if (to->First < mergedFirst)
            mergedFirst = to->First;
        if (to->First + to->Count > mergedEnd)
            mergedEnd = to->First + to->Count;
        m_sectors -= to->Count;
        ++to;
    }
    CUnreadableRun merged = {mergedFirst, mergedEnd - mergedFirst};
    from = m_runs.erase(from, to);
    m_runs.insert(from, merged);
    m_sectors += merged.Count;
}

void CUnreadableSectors::Add(const CUnreadableSectors& other)
{
    for (size_t i = 0; i < other.m_runs.size(); i++)
        Add(other.m_runs[i].First, other.m_runs[i].Count);
    GaveUp = GaveUp || other.GaveUp;
    if (other.GoneError)
        GoneError = other.GoneError;
}

bool CUnreadableSectors::Overlaps(int64_t first, int64_t count) const
{
    return CountIn(first, count) > 0;
}

int64_t CUnreadableSectors::CountIn(int64_t first, int64_t count) const
{
    if (count <= 0 || m_runs.empty())
        return 0;
    int64_t end = first + count;
    int64_t n = 0;
    std::vector<CUnreadableRun>::const_iterator it =
        std::lower_bound(m_runs.begin(), m_runs.end(), first + 1, EndsBefore);
    for (; it != m_runs.end() && it->First < end; ++it)
    {
        int64_t a = it->First > first ? it->First : first;
        int64_t b = it->First + it->Count < end ? it->First + it->Count : end;
        if (b > a)
            n += b - a;
    }
    return n;
}
