// Helpers of the scan and analysis-driver tests: signature records from pattern text and thread counts.
#pragma once

#include <stdint.h>

class CSignature;

// A heap record with the id and one stamp made from the pattern text (for a CSignatureList to own).
CSignature* NewScanRecord(uint32_t id, const wchar_t* pattern);

// Threads of this process right now.
int CountThreads();
// True when the thread count is back at the baseline within a few seconds (an ended thread leaves
// the list shortly after it returns).
bool ThreadsBackTo(int baseline);
