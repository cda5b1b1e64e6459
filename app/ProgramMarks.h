// The named mutexes by which the program and its setup know that the other one runs.
#pragma once
#include <windows.h>

// Held while the program runs and never waited on: the setup and the uninstaller look for these names and leave
// the program folder alone while a copy of the program runs, in this session or another one (the global name
// cannot be made without the rights the program asks for; the session's name always can).
class CRunningMark
{
public:
    CRunningMark();
    ~CRunningMark();
    CRunningMark(const CRunningMark&) = delete;
    CRunningMark& operator=(const CRunningMark&) = delete;
    // Lets go of both names before the program ends.
    void Release();

private:
    HANDLE m_Session;
    HANDLE m_Global;
};

// True while a setup or an uninstaller of the program runs, in this session or another one: the program's
// files are then being replaced or removed.
bool SetupIsRunning();
