// Reads a found item's bytes from its volume as if it were a file (one contiguous run from its start).
#pragma once

#include <windows.h>
#include <stdint.h>

#include "engine/found/CFoundItem.h"

class CVolume;
class CUnreadableSectors;

// A full copy of the item's fields followed by a read position and the volume. The copy's name
// pointer is the store's: the reader never releases it.
class CFoundItemReader : public CFoundItem
{
public:
    CFoundItemReader();

    int64_t Position;   // bytes from the item's StartOffset
    CVolume* Volume;
    // Set by a Read that failed because the file-system reader that places the item could not
    // read the item itself (its own record, naming no sector of its data): where the data lies
    // is not known, so no later read of it can do better. Cleared by every Read.
    bool ItemFault;

    // Position 0 and the volume; with an item, a copy of all of its fields. Returns this reader.
    CFoundItemReader* Attach(CVolume* volume, const CFoundItem* item);

    // Reads from the current position and advances by what it returns. 512 bytes or more: whole
    // sectors only (count / 512 of them), the bytes read, 0 on failure. Less: count bytes (zeros
    // where the read failed), taken from one sector or from two when they cross a boundary.
    // With unreadable given, a read of whole sectors never stops at a bad one: a failed read is
    // split down to the sectors that cannot be read, which are zeros and listed there (volume
    // sectors), and every byte asked for is returned.
    int Read(void* buffer, int count, CUnreadableSectors* unreadable = 0);

    // Origin 0 sets, 1 adds, 2 goes to the item's size; returns the position.
    int64_t Seek(int64_t offset, int origin);
    // Seek from the start unless offset is -1; returns the position.
    int64_t SetPosition(int64_t offset);

    // E_FAIL when the item's start or its size lies beyond the volume, each tested alone.
    HRESULT CheckRange();

    // Folder path of the item on its volume's store, cut to capacity - 1 characters; its length.
    int GetFolderPath(wchar_t* out, int capacity);

private:
    // Copies count bytes (count below 512) at an absolute byte; false when the sectors could not
    // be read (the bytes are then zeros).
    bool ReadSmall(uint8_t* buffer, int count, int64_t absolute);
};

// Sector reads of the reader; tests serve them from memory.
extern uint32_t (*g_pfnFoundItemReadSectors)(CVolume* volume, void* buffer, int64_t first, int64_t count);
