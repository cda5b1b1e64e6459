// Computer object: ids, drive images, found partitions, the target-folder check and the image-writer start.
#include "engine/computer/CLocalComputer.h"
#include "engine/base/StringIds.h"

#include <string.h>
#include <wchar.h>
#include <wctype.h>

#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "engine/base/IEngineQuestions.h"
#include "engine/device/CFileSystem.h"
#include "engine/found/CFoundItems.h"
#include "engine/base/Messages.h"
#include "engine/recovery/CSystemFolders.h"
#include "engine/recovery/RecoveryPath.h"

CLocalComputer* g_pComputer = 0;

namespace
{

const int64_t kFirstLastId = (int64_t)0xFFFFFFFFFFFF0000ull;

// Found partitions kept per drive. Tables inside found partitions are walked too, and a crafted
// disk could multiply them level by level; a real disk has a few dozen.
const int kMaxFoundPartitionsPerDrive = 1024;

// Group ids of the signature database come from the computer's counter once it exists.
int64_t ComputerNextId()
{
    static volatile LONG fallback = 0;
    if (g_pComputer)
        return g_pComputer->NextId();
    return kFirstLastId - InterlockedIncrement(&fallback);
}

} // namespace

CPartitionTypeName PartitionTypeToFileSystem(int partitionType)
{
    CPartitionTypeName result = {0, L""};
    switch (partitionType)
    {
    case 1:
    case 17:
        result.Type = FS_TYPE_FAT12;
        result.Name = L"FAT12";
        break;
    case 4:
    case 6:
    case 14:
    case 20:
    case 22:
    case 30:
        result.Type = FS_TYPE_FAT16_SMALL;
        result.Name = L"FAT16";
        break;
    case 7:
        result.Type = FS_TYPE_NTFS;
        result.Name = L"NTFS";
        break;
    case 11:
    case 12:
    case 27:
    case 28:
        result.Type = FS_TYPE_FAT32;
        result.Name = L"FAT32";
        break;
    default:
        break;
    }
    return result;
}

CLocalComputer::CLocalComputer()
    : VolumesList(this), CurrentVolume(0), SelectedVolume(0), LastId(kFirstLastId)
{
    InitializeCriticalSection(&m_idLock);
    InitializeCriticalSection(&m_queueLock);
    InitializeCriticalSection(&m_partitionLock);
    CurrentVolume = &ComputerNode;
    SelectedVolume = &ComputerNode;
    if (!g_pLog)
        g_pLog = &Log;
    if (!g_pSignatures)
        g_pSignatures = &Signatures;
    if (!g_pVolumeOwner)
        g_pVolumeOwner = this;
    g_pfnSignatureNextId = ComputerNextId;
    g_pfnOwnFilesFolder = ChooseOwnFilesFolder;
    Filter.Load();
}

CLocalComputer::~CLocalComputer()
{
    if (g_pLog == &Log)
        g_pLog = 0;
    if (g_pSignatures == &Signatures)
        g_pSignatures = 0;
    if (g_pComputer == this)
        g_pComputer = 0;
    if (g_pVolumeOwner == this)
        g_pVolumeOwner = 0;
    DeleteCriticalSection(&m_partitionLock);
    DeleteCriticalSection(&m_queueLock);
    DeleteCriticalSection(&m_idLock);
}

int64_t CLocalComputer::NextId()
{
    EnterCriticalSection(&m_idLock);
    int64_t id = --LastId;
    LeaveCriticalSection(&m_idLock);
    return id;
}

CVolume* CLocalComputer::OpenImage(const wchar_t* path)
{
    if (!path || !*path)
        return 0;
    // The volume reopens its image by this path after a pass closed it; a cut path could open
    // another file, so a path that does not fit is refused.
    if (wcslen(path) >= VOL_PATH_LENGTH)
    {
        LogVolumeError(0, L"Image path too long: %s", path);
        return 0;
    }
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, 0, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_ARCHIVE, 0);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    CVolume* volume = new CVolume();
    volume->Device = h;
    volume->DriveType = 7;
    volume->Kind = VOL_IMAGE;
    volume->Id = NextId();
    volume->Flags |= FIF_VOLUME;
    volume->Name = (wchar_t*)volume;
    wcscpy(volume->DevicePath, path);
    // Listed before the boot analysis, which finds the partitions on it by its id.
    VolumesList.Add(volume);
    volume->Analyse_Boot();
    volume->Status = VOL_STATUS_READY;
    return volume;
}

