// FAT12/16/32 reader: boot layout, the FAT, folder chains and the directory walk into the volume's store.
#pragma once

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "engine/device/CFileSystem.h"
#include "engine/found/CFoundItem.h"

class CVolume;

// Results of the FAT parsers: corrupt means "skip this structure and carry on".
enum
{
    FAT_OK = 0,
    FAT_CORRUPT = 1,
    FAT_STOPPED = 2
};

// Bounds on what the disk can make the reader do.
#define FAT_DIR_ENTRY_SIZE 32
// A FAT folder holds at most 65,536 entries; a chain longer than that is damage, not data.
#define FAT_MAX_DIRECTORY_BYTES (65536u * FAT_DIR_ENTRY_SIZE)
// Paths of Windows cannot nest deeper than this; a deeper queue comes from looping folders.
#define FAT_MAX_DEPTH 128
// The largest FAT copy kept in memory (64 Mi clusters); a FAT32 field may claim far more.
#define FAT_MAX_FAT_BYTES (256u * 1024 * 1024)
// Sectors per ReadSectors call while loading the FAT or a folder (1 MiB).
#define FAT_READ_CHUNK_SECTORS 2048
// Characters of the name being read (long names have at most 255).
#define FAT_NAME_BUFFER_LENGTH 4096
// A long name has at most 20 pieces of 13 characters.
#define FAT_MAX_LONG_NAME_PIECES 20
// Directory clusters parsed from one offset that the sector scan reports.
#define FAT_SCAN_CLUSTERS 10

// Layout of a FAT volume taken from its boot sector. Sector numbers are 512-byte sectors from the
// start of the volume (the unit of CVolume::ReadSectors); the boot sector's own sector size only
// scales them.
struct CFatLayout
{
    // As read from the boot sector.
    uint32_t BytesPerSector;
    uint32_t SectorsPerCluster;      // in the boot sector's sectors
    uint32_t ReservedSectors;        // in the boot sector's sectors
    uint32_t NumberOfFats;
    uint32_t RootEntries;
    uint32_t RootCluster;            // FAT32 only
    uint64_t SectorsPerFat;          // in the boot sector's sectors
    uint64_t BootTotalSectors;       // in the boot sector's sectors; 0 when the boot sector has none

    // Derived, in 512-byte sectors.
    int FatBits;                     // 12, 16 or 32
    uint32_t ClusterSize;            // bytes
    int64_t ClusterSectors;
    int64_t FatStart;                // first sector of the first FAT copy
    int64_t FatSectors;              // sectors of one copy
    int64_t RootDirStart;            // FAT12/FAT16 root directory
    int64_t RootDirSectors;
    int64_t DataStart;               // sector of cluster 2
    int64_t TotalSectors;            // of the file system (boot count, else the volume's)
    uint32_t ClusterCount;           // data clusters
    uint32_t MaxCluster;             // highest cluster number that can hold data
    uint64_t FatBytes;               // bytes of one copy that are kept (enough for MaxCluster)
    const char* Error;               // why Parse refused the boot sector

    CFatLayout();

    // Reads the layout for a FAT of the given width (12, 16 or 32) from a boot sector of at least
    // 512 bytes; volumeSectors (512-byte sectors, 0 = unknown) bounds it when the boot sector
    // gives no count. Returns false, with Error set, for a layout no FAT volume can have.
    bool Parse(const uint8_t* boot, size_t size, int fatBits, int64_t volumeSectors);

    bool IsDataCluster(uint64_t cluster) const { return cluster >= 2 && cluster <= MaxCluster; }
    // First 512-byte sector and byte offset of a cluster: (n - 2) x cluster size + data start.
    int64_t ClusterSector(uint32_t cluster) const;
    int64_t ClusterOffset(uint32_t cluster) const;

    // Entry width for a file-system type code: 12 for 1 and 17, 16 for 4 and 6, 32 for 11, else 0.
    static int FatBitsForType(uint32_t typeCode);
};

// The entries of one FAT copy in memory.
class CFatTable
{
public:
    CFatTable();

    void Attach(const uint8_t* data, size_t size, int fatBits);
    bool IsEmpty() const { return m_size == 0; }
    int Bits() const { return m_bits; }

    // Entry of a cluster; false when the entry lies beyond the buffer.
    bool Get(uint32_t cluster, uint32_t* value) const;
    bool IsEndMark(uint32_t value) const;
    bool IsBadMark(uint32_t value) const;

