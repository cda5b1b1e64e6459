// Where recovered files and drive images may go: safe names from disk, paths kept inside the target, the source-drive test.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <string>
#include <vector>

class CVolume;

// Longest component this program creates (NTFS and FAT allow 255 UTF-16 units).
#define RECOVERY_COMPONENT_MAX 240

// A name from a broken disk made into one safe path component: characters Windows forbids in
// names and control characters become '_', trailing dots and blanks go, "", "." and ".." become
// "_", reserved device names (CON, nul.txt, COM1.jpg, ...) get a leading '_', and an over-long
// name is cut keeping its extension. The result never holds a separator, a colon (so no drive
// prefix and no alternate data stream) and never walks up.
std::wstring MakeSafeComponent(const wchar_t* name);

// True when the part of a name before its first dot (trailing blanks ignored) is a device name.
bool IsReservedDeviceName(const wchar_t* name);

// "name (n).ext" for the n-th name tried when "name.ext" is taken (n >= 2).
std::wstring MakeDistinctName(const std::wstring& name, int n);

// The full, normalised form of a folder given by the user, with a trailing backslash. Relative
// paths and "." / ".." are resolved; "\\?\" and UNC forms are kept. False when it cannot be made.
bool NormalizeFolder(const wchar_t* folder, std::wstring& out);

// The form handed to the file API: "\\?\C:\..." or "\\?\UNC\server\share\..." so that long paths
// work; a path that already is "\\?\" or "\\.\" stays as it is.
std::wstring ToExtendedPath(const std::wstring& fullPath);

// True when path lies strictly inside folder (folder as NormalizeFolder gives it), compared
// without case, after both are resolved.
bool IsPathInside(const std::wstring& folder, const std::wstring& path);

// True when the path exists and is a folder.
int IsDirectory(const wchar_t* path);

// True when the path exists and is a reparse point (a junction, a symbolic link, a mount point): the
// file system would lead a write through it to wherever it points. Tests replace it.
extern bool (*g_pfnIsReparsePoint)(const wchar_t* path);
bool IsReparsePoint(const wchar_t* path);

// Makes every missing folder along the path (a drive prefix, a "\\?\" prefix and the
// "\\server\share" part of a UNC path are skipped). 1 when the whole path is a folder at the end.
// A failure is logged with the system's reason, or, when error is given, only reported there
// (a caller that tries another name when a file is in the way logs only if it gives up).
int CreateFolderPath(const wchar_t* path, DWORD* error = 0);

// What a drive is, as far as "could a write there land on the source?" needs to know.
struct CDriveIdentity
{
    // How a source is compared: by its volume (a logical drive), by its disk (a physical drive
    // or a partition found on one), by its file (a drive image), or not at all.
    enum Scope
    {
        SCOPE_NONE = 0,
        SCOPE_VOLUME = 1,
        SCOPE_DISK = 2,
        SCOPE_FILE = 3
    };

    int SourceScope;
    wchar_t Letter;             // 'A'..'Z', 0 when none
    std::wstring VolumeName;    // "\\?\Volume{...}\" when known
    std::vector<DWORD> Disks;   // physical disk numbers that hold the volume; empty = not known
    bool Remote;                // a network path (its disk is not one of this machine's)
    std::wstring File;          // full path of a drive image
    // What an open handle says, which no spelling of the path can hide: a share of this machine or
    // a link into the source reaches the source's own volume. A target's: the serial number and
    // volume GUID path of the volume its folder opens on. A source's: the serial number of its
    // volume, or of every volume known on its disk, as their queries found them. 0 and "" are not
    // known.
    std::vector<DWORD> Serials;
    std::wstring OpenedVolumeName;

    CDriveIdentity() : SourceScope(SCOPE_NONE), Letter(0), Remote(false) {}
};

// The identity of the drive a path lies on (the path need not exist yet). Tests replace it.
extern bool (*g_pfnQueryPathDrive)(const wchar_t* path, CDriveIdentity* out);
bool QueryPathDrive(const wchar_t* path, CDriveIdentity* out);

// Opens the folder (or file) as the file system reaches it, links followed, and reads the serial
// number of the volume it lies on and, where that volume has one (a local one), its volume GUID
// path "\\?\Volume{...}\". False when it does not open. Tests replace it.
extern bool (*g_pfnQueryOpenedVolume)(const wchar_t* path, DWORD* serial, std::wstring* volumeName);
bool QueryOpenedVolume(const wchar_t* path, DWORD* serial, std::wstring* volumeName);
// The volume GUID path of a source drive's root ("X:\\"). Tests replace it.
extern BOOL(WINAPI* g_pfnSourceVolumeName)(LPCWSTR root, LPWSTR name, DWORD capacity);

// The identity of a source volume: a logical drive by its volume, a physical drive by its disk,
// a found partition by the drive that holds it, an image by its file.
void GetSourceIdentity(CVolume* volume, CDriveIdentity* out);

// True when writing at a place of the target identity could overwrite the source. A disk-scoped
// source with a local target whose disk is not known counts as the same drive: better one
// question too many than an overwritten card.
bool IsSameDrive(const CDriveIdentity& source, const CDriveIdentity& target);

// True when the folder (or the file path) lies on the source volume's drive.
bool IsOnSourceDrive(CVolume* source, const wchar_t* path);

// True when path names the source's own image file.
bool IsSourceFile(CVolume* source, const std::wstring& path);

// The volumes that running jobs read besides the one under analysis (a recovery, a Try to Open copy, a drive
// image): a job notes its volume when it starts, while it holds a use of it, and lets it go before it gives that
// use back. Safe from any thread.
void NoteVolumeRead(CVolume* volume);
void EndVolumeRead(CVolume* volume);
// The volume under analysis (the computer's current volume) and every volume a running job reads.
std::vector<CVolume*> VolumesBeingRead();

// The rule for where the program's own files go (the log's g_pfnOwnFilesFolder): the temporary folder, unless
// it lies on a drive being read (VolumesBeingRead); then the target folder, when it exists and lies on none of
// them; false when neither will do.
bool ChooseOwnFilesFolder(const std::wstring& tempFolder, std::wstring& folder);
