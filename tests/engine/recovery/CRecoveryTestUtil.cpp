// Helpers of the recovery and image-job tests: temporary folders, a volume served from memory, write and drive seams.
#include "recovery/CRecoveryTestUtil.h"

#include <string.h>
#include <wchar.h>

#include <map>

#include "engine/base/EngineHost.h"
#include "engine/fs/CFoundItemReader.h"
#include "engine/found/CFoundItems.h"
#include "engine/recovery/CRecovery.h"
#include "engine/recovery/CSystemFolders.h"
#include "engine/recovery/UserShellOpen.h"
#include "engine/device/CVolume.h"

// --- files ---------------------------------------------------------------------------------------

TempFolder::TempFolder()
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    // Each instance in the process gets the next number, so two folders alive together never share
    // a name; the process id keeps parallel runs apart.
    static LONG counter = 0;
    wchar_t name[MAX_PATH + 64];
    _snwprintf(name, MAX_PATH + 63, L"%srectest_%lu_%ld\\", base, GetCurrentProcessId(), InterlockedIncrement(&counter));
    // _snwprintf leaves no terminator when the text is cut, so the last element is set by hand.
    name[MAX_PATH + 63] = 0;
    m_path = name;
    // Process ids are reused, so a run that ended early may have left a folder of this very name.
    // Clearing it first lets the test start from an empty one.
    RemoveTree(m_path);
    CreateDirectoryW(m_path.c_str(), 0);
}

TempFolder::~TempFolder()
{
    RemoveTree(m_path);
}

