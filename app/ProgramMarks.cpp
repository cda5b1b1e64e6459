// The named mutexes the program and its setup hold while they run.
#include "app/ProgramMarks.h"

namespace
{
const wchar_t kRunningMark[] = L"MediaVantrellRunning";
const wchar_t kRunningMarkGlobal[] = L"Global\\MediaVantrellRunning";
const wchar_t kSetupMark[] = L"MediaVantrellSetupRunning";
const wchar_t kSetupMarkGlobal[] = L"Global\\MediaVantrellSetupRunning";

// A mutex that exists but may not be opened (another user's setup) is there all the same.
bool MarkExists(const wchar_t* name)
{
    HANDLE mark = ::OpenMutexW(SYNCHRONIZE, FALSE, name);
    if (mark)
    {
        ::CloseHandle(mark);
        return true;
    }
    return ::GetLastError() == ERROR_ACCESS_DENIED;
}
}

CRunningMark::CRunningMark()
    : m_Session(::CreateMutexW(nullptr, FALSE, kRunningMark)),
      m_Global(::CreateMutexW(nullptr, FALSE, kRunningMarkGlobal))
{
}

CRunningMark::~CRunningMark()
{
    Release();
}

void CRunningMark::Release()
{
    if (m_Global)
        ::CloseHandle(m_Global);
    if (m_Session)
        ::CloseHandle(m_Session);
    m_Global = m_Session = nullptr;
}

bool SetupIsRunning()
{
    return MarkExists(kSetupMark) || MarkExists(kSetupMarkGlobal);
}
