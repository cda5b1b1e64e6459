// FAT reader: loading the FAT, the breadth-first folder walk, and directory clusters found by the sector scan.
#include "engine/fs/CFileSystem_FAT.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <new>

#include "engine/base/EngineHost.h"
#include "engine/found/CFoundItems.h"
#include "engine/base/CLanguages.h"
#include "engine/base/CLog.h"
#include "engine/base/StringIds.h"
#include "engine/device/CVolume.h"

namespace
{

void LogError(const wchar_t* text)
{
    if (g_pLog)
        g_pLog->AddError(text);
}

void LogErrorId(UINT id)
{
    LogError(GetLangString(id));
}

// Damage is the normal case on the disks this program reads; a broken volume must not flood the log.
const int kMaxDamageLines = 100;

// whatId names the damage (IDS_FAT_*).
void LogDamage(int* count, UINT whatId, uint32_t cluster)
{
    if (*count >= kMaxDamageLines)
        return;
    (*count)++;
    wchar_t text[400];
    _snwprintf(text, 399, GetLangString(IDS_LOG_FAT_DAMAGE), GetLangString(whatId), cluster);
    text[399] = 0;
    LogError(text);
}

// A cluster the scan took for a directory: its first entry must be valid, and its other slots
// entries or empty. File data whose first 32 bytes happen to pass the entry test fails the rest.
bool LooksLikeDirectory(const uint8_t* buffer, size_t size)
{
    if (size < FAT_DIR_ENTRY_SIZE || !CFatDirectory::IsValidEntry(buffer))
        return false;
    size_t slots = size / FAT_DIR_ENTRY_SIZE;
    size_t bad = 0;
    for (size_t i = 1; i < slots; i++)
    {
        const uint8_t* e = buffer + i * FAT_DIR_ENTRY_SIZE;
        if (CFatDirectory::IsValidEntry(e))
            continue;
        bool empty = true;
        for (int k = 0; k < FAT_DIR_ENTRY_SIZE && empty; k++)
            empty = e[k] == 0;
        if (!empty)
            bad++;
    }
    return bad * 8 <= slots;
}

} // namespace

CFileSystem_FAT::CFileSystem_FAT(CVolume* volume)
    : CFileSystem(volume), FatBytes(0), RootDirStart(0), RootCluster(0), RootEntries(0),
      DataStart(0), LayoutValid(false), ClusterBudget(0), m_currentDepth(0), m_depthLogged(false),
      m_damageLogged(0), m_delivered(0), m_unplacedEmpty(0), m_readKeyId(0), m_readKeyStart(0), m_readKeySize(0), m_readKeyValid(false)
{
    NameBuffer[0] = 0;
    if (volume && volume->FileSystem)
        TakeOver(volume->FileSystem);
}

CFileSystem_FAT::~CFileSystem_FAT()
{
}

bool CFileSystem_FAT::Running() const
{
    volatile LONG* running = HostScanRunning();
    return !running || *running != 0;
}

int64_t CFileSystem_FAT::RootId() const
{
    CFoundItems* store = Volume ? Volume->FoundItems : 0;
    if (store && store->Root)
        return store->Root->Id;
    return Layout.FatBits == 32 ? 2 : ITEM_ID_FILESYSTEM;
}

bool CFileSystem_FAT::SetLayout(const uint8_t* boot, size_t size, int64_t volumeSectors)
{
    std::lock_guard<std::mutex> guard(m_readLock);
    m_readKeyValid = false;
    LayoutValid = Layout.Parse(boot, size, CFatLayout::FatBitsForType(Type), volumeSectors);
    if (!LayoutValid)
        return false;
    // The narrow fields keep what fits; the layout holds the 64-bit values the walk uses.
    FatBytes = Layout.FatBytes > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)Layout.FatBytes;
    RootDirStart = Layout.RootDirStart > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)Layout.RootDirStart;
    DataStart = Layout.DataStart > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)Layout.DataStart;
    RootCluster = Layout.RootCluster;
    RootEntries = (int32_t)Layout.RootEntries;
    Table.Attach(0, 0, Layout.FatBits);
    return true;
}

