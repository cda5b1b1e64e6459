// Growable array of found-item pointers.
#include "engine/found/CFoundItemArray.h"

#include "engine/found/CFoundItem.h"

#include <new>

// Keeps found-item pointers in the order they were added; destroying the array does not free the
// records.
CFoundItemArray::CFoundItemArray()
{
}

CFoundItemArray::~CFoundItemArray()
{
}

CFoundItem* CFoundItemArray::GetAt(int i) const
{
    // Null can also be a stored entry, since Add does not check its argument.
    if (i < 0 || (size_t)i >= m_items.size())
        return 0;
    return m_items[(size_t)i];
}

int CFoundItemArray::Add(CFoundItem* item)
{
    try
    {
        // If growing throws, push_back leaves the array unchanged, so 0 means nothing was added.
        m_items.push_back(item);
        return 1;
    }
    catch (const std::bad_alloc&)
    {
        return 0;
    }
}

void CFoundItemArray::Reserve(int count)
{
    if (count <= 0)
        return;
    try
    {
        // A count that is too large throws length_error, not bad_alloc, hence the wider catch.
        m_items.reserve((size_t)count);
    }
    catch (const std::exception&)
    {
        // Growing one entry at a time still works.
    }
}

int IsFolderItem(const CFoundItem* item)
{
    return (item && (item->Flags & FIF_FOLDER)) ? 1 : 0;
}
