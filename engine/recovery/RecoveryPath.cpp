// Where recovered files and drive images may go: safe names from disk, paths kept inside the target, the source-drive test.
#include "engine/recovery/RecoveryPath.h"

#include <winioctl.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <mutex>

#include "engine/base/CLog.h"
#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "engine/device/CVolume.h"
#include "engine/device/IVolumeOwner.h"

bool (*g_pfnQueryPathDrive)(const wchar_t* path, CDriveIdentity* out) = QueryPathDrive;
bool (*g_pfnQueryOpenedVolume)(const wchar_t* path, DWORD* serial, std::wstring* volumeName) = QueryOpenedVolume;
BOOL(WINAPI* g_pfnSourceVolumeName)(LPCWSTR root, LPWSTR name, DWORD capacity) = GetVolumeNameForVolumeMountPointW;

namespace
{

// Longest path the wide file API takes in its "\\?\" form.
const size_t kLongestPath = 32767;
// Longest extension kept whole when an over-long name is cut.
const size_t kLongestKeptExtension = 16;

bool IsForbiddenNameChar(wchar_t c)
{
    return c < 0x20 || wcschr(L"<>:\"/\\|?*", c) != 0;
}

void TrimTrailingDotsAndBlanks(std::wstring& s)
{
    while (!s.empty() && (s.back() == L'.' || s.back() == L' '))
        s.pop_back();
}

bool StartsWith(const std::wstring& s, const wchar_t* prefix)
{
    size_t n = wcslen(prefix);
    return s.size() >= n && s.compare(0, n, prefix) == 0;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), (int)a.size(), b.c_str(), (int)b.size(), TRUE) == CSTR_EQUAL;
}

// Cuts s to at most max units without splitting a surrogate pair.
void CutAt(std::wstring& s, size_t max)
{
    if (s.size() <= max)
        return;
    if (max > 0 && IS_HIGH_SURROGATE(s[max - 1]))
        max--;
    s.resize(max);
}

// Length of the part of an extended ("\\?\") path that is its root and is never created.
size_t ExtendedRootLength(const std::wstring& p)
{
    if (StartsWith(p, L"\\\\?\\UNC\\"))
    {
        // \\?\UNC\server\share\ : skip server and share.
        size_t server = p.find(L'\\', 8);
        if (server == std::wstring::npos)
            return p.size();
        size_t share = p.find(L'\\', server + 1);
        return share == std::wstring::npos ? p.size() : share + 1;
    }
    if (StartsWith(p, L"\\\\?\\") || StartsWith(p, L"\\\\.\\"))
    {
        // \\?\C:\ or \\?\Volume{...}\ : skip the device part.
        size_t slash = p.find(L'\\', 4);
        return slash == std::wstring::npos ? p.size() : slash + 1;
    }
    return 0;
}

