// File-system object of a volume: type codes and names, boot-sector type detection, and the reader interface.
#pragma once

#include <windows.h>
#include <stdint.h>

class CVolume;
class CRangeList;
class CUnreadableSectors;
struct CFoundItem;

// File-system type codes are MBR partition-type values.
enum
{
    FS_TYPE_NONE = 0,
    FS_TYPE_FAT12 = 1,
    FS_TYPE_FAT16_SMALL = 4,
    FS_TYPE_FAT16 = 6,
    FS_TYPE_NTFS = 7,
    FS_TYPE_FAT32 = 11,
    FS_TYPE_FAT32_LBA = 12,
    FS_TYPE_FAT16_LBA = 14,
    FS_TYPE_NTFS_OTHER = 128
};

// Families answered by CFileSystem::GetFamily.
enum
{
    FS_FAMILY_FAT = 0,
    FS_FAMILY_NTFS = 1,
    FS_FAMILY_OTHER = 2
};

// Length of CFileSystem::Name in characters, terminator included.
#define FS_NAME_LENGTH 30

// The base object every volume gets when it is made. The FAT and NTFS readers derive from it and
// replace it when the file-system analysis starts; they take over Type, Name and FileSystemFlags
// (TakeOver) and add the walk (Load) and the parse of a single found structure (ParseAtOffset).
//
// Lifetime: an object is made with one reference, its maker's. The volume takes that reference
// over when the object becomes its file system (CVolume::SetFileSystem) and gives it back when a
// new walk's object takes the place or the volume goes. A thread that calls into a volume's file
// system while an analysis may replace it (the item reader, the recovery, the scan's hits) takes a
// reference for the call (CVolume::AcquireFileSystem, held by a CFileSystemHold), so a replaced
// object is freed only when the last of them lets go.
class CFileSystem
{
public:
    explicit CFileSystem(CVolume* volume = 0);
    virtual ~CFileSystem();

    void AddRef();
    // Drops one reference; the last one frees the object.
    void Release();
    // File-system objects alive in the process (tests).
    static LONG LiveObjects();

    // Writes the name for a type code into Name and returns it; Type is left alone.
    virtual const wchar_t* SetTypeName(uint32_t code);

    // Walks the whole file system into the volume's store; returns the number of entries found
    // (the base finds nothing and returns 0).
    virtual int Load();

    // Parses the directory cluster or file record found by the sector scan at a byte offset of
    // the volume (the base does nothing).
    virtual void ParseAtOffset(int64_t offset);

    // Reads count bytes at offset of a found item where this file system places its data (E_FAIL:
    // the item is not one it places; the base places none). Sectors the disk would not give are
    // zeros and make the result HRESULT_FROM_WIN32(ERROR_READ_FAULT); with unreadable given, every
    // readable byte is still read and those sectors are listed there (volume sectors). Data that no
    // place is known for (a gap in what the file system records of it) is HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT).
    virtual HRESULT FileRead(CFoundItem* item, void* buffer, int64_t offset, uint32_t count,
                             CUnreadableSectors* unreadable = 0);

    // Type code from the type texts of a boot sector (at least 512 bytes): "FAT12   " at 54 gives 1,
    // "FAT16   " at 54 gives 4, "FAT32   " at 82 gives 11, "NTFS    " at 3 gives 7, else 0.
    virtual uint32_t DetectType(const uint8_t* bootSector);

    // The same test without an object.
    static uint32_t DetectTypeOf(const uint8_t* bootSector);

    // Family of a type code; any code but 2 is stored in Type first, so 2 asks about the stored type.
    int GetFamily(uint32_t code);

    // Family of a code without touching any object.
    static int FamilyOf(uint32_t code);

    // Name for a type code as SetTypeName writes it ("Unknown" when the code has none).
    static const wchar_t* TypeNameOf(uint32_t code);

    // Where a file's data lies on the volume when this reader places it elsewhere than in one run
    // from its start: its pieces in file order as {byte offset on the volume, 512-byte sectors},
    // appended to ranges. Returns the number added; the base places nothing and adds none.
    virtual int GetFragments(CFoundItem* item, CRangeList& ranges);

    // Copies type, name and flags of the object this one replaces.
    void TakeOver(const CFileSystem* previous);

    CVolume* Volume;           // volume this object belongs to (not owned)

    uint32_t Type;             // type code, 0 = none known
    wchar_t Name[FS_NAME_LENGTH];   // type name, or the system's name for a logical drive
    uint32_t FileSystemFlags;  // the system's file-system flags for a logical drive, else 0

private:
    CFileSystem(const CFileSystem&);
    CFileSystem& operator=(const CFileSystem&);

    volatile LONG m_references;
};

// One reference to a file-system object for a scope (null is allowed and holds nothing).
class CFileSystemHold
{
public:
    explicit CFileSystemHold(CFileSystem* held) : m_held(held) {}
    ~CFileSystemHold()
    {
        if (m_held)
            m_held->Release();
    }
    CFileSystem* Get() const { return m_held; }
    CFileSystem* operator->() const { return m_held; }

private:
    CFileSystemHold(const CFileSystemHold&);
    CFileSystemHold& operator=(const CFileSystemHold&);
    CFileSystem* m_held;
};
