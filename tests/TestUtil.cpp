// Helpers shared by the tests: where the generated fixtures and the sources are, as Windows paths.
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace
{
// Turns "/srv/fx" into "Z:\srv\fx\", Z: being the drive through which Wine shows the Unix root.
// Null and empty text both give "", so callers can tell an unset variable from a real folder.
std::wstring LinuxToWindows(const char* linuxPath)
{
    if (!linuxPath || !*linuxPath)
        return L"";
    std::wstring out = L"Z:";
    // The step through unsigned char keeps bytes of 0x80 and above from being sign-extended into
    // large wchar_t values.
    for (const char* p = linuxPath; *p; ++p)
        out.push_back(*p == '/' ? L'\\' : (wchar_t)(unsigned char)*p);
    // One closing backslash whether or not the variable had a slash at its end, so relative names
    // can be appended directly; "/" alone becomes "Z:\".
    if (out.back() != L'\\')
        out.push_back(L'\\');
    return out;
}
}

std::wstring FixtureDir()
{
    return LinuxToWindows(getenv("VANTRELL_FIXTURES"));
}

std::wstring FixturePath(const wchar_t* relative)
{
    // Without a fixtures root the result is just the relative path with its slashes turned;
    // FixturesAvailable tells the two cases apart.
    std::wstring path = FixtureDir();
    for (const wchar_t* p = relative; *p; ++p)
        path.push_back(*p == L'/' ? L'\\' : *p);
    return path;
}

bool FixturesAvailable()
{
    return !FixtureDir().empty();
}

