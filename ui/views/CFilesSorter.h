// The rows of a found-files list and their order: folders before files, then the sort column either way.
#pragma once
#include <windows.h>
#include <shellapi.h>
#include <stdint.h>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct CFoundItem;
class CFoundItems;
class CVolume;

// The shell's call for a type name (SHGetFileInfoW); a seam for tests.
extern DWORD_PTR(WINAPI* g_pfnSorterGetFileInfoW)(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT size,
                                                  UINT flags);

// Sorting compares keys made once per row and kept: a text key is the system's sort key of the text
// (the order lstrcmpiW gives) and a type key the rank of the type's name among the names met, so a
// sort never calls the system's comparison or the shell per comparison. Turning the direction of the
// column last sorted reverses the folders and the files in place. Rows added after a sort
// wait at the end until the next Sort keys them and merges them in; a Sort may be told to key only
// so many rows, so a growing folder is taken in slices that never hold the user-interface thread
// long. A big folder sorted by another column is keyed and sorted on a thread of its own (SortInBackground):
// the rows keep their order until the new one is taken in whole. Used on one thread (the list's).
class CFilesSorter
{
public:
    enum Column
    {
        ColumnName = 0,
        ColumnSize = 1,
        ColumnType = 2,
        ColumnDate = 3,
        ColumnFolder = 4,  // "In Folder" of the find pane's results
        ColumnCount = 5
    };
    // Rows from which a sort that must make keys goes to its own thread.
    enum { BackgroundRows = 50000 };
    // Rows keyed under one hold of the store's lock on that thread: the analysis threads and the window that add
    // to and read the store never wait long.
    enum { RowsPerHold = 4096 };

    CFilesSorter();
    ~CFilesSorter();
    CFilesSorter(const CFilesSorter&) = delete;
    CFilesSorter& operator=(const CFilesSorter&) = delete;

    int FoldersFirst;  // 1: folders always come before files (never changed)
    int Descending;    // the direction of the last Sort

    // Every row, in order or waiting to be merged in.
    int GetCount() const { return (int)m_Rows.size(); }
    // The first GetOrderedCount() rows are in the order of the last Sort.
    int GetOrderedCount() const { return m_Ordered; }
    bool IsOrdered() const { return m_Ordered == (int)m_Rows.size(); }
    // The row's item; null unless 0 <= row < GetCount().
    CFoundItem* GetAt(int row) const;

    // Empties the rows (a sort on its thread is let go: its order is never taken in).
    void RemoveAll();
    void Reserve(int count);
    // Appends an item (not in order until the next Sort); 0 when there is no memory for it.
    int Add(CFoundItem* item);

    // Puts the rows in the order of the column (ColumnName...) and direction: by name, type and folder
    // A before Z, by size and date larger and later first; descending reverses that. With a budget, one
    // step: keys for at most budget rows that lack one are made and sorted into a run, or a run waiting
    // is merged into the rows in order (-1: everything at once). Records are read under the store's
    // lock. Returns true when every row is in order. While a sort runs on its thread a step does nothing
    // (false): the rows wait for that order.
    bool Sort(int column, int descending, CFoundItems* store, int budget = -1);

    // Starts that sort on a thread of its own when it has keys to make for BackgroundRows rows or more; message
    // (wParam 0) is posted to the window when its order can be taken in by TakeBackgroundSort. False, with
    // nothing started, when the sort is cheap here (only a turn of the direction, or few rows) or no thread
    // starts: Sort does it then. A sort on its thread already running is let go first. The thread holds a use of
    // the volume (when given) whose store it reads until it ends, so the store outlasts a let-go sort.
    bool SortInBackground(int column, int descending, CFoundItems* store, HWND window, UINT message,
                          CVolume* volume = nullptr);
    // A sort runs on its thread (its order not yet taken in).
    bool IsSorting() const { return m_Job != nullptr; }
    // Takes in the order the thread made: its rows in order, then the rows added meanwhile (to be merged in by the
    // next Sort step). False when there was nothing to take (not yet done, let go, or the store was emptied).
    bool TakeBackgroundSort();

    // The type text of a record with these fields: the built-in "Folder" for a folder, otherwise the
    // shell's type name for the name's extension and the attributes ("" when the shell gives none).
    // Cached by extension; valid until the sorter goes.
    const wchar_t* TypeName(const wchar_t* name, uint16_t attributes, bool folder);

    // Bytes the sorter holds for its rows and keys (the benchmark reports them).
    size_t MemoryBytes() const;

private:
    struct Row
    {
        uint64_t Key;      // first bytes of the text key, the type's rank, or the number, in unsigned order
        uint32_t Key2;     // the text key's next four bytes
        uint32_t Ref;      // bit 31: a folder; below: offset of the text key's rest, or the type's index
        CFoundItem* Item;
    };
    struct Order;
    class CTypeTable;
    struct CTypeOf;
    struct CKeyer;
    struct CJob;
    static DWORD WINAPI JobThread(LPVOID parameter);

    bool ComputeKeys(CFoundItems* store, int end);
    void Reverse();
    void SortRun(const Order& order);
    void MergeRun(const Order& order);
    void CancelJob();

    std::vector<Row> m_Rows;
    std::vector<uint8_t> m_Pool;   // rests of text keys: a 16-bit length, then the bytes
    int m_Ordered;
    int m_Keyed;                   // rows [0, m_Keyed) carry keys of m_KeyColumn
    int m_KeyColumn;               // -1: none yet
    int m_OrderedDescending;
    bool m_RunSorted;              // rows [m_Ordered, m_Keyed) are sorted, to be merged in
    std::shared_ptr<CTypeTable> m_Types;  // shared with a sort on its thread
    std::shared_ptr<CJob> m_Job;          // the sort on its thread, until taken in or let go
};
