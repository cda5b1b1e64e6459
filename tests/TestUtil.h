// Helpers shared by the tests: where the generated fixtures and the sources are, as Windows paths.
#pragma once
#include <windows.h>
#include <string>

// Root of the generated fixtures (a Windows path, with a trailing backslash), or "" when unknown.
std::wstring FixtureDir();
// Windows path of a fixture given relative to the fixtures root ("fat_images/fat16.img").
std::wstring FixturePath(const wchar_t* relative);
bool FixturesAvailable();
bool FileExists(const std::wstring& path);
// Windows path of a file of the source tree ("resources/Signatures.reg").
std::wstring SourcePath(const wchar_t* relative);
// Reads a whole file; empty when it cannot be read.
std::string ReadWholeFile(const std::wstring& path);
// The address of the live entry with a path ("docs/x.bin") in a Sleuth Kit listing ("r/r 57:<TAB>docs/x.bin<TAB>..."
// gives "57"; NTFS gives "64-128-2"), or "" when it is not listed; contents saved by fixture scripts go by it.
std::wstring ListingAddress(const std::wstring& fls, const std::string& path);

// Runs the calling thread's message loop for pending messages (and one idle pass). AppTests only.
void PumpMessages();

// Runs GoogleTest over the command line and ends the process with its result.
int RunAllTestsAndExit(int argc, wchar_t** argv);
