// The try-to-open job: recovers the first chosen file into the temporary folder, opens it and keeps the record of
// every temporary copy for the exits to delete.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "engine/recovery/CRecovery.h"

// True for a name whose type can run code when opened with its associated program (exe, com,
// scr, bat, cmd, js, vbs, hta, lnk, url, msi, reg, ps1 and the like); compared without case.
bool IsExecutableType(const wchar_t* name);

class CTryOpenRecovery : public CRecovery
{
public:
    CTryOpenRecovery();
    ~CTryOpenRecovery();

    // The job with the temporary folder as target; Recovered is not reset. It opens one file: the
    // first file of Files (folders and volume nodes before it are passed over; the rest of Files is
    // dropped). Returns the thread, or INVALID_HANDLE_VALUE when it cannot start (no file among
    // Files, or a job still runs).
    HANDLE StartAndOpen(CVolume* volume = 0);

    // The record of temporary copies, kept until the program ends. Every file a try-open job leaves
    // in the temporary folder is in it, whether it was opened or not (refused type, failed open,
    // abort in mid-copy, partial copy). Exits call DeleteTemporaryFiles on the user-interface
    // thread: when the record holds files, it asks text 200 "Delete temporary files?" (caption
    // 157) through the host's questions and on Yes deletes them and empties the record. Returns 1.
    int DeleteTemporaryFiles();

    // Paths in the record, in the order they were written.
    std::vector<std::wstring> GetTemporaryFiles();

protected:
    void AfterLastFile();
    void FileKept(const std::wstring& path);

private:
    std::vector<std::wstring> TemporaryFiles;
    CRITICAL_SECTION m_filesLock;
};