    // Appends first, then each next cluster, to chain (emptied first). Ends at an end-of-chain mark
    // (FAT_OK); at a free or bad entry, a cluster outside 2..maxCluster, an entry beyond the buffer,
    // a cluster already in the chain, or when the chain reaches maxLength (FAT_CORRUPT: what was
    // gathered is still usable); or when *running turns 0 (FAT_STOPPED). Without a table the chain
    // is the first cluster alone.
    int FollowChain(uint32_t first, uint32_t maxCluster, size_t maxLength, std::vector<uint32_t>& chain,
                    const volatile LONG* running) const;

private:
    const uint8_t* m_data;
    size_t m_size;
    int m_bits;
};

// Directory entries: validity, names and times (pure functions over 32-byte entries).
class CFatDirectory
{
public:
    // Whether an entry passes the checks that tell a directory entry from other bytes.
    static bool IsValidEntry(const uint8_t* entry);
    static bool IsLongNamePiece(const uint8_t* entry) { return entry[11] == 0x0F; }
    static bool IsDeleted(const uint8_t* entry) { return entry[0] == 0xE5; }
    static bool IsDotEntry(const uint8_t* entry) { return (entry[11] & 0x10) && entry[0] == '.'; }

    // Checksum of the 11 name bytes that the long-name pieces of an entry carry.
    static uint8_t ShortNameChecksum(const uint8_t* entry);

    // 8.3 name: a deleted entry's lost first byte shows as "_"; a first byte 0x05 stands for 0xE5;
    // the lowercase flags of byte 12 apply; bytes above 0x7F are read in the OEM code page.
    // Returns the length written (out always terminated).
    static size_t ShortName(const uint8_t* entry, wchar_t* out, size_t capacity);

    // Long name of the entry at index of a directory buffer, from the pieces just before it.
    // A live entry needs pieces numbered 1, 2, ... up to the one marked last, each carrying the
    // entry's checksum; a deleted entry (whose piece numbers are gone too) needs deleted pieces
    // that agree on one checksum. Returns the length written, 0 when there is no usable long name.
    static size_t LongName(const uint8_t* dir, size_t entryCount, size_t index, wchar_t* out, size_t capacity);

    // DOS date and time (2-second units) plus hundredths as a FILETIME, taken as it stands (no
    // time-zone change). False, with the time 0, for a date or time no clock can show.
    static bool DosTimeToFileTime(uint16_t date, uint16_t time, uint32_t hundredths, FILETIME* out);

    // Makes a name from disk safe to show and to use as a file name: separators, drive colons,
    // control characters and wildcards become "_", and "." or ".." become "_" and "__".
    static void MakeNameSafe(wchar_t* name);

    // First cluster of an entry; the high half exists on FAT32 only.
    static uint32_t FirstCluster(const uint8_t* entry, int fatBits);
};

// One piece of a file on the volume: Bytes bytes of the file from FileOffset lie at DiskOffset.
struct CFatExtent
{
    int64_t FileOffset;
    int64_t DiskOffset;
    int64_t Bytes;
};

// Where a directory buffer lies on the volume, so that each entry's place (and from it the id of
// an entry without a first cluster) is known: one run from Start, or the clusters of Chain in turn.
struct CFatDirectoryPlace
{
    int64_t Start;                        // byte offset of a buffer read in one run; -1 with a chain
    const std::vector<uint32_t>* Chain;   // the folder's clusters, in buffer order
};

// Receives each decoded entry instead of the volume's entry hook (tests, benchmarks).
typedef std::function<void(CFoundItem* record)> FatEntryHook;

class CFileSystem_FAT : public CFileSystem
{
public:
    explicit CFileSystem_FAT(CVolume* volume);
    virtual ~CFileSystem_FAT();

    // Walks the root directory and every folder met, breadth first; returns the entries handed over.
    virtual int Load();

    // Parses up to ten clusters at a byte offset that the sector scan took for a directory cluster.
    virtual void ParseAtOffset(int64_t offset);

    // Reads count bytes at offset of a live file along its cluster chain, zeros past its clusters.
    // E_FAIL when the item is not a live file of this volume whose clusters the FAT places
    // elsewhere than in one run from its first cluster (deleted files, files in one run, scan
    // finds, no FAT): the item reader's contiguous read is then right. A failed sector read gives
    // HRESULT_FROM_WIN32(ERROR_READ_FAULT) with zeros there (listed in unreadable when given); the
    // data must not be taken from the contiguous run instead.
    virtual HRESULT FileRead(CFoundItem* item, void* buffer, int64_t offset, uint32_t count,
                             CUnreadableSectors* unreadable = 0);

    // The pieces of a live file's data: its FAT chain (bounded by the clusters its size needs,
    // loop-guarded); where the chain breaks off early, the clusters that follow its last sound one.
    // False when the item is not a live file of this volume or no FAT is loaded.
    bool GetFileExtents(const CFoundItem* item, std::vector<CFatExtent>& extents) const;

