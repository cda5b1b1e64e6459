// Boot-sector analysis of a volume (type, sizes, serial number, label) and the walk of its partition tables.
#include "engine/device/CVolume.h"

#include <string.h>

#include <set>

#include "engine/base/ByteReader.h"
#include "engine/device/CFileSystem.h"
#include "engine/device/CVolumesList.h"
#include "engine/device/IVolumeOwner.h"
#include "engine/base/CLog.h"

namespace
{

// Offsets of the boot-sector fields read here.
const size_t kSectorsPerCluster = 13;
const size_t kSmallSectors = 19;
const size_t kLargeSectors = 32;
const size_t kFat16Serial = 39;
const size_t kFat16Label = 43;
const size_t kFat32Serial = 67;
const size_t kFat32Label = 71;
const size_t kNtfsSerialLow = 72;
const size_t kNtfsSerialHigh = 76;
const size_t kNtfsTotalSectors = 40;
// More sectors than any disk has: a count beyond it is a corrupt boot sector, not a size.
const uint64_t kMaxNtfsSectors = 1ull << 48;
const size_t kLabelBytes = 11;

// Partition table layout.
const size_t kTableEntries = 446;
const size_t kEntrySize = 16;
const size_t kEntryType = 4;
const size_t kEntryStart = 8;
const size_t kEntryCount = 12;
const size_t kSignatureOffset = 510;
const uint16_t kTableSignature = 0xAA55;

// A real extended chain holds a few dozen logical drives at most; a crafted one may be endless.
const int kMaxTablesPerWalk = 128;

// Levels of found partitions inside found partitions whose own tables are walked.
const int kMaxNestedWalk = 3;

bool IsExtended(uint8_t type)
{
    return type == 0x05 || type == 0x0F;
}

} // namespace

// State of one walk over a volume's partition tables.
struct CPartitionWalk
{
    std::set<int64_t> Visited;  // table sectors already read: a chain that links back ends there
    int Tables;
    int64_t LimitSectors;       // sectors of the volume; no partition or table starts at or beyond it
    bool ReportedLong;
};

uint32_t CVolume::ReadBoot()
{
    // Read into a copy first, so a failed read leaves the earlier boot sector in place.
    // An unreadable second sector costs only itself: the boot sector is the first.
    uint8_t sectors[sizeof(BootSector)];
    CUnreadableSectors unreadable;
    int64_t bootSector = BootCopySector > 0 ? BootCopySector : 0;
    uint32_t got = ReadSectorsSplit(sectors, bootSector, sizeof(sectors) / VOL_SECTOR_SIZE, &unreadable);
    if (got == 0 || unreadable.Overlaps(bootSector, 1))
    {
        LogVolumeError(173, L"Can't read boot sector on [%s]", GetDisplayName());
        return 0;
    }
    memcpy(BootSector, sectors, sizeof(BootSector));
    return got;
}

// Label bytes of a FAT boot sector into Label (ANSI code page), when the volume has none yet.
static void TakeBootLabel(const uint8_t* bytes, wchar_t* label)
{
    if (label[0])
        return;
    char text[kLabelBytes + 1];
    memcpy(text, bytes, kLabelBytes);
    text[kLabelBytes] = 0;
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, label, VOL_LABEL_LENGTH);
    if (n <= 0)
        label[0] = 0;
    label[VOL_LABEL_LENGTH - 1] = 0;
}

void CVolume::TakeImageSize()
{
    if (Kind != VOL_IMAGE || !IsHandleValid(Device))
        return;
    LARGE_INTEGER fileSize;
    fileSize.QuadPart = 0;
    if (GetFileSizeEx(Device, &fileSize) && fileSize.QuadPart >= 0)
        Size = fileSize.QuadPart;
    if (Size != 0)
        TotalSectors = Size / VOL_SECTOR_SIZE;
}

HRESULT CVolume::Analyse_Boot()
{
    try
    {
        // The size of an image comes from its file, before anything is read: the walk of its partition
        // table skips everything past the end, reads past the size are refused, and a drive whose boot
        // sector cannot be read is still imaged and scanned whole (but for that sector).
        TakeImageSize();
        uint32_t bootBytes = ReadBoot();
        // The read may have opened a device that was closed; the partition walk below needs the size too.
        TakeImageSize();
        if (bootBytes < VOL_SECTOR_SIZE)
        {
            if (TotalSectors == 0 && Size > 0)
                TotalSectors = Size / VOL_SECTOR_SIZE;
            return (HRESULT)0x80004005;
        }

        CByteReader boot(BootSector, sizeof(BootSector));
        // The query thread runs this too, while a walk may replace the object.
        CFileSystemHold fileSystem(AcquireFileSystem());
        uint32_t type = fileSystem.Get() ? fileSystem->DetectType(BootSector) : CFileSystem::DetectTypeOf(BootSector);
        if (fileSystem.Get())
            fileSystem->Type = type;

        uint8_t spc = boot.U8(kSectorsPerCluster);
        if (type != 0 && spc != 0)
            SectorsPerCluster = spc;

        switch (type)
        {
        case FS_TYPE_NONE:
            // A partition table inside a found partition is walked too, but only so deep: each
            // level is a partition of its own and a crafted disk could nest them without end.
            if (PartitionDepth() < kMaxNestedWalk)
                ParsePartitionTable(0, 0);
            break;
        case FS_TYPE_FAT12:
        case FS_TYPE_FAT16_SMALL:
        case FS_TYPE_FAT32:
        {
            bool fat32 = type == FS_TYPE_FAT32;
            uint32_t serial = boot.U32(fat32 ? kFat32Serial : kFat16Serial);
            if (serial != 0)
                SerialNumber = serial;
            TakeBootLabel(BootSector + (fat32 ? kFat32Label : kFat16Label), Label);
            if (TotalSectors == 0)
            {
                uint32_t large = boot.U32(kLargeSectors);
                TotalSectors = large != 0 ? large : boot.U16(kSmallSectors);
                if (TotalSectors == 0)
                    LogVolumeError(0, fat32 ? L"boot_fat32->BPB.Large_Sectors == 0 && boot_fat32->BPB.Small_Sectors == 0"
                                            : L"boot_fat16->BPB.Large_Sectors == 0 && boot_fat16->BPB.Small_Sectors == 0");
            }
            break;
        }
        case FS_TYPE_NTFS:
        {
            uint32_t high = boot.U32(kNtfsSerialHigh);
            if (high != 0)
            {
                SerialNumberHigh = high;
                SerialNumber = boot.U32(kNtfsSerialLow);
            }
            // A drive whose device tells no length (a drive letter on an image under Wine) has the boot
            // sector's count as its size, as a FAT drive has its BPB's.
            if (TotalSectors == 0)
            {
                uint64_t sectors = boot.U64(kNtfsTotalSectors);
                if (sectors < kMaxNtfsSectors)
                    TotalSectors = (int64_t)sectors;
            }
            break;
        }
        default:
            break;
        }

        if (Size == 0 && TotalSectors != 0)
            Size = TotalSectors * VOL_SECTOR_SIZE;
        if (TotalClusters == 0 && TotalSectors != 0 && SectorsPerCluster != 0)
            TotalClusters = (int64_t)((uint64_t)TotalSectors / SectorsPerCluster);
        ClusterSize = SectorsPerCluster * BytesPerSector;
    }
    catch (...)
    {
        LogVolumeError(0, L"CVolume::Analyse_Boot.except: ParseBoot");
    }
    return 1;
}

