// NTFS reader: boot fields, MFT load with the mirror as fallback, the record walk and records found by the scan.
#include "engine/fs/CFileSystem_NTFS.h"

#include <string.h>
#include <wchar.h>

#include "engine/base/EngineHost.h"
#include "engine/base/ByteReader.h"
#include "engine/found/CFoundItem.h"
#include "engine/found/CFoundItems.h"
#include "engine/found/CRangeList.h"
#include "engine/base/CLanguages.h"
#include "engine/base/CLog.h"
#include "engine/base/StringIds.h"
#include "engine/device/CVolume.h"

// Log texts of the walk.
#define TEXT_ANALYZING_MFT 178
#define TEXT_BITMAP_START 277
#define TEXT_BITMAP_DONE 278

// The record of the root folder; the store's root stands for it.
#define NTFS_ROOT_RECORD 5
// The record of the cluster bitmap.
#define NTFS_BITMAP_RECORD 6

// Rounds of ParseAtOffset: a scan hit is followed by up to this many records.
#define PARSE_AT_OFFSET_RECORDS 10
// The largest cluster NTFS knows.
#define NTFS_CLUSTER_MAX (2 * 1024 * 1024)
// Damaged records named one by one in the log; the rest only count towards the walk's totals.
#define NTFS_DAMAGE_LINES 20

static void LogError(const wchar_t* text)
{
    if (g_pLog)
        g_pLog->AddError(text);
}

static void LogText(UINT id)
{
    if (g_pLog)
        g_pLog->AddById(id);
}

// True when the record's attribute headers lead up to its end marker: a header whose length
// leaves the record cuts off every attribute after it.
static bool AttributesReachTheirEnd(const CMftRecord& record)
{
    uint32_t cursor = 0;
    MftAttribute attr;
    // Each call moves the cursor on by a whole attribute, so this ends within the record.
    while (record.NextAttribute(cursor, attr))
    {
    }
    size_t size = record.Buffer.size();
    // With no sound attribute at all the list is looked at from its start (the header's word at 0x14).
    size_t at = cursor ? cursor : (size >= 0x16 ? Get16(&record.Buffer[0x14]) : size);
    return at + 4 <= size && Get32(&record.Buffer[at]) == NTFS_ATTR_END;
}

// The analysis's stop flag while this thread walks a file system (null otherwise). The walk's reads hear it, so a
// stop inside a scratch of slow reads is heard within a read; the reads of a recovery or a viewer, on other threads
// and long after the walk, are never cut by it (a job's own chunk scope stops those).
static thread_local volatile LONG* t_walkKeepGoing = 0;

namespace
{
class CWalkStop
{
public:
    explicit CWalkStop(volatile LONG* keepGoing) : m_saved(t_walkKeepGoing) { t_walkKeepGoing = keepGoing; }
    ~CWalkStop() { t_walkKeepGoing = m_saved; }

private:
    volatile LONG* m_saved;
};
} // namespace

