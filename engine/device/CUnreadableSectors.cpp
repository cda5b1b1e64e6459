// Sectors a split read could not read: an ordered list of merged runs, and the untried ones among them.
#include "engine/device/CUnreadableSectors.h"

#include <algorithm>

namespace
{

bool EndsBefore(const CUnreadableRun& run, int64_t sector)
{
    return run.First + run.Count < sector;
}

bool EndsAtOrBefore(const CUnreadableRun& run, int64_t sector)
{
    return run.First + run.Count <= sector;
}

} // namespace

int64_t AddSectorRun(std::vector<CUnreadableRun>& runs, int64_t first, int64_t count)
{
    if (count <= 0 || first < 0 || first > INT64_MAX - count)
        return 0;
    int64_t end = first + count;
    // The first run that ends at or after first: it is the first one this run can touch.
    std::vector<CUnreadableRun>::iterator from = std::lower_bound(runs.begin(), runs.end(), first, EndsBefore);
    std::vector<CUnreadableRun>::iterator to = from;
    int64_t mergedFirst = first;
    int64_t mergedEnd = end;
    int64_t before = 0;
    while (to != runs.end() && to->First <= end)
    {
        if (to->First < mergedFirst)
            mergedFirst = to->First;
        if (to->First + to->Count > mergedEnd)
            mergedEnd = to->First + to->Count;
        before += to->Count;
        ++to;
    }
    CUnreadableRun merged = {mergedFirst, mergedEnd - mergedFirst};
    from = runs.erase(from, to);
    runs.insert(from, merged);
    return merged.Count - before;
}

std::vector<CUnreadableRun> SectorsOutside(const std::vector<CUnreadableRun>& runs, int64_t first, int64_t count)
{
    std::vector<CUnreadableRun> outside;
    if (count <= 0)
        return outside;
    int64_t at = first;
    const int64_t end = first + count;
    std::vector<CUnreadableRun>::const_iterator it = std::lower_bound(runs.begin(), runs.end(), first, EndsAtOrBefore);
    for (; it != runs.end() && it->First < end && at < end; ++it)
    {
        if (it->First > at)
        {
            CUnreadableRun gap = {at, it->First - at};
            outside.push_back(gap);
        }
        if (it->First + it->Count > at)
            at = it->First + it->Count;
    }
    if (at < end)
    {
        CUnreadableRun rest = {at, end - at};
        outside.push_back(rest);
    }
    return outside;
}

CUnreadableSectors::CUnreadableSectors() : GaveUp(false), GoneError(0), m_sectors(0), m_untriedSectors(0)
{
}

void CUnreadableSectors::Clear()
{
    m_runs.clear();
    m_sectors = 0;
    m_untried.clear();
    m_untriedSectors = 0;
    GaveUp = false;
    GoneError = 0;
}

void CUnreadableSectors::Add(int64_t first, int64_t count)
{
    m_sectors += AddSectorRun(m_runs, first, count);
}

void CUnreadableSectors::AddUntried(int64_t first, int64_t count)
{
    Add(first, count);
    m_untriedSectors += AddSectorRun(m_untried, first, count);
}

void CUnreadableSectors::Add(const CUnreadableSectors& other)
{
    for (size_t i = 0; i < other.m_runs.size(); i++)
        Add(other.m_runs[i].First, other.m_runs[i].Count);
    for (size_t i = 0; i < other.m_untried.size(); i++)
        m_untriedSectors += AddSectorRun(m_untried, other.m_untried[i].First, other.m_untried[i].Count);
    GaveUp = GaveUp || other.GaveUp;
    if (other.GoneError)
        GoneError = other.GoneError;
}

std::vector<CUnreadableRun> CUnreadableSectors::TriedRuns() const
{
    if (m_untried.empty())
        return m_runs;
    std::vector<CUnreadableRun> tried;
    for (size_t i = 0; i < m_runs.size(); i++)
    {
        std::vector<CUnreadableRun> parts = SectorsOutside(m_untried, m_runs[i].First, m_runs[i].Count);
        tried.insert(tried.end(), parts.begin(), parts.end());
    }
    return tried;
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
