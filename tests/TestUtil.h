// Helpers shared by the tests: where the generated fixtures and the sources are, as Windows paths.
#pragma once
#include <windows.h>
#include <stdint.h>
#include <string>
#include <vector>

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
// Every file below a folder (a path ending in a backslash), by its path under it ("docs\a.txt").
std::vector<std::wstring> FilesBelow(const std::wstring& folder);
// UTF-8 text (the listings and manifests the fixture scripts write) as UTF-16.
std::wstring FromUtf8(const std::string& s);
// The pieces of a text between separators (a text without one is one piece).
std::vector<std::string> Split(const std::string& text, char separator);
// The address of the live entry with a path ("docs/x.bin") in a Sleuth Kit listing ("r/r 57:<TAB>docs/x.bin<TAB>..."
// gives "57"; NTFS gives "64-128-2"), or "" when it is not listed; contents saved by fixture scripts go by it.
std::wstring ListingAddress(const std::wstring& fls, const std::string& path);

// A variable of the process's environment ("" when it is not set).
std::wstring EnvironmentValue(const wchar_t* name);

// Starts a Unix command from inside Wine (Wine runs native programs) and waits for it. Its exit code is not reported
// reliably there, so callers check the command's effect instead.
bool RunUnix(const std::wstring& program, const std::wstring& arguments);

// The Unix path of a Windows path under Wine ("" elsewhere, or when Wine cannot say).
std::wstring UnixPathOf(const std::wstring& windowsPath);
// Makes link (a Windows path; any trailing backslash is dropped) a Unix symbolic link to target (a Windows path), as
// another program on the machine could. Wine follows it wherever it is opened (FILE_FLAG_OPEN_REPARSE_POINT too), and
// shows a link to a folder as a reparse point, a link to a file as a plain file. CreateSymbolicLinkW does not help
// here: Wine's answers TRUE and makes nothing. False when the link does not appear.
bool MakeUnixLink(const std::wstring& link, const std::wstring& target);

// A drive letter of the test's Wine prefix mapped to an image: "x:" links to a folder and "x::" to the image, so
// "\\.\X:" opens the image and "X:\" is the folder. Both links go when the object does. Paths are Unix paths.
class CMappedLetter
{
public:
    CMappedLetter(char letter, const std::wstring& unixFolder, const std::wstring& unixImage);
    ~CMappedLetter();
    bool Ok() const { return m_ok; }
    // True once "\\.\X:" opens (a link made while the program runs is seen a moment later).
    bool WaitUntilOpens() const;
    // A letter from W down to K that no drive of the prefix uses; 0 when none is free.
    static char FreeLetter();

private:
    CMappedLetter(const CMappedLetter&);
    CMappedLetter& operator=(const CMappedLetter&);

    char m_letter;
    bool m_ok;
    std::wstring m_folderLink;
    std::wstring m_deviceLink;
};

// A small generator with the same sequence on every platform: the mutation tests' fixed seeds.
class CFixedRandom
{
public:
    explicit CFixedRandom(uint32_t seed) : m_state(seed * 2654435761u + 12345u) {}
    uint32_t Next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }

private:
    uint32_t m_state;
};

// Volume reads served from bytes in memory, for g_pfnVolumeReadFile (the position comes from the OVERLAPPED block):
// the mutation tests read an image they changed without writing it out. Point g_pMemoryImage at the bytes first.
extern std::vector<uint8_t>* g_pMemoryImage;
BOOL WINAPI ReadFromMemoryImage(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD read, LPOVERLAPPED overlapped);

// Runs the calling thread's message loop for pending messages (and one idle pass). AppTests only.
void PumpMessages();

// Runs GoogleTest over the command line and ends the process with its result.
int RunAllTestsAndExit(int argc, wchar_t** argv);
