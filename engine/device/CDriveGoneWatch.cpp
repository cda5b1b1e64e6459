// Counts the chunks in a row that a gone drive could not give, and says when a job is to stop.
#include "engine/device/CDriveGoneWatch.h"
#include "engine/base/StringIds.h"

#include "engine/base/CLog.h"
#include "engine/device/CVolume.h"

bool CDriveGoneWatch::Note(const CUnreadableSectors& unreadable, bool nothingRead)
{
    if (IsGone())
        return true;
    if (!nothingRead || !unreadable.GoneError)
    {
        m_inARow = 0;
        return false;
    }
    m_error = unreadable.GoneError;
    ++m_inARow;
    return IsGone();
}

void CDriveGoneWatch::LogStop(CVolume* volume) const
{
    std::wstring line = FormatLangText(
        IDS_LOG_DRIVE_GONE, L"Volume %s no longer answers (%s): it was removed or is not ready, and the work on it stops",
        volume ? volume->GetDisplayName() : L"", CLog::SystemErrorText(m_error).c_str());
    LogVolumeErrorText(IDS_LOG_DRIVE_GONE, line);
}
