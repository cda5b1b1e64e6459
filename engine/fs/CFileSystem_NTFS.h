// NTFS reader: boot fields, the MFT (or its mirror), the record walk and stand-alone records found by the scan.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <mutex>
#include <vector>

#include "engine/device/CFileSystem.h"
#include "engine/fs/CMftRecord.h"

class CVolume;
struct CFoundItem;

// What the NTFS boot sector says, every field checked; Parse refuses a sector that cannot be NTFS.
struct NtfsBootInfo
{
    uint32_t BytesPerSector;
    uint32_t SectorsPerCluster;   // in the boot sector's own sectors
    uint32_t ClusterSize;         // bytes
    int64_t TotalSectors;         // in the boot sector's own sectors
    int64_t MftLcn;               // -1 when the field points outside the volume
    int64_t MftMirrLcn;           // -1 when the field points outside the volume
    uint32_t RecordSize;          // 0 when the field gives no size from 512 to 4,096
    uint64_t SerialNumber;

    // size is the number of bytes at boot (at least 512 are needed).
    bool Parse(const uint8_t* boot, size_t size);
    // Bytes per MFT record from the byte at 0x40: negative n means 2^-n bytes, positive n means
    // n clusters; 0 when that is no power of two from 512 to 4,096.
    static uint32_t RecordSizeFromByte(uint8_t value, uint32_t clusterSize);
};

class CFileSystem_NTFS : public CFileSystem
{
public:
    explicit CFileSystem_NTFS(CVolume* volume);
    ~CFileSystem_NTFS();

    // The walk of every MFT record into the volume's store; returns the number of entries handed
    // to the store.
    int Load() override;

    // Parses up to ten consecutive records at a byte offset found by the sector scan.
    void ParseAtOffset(int64_t offset) override;

    // Reads a found NTFS file's data through its MFT record, so resident and fragmented files
    // give their real bytes: fills count bytes at offset (zeros past the data) and returns S_OK,
    // or E_FAIL when the item is not one this reader can serve (the caller then reads the item
    // as one run from its start offset).
    HRESULT FileRead(CFoundItem* item, void* buffer, int64_t offset, uint32_t count,
                     CUnreadableSectors* unreadable = 0) override;

    // The clusters of a found NTFS file's data runs, in file order, as {byte offset, sectors};
    // none for resident data, sparse runs and items this reader cannot place.
    int GetFragments(CFoundItem* item, CRangeList& ranges) override;

    // Turns one stand-alone record into a found item (position on the volume unknown).
    virtual void ParseRecord(const uint8_t* bytes);

    // Reads record number into buffer (RecordSize bytes) through the MFT's data; true when the
    // data came and the record's own number matches or it carries "FILE". With unreadable, the
    // sectors that could not be read are listed there, and any of them makes it false.
    bool ReadRecord(int64_t number, uint8_t* buffer, CUnreadableSectors* unreadable = 0);

    // Reads count bytes at a byte offset of the volume (any alignment). False on a failed read;
    // with unreadable given, every readable sector is still read and the others are zeros, listed.
    bool ReadBytes(int64_t offset, uint32_t count, uint8_t* buffer, CUnreadableSectors* unreadable = 0);

    // Byte offset on the volume of record number (through the MFT's runs); -1 when unmapped.
    int64_t RecordOffset(int64_t number) const;
    // Byte offset on the volume of a byte of the MFT's data; -1 when unmapped.
    int64_t MftByteOffset(int64_t byte) const;

    // Clusters a run may reach: the volume's, or while neither the boot sector nor the volume
    // gives them, as many as keep a cluster's byte offset inside 64 bits. 0 before the cluster
    // size is known.
    int64_t ClusterLimit() const;

    // Largest single read of the walk and of data reads.
    static const int64_t READ_CHUNK_BYTES = 1024 * 1024;
    // A walk never takes more records than this (2^32 records of 1 KiB = 4 TiB of MFT).
    static const int64_t MAX_RECORDS = 0x100000000LL;

