// FAT reader: boot-sector layout, FAT entries of 12, 16 and 32 bits, and cluster chains with a loop guard.
#include "engine/fs/CFileSystem_FAT.h"

#include "engine/base/ByteReader.h"

namespace
{

// Highest cluster number each FAT width can address (the values above are marks).
uint32_t HighestClusterFor(int bits)
{
    switch (bits)
    {
    case 12:
        return 0xFF6;
    case 16:
        return 0xFFF6;
    default:
        return 0x0FFFFFF6;
    }
}

bool IsPowerOfTwo(uint32_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

} // namespace

CFatLayout::CFatLayout()
    : BytesPerSector(0), SectorsPerCluster(0), ReservedSectors(0), NumberOfFats(0), RootEntries(0),
      RootCluster(0), SectorsPerFat(0), BootTotalSectors(0), FatBits(0), ClusterSize(0), ClusterSectors(0),
      FatStart(0), FatSectors(0), RootDirStart(0), RootDirSectors(0), DataStart(0), TotalSectors(0),
      ClusterCount(0), MaxCluster(0), FatBytes(0), Error(0)
{
}

int CFatLayout::FatBitsForType(uint32_t typeCode)
{
    switch (typeCode)
    {
    case 1:
    case 17:
        return 12;
    case 4:
    case 6:
        return 16;
    case 11:
        return 32;
    default:
        return 0;
    }
}

bool CFatLayout::Parse(const uint8_t* boot, size_t size, int fatBits, int64_t volumeSectors)
{
    *this = CFatLayout();
    if (!boot || size < 512)
    {
        Error = "boot sector shorter than 512 bytes";
        return false;
    }
    if (fatBits != 12 && fatBits != 16 && fatBits != 32)
    {
        Error = "not a FAT type";
        return false;
    }
    FatBits = fatBits;

    BytesPerSector = Get16(boot + 11);
    SectorsPerCluster = boot[13];
    ReservedSectors = Get16(boot + 14);
    NumberOfFats = boot[16];
    RootEntries = Get16(boot + 17);
    uint32_t small = Get16(boot + 19);
    uint32_t sectorsPerFat16 = Get16(boot + 22);
    uint32_t large = Get32(boot + 32);

    // Every sector number below is scaled by this; sizes other than these are no FAT volume.
    if (BytesPerSector < 512 || BytesPerSector > 4096 || !IsPowerOfTwo(BytesPerSector))
    {
        Error = "bytes per sector is not 512, 1024, 2048 or 4096";
        return false;
    }
    // A cluster size of 0 would put every cluster at the same place; a non-power of two is damage.
    if (!IsPowerOfTwo(SectorsPerCluster))
    {
        Error = "sectors per cluster is 0 or not a power of two";
        return false;
    }
    // The boot sector itself is the first reserved sector.
    if (ReservedSectors == 0)
    {
        Error = "no reserved sectors";
        return false;
    }
    if (NumberOfFats == 0)
    {
        Error = "no FAT copy";
        return false;
    }

    if (fatBits == 32)
    {
        SectorsPerFat = Get32(boot + 36);
        RootCluster = Get32(boot + 44) & 0x0FFFFFFF;
    }
    else
    {
        SectorsPerFat = sectorsPerFat16;
    }
    if (SectorsPerFat == 0)
    {
        Error = "sectors per FAT is 0";
        return false;
    }

    const int64_t scale = BytesPerSector / 512;
    ClusterSize = BytesPerSector * SectorsPerCluster;
    ClusterSectors = (int64_t)SectorsPerCluster * scale;
    FatStart = (int64_t)ReservedSectors * scale;
    FatSectors = (int64_t)SectorsPerFat * scale;
    RootDirStart = FatStart + (int64_t)NumberOfFats * FatSectors;
    // The root directory fills whole sectors of the boot sector's size.
    int64_t rootBytes = (int64_t)RootEntries * FAT_DIR_ENTRY_SIZE;
    RootDirSectors = (rootBytes + BytesPerSector - 1) / BytesPerSector * scale;
    DataStart = RootDirStart + RootDirSectors;

    BootTotalSectors = small ? small : large;
    TotalSectors = (int64_t)BootTotalSectors * scale;
    if (TotalSectors == 0)
        TotalSectors = volumeSectors > 0 ? volumeSectors : 0;

    if (TotalSectors != 0 && DataStart >= TotalSectors)
    {
        Error = "data area starts past the end of the volume";
        return false;
    }

    // Clusters the FAT copy has entries for (clusters 0 and 1 are reserved entries).
    uint64_t fatEntries = (uint64_t)FatSectors * 512 * 8 / (uint64_t)fatBits;
    uint64_t clusters;
    if (TotalSectors != 0)
        clusters = (uint64_t)(TotalSectors - DataStart) / (uint64_t)ClusterSectors;
    else
        clusters = fatEntries > 2 ? fatEntries - 2 : 0;

    uint64_t maxCluster = clusters + 1;
    if (fatEntries < 2)
        maxCluster = 0;
    else if (maxCluster > fatEntries - 1)
        maxCluster = fatEntries - 1;
    if (maxCluster > HighestClusterFor(fatBits))
        maxCluster = HighestClusterFor(fatBits);
    MaxCluster = maxCluster >= 2 ? (uint32_t)maxCluster : 1;
    ClusterCount = MaxCluster >= 2 ? MaxCluster - 1 : 0;

    if (fatBits == 32 && ClusterCount == 0)
    {
        Error = "a FAT32 volume without data clusters";
        return false;
    }

    // Only the entries of existing clusters are kept; FAT12 reads 16 bits at n x 3 / 2.
    uint64_t needed = fatBits == 12 ? ((uint64_t)MaxCluster * 3 / 2 + 2) : ((uint64_t)MaxCluster + 1) * (fatBits / 8);
    uint64_t copy = (uint64_t)FatSectors * 512;
    FatBytes = needed < copy ? needed : copy;
    // Round up to whole sectors so the copy is read in sectors.
    FatBytes = (FatBytes + 511) / 512 * 512;
    if (FatBytes > copy)
        FatBytes = copy;
    if (FatBytes > FAT_MAX_FAT_BYTES)
        FatBytes = FAT_MAX_FAT_BYTES;
    return true;
}

int64_t CFatLayout::ClusterSector(uint32_t cluster) const
{
    return ((int64_t)cluster - 2) * ClusterSectors + DataStart;
}

int64_t CFatLayout::ClusterOffset(uint32_t cluster) const
{
    return ((int64_t)cluster - 2) * (int64_t)ClusterSize + DataStart * 512;
}

CFatTable::CFatTable() : m_data(0), m_size(0), m_bits(0)
{
}

void CFatTable::Attach(const uint8_t* data, size_t size, int fatBits)
{
    m_data = data;
    m_size = data ? size : 0;
    m_bits = fatBits;
}

bool CFatTable::Get(uint32_t cluster, uint32_t* value) const
{
    *value = 0;
    if (!m_size)
        return false;
    uint64_t offset;
    switch (m_bits)
    {
    case 12:
        offset = (uint64_t)cluster * 3 / 2;
        if (offset + 2 > m_size)
            return false;
        {
            uint32_t v = Get16(m_data + (size_t)offset);
            *value = (cluster & 1) ? (v >> 4) : (v & 0x0FFF);
        }
        return true;
    case 16:
        offset = (uint64_t)cluster * 2;
        if (offset + 2 > m_size)
            return false;
        *value = Get16(m_data + (size_t)offset);
        return true;
    case 32:
        offset = (uint64_t)(cluster & 0x0FFFFFFF) * 4;
        if (offset + 4 > m_size)
            return false;
        *value = Get32(m_data + (size_t)offset) & 0x0FFFFFFF;
        return true;
    default:
        return false;
    }
}

bool CFatTable::IsEndMark(uint32_t value) const
{
    switch (m_bits)
    {
    case 12:
        return value >= 0xFF8 && value <= 0xFFF;
    case 16:
        return value >= 0xFFF8 && value <= 0xFFFF;
    default:
        return value >= 0x0FFFFFF8 && value <= 0x0FFFFFFF;
    }
}

bool CFatTable::IsBadMark(uint32_t value) const
{
    switch (m_bits)
    {
    case 12:
        return value == 0xFF7;
    case 16:
        return value == 0xFFF7;
    default:
        return value == 0x0FFFFFF7;
    }
}

int CFatTable::FollowChain(uint32_t first, uint32_t maxCluster, size_t maxLength, std::vector<uint32_t>& chain,
                           const volatile LONG* running) const
{
    chain.clear();
    if (first < 2 || first > maxCluster || maxLength == 0)
        return FAT_CORRUPT;
    chain.push_back(first);
    if (!m_size)
        return FAT_CORRUPT;

    // Every cluster already taken: a chain that comes back to one of them loops.
    std::set<uint32_t> seen;
    seen.insert(first);
    for (;;)
    {
        if (running && !*running)
            return FAT_STOPPED;
        if (chain.size() >= maxLength)
            return FAT_CORRUPT;
        uint32_t next;
        if (!Get(chain.back(), &next))
            return FAT_CORRUPT;
        if (IsEndMark(next))
            return FAT_OK;
        // Free (a deleted folder keeps only its first cluster), bad, or outside the volume.
        if (next < 2 || next > maxCluster || IsBadMark(next))
            return FAT_CORRUPT;
        if (!seen.insert(next).second)
            return FAT_CORRUPT;
        chain.push_back(next);
    }
}