CVolume* CLocalComputer::FindKnownPartition(CVolume* drive, int64_t offset)
{
    // The drive's own letters carry their partition's start as layout entry 0.
    if (drive->Kind == VOL_PHYSICAL)
    {
        std::vector<CVolume*> letters = drive->GetChildren();
        for (size_t i = 0; i < letters.size(); i++)
            if (letters[i]->Layout.PartitionCount > 0 &&
                letters[i]->Layout.PartitionEntry[0].StartingOffset.QuadPart == offset)
                return letters[i];
    }
    std::vector<CVolume*> all = VolumesList.Snapshot();
    for (size_t i = 0; i < all.size(); i++)
    {
        CVolume* v = all[i];
        if (v == drive || v->ParentId != drive->Id)
            continue;
        if (drive->Kind == VOL_PHYSICAL && v->Layout.PartitionCount > 0 &&
            v->Layout.PartitionEntry[0].StartingOffset.QuadPart == offset)
            return v;
        // A partition already found there, by a table walk or by the scan.
        if ((v->Kind == VOL_FOUND_PARTITION || v->Kind == VOL_PARTITION) && v->StartOffset == offset)
            return v;
    }
    return 0;
}

int CLocalComputer::CountFoundPartitions(CVolume* root)
{
    int count = 0;
    std::vector<CVolume*> all = VolumesList.Snapshot();
    for (size_t i = 0; i < all.size(); i++)
        if (all[i]->Kind == VOL_FOUND_PARTITION && all[i]->GetRootDrive() == root)
            count++;
    return count;
}

void CLocalComputer::AddFoundPartition(CFoundItem* record)
{
    AddFoundPartition(record, 0);
}

void CLocalComputer::AddFoundPartition(CFoundItem* record, int64_t bootCopySector)
{
    if (!record)
        return;
    CVolume* drive = VolumesList.FindById(record->ParentId);
    if (!drive)
        return;
    int64_t offset = record->StartOffset;

    EnterCriticalSection(&m_partitionLock);
    try
    {
        CVolume* known = 0;
        // Offset 0 of a volume that is not a whole physical drive is the volume's own boot sector.
        if (offset == 0 && drive->Kind != VOL_PHYSICAL)
            known = drive;
        else
            known = FindKnownPartition(drive, offset);
        if (known)
        {
            // The table walk never hands over a partition it already lists, so this is the sector
            // scan confirming one.
            known->Flags |= FIF_SCAN_FOUND;
            // A partition the table lists but whose boot sector is gone takes the copy the scan
            // found (never the scanned drive itself, whose analysis is under way).
            if (bootCopySector > 0 && known != drive && known->Kind == VOL_FOUND_PARTITION && known->BootCopySector == 0 &&
                known->FileSystem && known->FileSystem->Type == 0)
            {
                known->BootCopySector = bootCopySector;
                LogVolumeLine(IDS_LOG_BOOT_FROM_COPY,
                              L"The boot sector of the volume at %I64d is damaged; its backup copy (sector %I64d of the volume) is used",
                              offset, bootCopySector);
                known->Analyse_Boot();
            }
        }
        else if (offset < 0 || offset >= drive->Size)
        {
            // No room on the drive: the size would be 0 or negative and every read refused.
            LogVolumeError(0, L"Partition at %I64d lies outside the drive [%s]", offset, drive->GetDisplayName());
        }
        else if (CountFoundPartitions(drive->GetRootDrive()) >= kMaxFoundPartitionsPerDrive)
        {
            LogVolumeError(0, L"Too many partitions found on [%s]; the one at %I64d is not listed",
                           drive->GetRootDrive()->GetDisplayName(), offset);
        }
        else
        {
            CPartitionTypeName type = PartitionTypeToFileSystem(record->FormatId);
            CVolume* volume = new CVolume();
            if (volume->FileSystem && type.Type != 0)
            {
                volume->FileSystem->Type = type.Type;
                wcscpy(volume->FileSystem->Name, type.Name);
            }
            LogVolumeLine(179, L"Found %s volume at: %I64d", type.Name, offset);

            volume->Kind = VOL_FOUND_PARTITION;
            // Reads go to the drive that holds everything: a partition inside a found partition
            // adds both offsets.
            volume->DeviceOffset = drive->DeviceOffset + offset;
            volume->StartOffset = offset;
            volume->Size = drive->Size - offset;
            volume->ParentId = drive->Id;
            volume->Parent = drive;
            volume->Id = NextId();
            volume->Flags |= FIF_VOLUME;
            volume->Name = (wchar_t*)volume;
            volume->FormatId = record->FormatId;
            volume->BytesPerSector = drive->BytesPerSector ? drive->BytesPerSector : VOL_SECTOR_SIZE;
            volume->BootCopySector = bootCopySector > 0 ? bootCopySector : 0;
            if (volume->BootCopySector)
                LogVolumeLine(IDS_LOG_BOOT_FROM_COPY,
                              L"The boot sector of the volume at %I64d is damaged; its backup copy (sector %I64d of the volume) is used",
                              offset, bootCopySector);

            // Listed first, so partitions its own boot analysis finds inside it find their drive.
            VolumesList.Add(volume);
            volume->Analyse_Boot();
            volume->Status = VOL_STATUS_READY;
            if (drive->FoundItems)
                drive->FoundItems->Add(volume, 1);
            if (HWND window = HostMainWindow())
                PostMessageW(window, WM_FOUND_VOLUME, (WPARAM)volume, 0);
        }
    }
    catch (...)
    {
        LogVolumeError(0, L"CLocalComputer::AddFoundPartition except");
    }
    LeaveCriticalSection(&m_partitionLock);
}

