// The system-folder rule: Windows, Program Files, ProgramData and the Startup folders, by any spelling of a path.
#include "engine/recovery/CSystemFolders.h"

#include <lm.h>
#include <shlobj.h>
#include <wchar.h>

#include "engine/base/CFolderHandle.h"
#include "engine/base/StringIds.h"
#include "engine/device/CVolume.h"
#include "engine/recovery/RecoveryPath.h"

namespace
{

// Profiles and names looked at, at most: the list is read from the registry and from a folder listing.
const int kMaxProfiles = 4096;
// Steps from a mapped letter to a share and from a share to its folder.
const int kMaxForms = 4;

bool StartsWith(const std::wstring& s, const wchar_t* prefix)
{
    size_t n = wcslen(prefix);
    return s.size() >= n && _wcsnicmp(s.c_str(), prefix, n) == 0;
}

// Takes lengths so that HoldsPath can compare the front part of a longer path without copying it.
// The ordinal comparison does not depend on the user's language, so the same two paths compare
// alike on every system.
bool EqualNoCase(const wchar_t* a, size_t na, const wchar_t* b, size_t nb)
{
    return ::CompareStringOrdinal(a, (int)na, b, (int)nb, TRUE) == CSTR_EQUAL;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    return EqualNoCase(a.c_str(), a.size(), b.c_str(), b.size());
}

// Leaves at least one character, so a lone backslash stays. A drive root "C:\" becomes "C:", which
// is why the code that joins paths puts the backslash back between the parts.
void DropTrailingBackslash(std::wstring& path)
{
    while (path.size() > 1 && path.back() == L'\\')
        path.pop_back();
}

// The drive-letter, UNC or volume form of a path, without "\\?\" and without a trailing backslash.
std::wstring Plain(const std::wstring& path)
{
    std::wstring p = path;
    // The UNC prefix has to be tested before "\\?\", which it also begins with. "\\?\UNC\srv\data"
    // loses 8 characters to become "srv\data" and gets its two backslashes back: "\\srv\data".
    if (StartsWith(p, L"\\\\?\\UNC\\"))
        p = L"\\\\" + p.substr(8);
    else if (StartsWith(p, L"\\\\?\\") || StartsWith(p, L"\\\\.\\"))
        p = p.substr(4);
    // A volume's GUID form: the folder it is mounted at, when it has one.
    if (StartsWith(p, L"Volume{"))
    {
        size_t end = p.find(L'\\');
        // The system call wants the volume name with its "\\?\" prefix and a trailing backslash,
        // so both are put on again whatever followed the name in the path.
        std::wstring volume = L"\\\\?\\" + (end == std::wstring::npos ? p : p.substr(0, end)) + L"\\";
        wchar_t names[1024];
        DWORD length = 0;
        if (::GetVolumePathNamesForVolumeNameW(volume.c_str(), names, 1024, &length) && names[0])
        {
            // The call fills a list of strings, each ended by a zero; this takes the first. With
            // the mount "D:\" and the rest "\Data" the backslash of the mount must go first,
            // giving "D:\Data". A volume mounted nowhere keeps its GUID form.
            std::wstring mount = names;
            DropTrailingBackslash(mount);
            p = mount + (end == std::wstring::npos ? std::wstring() : p.substr(end));
        }
    }
    DropTrailingBackslash(p);
    return p;
}

// The path as the file system reaches it: the deepest part that opens, links and short names resolved, with the
// rest of the path after it; "" when no part opens.
std::wstring Resolved(const std::wstring& full)
{
    // Works from the full path upwards. If "C:\A\B\C" is asked for and only "C:\A" exists, two
    // rounds move "C" and then "B\C" into rest, the third opens "C:\A\", and its final path is
    // joined with "B\C" again.
    std::wstring part = full;
    std::wstring rest;
    for (int guard = 0; guard < 4096 && part.size() >= 3; guard++)
    {
        // Asks for attributes alone and shares everything, so a folder in use by others can still
        // be opened. FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder at all.
        HANDLE h = ::CreateFileW(ToExtendedPath(part).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h != INVALID_HANDLE_VALUE)
        {
            std::wstring final;
            bool known = FinalPathOf(h, final);
            ::CloseHandle(h);
            // Stops here instead of trying the parent: this part may be a link, and going on from
            // above it would give a path that ignores where the link leads.
            if (!known)
                return std::wstring();
            final = Plain(final);
            return rest.empty() ? final : final + L"\\" + rest;
        }
        DropTrailingBackslash(part);
        size_t slash = part.rfind(L'\\');
        if (slash == std::wstring::npos)
            return std::wstring();
        rest = rest.empty() ? part.substr(slash + 1) : part.substr(slash + 1) + L"\\" + rest;
        // Keeps the backslash at the end, so the last round opens the root "C:\" and not "C:",
        // which means the current folder of that drive. If the root does not open either, the next
        // search finds no backslash and the result is empty.
        part.resize(slash + 1);
    }
    return std::wstring();
}

// Reads the pair that tells one file or folder from another: the volume's serial number and the
// 64-bit index, joined from its two halves. On failure of the system call the outputs are left
// unchanged.
bool IdOf(HANDLE h, DWORD* serial, uint64_t* index)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info))
        return false;
    *serial = info.dwVolumeSerialNumber;
    *index = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    // A file system that numbers nothing tells nothing.
    return *serial != 0 || *index != 0;
}