void CVolume::ParsePartitionTable(int64_t tableSector, int64_t extendedBase)
{
    CPartitionWalk walk;
    walk.Tables = 0;
    walk.ReportedLong = false;
    walk.LimitSectors = TotalSectors > 0 ? TotalSectors : Size / VOL_SECTOR_SIZE;
    ParseTableInWalk(walk, tableSector, extendedBase, 0);
}

bool CVolume::IsPartitionListed(int64_t byteOffset)
{
    // A logical drive of this disk whose partition starts there.
    std::vector<CVolume*> children = GetChildren();
    for (size_t i = 0; i < children.size(); i++)
    {
        const CVolumeLayout& layout = children[i]->Layout;
        if (layout.PartitionCount > 0 && layout.PartitionEntry[0].StartingOffset.QuadPart == byteOffset)
            return true;
    }
    // A partition an earlier walk of this volume found there: a second walk adds nothing.
    if (g_pVolumeOwner)
    {
        std::vector<CVolume*> all = g_pVolumeOwner->GetVolumesList()->Snapshot();
        for (size_t i = 0; i < all.size(); i++)
            if (all[i] != this && all[i]->ParentId == Id && all[i]->StartOffset == byteOffset &&
                (all[i]->Kind == VOL_FOUND_PARTITION || all[i]->Kind == VOL_PARTITION))
                return true;
    }
    return false;
}

int CVolume::PartitionDepth()
{
    int depth = 0;
    for (CVolume* v = this; v && (v->Kind == VOL_FOUND_PARTITION || v->Kind == VOL_PARTITION); v = v->GetParent())
        if (++depth > kMaxNestedWalk)
            break;
    return depth;
}

void CVolume::ParseTableInWalk(CPartitionWalk& walk, int64_t t, int64_t b, int depth)
{
    if (walk.Tables >= kMaxTablesPerWalk || depth >= kMaxTablesPerWalk)
    {
        if (!walk.ReportedLong)
            LogVolumeError(0, L"Partition table chain on [%s] is too long; the rest is skipped", GetDisplayName());
        walk.ReportedLong = true;
        return;
    }
    // An extended table that links back to one already read would be walked without end.
    if (!walk.Visited.insert(t).second)
        return;
    walk.Tables++;

    uint8_t sector[VOL_SECTOR_SIZE];
    if (ReadSectors(sector, t, 1) == 0)
        return;
    if (Get16(sector + kSignatureOffset) != kTableSignature)
        return;

    for (int i = 0; i < 4; i++)
    {
        const uint8_t* entry = sector + kTableEntries + kEntrySize * i;
        uint8_t type = entry[kEntryType];
        uint32_t start = Get32(entry + kEntryStart);
        uint32_t count = Get32(entry + kEntryCount);
        if (type == 0 || count == 0)
            continue;
        // A start of 0 points at the table itself: a partition there would hold its own table
        // and recurse, an extended link there would link the chain to its own start.
        if (start == 0)
            continue;

        bool extended = IsExtended(type);
        // Extended links count from the outermost extended partition; partitions from this table.
        int64_t first = extended ? (b == 0 ? (int64_t)start : b + (int64_t)start) : t + (int64_t)start;
        if (first >= walk.LimitSectors)
            continue;
        if ((int64_t)count > walk.LimitSectors && g_pLog)
            g_pLog->AddException(L"pPartition->NumberSectors > TotalSectors");

        if (extended)
        {
            ParseTableInWalk(walk, first, b == 0 ? (int64_t)start : b, depth + 1);
            continue;
        }

        int64_t offset = first * VOL_SECTOR_SIZE;
        if (IsPartitionListed(offset))
            continue;
        if (!g_pVolumeOwner)
            continue;
        CFoundItem record;
        memset(&record, 0, sizeof(record));
        record.ParentId = Id;
        record.StartOffset = offset;
        record.FormatId = type;
        g_pVolumeOwner->AddFoundPartition(&record);
    }
}
