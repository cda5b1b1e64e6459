// Information request of a volume on its own thread, and the device queries it is made of.
#include "engine/device/CVolume.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "engine/base/ByteReader.h"
#include "engine/device/CFileSystem.h"
#include "engine/device/CVolumesList.h"
#include "engine/device/IVolumeOwner.h"

// Collects what a device reports about itself (geometry, length, partition table, device number,
// description) into the volume's fields. StartQuery runs QueryInformation on its own thread, and
// that picks one query routine by Kind. The routines are built from small helpers that each ask
// one question and send it through Ioctl, which takes the read lock and opens the device when it
// is closed. Order matters: the totals need the sector and cluster sizes first, and each routine
// sets Status near its end. The control function is reached through this pointer, so another can
// be put in its place.
BOOL(WINAPI* g_pfnDeviceIoControl)(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                                   LPDWORD returned, LPOVERLAPPED overlapped) = DeviceIoControl;

namespace
{

// Fields of a STORAGE_DEVICE_DESCRIPTOR answer.
const size_t kDescriptorSize = 4;
// These two places in the descriptor hold 32-bit offsets to the texts, counted from the start of
// the answer, not the texts themselves.
const size_t kVendorIdOffset = 12;
const size_t kProductIdOffset = 16;
// The texts follow the fixed part of the descriptor in the same answer, so the buffer needs room
// well beyond the structure.
const DWORD kStorageAnswerBytes = 4096;
const DWORD kStorageQueryBytes = 1024;

// Room for the layout answer of a drive with many logical partitions; only the first four entries
// are kept, but a buffer for four alone makes the control fail on such a drive.
const DWORD kLayoutEntriesAsked = 128;

// Text at an offset of a device answer: absent when the offset is 0 or outside the answer, or when
// no NUL ends it inside the answer. Trailing blanks are removed.
bool AnswerText(const uint8_t* answer, DWORD length, uint32_t offset, char* out, size_t outChars)
{
    out[0] = 0;
    if (offset == 0 || offset >= length)
        return false;
    const uint8_t* text = answer + offset;
    size_t room = length - offset;
    size_t n = 0;
    while (n < room && text[n] != 0)
        n++;
    // The scan used up the answer without meeting a NUL, so the text may be cut off.
    if (n == room)
        return false;
    // A text made only of blanks shrinks to length 0 and is reported as absent by the final
    // return.
    while (n > 0 && text[n - 1] == ' ')
        n--;
    // Longer texts are cut to leave room for the NUL: a 512-byte buffer takes 511 characters.
    // outChars must be at least 1.
    if (n >= outChars)
        n = outChars - 1;
    memcpy(out, text, n);
    out[n] = 0;
    return n > 0;
}

} // namespace

// Sends one control to the device and waits for it to end. *opened tells the caller that this call
// opened the device, so a helper can close what it opened and leave an already open handle alone.
// *returned is 0 on failure and never exceeds outSize, so callers can use it as a bound on their
// buffer.
BOOL CVolume::Ioctl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned, bool* opened)
{
    *returned = 0;
    *opened = false;
    BOOL ok = FALSE;
    // Under the read lock: never beside a read, and never on a handle that Close takes away.
    EnterCriticalSection(&m_readLock);
    if (!IsHandleValid(Device))
        *opened = OpenDrive() != 0;
    if (IsHandleValid(Device))
    {
        OVERLAPPED overlapped;
        memset(&overlapped, 0, sizeof(overlapped));
        // Manual reset, so the event stays signalled after the first wait and GetOverlappedResult
        // still finds it set.
        overlapped.hEvent = CreateEventW(0, TRUE, FALSE, 0);
        DWORD got = 0;
        ok = g_pfnDeviceIoControl(Device, code, in, inSize, out, outSize, &got, &overlapped);
        if (!ok && GetLastError() == ERROR_IO_PENDING && overlapped.hEvent)
        {
            if (WaitForSingleObject(overlapped.hEvent, g_VolumeReadWaitLimit) != WAIT_OBJECT_0)
                CancelIo(Device);
            // Waits until the request has really ended, also after a cancel: the block lies on
            // this stack frame and the buffers belong to the caller, so the device must be done
            // with both before the return. A cancelled request comes back as a failure.
            ok = GetOverlappedResult(Device, &overlapped, &got, TRUE);
        }
        if (overlapped.hEvent)
            CloseHandle(overlapped.hEvent);
        *returned = ok ? (got > outSize ? outSize : got) : 0;
    }
    LeaveCriticalSection(&m_readLock);
    return ok;
}