int CLocalComputer::CreateTargetFolder(const wchar_t* path, int quiet)
{
    if (!path)
        path = HostSettings() ? HostSettings()->TargetFolder : 0;
    if (!path || !*path)
        return 0;

    // Nothing recovered goes where Windows runs it, whatever spelling of the folder leads there.
    if (IsSystemFolder(path))
    {
        if (!quiet && HostQuestions())
        {
            wchar_t text[4200];
            _snwprintf(text, 4199,
                       SafeLangFormat(IDS_TARGET_SYSTEM_FOLDER, L"The folder %s belongs to Windows or to the installed "
                                                                L"programs. Recovered files are never saved there: "
                                                                L"please choose another folder."),
                       path);
            text[4199] = 0;
            HostQuestions()->ShowTargetFolderError(text, SafeLangFormat(133, L"Error"));
        }
        return 0;
    }
    // Only a logical drive's letter field holds a letter; a physical drive's holds '0' + number.
    CVolume* source = CurrentVolume;
    bool sameDrive = false;
    if (source && source->Kind == VOL_LOGICAL && source->DriveLetter &&
        towupper(path[0]) == towupper((wchar_t)(uint8_t)source->DriveLetter))
        sameDrive = true;
    // A physical drive (or a partition on it) holds the letters joined to it: writing there
    // would overwrite what is being recovered.
    if (!sameDrive && source && source->Kind != VOL_LOGICAL && source->Kind != VOL_COMPUTER &&
        source->Kind != VOL_IMAGE && path[0] && path[1] == L':')
    {
        CVolume* disk = source;
        for (int depth = 0; disk && disk->Kind != VOL_PHYSICAL && depth < 8; depth++)
            disk = disk->GetParent();
        if (disk)
        {
            std::vector<CVolume*> letters = disk->GetChildren();
            for (size_t i = 0; i < letters.size(); i++)
                if (letters[i]->Kind == VOL_LOGICAL &&
                    towupper(path[0]) == towupper((wchar_t)(uint8_t)letters[i]->DriveLetter))
                    sameDrive = true;
        }
    }
    // What the folder's handle says of its volume, as the recovery itself tests it: a share of this computer, a
    // letter mapped to one, a SUBST letter or a link into the source is the same drive as the source's letter.
    if (!sameDrive && source && source->Kind != VOL_COMPUTER && IsOnSourceDrive(source, path))
        sameDrive = true;
    if (sameDrive)
    {
        if (!quiet && HostQuestions())
            HostQuestions()->ShowTargetFolderError(
                SafeLangFormat(267, L"The destination folder is on the same drive with the source. You "
                                    L"should change the destination location for recovered files."),
                L"Error");
        return 0;
    }

    if (CreateDirectoryW(path, 0) || GetLastError() == ERROR_ALREADY_EXISTS)
        return 1;
    if (!quiet)
    {
        wchar_t text[4200];
        _snwprintf(text, 4199, SafeLangFormat(210, L"Can't create folder: %s"), path);
        text[4199] = 0;
        if (g_pLog)
            g_pLog->AddError(text);
        if (HostQuestions())
            HostQuestions()->ShowTargetFolderError(text, SafeLangFormat(133, L"Error"));
    }
    return 0;
}

HANDLE CLocalComputer::StartImage(LPVOID job, ImageThreadProc threadProc)
{
    if (!job || !threadProc)
        return INVALID_HANDLE_VALUE;
    HANDLE thread = CreateThread(0, IMAGE_THREAD_STACK, threadProc, job, STACK_SIZE_PARAM_IS_A_RESERVATION, 0);
    return thread ? thread : INVALID_HANDLE_VALUE;
}

bool CLocalComputer::IsVolumeReferenced(CVolume* volume)
{
    if (!volume)
        return false;
    return volume == CurrentVolume || volume == SelectedVolume || IsQueued(volume);
}

bool CLocalComputer::IsQueued(CVolume* volume)
{
    EnterCriticalSection(&m_queueLock);
    bool found = false;
    for (size_t i = 0; i < AnalysisQueue.size(); i++)
        if (AnalysisQueue[i] == volume)
            found = true;
    LeaveCriticalSection(&m_queueLock);
    return found;
}

std::vector<CVolume*> CLocalComputer::GetQueue()
{
    EnterCriticalSection(&m_queueLock);
    std::vector<CVolume*> copy = AnalysisQueue;
    LeaveCriticalSection(&m_queueLock);
    return copy;
}
