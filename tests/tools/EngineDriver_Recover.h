// EngineDriver's --recover and --image: every listed file through the recovery job, the whole source through the image writer.
#pragma once

#include <stdio.h>

#include <string>

class CVolume;

// Recovers every file of the volume's store into folder through CRecovery (scan finds of open
// size run "up to the next found item"). Prints one line per file ("recovered", "partial",
// "failed", "skipped", "empty" or "refused", then the bytes written and the path) and a summary
// line to out. Returns the number of files that did not come back whole (0: all of them did).
int RecoverVolumeFiles(CVolume* volume, const wchar_t* folder, FILE* out);

// The folder of one partition's files under the --recover folder: folder\vol_<byte offset>\.
std::wstring PartitionRecoveryFolder(const wchar_t* folder, CVolume* partition);

// Writes the volume's image to path through CImageJob and waits for it. Prints "image done
// <bytes> bad_sectors <n>" or "image error <code>" to out. Returns 0 when the image is whole
// in size (bad sectors included), else 1.
int WriteVolumeImage(CVolume* volume, const wchar_t* path, FILE* out);