// Sets Description from the product text, with the vendor in front when there is one. A vendor
// without a product is not enough, and Description then stays as it was.
void CVolume::SetDescriptionFromDescriptor(const uint8_t* answer, DWORD length)
{
    if (!answer || length < kProductIdOffset + 4)
        return;
    // The descriptor says how much of the answer it fills; never look past either bound.
    uint32_t declared = Get32(answer + kDescriptorSize);
    // A declared size of 0 is ignored. Otherwise the smaller bound wins: 1024 bytes returned with
    // 120 declared leaves 120 to look at.
    if (declared != 0 && declared < length)
        length = declared;
    char vendor[512];
    char product[512];
    // The length is tested again for each field because the declared size may have lowered it.
    // With 18 declared, the vendor offset (bytes 12 to 15) can be read but the product offset
    // (bytes 16 to 19) cannot.
    bool hasVendor = length >= kVendorIdOffset + 4 &&
                     AnswerText(answer, length, Get32(answer + kVendorIdOffset), vendor, sizeof(vendor));
    bool hasProduct = length >= kProductIdOffset + 4 &&
                      AnswerText(answer, length, Get32(answer + kProductIdOffset), product, sizeof(product));
    // Two texts of at most 511 characters, the separator and the NUL need 1025 bytes, so nothing
    // is cut here.
    char text[1100];
    if (hasVendor && hasProduct)
        _snprintf(text, sizeof(text) - 1, "%s, %s", vendor, product);
    else if (hasProduct)
        _snprintf(text, sizeof(text) - 1, "%s", product);
    else
        return;  // keeps "Drive %d"
    text[sizeof(text) - 1] = 0;
    wchar_t wide[VOL_DESCRIPTION_LENGTH];
    // The length -1 converts the NUL too. A text that does not fit makes the call return 0, and
    // Description is left alone.
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide, VOL_DESCRIPTION_LENGTH) > 0)
    {
        wide[VOL_DESCRIPTION_LENGTH - 1] = 0;
        wcscpy(Description, wide);
    }
}

// Asks for the device descriptor and passes it on for the description. The result tells that the
// device answered, not that a text was found. A device opened by this call stays open.
BOOL CVolume::QueryStorageProperty()
{
    uint8_t* query = new uint8_t[kStorageQueryBytes];
    uint8_t* answer = new uint8_t[kStorageAnswerBytes];
    memset(query, 0, kStorageQueryBytes);
    memset(answer, 0, kStorageAnswerBytes);
    // Zeroed query: the standard query (0) of the device property (0).
    DWORD got = 0;
    bool opened = false;
    BOOL ok = Ioctl(IOCTL_STORAGE_QUERY_PROPERTY, query, kStorageQueryBytes, answer, kStorageAnswerBytes, &got,
                    &opened);
    if (ok && got > 0)
        SetDescriptionFromDescriptor(answer, got);
    delete[] query;
    delete[] answer;
    return ok && got > 0;
}

// Fills the buffer only from a complete answer and returns it, or returns 0 with the buffer
// unchanged. The local copy is what keeps a failed query from spoiling the caller's earlier
// geometry.
DISK_GEOMETRY* CVolume::GetGeometry(DISK_GEOMETRY* buffer)
{
    if (!buffer)
        return 0;
    DISK_GEOMETRY answer;
    memset(&answer, 0, sizeof(answer));
    DWORD got = 0;
    bool opened = false;
    if (!Ioctl(IOCTL_DISK_GET_DRIVE_GEOMETRY, 0, 0, &answer, sizeof(answer), &got, &opened) ||
        got < sizeof(answer))
        return 0;
    *buffer = answer;
    return buffer;
}

BOOL CVolume::GetDeviceNumber()
{
    STORAGE_DEVICE_NUMBER answer;
    memset(&answer, 0, sizeof(answer));
    DWORD got = 0;
    bool opened = false;
    BOOL ok = Ioctl(IOCTL_STORAGE_GET_DEVICE_NUMBER, 0, 0, &answer, sizeof(answer), &got, &opened) &&
              got >= sizeof(answer);
    if (ok)
        DeviceNumber = answer;
    // Only a handle this call opened is closed; one the caller opened beforehand stays usable for
    // its next queries.
    if (opened)
        Close();
    return ok;
}

