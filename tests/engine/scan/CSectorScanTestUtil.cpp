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
    for (int i = 0; i < 300; i++)
    {
        if (CountThreads() <= baseline)
            return true;
        Sleep(10);
    }
    return false;
}
