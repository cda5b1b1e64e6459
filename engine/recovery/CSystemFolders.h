// The folders where a file from a disk could run with the system's or another user's rights: Windows, the Program
// Files folders, ProgramData and every profile's Startup folder. Nothing recovered is ever written into them.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <string>
#include <vector>

// The folders of this computer that the rule guards, as paths (they need not exist). Tests replace it to point
// the rule at folders of their own.
extern std::vector<std::wstring> (*g_pfnSystemFolderPaths)();
std::vector<std::wstring> SystemFolderPaths();
// The share ("\\server\share") that a drive letter is mapped to; false for a letter that is no network drive.
// Tests replace it: the platform they run on maps no letter to a share.
extern bool (*g_pfnMappedLetterShare)(wchar_t letter, std::wstring& share);
// The local folder that a share of this computer stands for ("docs" -> "D:\Documents"); false when not known.
// Tests replace it.
extern bool (*g_pfnLocalSharePath)(const std::wstring& share, std::wstring& folder);

// True when a server name of a UNC path names this computer: localhost, a loopback address, its own NetBIOS or DNS
// name.
bool IsThisComputer(const std::wstring& server);

class CSystemFolders
{
public:
    // Reads the list as this computer has it now.
    CSystemFolders();

    // True when the folder (a path as the user or a job gives it; it need not exist) is one of them or lies inside
    // one, by whatever way the path gets there: a link or a short name on the way (resolved from the handle of its
    // deepest part that exists), a share or a drive letter mapped to a share of this computer, or a folder that
    // is one of them by its file identity. A drive's root never is.
    bool Holds(const std::wstring& folder) const;
    // The same test for a folder that is open: its final path (FinalPathOf) and what its handle says of itself.
    bool HoldsOpened(const std::wstring& finalPath, HANDLE handle) const;

private:
    struct CEntry
    {
        std::wstring Path;   // plain form ("C:\Windows"), no trailing backslash
        bool HasId;          // the folder exists and its identity is known
        DWORD Serial;        // the volume's serial number
        uint64_t Index;      // the folder's file index on it
    };

    void Add(const std::wstring& path);
    bool HoldsPath(const std::wstring& path) const;
    bool HoldsId(HANDLE handle) const;
    std::vector<std::wstring> Forms(const std::wstring& path) const;

    std::vector<CEntry> m_entries;
    // What each drive letter is mapped to, asked once: a job asks for every folder it enters.
    mutable bool m_letterKnown[26];
    mutable std::wstring m_letterShare[26];
};

// The one-shot test (a fresh list each time); ui and engine callers alike.
bool IsSystemFolder(const wchar_t* folder);
// Says in the log (an error line of its own kind) that nothing from a drive goes into folder, a system folder that a
// job was given.
void LogSystemFolderRefused(const std::wstring& folder);

