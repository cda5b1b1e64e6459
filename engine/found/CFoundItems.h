// Per-volume store of found items: records, indexes by id, parent and offset, roots and notifications.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <set>
#include <string>
#include <vector>

#include "engine/found/CFoundItem.h"
#include "engine/found/CFoundItemArray.h"
#include "engine/found/CFoundItemIndex.h"
#include "engine/found/CNameArena.h"

class CVolume;

// What the store needs to know of a file format (a signature record).
struct CFoundItemFormat
{
    int Id;
    int GroupId;
    int SearchEnable;
    int View;
    wchar_t Prefix[128];
    wchar_t Extension[100];
};

// Source of format records; the program's one answers from the signature database, tests give
// their own table.
class IFoundItemFormats
{
public:
    virtual ~IFoundItemFormats() {}
    // The format of an item (by format id, else by the name's extension; may set item->FormatId).
    virtual int ForItem(CFoundItem* item, CFoundItemFormat* out) = 0;
    virtual int ById(int formatId, CFoundItemFormat* out) = 0;
    // Title of a group record; 0 when the group has none.
    virtual int GroupTitle(int groupId, wchar_t* out, int capacity) = 0;
};

// The formats of the signature database (g_pSignatures).
IFoundItemFormats* GetSignatureFormats();

// What became of a scan hit handed to CFoundItems::TakeScanHit.
enum
{
    SCAN_HIT_KEPT = 0,     // the store owns it now
    SCAN_HIT_MERGED = 1,   // an item already lay at its offset; the hit was freed
    SCAN_HIT_REFUSED = 2   // its format is disabled, or it could not be stored; the hit was freed
};

// Kinds of change that CFoundItems::GetChangesSince reports besides the FIC_ codes of
// WM_FOUND_ITEM_CHANGED (Messages.h); no notification carries these two.
#define FIC_SIZES_CHANGED 64   // stored records got their sizes from a find after them
#define FIC_RESET 128          // the store was emptied (a new analysis): refill from nothing

// Receiver of change notifications instead of the main window (tests).
typedef void (*FoundItemsSink)(void* context, CFoundItem* item, int code);

// A view's copy of one record: its fields, its name and the record it came from (to act on).
struct CFoundItemSnapshot
{
    CFoundItem Item;        // Item.Name points into Name (null when empty) until the vector changes
    CFoundItem* Source;
    std::wstring Name;
};

// Locking: analysis threads add while the user interface reads. Every public operation takes the
// store's lock; a view that shows fields of a record copies them with CopyItem (or holds a
// CFoundItemsLock while it reads), because sizes, flags and names change under it.
// Records released by RemoveAll are kept until the RemoveAll after it (or FreeRetired, or the
// store's end), so a view that still holds pointers from the previous analysis reads valid memory.
//
// Memory: a record the store keeps costs its 88 bytes (as a heap block), its name, a pointer in
// Items and a few bytes of index (see CFoundItemIndex.h); made-up names of scan finds come from a
// name arena. A store of ten million records fits in a 32-bit process.
class CFoundItems
{
    // First, so that the indexes that use it can be made with it.
    CItemLinks m_links;

public:
    explicit CFoundItems(CVolume* volume = 0);
    ~CFoundItems();

    CFoundItemArray Items;          // records in the order added (group folders are not here)
    CIdIndex ById;                  // key Id; a new record goes before those with the same key
    CParentIndex ByParent;          // key ParentId
    COffsetIndex ByOffset;          // key StartOffset; only records that hold data, once active
    CFoundItem* LostFragmentsRoot;  // "Filesystem (lost fragments)", id -18
    CFoundItem* LostFilesRoot;      // "Lost files", id -19
    CFoundItem* Root;               // "Filesystem"; its id is the walked root directory's
    CVolume* Volume;
    uint32_t OffsetIndexActive;
    IFoundItemFormats* Formats;     // GetSignatureFormats() unless a test gives another

    void Lock() { EnterCriticalSection(&m_lock); }
    void Unlock() { LeaveCriticalSection(&m_lock); }

    // Indexes a record (and appends it to Items when alsoToArray). The record stays its owner's:
    // the volume node, the roots, a reader record. Returns 1, 0 on failure.
    int Add(CFoundItem* record, int alsoToArray);

    // Keeps a copy of an entry a file-system reader decoded. The name the record owns
    // (FIF_NAME_ALLOCATED) passes to the store whatever the outcome, and the caller's record is
    // left without it; a name the record does not own is copied. Returns the stored record, or
    // null when its format is disabled or it could not be stored.
    CFoundItem* AddFromWalk(CFoundItem* record);

