// Helpers of the recovery and image-job tests: temporary folders, a volume served from memory, write and drive seams.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "FakeElevation.h"
#include "TestUtil.h"
#include "engine/found/CFoundItem.h"
#include "engine/recovery/IRecoveryQuestions.h"
#include "engine/recovery/RecoveryPath.h"

class CVolume;
class CFoundItems;
class CRecovery;

// A fresh folder under the temporary folder, removed with everything in it at the end.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    const std::wstring& Path() const { return m_path; }   // with a trailing backslash

private:
    std::wstring m_path;
};

void WriteFileBytes(const std::wstring& path, const void* data, size_t size);
FILETIME LastWriteTimeOf(const std::wstring& path);
// Names in a folder (not recursive, without "." and "..").
std::vector<std::wstring> ListFolder(const std::wstring& folder);
void RemoveTree(const std::wstring& folder);

// The byte of the test pattern at an offset (cheap enough for gigabytes).
std::string PatternBytes(int64_t offset, int64_t count);
void FillPattern(uint8_t* out, int64_t offset, uint32_t count);

// A volume whose bytes are the pattern, with a store set up as after a FAT16 walk (root id 0).
class MemoryDisk
{
public:
    MemoryDisk();
    ~MemoryDisk();
    void Reset(int64_t size);
    void SetVirtualSize(int64_t size);
    CVolume* Volume() { return m_volume; }
    CFoundItems* Store();
    std::string Bytes(int64_t offset, int64_t count) const { return PatternBytes(offset, count); }

    CFoundItem* AddFolder(int64_t id, int64_t parentId, const wchar_t* name);
    CFoundItem* AddFile(int64_t id, int64_t parentId, const wchar_t* name, int64_t offset, int64_t size);
    CFoundItem* AddScanFind(int64_t offset, int16_t formatId);

private:
    CFoundItem* Keep(CFoundItem* item);
    CVolume* m_volume;
    std::vector<CFoundItem*> m_items;
};

// Serves the item reader's sector reads from the pattern, with failing and short reads on ask.
class FakeSectorReads
{
public:
    FakeSectorReads();
    ~FakeSectorReads();
    void Attach(MemoryDisk* disk);
    static uint32_t Read(CVolume* volume, void* buffer, int64_t first, int64_t count);

    int64_t FailFrom, FailTo;     // sectors [FailFrom, FailTo) fail; -1: none
    uint32_t ShortOnceBytes;      // the first read of this many bytes delivers half of them

private:
    uint32_t (*m_saved)(CVolume*, void*, int64_t, int64_t);
};

// The copy loop's writes: pass through, fail at a call, discard, or cancel the job.
struct WriteSeams
{
    static int FailCall;           // 1-based call that fails; 0 none
    static DWORD FailBytes;        // bytes that call still writes
    static DWORD FailError;        // error it reports; 0: it succeeds short
    static bool Discard;           // count the bytes only
    static int64_t BytesWritten;
    static CRecovery* CancelJob;   // cancelled at the first write
    static void (*AtFirstWrite)(); // called at the first write (the job is running then)
    static int Calls;
    static void Reset();           // installs the seam with pass-through behaviour
    static void Restore();
    static BOOL WINAPI Write(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD written, LPOVERLAPPED overlapped);
};

// Drive identities by path prefix; any other path is on a drive of its own (letter Y, disk 99).
class FakeDrives
{
public:
    FakeDrives();
    ~FakeDrives();
    void Add(const wchar_t* prefix, wchar_t letter, DWORD disk);

private:
    static bool Query(const wchar_t* path, CDriveIdentity* out);
    bool (*m_saved)(const wchar_t*, CDriveIdentity*);
};

// What an opened folder says of its volume, by path prefix (the longest that matches); any other
// path does not open. A prefix that is a drive's root ("Q:\\") also gives that drive's volume GUID path.
class FakeOpenedVolumes
{
public:
    FakeOpenedVolumes();
    ~FakeOpenedVolumes();
    void Add(const wchar_t* prefix, DWORD serial, const wchar_t* volumeName);

private:
    static bool Query(const wchar_t* path, DWORD* serial, std::wstring* volumeName);
    static BOOL WINAPI RootName(LPCWSTR root, LPWSTR name, DWORD capacity);
    bool (*m_saved)(const wchar_t*, DWORD*, std::wstring*);
    BOOL(WINAPI* m_savedRootName)(LPCWSTR, LPWSTR, DWORD);
};

// Paths that stand for junctions or symbolic links (compared whole, without case).
class FakeReparsePoints
{
public:
    FakeReparsePoints();
    ~FakeReparsePoints();
    void Add(const std::wstring& path);   // the link's own path, without a trailing backslash

private:
    static bool Query(const wchar_t* path);
    bool (*m_saved)(const wchar_t*);
};

// The system folders the rule guards, pointed at folders of the test's own; mapped letters and shares of this
// computer as a network would have them.
class FakeSystemFolders
{
public:
    explicit FakeSystemFolders(const std::vector<std::wstring>& folders);
    ~FakeSystemFolders();
    // Letter (upper case) mapped to share ("\\localhost\C$").
    void MapLetter(wchar_t letter, const std::wstring& share);
    // A share of this computer ("docs") and the folder it stands for.
    void AddShare(const std::wstring& share, const std::wstring& folder);

private:
    static std::vector<std::wstring> Folders();
    static bool Letter(wchar_t letter, std::wstring& share);
    static bool Share(const std::wstring& share, std::wstring& folder);
    std::vector<std::wstring> (*m_savedFolders)();
    bool (*m_savedLetter)(wchar_t, std::wstring&);
    bool (*m_savedShare)(const std::wstring&, std::wstring&);
};

// Removes a link that MakeUnixLink made, as itself (under Wine a Windows delete through it reaches what it leads to).
void RemoveLink(const std::wstring& link);

// Answers in code; records what was asked and on which thread.
class ScriptedQuestions : public IRecoveryQuestions
{
public:
    ScriptedQuestions();
    std::vector<std::wstring> Folders;   // chosen in turn; none left: the user refuses
    int TargetQuestions;
    int SizeButton;
    CProbableSizeAnswer SizeAnswer;
    int SizeQuestions;
    DWORD AskedOnThread;

    int ChooseOtherTarget(wchar_t* folder, int capacity);
    int AskProbableSize(CFoundItemReader* item, CProbableSizeAnswer* answer);
};

// Records the shell's "open" calls instead of opening anything: ShellExecuteW's (Calls) and the desktop shell's
// road (DesktopCalls with their verbs and show commands, answered with DesktopResult). The token reads as a
// standard user's (not elevated unless a test says otherwise), whatever token the tests run with.
class ShellSeam
{
public:
    ShellSeam();
    ~ShellSeam();
    static std::vector<std::wstring> Calls;
    static std::vector<std::wstring> DesktopCalls;
    static std::vector<std::wstring> DesktopVerbs;
    static std::vector<int> DesktopShows;
    static HRESULT DesktopResult;
    void SetElevation(TOKEN_ELEVATION_TYPE type) { m_elevation.Set(type); }
    void SetToken(const CFakeToken& token) { m_elevation.Set(token); }

private:
    static HINSTANCE WINAPI Open(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
    static HRESULT OpenOnDesktop(const wchar_t* path, const wchar_t* verb, int show, const volatile LONG* abandoned);
    HINSTANCE(WINAPI* m_saved)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
    HRESULT (*m_savedDesktop)(const wchar_t*, const wchar_t*, int, const volatile LONG*);
    CFakeElevation m_elevation;
};