// The form of a path the volume functions take ("X:\..." for "\\?\X:\...").
std::wstring PlainForm(const std::wstring& full)
{
    if (StartsWith(full, L"\\\\?\\") && full.size() >= 6 && full[5] == L':' && !StartsWith(full, L"\\\\?\\UNC\\"))
        return full.substr(4);
    if (StartsWith(full, L"\\\\?\\UNC\\"))
        return L"\\\\" + full.substr(8);
    return full;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(ToExtendedPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void AddDisk(std::vector<DWORD>& disks, DWORD disk)
{
    for (size_t i = 0; i < disks.size(); i++)
        if (disks[i] == disk)
            return;
    disks.push_back(disk);
}

// Disk numbers of the volume behind a device path ("\\.\X:" or "\\?\Volume{...}").
void QueryDisks(const std::wstring& device, std::vector<DWORD>& disks)
{
    HANDLE h = CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING, 0, 0);
    if (h == INVALID_HANDLE_VALUE)
        return;
    // A volume may span several disks; room for 16 extents is plenty.
    union
    {
        VOLUME_DISK_EXTENTS extents;
        BYTE bytes[sizeof(VOLUME_DISK_EXTENTS) + 15 * sizeof(DISK_EXTENT)];
    } answer;
    DWORD returned = 0;
    if (DeviceIoControl(h, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, 0, 0, &answer, sizeof(answer), &returned, 0) &&
        returned >= sizeof(DWORD))
    {
        DWORD count = answer.extents.NumberOfDiskExtents;
        DWORD room = (DWORD)((returned - offsetof(VOLUME_DISK_EXTENTS, Extents)) / sizeof(DISK_EXTENT));
        if (count > room)
            count = room;
        for (DWORD i = 0; i < count; i++)
            AddDisk(disks, answer.extents.Extents[i].DiskNumber);
    }
    if (disks.empty())
    {
        STORAGE_DEVICE_NUMBER number;
        memset(&number, 0, sizeof(number));
        if (DeviceIoControl(h, IOCTL_STORAGE_GET_DEVICE_NUMBER, 0, 0, &number, sizeof(number), &returned, 0) &&
            number.DeviceType == FILE_DEVICE_DISK)
            AddDisk(disks, number.DeviceNumber);
    }
    CloseHandle(h);
}

void AddSerial(std::vector<DWORD>& serials, DWORD serial)
{
    // A volume without a serial number (0) tells nothing.
    if (serial == 0)
        return;
    for (size_t i = 0; i < serials.size(); i++)
        if (serials[i] == serial)
            return;
    serials.push_back(serial);
}

bool SerialsMeet(const CDriveIdentity& a, const CDriveIdentity& b)
{
    for (size_t i = 0; i < a.Serials.size(); i++)
        for (size_t j = 0; j < b.Serials.size(); j++)
            if (a.Serials[i] == b.Serials[j])
                return true;
    return false;
}

// A share of this machine has no volume GUID path: its serial number still gives it away. Where the
// target's volume has a GUID, that decides (a serial number is only 32 bits, and a cloned card shares
// its original's); two volumes that share a serial number then cost one question too many.
bool MeetBySerial(const CDriveIdentity& source, const CDriveIdentity& target)
{
    return target.OpenedVolumeName.empty() && SerialsMeet(source, target);
}

// The volume that the deepest part of the path that opens lies on: a folder made below it later
// lands there, whatever share, mapped letter or link the path's text goes through.
void AddOpenedVolume(const std::wstring& plain, CDriveIdentity* out)
{
    std::wstring part = plain;
    for (int guard = 0; guard < 4096 && part.size() >= 2; guard++)
    {
        DWORD serial = 0;
        std::wstring volumeName;
        if (g_pfnQueryOpenedVolume(part.c_str(), &serial, &volumeName))
        {
            AddSerial(out->Serials, serial);
            out->OpenedVolumeName = volumeName;
            return;
        }
        if (part.back() == L'\\')
            part.pop_back();
        size_t slash = part.rfind(L'\\');
        if (slash == std::wstring::npos || slash == 0)
            return;
        part.resize(slash + 1);
    }
}

// A SUBST drive stands for a folder of another drive: the letter of that drive, else the letter itself.
wchar_t ResolveSubstLetter(wchar_t letter)
{
    for (int depth = 0; depth < 8; depth++)
    {
        wchar_t name[3] = {letter, L':', 0};
        wchar_t target[1024];
        DWORD n = QueryDosDeviceW(name, target, 1024);
        if (n == 0 || wcsncmp(target, L"\\??\\", 4) != 0 || !iswalpha(target[4]) || target[5] != L':')
            return letter;
        wchar_t next = (wchar_t)towupper(target[4]);
        if (next == letter)
            return letter;
        letter = next;
    }
    return letter;
}

// The drive that ultimately holds a volume (a found partition lies on its parent's device).
CVolume* HoldingDrive(CVolume* volume)
{
    CVolume* v = volume;
    for (int depth = 0; v && depth < 16; depth++)
    {
        if (v->Kind != VOL_FOUND_PARTITION && v->Kind != VOL_PARTITION)
            return v;
        CVolume* parent = v->GetParent();
        if (!parent || parent == v)
            return v;
        v = parent;
    }
    return v;
}

} // namespace

