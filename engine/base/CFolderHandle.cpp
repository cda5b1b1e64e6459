// Folders and files reached through handles: every name below an open folder is opened relative to that folder's
// handle, never through the link the name may be, and is checked on its own handle before it is used.
#include "engine/base/CFolderHandle.h"

#include <winternl.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#ifndef FILE_OPEN
#define FILE_OPEN 0x00000001
#endif
#ifndef FILE_CREATE
#define FILE_CREATE 0x00000002
#endif
#ifndef FILE_OPEN_IF
#define FILE_OPEN_IF 0x00000003
#endif
#ifndef FILE_DIRECTORY_FILE
#define FILE_DIRECTORY_FILE 0x00000001
#endif
#ifndef FILE_NON_DIRECTORY_FILE
#define FILE_NON_DIRECTORY_FILE 0x00000040
#endif
#ifndef FILE_SYNCHRONOUS_IO_NONALERT
#define FILE_SYNCHRONOUS_IO_NONALERT 0x00000020
#endif
#ifndef FILE_OPEN_FOR_BACKUP_INTENT
#define FILE_OPEN_FOR_BACKUP_INTENT 0x00004000
#endif
#ifndef FILE_OPEN_REPARSE_POINT
#define FILE_OPEN_REPARSE_POINT 0x00200000
#endif
#ifndef FILE_CREATED
#define FILE_CREATED 0x00000002
#endif
#ifndef OBJ_CASE_INSENSITIVE
#define OBJ_CASE_INSENSITIVE 0x00000040
#endif

namespace
{

// Longest path the wide file API gives back.
const DWORD kLongestPath = 32767;

typedef NTSTATUS(NTAPI* NtCreateFileProc)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                         ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
typedef ULONG(NTAPI* StatusToErrorProc)(NTSTATUS);

// NTSTATUS values that tell a name taken by the other kind of entry.
const NTSTATUS kNotADirectory = (NTSTATUS)0xC0000103L;
const NTSTATUS kIsADirectory = (NTSTATUS)0xC00000BAL;
const NTSTATUS kNameCollision = (NTSTATUS)0xC0000035L;

// What a folder is opened for: its listing, the names made in it and its attributes.
const DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY |
                            FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// A folder the program holds may be read and written by others, but neither renamed nor removed: what was checked
// inside it stays where it was checked.
const DWORD kFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

NtCreateFileProc NtCreate()
{
    static NtCreateFileProc proc =
        (NtCreateFileProc)(void (*)(void))::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtCreateFile");
    return proc;
}

DWORD ErrorOf(NTSTATUS status)
{
    if (status == kNotADirectory || status == kIsADirectory)
        return ERROR_DIRECTORY;
    if (status == kNameCollision)
        return ERROR_ALREADY_EXISTS;
    static StatusToErrorProc proc = (StatusToErrorProc)(void (*)(void))::GetProcAddress(
        ::GetModuleHandleW(L"ntdll.dll"), "RtlNtStatusToDosError");
    DWORD error = proc ? proc(status) : 0;
    return error ? error : ERROR_GEN_FAILURE;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    return ::CompareStringOrdinal(a.c_str(), (int)a.size(), b.c_str(), (int)b.size(), TRUE) == CSTR_EQUAL;
}

// The entry's attributes as its handle tells them (INVALID_FILE_ATTRIBUTES when it cannot say). Asked for what is
// needed only: the full information also asks the volume for its serial number, which costs far more.
DWORD AttributesOf(HANDLE handle)
{
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof(tag)))
        return tag.FileAttributes;
    FILE_BASIC_INFO basic;
    if (::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof(basic)))
        return basic.FileAttributes;
    return INVALID_FILE_ATTRIBUTES;
}

