// The Internet zone's mark on a temporary copy, so that its program opens it as a file from elsewhere.
#include "engine/recovery/UserShellOpen.h"

#include <string>

#include "engine/base/CFolderHandle.h"
#include "engine/recovery/CRecovery.h"
#include "engine/recovery/RecoveryPath.h"

DWORD (*g_pfnWriteInternetZoneMark)(HANDLE file, const wchar_t* path) = WriteInternetZoneMark;

namespace
{

// NtCreateFile's disposition that makes a stream, or empties the one there.
const DWORD kOverwriteIf = 5;

bool SameText(const std::wstring& a, const std::wstring& b)
{
    return ::CompareStringOrdinal(a.c_str(), (int)a.size(), b.c_str(), (int)b.size(), TRUE) == CSTR_EQUAL;
}

// True when the path, opened now, is the very file the handle is open on: not a link, nor a file that a link on the
// way leads to, nor another file put in its place.
bool PathLeadsTo(const std::wstring& path, HANDLE file)
{
    HANDLE now = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (now == INVALID_HANDLE_VALUE)
        return false;
    uint64_t nowIndex = 0, fileIndex = 0;
    std::wstring nowPath, filePath;
    bool same = !HandleIsLink(now) && FileIndexOf(now, &nowIndex) && FileIndexOf(file, &fileIndex) &&
                nowIndex == fileIndex && SameVolume(now, file);
    if (same && FinalPathOf(now, nowPath) && FinalPathOf(file, filePath))
        same = SameText(nowPath, filePath);
    ::CloseHandle(now);
    return same;
}

} // namespace

DWORD WriteInternetZoneMark(HANDLE file, const wchar_t* path)
{
    if (!path || !*path || !file || file == INVALID_HANDLE_VALUE)
        return ERROR_INVALID_PARAMETER;
    FILETIME created, accessed, written;
    bool timesKnown = ::GetFileTime(file, &created, &accessed, &written) != FALSE;
    // A stream of the open copy itself: whatever its path leads to now, the mark lands on this very file.
    DWORD error = 0;
    HANDLE stream = FolderOpenRelative(file, ZONE_IDENTIFIER_STREAM, false, kOverwriteIf, GENERIC_WRITE, 0,
                                       FILE_ATTRIBUTE_NORMAL, &error, nullptr);
    if (stream == INVALID_HANDLE_VALUE)
    {
        // A system that opens no stream of a handle (Wine) takes the mark by the path, and only while that path
        // still leads to the copy: through a folder swapped for a link since, it would make a file wherever the
        // link leads.
        std::wstring extended = ToExtendedPath(path);
        if (!PathLeadsTo(extended, file))
            return ERROR_CANT_RESOLVE_FILENAME;
        stream = g_pfnRecoveryCreateFileW((extended + ZONE_IDENTIFIER_STREAM).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (stream == INVALID_HANDLE_VALUE)
        {
            error = ::GetLastError();
            return error ? error : ERROR_INVALID_FUNCTION;
        }
    }
    static const char mark[] = ZONE_IDENTIFIER_INTERNET;
    DWORD done = 0;
    error = 0;
    if (!::WriteFile(stream, mark, sizeof(mark) - 1, &done, nullptr))
        error = ::GetLastError();
    else if (done != sizeof(mark) - 1)
        error = ERROR_WRITE_FAULT;
    // A write to a stream is a change of the file: the times the recovery gave it are set back through the same
    // handle, after which the file system no longer moves them for it.
    if (timesKnown)
        ::SetFileTime(stream, &created, &accessed, &written);
    ::CloseHandle(stream);
    return error;
}
