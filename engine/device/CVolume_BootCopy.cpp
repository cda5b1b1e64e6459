// Drive object: whether a boot sector the scan found starts a file system or is the backup copy of one.
#include "engine/device/CVolume.h"

#include <string.h>

#include "engine/base/ByteReader.h"
#include "engine/device/CFileSystem.h"

namespace
{

// The fields of a FAT32 or NTFS boot sector that place the file system and its structures.
struct CBootFields
{
    uint32_t Type;
    uint32_t BytesPerSector;
    uint64_t SectorsPerCluster;
    uint32_t ReservedSectors;   // FAT32
    uint32_t FatCount;          // FAT32
    uint32_t FatSectors;        // FAT32
    uint32_t RootCluster;       // FAT32
    uint32_t BackupSector;      // FAT32: where the backup copy lies, in the boot sector's own sectors
    uint8_t Media;              // FAT32: the media byte the FAT's first entry repeats
    uint64_t TotalSectors;      // in the boot sector's own sectors
    uint64_t MftCluster;        // NTFS
    uint64_t MirrorCluster;     // NTFS
    uint64_t Serial;
};

// The largest sectors a file system of these types is made with.
const uint32_t kMaxBytesPerSector = 4096;
// More than 2^48 bytes is no volume this program meets; it also keeps the products below in range.
const uint64_t kMaxVolumeBytes = (uint64_t)1 << 48;

bool IsPowerOfTwo(uint64_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

bool ParseBoot(const uint8_t* s, CBootFields& f)
{
    memset(&f, 0, sizeof(f));
    f.Type = CFileSystem::DetectTypeOf(s);
    if (f.Type != FS_TYPE_FAT32 && f.Type != FS_TYPE_NTFS)
        return false;
    f.BytesPerSector = Get16(s + 11);
    if (!IsPowerOfTwo(f.BytesPerSector) || f.BytesPerSector < VOL_SECTOR_SIZE || f.BytesPerSector > kMaxBytesPerSector)
        return false;
    uint8_t spc = s[13];
    // NTFS writes large clusters as a negative power of two: 2^(256 - n) sectors.
    if (f.Type == FS_TYPE_NTFS && spc > 0x80)
        f.SectorsPerCluster = 256 - spc <= 12 ? (uint64_t)1 << (256 - spc) : 0;
    else
        f.SectorsPerCluster = spc;
    if (!IsPowerOfTwo(f.SectorsPerCluster))
        return false;
    if (f.Type == FS_TYPE_FAT32)
    {
        f.ReservedSectors = Get16(s + 14);
        f.FatCount = s[16];
        f.Media = s[21];
        f.TotalSectors = Get32(s + 32);
        f.FatSectors = Get32(s + 36);
        f.RootCluster = Get32(s + 44);
        f.BackupSector = Get16(s + 50);
        f.Serial = Get32(s + 67);
        return f.ReservedSectors != 0 && f.FatCount != 0 && f.FatSectors != 0 && f.TotalSectors != 0;
    }
    f.TotalSectors = Get64(s + 40);
    f.MftCluster = Get64(s + 48);
    f.MirrorCluster = Get64(s + 56);
    f.Serial = Get64(s + 72);
    return f.TotalSectors != 0 && f.TotalSectors <= kMaxVolumeBytes / f.BytesPerSector;
}

// Two boot sectors of one file system: the same type, serial number and layout.
bool SameFileSystem(const CBootFields& a, const CBootFields& b)
{
    return a.Type == b.Type && a.Serial == b.Serial && a.BytesPerSector == b.BytesPerSector &&
           a.SectorsPerCluster == b.SectorsPerCluster && a.TotalSectors == b.TotalSectors &&
           a.ReservedSectors == b.ReservedSectors && a.FatCount == b.FatCount && a.FatSectors == b.FatSectors &&
           a.RootCluster == b.RootCluster && a.MftCluster == b.MftCluster && a.MirrorCluster == b.MirrorCluster;
}

// 512-byte sectors from the main boot sector to its backup copy; 0 when the sector names none.
int64_t DistanceToBackup(const CBootFields& f)
{
    uint64_t units = f.BytesPerSector / VOL_SECTOR_SIZE;
    if (f.Type == FS_TYPE_FAT32)
    {
        // The copy lies in the reserved area, after the main copy; 0 and 0xFFFF mean none.
        if (f.BackupSector == 0 || f.BackupSector >= f.ReservedSectors)
            return 0;
        return (int64_t)(f.BackupSector * units);
    }
    // NTFS keeps its copy in the sector after the ones its count covers.
    return (int64_t)(f.TotalSectors * units);
}

// The structures the boot sector describes, looked for as if the file system began at sector
// base: the media marker that starts a FAT32 FAT, the "FILE" that starts the MFT or its mirror.
bool LayoutFitsAt(CVolume* volume, int64_t base, const CBootFields& f)
{
    uint64_t units = f.BytesPerSector / VOL_SECTOR_SIZE;
    uint64_t starts[2] = {0, 0};
    int count = 0;
    if (f.Type == FS_TYPE_FAT32)
    {
        for (uint32_t fat = 0; fat < f.FatCount && fat < 2; fat++)
            starts[count++] = ((uint64_t)f.ReservedSectors + (uint64_t)fat * f.FatSectors) * units;
    }
    else
    {
        const uint64_t clusters[2] = {f.MftCluster, f.MirrorCluster};
        for (int i = 0; i < 2; i++)
            if (clusters[i] != 0 && clusters[i] < f.TotalSectors / f.SectorsPerCluster)
                starts[count++] = clusters[i] * f.SectorsPerCluster * units;
    }
    uint8_t sector[VOL_SECTOR_SIZE];
    for (int i = 0; i < count; i++)
    {
        if (base < 0 || starts[i] > (uint64_t)(INT64_MAX / VOL_SECTOR_SIZE - base))
            continue;
        if (volume->ReadSectors(sector, base + (int64_t)starts[i], 1) < VOL_SECTOR_SIZE)
            continue;
        bool fits = f.Type == FS_TYPE_FAT32
                        ? sector[0] == f.Media && sector[1] == 0xFF && sector[2] == 0xFF && (sector[3] & 0x0F) == 0x0F
                        : memcmp(sector, "FILE", 4) == 0;
        if (fits)
            return true;
    }
    return false;
}

} // namespace

bool CVolume::PlaceFoundBootSector(int64_t offset, int64_t* partitionOffset, int64_t* copySector)
{
    *partitionOffset = offset;
    *copySector = 0;
    if (offset <= 0 || offset % VOL_SECTOR_SIZE != 0)
        return false;
    int64_t at = offset / VOL_SECTOR_SIZE;
    uint8_t found[VOL_SECTOR_SIZE];
    CBootFields copy;
    if (ReadSectors(found, at, 1) < VOL_SECTOR_SIZE || !ParseBoot(found, copy))
        return false;
    int64_t distance = DistanceToBackup(copy);
    if (distance <= 0 || distance > at)
        return false;
    int64_t main = at - distance;

    uint8_t sector[VOL_SECTOR_SIZE];
    bool mainRead = ReadSectors(sector, main, 1) >= VOL_SECTOR_SIZE;
    if (mainRead && CFileSystem::DetectTypeOf(sector) != FS_TYPE_NONE)
    {
        // A sound boot sector there: the hit is its copy only when both describe one file system;
        // another file system's boot sector leaves the hit a volume of its own.
        CBootFields first;
        if (!ParseBoot(sector, first) || !SameFileSystem(copy, first))
            return false;
        *partitionOffset = main * VOL_SECTOR_SIZE;
        return true;
    }
    // The main copy is gone. The hit is its backup when what it describes lies where the main
    // copy would have started, and not where the hit itself is.
    if (!LayoutFitsAt(this, main, copy) || LayoutFitsAt(this, at, copy))
        return false;
    *partitionOffset = main * VOL_SECTOR_SIZE;
    *copySector = distance;
    return true;
}