    // Stores a heap record made by the sector scan. Returns it when kept (the store owns it), the
    // record with Flags 0xFFFF when an item already lay at its offset (merged), or null when its
    // format is disabled or it could not be stored. In the last two cases the record is still the
    // caller's, who must free it (CFoundItem::Free); TakeScanHit does that.
    CFoundItem* AddFromScan(CFoundItem* record);

    // AddFromScan that always takes the hit: what is not kept is freed here. *stored (optional)
    // receives the kept record or null. Returns SCAN_HIT_*.
    int TakeScanHit(CFoundItem* hit, CFoundItem** stored);

    // Makes the placeholder folder for the record's missing parent; returns it.
    CFoundItem* AddLostFolder(const CFoundItem* record);

    // The group folder (a folder under "Lost files") for the record's format, made on first use;
    // null when the format is unknown.
    CFoundItem* GetScanGroupFolder(const CFoundItem* record);

    // Builds the offset index once, when it goes from inactive to active. Returns 1.
    int ActivateOffsetIndex();

    // With no cookie the first record with the key; with a cookie starting at -1 each call gives
    // the next one and remembers its place; null when there is no further one.
    CFoundItem* FindById(int64_t id, int* cookie = 0);
    CFoundItem* FindChild(int64_t parentId, int* cookie = 0);

    // Appends every record whose parent id is the key; returns the number appended.
    int GetChildren(int64_t parentId, CFoundItemArray& out);
    // How many of them are folders (volume nodes and a folder naming itself its parent left out),
    // from a count the index keeps: no child is looked at.
    int CountSubFolders(int64_t parentId);

    // Appends every record of Items; returns the number appended.
    int GetItems(CFoundItemArray& out);

    CFoundItem* FindByOffset(int64_t offset);
    // The first record past the given offset, when something is stored at the offset.
    CFoundItem* FindNextByOffset(int64_t offset);
    // The first record past the record's offset with the record's format id.
    CFoundItem* FindNextOfSameType(const CFoundItem* record);
    // The first record that starts past offset (of formatId only when sameFormat), whether or not
    // anything is stored at offset; null when there is none.
    CFoundItem* FindAfterOffset(int64_t offset, bool sameFormat, int formatId);

    // Sets FIF_CONTAINS_DELETED on the record (when a folder) and on the folders above it.
    void MarkContainsDeleted(CFoundItem* record);

    // "Folder" for a folder (result 0); the shell's type name for a file (non-zero when given).
    int GetTypeName(const CFoundItem* record, wchar_t* out, int capacity);

    // Folder path of the record ("C:\a\b\", "\a\", "lost_folder_7\"), cut to capacity - 1
    // characters and always terminated; returns its length.
    int GetFolderPath(const CFoundItem* record, wchar_t* out, int capacity);
    std::wstring GetFolderPath(const CFoundItem* record);

    // Empties the indexes and the array and releases the records the store made (the roots stay).
    void RemoveAll(CVolume* volume = 0);

    // Releases what earlier RemoveAll calls kept for views that might still point at it; call
    // only when no view holds such pointers. Nothing is released while records are held.
    void FreeRetired();

    // A job that keeps pointers to records across analyses (a recovery's list) holds the records:
    // while any hold is out, nothing that RemoveAll releases is freed. What was kept goes at the
    // first RemoveAll after the last hold ended (views may point at what the one before retired).
    void HoldRecords();
    void ReleaseRecords();

    int GetCount();

    // Copies a record's fields under the lock; its name goes into nameBuffer (cut, terminated) and
    // out->Name points there (null without a buffer or a name). A volume node keeps its pointer.
    int CopyItem(const CFoundItem* item, CFoundItem* out, wchar_t* nameBuffer, int nameCapacity);

    // Copies of every child of a folder, taken under one hold of the lock; returns the count.
    int CopyChildren(int64_t parentId, std::vector<CFoundItemSnapshot>& out);

    // Change notifications go to the sink instead of the main window (null restores the window).
    void SetSink(FoundItemsSink sink, void* context);

    // At most this many change notifications a second (0: no limit). A walk adds hundreds of
    // thousands of entries a second; posted one by one they would fill the user interface
    // thread's message queue, and a full queue refuses the analysis-done messages the wizard
    // waits for. What the limit leaves out is kept in the change generation below.
    uint32_t NotificationsPerSecond;
    // Notifications left out because of the limit (or refused by a full queue).
    uint32_t GetDroppedNotifications();