    // A live file's clusters along its chain, as {byte offset, sectors} (GetFileExtents's pieces).
    virtual int GetFragments(CFoundItem* item, CRangeList& ranges);

    // Reads the layout from a boot sector for this object's type code (no volume needed).
    bool SetLayout(const uint8_t* boot, size_t size, int64_t volumeSectors);

    // Parses a directory buffer whose entries have the given parent id. The walk (fromScan false)
    // queues the folders it meets; a buffer the sector scan found (fromScan true) merges each entry
    // the store already holds instead of adding it again. Returns the number of entries handed over.
    // With the buffer's place, entries without a first cluster get ids from their place; without
    // it, ids counted from ITEM_ID_EMPTY_ENTRY_UNPLACED.
    int ParseDirectory(const uint8_t* buffer, size_t size, int64_t parentId, bool fromScan,
                       const CFatDirectoryPlace* place = 0);

    // Fills a record from the entry at index of a directory buffer (name into nameBuffer and
    // then into the record's own heap copy); emptyId is its id when it has no first cluster.
    // False when the entry is skipped.
    bool FillRecord(const uint8_t* dir, size_t entryCount, size_t index, int64_t parentId, int64_t emptyId,
                    CFoundItem& record, wchar_t* nameBuffer, size_t nameCapacity) const;

    // Byte offset on the volume of entry index of a buffer at place; -1 when it cannot be told.
    int64_t EntryOffset(const CFatDirectoryPlace& place, size_t index) const;

    // The folder's chain (by the FAT, bounded) read into buffer; FAT_OK, FAT_CORRUPT or FAT_STOPPED.
    // chain (optional) receives the clusters read, in buffer order.
    int ReadFolder(uint32_t cluster, std::vector<uint8_t>& buffer, std::vector<uint32_t>* chain = 0);

    std::vector<uint8_t> Fat;             // the first FAT copy (cut to what the clusters need)
    int32_t FatBytes;                     // bytes of one FAT copy as the boot sector gives it (capped)
    int32_t RootDirStart;                 // FAT12/FAT16 root directory, 512-byte sectors
    uint32_t RootCluster;                 // FAT32 root directory cluster
    int32_t RootEntries;                  // FAT12/FAT16 root entry count
    int32_t DataStart;                    // first sector of the data area, 512-byte sectors
    std::vector<uint32_t> FolderQueue;    // first clusters of the folders to walk, in the order met
    wchar_t NameBuffer[FAT_NAME_BUFFER_LENGTH];

    CFatLayout Layout;
    CFatTable Table;
    bool LayoutValid;
    FatEntryHook EntryHook;               // when set, entries go here instead of the volume
    int64_t ClusterBudget;                // folder clusters the walk may still read

private:
    CFileSystem_FAT(const CFileSystem_FAT&);
    CFileSystem_FAT& operator=(const CFileSystem_FAT&);

    bool Running() const;
    void Deliver(CFoundItem& record, bool fromScan);
    bool MergeWithStored(CFoundItem& record);
    void QueueFolder(uint32_t cluster, uint32_t depth);
    bool LoadFat();
    // The layout from the boot sector and the FAT; false when the volume cannot be walked.
    bool PrepareWalk();
    bool ReadSectorsChunked(uint8_t* buffer, int64_t first, int64_t count);
    void WalkRoot();
    int64_t ParentForScannedCluster(const uint8_t* buffer, int64_t sector);
    int64_t RootId() const;
    // Bytes at a byte offset of the volume; false when a sector could not be read (its bytes are
    // zeros, and it is added to unreadable when given).
    bool ReadVolumeBytes(uint8_t* out, int64_t at, int64_t count, CUnreadableSectors* unreadable);

    std::vector<uint32_t> m_folderDepth;  // depth of each FolderQueue entry
    std::set<uint32_t> m_queued;          // every cluster ever queued, so each folder is walked once
    std::map<uint32_t, uint32_t> m_chainOwner;  // later clusters of walked folders -> first cluster
    uint32_t m_currentDepth;
    bool m_depthLogged;
    int m_damageLogged;                   // damage lines logged in this walk (bounded)
    int m_delivered;
    int64_t m_unplacedEmpty;              // entries without a cluster and without a known place

    // FileRead runs on the recovery and viewer threads; one file is read chunk after chunk, so its
    // pieces are kept between the calls. The lock also covers the FAT while a walk reloads it.
    std::mutex m_readLock;
    std::vector<CFatExtent> m_readExtents;
    int64_t m_readKeyId;
    int64_t m_readKeyStart;
    int64_t m_readKeySize;
    bool m_readKeyValid;
};
