// The try-to-open job: recovers the chosen items into the temporary folder and opens the last one.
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

    // The job with the temporary folder as target; Recovered is not reset. Returns the thread,
    // or INVALID_HANDLE_VALUE when it cannot start.
    HANDLE StartAndOpen(CVolume* volume = 0);

    // When files were opened: asks text 200 "Delete temporary files?" (caption 157) and on Yes
    // deletes them. Returns 1. Called on the user-interface thread.
    int DeleteTemporaryFiles();

    // Paths of the files that were opened (or offered for opening).
    std::vector<std::wstring> GetTemporaryFiles();

protected:
    void AfterLastFile();

private:
    std::vector<std::wstring> TemporaryFiles;
    CRITICAL_SECTION m_filesLock;
};