    int64_t MftLcn;
    int64_t MftMirrLcn;
    uint32_t RecordSize;
    int64_t RecordCount;
    CMftRecord* Mft;
    CMftRecord* WalkRecord;
    std::vector<uint8_t> ClusterBuffer;

    // Geometry from the boot sector (the volume's own fields may describe 512-byte units only).
    uint32_t ClusterSize;         // bytes per cluster; 0 until the boot sector was read
    int64_t VolumeClusters;       // clusters of the volume; 0 = unknown (see ClusterLimit)
    int64_t VolumeBytes;          // bytes of the volume; 0 = unknown
    bool UsedMirror;              // the MFT's first record came from the mirror
    bool RecordSizeFromBoot;      // the boot sector gave a usable record size
    int64_t WalkedRecords;        // records 0 .. WalkedRecords - 1 went through the walk
    int64_t DamagedRecords;       // records of the last walk skipped as damaged ("FILE" that does not parse, "BAAD")
    int64_t UnreadableRecords;    // records of the last walk that could not be read

protected:
    // Reads count 512-byte sectors, a failed read split down to the sectors that cannot be read
    // (zeros, added to unreadable when given); true when every sector came. The one place that
    // touches the volume (tests replace it).
    virtual bool ReadVolumeSectors(int64_t sector, uint32_t count, uint8_t* buffer, CUnreadableSectors* unreadable = 0);
    // True when a sector of record number is among the unreadable ones.
    bool IsRecordUnreadable(int64_t number, const CUnreadableSectors& unreadable) const;
    // Whether the analysis may go on (the host's ScanRunning flag).
    virtual bool KeepRunning();
    // Hands a finished entry to the volume's entry hook (which passes it to the store).
    virtual void HandEntry(CFoundItem* item);

    bool SetGeometry(const uint8_t* boot, size_t size);
    bool LoadMft();
    void WalkRecords();
    // Fills a working record from parsed bytes; false when the record is not to be added.
    bool MakeItem(CMftRecord* record, int64_t id, int64_t volumeOffset, bool standAlone, CFoundItem* item);
    void ParseRecordAt(const uint8_t* bytes, int64_t volumeOffset);
    // True when the store already holds this entry (same id, parent and name); marks it found again.
    bool MergeWithStored(const CFoundItem* item);
    // Marks the walk's entries of a record as found again by the scan.
    void MarkFoundAgain(int64_t id);
    void AddTo(CFoundItem* item);
    // Log lines of the walk's damage: one per record up to a limit, the totals at the end.
    void NoteBadRecord(int64_t number, bool unreadable);
    void LogWalkDamage();
    // Why the MFT's first record at cluster lcn gave no MFT (a string id), for the log.
    UINT DescribeMftCopy(int64_t lcn);

    int Handed;                   // entries handed to the store by the current walk

private:
    bool IsReadableItem(const CFoundItem* item) const;
    // The item's own record (resident data, or data runs starting where the item does): S_OK;
    // E_FAIL when the item is not one this reader places; HRESULT_FROM_WIN32(ERROR_READ_FAULT)
    // when it is a file of the walk whose record can no longer be read (what stopped the read
    // goes to unreadable's GoneError): reading it from its start would give other data.
    HRESULT LoadItemRecord(const CFoundItem* item, CMftRecord* record, CUnreadableSectors* unreadable = 0);

    std::mutex m_fileReadLock;    // FileRead runs on the recovery and viewer threads
    CMftRecord* m_fileReadRecord;
    int64_t m_fileReadKey;        // item id the cached m_fileReadRecord was read for (-1 none)
    int64_t m_fileReadStart;      // and that item's start offset

    CFileSystem_NTFS(const CFileSystem_NTFS&);
    CFileSystem_NTFS& operator=(const CFileSystem_NTFS&);
};
