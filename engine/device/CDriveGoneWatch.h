// Tells a long job (recovery, drive image, sector scan) when its drive has stopped answering.
#pragma once

#include <stdint.h>

class CUnreadableSectors;
class CVolume;

// A job notes each chunk it read. The split read decides by time whether the drive is gone (it
// answered nothing, not even a sector that read well before, for the drive's whole silence:
// CUnreadableSectors::GoneError); a chunk that found it so ends the job, whatever came before.
// Failed reads alone never do: a spent budget only costs those sectors.
class CDriveGoneWatch
{
public:
    CDriveGoneWatch() : m_error(0) {}

    // True once the drive is taken for gone (then it stays so until Reset).
    bool Note(const CUnreadableSectors& unreadable);
    // The same for a chunk's verdict given as the error alone (0: the drive answered).
    bool NoteError(unsigned long goneError);
    bool IsGone() const { return m_error != 0; }
    // The system error of the read that found the drive gone.
    unsigned long Error() const { return m_error; }
    void Reset() { m_error = 0; }

    // Logs that the job stops because the volume no longer answers.
    void LogStop(CVolume* volume) const;

private:
    unsigned long m_error;
};
