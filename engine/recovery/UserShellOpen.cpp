// The Internet zone's mark on a temporary copy, so that its program opens it as a file from elsewhere.
#include "engine/recovery/UserShellOpen.h"

#include <string>

#include "engine/recovery/CRecovery.h"
#include "engine/recovery/RecoveryPath.h"

DWORD (*g_pfnWriteInternetZoneMark)(const wchar_t* path) = WriteInternetZoneMark;

DWORD WriteInternetZoneMark(const wchar_t* path)
{
    if (!path || !*path)
        return ERROR_INVALID_PARAMETER;
    std::wstring file = ToExtendedPath(path);
    WIN32_FILE_ATTRIBUTE_DATA before;
    bool timesKnown = ::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &before) != FALSE;
    HANDLE stream = g_pfnRecoveryCreateFileW((file + ZONE_IDENTIFIER_STREAM).c_str(), GENERIC_WRITE, 0, nullptr,
                                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (stream == INVALID_HANDLE_VALUE)
    {
        DWORD error = ::GetLastError();
        return error ? error : ERROR_INVALID_FUNCTION;
    }
    static const char mark[] = ZONE_IDENTIFIER_INTERNET;
    DWORD written = 0;
    DWORD error = 0;
    if (!::WriteFile(stream, mark, sizeof(mark) - 1, &written, nullptr))
        error = ::GetLastError();
    else if (written != sizeof(mark) - 1)
        error = ERROR_WRITE_FAULT;
    // A write to a stream is a change of the file: the times the recovery gave it are set back through the same
    // handle, after which the file system no longer moves them for it.
    if (timesKnown)
        ::SetFileTime(stream, &before.ftCreationTime, &before.ftLastAccessTime, &before.ftLastWriteTime);
    ::CloseHandle(stream);
    return error;
}
