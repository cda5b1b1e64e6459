// The rows of a found-files list and their order: folders before files, then the sort column either way.
#pragma once
#include <windows.h>
#include <stdint.h>
#include <map>
#include <string>
#include <vector>

struct CFoundItem;
class CFoundItems;

// Sorting compares keys made once per row and kept: a text key is the system's sort key of the text
// (the order lstrcmpiW gives) and a type key the rank of the type's name among the names met, so a
// sort never calls the system's comparison or the shell per comparison. Turning the direction of the
// column last sorted reverses the folders and the files in place. Rows added after a sort
// wait at the end until the next Sort keys them and merges them in; a Sort may be told to key only
// so many rows, so a growing folder is taken in slices that never hold the user-interface thread
// long. Used on one thread (the list's).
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

    CFilesSorter();

    int FoldersFirst;  // 1: folders always come before files (never changed)
    int Descending;    // the direction of the last Sort

    // Every row, in order or waiting to be merged in.
    int GetCount() const { return (int)m_Rows.size(); }
    // The first GetOrderedCount() rows are in the order of the last Sort.
    int GetOrderedCount() const { return m_Ordered; }
    bool IsOrdered() const { return m_Ordered == (int)m_Rows.size(); }
    // The row's item; null unless 0 <= row < GetCount().
    CFoundItem* GetAt(int row) const;

    void RemoveAll();
    void Reserve(int count);
    // Appends an item (not in order until the next Sort); 0 when there is no memory for it.
    int Add(CFoundItem* item);

    // Puts the rows in the order of the column (ColumnName...) and direction: by name, type and folder
    // A before Z, by size and date larger and later first; descending reverses that. With a budget, one
    // step: keys for at most budget rows that lack one are made and sorted into a run, or a run waiting
    // is merged into the rows in order (-1: everything at once). Records are read under the store's
    // lock. Returns true when every row is in order.
    bool Sort(int column, int descending, CFoundItems* store, int budget = -1);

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

    bool ComputeKeys(CFoundItems* store, int end);
    bool KeyRow(Row& row, CFoundItems* store);
    void KeyText(Row& row, const wchar_t* text);
    uint32_t TypeIndex(const wchar_t* name, uint16_t attributes, bool folder);
    uint32_t AddType(const wchar_t* extension, size_t length, uint16_t attributes);
    void Reverse();
    void SortRun(const Order& order);
    void MergeRun(const Order& order);
    void RankTypes();
    int CompareKeys(const Row& a, const Row& b) const;

    std::vector<Row> m_Rows;
    std::vector<uint8_t> m_Pool;   // rests of text keys: a 16-bit length, then the bytes
    int m_Ordered;
    int m_Keyed;                   // rows [0, m_Keyed) carry keys of m_KeyColumn
    int m_KeyColumn;               // -1: none yet
    int m_OrderedDescending;
    bool m_RunSorted;              // rows [m_Ordered, m_Keyed) are sorted, to be merged in
    std::vector<std::wstring> m_Types;       // type texts by index; 0 is "Folder"
    std::vector<uint32_t> m_TypeRanks;       // rank of each type text in lstrcmpiW order
    std::map<uint64_t, uint32_t> m_TypeByShortExtension;   // extensions of up to 7 ASCII characters, packed
    std::map<std::wstring, uint32_t> m_TypeByExtension;    // the others
    bool m_TypesChanged;
};
