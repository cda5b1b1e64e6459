// Growable array of found-item pointers (lists, selections, recovery lists); it never owns the records.
#pragma once

#include <stdint.h>
#include <vector>

struct CFoundItem;

class CFoundItemArray
{
public:
    CFoundItemArray();
    ~CFoundItemArray();

    int GetCount() const { return (int)m_items.size(); }

    // The pointer at i, or null when i is negative or not below the count.
    CFoundItem* GetAt(int i) const;

    // Appends; returns 0 when the memory cannot be had (the array is left as it was), else 1.
    int Add(CFoundItem* item);

    void RemoveAll() { m_items.clear(); }

    // Room for a known number of entries, so a large fill does not regrow many times.
    void Reserve(int count);

    CFoundItem** GetData() { return m_items.empty() ? 0 : &m_items[0]; }
    std::vector<CFoundItem*>& Vector() { return m_items; }

private:
    std::vector<CFoundItem*> m_items;
};

// 1 when the record is a folder (FIF_FOLDER), 0 otherwise or for null; the files-list sorter uses it.
int IsFolderItem(const CFoundItem* item);
