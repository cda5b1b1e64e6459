// FAT reader: a live file's bytes along its cluster chain, so that fragmented files come back whole.
#include "engine/fs/CFileSystem_FAT.h"

#include <string.h>

#include <algorithm>

#include "engine/found/CRangeList.h"
#include "engine/fs/CFoundItemReader.h"
#include "engine/device/CVolume.h"

namespace
{

const int64_t kSector = 512;

// The pieces of a file in a sorted list, found by their file offset.
bool ExtentBefore(int64_t offset, const CFatExtent& extent)
{
    return offset < extent.FileOffset;
}

} // namespace

bool CFileSystem_FAT::GetFileExtents(const CFoundItem* item, std::vector<CFatExtent>& extents) const
{
    extents.clear();
    if (!item || !LayoutValid || Table.IsEmpty() || Layout.ClusterSize == 0)
        return false;
    // Folders, volume nodes and scan finds are not files of this reader; a deleted file's FAT
    // entries are free or belong to a newer file, so its data is taken as one run (the item reader).
    if (item->Flags & (FIF_FOLDER | FIF_VOLUME | FIF_DELETED | FIF_SIZE_BY_NEXT | FIF_LOST_FOLDER))
        return false;
    if (item->Size <= 0 || item->Id < 2 || item->Id > (int64_t)Layout.MaxCluster)
        return false;
    uint32_t first = (uint32_t)item->Id;
    // The record must still be the entry this reader made: its start is its first cluster.
    if (item->StartOffset != Layout.ClusterOffset(first))
        return false;

    // Only the clusters the size needs: a longer chain holds nothing of the file, and the bound
    // keeps a looping or cross-linked FAT from making the list any longer.
    uint64_t needed64 = ((uint64_t)item->Size + Layout.ClusterSize - 1) / Layout.ClusterSize;
    if (needed64 > (uint64_t)Layout.ClusterCount)
        needed64 = Layout.ClusterCount;
    if (needed64 == 0)
        return false;
    size_t needed = (size_t)needed64;
    std::vector<uint32_t> chain;
    // The recovery runs after the analysis: the scan's running flag must not cut the chain.
    Table.FollowChain(first, Layout.MaxCluster, needed, chain, 0);
    if (chain.empty())
        return false;

    const int64_t clusterBytes = (int64_t)Layout.ClusterSize;
    for (size_t i = 0; i < chain.size(); i++)
    {
        int64_t disk = Layout.ClusterOffset(chain[i]);
        if (!extents.empty() && extents.back().DiskOffset + extents.back().Bytes == disk)
        {
            extents.back().Bytes += clusterBytes;
            continue;
        }
        CFatExtent extent = {(int64_t)i * clusterBytes, disk, clusterBytes};
        extents.push_back(extent);
    }
    // A chain that breaks off (a free, bad or looping entry, or an end mark before the size is
    // reached) is damage: the rest most likely follows the last sound cluster, as on an
    // unfragmented disk. Reads past the volume then fail and show as unreadable.
    if (chain.size() < needed)
        extents.back().Bytes += (int64_t)(needed - chain.size()) * clusterBytes;
    return true;
}

int CFileSystem_FAT::GetFragments(CFoundItem* item, CRangeList& ranges)
{
    std::vector<CFatExtent> extents;
    try
    {
        std::lock_guard<std::mutex> guard(m_readLock);
        if (!GetFileExtents(item, extents))
            return 0;
    }
    catch (...)
    {
        return 0;
    }
    int added = 0;
    for (size_t i = 0; i < extents.size(); i++)
        if (extents[i].Bytes > 0)
            added += ranges.Add(extents[i].DiskOffset, (extents[i].Bytes + kSector - 1) / kSector);
    return added;
}

// In reads of at most 1 MiB, each split down to the sectors that cannot be read. The pieces of a file in many
// pieces share the one budget and stop of the job's chunk (the thread's CReadScope), so a file in single clusters
// over a damaged area costs no more than one in one piece, and an Abort ends its chunk at once.
bool CFileSystem_FAT::ReadVolumeBytes(uint8_t* out, int64_t at, int64_t count, CUnreadableSectors* unreadable)
{
    const int64_t chunkBytes = (int64_t)FAT_READ_CHUNK_SECTORS * kSector;
    // The recovery reads after the analysis: the scan's running flag must not cut its reads.
    CSplitReadOptions split = {g_pfnFoundItemReadSectors, 0, false};
    CUnreadableSectors bad;
    std::vector<uint8_t> spare;
    bool whole = true;
    while (count > 0)
    {
        int64_t within = at % kSector;
        int64_t take = count < chunkBytes - within ? count : chunkBytes - within;
        int64_t sectors = (within + take + kSector - 1) / kSector;
        if (within == 0 && take % kSector == 0)
        {
            Volume->ReadSectorsSplit(out, at / kSector, sectors, &bad, &split);
        }
        else
        {
            // A piece that starts or ends inside a sector goes through whole sectors.
            spare.assign((size_t)(sectors * kSector), 0);
            Volume->ReadSectorsSplit(&spare[0], at / kSector, sectors, &bad, &split);
            memcpy(out, &spare[(size_t)within], (size_t)take);
        }
        if (!bad.IsEmpty())
        {
            whole = false;
            if (unreadable)
                unreadable->Add(bad);
        }
        out += take;
        at += take;
        count -= take;
    }
    return whole;
}

HRESULT CFileSystem_FAT::FileRead(CFoundItem* item, void* buffer, int64_t offset, uint32_t count,
                                  CUnreadableSectors* unreadable)
{
    if (!item || !buffer || offset < 0 || !Volume)
        return E_FAIL;
    try
    {
        std::lock_guard<std::mutex> guard(m_readLock);
        bool known = m_readKeyValid && m_readKeyId == item->Id && m_readKeyStart == item->StartOffset &&
                     m_readKeySize == item->Size && !(item->Flags & (FIF_DELETED | FIF_FOLDER | FIF_SIZE_BY_NEXT));
        if (!known)
        {
            m_readKeyValid = false;
            if (!GetFileExtents(item, m_readExtents))
                return E_FAIL;
            m_readKeyId = item->Id;
            m_readKeyStart = item->StartOffset;
            m_readKeySize = item->Size;
            m_readKeyValid = true;
        }
        // A file in one run from its first cluster is what the item reader reads anyway.
        if (m_readExtents.size() == 1)
            return E_FAIL;

        uint8_t* out = (uint8_t*)buffer;
        memset(out, 0, count);
        bool whole = true;
        int64_t position = offset;
        int64_t end = offset + (int64_t)count;
        std::vector<CFatExtent>::const_iterator it =
            std::upper_bound(m_readExtents.begin(), m_readExtents.end(), position, ExtentBefore);
        if (it != m_readExtents.begin())
            --it;
        for (; it != m_readExtents.end() && position < end; ++it)
        {
            int64_t extentEnd = it->FileOffset + it->Bytes;
            if (position >= extentEnd)
                continue;
            int64_t take = (end < extentEnd ? end : extentEnd) - position;
            int64_t disk = it->DiskOffset + (position - it->FileOffset);
            if (!ReadVolumeBytes(out + (position - offset), disk, take, unreadable))
                whole = false;
            position += take;
        }
        // Past the file's last cluster there is nothing of it: zeros, as for a read past its end.
        return whole ? S_OK : HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    }
    catch (...)
    {
        return E_FAIL;
    }
}
