// The 88-byte record of one found file, folder, placeholder, group folder, root or volume node.
#pragma once

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

class CSignature;

// Flag bits of CFoundItem::Flags.
enum
{
    FIF_DELETED = 0x0001,
    FIF_FILE = 0x0002,
    FIF_FOLDER = 0x0004,
    FIF_CONTAINS_DELETED = 0x0010,
    FIF_OWN_NAME = 0x0080,
    FIF_CHECKED = 0x0100,
    FIF_LOST_FOLDER = 0x0200,
    FIF_NAME_ALLOCATED = 0x0400,
    FIF_SIZE_BY_NEXT = 0x1000,
    FIF_SCAN_FOUND = 0x2000,
    FIF_VOLUME = 0x4000
};

// Every bit set: a scan find that the store merged into an existing item and did not keep.
#define FIF_MERGED_MARK 0xFFFF

// Ids of roots and built-in nodes; they never meet ids read from disk.
#define ITEM_ID_FILESYSTEM ((int64_t)0)
#define ITEM_ID_COMPUTER ((int64_t)-12)
#define ITEM_ID_LOST_FRAGMENTS ((int64_t)-18)
#define ITEM_ID_LOST_FILES ((int64_t)-19)

// Ids of FAT entries without a first cluster (empty files and folders): this plus the entry's
// byte offset on the volume / 32, so each entry has its own id, the same one whether the walk or
// the scan meets it. They lie above every cluster number (at most 32 bits) and, being positive,
// never meet the roots' ids or the computer's made-up ones, which are negative.
#define ITEM_ID_EMPTY_ENTRY_FIRST ((int64_t)0x100000000LL)
// Entries whose place on the volume is not known are counted from here (above every place: a
// volume of 2^48 bytes has 2^43 entry places).
#define ITEM_ID_EMPTY_ENTRY_UNPLACED (ITEM_ID_EMPTY_ENTRY_FIRST + ((int64_t)1 << 44))

// Names come from broken disks: every copy the record makes is cut to this many characters.
#define FOUND_ITEM_NAME_MAX 1024

// Tree handle of an item that has no node in the files tree.
#define FOUND_ITEM_NO_TREE_ITEM ((uint32_t)0xFFFFFFFF)

// Records and their names are made in large numbers, so they come zero-filled straight from the
// process heap. Tests replace these to count what is taken and given back.
extern LPVOID(WINAPI* g_pfnFoundItemHeapAlloc)(HANDLE heap, DWORD flags, SIZE_T bytes);
extern BOOL(WINAPI* g_pfnFoundItemHeapFree)(HANDLE heap, DWORD flags, LPVOID block);

// A plain record: no virtual functions and no destructor, because it is also the head of every
// CVolume and of every CFoundItemReader, and it is copied byte for byte.
struct CFoundItem
{
    int64_t StartOffset;     // bytes from the start of the volume
    int64_t Size;            // bytes; -1 = not known yet
    uint16_t Flags;          // FIF_*
    uint16_t Attributes;     // FAT attribute byte, 0 otherwise
    uint32_t Reserved1;      // alignment of Id; a store links its records through it (CFoundItemIndex.h)
    int64_t Id;              // identity within the volume; -1 = none
    int64_t ParentId;        // Id of the containing folder
    int16_t FormatId;        // signature id, 0 = none known
    uint16_t Reserved2;      // alignment of the times, kept zero
    FILETIME CreationTime;   // UTC; shown, sorted by and filtered on
    FILETIME LastWriteTime;
    FILETIME LastAccessTime;
    wchar_t* Name;           // zero-terminated; null = none; a volume node holds its CVolume here
    uint32_t TreeItem;       // node in the files tree; FOUND_ITEM_NO_TREE_ITEM = none
    uint32_t Reserved3[3];   // pads the record to its 88 bytes; a store links its records through [0]

    // A new zero-filled record from the process heap (every field 0, tree handle and size too),
    // or null when the heap has no room.
    static CFoundItem* Alloc();

    // Releases a heap record together with the name it owns (FIF_NAME_ALLOCATED). Null is ignored.
    static void Free(CFoundItem* item);

    // A zero-filled heap copy of a name, cut to FOUND_ITEM_NAME_MAX characters; null on no memory.
    static wchar_t* DuplicateName(const wchar_t* name);
    static void FreeName(wchar_t* name);

    // Id and parent id 0, flags 0, size -1, times 0, no name (an owned name is NOT released:
    // only records whose name has passed to the store are reset), no tree node.
    void Reset();

    // With a name: stores a heap copy and sets FIF_OWN_NAME | FIF_NAME_ALLOCATED (for records
    // that have no name yet; an earlier name is not released). With null: reads. Returns the
    // name, or "Unknown" when there is none.
    const wchar_t* InitName(const wchar_t* name);

    // With a non-empty name: stores a heap copy, releases the previous name when this record
    // owned it, sets FIF_OWN_NAME | FIF_NAME_ALLOCATED. With null or "" nothing changes. Returns
    // the current name (null when there is none).
    const wchar_t* SetName(const wchar_t* name);

    // Releases the owned name (if any) and clears the name and FIF_NAME_ALLOCATED.
    void ReleaseName();

    int IsFolder() const { return (Flags & FIF_FOLDER) ? 1 : 0; }
    int IsDeleted() const { return (Flags & FIF_DELETED) ? 1 : 0; }

    // The item's format record: by FormatId when not 0, else by the name's extension; null when
    // no format matches (may set FormatId, as the signature lookup does).
    CSignature* GetSignature();
};

static_assert(sizeof(FILETIME) == 8, "FILETIME is two 32-bit words");
static_assert(offsetof(CFoundItem, Size) == 8, "Size follows StartOffset");
static_assert(offsetof(CFoundItem, Flags) == 16, "Flags at 16");
static_assert(offsetof(CFoundItem, Id) == 24, "Id at 24");
static_assert(offsetof(CFoundItem, ParentId) == 32, "ParentId at 32");
static_assert(offsetof(CFoundItem, FormatId) == 40, "FormatId at 40");
static_assert(offsetof(CFoundItem, CreationTime) == 44, "times at 44");
#if defined(_M_IX86) || defined(__i386__)
static_assert(offsetof(CFoundItem, Name) == 68, "Name at 68");
static_assert(offsetof(CFoundItem, TreeItem) == 72, "TreeItem at 72");
static_assert(sizeof(CFoundItem) == 88, "a found item is an 88-byte record");
#endif

// Bytes of a record that a placeholder takes over from its real entry: everything up to the tree
// handle, so the placeholder keeps its node in the files tree.
#define FOUND_ITEM_HEAD_BYTES offsetof(CFoundItem, TreeItem)