bool IsDirectoryHandle(HANDLE handle)
{
    DWORD attributes = AttributesOf(handle);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void CloseIfOpen(HANDLE& handle)
{
    if (handle != INVALID_HANDLE_VALUE && handle)
        ::CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
}

// True when a name taken is why an open failed: by the other kind of entry, or already there.
bool IsTaken(DWORD error)
{
    return error == ERROR_DIRECTORY || error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

} // namespace

FolderOpenRelativeProc g_pfnFolderOpenRelative = FolderOpenRelative;

HANDLE FolderOpenRelative(HANDLE folder, const std::wstring& name, bool directory, DWORD disposition, DWORD access,
                          DWORD share, DWORD attributes, DWORD* error, bool* created)
{
    *error = 0;
    if (created)
        *created = false;
    NtCreateFileProc create = NtCreate();
    // A name of its own, never a path: nothing in it may step into or out of another folder.
    if (!create || name.empty() || name.size() > 32767 || name.find(L'\\') != std::wstring::npos ||
        name.find(L'/') != std::wstring::npos)
    {
        *error = create ? ERROR_INVALID_NAME : ERROR_CALL_NOT_IMPLEMENTED;
        return INVALID_HANDLE_VALUE;
    }
    UNICODE_STRING text;
    text.Buffer = const_cast<PWSTR>(name.c_str());
    text.Length = (USHORT)(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES object;
    memset(&object, 0, sizeof(object));
    object.Length = sizeof(object);
    object.RootDirectory = folder;
    object.ObjectName = &text;
    object.Attributes = OBJ_CASE_INSENSITIVE;
    IO_STATUS_BLOCK io;
    memset(&io, 0, sizeof(io));
    ULONG options = FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT |
                    (directory ? FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT : FILE_NON_DIRECTORY_FILE);
    HANDLE handle = 0;
    NTSTATUS status = create(&handle, access | SYNCHRONIZE, &object, &io, nullptr, attributes, share, disposition,
                             options, nullptr, 0);
    if (status < 0 || !handle)
    {
        *error = ErrorOf(status);
        return INVALID_HANDLE_VALUE;
    }
    if (created)
        *created = io.Information == FILE_CREATED;
    return handle;
}

bool FinalPathOf(HANDLE handle, std::wstring& path)
{
    path.clear();
    // Most paths fit a small buffer; the call says how much a longer one needs.
    wchar_t small[MAX_PATH * 2];
    std::vector<wchar_t> large;
    // A volume without a drive letter or mount folder has only its GUID form.
    const DWORD kinds[] = {VOLUME_NAME_DOS, VOLUME_NAME_GUID};
    for (DWORD kind : kinds)
    {
        wchar_t* buffer = small;
        DWORD capacity = MAX_PATH * 2;
        DWORD n = ::GetFinalPathNameByHandleW(handle, buffer, capacity, FILE_NAME_NORMALIZED | kind);
        if (n >= capacity && n <= kLongestPath + 1)
        {
            large.assign((size_t)n + 1, 0);
            buffer = &large[0];
            capacity = (DWORD)large.size();
            n = ::GetFinalPathNameByHandleW(handle, buffer, capacity, FILE_NAME_NORMALIZED | kind);
        }
        if (n == 0 || n >= capacity)
            continue;
        path.assign(buffer, n);
        while (path.size() > 1 && path.back() == L'\\')
            path.pop_back();
        return true;
    }
    return false;
}

bool VolumeNameOf(HANDLE handle, std::wstring& name)
{
    name.clear();
    typedef NTSTATUS(NTAPI * QueryProc)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
    static QueryProc query =
        (QueryProc)(void (*)(void))::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile");
    // FileNameInformation: the path from the volume's root, as long as the file system allows.
    const ULONG kNameInformation = 9;
    std::vector<uint8_t> buffer(sizeof(ULONG) + (kLongestPath + 1) * sizeof(wchar_t));
    IO_STATUS_BLOCK io;
    memset(&io, 0, sizeof(io));
    if (!query || query(handle, &io, &buffer[0], (ULONG)buffer.size(), kNameInformation) < 0)
        return false;
    ULONG bytes = 0;
    memcpy(&bytes, &buffer[0], sizeof(bytes));
    if (bytes == 0 || bytes % sizeof(wchar_t) != 0 || bytes > buffer.size() - sizeof(ULONG))
        return false;
    name.assign(reinterpret_cast<const wchar_t*>(&buffer[sizeof(ULONG)]), bytes / sizeof(wchar_t));
    return true;
}

bool SameVolume(HANDLE a, HANDLE b)
{
    BY_HANDLE_FILE_INFORMATION first, second;
    return ::GetFileInformationByHandle(a, &first) && ::GetFileInformationByHandle(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber;
}

bool DeleteByHandle(HANDLE handle)
{
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof(disposition)) != FALSE;
}

bool HandleIsLink(HANDLE handle)
{
    DWORD attributes = AttributesOf(handle);
    // Nothing known of it: it is not taken for a plain entry.
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool FileIndexOf(HANDLE handle, uint64_t* index)
{
    *index = 0;
    typedef NTSTATUS(NTAPI * QueryProc)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
    static QueryProc query =
        (QueryProc)(void (*)(void))::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile");
    // FileInternalInformation: the file's number on its volume, and nothing else to ask the volume for.
    const ULONG kInternalInformation = 6;
    LARGE_INTEGER number;
    IO_STATUS_BLOCK io;
    memset(&io, 0, sizeof(io));
    if (!query || query(handle, &io, &number, sizeof(number), kInternalInformation) < 0)
        return false;
    *index = (uint64_t)number.QuadPart;
    return true;
}

CFolderHandle::CFolderHandle() : m_handle(INVALID_HANDLE_VALUE) {}

CFolderHandle::~CFolderHandle()
{
    Close();
}

CFolderHandle::CFolderHandle(CFolderHandle&& other) noexcept : m_handle(other.m_handle), m_final(other.m_final)
{
    other.m_handle = INVALID_HANDLE_VALUE;
    other.m_final.clear();
}

CFolderHandle& CFolderHandle::operator=(CFolderHandle&& other) noexcept
{
    if (this != &other)
    {
        Close();
        m_handle = other.m_handle;
        m_final.swap(other.m_final);
        other.m_handle = INVALID_HANDLE_VALUE;
        other.m_final.clear();
    }
    return *this;
}

void CFolderHandle::Close()
{
    CloseIfOpen(m_handle);
    m_final.clear();
}

std::wstring CFolderHandle::ChildPath(const std::wstring& name) const
{
    return m_final + L"\\" + name;
}

bool CFolderHandle::OpenChosen(const std::wstring& path, DWORD* error)
{
    Close();
    *error = 0;
    HANDLE handle = ::CreateFileW(path.c_str(), kFolderAccess, kFolderShare, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
    {
        *error = ::GetLastError();
        return false;
    }
    std::wstring final;
    if (!IsDirectoryHandle(handle) || !FinalPathOf(handle, final))
    {
        *error = IsDirectoryHandle(handle) ? ERROR_CANT_RESOLVE_FILENAME : ERROR_DIRECTORY;
        ::CloseHandle(handle);
        return false;
    }
    m_handle = handle;
    m_final = final;
    return true;
}

bool CFolderHandle::IsOwnEntry(HANDLE handle, const std::wstring& name, std::wstring* final) const
{
    if (HandleIsLink(handle))
        return false;
    std::wstring path;
    if (FinalPathOf(handle, path))
    {
        if (!EqualNoCase(path, ChildPath(name)))
            return false;
    }
    else
    {
        // Some systems cannot give the final path of a long one (Wine answers ERROR_MORE_DATA beyond MAX_PATH
        // whatever the buffer), though they still name the entry within its volume: the same volume and that name
        // prove the same entry, and its final path is then the folder's with the name after it.
        std::wstring entryName, folderName;
        if (!VolumeNameOf(handle, entryName) || !VolumeNameOf(m_handle, folderName) || !SameVolume(handle, m_handle))
            return false;
        if (folderName.empty() || folderName.back() != L'\\')
            folderName += L'\\';
        if (!EqualNoCase(entryName, folderName + name))
            return false;
        path = ChildPath(name);
    }
    if (final)
        final->swap(path);
    return true;
}

int CFolderHandle::OpenChild(const CFolderHandle& parent, const std::wstring& name, bool create, DWORD* error,
                             bool* made)
{
    Close();
    *error = 0;
    if (made)
        *made = false;
    if (!parent.IsOpen())
    {
        *error = ERROR_INVALID_HANDLE;
        return FOLDER_FAILED;
    }
    bool created = false;
    HANDLE handle = g_pfnFolderOpenRelative(parent.m_handle, name, true, create ? FILE_OPEN_IF : FILE_OPEN,
                                            kFolderAccess, kFolderShare, FILE_ATTRIBUTE_NORMAL, error, &created);
    if (handle == INVALID_HANDLE_VALUE)
    {
        if (IsTaken(*error))
            return FOLDER_IS_FILE;
        if (!create && (*error == ERROR_FILE_NOT_FOUND || *error == ERROR_PATH_NOT_FOUND))
            return FOLDER_MISSING;
        return FOLDER_FAILED;
    }
    // A junction or a symbolic link is opened as itself (on Windows) or followed to where it leads (where the
    // system cannot open a link itself): either way it is not the folder's own entry.
    std::wstring final;
    if (!IsDirectoryHandle(handle) || !parent.IsOwnEntry(handle, name, &final))
    {
        ::CloseHandle(handle);
        *error = ERROR_CANT_RESOLVE_FILENAME;
        return FOLDER_IS_LINK;
    }
    m_handle = handle;
    m_final.swap(final);
    if (made)
        *made = created;
    return FOLDER_OK;
}

HANDLE CFolderHandle::OpenFile(const std::wstring& name, int how, DWORD access, DWORD share, DWORD attributes,
                               DWORD* error) const
{
    *error = 0;
    if (!IsOpen())
    {
        *error = ERROR_INVALID_HANDLE;
        return INVALID_HANDLE_VALUE;
    }
    DWORD disposition = how == FOLDER_FILE_NEW ? FILE_CREATE : how == FOLDER_FILE_REPLACE ? FILE_OPEN_IF : FILE_OPEN;
    if (how == FOLDER_FILE_NEW)
        access |= DELETE;
    bool created = false;
    HANDLE file = g_pfnFolderOpenRelative(m_handle, name, false, disposition, access, share, attributes, error, &created);
    if (file == INVALID_HANDLE_VALUE)
    {
        if (IsTaken(*error))
            *error = ERROR_FILE_EXISTS;
        return INVALID_HANDLE_VALUE;
    }
    if (!IsOwnEntry(file, name))
    {
        // A file that this call made where it should not be goes again; one that was there stays as it was.
        if (created)
            DeleteByHandle(file);
        ::CloseHandle(file);
        *error = how == FOLDER_FILE_EXISTING ? ERROR_CANT_RESOLVE_FILENAME : ERROR_FILE_EXISTS;
        return INVALID_HANDLE_VALUE;
    }
    if (how == FOLDER_FILE_REPLACE && !created)
    {
        // A file with other names shares its bytes with them: emptying it would empty them too.
        FILE_STANDARD_INFO standard;
        bool plain = ::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof(standard)) &&
                     standard.NumberOfLinks <= 1;
        LARGE_INTEGER zero;
        zero.QuadPart = 0;
        if (!plain || !::SetFilePointerEx(file, zero, nullptr, FILE_BEGIN) || !::SetEndOfFile(file))
        {
            DWORD code = plain ? ::GetLastError() : ERROR_FILE_EXISTS;
            ::CloseHandle(file);
            *error = code ? code : ERROR_FILE_EXISTS;
            return INVALID_HANDLE_VALUE;
        }
    }
    return file;
}