bool IsReservedDeviceName(const wchar_t* name)
{
    if (!name)
        return false;
    std::wstring base(name);
    size_t dot = base.find(L'.');
    if (dot != std::wstring::npos)
        base.resize(dot);
    while (!base.empty() && base.back() == L' ')
        base.pop_back();
    static const wchar_t* const kNames[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"};
    for (size_t i = 0; i < sizeof(kNames) / sizeof(kNames[0]); i++)
        if (EqualNoCase(base, kNames[i]))
            return true;
    if (base.size() == 4)
    {
        std::wstring head = base.substr(0, 3);
        wchar_t d = base[3];
        bool digit = (d >= L'0' && d <= L'9') || d == 0x00B9 || d == 0x00B2 || d == 0x00B3;
        if (digit && (EqualNoCase(head, L"COM") || EqualNoCase(head, L"LPT")))
            return true;
    }
    return false;
}

std::wstring MakeSafeComponent(const wchar_t* name)
{
    std::wstring out;
    if (name)
    {
        for (const wchar_t* p = name; *p && out.size() < kLongestPath; ++p)
            out.push_back(IsForbiddenNameChar(*p) ? L'_' : *p);
    }
    TrimTrailingDotsAndBlanks(out);
    if (out.size() > RECOVERY_COMPONENT_MAX)
    {
        size_t dot = out.rfind(L'.');
        std::wstring ext;
        if (dot != std::wstring::npos && dot > 0 && out.size() - dot <= kLongestKeptExtension)
            ext = out.substr(dot);
        std::wstring base = out.substr(0, out.size() - ext.size());
        CutAt(base, RECOVERY_COMPONENT_MAX - ext.size());
        out = base + ext;
        TrimTrailingDotsAndBlanks(out);
    }
    if (out.empty())
        return L"_";
    if (IsReservedDeviceName(out.c_str()))
        out.insert(out.begin(), L'_');
    return out;
}

std::wstring MakeDistinctName(const std::wstring& name, int n)
{
    size_t dot = name.rfind(L'.');
    std::wstring ext;
    if (dot != std::wstring::npos && dot > 0)
        ext = name.substr(dot);
    std::wstring base = name.substr(0, name.size() - ext.size());
    wchar_t tag[24];
    _snwprintf(tag, 23, L" (%d)", n);
    tag[23] = 0;
    size_t room = RECOVERY_COMPONENT_MAX > ext.size() + wcslen(tag) ? RECOVERY_COMPONENT_MAX - ext.size() - wcslen(tag) : 1;
    CutAt(base, room);
    return base + tag + ext;
}

bool NormalizeFolder(const wchar_t* folder, std::wstring& out)
{
    out.clear();
    if (!folder || !*folder)
        return false;
    std::wstring in(folder);
    if (StartsWith(in, L"\\\\?\\"))
    {
        // Already literal: the system will not resolve it, and we take it as the user gave it.
        out = in;
    }
    else
    {
        std::vector<wchar_t> buffer(kLongestPath + 1);
        DWORD n = GetFullPathNameW(folder, (DWORD)buffer.size(), &buffer[0], 0);
        if (n == 0 || n >= buffer.size())
            return false;
        out.assign(&buffer[0], n);
    }
    if (out.back() != L'\\')
        out.push_back(L'\\');
    return true;
}

std::wstring ToExtendedPath(const std::wstring& full)
{
    if (StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\\\.\\"))
        return full;
    if (StartsWith(full, L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\')
        return L"\\\\?\\" + full;
    return full;
}

bool IsPathInside(const std::wstring& folder, const std::wstring& path)
{
    std::wstring base;
    std::wstring full;
    if (!NormalizeFolder(folder.c_str(), base) || !NormalizeFolder(path.c_str(), full))
        return false;
    base = ToExtendedPath(base);
    full = ToExtendedPath(full);
    // A literal path that still holds "." or ".." components could step out when the file
    // system resolves it; such a path is never inside.
    if (full.find(L"\\..\\") != std::wstring::npos || full.find(L"\\.\\", 4) != std::wstring::npos)
        return false;
    if (full.size() <= base.size())
        return false;
    return EqualNoCase(full.substr(0, base.size()), base);
}

int IsDirectory(const wchar_t* path)
{
    if (!path || !*path)
        return 0;
    DWORD a = GetFileAttributesW(ToExtendedPath(path).c_str());
    return (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) ? 1 : 0;
}

static bool HasReparseAttribute(const wchar_t* path)
{
    if (!path || !*path)
        return false;
    std::wstring full = path;
    // The attributes of the link itself, not of a folder named with a trailing backslash.
    while (full.size() > 3 && full.back() == L'\\')
        full.pop_back();
    DWORD a = GetFileAttributesW(ToExtendedPath(full).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool (*g_pfnIsReparsePoint)(const wchar_t* path) = HasReparseAttribute;

bool IsReparsePoint(const wchar_t* path)
{
    return g_pfnIsReparsePoint(path);
}

int CreateFolderPath(const wchar_t* path, DWORD* error)
{
    if (error)
        *error = ERROR_INVALID_NAME;
    if (!path || !*path)
        return 0;
    std::wstring full;
    if (!NormalizeFolder(path, full))
        return 0;
    full = ToExtendedPath(full);
    size_t root = ExtendedRootLength(full);
    for (size_t pos = full.find(L'\\', root); pos != std::wstring::npos; pos = full.find(L'\\', pos + 1))
    {
        std::wstring prefix = full.substr(0, pos);
        if (prefix.size() <= root || IsDirectory(prefix.c_str()))
            continue;
        if (CreateDirectoryW(prefix.c_str(), 0))
            continue;
        // "Already exists" and still no folder: a file of that name is in the way.
        DWORD code = GetLastError();
        if (code == ERROR_ALREADY_EXISTS && IsDirectory(prefix.c_str()))
            continue;
        if (error)
        {
            *error = code;
        }
        else
        {
            LogVolumeErrorText(210, FormatLangText(210, L"Can't create folder: %s", PlainForm(prefix).c_str()) + L" - " +
                                        CLog::SystemErrorText(code));
        }
        return 0;
    }
    if (error)
        *error = ERROR_PATH_NOT_FOUND;
    return IsDirectory(full.c_str());
}

bool QueryPathDrive(const wchar_t* path, CDriveIdentity* out)
{
    *out = CDriveIdentity();
    std::wstring full;
    if (!NormalizeFolder(path, full))
        return false;
    std::wstring plain = PlainForm(full);
    AddOpenedVolume(plain, out);
    if (StartsWith(plain, L"\\\\") && !StartsWith(plain, L"\\\\?\\") && !StartsWith(plain, L"\\\\.\\"))
    {
        out->Remote = true;
        return true;
    }
    // The deepest part of the path that exists: the target folder is often made only later.
    std::wstring existing = plain;
    for (int guard = 0; guard < 4096 && !Exists(existing); guard++)
    {
        if (!existing.empty() && existing.back() == L'\\')
            existing.pop_back();
        size_t slash = existing.rfind(L'\\');
        if (slash == std::wstring::npos)
            break;
        existing.resize(slash + 1);
    }
    std::vector<wchar_t> mount(kLongestPath + 1);
    if (!GetVolumePathNameW(existing.c_str(), &mount[0], (DWORD)mount.size()))
    {
        if (plain.size() >= 2 && plain[1] == L':' && iswalpha(plain[0]))
            out->Letter = ResolveSubstLetter((wchar_t)towupper(plain[0]));
        return out->Letter != 0 || !out->Serials.empty();
    }
    std::wstring root(&mount[0]);
    if (root.size() >= 2 && root[1] == L':' && iswalpha(root[0]))
    {
        wchar_t letter = (wchar_t)towupper(root[0]);
        out->Letter = ResolveSubstLetter(letter);
        if (out->Letter != letter)
            root = std::wstring(1, out->Letter) + L":\\";
    }
    if (GetDriveTypeW(root.c_str()) == DRIVE_REMOTE)
    {
        out->Remote = true;
        return true;
    }
    wchar_t volumeName[128];
    if (GetVolumeNameForVolumeMountPointW(root.c_str(), volumeName, 128))
        out->VolumeName = volumeName;
    if (!out->VolumeName.empty())
    {
        std::wstring device = out->VolumeName;
        if (device.back() == L'\\')
            device.pop_back();
        QueryDisks(device, out->Disks);
    }
    if (out->Disks.empty() && out->Letter)
    {
        wchar_t device[8] = {L'\\', L'\\', L'.', L'\\', out->Letter, L':', 0};
        QueryDisks(device, out->Disks);
    }
    // A link below the mount point leads to another volume: its disks count as well.
    if (!out->OpenedVolumeName.empty() && !EqualNoCase(out->OpenedVolumeName, out->VolumeName))
    {
        std::wstring device = out->OpenedVolumeName;
        if (device.back() == L'\\')
            device.pop_back();
        QueryDisks(device, out->Disks);
    }
    return true;
}

bool QueryOpenedVolume(const wchar_t* path, DWORD* serial, std::wstring* volumeName)
{
    *serial = 0;
    volumeName->clear();
    if (!path || !*path)
        return false;
    // No access to the contents is asked: only what the handle says of its volume.
    HANDLE h = CreateFileW(ToExtendedPath(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, 0);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    if (!GetVolumeInformationByHandleW(h, 0, 0, serial, 0, 0, 0, 0))
    {
        BY_HANDLE_FILE_INFORMATION info;
        *serial = GetFileInformationByHandle(h, &info) ? info.dwVolumeSerialNumber : 0;
    }
    // A network file has no volume GUID path; the call fails for it.
    std::vector<wchar_t> final(kLongestPath + 1);
    DWORD n = GetFinalPathNameByHandleW(h, &final[0], (DWORD)final.size(), VOLUME_NAME_GUID);
    if (n > 0 && n < final.size())
    {
        std::wstring name(&final[0], n);
        size_t end = name.find(L'\\', 4);
        if (StartsWith(name, L"\\\\?\\Volume{") && end != std::wstring::npos)
            *volumeName = name.substr(0, end + 1);
    }
    CloseHandle(h);
    return true;
}

void GetSourceIdentity(CVolume* volume, CDriveIdentity* out)
{
    *out = CDriveIdentity();
    CVolume* drive = HoldingDrive(volume);
    if (!drive)
        return;
    switch (drive->Kind)
    {
    case VOL_LOGICAL:
    {
        out->SourceScope = CDriveIdentity::SCOPE_VOLUME;
        if (drive->DriveLetter >= 'a' && drive->DriveLetter <= 'z')
            out->Letter = (wchar_t)(drive->DriveLetter - 'a' + 'A');
        else if (drive->DriveLetter >= 'A' && drive->DriveLetter <= 'Z')
            out->Letter = (wchar_t)drive->DriveLetter;
        AddSerial(out->Serials, drive->SerialNumber);
        if (out->Letter)
        {
            out->Letter = ResolveSubstLetter(out->Letter);
            wchar_t root[4] = {out->Letter, L':', L'\\', 0};
            // Not what a handle on the root says: under Wine a letter linked to a folder answers
            // with the volume that holds the folder.
            wchar_t volumeName[128];
            if (g_pfnSourceVolumeName(root, volumeName, 128))
                out->VolumeName = volumeName;
        }
        break;
    }
    case VOL_PHYSICAL:
    {
        out->SourceScope = CDriveIdentity::SCOPE_DISK;
        // The volumes known on the disk: a share of one of them is the disk too.
        std::vector<CVolume*> children = drive->GetChildren();
        for (size_t i = 0; i < children.size(); i++)
            if (children[i])
                AddSerial(out->Serials, children[i]->SerialNumber);
        if (drive->DeviceNumber.DeviceType == FILE_DEVICE_DISK && drive->DeviceNumber.DeviceNumber != (DWORD)-1)
            AddDisk(out->Disks, drive->DeviceNumber.DeviceNumber);
        else if (drive->DriveNumber >= 0 && wcsstr(drive->DevicePath, L"PHYSICALDRIVE") != 0)
            AddDisk(out->Disks, (DWORD)drive->DriveNumber);
        break;
    }
    case VOL_IMAGE:
    {
        out->SourceScope = CDriveIdentity::SCOPE_FILE;
        std::wstring full;
        if (NormalizeFolder(drive->DevicePath, full))
        {
            full.pop_back();
            out->File = full;
        }
        break;
    }
    default:
        break;
    }
}

bool IsSameDrive(const CDriveIdentity& source, const CDriveIdentity& target)
{
    switch (source.SourceScope)
    {
    case CDriveIdentity::SCOPE_VOLUME:
        if (source.Letter && target.Letter == source.Letter)
            return true;
        if (!source.VolumeName.empty() && !target.VolumeName.empty() && EqualNoCase(source.VolumeName, target.VolumeName))
            return true;
        if (!source.VolumeName.empty() && !target.OpenedVolumeName.empty() &&
            EqualNoCase(source.VolumeName, target.OpenedVolumeName))
            return true;
        return MeetBySerial(source, target);
    case CDriveIdentity::SCOPE_DISK:
        if (MeetBySerial(source, target))
            return true;
        if (target.Remote)
            return false;
        if (source.Disks.empty() || target.Disks.empty())
            return true;
        for (size_t i = 0; i < source.Disks.size(); i++)
            for (size_t j = 0; j < target.Disks.size(); j++)
                if (source.Disks[i] == target.Disks[j])
                    return true;
        return false;
    default:
        return false;
    }
}

bool IsOnSourceDrive(CVolume* source, const wchar_t* path)
{
    CDriveIdentity src;
    GetSourceIdentity(source, &src);
    if (src.SourceScope == CDriveIdentity::SCOPE_NONE || src.SourceScope == CDriveIdentity::SCOPE_FILE)
        return false;
    CDriveIdentity target;
    if (!g_pfnQueryPathDrive(path, &target))
    {
        // Nothing known of the target: only a disk-scoped source must assume the worst.
        return src.SourceScope == CDriveIdentity::SCOPE_DISK;
    }
    return IsSameDrive(src, target);
}

bool IsSourceFile(CVolume* source, const std::wstring& path)
{
    CDriveIdentity src;
    GetSourceIdentity(source, &src);
    if (src.SourceScope != CDriveIdentity::SCOPE_FILE || src.File.empty())
        return false;
    std::wstring full;
    if (!NormalizeFolder(path.c_str(), full))
        return false;
    full.pop_back();
    if (EqualNoCase(ToExtendedPath(full), ToExtendedPath(src.File)))
        return true;
    // Another spelling of the same file (short names, links): compare the file identities.
    HANDLE a = CreateFileW(ToExtendedPath(full).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, 0);
    if (a == INVALID_HANDLE_VALUE)
        return false;
    bool same = false;
    HANDLE b = CreateFileW(ToExtendedPath(src.File).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, 0);
    if (b != INVALID_HANDLE_VALUE)
    {
        BY_HANDLE_FILE_INFORMATION ia, ib;
        if (GetFileInformationByHandle(a, &ia) && GetFileInformationByHandle(b, &ib))
            same = ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
                   ia.nFileIndexLow == ib.nFileIndexLow;
        CloseHandle(b);
    }
    CloseHandle(a);
    return same;
}

namespace
{
// The volumes that jobs read, one entry per job (a volume read by two jobs is there twice).
std::mutex g_readLock;
std::vector<CVolume*> g_read;

bool OnAnyOf(const std::vector<CVolume*>& sources, const std::wstring& folder)
{
    for (CVolume* source : sources)
        if (IsOnSourceDrive(source, folder.c_str()))
            return true;
    return false;
}
} // namespace

void NoteVolumeRead(CVolume* volume)
{
    if (!volume)
        return;
    std::lock_guard<std::mutex> guard(g_readLock);
    g_read.push_back(volume);
}

void EndVolumeRead(CVolume* volume)
{
    std::lock_guard<std::mutex> guard(g_readLock);
    for (size_t i = 0; i < g_read.size(); i++)
        if (g_read[i] == volume)
        {
            g_read.erase(g_read.begin() + (ptrdiff_t)i);
            return;
        }
}

std::vector<CVolume*> VolumesBeingRead()
{
    std::vector<CVolume*> volumes;
    CVolume* current = g_pVolumeOwner ? g_pVolumeOwner->GetCurrentVolume() : 0;
    if (current)
        volumes.push_back(current);
    std::lock_guard<std::mutex> guard(g_readLock);
    for (CVolume* volume : g_read)
        if (std::find(volumes.begin(), volumes.end(), volume) == volumes.end())
            volumes.push_back(volume);
    return volumes;
}

bool ChooseOwnFilesFolder(const std::wstring& tempFolder, std::wstring& folder)
{
    folder.clear();
    std::vector<CVolume*> sources = VolumesBeingRead();
    if (!OnAnyOf(sources, tempFolder))
    {
        folder = tempFolder;
        return true;
    }
    // No folder is made for it: a missing target folder is the user's to create.
    CSettings* settings = HostSettings();
    std::wstring target;
    if (!settings || !NormalizeFolder(settings->TargetFolder, target) || !IsDirectory(target.c_str()) ||
        OnAnyOf(sources, target))
        return false;
    folder = target;
    return true;
}