HANDLE OpenToIdentify(const std::wstring& path)
{
    return ::CreateFileW(ToExtendedPath(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Gives the share a drive letter is connected to. The result must be checked and not the text:
// when the remote name does not begin with two backslashes, share is filled but false is returned.
bool MappedLetterShare(wchar_t letter, std::wstring& share)
{
    share.clear();
    wchar_t root[4] = {letter, L':', L'\\', 0};
    // Settles local drives without asking the network library about them.
    if (::GetDriveTypeW(root) != DRIVE_REMOTE)
        return false;
    typedef DWORD(WINAPI * GetConnection)(LPCWSTR, LPWSTR, LPDWORD);
    // Looked up on the first call that gets this far and kept for the life of the process. The
    // cast through a plain function pointer avoids a warning about unlike function types.
    static GetConnection get =
        (GetConnection)(void (*)(void))::GetProcAddress(::LoadLibraryW(L"mpr.dll"), "WNetGetConnectionW");
    if (!get)
        return false;
    wchar_t name[3] = {letter, L':', 0};
    wchar_t remote[1024];
    DWORD length = 1024;
    if (get(name, remote, &length) != NO_ERROR)
        return false;
    remote[1023] = 0;
    share = remote;
    DropTrailingBackslash(share);
    return StartsWith(share, L"\\\\");
}

// Turns the name of a share on this computer into its local folder. The name comes alone, without
// the server, and false is returned when the share has no path to give.
bool LocalSharePath(const std::wstring& share, std::wstring& folder)
{
    folder.clear();
    typedef NET_API_STATUS(NET_API_FUNCTION * GetInfo)(LMSTR, LMSTR, DWORD, LPBYTE*);
    typedef NET_API_STATUS(NET_API_FUNCTION * FreeBuffer)(LPVOID);
    static HMODULE netapi = ::LoadLibraryW(L"netapi32.dll");
    static GetInfo get = netapi ? (GetInfo)(void (*)(void))::GetProcAddress(netapi, "NetShareGetInfo") : 0;
    static FreeBuffer release = netapi ? (FreeBuffer)(void (*)(void))::GetProcAddress(netapi, "NetApiBufferFree") : 0;
    if (!get || !release)
        return false;
    LPBYTE buffer = nullptr;
    // The call takes a pointer to writable text, so it is handed a copy and the caller's string
    // stays untouched.
    std::wstring name = share;
    if (get(nullptr, &name[0], 2, &buffer) != NERR_Success || !buffer)
        return false;
    const SHARE_INFO_2* info = (const SHARE_INFO_2*)buffer;
    if (info->shi2_path)
        folder = info->shi2_path;
    // The buffer belongs to the network library and must go back through its own release function,
    // after the path has been copied out of it.
    release(buffer);
    return !folder.empty();
}

// "\\server\share\rest": the server, the share and the rest (which begins with a backslash or is empty).
bool SplitUnc(const std::wstring& path, std::wstring& server, std::wstring& share, std::wstring& rest)
{
    // Device paths also begin with two backslashes, but "?" or "." would be read as a server name.
    if (!StartsWith(path, L"\\\\") || StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\"))
        return false;
    // For "\\pc\data\x" the server ends at 4 and the share at 9, giving "pc", "data" and "\x". A
    // third backslash straight after the first two means an empty server name and is turned down,
    // as is "\\pc\" with no share.
    size_t serverEnd = path.find(L'\\', 2);
    if (serverEnd == std::wstring::npos || serverEnd == 2)
        return false;
    size_t shareEnd = path.find(L'\\', serverEnd + 1);
    server = path.substr(2, serverEnd - 2);
    share = path.substr(serverEnd + 1, shareEnd == std::wstring::npos ? std::wstring::npos : shareEnd - serverEnd - 1);
    rest = shareEnd == std::wstring::npos ? std::wstring() : path.substr(shareEnd);
    return !share.empty();
}

// Collects profile folders from three sources that overlap: the named values, the subkeys per
// account, and the listing of the profiles' folder. Repeats are left in, since CSystemFolders::Add
// drops a spelling it already has.
std::vector<std::wstring> ProfileFolders()
{
    std::vector<std::wstring> profiles;
    HKEY key = 0;
    // The 64-bit view is asked for so that a 32-bit build reads the same list. Without the key the
    // result is an empty list, not an error.
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", 0,
                        KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return profiles;
    auto value = [](HKEY from, const wchar_t* name) -> std::wstring {
        wchar_t raw[MAX_PATH + 1];
        // Holds back one character for the terminator, because registry text need not end in a
        // zero. A full read of 520 bytes puts the zero at index 260, the last element.
        DWORD bytes = sizeof(raw) - sizeof(wchar_t);
        DWORD type = 0;
        if (::RegQueryValueExW(from, name, nullptr, &type, (LPBYTE)raw, &bytes) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ))
            return std::wstring();
        raw[bytes / sizeof(wchar_t)] = 0;
        wchar_t expanded[MAX_PATH + 1];
        DWORD n = ::ExpandEnvironmentStringsW(raw, expanded, MAX_PATH + 1);
        // The count includes the terminator, and a count above the buffer size means the expanded
        // text did not fit; the unexpanded text is used then.
        return n > 0 && n <= MAX_PATH + 1 ? std::wstring(expanded) : std::wstring(raw);
    };
    std::wstring folder = value(key, L"ProfilesDirectory");
    // The profile new users are made from, the shared one, and (before Vista) those named under the folder.
    const wchar_t* named[] = {L"Default", L"Public", L"AllUsersProfile", L"DefaultUserProfile"};
    for (const wchar_t* name : named)
    {
        std::wstring path = value(key, name);
        if (path.empty())
            continue;
        // A value without a backslash is a name below the profiles' folder: "Public" with
        // "C:\Users" becomes "C:\Users\Public". Other values are taken as full paths.
        profiles.push_back(path.find(L'\\') == std::wstring::npos && !folder.empty() ? folder + L"\\" + path : path);
    }
    for (DWORD i = 0; i < (DWORD)kMaxProfiles; i++)
    {
        wchar_t sid[256];
        DWORD length = 256;
        if (::RegEnumKeyExW(key, i, sid, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY profile = 0;
        // A subkey that cannot be opened is passed over, so one locked account does not hide those
        // after it.
        if (::RegOpenKeyExW(key, sid, 0, KEY_READ | KEY_WOW64_64KEY, &profile) != ERROR_SUCCESS)
            continue;
        std::wstring path = value(profile, L"ProfileImagePath");
        ::RegCloseKey(profile);
        if (!path.empty())
            profiles.push_back(path);
    }
    ::RegCloseKey(key);
    // Every folder of the profiles' folder: a profile whose account is gone, or one the list does not name.
    if (!folder.empty())
    {
        WIN32_FIND_DATAW found;
        HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
        // The limit counts every entry of the listing, files and the dot entries included. A
        // failed search leaves the loop before found is read.
        for (int n = 0; find != INVALID_HANDLE_VALUE && n < kMaxProfiles; n++)
        {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && wcscmp(found.cFileName, L".") != 0 &&
                wcscmp(found.cFileName, L"..") != 0)
                profiles.push_back(folder + L"\\" + found.cFileName);
            if (!::FindNextFileW(find, &found))
                break;
        }
        if (find != INVALID_HANDLE_VALUE)
            ::FindClose(find);
    }
    return profiles;
}

std::vector<std::wstring> ThisComputersNames()
{
    std::vector<std::wstring> names;
    const COMPUTER_NAME_FORMAT formats[] = {ComputerNameNetBIOS,         ComputerNameDnsHostname,
                                            ComputerNameDnsFullyQualified, ComputerNamePhysicalNetBIOS,
                                            ComputerNamePhysicalDnsHostname, ComputerNamePhysicalDnsFullyQualified};
    for (COMPUTER_NAME_FORMAT format : formats)
    {
        wchar_t name[512];
        DWORD length = 512;
        // On success the length leaves out the terminator, so it is the number of characters to
        // copy. Formats that give the same name add it again, which does no harm to a list that is
        // just searched.
        if (::GetComputerNameExW(format, name, &length) && length > 0 && length < 512)
            names.push_back(std::wstring(name, length));
    }
    return names;
}

} // namespace

// The constructor of CSystemFolders calls through this pointer, so a replacement takes effect for
// objects made after it is set, not for those that already hold their list.
std::vector<std::wstring> (*g_pfnSystemFolderPaths)() = SystemFolderPaths;
bool (*g_pfnMappedLetterShare)(wchar_t letter, std::wstring& share) = MappedLetterShare;
bool (*g_pfnLocalSharePath)(const std::wstring& share, std::wstring& folder) = LocalSharePath;

std::vector<std::wstring> SystemFolderPaths()
{
    // The sources below overlap on purpose: a folder missed by one may come from another, and
    // CSystemFolders::Add removes the repeats. A source that fails adds nothing.
    std::vector<std::wstring> folders;
    wchar_t path[MAX_PATH + 1];
    UINT n = ::GetWindowsDirectoryW(path, MAX_PATH + 1);
    // When the buffer is too small the call returns the size it needs and not a length, so a value
    // above MAX_PATH means path holds no usable text.
    if (n > 0 && n <= MAX_PATH)
        folders.push_back(path);
    n = ::GetSystemWindowsDirectoryW(path, MAX_PATH + 1);
    if (n > 0 && n <= MAX_PATH)
        folders.push_back(path);
    // A 32-bit program on 64-bit Windows is told the "(x86)" Program Files; the other comes from the environment.
    const int ids[] = {CSIDL_PROGRAM_FILES,  CSIDL_PROGRAM_FILESX86, CSIDL_COMMON_APPDATA,   CSIDL_STARTUP,
                       CSIDL_ALTSTARTUP,     CSIDL_COMMON_STARTUP,   CSIDL_COMMON_ALTSTARTUP};
    for (int id : ids)
        if (SUCCEEDED(::SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path)))
            folders.push_back(path);
    const wchar_t* names[] = {L"ProgramW6432", L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramData",
                              L"SystemRoot",   L"windir",       L"ALLUSERSPROFILE"};
    for (const wchar_t* name : names)
    {
        DWORD length = ::GetEnvironmentVariableW(name, path, MAX_PATH + 1);
        if (length > 0 && length <= MAX_PATH)
            folders.push_back(path);
    }
    // Every profile's Startup folder: what lands there runs when that user logs on.
    std::vector<std::wstring> profiles = ProfileFolders();
    // Both layouts of the Start menu are added, without looking whether they exist. A Startup
    // folder that has not been made yet is therefore still matched by its path.
    for (const std::wstring& profile : profiles)
    {
        folders.push_back(profile + L"\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup");
        folders.push_back(profile + L"\\Start Menu\\Programs\\Startup");
    }
    return folders;
}

bool IsThisComputer(const std::wstring& server)
{
    if (server.empty())
        return false;
    // The last spelling is how Windows writes an IPv6 address in a UNC path, where a colon is not
    // allowed in the server name.
    const wchar_t* loopback[] = {L"localhost", L"::1", L"[::1]", L"0--1.ipv6-literal.net"};
    for (const wchar_t* name : loopback)
        if (EqualNoCase(server, name))
            return true;
    // Every 127.x.y.z reaches this computer.
    unsigned a = 0, b = 0, c = 0, d = 0;
    wchar_t tail = 0;
    if (swscanf(server.c_str(), L"%u.%u.%u.%u%lc", &a, &b, &c, &d, &tail) == 4 && a == 127 && b < 256 && c < 256 &&
        d < 256)
        return true;
    // Read once for the whole process; a computer name changed while the program runs is not
    // noticed.
    static const std::vector<std::wstring> names = ThisComputersNames();
    for (const std::wstring& name : names)
        if (EqualNoCase(server, name))
            return true;
    return false;
}

namespace
{
// The forms of a path that the rule compares, without a "\\?\" prefix and without a trailing backslash: the path
// itself, and, for a share of this computer or a letter mapped to one, the local folder it stands for. letterShare
// gives the share a drive letter is mapped to.
template <typename LetterShare>
std::vector<std::wstring> LocalForms(const std::wstring& path, LetterShare letterShare)
{
    std::vector<std::wstring> forms;
    std::wstring current = Plain(path);
    forms.push_back(current);
    // Each round takes one step. With Z: mapped to "\\pc\data", a share of this computer for
    // "D:\Shared", the path "Z:\x" gives "Z:\x", "\\pc\data\x" and "D:\Shared\x". The step limit
    // ends mappings that lead back to each other.
    for (int step = 0; step < kMaxForms; step++)
    {
        std::wstring share;
        if (current.size() >= 2 && current[1] == L':' && towupper(current[0]) >= L'A' && towupper(current[0]) <= L'Z' &&
            letterShare((wchar_t)towupper(current[0]), share))
        {
            DropTrailingBackslash(share);
            current = share + current.substr(2);
            forms.push_back(current);
            // The share just found goes through the next round, where it is resolved to a local
            // folder if it belongs to this computer.
            continue;
        }
        std::wstring server, name, rest;
        // A path that is neither on a mapped letter nor on a share of this computer has no further
        // form.
        if (!SplitUnc(current, server, name, rest) || !IsThisComputer(server))
            break;
        std::wstring folder;
        // An administrative share ("C$") is the drive's root.
        if (name.size() == 2 && name[1] == L'$' && iswalpha(name[0]))
            folder = std::wstring(1, (wchar_t)towupper(name[0])) + L":";
        else if (!g_pfnLocalSharePath(name, folder))
            break;
        // A share of a whole drive gives "D:\", and rest brings its own backslash, so the one at
        // the end must go before they are joined.
        DropTrailingBackslash(folder);
        current = folder + rest;
        DropTrailingBackslash(current);
        forms.push_back(current);
    }
    return forms;
}
} // namespace

std::vector<std::wstring> CSystemFolders::Forms(const std::wstring& path) const
{
    return LocalForms(path, [this](wchar_t letter, std::wstring& share) {
        // LocalForms passes letters from A to Z in upper case, which keeps the index within 0 to
        // 25.
        int i = letter - L'A';
        if (!m_letterKnown[i])
        {
            // Marked before the lookup, so a letter without a share is remembered too and each
            // letter is asked about once per object. A mapping changed later is not seen by this
            // object, and this const method does write to its members.
            m_letterKnown[i] = true;
            // The lookup can fill the text and still return false, so it is cleared here; an empty
            // share stands for "not mapped" from then on.
            if (!g_pfnMappedLetterShare(letter, m_letterShare[i]))
                m_letterShare[i].clear();
        }
        share = m_letterShare[i];
        return !share.empty();
    });
}

CSystemFolders::CSystemFolders()
{
    // Must come before the first Add, which reads these flags through Forms.
    for (int i = 0; i < 26; i++)
        m_letterKnown[i] = false;
    std::vector<std::wstring> paths = g_pfnSystemFolderPaths();
    for (const std::wstring& path : paths)
        Add(path);
}

void CSystemFolders::Add(const std::wstring& path)
{
    // Stores one system folder under each of its spellings: the normalized path, its local forms
    // and the path with links resolved. Each entry carries the same identity, so either text or
    // identity can match later.
    std::wstring full;
    if (path.empty() || !NormalizeFolder(path.c_str(), full))
        return;
    std::vector<std::wstring> spellings = Forms(full);
    std::wstring resolved = Resolved(full);
    if (!resolved.empty())
        spellings.push_back(resolved);
    CEntry entry;
    // A folder that does not exist or cannot be opened keeps HasId false and is matched by its
    // path alone.
    entry.HasId = false;
    entry.Serial = 0;
    entry.Index = 0;
    HANDLE h = OpenToIdentify(full);
    if (h != INVALID_HANDLE_VALUE)
    {
        entry.HasId = IdOf(h, &entry.Serial, &entry.Index);
        ::CloseHandle(h);
    }
    for (size_t i = 0; i < spellings.size(); i++)
    {
        // A system folder said to be a drive's root would refuse the whole drive: such an answer is ignored.
        if (spellings[i].size() <= 3)
            continue;
        bool known = false;
        for (const CEntry& e : m_entries)
            known = known || EqualNoCase(e.Path, spellings[i]);
        if (known)
            continue;
        entry.Path = spellings[i];
        m_entries.push_back(entry);
    }
}

// True when path is one of the entries or lies below one. Path must have the form that Plain
// gives, without prefix or trailing backslash, as the stored entries do.
bool CSystemFolders::HoldsPath(const std::wstring& path) const
{
    for (const CEntry& e : m_entries)
    {
        if (EqualNoCase(path, e.Path))
            return true;
        // The backslash test keeps a longer name apart from a folder: the entry "C:\Windows" is 10
        // characters long, so "C:\Windows\Temp" has a backslash at index 10 and matches, while
        // "C:\WindowsOld" has an "O" there.
        if (path.size() > e.Path.size() && path[e.Path.size()] == L'\\' &&
            EqualNoCase(path.c_str(), e.Path.size(), e.Path.c_str(), e.Path.size()))
            return true;
    }
    return false;
}

bool CSystemFolders::HoldsId(HANDLE handle) const
{
    // The file's number first, which is cheap to ask: the volume's serial number only when it matches one.
    uint64_t index = 0;
    if (!FileIndexOf(handle, &index))
        return false;
    bool candidate = false;
    for (const CEntry& e : m_entries)
        candidate = candidate || (e.HasId && e.Index == index);
    DWORD serial = 0;
    // An equal index alone proves nothing, since different volumes use the same numbers; the
    // serial number has to agree as well.
    if (!candidate || !IdOf(handle, &serial, &index))
        return false;
    for (const CEntry& e : m_entries)
        if (e.HasId && e.Serial == serial && e.Index == index)
            return true;
    return false;
}

// Tests by text first and opens folders for their identity only if no form matches. An empty path,
// or one that cannot be normalized, gives false.
bool CSystemFolders::Holds(const std::wstring& folder) const
{
    std::wstring full;
    if (folder.empty() || !NormalizeFolder(folder.c_str(), full))
        return false;
    std::vector<std::wstring> forms = Forms(full);
    std::wstring resolved = Resolved(full);
    if (!resolved.empty())
    {
        // The resolved path goes through Forms once more, because a link may lead to a share of
        // this computer, whose local folder is the form that matches.
        std::vector<std::wstring> more = Forms(resolved);
        forms.insert(forms.end(), more.begin(), more.end());
    }
    for (const std::wstring& form : forms)
        if (HoldsPath(form))
            return true;
    // The folder or one above it may be one of them under a name no text tells (a share reached by an address of
    // this computer, a second link): its identity does.
    std::wstring part = full;
    // Looks at the folder and then at each one above it, since a match on a parent covers what
    // lies below. The length limit ends the walk before a drive's root such as "C:\" is opened.
    for (int guard = 0; guard < 4096 && part.size() > 3; guard++)
    {
        HANDLE h = OpenToIdentify(part);
        // A part that does not open, such as a target folder still to be made, is passed over and
        // its parent tried.
        if (h != INVALID_HANDLE_VALUE)
        {
            bool held = HoldsId(h);
            ::CloseHandle(h);
            if (held)
                return true;
        }
        DropTrailingBackslash(part);
        size_t slash = part.rfind(L'\\');
        if (slash == std::wstring::npos)
            break;
        part.resize(slash + 1);
    }
    return false;
}

// For a folder that is already open. The path is taken as final, so links are not resolved again,
// and identity is checked for the handle itself but not for the folders above it; those are
// covered by the text comparison.
bool CSystemFolders::HoldsOpened(const std::wstring& finalPath, HANDLE handle) const
{
    std::vector<std::wstring> forms = Forms(finalPath);
    for (const std::wstring& form : forms)
        if (HoldsPath(form))
            return true;
    return handle != INVALID_HANDLE_VALUE && handle && HoldsId(handle);
}

bool IsSystemFolder(const wchar_t* folder)
{
    if (!folder || !*folder)
        return false;
    // Builds the whole list for this one question, reading the registry and the profiles' folder
    // each time. Code with many folders to test should keep one CSystemFolders and ask it.
    CSystemFolders folders;
    return folders.Holds(folder);
}

void LogSystemFolderRefused(const std::wstring& folder)
{
    LogVolumeErrorText(IDS_LOG_TARGET_SYSTEM_FOLDER,
                       FormatLangText(IDS_LOG_TARGET_SYSTEM_FOLDER,
                                      L"The folder %s belongs to Windows or to the installed programs, or is a Startup "
                                      L"folder: no file from a drive is written there.",
                                      folder.c_str()));
}