BOOL CVolume::GetDriveLayout()
{
    DWORD bytes = (DWORD)(offsetof(DRIVE_LAYOUT_INFORMATION, PartitionEntry) +
                          kLayoutEntriesAsked * sizeof(PARTITION_INFORMATION));
    uint8_t* answer = new uint8_t[bytes];
    memset(answer, 0, bytes);
    DWORD got = 0;
    bool opened = false;
    BOOL ok = Ioctl(IOCTL_DISK_GET_DRIVE_LAYOUT, 0, 0, answer, bytes, &got, &opened);
    const DWORD head = (DWORD)offsetof(DRIVE_LAYOUT_INFORMATION, PartitionEntry);
    if (ok && got >= head)
    {
        const DRIVE_LAYOUT_INFORMATION* layout = (const DRIVE_LAYOUT_INFORMATION*)answer;
        // Whole entries that really came, whatever the count field claims. With an 8-byte head and
        // 32-byte entries, 72 bytes returned make 2 entries, so a PartitionCount of 4 is lowered
        // to 2.
        DWORD present = (got - head) / sizeof(PARTITION_INFORMATION);
        DWORD count = layout->PartitionCount;
        if (count > present)
            count = present;
        if (count > 4)
            count = 4;
        // Clearing first keeps entries of an earlier query from surviving behind the new count.
        memset(&Layout, 0, sizeof(Layout));
        Layout.PartitionCount = count;
        Layout.Signature = layout->Signature;
        memcpy(Layout.PartitionEntry, answer + head, count * sizeof(PARTITION_INFORMATION));
    }
    else
    {
        // An answer shorter than the head counts as a failure too, and Layout keeps its former
        // content.
        ok = FALSE;
    }
    delete[] answer;
    if (opened)
        Close();
    return ok;
}

// Puts the answer in the first entry of Layout and returns a pointer to it, or 0 on failure. The
// pointer refers to the object's own storage, so a later GetDriveLayout can change what it shows.
PARTITION_INFORMATION* CVolume::GetPartitionInfo()
{
    PARTITION_INFORMATION answer;
    memset(&answer, 0, sizeof(answer));
    DWORD got = 0;
    bool opened = false;
    if (!Ioctl(IOCTL_DISK_GET_PARTITION_INFO, 0, 0, &answer, sizeof(answer), &got, &opened) ||
        got < sizeof(answer))
    {
        LogVolumeError(174, L"GetPartitionInfo error on volume [%s]", GetDisplayName());
        return 0;
    }
    Layout.PartitionEntry[0] = answer;
    return &Layout.PartitionEntry[0];
}

// Leaves *length untouched on failure, and a length of 0 or less counts as one. Callers rely on
// this by starting from 0.
bool CVolume::GetLengthInfo(int64_t* length)
{
    GET_LENGTH_INFORMATION answer;
    memset(&answer, 0, sizeof(answer));
    DWORD got = 0;
    bool opened = false;
    if (!Ioctl(IOCTL_DISK_GET_LENGTH_INFO, 0, 0, &answer, sizeof(answer), &got, &opened) ||
        got < sizeof(answer) || answer.Length.QuadPart <= 0)
        return false;
    *length = answer.Length.QuadPart;
    return true;
}

bool CVolume::QueryDeviceLength()
{
    int64_t length = 0;
    if (!GetLengthInfo(&length))
    {
        LARGE_INTEGER fileSize;
        fileSize.QuadPart = 0;
        // The handle is used directly here rather than through Ioctl, so the lock has to be taken
        // here as well.
        EnterCriticalSection(&m_readLock);
        if (!IsHandleValid(Device))
            OpenDrive();
        if (IsHandleValid(Device) && GetFileSizeEx(Device, &fileSize))
            length = fileSize.QuadPart;
        LeaveCriticalSection(&m_readLock);
    }
    if (length <= 0)
        return false;
    Size = length;
    // A partial sector at the end is dropped: 1,000,000 bytes in 512-byte sectors give 1953.
    TotalSectors = length / (BytesPerSector ? BytesPerSector : VOL_SECTOR_SIZE);
    return true;
}

void CVolume::ApplyGeometry()
{
    // A zero sector size in a broken answer would divide by zero below.
    if (Geometry.BytesPerSector != 0)
        BytesPerSector = Geometry.BytesPerSector;
    int64_t cylinders = Geometry.Cylinders.QuadPart;
    if (cylinders < 0)
        cylinders = 0;
    // Widened to 64 bits before multiplying. For example, 63 sectors by 255 tracks by 1000
    // cylinders give 16,065,000 sectors, which at 512 bytes make a Size of 8,225,280,000.
    TotalSectors = (int64_t)Geometry.SectorsPerTrack * (int64_t)Geometry.TracksPerCylinder * cylinders;
    Size = TotalSectors * (int64_t)BytesPerSector;
    if (ClusterSize != 0)
        TotalClusters = Size / ClusterSize;
}

