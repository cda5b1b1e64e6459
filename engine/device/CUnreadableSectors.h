// Sectors a split read could not read: runs of volume sectors, in order, whose bytes the reader left as zeros.
#pragma once

#include <stdint.h>

#include <vector>

// One run of unreadable sectors of a volume.
struct CUnreadableRun
{
    int64_t First;
    int64_t Count;
};

// What a split read (CVolume::ReadSectorsSplit) could not read. The runs are kept in ascending
// order and never touch each other (neighbours merge), so a caller can ask about any sector range.
class CUnreadableSectors
{
public:
    CUnreadableSectors();

    void Clear();
    // Adds a run in any order; it merges with the runs it touches.
    void Add(int64_t first, int64_t count);
    // Adds every run of another report.
    void Add(const CUnreadableSectors& other);

    bool IsEmpty() const { return m_runs.empty(); }
    // Sectors in all runs.
    int64_t SectorCount() const { return m_sectors; }
    const std::vector<CUnreadableRun>& Runs() const { return m_runs; }
    // True when any sector of [first, first + count) is unreadable.
    bool Overlaps(int64_t first, int64_t count) const;
    // Unreadable sectors of [first, first + count).
    int64_t CountIn(int64_t first, int64_t count) const;

    // The read gave up before it had tried every sector alone (its budget of reads or time was
    // spent, or it was told to stop): some sectors counted here may still be readable.
    bool GaveUp;
    // The system error of a read that found the device gone (unplugged, not ready, not
    // connected: CVolume::IsGoneError) when a sector read before would not read again either;
    // the read then stopped at once. 0 while it answers.
    unsigned long GoneError;

private:
    std::vector<CUnreadableRun> m_runs;
    int64_t m_sectors;
};