static bool IsPowerOfTwo(uint64_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

// --- boot sector ---------------------------------------------------------------------------------

uint32_t NtfsBootInfo::RecordSizeFromByte(uint8_t value, uint32_t clusterSize)
{
    // The byte is signed: 0xF6 is -10, a record of 2^10 bytes; a positive value counts clusters.
    int n = (int8_t)value;
    int64_t size = 0;
    if (n < 0)
    {
        if (-n < 9 || -n > 12)
            return 0;
        size = (int64_t)1 << -n;
    }
    else
        size = (int64_t)n * clusterSize;
    return CMftRecord::IsValidRecordSize(size) ? (uint32_t)size : 0;
}

bool NtfsBootInfo::Parse(const uint8_t* boot, size_t size)
{
    memset(this, 0, sizeof(*this));
    MftLcn = -1;
    MftMirrLcn = -1;
    if (!boot || size < 512 || memcmp(boot + 3, "NTFS    ", 8) != 0)
        return false;
    uint32_t bps = Get16(boot + 0x0B);
    if (!IsPowerOfTwo(bps) || bps < 512 || bps > 4096)
        return false;
    uint8_t spcByte = boot[0x0D];
    uint64_t spc = 0;
    if (spcByte == 0)
        return false;
    if (spcByte <= 0x80)
        spc = spcByte;
    else if (256 - spcByte <= 12)
        spc = (uint64_t)1 << (256 - spcByte);   // large clusters: 2^(256 - n) sectors
    else
        return false;
    if (!IsPowerOfTwo(spc) || spc * bps > NTFS_CLUSTER_MAX)
        return false;
    uint64_t total = Get64(boot + 0x28);
    // More than 2^48 bytes is no volume this program can meet; it also keeps products in range.
    if (total == 0 || total > ((uint64_t)1 << 48) / bps)
        return false;
    int64_t clusters = (int64_t)(total / spc);
    if (clusters == 0)
        return false;
    BytesPerSector = bps;
    SectorsPerCluster = (uint32_t)spc;
    ClusterSize = (uint32_t)(spc * bps);
    TotalSectors = (int64_t)total;
    // Cluster 0 holds the boot sector, so neither table can start there.
    int64_t mft = (int64_t)Get64(boot + 0x30);
    int64_t mirror = (int64_t)Get64(boot + 0x38);
    MftLcn = (mft > 0 && mft < clusters) ? mft : -1;
    MftMirrLcn = (mirror > 0 && mirror < clusters) ? mirror : -1;
    if (MftLcn < 0 && MftMirrLcn < 0)
        return false;
    RecordSize = RecordSizeFromByte(boot[0x40], ClusterSize);
    SerialNumber = Get64(boot + 0x48);
    return true;
}

// --- construction --------------------------------------------------------------------------------

CFileSystem_NTFS::CFileSystem_NTFS(CVolume* volume)
    : CFileSystem(volume), MftLcn(-1), MftMirrLcn(-1), RecordSize(1024), RecordCount(0),
      Mft(0), WalkRecord(0), ClusterSize(0), VolumeClusters(0), VolumeBytes(0), UsedMirror(false), RecordSizeFromBoot(false),
      WalkedRecords(0), DamagedRecords(0), UnreadableRecords(0), Handed(0), m_fileReadRecord(0), m_fileReadKey(-1), m_fileReadStart(-1)
{
    if (volume && volume->FileSystem)
        TakeOver(volume->FileSystem);
    uint32_t cluster = volume ? volume->ClusterSize : 512;
    if (cluster == 0 || cluster > NTFS_CLUSTER_MAX)
        cluster = 512;
    ClusterBuffer.assign(2 * (size_t)cluster, 0);
    WalkRecord = new CMftRecord(this, RecordSize);
}

CFileSystem_NTFS::~CFileSystem_NTFS()
{
    delete Mft;
    delete WalkRecord;
    delete m_fileReadRecord;
}

// --- reading -------------------------------------------------------------------------------------

bool CFileSystem_NTFS::ReadVolumeSectors(int64_t sector, uint32_t count, uint8_t* buffer,
                                         CUnreadableSectors* unreadable)
{
    if (!Volume || sector < 0 || count == 0)
        return false;
    // The file reads of a recovery come after the analysis: no running flag may cut them. The job's chunk
    // (the thread's CReadScope) gives them its budget and its stop, whatever piece of a record or a run they read.
    // The walk's own reads hear the analysis's stop.
    CUnreadableSectors bad;
    CSplitReadOptions walk = {0, t_walkKeepGoing, false};
    uint32_t got = Volume->ReadSectorsSplit(buffer, sector, count, &bad, t_walkKeepGoing ? &walk : 0);
    if (unreadable)
        unreadable->Add(bad);
    return got == count * (uint32_t)VOL_SECTOR_SIZE;
}

bool CFileSystem_NTFS::KeepRunning()
{
    volatile LONG* running = HostScanRunning();
    return !running || *running != 0;
}

void CFileSystem_NTFS::HandEntry(CFoundItem* item)
{
    if (Volume)
        Volume->OnFileSystemItem(item);
}

bool CFileSystem_NTFS::ReadBytes(int64_t offset, uint32_t count, uint8_t* buffer, CUnreadableSectors* unreadable)
{
    if (offset < 0 || !buffer)
        return false;
    if (count == 0)
        return true;
    if (offset % VOL_SECTOR_SIZE == 0 && count % VOL_SECTOR_SIZE == 0)
    {
        // Aligned: straight into the caller's buffer, in chunks the volume accepts.
        bool whole = true;
        uint32_t done = 0;
        while (done < count)
        {
            uint32_t n = count - done;
            if (n > (uint32_t)READ_CHUNK_BYTES)
                n = (uint32_t)READ_CHUNK_BYTES;
            if (!ReadVolumeSectors((offset + done) / VOL_SECTOR_SIZE, n / VOL_SECTOR_SIZE, buffer + done, unreadable))
            {
                if (!unreadable)
                    return false;
                whole = false;
            }
            done += n;
        }
        return whole;
    }
    int64_t first = offset / VOL_SECTOR_SIZE;
    int64_t last = (offset + count - 1) / VOL_SECTOR_SIZE;
    int64_t sectors = last - first + 1;
    if (sectors * VOL_SECTOR_SIZE > 2 * READ_CHUNK_BYTES + VOL_SECTOR_SIZE)
        return false;
    std::vector<uint8_t> temp((size_t)(sectors * VOL_SECTOR_SIZE));
    bool whole = ReadVolumeSectors(first, (uint32_t)sectors, &temp[0], unreadable);
    if (!whole && !unreadable)
        return false;
    memcpy(buffer, &temp[(size_t)(offset % VOL_SECTOR_SIZE)], count);
    return whole;
}

bool CFileSystem_NTFS::ReadRecord(int64_t number, uint8_t* buffer, CUnreadableSectors* unreadable)
{
    if (!Mft || number < 0 || !buffer)
        return false;
    int64_t limit = RecordCount > 0 ? RecordCount : Mft->DataSize / RecordSize;
    if (number >= limit)
        return false;
    if (Mft->ReadData(number * RecordSize, RecordSize, buffer, unreadable) != (int64_t)RecordSize ||
        (unreadable && !unreadable->IsEmpty()))
        return false;
    return Get32(buffer + 0x2C) == (uint32_t)number || CMftRecord::HasMagic(buffer, RecordSize);
}

int64_t CFileSystem_NTFS::RecordOffset(int64_t number) const
{
    if (number < 0 || number > MAX_RECORDS)
        return -1;
    return MftByteOffset(number * RecordSize);
}

int64_t CFileSystem_NTFS::MftByteOffset(int64_t byte) const
{
    if (!Mft || ClusterSize == 0 || byte < 0)
        return -1;
    int64_t lcn = 0, left = 0;
    bool sparse = false;
    if (!Mft->MapVcn(byte / ClusterSize, lcn, left, sparse) || sparse)
        return -1;
    return lcn * ClusterSize + byte % ClusterSize;
}

bool CFileSystem_NTFS::IsRecordUnreadable(int64_t number, const CUnreadableSectors& unreadable) const
{
    if (unreadable.IsEmpty())
        return false;
    // The record's sectors one by one: a record can straddle two runs of the MFT.
    for (uint32_t piece = 0; piece < RecordSize; piece += VOL_SECTOR_SIZE)
    {
        int64_t at = MftByteOffset(number * RecordSize + piece);
        if (at < 0 || unreadable.Overlaps(at / VOL_SECTOR_SIZE, 1))
            return true;
    }
    return false;
}

int64_t CFileSystem_NTFS::ClusterLimit() const
{
    if (VolumeClusters > 0)
        return VolumeClusters;
    return ClusterSize ? INT64_MAX / ClusterSize : 0;
}

// --- geometry and the MFT ------------------------------------------------------------------------

bool CFileSystem_NTFS::SetGeometry(const uint8_t* boot, size_t size)
{
    NtfsBootInfo info;
    if (!info.Parse(boot, size))
        return false;
    ClusterSize = info.ClusterSize;
    VolumeBytes = info.TotalSectors * info.BytesPerSector;
    VolumeClusters = VolumeBytes / ClusterSize;
    MftLcn = info.MftLcn;
    MftMirrLcn = info.MftMirrLcn;
    RecordSizeFromBoot = info.RecordSize != 0;
    if (RecordSizeFromBoot)
        RecordSize = info.RecordSize;
    if (Volume)
    {
        Volume->SerialNumber = (uint32_t)info.SerialNumber;
        Volume->SerialNumberHigh = (uint32_t)(info.SerialNumber >> 32);
    }
    return true;
}

bool CFileSystem_NTFS::LoadMft()
{
    delete Mft;
    Mft = 0;
    RecordCount = 0;
    UsedMirror = false;
    const int64_t candidates[2] = { MftLcn, MftMirrLcn };
    std::vector<uint8_t> bytes(MFT_RECORD_SIZE_MAX);
    for (int c = 0; c < 2; c++)
    {
        int64_t lcn = candidates[c];
        if (lcn < 0 || ClusterSize == 0)
            continue;
        int64_t offset = lcn * ClusterSize;
        if (!ReadBytes(offset, RecordSize, &bytes[0]) || !CMftRecord::HasMagic(&bytes[0], RecordSize))
            continue;
        if (!RecordSizeFromBoot)
        {
            // Without a usable size in the boot sector, record 0 tells its own allocated size.
            uint32_t own = Get32(&bytes[0] + 0x1C);
            if (own != RecordSize && CMftRecord::IsValidRecordSize(own))
            {
                if (!ReadBytes(offset, own, &bytes[0]))
                    continue;
                RecordSize = own;
            }
        }
        CMftRecord* record = new CMftRecord(this, RecordSize);
        // Record 0 describes the MFT itself: without sound runs for it there is nothing to walk.
        if (!record->Load(&bytes[0], RecordSize) || !record->HasData || !record->NonResident ||
            record->Runs.empty() || record->Runs[0].StartVcn != 0 || record->Runs[0].Sparse)
        {
            delete record;
            continue;
        }
        Mft = record;
        UsedMirror = c == 1;
        break;
    }
    if (!Mft)
        return false;
    if (Mft->HasAttributeList)
        Mft->MergeAttributeList();

    // The count the record claims, bounded by what its runs map and by the volume.
    int64_t count = Mft->DataSize / RecordSize;
    int64_t mappedClusters = Mft->Runs.back().LastVcn + 1;
    if (mappedClusters < INT64_MAX / ClusterSize)
    {
        int64_t mapped = mappedClusters * ClusterSize / RecordSize;
        if (count > mapped)
            count = mapped;
    }
    if (VolumeBytes > 0 && count > VolumeBytes / RecordSize)
        count = VolumeBytes / RecordSize;
    if (count > MAX_RECORDS)
        count = MAX_RECORDS;
    RecordCount = count < 0 ? 0 : count;
    return RecordCount > 0;
}

UINT CFileSystem_NTFS::DescribeMftCopy(int64_t lcn)
{
    if (lcn < 0 || ClusterSize == 0)
        return IDS_MFT_COPY_OUTSIDE;
    std::vector<uint8_t> bytes(RecordSize);
    if (!ReadBytes(lcn * ClusterSize, RecordSize, &bytes[0]))
        return IDS_MFT_COPY_UNREADABLE;
    if (!CMftRecord::HasMagic(&bytes[0], RecordSize))
        return IDS_MFT_COPY_NO_RECORD;
    return IDS_MFT_COPY_NO_RUNS;
}

void CFileSystem_NTFS::NoteBadRecord(int64_t number, bool unreadable)
{
    int64_t& count = unreadable ? UnreadableRecords : DamagedRecords;
    count++;
    if (DamagedRecords + UnreadableRecords > NTFS_DAMAGE_LINES)
        return;
    wchar_t text[300];
    _snwprintf(text, 299, GetLangString(unreadable ? IDS_LOG_MFT_RECORD_UNREADABLE : IDS_LOG_MFT_RECORD_DAMAGED), number,
               RecordOffset(number));
    text[299] = 0;
    LogError(text);
}

void CFileSystem_NTFS::LogWalkDamage()
{
    if (DamagedRecords == 0 && UnreadableRecords == 0)
        return;
    wchar_t text[300];
    _snwprintf(text, 299, GetLangString(IDS_LOG_MFT_DAMAGE_SUMMARY), DamagedRecords, UnreadableRecords);
    text[299] = 0;
    LogError(text);
}

int CFileSystem_NTFS::Load()
{
    Handed = 0;
    WalkedRecords = 0;
    DamagedRecords = 0;
    UnreadableRecords = 0;
    if (!Volume)
        return 0;
    delete WalkRecord;
    WalkRecord = 0;
    // Only a walk that the analysis runs (its flag up as it begins) is stopped by it.
    volatile LONG* running = HostScanRunning();
    CWalkStop stop(running && *running ? running : 0);
    Volume->OpenDrive();
    Volume->Analyse_Boot();

    bool geometry = false;
    bool mft = false;
    {
        // The item reader may read files through this object on another thread (a second walk
        // of it): the geometry and the MFT it reads them with change only under its lock.
        std::lock_guard<std::mutex> guard(m_fileReadLock);
        m_fileReadKey = -1;
        geometry = SetGeometry(Volume->BootSector, sizeof(Volume->BootSector));
        if (!geometry)
        {
            // NTFS keeps a copy of its boot sector in the volume's last sector.
            std::vector<uint8_t> backup(4096);
            int64_t sectors = Volume->Size / VOL_SECTOR_SIZE;
            const int64_t tries[2] = { sectors - 1, (sectors / 8) * 8 - 8 };
            for (int t = 0; t < 2 && !geometry; t++)
                if (tries[t] > 0 && ReadVolumeSectors(tries[t], 1, &backup[0]))
                    geometry = SetGeometry(&backup[0], VOL_SECTOR_SIZE);
        }
        mft = geometry && LoadMft();
    }
    // The reader takes the place of the object it was made from (type, name and flags were taken
    // over when it was made) only now, with its MFT in hand or known to be missing: until then the
    // object it replaces goes on reading files through its own MFT, and it goes once no reader
    // holds it any more. A reader without an MFT still takes the place, for the scan's records.
    if (Volume->FileSystem != this)
        Volume->SetFileSystem(this);
    WalkRecord = new CMftRecord(this, RecordSize);
    if (!geometry)
    {
        wchar_t text[600];
        _snwprintf(text, 599, GetLangString(IDS_LOG_NTFS_BOOT_UNUSABLE), Volume->GetDisplayName());
        text[599] = 0;
        LogError(text);
        return 0;
    }
    if (!mft)
    {
        wchar_t text[1000];
        _snwprintf(text, 999, GetLangString(IDS_LOG_MFT_LOAD_FAILED), MftLcn, GetLangString(DescribeMftCopy(MftLcn)),
                   MftMirrLcn, GetLangString(DescribeMftCopy(MftMirrLcn)));
        text[999] = 0;
        LogError(text);
        return 0;
    }
    if (WalkRecord->RecordSize() != RecordSize)
    {
        delete WalkRecord;
        WalkRecord = new CMftRecord(this, RecordSize);
    }

    // The cluster bitmap is not used further; its record is only checked so the log tells
    // the same story it always has.
    LogText(TEXT_BITMAP_START);
    std::vector<uint8_t> bitmap(RecordSize);
    if (ReadRecord(NTFS_BITMAP_RECORD, &bitmap[0]) && CMftRecord::HasMagic(&bitmap[0], RecordSize))
        LogText(TEXT_BITMAP_DONE);

    if (g_pLog)
        g_pLog->Add(GetLangString(TEXT_ANALYZING_MFT));
    Volume->ProgressEnd(RecordCount - 1);
    WalkRecords();
    LogWalkDamage();
    return Handed;
}

// --- the walk ------------------------------------------------------------------------------------

bool CFileSystem_NTFS::MakeItem(CMftRecord* record, int64_t id, int64_t volumeOffset, bool standAlone,
                                CFoundItem* item)
{
    if (!record->IsValid())
        return false;
    // An extension record holds attributes of its base record, which lists them itself.
    if (record->BaseReference != 0)
        return false;
    item->Id = id;
    if (!(record->RecordFlags & MFT_RECORD_IN_USE))
        item->Flags |= FIF_DELETED;
    if (record->RecordFlags & MFT_RECORD_DIRECTORY)
        item->Flags |= FIF_FOLDER;
    else if (standAlone)
        item->Flags |= FIF_FILE;
    if (record->HasAttributeList)
        record->MergeAttributeList();
    if (!record->FillItem(item))
        return false;
    item->StartOffset = 0;
    if (record->HasData && record->NonResident)
    {
        if (!record->Runs.empty() && !record->Runs[0].Sparse)
            item->StartOffset = record->Runs[0].Lcn * ClusterSize;
    }
    else if (record->HasData && volumeOffset >= 0)
    {
        // Resident data lives inside the record: point at the record, and FileRead gives the value.
        item->StartOffset = volumeOffset;
    }
    return item->Id != NTFS_ROOT_RECORD && item->ParentId != 0;
}

void CFileSystem_NTFS::AddTo(CFoundItem* item)
{
    HandEntry(item);
    // The store took the name (or freed it); anything left is still ours.
    item->ReleaseName();
    Handed++;
}

void CFileSystem_NTFS::WalkRecords()
{
    const uint32_t rs = RecordSize;
    int64_t perChunk = READ_CHUNK_BYTES / rs;
    std::vector<uint8_t> chunk((size_t)(perChunk * rs));
    std::vector<uint8_t> single(rs);
    CUnreadableSectors unreadable;
    CFoundItem item;
    memset(&item, 0, sizeof(item));

    for (int64_t first = 0; first < RecordCount; first += perChunk)
    {
        int64_t k = RecordCount - first < perChunk ? RecordCount - first : perChunk;
        // Every readable record of the chunk comes in one go; a record with a sector the disk
        // would not give is skipped, its neighbours are not.
        unreadable.Clear();
        int64_t got = Mft->ReadData(first * rs, k * rs, &chunk[0], &unreadable);
        int64_t whole = got > 0 ? got / rs : 0;
        for (int64_t j = 0; j < k; j++)
        {
            int64_t i = first + j;
            item.Reset();
            const uint8_t* bytes = 0;
            if (j < whole)
            {
                // A record with a sector the disk would not give is left out and told; the
                // zeros in its place are not a record.
                if (IsRecordUnreadable(i, unreadable))
                    NoteBadRecord(i, true);
                else
                    bytes = &chunk[(size_t)(j * rs)];
            }
            else if (Mft->ReadData(i * rs, rs, &single[0]) == (int64_t)rs)
            {
                bytes = &single[0];
            }
            else
            {
                NoteBadRecord(i, true);
            }
            // A record chkdsk marked bad, or one whose header or attributes do not parse, is damage;
            // a record without either mark was never used.
            if (bytes && !CMftRecord::HasMagic(bytes, rs))
            {
                if (memcmp(bytes, "BAAD", 4) == 0)
                    NoteBadRecord(i, false);
                bytes = 0;
            }
            bool add = false;
            if (bytes)
            {
                if (WalkRecord->Load(bytes, rs))
                {
                    // What a record with a broken attribute still says is kept, and the damage told.
                    if (!AttributesReachTheirEnd(*WalkRecord))
                        NoteBadRecord(i, false);
                    add = MakeItem(WalkRecord, i, RecordOffset(i), false, &item);
                }
                else
                {
                    NoteBadRecord(i, false);
                }
            }
            Volume->ProgressPosition(i);
            if (!KeepRunning())
            {
                item.ReleaseName();
                WalkedRecords = i;
                return;
            }
            if (add)
                AddTo(&item);
            else
                item.ReleaseName();
        }
        WalkedRecords = first + k;
    }
}

// --- records found by the scan -------------------------------------------------------------------

void CFileSystem_NTFS::MarkFoundAgain(int64_t id)
{
    CFoundItems* store = Volume ? Volume->FoundItems : 0;
    if (!store)
        return;
    CFoundItemsLock lock(store);
    int cookie = -1;
    for (CFoundItem* e = store->FindById(id, &cookie); e; e = store->FindById(id, &cookie))
        if (!(e->Flags & (FIF_VOLUME | FIF_LOST_FOLDER)))
            e->Flags |= FIF_SCAN_FOUND;
}

bool CFileSystem_NTFS::MergeWithStored(const CFoundItem* item)
{
    CFoundItems* store = Volume ? Volume->FoundItems : 0;
    if (!store)
        return false;
    CFoundItemsLock lock(store);
    int cookie = -1;
    // The cookie walk visits each record with this id once, so it ends with the store's count.
    for (CFoundItem* e = store->FindById(item->Id, &cookie); e; e = store->FindById(item->Id, &cookie))
    {
        if (e->Flags & (FIF_VOLUME | FIF_LOST_FOLDER))
            continue;
        if (e->ParentId != item->ParentId || e->IsFolder() != item->IsFolder())
            continue;
        const wchar_t* a = e->Name ? e->Name : L"";
        const wchar_t* b = item->Name ? item->Name : L"";
        if (wcscmp(a, b) != 0)
            continue;
        e->Flags |= FIF_SCAN_FOUND;
        return true;
    }
    return false;
}

void CFileSystem_NTFS::ParseRecordAt(const uint8_t* bytes, int64_t volumeOffset)
{
    if (!bytes || !CMftRecord::HasMagic(bytes, RecordSize))
        return;
    if (!WalkRecord)
        WalkRecord = new CMftRecord(this, RecordSize);
    int64_t id = Get32(bytes + 0x2C);
    // The scan meets every record of the MFT itself; the walk has read those already.
    if (volumeOffset >= 0 && id < WalkedRecords && RecordOffset(id) == volumeOffset)
    {
        MarkFoundAgain(id);
        return;
    }
    CFoundItem item;
    memset(&item, 0, sizeof(item));
    item.Reset();
    WalkRecord->Load(bytes, RecordSize);
    if (!MakeItem(WalkRecord, id, volumeOffset, true, &item))
    {
        item.ReleaseName();
        return;
    }
    // An earlier find, or the walk through another copy, gave the same entry.
    if (MergeWithStored(&item))
    {
        item.ReleaseName();
        return;
    }
    AddTo(&item);
}

void CFileSystem_NTFS::ParseRecord(const uint8_t* bytes)
{
    ParseRecordAt(bytes, -1);
}

void CFileSystem_NTFS::ParseAtOffset(int64_t offset)
{
    if (!Volume || offset < 0)
        return;
    int64_t totalSectors = Volume->TotalSectors;
    if (Volume->Size > 0 && (totalSectors <= 0 || Volume->Size / VOL_SECTOR_SIZE < totalSectors))
        totalSectors = Volume->Size / VOL_SECTOR_SIZE;
    // The scan may come without a walk before it: take what the boot sector gives, else the
    // volume's own size, so that no run of a found record reaches past the volume.
    std::unique_lock<std::mutex> geometryGuard(m_fileReadLock);
    if (ClusterSize == 0 && !SetGeometry(Volume->BootSector, sizeof(Volume->BootSector)))
    {
        ClusterSize = Volume->ClusterSize ? Volume->ClusterSize : VOL_SECTOR_SIZE;
        if (ClusterSize > NTFS_CLUSTER_MAX)
            ClusterSize = VOL_SECTOR_SIZE;
        if (totalSectors > 0 && VolumeClusters <= 0)
        {
            VolumeBytes = totalSectors * VOL_SECTOR_SIZE;
            VolumeClusters = VolumeBytes / ClusterSize;
        }
    }
    geometryGuard.unlock();
    const uint32_t sectorsPerRecord = RecordSize / VOL_SECTOR_SIZE;
    std::vector<uint8_t> bytes(RecordSize);
    int64_t sector = offset / VOL_SECTOR_SIZE;
    for (int round = 0; round < PARSE_AT_OFFSET_RECORDS; round++)
    {
        if (totalSectors > 0 && sector + sectorsPerRecord > totalSectors)
            break;
        if (!ReadVolumeSectors(sector, sectorsPerRecord, &bytes[0]))
            break;
        if (CMftRecord::HasMagic(&bytes[0], RecordSize))
            ParseRecordAt(&bytes[0], sector * VOL_SECTOR_SIZE);
        sector += sectorsPerRecord;
    }
}

// --- reading a found file ------------------------------------------------------------------------

HRESULT CFileSystem_NTFS::LoadItemRecord(const CFoundItem* item, CMftRecord* record, CUnreadableSectors* unreadable)
{
    std::vector<uint8_t> bytes(RecordSize);
    // A resident file points at its own record: through the MFT when it is one of the MFT's
    // records (whose clusters need not follow each other), else where the scan found it.
    bool inMft = RecordOffset(item->Id) == item->StartOffset;
    CUnreadableSectors bad;
    bool have = inMft ? ReadRecord(item->Id, &bytes[0], &bad)
                      : item->StartOffset % VOL_SECTOR_SIZE == 0 && ReadBytes(item->StartOffset, RecordSize, &bytes[0]);
    // Its position in the MFT names the record; elsewhere the record's own number must.
    if (have && CMftRecord::HasMagic(&bytes[0], RecordSize) &&
        (inMft || Get32(&bytes[0] + 0x2C) == (uint32_t)item->Id) && record->Load(&bytes[0], RecordSize) &&
        record->HasData && !record->NonResident)
        return S_OK;
    // Any other file is found through the MFT; its first run must be where the item starts,
    // else the record now describes some other file.
    bad.Clear();
    if (!ReadRecord(item->Id, &bytes[0], &bad))
    {
        // A file of the walk (a scan find is sized by the next find and placed by nobody) whose
        // record the disk no longer gives: where its data lies is not known any more.
        if (!bad.IsEmpty() && !(item->Flags & FIF_SIZE_BY_NEXT))
        {
            if (unreadable && bad.GoneError)
                unreadable->GoneError = bad.GoneError;
            return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
        }
        return E_FAIL;
    }
    if (!record->Load(&bytes[0], RecordSize) || record->BaseReference != 0)
        return E_FAIL;
    if (record->HasAttributeList)
        record->MergeAttributeList();
    if (!record->HasData || !record->NonResident || record->Runs.empty())
        return E_FAIL;
    int64_t start = record->Runs[0].Sparse ? 0 : record->Runs[0].Lcn * ClusterSize;
    return start == item->StartOffset ? S_OK : E_FAIL;
}

bool CFileSystem_NTFS::IsReadableItem(const CFoundItem* item) const
{
    return item && item->Id >= 0 && !(item->Flags & (FIF_FOLDER | FIF_VOLUME));
}

HRESULT CFileSystem_NTFS::FileRead(CFoundItem* item, void* buffer, int64_t offset, uint32_t count,
                                   CUnreadableSectors* unreadable)
{
    if (!IsReadableItem(item) || !buffer || offset < 0)
        return E_FAIL;
    std::lock_guard<std::mutex> guard(m_fileReadLock);
    // The geometry changes only under the lock (a second walk of this object).
    if (ClusterSize == 0)
        return E_FAIL;
    if (!m_fileReadRecord || m_fileReadRecord->RecordSize() != RecordSize)
    {
        delete m_fileReadRecord;
        m_fileReadRecord = new CMftRecord(this, RecordSize);
        m_fileReadKey = -1;
    }
    CMftRecord* record = m_fileReadRecord;
    // One item is read chunk after chunk; keep its record between the calls.
    bool found = m_fileReadKey == item->Id && m_fileReadStart == item->StartOffset && record->IsValid();
    if (!found)
    {
        m_fileReadKey = -1;
        HRESULT loaded = LoadItemRecord(item, record, unreadable);
        if (loaded != S_OK)
            return loaded;
        m_fileReadKey = item->Id;
        m_fileReadStart = item->StartOffset;
    }
    uint8_t* out = (uint8_t*)buffer;
    memset(out, 0, count);
    if (offset < record->DataSize)
    {
        int64_t expected = record->DataSize - offset < (int64_t)count ? record->DataSize - offset : (int64_t)count;
        // Bytes the disk would not give are zeros here, and every other byte is read; saying so lets
        // the recovery count the file as partial instead of as saved.
        CUnreadableSectors bad;
        int64_t got = record->ReadData(offset, expected, out, &bad);
        if (unreadable)
            unreadable->Add(bad);
        if (!bad.IsEmpty())
            return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
        if (got < expected)
        {
            // Bytes that no run places name no sector. Where a run places data further on (an extent between
            // whose record is damaged or lost), only this gap fails and what follows is still saved; where none
            // does, the record tells nothing more of the file, and all that is left of it is unknown.
            int64_t lastVcn = -1;
            for (size_t i = 0; i < record->Runs.size(); i++)
                if (record->Runs[i].LastVcn > lastVcn)
                    lastVcn = record->Runs[i].LastVcn;
            int64_t nextByte = offset + (int64_t)count;
            return lastVcn >= 0 && lastVcn >= nextByte / (int64_t)ClusterSize ? HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)
                                                                            : HRESULT_FROM_WIN32(ERROR_READ_FAULT);
        }
    }
    return S_OK;
}

int CFileSystem_NTFS::GetFragments(CFoundItem* item, CRangeList& ranges)
{
    if (!IsReadableItem(item))
        return 0;
    try
    {
        std::lock_guard<std::mutex> guard(m_fileReadLock);
        if (ClusterSize == 0)
            return 0;
        CMftRecord record(this, RecordSize);
        // Resident data has no clusters of its own: it is the record, where the item starts.
        if (LoadItemRecord(item, &record) != S_OK || !record.NonResident)
            return 0;
        int added = 0;
        for (size_t i = 0; i < record.Runs.size(); i++)
        {
            const DataRun& run = record.Runs[i];
            // A sparse run has no place on the volume; its bytes read as zeros.
            if (run.Sparse || run.Length <= 0 || run.Lcn < 0)
                continue;
            added += ranges.Add(run.Lcn * (int64_t)ClusterSize, run.Length * (int64_t)ClusterSize / VOL_SECTOR_SIZE);
        }
        return added;
    }
    catch (...)
    {
        return 0;
    }
}
