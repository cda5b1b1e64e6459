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
// Among them, the untried ones: sectors no read was tried for at all, because the job was stopped
// or the drive went away first (what a later try may still read), as against sectors a read was
// tried for and failed.
class CUnreadableSectors
{
public:
    CUnreadableSectors();

    void Clear();
    // Adds a run in any order; it merges with the runs it touches.
    void Add(int64_t first, int64_t count);
    // Adds a run that no read was tried for (it is unreadable as well).
    void AddUntried(int64_t first, int64_t count);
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

    // The untried runs and their sectors.
    const std::vector<CUnreadableRun>& UntriedRuns() const { return m_untried; }
    int64_t UntriedCount() const { return m_untriedSectors; }
    // Sectors that were tried and could not be read.
    int64_t TriedCount() const { return m_sectors - m_untriedSectors; }
    // The runs a read was tried for and failed (the runs less the untried ones), in order.
    std::vector<CUnreadableRun> TriedRuns() const;

    // The read spent its budget of reads or time before it had tried every sector alone: some
    // sectors counted here may still be readable.
    bool GaveUp;
    // The system error of a read that found the device gone (unplugged, not ready, not
    // connected): it answered nothing, not even a sector read well before, for the whole time a
    // drive is given (CVolume's drive silence). The read then stopped at once. 0 while it answers.
    unsigned long GoneError;

private:
    std::vector<CUnreadableRun> m_runs;
    int64_t m_sectors;
    std::vector<CUnreadableRun> m_untried;
    int64_t m_untriedSectors;
};

// Adds [first, first + count) to a list of runs kept in order and merged; returns the sectors it
// added that were not in the list before.
int64_t AddSectorRun(std::vector<CUnreadableRun>& runs, int64_t first, int64_t count);
// The parts of [first, first + count) that none of the runs covers, in order.
std::vector<CUnreadableRun> SectorsOutside(const std::vector<CUnreadableRun>& runs, int64_t first, int64_t count);