bool CFileSystem_FAT::ReadSectorsChunked(uint8_t* buffer, int64_t first, int64_t count)
{
    // A failed read is split down to the sectors that cannot be read: those stay zeros, which no
    // entry passes, and every other entry of the folder is still found.
    CSplitReadOptions split = {0, HostScanRunning(), false};
    bool any = false;
    for (int64_t done = 0; done < count; done += FAT_READ_CHUNK_SECTORS)
    {
        if (!Running())
            break;
        int64_t n = count - done < FAT_READ_CHUNK_SECTORS ? count - done : FAT_READ_CHUNK_SECTORS;
        if (Volume->ReadSectorsSplit(buffer + done * 512, first + done, n, 0, &split) > 0)
            any = true;
    }
    return any;
}

bool CFileSystem_FAT::LoadFat()
{
    // A file being read along its chain waits until the new FAT is in place.
    std::lock_guard<std::mutex> guard(m_readLock);
    m_readKeyValid = false;
    Fat.clear();
    Table.Attach(0, 0, Layout.FatBits);
    try
    {
        Fat.assign((size_t)Layout.FatBytes, 0);
    }
    catch (const std::bad_alloc&)
    {
        // Without the FAT each folder is read from its first cluster only.
        LogErrorId(193);
        return false;
    }
    int64_t sectors = (int64_t)(Layout.FatBytes / 512);
    // The log gets only what neither copy could give.
    CSplitReadOptions split = {0, HostScanRunning(), true};
    CUnreadableSectors unreadable;
    CUnreadableSectors again;
    CUnreadableSectors lost;
    std::vector<uint8_t> spare;
    for (int64_t done = 0; done < sectors; done += FAT_READ_CHUNK_SECTORS)
    {
        if (!Running())
            return false;
        int64_t n = sectors - done < FAT_READ_CHUNK_SECTORS ? sectors - done : FAT_READ_CHUNK_SECTORS;
        uint8_t* part = &Fat[(size_t)(done * 512)];
        Volume->ReadSectorsSplit(part, Layout.FatStart + done, n, &unreadable, &split);
        if (unreadable.IsEmpty())
            continue;
        if (Layout.NumberOfFats < 2)
        {
            lost.Add(unreadable);
            continue;
        }
        // Each sector the first copy could not give is taken from the second one, where it reads.
        const int64_t shift = Layout.FatSectors;
        for (size_t r = 0; r < unreadable.Runs().size(); r++)
        {
            const CUnreadableRun& run = unreadable.Runs()[r];
            spare.assign((size_t)(run.Count * 512), 0);
            Volume->ReadSectorsSplit(&spare[0], run.First + shift, run.Count, &again, &split);
            for (int64_t k = 0; k < run.Count; k++)
            {
                if (again.Overlaps(run.First + shift + k, 1))
                    lost.Add(run.First + k, 1);
                else
                    memcpy(&Fat[(size_t)((run.First - Layout.FatStart + k) * 512)], &spare[(size_t)(k * 512)], 512);
            }
        }
    }
    for (size_t r = 0; r < lost.Runs().size(); r++)
        Volume->LogUnreadableRun(lost.Runs()[r].First, lost.Runs()[r].Count);
    if (Fat.empty())
        return false;
    Table.Attach(&Fat[0], Fat.size(), Layout.FatBits);
    return true;
}

void CFileSystem_FAT::QueueFolder(uint32_t cluster, uint32_t depth)
{
    // A folder that lies outside the volume produces its entry but is not walked.
    if (!Layout.IsDataCluster(cluster))
    {
        LogDamage(&m_damageLogged, IDS_FAT_FOLDER_OUTSIDE, cluster);
        return;
    }
    if (depth > FAT_MAX_DEPTH)
    {
        if (!m_depthLogged)
        {
            LogErrorId(IDS_LOG_FAT_TOO_DEEP);
            m_depthLogged = true;
        }
        return;
    }
    if (!m_queued.insert(cluster).second)
        return;
    FolderQueue.push_back(cluster);
    m_folderDepth.push_back(depth);
}

