// Folders and files reached through handles the program holds: below a folder it has opened, nothing is reached
// through a junction, a symbolic link or a mount point, whenever that link appeared.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <string>

// What became of a folder or file asked for by name inside an open folder.
enum
{
    FOLDER_OK = 0,        // the handle is that very folder (or file) below the open one
    FOLDER_MISSING = 1,   // nothing of that name, and nothing was to be made
    FOLDER_IS_FILE = 2,   // the name is taken by the other kind (a file where a folder is asked, or the reverse)
    FOLDER_IS_LINK = 3,   // the name is a link, or leads somewhere else than below the open folder
    FOLDER_FAILED = 4     // the system refused; the error says why
};

// How a file inside an open folder is reached.
enum
{
    FOLDER_FILE_NEW = 0,        // a new file only: a name already taken gives ERROR_FILE_EXISTS
    FOLDER_FILE_REPLACE = 1,    // a new file, or the plain file of that name emptied; a link or a file with other
                                // names (hard links) is left alone and gives ERROR_FILE_EXISTS
    FOLDER_FILE_EXISTING = 2    // the file that is there, when it is a plain file of this folder
};

// One open of a name relative to a folder handle, never following the link that the name may be (NtCreateFile with
// the folder as its root and FILE_OPEN_REPARSE_POINT). disposition is NtCreateFile's (FILE_OPEN, FILE_CREATE,
// FILE_OPEN_IF); *created tells whether it made the entry. INVALID_HANDLE_VALUE with the system error in *error.
// Tests replace it, to fail a creation as a full or refusing target does.
typedef HANDLE (*FolderOpenRelativeProc)(HANDLE folder, const std::wstring& name, bool directory, DWORD disposition,
                                         DWORD access, DWORD share, DWORD attributes, DWORD* error, bool* created);
extern FolderOpenRelativeProc g_pfnFolderOpenRelative;
HANDLE FolderOpenRelative(HANDLE folder, const std::wstring& name, bool directory, DWORD disposition, DWORD access,
                          DWORD share, DWORD attributes, DWORD* error, bool* created);

// The path the file system gives an open handle ("\\?\C:\a\b", "\\?\UNC\server\share\a" or, for a volume without
// a letter, "\\?\Volume{...}\a"), without a trailing backslash. False when it cannot say.
bool FinalPathOf(HANDLE handle, std::wstring& path);
// The entry's path from the root of its volume ("\a\b"), as the file system names the open handle. False when it
// cannot say.
bool VolumeNameOf(HANDLE handle, std::wstring& name);
// True when both handles lie on the one volume (by its serial number).
bool SameVolume(HANDLE a, HANDLE b);
// Deletes the very file (or empty folder) the handle is open on, whatever path now leads to it; the handle needs
// DELETE access.
bool DeleteByHandle(HANDLE handle);
// True when the handle is open on a junction, a symbolic link or another reparse point itself.
bool HandleIsLink(HANDLE handle);
// The file's number on its volume (its index), asked of the file alone: cheap where the serial number of its volume,
// which GetFileInformationByHandle also asks for, is not.
bool FileIndexOf(HANDLE handle, uint64_t* index);

class CFolderHandle
{
public:
    CFolderHandle();
    ~CFolderHandle();
    CFolderHandle(CFolderHandle&& other) noexcept;
    CFolderHandle& operator=(CFolderHandle&& other) noexcept;

    // The folder a user chose (the target, the temporary folder, an image's folder), opened by its path as given to
    // CreateFileW: links on the way are the user's own choice and are followed. While it is open it can be neither
    // renamed nor removed, so everything made inside it stays where it was checked.
    bool OpenChosen(const std::wstring& path, DWORD* error);
    // The folder name inside parent, made when it is missing and create is set, opened without following a link:
    // FOLDER_OK only when the handle is a folder (no reparse point) whose final path is the parent's with name after
    // it. *created (when given) tells whether it was made now.
    int OpenChild(const CFolderHandle& parent, const std::wstring& name, bool create, DWORD* error,
                  bool* created = nullptr);
    // A file name inside this folder (how: FOLDER_FILE_*), checked by its own handle before it is handed out: a
    // plain file whose final path is this folder's with name after it. access must allow what the caller does
    // (DELETE is added, so that a file found wrong can be taken back). INVALID_HANDLE_VALUE with *error otherwise.
    HANDLE OpenFile(const std::wstring& name, int how, DWORD access, DWORD share, DWORD attributes,
                    DWORD* error) const;

    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Handle() const { return m_handle; }
    // "\\?\C:\a\b" (see FinalPathOf) as it was when the folder was opened.
    const std::wstring& FinalPath() const { return m_final; }
    // The final path that an entry name inside the folder has.
    std::wstring ChildPath(const std::wstring& name) const;
    void Close();

private:
    CFolderHandle(const CFolderHandle&);
    CFolderHandle& operator=(const CFolderHandle&);

    // True when the handle is open on the entry name of this folder itself (not a link, not elsewhere); *final (when
    // given) gets its final path.
    bool IsOwnEntry(HANDLE handle, const std::wstring& name, std::wstring* final = nullptr) const;

    HANDLE m_handle;
    std::wstring m_final;
};
