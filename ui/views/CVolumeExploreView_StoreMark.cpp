// The views' mark in a store's id index, by which they tell that the store has been emptied.
#include "ui/views/CVolumeExploreView_StoreMark.h"

#include "engine/found/CFoundItems.h"

#include <map>

namespace
{
// Below every id a reader or the store makes (ids from disk are not negative; the store's own are -12 to -19).
const int64_t kMarkId = (int64_t)0x8000000000004D56ull;
}

uint32_t explore::StoreGeneration(CFoundItems* store)
{
    if (!store)
        return 0;
    static std::map<const CFoundItems*, CFoundItem*> marks;
    CFoundItem*& mark = marks[store];
    if (!mark)
    {
        mark = CFoundItem::Alloc();
        if (!mark)
            return 0;
        mark->Id = kMarkId;
        mark->ParentId = kMarkId;
        // No data of its own: it stays out of the offset index. It is added only while it is not indexed.
        mark->Flags = FIF_LOST_FOLDER;
        mark->TreeItem = FOUND_ITEM_NO_TREE_ITEM;
    }
    if (store->FindById(kMarkId) != mark)
    {
        // The generation is kept in the mark's offset, which nothing reads.
        ++mark->StartOffset;
        store->Add(mark, 0);
    }
    return (uint32_t)mark->StartOffset;
}