int CFileSystem_FAT::ReadFolder(uint32_t cluster, std::vector<uint8_t>& buffer, std::vector<uint32_t>* chainOut)
{
    buffer.clear();
    if (chainOut)
        chainOut->clear();
    if (!LayoutValid || !Layout.IsDataCluster(cluster))
        return FAT_CORRUPT;
    size_t maxLength = FAT_MAX_DIRECTORY_BYTES / Layout.ClusterSize;
    if (maxLength == 0)
        maxLength = 1;
    std::vector<uint32_t> chain;
    int rc = Table.FollowChain(cluster, Layout.MaxCluster, maxLength, chain, HostScanRunning());
    if (rc == FAT_STOPPED)
        return rc;
    if (chain.empty())
        return FAT_CORRUPT;
    if (rc == FAT_CORRUPT && !Table.IsEmpty())
    {
        // A deleted folder keeps its first cluster only: its free FAT entry is no damage.
        uint32_t next = 0;
        bool endsFree = chain.size() == 1 && Table.Get(cluster, &next) && next == 0;
        if (!endsFree)
            LogDamage(&m_damageLogged, IDS_FAT_BROKEN_CHAIN, cluster);
    }
    // Folders whose chains share clusters could make the walk read the volume many times over.
    if (ClusterBudget < (int64_t)chain.size())
    {
        LogDamage(&m_damageLogged, IDS_FAT_SHARED_CHAIN, cluster);
        if (ClusterBudget <= 0)
            return FAT_CORRUPT;
        chain.resize((size_t)ClusterBudget);
        rc = FAT_CORRUPT;
    }
    ClusterBudget -= (int64_t)chain.size();
    if (chainOut)
        *chainOut = chain;
    for (size_t i = 1; i < chain.size(); i++)
        m_chainOwner.insert(std::make_pair(chain[i], cluster));

    buffer.assign(chain.size() * (size_t)Layout.ClusterSize, 0);
    // Neighbouring clusters are read together.
    size_t i = 0;
    while (i < chain.size())
    {
        if (!Running())
            return FAT_STOPPED;
        size_t j = i + 1;
        while (j < chain.size() && chain[j] == chain[j - 1] + 1 &&
               (int64_t)(j - i) * Layout.ClusterSectors < FAT_READ_CHUNK_SECTORS)
            j++;
        ReadSectorsChunked(&buffer[i * (size_t)Layout.ClusterSize], Layout.ClusterSector(chain[i]),
                           (int64_t)(j - i) * Layout.ClusterSectors);
        i = j;
    }
    return rc;
}

void CFileSystem_FAT::WalkRoot()
{
    m_currentDepth = 0;
    if (Layout.FatBits == 32)
    {
        m_queued.insert(Layout.RootCluster);
        std::vector<uint8_t> buffer;
        std::vector<uint32_t> chain;
        if (!Layout.IsDataCluster(Layout.RootCluster))
            LogDamage(&m_damageLogged, IDS_FAT_ROOT_OUTSIDE, Layout.RootCluster);
        CFatDirectoryPlace place = { -1, &chain };
        if (ReadFolder(Layout.RootCluster, buffer, &chain) != FAT_STOPPED && !buffer.empty())
            ParseDirectory(&buffer[0], buffer.size(), (int64_t)Layout.RootCluster, false, &place);
        return;
    }
    int64_t sectors = Layout.RootDirSectors;
    if (sectors <= 0)
        return;
    if (sectors > FAT_MAX_DIRECTORY_BYTES / 512)
        sectors = FAT_MAX_DIRECTORY_BYTES / 512;
    std::vector<uint8_t> buffer((size_t)(sectors * 512), 0);
    if (!ReadSectorsChunked(&buffer[0], Layout.RootDirStart, sectors))
    {
        LogErrorId(194);
        return;
    }
    CFatDirectoryPlace place = { Layout.RootDirStart * 512, 0 };
    ParseDirectory(&buffer[0], buffer.size(), RootId(), false, &place);
}