// Returns the thread's handle, or 0 when no thread could be made. The thread works on this object
// through a plain pointer, so the object must outlive it.
HANDLE CVolume::StartQuery()
{
    // Started suspended, so the handle is recorded before the thread can clear it.
    HANDLE thread = CreateThread(0, 0, QueryThreadProc, this, CREATE_SUSPENDED, 0);
    if (!thread)
        return 0;
    QueryThread = thread;
    ResumeThread(thread);
    return thread;
}

DWORD WINAPI CVolume::QueryThreadProc(LPVOID parameter)
{
    CVolume* volume = (CVolume*)parameter;
    volume->QueryInformation();
    // Marks the query as finished. It comes last because the object may be needed by nobody else
    // on this thread afterwards; the handle itself is not closed here.
    volume->QueryThread = INVALID_HANDLE_VALUE;
    return 0;
}

void CVolume::QueryInformation()
{
    // An exception that left the thread procedure would end the whole process, so it is caught and
    // logged here.
    try
    {
        Status = VOL_STATUS_QUERYING;
        OpenDrive();
        // A drive's or letter's partition walk needs its size, so their boot analysis runs after
        // the size queries (QueryPhysical, QueryLogical).
        if (Kind != VOL_PHYSICAL && Kind != VOL_LOGICAL)
            Analyse_Boot();
        // Keeps the system from showing a message box for a drive without a medium. The mode
        // belongs to the process, so the old one is put back after the queries.
        UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        switch (Kind)
        {
        case VOL_PHYSICAL:
            QueryPhysical();
            break;
        case VOL_LOGICAL:
            QueryLogical();
            break;
        case VOL_PARTITION:
        case VOL_FOUND_PARTITION:
            QueryPartition();
            break;
        case VOL_IMAGE:
            QueryImage();
            break;
        default:
            break;
        }
        SetErrorMode(oldMode);
    }
    catch (...)
    {
        LogVolumeError(0, L"CVolume::QueryInformation except in drive: %s (%s), code: %d", DevicePath,
                       GetDisplayName(), (int)GetLastError());
    }
}

// The length answer replaces the geometry's size when there is one, and the geometry's stays
// otherwise. Status becomes ready even when the queries fail.
void CVolume::QueryPhysical()
{
    OpenDrive();
    QueryStorageProperty();
    GetDeviceNumber();
    bool geometry = GetGeometry(&Geometry) != 0;
    if (geometry)
        ApplyGeometry();
    // The geometry leaves out the last partial cylinder; the length answer is exact.
    int64_t length = 0;
    if (GetLengthInfo(&length))
    {
        Size = length;
        TotalSectors = length / (BytesPerSector ? BytesPerSector : VOL_SECTOR_SIZE);
    }
    GetDriveLayout();
    Analyse_Boot();
    // Size may now come from the length answer instead of the geometry, so the cluster count is
    // worked out again.
    if ((geometry || length) && ClusterSize != 0)
        TotalClusters = Size / ClusterSize;
    Close();
    Status = VOL_STATUS_READY;
}

void CVolume::JoinPhysicalDrive()
{
    // A device number of -1 stands for one that is not known, which cannot be matched to a drive.
    if (!g_pVolumeOwner || DeviceNumber.DeviceNumber == (DWORD)-1)
        return;
    CVolume* disk = g_pVolumeOwner->GetVolumesList()->FindPhysicalByDeviceNumber(DeviceNumber.DeviceNumber);
    // A volume must not become its own parent.
    if (disk && disk != this)
    {
        Parent = disk;
        disk->AddChild(this);
    }
}

