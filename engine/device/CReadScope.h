// One chunk of a job's reads: the budget and the stop flag every reader on the job's thread shares while it lasts.
#pragma once

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include <vector>

// A job (drive image, sector scan, recovery) makes one for each chunk it reads, on its own thread.
// Every split read made on that thread while it lives (CVolume::ReadSectorsSplit, whichever reader
// makes it: the item reader, the FAT or NTFS reader, the scan, the image writer) counts in its one
// budget and hears its stop flag, so a chunk read in many pieces (a file in single clusters) costs
// no more than one read in one piece, and a stop ends it at once:
//   - once the flag is 0, no read is made any more; what is left is untried;
//   - once the budget is spent, no read is made any more either; what is left is unreadable;
//   - once a read found the drive gone, no read is made any more; what is left is untried.
// Scopes nest: a scope made while another lives replaces it until it ends.
class CReadScope
{
public:
    // keepGoing: the job's flag, non-zero while it may go on (null: the job is never stopped).
    // install false makes a budget of its own for one split read on a thread that has no scope.
    explicit CReadScope(volatile LONG* keepGoing, bool install = true);
    ~CReadScope();

    // The scope of the calling thread, or null.
    static CReadScope* Current();

    bool IsStopped() const { return m_keepGoing && *m_keepGoing == 0; }
    // True once the reads counted have spent the budget (g_SplitReadBudget when the scope was made).
    bool IsSpent() const;
    // Counts one read that was not a plain first success of a split read, and the time it took:
    // healthy reads cost a chunk nothing, failing ones and those that pick a failed range apart do.
    void CountRead(DWORD milliseconds);
    uint32_t Reads() const { return m_reads; }

    // Marks bytes of a caller's buffer that no read filled because the job stopped or the drive went.
    void NoteUntried(const void* at, size_t bytes);
    // Bytes at the end of [buffer, buffer + bytes) that no read of this scope filled for that reason:
    // what a copy that was cut short may leave out, so that it ends at the last byte read. Parts of the
    // buffer filled through another buffer are not known here and count as read.
    size_t UntriedTail(const void* buffer, size_t bytes) const;

    // What the scope's reads met.
    bool GaveUp;                 // the budget was spent
    bool Stopped;                // a read was left out because the job was stopped
    unsigned long GoneError;     // the drive was found gone (the system error), 0 while it answers

private:
    CReadScope(const CReadScope&);
    CReadScope& operator=(const CReadScope&);

    struct CBytes
    {
        uintptr_t At;
        size_t Count;
    };

    volatile LONG* m_keepGoing;
    uint32_t m_maxReads;
    DWORD m_maxMs;
    uint32_t m_reads;
    DWORD m_ms;
    bool m_installed;
    CReadScope* m_previous;
    std::vector<CBytes> m_untried;
};
