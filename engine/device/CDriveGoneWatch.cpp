// Keeps the verdict that a job's drive no longer answers, and says so in the log.
#include "engine/device/CDriveGoneWatch.h"
#include "engine/base/StringIds.h"

#include "engine/base/CLog.h"
#include "engine/device/CVolume.h"

bool CDriveGoneWatch::Note(const CUnreadableSectors& unreadable)
{
    return NoteError(unreadable.GoneError);
}

bool CDriveGoneWatch::NoteError(unsigned long goneError)
{
    if (!IsGone() && goneError)
        m_error = goneError;
    return IsGone();
}

void CDriveGoneWatch::LogStop(CVolume* volume) const
{
    std::wstring line = FormatLangText(
        IDS_LOG_DRIVE_GONE, L"Volume %s no longer answers (%s): it was removed or is not ready, and the work on it stops",
        volume ? volume->GetDisplayName() : L"", CLog::SystemErrorText(m_error).c_str());
    LogVolumeErrorText(IDS_LOG_DRIVE_GONE, line);
}
