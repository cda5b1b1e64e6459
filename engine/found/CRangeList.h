// List of {begin, count} ranges: a found item's fragments, a file system's used areas.
#pragma once

#include <stdint.h>
#include <vector>

// Units are the producer's (bytes and sectors for a found file's fragment, clusters elsewhere).
struct CRange
{
    int64_t Begin;
    int64_t Count;
};

class CRangeList
{
public:
    CRangeList();
    ~CRangeList();

    // Appends a range; returns 0 when the memory cannot be had, else 1.
    int Add(int64_t begin, int64_t count);

    int GetSize() const { return (int)m_ranges.size(); }

    // The range at i; an index outside the list gives {0, 0}.
    CRange GetAt(int i) const;
    CRange operator[](int i) const { return GetAt(i); }

    void RemoveAll() { m_ranges.clear(); }

private:
    std::vector<CRange> m_ranges;
};