bool CFileSystem_FAT::PrepareWalk()
{
    if (CFatLayout::FatBitsForType(Type) == 0)
        return false;
    uint8_t boot[512];
    // A volume whose first sector is gone reads its boot sector from the backup copy.
    if (Volume->ReadSectors(boot, Volume->BootCopySector > 0 ? Volume->BootCopySector : 0, 1) != 512)
        memcpy(boot, Volume->BootSector, sizeof(boot));
    int64_t volumeSectors = Volume->Size > 0 ? Volume->Size / 512 : Volume->TotalSectors;
    if (!SetLayout(boot, sizeof(boot), volumeSectors))
    {
        wchar_t text[160];
        _snwprintf(text, 159, L"FAT boot sector refused: %hs", Layout.Error ? Layout.Error : "");
        text[159] = 0;
        LogError(text);
        return false;
    }
    Volume->BytesPerSector = Layout.BytesPerSector;
    Volume->SectorsPerCluster = Layout.SectorsPerCluster;
    Volume->ClusterSize = Layout.ClusterSize;
    LoadFat();
    return true;
}

int CFileSystem_FAT::Load()
{
    m_delivered = 0;
    try
    {
        if (!Volume || !Volume->OpenDrive())
            return 0;
        bool ready = PrepareWalk();
        // The volume holds its one file-system object. This reader takes the place only now, with
        // its layout and FAT in hand (or known to be missing): until then the object it replaces
        // goes on serving reads as it should (a fragmented file read along its chain, not as one
        // run), and it goes once no reader holds it any more.
        if (Volume->FileSystem != this)
            Volume->SetFileSystem(this);
        if (!ready)
            return 0;

        FolderQueue.clear();
        m_folderDepth.clear();
        m_queued.clear();
        m_chainOwner.clear();
        m_depthLogged = false;
        m_damageLogged = 0;
        // Each folder cluster read about twice at most: enough for every sound volume.
        ClusterBudget = 2 * (int64_t)Layout.ClusterCount + 4096;

        WalkRoot();
        for (size_t i = 0; i < FolderQueue.size(); i++)
        {
            if (!Running() || Volume->Status == VOL_STATUS_QUERYING)
                break;
            m_currentDepth = m_folderDepth[i];
            // Progress runs in clusters: where on the volume the walk is.
            Volume->ProgressPosition(FolderQueue[i]);
            std::vector<uint8_t> buffer;
            std::vector<uint32_t> chain;
            if (ReadFolder(FolderQueue[i], buffer, &chain) == FAT_STOPPED)
                break;
            CFatDirectoryPlace place = { -1, &chain };
            if (!buffer.empty())
                ParseDirectory(&buffer[0], buffer.size(), (int64_t)FolderQueue[i], false, &place);
        }
    }
    catch (...)
    {
        LogError(L"CFileSystem_FAT::Load except");
    }
    return m_delivered;
}

void CFileSystem_FAT::Deliver(CFoundItem& record, bool fromScan)
{
    if (!(fromScan && MergeWithStored(record)))
    {
        if (EntryHook)
            EntryHook(&record);
        else if (Volume)
            Volume->OnFileSystemItem(&record);
        m_delivered++;
    }
    // The store takes the name it keeps; one left here is this reader's to release.
    if ((record.Flags & FIF_NAME_ALLOCATED) && record.Name)
        record.ReleaseName();
}

