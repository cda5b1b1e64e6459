// Helpers of the scan and analysis-driver tests.
#include "scan/CSectorScanTestUtil.h"

#include <windows.h>
#include <tlhelp32.h>

#include "engine/scan/CSignature.h"

CSignature* NewScanRecord(uint32_t id, const wchar_t* pattern)
{
    CSignature* record = new CSignature();
    record->Id = id;
    record->ParsePattern(pattern);
    return record;
}

std::vector<DWORD> ThreadIds()
{
    std::vector<DWORD> ids;
    // The thread snapshot ignores the process id argument and lists the threads of the whole
    // system, so the loop below has to filter by owner.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return ids;
    THREADENTRY32 entry;
    // Thread32First fails unless dwSize is filled in beforehand.
    entry.dwSize = sizeof(entry);
    DWORD self = GetCurrentProcessId();
    if (Thread32First(snapshot, &entry))
    {
        do
        {
            if (entry.th32OwnerProcessID == self)
                ids.push_back(entry.th32ThreadID);
        } while (Thread32Next(snapshot, &entry));
    }
    CloseHandle(snapshot);
    return ids;
}

double ThreadCpuMs(HANDLE thread)
{
    FILETIME created, exited, kernel, user;
    // A thread whose times cannot be read adds nothing to the sum in ThreadsCpuMs.
    if (!GetThreadTimes(thread, &created, &exited, &kernel, &user))
        return 0;
    ULARGE_INTEGER k, u;
    k.LowPart = kernel.dwLowDateTime;
    k.HighPart = kernel.dwHighDateTime;
    u.LowPart = user.dwLowDateTime;
    u.HighPart = user.dwHighDateTime;
    // Both times count 100 ns units, 10000 to a millisecond: 156250 units give 15.625.
    return (double)(k.QuadPart + u.QuadPart) / 10000.0;
}

double ThreadsCpuMs(const std::vector<DWORD>& ids)
{
    double total = 0;
    for (size_t i = 0; i < ids.size(); i++)
    {
        HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, ids[i]);
        // An id whose thread has ended usually can't be opened any more, so the total may drop
        // between two calls with the same ids.
        if (!thread)
            continue;
        total += ThreadCpuMs(thread);
        CloseHandle(thread);
    }
    return total;
}

int CountThreads()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    THREADENTRY32 entry;
    entry.dwSize = sizeof(entry);
    int n = 0;
    DWORD self = GetCurrentProcessId();
    if (Thread32First(snapshot, &entry))
    {
        do
        {
            if (entry.th32OwnerProcessID == self)
                n++;
        } while (Thread32Next(snapshot, &entry));
    }
    CloseHandle(snapshot);
    return n;
}

bool ThreadsBackTo(int baseline)
{
    // Up to 300 checks with 10 ms sleeps wait about three seconds; the first check comes before
    // any sleep.
    for (int i = 0; i < 300; i++)
    {
        if (CountThreads() <= baseline)
            return true;
        Sleep(10);
    }
    return false;
}
