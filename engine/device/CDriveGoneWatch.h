// Tells a long job (recovery, drive image, sector scan) when its drive has stopped answering.
#pragma once

#include <stdint.h>

class CUnreadableSectors;
class CVolume;

// A job notes each chunk it read. A few chunks in a row of which nothing could be read because
// the device is gone (CUnreadableSectors::GoneError) end the job: one such chunk may be a drive
// that wakes up again, but a drive that keeps answering "not there" would otherwise cost every
// chunk of the job a failing read.
class CDriveGoneWatch
{
public:
    enum
    {
        GONE_CHUNKS = 3
    };

    CDriveGoneWatch() : m_inARow(0), m_error(0) {}

    // True once the drive is taken for gone (then it stays so until Reset). A chunk with any
    // sector read, or one that failed for another reason, starts the count again.
    bool Note(const CUnreadableSectors& unreadable, bool nothingRead);
    bool IsGone() const { return m_inARow >= GONE_CHUNKS; }
    // The system error of the last read that found the drive gone.
    unsigned long Error() const { return m_error; }
    void Reset()
    {
        m_inARow = 0;
        m_error = 0;
    }

    // Logs that the job stops because the volume no longer answers.
    void LogStop(CVolume* volume) const;

private:
    int m_inARow;
    unsigned long m_error;
};