bool CFileSystem_FAT::MergeWithStored(CFoundItem& record)
{
    CFoundItems* store = Volume ? Volume->FoundItems : 0;
    if (!store)
        return false;
    CFoundItemsLock lock(store);
    int cookie = -1;
    // The same first cluster, size, kind, write time and name: the walk already has this entry.
    for (CFoundItem* item = store->FindById(record.Id, &cookie); item; item = store->FindById(record.Id, &cookie))
    {
        if (item->Size != record.Size || (item->Flags & (FIF_DELETED | FIF_FOLDER)) != (record.Flags & (FIF_DELETED | FIF_FOLDER)))
            continue;
        if (item->LastWriteTime.dwLowDateTime != record.LastWriteTime.dwLowDateTime ||
            item->LastWriteTime.dwHighDateTime != record.LastWriteTime.dwHighDateTime)
            continue;
        if (item->Flags & FIF_VOLUME)
            continue;
        // A cluster read alone may lack the long-name pieces that lie before it, so the name can
        // differ; a first cluster with the same creation time (to the hundredth) is the same entry.
        bool sameName = item->Name && record.Name && wcscmp(item->Name, record.Name) == 0;
        bool sameCreation = record.Id > 0 && item->CreationTime.dwLowDateTime == record.CreationTime.dwLowDateTime &&
                            item->CreationTime.dwHighDateTime == record.CreationTime.dwHighDateTime;
        if (!sameName && !sameCreation)
            continue;
        item->Flags |= FIF_SCAN_FOUND;
        return true;
    }
    return false;
}

int64_t CFileSystem_FAT::ParentForScannedCluster(const uint8_t* buffer, int64_t sector)
{
    // A folder's first cluster starts with "." holding the folder's own cluster.
    if (CFatDirectory::IsDotEntry(buffer) && buffer[1] == ' ')
    {
        uint32_t self = CFatDirectory::FirstCluster(buffer, Layout.FatBits);
        if (Layout.IsDataCluster(self))
            return self;
    }
    if (Layout.FatBits != 32 && sector >= Layout.RootDirStart && sector < Layout.DataStart)
        return RootId();
    if (sector >= Layout.DataStart && (sector - Layout.DataStart) % Layout.ClusterSectors == 0)
    {
        int64_t c = (sector - Layout.DataStart) / Layout.ClusterSectors + 2;
        if (Layout.IsDataCluster((uint64_t)c))
        {
            uint32_t cluster = (uint32_t)c;
            if (Layout.FatBits == 32 && cluster == Layout.RootCluster)
                return cluster;
            std::map<uint32_t, uint32_t>::const_iterator owner = m_chainOwner.find(cluster);
            if (owner != m_chainOwner.end())
                return owner->second;
            if (m_queued.count(cluster))
                return cluster;
        }
    }
    return RootId();
}

void CFileSystem_FAT::ParseAtOffset(int64_t offset)
{
    try
    {
        if (!Volume || offset < 0)
            return;
        if (!LayoutValid)
        {
            // A scan without a walk before it takes the layout from the volume's boot sector.
            int64_t volumeSectors = Volume->Size > 0 ? Volume->Size / 512 : Volume->TotalSectors;
            if (!SetLayout(Volume->BootSector, sizeof(Volume->BootSector), volumeSectors))
                return;
        }
        int64_t sector = offset / 512;
        int64_t clusterSectors = Layout.ClusterSectors;
        std::vector<uint8_t> buffer((size_t)Layout.ClusterSize, 0);
        for (int round = 0; round < FAT_SCAN_CLUSTERS; round++)
        {
            if (!Running())
                break;
            if (Volume->TotalSectors > 0 && sector >= Volume->TotalSectors)
                break;
            // Unreadable sectors read as zeros, which no entry passes; the rest of the cluster counts.
            CSplitReadOptions split = {0, HostScanRunning(), false};
            Volume->ReadSectorsSplit(&buffer[0], sector, clusterSectors, 0, &split);
            CFatDirectoryPlace place = { sector * 512, 0 };
            if (LooksLikeDirectory(&buffer[0], buffer.size()))
                ParseDirectory(&buffer[0], buffer.size(), ParentForScannedCluster(&buffer[0], sector), true, &place);
            sector += clusterSectors;
        }
    }
    catch (...)
    {
        LogError(L"CFileSystem_FAT::ParseAtOffset except");
    }
}