void CVolume::QueryLogical()
{
    OpenDrive();
    GetDeviceNumber();
    // GetPartitionInfo fills only the first entry, so the count is set to match it.
    Layout.PartitionCount = 1;
    Layout.Signature = 0;
    PARTITION_INFORMATION* partition = GetPartitionInfo();
    JoinPhysicalDrive();
    if (partition)
    {
        CFileSystemHold fileSystem(AcquireFileSystem());
        if (fileSystem.Get())
            fileSystem->SetTypeName(partition->PartitionType);
        if (partition->PartitionLength.QuadPart > 0)
            Size = partition->PartitionLength.QuadPart;
    }
    // The size must not hang on the boot sector, which a dying card may no longer give: the device's
    // own length, or (a drive letter on an image file, as Wine has them) the length of its file.
    if (Size == 0)
        QueryDeviceLength();
    Analyse_Boot();

    wchar_t label[VOL_LABEL_LENGTH + 1];
    wchar_t fsName[FS_NAME_LENGTH + 1];
    DWORD serial = 0;
    DWORD maxComponent = 0;
    DWORD fsFlags = 0;
    label[0] = 0;
    fsName[0] = 0;
    if (GetVolumeInformationW(RootPath, label, VOL_LABEL_LENGTH, &serial, &maxComponent, &fsFlags, fsName,
                              FS_NAME_LENGTH))
    {
        label[VOL_LABEL_LENGTH - 1] = 0;
        fsName[FS_NAME_LENGTH - 1] = 0;
        wcscpy(Label, label);
        SerialNumber = serial;
        CFileSystemHold fileSystem(AcquireFileSystem());
        if (fileSystem.Get())
        {
            fileSystem->FileSystemFlags = fsFlags;
            wcscpy(fileSystem->Name, fsName);
        }
    }
    ULARGE_INTEGER freeBytes;
    freeBytes.QuadPart = 0;
    if (GetDiskFreeSpaceExW(RootPath, 0, 0, &freeBytes))
        FreeBytes = (int64_t)freeBytes.QuadPart;

    // Last resort when neither the partition entry, the device length nor the boot analysis gave a
    // size.
    if (Size == 0 && GetGeometry(&Geometry))
    {
        int64_t cylinders = Geometry.Cylinders.QuadPart > 0 ? Geometry.Cylinders.QuadPart : 0;
        TotalSectors = (int64_t)Geometry.SectorsPerTrack * (int64_t)Geometry.TracksPerCylinder * cylinders;
        // Counts a sector as a cluster for now; the block below replaces it once the cluster size
        // is known.
        TotalClusters = TotalSectors;
        Size = TotalSectors * (int64_t)BytesPerSector;
    }
    if (Size != 0 && BytesPerSector != 0 && ClusterSize != 0)
    {
        TotalSectors = Size / BytesPerSector;
        TotalClusters = Size / ClusterSize;
        Status = VOL_STATUS_READY;
    }
    else
    {
        // Without a size, a sector size and a cluster size the totals cannot be worked out.
        Status = VOL_STATUS_NOT_READY;
    }
    Close();
}

void CVolume::QueryPartition()
{
    QueryStorageProperty();
    GetDevicePath();
    bool geometry = GetGeometry(&Geometry) != 0;
    GetDriveLayout();
    if (geometry)
    {
        if (Geometry.BytesPerSector != 0)
            BytesPerSector = Geometry.BytesPerSector;
        int64_t cylinders = Geometry.Cylinders.QuadPart > 0 ? Geometry.Cylinders.QuadPart : 0;
        int64_t driveSize =
            (int64_t)Geometry.SectorsPerTrack * (int64_t)Geometry.TracksPerCylinder * cylinders * BytesPerSector;
        // The partition runs from its offset to the end of the drive, never past it.
        CVolume* drive = GetParent();
        // DeviceOffset is turned into an offset within the parent drive. With the parent at 0, a
        // partition at 1,048,576 on a drive of 8,225,280,000 bytes gets a Size of 8,224,231,424.
        int64_t start = drive ? DeviceOffset - drive->DeviceOffset : DeviceOffset;
        // A start at or past the end the geometry gives leaves the earlier Size and totals in
        // place.
        if (driveSize > start)
        {
            Size = driveSize - start;
            TotalSectors = Size / BytesPerSector;
            if (ClusterSize != 0)
                TotalClusters = Size / ClusterSize;
        }
    }
    Status = VOL_STATUS_READY;
}

// Uses the handle QueryInformation opened. When the file's size cannot be had, Size keeps its
// value.
void CVolume::QueryImage()
{
    LARGE_INTEGER fileSize;
    fileSize.QuadPart = 0;
    if (IsHandleValid(Device) && GetFileSizeEx(Device, &fileSize) && fileSize.QuadPart >= 0)
        Size = fileSize.QuadPart;
    // An image has no geometry to ask for, so one sector serves as the cluster, and the cluster
    // count below is simply the number of whole sectors.
    BytesPerSector = VOL_SECTOR_SIZE;
    ClusterSize = VOL_SECTOR_SIZE;
    SectorsPerCluster = 1;
    Status = VOL_STATUS_READY;
    TotalClusters = Size / VOL_SECTOR_SIZE;
}
