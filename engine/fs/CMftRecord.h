// One NTFS master-file-table record: fix-ups, attributes, data runs, names and reading its data.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include <windows.h>

class CFileSystem_NTFS;
class CUnreadableSectors;
struct CFoundItem;

// Attribute types the reader looks at.
enum
{
    NTFS_ATTR_STANDARD_INFORMATION = 0x10,
    NTFS_ATTR_ATTRIBUTE_LIST = 0x20,
    NTFS_ATTR_FILE_NAME = 0x30,
    NTFS_ATTR_DATA = 0x80,
    NTFS_ATTR_END = 0xFFFFFFFF
};

// Record header flags (offset 0x16).
enum
{
    MFT_RECORD_IN_USE = 0x01,
    MFT_RECORD_DIRECTORY = 0x02
};

// Name spaces of a file-name attribute.
enum
{
    NTFS_NAMESPACE_POSIX = 0,
    NTFS_NAMESPACE_WIN32 = 1,
    NTFS_NAMESPACE_DOS = 2,
    NTFS_NAMESPACE_WIN32_AND_DOS = 3
};

// Smallest and largest record size accepted; both ends are powers of two.
#define MFT_RECORD_SIZE_MIN 512
#define MFT_RECORD_SIZE_MAX 4096
// Fix-ups protect every 512-byte block of a record, whatever the sector size.
#define MFT_FIXUP_STRIDE 512
// A run list longer than this is not a file's but garbage.
#define MFT_MAX_RUNS 65536

// One run of clusters of a non-resident attribute.
struct DataRun
{
    int64_t Lcn;        // first cluster on the volume (meaningless when Sparse)
    int64_t Length;     // clusters
    uint32_t Sparse;    // 1 when the run has no clusters on disk (reads as zeros)
    int64_t StartVcn;   // first cluster within the attribute's value
    int64_t LastVcn;    // StartVcn + Length - 1
};

// One attribute header, every offset already checked to lie inside its record and made
// absolute (counted from the record start).
struct MftAttribute
{
    uint32_t Offset;        // attribute start
    uint32_t Type;
    uint32_t Length;
    uint8_t NonResident;
    uint8_t NameLength;     // characters of the attribute's own name (0 = unnamed)
    uint32_t NameOffset;
    // resident form
    uint32_t ValueOffset;
    uint32_t ValueLength;
    // non-resident form
    int64_t LowestVcn;
    int64_t HighestVcn;
    uint32_t RunsOffset;
    uint32_t RunsLength;    // bytes from RunsOffset to the end of the attribute
    int64_t AllocatedSize;
    int64_t RealSize;
    int64_t InitializedSize;
};

// What a record says about its file, taken from its standard-information and file-name attributes.
struct MftFileInfo
{
    bool HasTimes;
    FILETIME CreationTime;
    FILETIME LastWriteTime;
    FILETIME LastAccessTime;
    bool HasName;               // a usable file-name attribute was found
    int64_t ParentId;           // record number of the parent folder (low 48 bits of the reference)
    int64_t NameSize;           // real size stored with the chosen name
    uint8_t NameSpace;
    std::wstring Name;          // empty when every file-name attribute had an empty name
};

class CMftRecord
{
public:
    explicit CMftRecord(CFileSystem_NTFS* owner = 0, uint32_t recordSize = 1024);
    ~CMftRecord();

    // Copies size bytes (cut or zero-padded to the record size) and parses them.
    // True when the bytes carry "FILE" and the header is sound.
    bool Load(const uint8_t* bytes, uint32_t size);

    // Parses Buffer in place: fix-ups, then the unnamed data attribute and its runs.
    bool Parse();

    // Reads the data attribute's value: count bytes at offset. Returns the bytes copied (sparse
    // runs and the part past the initialised size read as zeros; an unmapped cluster or a failed
    // read ends the copy).
    // With unreadable given, sectors the disk would not give are zeros, listed there, and the read
    // goes on past them; without, the read ends at the first of them.
    int64_t ReadData(int64_t offset, int64_t count, uint8_t* buffer, CUnreadableSectors* unreadable = 0);

    // Fills times, parent, size and name of a found item; 1 on success, 0 when the record has no
    // usable file name or is not parsed. Sets DataAttributeCount.
    int FillItem(CFoundItem* item);

    // Times, parent and best name of the record, without touching any found item.
    bool GetFileInfo(MftFileInfo& info) const;

    // Attribute iteration: cursor starts at 0; every call gives the next sound attribute and
    // false at the end of the list or at the first header that does not fit the record.
    bool NextAttribute(uint32_t& cursor, MftAttribute& attr) const;

    // First attribute of a type; with unnamedOnly, only one without an attribute name.
    bool FindAttribute(uint32_t type, bool unnamedOnly, MftAttribute& attr) const;

    // Maps a cluster of the data value to the volume: false when no run covers it. runLeft gets
    // the clusters left in that run from vcn on.
    bool MapVcn(int64_t vcn, int64_t& lcn, int64_t& runLeft, bool& sparse) const;

    // Loads the extension records that an attribute list names for the data attribute and adds
    // their runs (kept in cluster order of the value). Needs an owner to read records.
    void MergeAttributeList();

    uint32_t RecordSize() const { return (uint32_t)Buffer.size(); }
    bool IsValid() const { return Valid; }

    // Pure helpers over byte buffers.
    static bool HasMagic(const uint8_t* p, size_t size);
    // Applies the update-sequence fix-ups for exactly the record's 512-byte blocks; false (and the
    // record left as it is) when the update-sequence array does not lie inside the record or is
    // too short for it.
    static bool ApplyFixups(uint8_t* record, uint32_t size);
    // Decodes a run list of length bytes; the first run starts at startVcn. clusterLimit (> 0)
    // ends the list at a run that leaves the volume. Returns false when the list was cut short by
    // a malformed entry (the runs decoded before it are kept).
    static bool DecodeRuns(const uint8_t* p, size_t length, int64_t startVcn, int64_t clusterLimit,
                           std::vector<DataRun>& runs);
    // True for 512, 1024, 2048 and 4096.
    static bool IsValidRecordSize(int64_t size);

    CFileSystem_NTFS* Owner;
    std::vector<uint8_t> Buffer;      // the record after fix-ups
    std::vector<DataRun> Runs;        // runs of the unnamed data attribute
    int64_t DataSize;                 // size of the data attribute's value
    int64_t InitializedSize;          // bytes of the value that hold data (rest reads as zeros)
    uint8_t NonResident;              // 1 when the data attribute is non-resident
    int32_t ResidentOffset;           // where a resident value starts in Buffer
    uint32_t DataAttributeCount;      // data attributes in the record (named streams too)
    bool HasData;                     // an unnamed data attribute was found
    bool HasAttributeList;
    uint16_t RecordFlags;             // MFT_RECORD_*
    int64_t Number;                   // the record's own number (0x2C)
    int64_t BaseReference;            // base record of an extension record, 0 for a base record
    std::map<int64_t, CMftRecord*> Extensions;   // extension records loaded while merging

private:
    void Clear();
    void ReleaseExtensions();
    bool ReadAttributeListValue(const MftAttribute& attr, std::vector<uint8_t>& value);
    void AddExtensionRuns(const std::vector<DataRun>& runs);

    bool Valid;
    uint32_t AttributesEnd;           // attributes are read up to here (used size, sanity-checked)

    CMftRecord(const CMftRecord&);
    CMftRecord& operator=(const CMftRecord&);
};