// Deletes depth first, because RemoveDirectoryW takes only an empty folder. Errors are not
// reported: a folder that does not exist simply falls through, which the constructor of TempFolder
// relies on.
void RemoveTree(const std::wstring& folder)
{
    std::wstring base = folder;
    if (!base.empty() && base.back() != L'\\')
        base.push_back(L'\\');
    // The extended form serves the calls made here; recursion and RemoveLink get the plain base,
    // since each level converts its own path again.
    std::wstring ext = ToExtendedPath(base);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((ext + L"*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE)
    {
        do
        {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            // A link goes as itself: what it leads to is not the test's to delete.
            if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                RemoveLink(base + name);
            else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(base + name);
            else
                DeleteFileW((ext + name).c_str());
        } while (FindNextFileW(find, &data));
        // The search handle has to be closed before RemoveDirectoryW, as an open one keeps the
        // folder in use.
        FindClose(find);
    }
    RemoveDirectoryW(ext.c_str());
}

// Replaces an existing file. A failed create or write is not reported, so the test notices it only
// through the missing or short file.
void WriteFileBytes(const std::wstring& path, const void* data, size_t size)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
    if (h == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(h, data, (DWORD)size, &written, 0);
    CloseHandle(h);
}

FILETIME LastWriteTimeOf(const std::wstring& path)
{
    // A path whose attributes can't be read gives the zero time, which a test can tell from a real
    // one.
    FILETIME t = {0, 0};
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(ToExtendedPath(path).c_str(), GetFileExInfoStandard, &data))
        t = data.ftLastWriteTime;
    return t;
}

// Names come in the order the file system returns them, unsorted. A folder that can't be listed
// gives an empty list, the same as an empty folder.
std::vector<std::wstring> ListFolder(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    std::wstring base = folder;
    if (!base.empty() && base.back() != L'\\')
        base.push_back(L'\\');
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((ToExtendedPath(base) + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do
    {
        std::wstring name = data.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

// --- the pattern ---------------------------------------------------------------------------------

static uint32_t PatternWord(int64_t index)
{
    // The index counts 4-byte words, and its upper half is mixed in so that the pattern does not
    // simply start over after 2^32 words (16 GiB). Index 1 gives 0x9E3779B1 here and 0x9E3645DF
    // after the shift below, so offsets 4 to 7 hold DF 45 36 9E. Index 0 gives four zero bytes.
    uint32_t x = (uint32_t)index * 2654435761u ^ (uint32_t)(index >> 32) * 40503u;
    return x ^ (x >> 15);
}

// A byte depends on its absolute offset alone, so a range read in pieces equals the same range
// read at once. Offset 5 with count 9 takes bytes 5 to 7 singly, the word at 8 whole, then bytes
// 12 and 13 singly.
void FillPattern(uint8_t* out, int64_t offset, uint32_t count)
{
    uint32_t i = 0;
    while (i < count && ((offset + i) & 3))
    {
        int64_t at = offset + i;
        out[i++] = (uint8_t)(PatternWord(at >> 2) >> (8 * (at & 3)));
    }
    for (; i + 4 <= count; i += 4)
    {
        uint32_t w = PatternWord((offset + i) >> 2);
        // The copy agrees with the byte-wise shifts because the platform is little-endian; memcpy
        // is used as out + i need not be aligned even when the offset is.
        memcpy(out + i, &w, 4);
    }
    for (; i < count; i++)
    {
        int64_t at = offset + i;
        out[i] = (uint8_t)(PatternWord(at >> 2) >> (8 * (at & 3)));
    }
}

// The count must not be negative and has to fit 32 bits, since FillPattern takes it as uint32_t; 0
// gives an empty string.
std::string PatternBytes(int64_t offset, int64_t count)
{
    std::string s((size_t)count, '\0');
    if (count > 0)
        FillPattern((uint8_t*)&s[0], offset, (uint32_t)count);
    return s;
}

// --- the memory volume ---------------------------------------------------------------------------

MemoryDisk::MemoryDisk() : m_volume(0)
{
}

MemoryDisk::~MemoryDisk()
{
    Reset(0);
}

// Starts over with a new volume, or with none when size is 0 or less, which is how the destructor
// cleans up. The items belong to m_items and are freed last, after the store has been told to drop
// everything. Pointers from earlier Add calls are dead afterwards, and Store, SetVirtualSize and
// the Add methods need a Reset with a positive size first.
void MemoryDisk::Reset(int64_t size)
{
    if (m_volume)
    {
        m_volume->FoundItems->RemoveAll(m_volume);
        delete m_volume;
        m_volume = 0;
    }
    for (size_t i = 0; i < m_items.size(); i++)
        CFoundItem::Free(m_items[i]);
    m_items.clear();
    if (size <= 0)
        return;
    m_volume = new CVolume();
    m_volume->Kind = VOL_IMAGE;
    m_volume->Id = -100;
    m_volume->Size = size;
    // A partial last sector is not counted: 1000 bytes make 1 sector, while Size keeps the full
    // 1000.
    m_volume->TotalSectors = size / 512;
    wcscpy(m_volume->DevicePath, L"Z:\\nonexistent\\memory.dsk");
    CFoundItems* store = m_volume->FoundItems;
    store->RemoveAll(m_volume);
    store->Add(m_volume, 1);
    // Root gets its id and parent before it is added. Items added with parentId 0 hang under it,
    // and it hangs under the volume's -100.
    store->Root->Id = 0;
    store->Root->ParentId = m_volume->Id;
    store->Add(store->Root, 1);
}

// Leaves the items and the store alone. FakeSectorReads looks at Size on each read, so the new end
// counts from the next read on.
void MemoryDisk::SetVirtualSize(int64_t size)
{
    m_volume->Size = size;
    m_volume->TotalSectors = size / 512;
}

CFoundItems* MemoryDisk::Store()
{
    return m_volume->FoundItems;
}

// Records the item for freeing in Reset and then lists it in the store, so callers fill in all
// fields first. The returned pointer stays owned by the disk and must not be freed by the test.
CFoundItem* MemoryDisk::Keep(CFoundItem* item)
{
    m_items.push_back(item);
    Store()->Add(item, 1);
    return item;
}

CFoundItem* MemoryDisk::AddFolder(int64_t id, int64_t parentId, const wchar_t* name)
{
    CFoundItem* item = CFoundItem::Alloc();
    item->Id = id;
    item->ParentId = parentId;
    item->Flags = FIF_FOLDER;
    item->StartOffset = -1;
    item->Size = 0;
    item->TreeItem = FOUND_ITEM_NO_TREE_ITEM;
    item->InitName(name);
    return Keep(item);
}

CFoundItem* MemoryDisk::AddFile(int64_t id, int64_t parentId, const wchar_t* name, int64_t offset, int64_t size)
{
    CFoundItem* item = CFoundItem::Alloc();
    item->Id = id;
    item->ParentId = parentId;
    item->Flags = FIF_FILE;
    item->StartOffset = offset;
    item->Size = size;
    item->TreeItem = FOUND_ITEM_NO_TREE_ITEM;
    item->InitName(name);
    return Keep(item);
}

// A find starts with neither an id nor a size of its own (both -1), so tests tell finds apart by
// offset or by the name made from it: offset 4096 becomes lost_4096.bin.
CFoundItem* MemoryDisk::AddScanFind(int64_t offset, int16_t formatId)
{
    CFoundItem* item = CFoundItem::Alloc();
    item->Id = -1;
    item->ParentId = ITEM_ID_LOST_FILES;
    item->Flags = FIF_FILE | FIF_SIZE_BY_NEXT | FIF_SCAN_FOUND;
    item->StartOffset = offset;
    item->Size = -1;
    item->FormatId = formatId;
    item->TreeItem = FOUND_ITEM_NO_TREE_ITEM;
    wchar_t name[64];
    _snwprintf(name, 63, L"lost_%I64d.bin", offset);
    name[63] = 0;
    item->InitName(name);
    return Keep(item);
}

// --- sector reads --------------------------------------------------------------------------------

static FakeSectorReads* g_fakeReads = 0;

FakeSectorReads::FakeSectorReads() : FailFrom(-1), FailTo(-1), ShortOnceBytes(0), m_saved(g_pfnFoundItemReadSectors)
{
    // The seam is a plain function pointer without room for an object, so Read finds its settings
    // through this global. That allows one live instance at a time.
    g_fakeReads = this;
    g_pfnFoundItemReadSectors = Read;
}

FakeSectorReads::~FakeSectorReads()
{
    g_pfnFoundItemReadSectors = m_saved;
    g_fakeReads = 0;
}

// Nothing to remember: Read is handed the volume with each call, and the bytes follow from the
// offset alone.
void FakeSectorReads::Attach(MemoryDisk*)
{
}

// Returns the number of bytes delivered, 0 for a failed read. The end of the volume is taken from
// volume->Size, not from the sector count.
uint32_t FakeSectorReads::Read(CVolume* volume, void* buffer, int64_t first, int64_t count)
{
    FakeSectorReads* self = g_fakeReads;
    if (!self || count <= 0)
        return 0;
    uint32_t bytes = (uint32_t)count * 512;
    // Clearing the whole buffer first leaves zeros after a failed or short read, so a caller that
    // ignores the returned count won't find pattern bytes there.
    memset(buffer, 0, bytes);
    if (first * 512 > volume->Size)
        return 0;
    // One bad sector fails the whole read. With FailFrom 10 and FailTo 12, a read of 3 sectors
    // from 8 touches sector 10 and fails, while 2 sectors from 8 stop short of it and succeed.
    if (self->FailFrom >= 0 && first < self->FailTo && first + count > self->FailFrom)
        return 0;
    uint32_t deliver = bytes;
    if (self->ShortOnceBytes && bytes == self->ShortOnceBytes)
    {
        // Cleared at once so that a retry of the same length gets everything. A read refused above
        // does not use up the short one.
        self->ShortOnceBytes = 0;
        deliver = bytes / 2;
    }
    // The last read may end inside a sector: with Size 1000, two sectors from sector 1 deliver 488
    // bytes.
    int64_t left = volume->Size - first * 512;
    if ((int64_t)deliver > left)
        deliver = (uint32_t)left;
    FillPattern((uint8_t*)buffer, first * 512, deliver);
    return deliver;
}

// --- writes --------------------------------------------------------------------------------------

int WriteSeams::FailCall = 0;
DWORD WriteSeams::FailBytes = 0;
DWORD WriteSeams::FailError = 0;
bool WriteSeams::Discard = false;
int64_t WriteSeams::BytesWritten = 0;
CRecovery* WriteSeams::CancelJob = 0;
void (*WriteSeams::AtFirstWrite)() = 0;
int WriteSeams::Calls = 0;

// The settings are static and outlive a test, so each test calls this before setting its own.
// Setting Calls to 0 also makes the next write count as the first again.
void WriteSeams::Reset()
{
    FailCall = 0;
    FailBytes = 0;
    FailError = 0;
    Discard = false;
    BytesWritten = 0;
    CancelJob = 0;
    AtFirstWrite = 0;
    Calls = 0;
    g_pfnRecoveryWriteFile = Write;
}

void WriteSeams::Restore()
{
    Reset();
    // Has to follow Reset, which installs Write itself.
    g_pfnRecoveryWriteFile = WriteFile;
}

BOOL WINAPI WriteSeams::Write(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD written, LPOVERLAPPED overlapped)
{
    Calls++;
    // Runs before anything else is decided, so the callback may still set CancelJob or the failure
    // fields for this same write.
    if (Calls == 1 && AtFirstWrite)
        AtFirstWrite();
    if (CancelJob)
    {
        CancelJob->Cancel();
        // Cleared so that the job is cancelled once. The current write still goes on below;
        // stopping is left to the job.
        CancelJob = 0;
    }
    // Calls is at least 1 here, so a FailCall of 0 never matches. With FailCall 2, FailBytes 100
    // and FailError 0, the second write puts 100 bytes in the file and returns TRUE, a short
    // write. FailBytes must not exceed the length of that write.
    if (Calls == FailCall)
    {
        DWORD part = 0;
        if (FailBytes)
            WriteFile(file, buffer, FailBytes, &part, 0);
        *written = part;
        BytesWritten += part;
        if (FailError)
        {
            // Set after the partial WriteFile, which could otherwise overwrite the error.
            SetLastError(FailError);
            return FALSE;
        }
        return TRUE;
    }
    // Reports full success without touching the file, so large jobs need no disk space. The
    // failing call is handled earlier and still writes its FailBytes.
    if (Discard)
    {
        *written = bytes;
        BytesWritten += bytes;
        return TRUE;
    }
    BOOL ok = WriteFile(file, buffer, bytes, written, overlapped);
    BytesWritten += *written;
    return ok;
}

// --- drives --------------------------------------------------------------------------------------

namespace
{
struct FakeDrive
{
    std::wstring Prefix;
    wchar_t Letter;
    DWORD Disk;
};
std::vector<FakeDrive> g_fakeDrives;
}

FakeDrives::FakeDrives() : m_saved(g_pfnQueryPathDrive)
{
    // The table is shared by all instances because Query is static, so only one should live at a
    // time.
    g_fakeDrives.clear();
    g_pfnQueryPathDrive = Query;
}

FakeDrives::~FakeDrives()
{
    g_pfnQueryPathDrive = m_saved;
    g_fakeDrives.clear();
}

void FakeDrives::Add(const wchar_t* prefix, wchar_t letter, DWORD disk)
{
    FakeDrive d;
    d.Prefix = prefix;
    d.Letter = letter;
    d.Disk = disk;
    g_fakeDrives.push_back(d);
}

// Starts from the stand-alone drive and lets each matching entry overwrite it. The loop does not
// stop at a match, so the entry added last wins, not the longest: add "C:\\" before "C:\\mount\\".
// Prefixes are compared as text, so "C:\\a" also covers "C:\\ab".
bool FakeDrives::Query(const wchar_t* path, CDriveIdentity* out)
{
    *out = CDriveIdentity();
    out->Letter = L'Y';
    out->VolumeName = L"\\\\?\\Volume{y}\\";
    out->Disks.push_back(99);
    for (size_t i = 0; i < g_fakeDrives.size(); i++)
    {
        const FakeDrive& d = g_fakeDrives[i];
        if (_wcsnicmp(path, d.Prefix.c_str(), d.Prefix.size()) == 0)
        {
            out->Letter = d.Letter;
            out->VolumeName = L"\\\\?\\Volume{" + std::wstring(1, d.Letter) + L"}\\";
            out->Disks.assign(1, d.Disk);
        }
    }
    return true;
}

namespace
{
struct FakeOpenedVolume
{
    std::wstring Prefix;
    DWORD Serial;
    std::wstring VolumeName;
};
std::vector<FakeOpenedVolume> g_fakeOpened;
std::vector<std::wstring> g_fakeLinks;
}

FakeOpenedVolumes::FakeOpenedVolumes() : m_saved(g_pfnQueryOpenedVolume), m_savedRootName(g_pfnSourceVolumeName)
{
    g_fakeOpened.clear();
    g_pfnQueryOpenedVolume = Query;
    g_pfnSourceVolumeName = RootName;
}

FakeOpenedVolumes::~FakeOpenedVolumes()
{
    g_pfnQueryOpenedVolume = m_saved;
    g_pfnSourceVolumeName = m_savedRootName;
    g_fakeOpened.clear();
}

// Unlike Query, this wants the whole root to match, ignoring case. An entry without a volume name,
// or one whose name and terminator don't fit the capacity, is passed over.
BOOL WINAPI FakeOpenedVolumes::RootName(LPCWSTR root, LPWSTR name, DWORD capacity)
{
    for (size_t i = 0; i < g_fakeOpened.size(); i++)
    {
        const FakeOpenedVolume& v = g_fakeOpened[i];
        if (_wcsicmp(root, v.Prefix.c_str()) == 0 && !v.VolumeName.empty() && v.VolumeName.size() < capacity)
        {
            wcscpy(name, v.VolumeName.c_str());
            return TRUE;
        }
    }
    return FALSE;
}

void FakeOpenedVolumes::Add(const wchar_t* prefix, DWORD serial, const wchar_t* volumeName)
{
    FakeOpenedVolume v;
    v.Prefix = prefix;
    v.Serial = serial;
    // A null name is stored as empty: Query still succeeds with it, while RootName treats the root
    // as having no name.
    v.VolumeName = volumeName ? volumeName : L"";
    g_fakeOpened.push_back(v);
}

bool FakeOpenedVolumes::Query(const wchar_t* path, DWORD* serial, std::wstring* volumeName)
{
    const FakeOpenedVolume* best = 0;
    for (size_t i = 0; i < g_fakeOpened.size(); i++)
    {
        const FakeOpenedVolume& v = g_fakeOpened[i];
        // The longest prefix wins whatever the order of adding: with "Q:\\" and "Q:\\mnt\\", the
        // path "Q:\\mnt\\x" gets the second. Of two equally long ones the first stays.
        if (_wcsnicmp(path, v.Prefix.c_str(), v.Prefix.size()) == 0 && (!best || v.Prefix.size() > best->Prefix.size()))
            best = &v;
    }
    // Stands for a path that can't be opened; both outputs are left as they were.
    if (!best)
        return false;
    *serial = best->Serial;
    *volumeName = best->VolumeName;
    return true;
}

FakeReparsePoints::FakeReparsePoints() : m_saved(g_pfnIsReparsePoint)
{
    g_fakeLinks.clear();
    g_pfnIsReparsePoint = Query;
}

FakeReparsePoints::~FakeReparsePoints()
{
    g_pfnIsReparsePoint = m_saved;
    g_fakeLinks.clear();
}

void FakeReparsePoints::Add(const std::wstring& path)
{
    g_fakeLinks.push_back(path);
}

bool FakeReparsePoints::Query(const wchar_t* path)
{
    std::wstring p = path ? path : L"";
    // Callers may pass the link with trailing backslashes, but the stored paths are not trimmed,
    // hence the rule at Add. A path below a link does not match; only the link itself does.
    while (!p.empty() && p.back() == L'\\')
        p.pop_back();
    for (size_t i = 0; i < g_fakeLinks.size(); i++)
        if (_wcsicmp(p.c_str(), g_fakeLinks[i].c_str()) == 0)
            return true;
    return false;
}

namespace
{
std::vector<std::wstring> g_fakeSystemFolders;
std::map<wchar_t, std::wstring> g_fakeMappedLetters;
std::map<std::wstring, std::wstring> g_fakeShares;
}

FakeSystemFolders::FakeSystemFolders(const std::vector<std::wstring>& folders)
    : m_savedFolders(g_pfnSystemFolderPaths), m_savedLetter(g_pfnMappedLetterShare), m_savedShare(g_pfnLocalSharePath)
{
    // The tables are filled before the seams point at them.
    g_fakeSystemFolders = folders;
    g_fakeMappedLetters.clear();
    g_fakeShares.clear();
    g_pfnSystemFolderPaths = Folders;
    g_pfnMappedLetterShare = Letter;
    g_pfnLocalSharePath = Share;
}

FakeSystemFolders::~FakeSystemFolders()
{
    g_pfnSystemFolderPaths = m_savedFolders;
    g_pfnMappedLetterShare = m_savedLetter;
    g_pfnLocalSharePath = m_savedShare;
    g_fakeSystemFolders.clear();
    g_fakeMappedLetters.clear();
    g_fakeShares.clear();
}

void FakeSystemFolders::MapLetter(wchar_t letter, const std::wstring& share)
{
    g_fakeMappedLetters[letter] = share;
}

void FakeSystemFolders::AddShare(const std::wstring& share, const std::wstring& folder)
{
    g_fakeShares[share] = folder;
}

std::vector<std::wstring> FakeSystemFolders::Folders()
{
    return g_fakeSystemFolders;
}

bool FakeSystemFolders::Letter(wchar_t letter, std::wstring& share)
{
    // An exact lookup, so a lower-case letter finds nothing if the mapping was added in upper
    // case. A letter without a mapping leaves share untouched.
    std::map<wchar_t, std::wstring>::const_iterator found = g_fakeMappedLetters.find(letter);
    if (found == g_fakeMappedLetters.end())
        return false;
    share = found->second;
    return true;
}

bool FakeSystemFolders::Share(const std::wstring& share, std::wstring& folder)
{
    // The map orders its keys by case, while share names are compared without it, so the entries
    // are walked instead of using find.
    for (std::map<std::wstring, std::wstring>::const_iterator i = g_fakeShares.begin(); i != g_fakeShares.end(); ++i)
        if (_wcsicmp(i->first.c_str(), share.c_str()) == 0)
        {
            folder = i->second;
            return true;
        }
    return false;
}

void RemoveLink(const std::wstring& link)
{
    std::wstring at = link;
    // With a trailing backslash the path would mean what the link leads to, not the link. Three
    // characters are kept so that a root such as "C:\\" stays whole.
    while (at.size() > 3 && at.back() == L'\\')
        at.pop_back();
    std::wstring unixPath = UnixPathOf(at);
    if (!unixPath.empty())
        RunUnix(L"/bin/rm", L"-f \"" + unixPath + L"\"");
    // Waits until the name is gone, as RemoveTree can't remove the parent folder before that. It
    // gives up after 100 rounds of 50 ms, about 5 seconds, without reporting it.
    for (int i = 0; i < 100 && GetFileAttributesW(at.c_str()) != INVALID_FILE_ATTRIBUTES; i++)
        Sleep(50);
}

// --- questions -----------------------------------------------------------------------------------

ScriptedQuestions::ScriptedQuestions()
    : TargetQuestions(0), SizeButton(PROBABLE_SIZE_OK), SizeQuestions(0), AskedOnThread(0)
{
    SizeAnswer.Rule = 3;
    SizeAnswer.Bytes = 0;
    SizeAnswer.Scope = PROBABLE_SCOPE_THIS_FILE;
}

int ScriptedQuestions::ChooseOtherTarget(wchar_t* folder, int capacity)
{
    // Counted before the list is checked, so a refusal counts too: with one folder listed, two
    // questions return 1 and then 0 and leave TargetQuestions at 2.
    TargetQuestions++;
    AskedOnThread = GetCurrentThreadId();
    if (Folders.empty())
        return 0;
    wcsncpy(folder, Folders.front().c_str(), (size_t)capacity - 1);
    // wcsncpy adds no terminator when the folder fills the buffer; capacity must be at least 1.
    folder[capacity - 1] = 0;
    Folders.erase(Folders.begin());
    return 1;
}

// Gives the same answer and button each time, unlike the folders, which are used up. AskedOnThread
// is shared by both kinds of question and holds the thread of the latest.
int ScriptedQuestions::AskProbableSize(CFoundItemReader*, CProbableSizeAnswer* answer)
{
    SizeQuestions++;
    AskedOnThread = GetCurrentThreadId();
    *answer = SizeAnswer;
    return SizeButton;
}

// --- shell ---------------------------------------------------------------------------------------

std::vector<std::wstring> ShellSeam::Calls;
std::vector<std::wstring> ShellSeam::DesktopCalls;
std::vector<std::wstring> ShellSeam::DesktopVerbs;
std::vector<int> ShellSeam::DesktopShows;
HRESULT ShellSeam::DesktopResult = S_OK;

ShellSeam::ShellSeam()
    : m_saved(g_pfnShellExecuteW), m_savedDesktop(g_pfnOpenThroughDesktopShell),
      m_elevation(TokenElevationTypeDefault)
{
    // The records are static, so they are emptied here and not in the destructor; a test can still
    // read them after the seam is gone.
    Calls.clear();
    DesktopCalls.clear();
    DesktopVerbs.clear();
    DesktopShows.clear();
    DesktopResult = S_OK;
    g_pfnShellExecuteW = Open;
    g_pfnOpenThroughDesktopShell = OpenOnDesktop;
}

ShellSeam::~ShellSeam()
{
    g_pfnShellExecuteW = m_saved;
    g_pfnOpenThroughDesktopShell = m_savedDesktop;
}

HINSTANCE WINAPI ShellSeam::Open(HWND, LPCWSTR, LPCWSTR file, LPCWSTR, LPCWSTR, INT)
{
    Calls.push_back(file ? file : L"");
    // ShellExecuteW signals success by a value above 32, so callers take this as opened.
    return (HINSTANCE)42;
}

HRESULT ShellSeam::OpenOnDesktop(const wchar_t* path, const wchar_t* verb, int show, const volatile LONG*)
{
    // The three lists grow together, so one index describes one call. Calls are recorded even when
    // DesktopResult is a failure.
    DesktopCalls.push_back(path ? path : L"");
    DesktopVerbs.push_back(verb ? verb : L"");
    DesktopShows.push_back(show);
    return DesktopResult;
}
