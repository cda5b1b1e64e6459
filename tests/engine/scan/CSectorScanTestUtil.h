// Helpers of the scan and analysis-driver tests: signature records from pattern text and thread counts.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <vector>

class CSignature;

// A heap record with the id and one stamp made from the pattern text (for a CSignatureList to own).
CSignature* NewScanRecord(uint32_t id, const wchar_t* pattern);

// Threads of this process right now, and their ids.
int CountThreads();
std::vector<DWORD> ThreadIds();
// Processor time (kernel and user) a thread has taken so far, in milliseconds.
double ThreadCpuMs(HANDLE thread);
// Processor time of the threads with these ids together (ended ones count nothing more).
double ThreadsCpuMs(const std::vector<DWORD>& ids);
// True when the thread count is back at the baseline within a few seconds (an ended thread leaves
// the list shortly after it returns).
bool ThreadsBackTo(int baseline);
