// The size a size rule gives a sector-scan find: the format's default size, the distance to the next find (of
// any format or of the find's own), or a size the user gives, bounded by the volume's end.
#include "engine/recovery/ProbableSize.h"

#include "engine/device/CVolume.h"
#include "engine/found/CFoundItem.h"
#include "engine/found/CFoundItems.h"
#include "engine/scan/CSignatureList.h"

namespace
{

// Start of the first item past the item's start (of its format when sameFormat); -1 when there is none.
int64_t NextStart(CVolume* volume, const CFoundItem& item, bool sameFormat)
{
    CFoundItems* store = volume ? volume->FoundItems : 0;
    if (!store)
        return -1;
    CFoundItemsLock lock(store);
    CFoundItem* next = store->FindAfterOffset(item.StartOffset, sameFormat, item.FormatId);
    return next ? next->StartOffset : -1;
}

// A size that reads nothing is none; one past the volume's end is cut there when cut, else none.
int64_t Bounded(CVolume* volume, const CFoundItem& item, int64_t size, bool cut)
{
    if (size <= 0 || item.StartOffset < 0)
        return -1;
    int64_t room = RoomToVolumeEnd(volume, item);
    if (room < 0)
        return size;
    if (room == 0)
        return -1;
    if (size > room)
        return cut ? room : -1;
    return size;
}

} // namespace

int64_t RoomToVolumeEnd(CVolume* volume, const CFoundItem& item)
{
    if (!volume || volume->Size <= 0)
        return -1;
    return item.StartOffset >= 0 && item.StartOffset < volume->Size ? volume->Size - item.StartOffset : 0;
}

int64_t ProbableFileSize(CVolume* volume, const CFoundItem& item, int rule, int64_t customBytes)
{
    // The format lookup may note the format id (found by the name) in the record it is given: it gets a copy,
    // whose id then also picks the finds of the same format.
    CFoundItem copy = item;
    CSignature* format = g_pSignatures ? g_pSignatures->FindForItem(&copy) : 0;
    int64_t defaultBytes = format ? (int64_t)format->DefaultSize * 1024 : 0;
    if (rule == SIZE_RULE_NEXT_ANY || rule == SIZE_RULE_NEXT_SAME)
    {
        int64_t next = NextStart(volume, copy, rule == SIZE_RULE_NEXT_SAME);
        if (next > item.StartOffset)
        {
            int64_t size = Bounded(volume, item, next - item.StartOffset, false);
            if (size > 0)
                return size;
        }
        return Bounded(volume, item, defaultBytes, true);
    }
    if (rule == SIZE_RULE_CUSTOM)
        return Bounded(volume, item, customBytes, true);
    return Bounded(volume, item, defaultBytes, true);
}