bool FileExists(const std::wstring& path)
{
    // A folder exists too but does not count as a file here.
    DWORD a = ::GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring SourcePath(const wchar_t* relative)
{
    std::wstring path = LinuxToWindows(getenv("VANTRELL_SOURCE"));
    for (const wchar_t* p = relative; *p; ++p)
        path.push_back(*p == L'/' ? L'\\' : *p);
    return path;
}

namespace
{
// Walks root + below and adds the paths of files relative to root. The value of below is either
// empty or ends in a backslash, so the pieces join without a separator: "docs\" and "a.txt" give
// "docs\a.txt". Folders are not listed themselves, so an empty one leaves no trace.
void AddFilesBelow(const std::wstring& root, const std::wstring& below, std::vector<std::wstring>& out, int depth)
{
    // A link that leads back up must not walk for ever.
    if (depth > 64)
        return;
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW((root + below + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    // FindFirstFileW has already delivered the first entry, so the body runs before FindNextFileW.
    // A continue jumps to the loop condition and still moves on to the next entry.
    do
    {
        std::wstring name = found.cFileName;
        // Following these two would walk the same folder or its parent again.
        if (name == L"." || name == L"..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            AddFilesBelow(root, below + name + L"\\", out, depth + 1);
        else
            out.push_back(below + name);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
}
}

std::vector<std::wstring> FilesBelow(const std::wstring& folder)
{
    std::vector<std::wstring> out;
    AddFilesBelow(folder, L"", out, 0);
    return out;
}

std::string ReadWholeFile(const std::wstring& path)
{
    std::string data;
    // Sharing for writing lets a file be read while another handle still has it open for writing.
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return data;
    char buf[65536];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with zero bytes, which ends the loop. A read that
    // fails midway also ends it, and what was read so far is returned.
    while (::ReadFile(h, buf, sizeof(buf), &got, nullptr) && got)
        data.append(buf, got);
    ::CloseHandle(h);
    return data;
}

std::wstring EnvironmentValue(const wchar_t* name)
{
    wchar_t value[2048];
    DWORD n = ::GetEnvironmentVariableW(name, value, 2048);
    // On success the count leaves out the terminator; when the buffer is too small it is the size
    // needed, terminator included. A value of 2047 characters fits, while one of 2048 returns 2049
    // and is treated as not set.
    return n && n < 2048 ? std::wstring(value) : std::wstring();
}

bool RunUnix(const std::wstring& program, const std::wstring& arguments)
{
    std::wstring command = program + L" " + arguments;
    // CreateProcessW may write into its command line, so it gets a terminated copy of its own
    // instead of the string's buffer.
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(0);
    // The program is named twice: "Z:\bin\ln" for Windows to find it, and "/bin/ln" as the first
    // word of the command line.
    std::wstring exe = L"Z:" + program;
    for (size_t i = 0; i < exe.size(); i++)
        if (exe[i] == L'/')
            exe[i] = L'\\';
    STARTUPINFOW si;
    memset(&si, 0, sizeof(si));
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi;
    if (!::CreateProcessW(exe.c_str(), &line[0], 0, 0, FALSE, 0, 0, 0, &si, &pi))
        return false;
    ::WaitForSingleObject(pi.hProcess, 20000);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
    // True means only that the command was started: running past the 20 seconds is not reported
    // either.
    return true;
}

namespace
{
// Waits until a Unix path exists (or no longer exists), as seen through Wine's Z: drive.
bool WaitForPath(const std::wstring& unixPath, bool present)
{
    std::wstring path = L"Z:" + unixPath;
    for (size_t i = 0; i < path.size(); i++)
        if (path[i] == L'/')
            path[i] = L'\\';
    // Up to 100 looks with 50 ms between them, so about five seconds before giving up.
    for (int i = 0; i < 100; i++)
    {
        bool exists = ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (exists == present)
            return true;
        ::Sleep(50);
    }
    return false;
}
}

std::wstring UnixPathOf(const std::wstring& windowsPath)
{
    typedef char*(CDECL * UnixName)(LPCWSTR);
    // Looked up once and kept. The name is exported by Wine's kernel32 and not by Windows's own,
    // where the pointer stays null and the result is empty.
    static UnixName get =
        (UnixName)(void (*)(void))::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    if (!get)
        return std::wstring();
    // The returned text lies on the process heap and belongs to the caller, so it is copied first
    // and then freed with HeapFree.
    char* name = get(windowsPath.c_str());
    if (!name)
        return std::wstring();
    std::wstring path = FromUtf8(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return path;
}

bool MakeUnixLink(const std::wstring& link, const std::wstring& target)
{
    std::wstring at = link;
    // A trailing backslash would leave an empty link name after the last separator. Stopping at
    // three characters keeps a drive root such as "Z:\" whole.
    while (at.size() > 3 && at.back() == L'\\')
        at.pop_back();
    std::wstring to = target;
    while (to.size() > 3 && to.back() == L'\\')
        to.pop_back();
    // The link's own folder must exist; the link itself does not yet, so its Unix path is its folder's and its name.
    size_t slash = at.rfind(L'\\');
    if (slash == std::wstring::npos)
        return false;
    // The backslash stays with the folder: "Z:\tmp\link" splits into "Z:\tmp\" and "link", and a
    // link directly in a root still has a valid folder.
    std::wstring folder = UnixPathOf(at.substr(0, slash + 1));
    std::wstring unixTarget = UnixPathOf(to);
    if (folder.empty() || unixTarget.empty())
        return false;
    if (folder.back() != L'/')
        folder += L'/';
    std::wstring unixLink = folder + at.substr(slash + 1);
    // With -f an existing link is replaced, and with -n a link to a folder is replaced itself
    // rather than entered. The quotes keep paths with spaces in one piece.
    if (!RunUnix(L"/bin/ln", L"-sfn \"" + unixTarget + L"\" \"" + unixLink + L"\""))
        return false;
    // Wine shows a link to a folder as a reparse point, a link to a file as a plain file.
    for (int i = 0; i < 100; i++)
    {
        DWORD attributes = ::GetFileAttributesW(at.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)))
            return true;
        ::Sleep(50);
    }
    return false;
}

// Without WINEPREFIX the link names stay empty and Ok() is false, which also leaves the destructor
// nothing to remove.
CMappedLetter::CMappedLetter(char letter, const std::wstring& unixFolder, const std::wstring& unixImage)
    : m_letter(letter), m_ok(false)
{
    std::wstring prefix = EnvironmentValue(L"WINEPREFIX");
    if (prefix.empty())
        return;
    wchar_t lower = (wchar_t)tolower(letter);
    m_folderLink = prefix + L"/dosdevices/" + lower + L":";
    m_deviceLink = m_folderLink + L":";
    // RunUnix cannot tell whether ln succeeded, so the object counts as made only when both links
    // are seen to exist.
    m_ok = RunUnix(L"/bin/ln", L"-sfn \"" + unixFolder + L"\" \"" + m_folderLink + L"\"") &&
           RunUnix(L"/bin/ln", L"-sfn \"" + unixImage + L"\" \"" + m_deviceLink + L"\"") &&
           WaitForPath(m_folderLink, true) && WaitForPath(m_deviceLink, true);
}

CMappedLetter::~CMappedLetter()
{
    // Decided by the names and not by m_ok, so a pair of which only one link was made is removed
    // too.
    if (!m_folderLink.empty())
    {
        RunUnix(L"/bin/rm", L"-f \"" + m_folderLink + L"\" \"" + m_deviceLink + L"\"");
        WaitForPath(m_deviceLink, false);
    }
}

bool CMappedLetter::WaitUntilOpens() const
{
    std::wstring device = std::wstring(L"\\\\.\\") + (wchar_t)m_letter + L":";
    for (int i = 0; i < 50; i++)
    {
        HANDLE h = ::CreateFileW(device.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING, 0, 0);
        if (h != INVALID_HANDLE_VALUE)
        {
            ::CloseHandle(h);
            return true;
        }
        ::Sleep(100);
    }
    return false;
}

char CMappedLetter::FreeLetter()
{
    DWORD used = ::GetLogicalDrives();
    for (char l = 'W'; l >= 'K'; l--)
    {
        char root[4] = {l, ':', '\\', 0};
        // Bit 0 of the mask is A, so K is bit 10. A letter counts as free only when the mask and
        // the drive type agree.
        if (!(used & (1u << (l - 'A'))) && ::GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR)
            return l;
    }
    return 0;
}

std::wstring FromUtf8(const std::string& s)
{
    if (s.empty())
        return L"";
    // The first call only measures. Passing the byte count keeps the terminator out of the result
    // and lets embedded zeros through.
    int n = ::MultiByteToWideChar(CP_UTF8, 0, s.c_str(), (int)s.size(), nullptr, 0);
    std::wstring w((size_t)n, 0);
    if (n)
        ::MultiByteToWideChar(CP_UTF8, 0, s.c_str(), (int)s.size(), &w[0], n);
    return w;
}

// Empty pieces are kept: "a,,b," gives "a", "", "b" and "". The rest after the last separator is
// added in every case, so even an empty text gives one piece.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    out.push_back(text.substr(start));
    return out;
}

std::wstring ListingAddress(const std::wstring& fls, const std::string& path)
{
    for (const std::string& line : Split(ReadWholeFile(fls), '\n'))
    {
        size_t tab = line.find('\t');
        // Only regular files pass, and the " * " with which the listing marks deleted entries
        // rules a line out.
        if (tab == std::string::npos || line.compare(0, 4, "r/r ") != 0 || line.find(" * ") != std::string::npos)
            continue;
        size_t next = line.find('\t', tab + 1);
        if (line.substr(tab + 1, next == std::string::npos ? std::string::npos : next - tab - 1) != path)
            continue;
        // In "r/r 57:<TAB>docs/x.bin" the tab is at 7, so three characters from 4 give "57:", and
        // the colon is then dropped.
        std::string address = line.substr(4, tab - 4);
        if (!address.empty() && address.back() == ':')
            address.pop_back();
        return std::wstring(address.begin(), address.end());
    }
    return std::wstring();
}

int RunAllTestsAndExit(int argc, wchar_t** argv)
{
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    // ExitProcess does not flush the C library's buffers, so output still waiting there would be
    // lost.
    fflush(stdout);
    // The process-wide objects are never destroyed, as in the program; end at once so no worker
    // left by a test keeps the process alive.
    ::ExitProcess((UINT)result);
    return result;
}

#ifdef TEST_UTIL_PLAIN_MAIN
// Test programs that need no process-wide objects.
int wmain(int argc, wchar_t** argv)
{
    return RunAllTestsAndExit(argc, argv);
}
#endif

// Borrowed, not owned: whoever sets it keeps the bytes alive while reads may come. Null reads as
// an empty image.
std::vector<uint8_t>* g_pMemoryImage = nullptr;

BOOL WINAPI ReadFromMemoryImage(HANDLE, LPVOID buffer, DWORD bytes, LPDWORD read, LPOVERLAPPED overlapped)
{
    // The two halves form a 64-bit position: OffsetHigh 1 and Offset 0x200 give 0x100000200.
    // Without an OVERLAPPED block the read starts at 0.
    uint64_t position = overlapped ? ((uint64_t)overlapped->OffsetHigh << 32) | overlapped->Offset : 0;
    if (!g_pMemoryImage || position >= g_pMemoryImage->size())
    {
        *read = 0;
        SetLastError(ERROR_HANDLE_EOF);
        return FALSE;
    }
    const std::vector<uint8_t>& image = *g_pMemoryImage;
    // A read across the end is cut short: with 1000 bytes, position 900 and 512 asked for, 100 are
    // copied. The subtraction cannot wrap, because position is below the size here.
    uint64_t n = image.size() - position < bytes ? image.size() - position : bytes;
    memcpy(buffer, &image[(size_t)position], (size_t)n);
    *read = (DWORD)n;
    return TRUE;
}