    // Every change moves the store's generation on, whether or not a notification went out for
    // it. A view keeps the generation it has shown and, at idle, asks which kinds of change came
    // since (FIC_* bits, FIC_SIZES_CHANGED and FIC_RESET included); the call also gives the
    // generation they bring it to, so each view has its own cursor and no view's look hides a
    // change from another:
    //     if (store->GetChangeGeneration() != seen)
    //         kinds = store->GetChangesSince(seen, &seen);
    // After FIC_RESET or FIC_PLACEHOLDER_TAKEN a tree built from notifications alone would be
    // wrong: the view refills. A generation of 0 is before every change.
    uint64_t GetChangeGeneration();
    uint32_t GetChangesSince(uint64_t seen, uint64_t* now);

    // Number of records the store has made or taken since the last RemoveAll (roots excluded).
    int GetOwnedCount();

    // Bytes the store holds besides the records and their heap names: the array, the indexes and
    // the name arena (for the benchmark).
    size_t GetIndexBytes();

private:
    CFoundItems(const CFoundItems&);
    CFoundItems& operator=(const CFoundItems&);

    // What one RemoveAll let go of, kept until the views can no longer point at it.
    struct CRetired
    {
        std::vector<CFoundItem*> Records;     // Items and the records indexed without being there
        std::set<const CFoundItem*> Foreign;  // those of them that were never the store's
        CNameArena Names;
        std::vector<wchar_t*> ReplacedNames;
    };

    void MakeRoots();
    void Post(CFoundItem* item, int code);
    void NoteChange(uint32_t kind);
    bool HoldsData(const CFoundItem* record) const;
    void InsertByOffset(CFoundItem* record, bool sizeRule);
    // Puts a record the store owns into Items (or the unlisted ones) and the indexes; false when
    // there was no room to list it (the caller then frees it).
    bool KeepRecord(CFoundItem* record, int alsoToArray);
    void IndexRecord(CFoundItem* record);
    // Lists a record in Items (or with the unlisted ones); false when there is no room. The id
    // index grows here, before the record joins the records it is rebuilt from.
    bool ListRecord(CFoundItem* record, int alsoToArray);
    void GrowIdIndex();
    CFoundItem* FindParent(const CFoundItem* record);
    CFoundItem* FindGroupFolder(int64_t groupId);
    void RetireName(wchar_t* name);
    void BuildFolderPath(const CFoundItem* record, std::wstring& out);
    void FreeGeneration(CRetired* generation);

    CRITICAL_SECTION m_lock;
    std::vector<CFoundItem*> m_unlisted;      // indexed but not in Items (group folders, Add(x, 0))
    std::vector<size_t> m_unlistedAt;         // the count of Items when each of them came
    std::set<const CFoundItem*> m_foreign;    // put in with Add: never released by the store
    CNameArena m_names;                       // made-up names of the records kept since RemoveAll
    int m_ownedCount;
    std::vector<CRetired*> m_retired;         // released by RemoveAll, freed at a later one
    std::vector<wchar_t*> m_replacedNames;    // placeholder names replaced since the last RemoveAll
    FoundItemsSink m_sink;
    void* m_sinkContext;
    DWORD m_notifyWindowStart;
    uint32_t m_notifiedInWindow;
    uint32_t m_droppedNotifications;
    uint64_t m_generation;
    uint64_t m_kindGeneration[8];             // generation of the last change of each kind bit
    int m_recordHolds;
};

// Holds a store's lock for a scope.
class CFoundItemsLock
{
public:
    explicit CFoundItemsLock(CFoundItems* store) : m_store(store) { if (m_store) m_store->Lock(); }
    ~CFoundItemsLock() { if (m_store) m_store->Unlock(); }

private:
    CFoundItemsLock(const CFoundItemsLock&);
    CFoundItemsLock& operator=(const CFoundItemsLock&);
    CFoundItems* m_store;
};

// Environment of the store: texts and main window (CFoundItems_Env.cpp), the volume's fields
// (device/CFoundItems_Volume.cpp, where the volume is known).
const wchar_t* FoundItemsText(UINT id, const wchar_t* builtIn);
HWND FoundItemsMainWindow();
void FoundItemsCountScanFile(CVolume* volume);
char FoundItemsDriveLetter(CVolume* volume);
int64_t FoundItemsVolumeId(CVolume* volume);

// Formats a text with one number conversion (expected "d" or "I64d"). A text from a language
// file whose conversions are not exactly that one falls back to builtIn, so a translation can
// never make the formatter read arguments that are not there.
void FormatNumberText(const wchar_t* format, const wchar_t* builtIn, const wchar_t* conversion,
                      int64_t value, wchar_t* out, int capacity);
