// A window's own copy of a found item: its fields and its name, taken under its store's lock.
#include "ui/dialogs/FoundItemCopy.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFoundItems.h"
#include <string.h>
#include <wchar.h>

void CopyFoundItem(CVolume* volume, const CFoundItem* item, CFoundItem* out, wchar_t* name, int capacity)
{
    if (!item || !out)
        return;
    if (!volume || !volume->FoundItems || !volume->FoundItems->CopyItem(item, out, name, capacity))
    {
        memcpy(out, item, sizeof(CFoundItem));
        out->Name = nullptr;
        if (item->Name && name && capacity > 0 && !(item->Flags & FIF_VOLUME))
        {
            wcsncpy(name, item->Name, (size_t)capacity - 1);
            name[capacity - 1] = 0;
            out->Name = name;
        }
    }
    out->Flags &= (uint16_t)~FIF_NAME_ALLOCATED;
}
