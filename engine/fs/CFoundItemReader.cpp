// Reads a found item's bytes from its volume as if it were a file.
#include "engine/fs/CFoundItemReader.h"

#include <string.h>

#include "engine/device/CFileSystem.h"
#include "engine/found/CFoundItems.h"
#include "engine/device/CVolume.h"

static uint32_t ReadVolumeSectors(CVolume* volume, void* buffer, int64_t first, int64_t count)
{
    return volume->ReadSectors(buffer, first, count);
}

uint32_t (*g_pfnFoundItemReadSectors)(CVolume* volume, void* buffer, int64_t first, int64_t count) = ReadVolumeSectors;

static const int SECTOR = 512;

CFoundItemReader::CFoundItemReader() : Position(0), Volume(0), ItemFault(false)
{
    memset(static_cast<CFoundItem*>(this), 0, sizeof(CFoundItem));
    Reset();
}

CFoundItemReader* CFoundItemReader::Attach(CVolume* volume, const CFoundItem* item)
{
    Position = 0;
    Volume = volume;
    ItemFault = false;
    if (item)
        memcpy(static_cast<CFoundItem*>(this), item, sizeof(CFoundItem));
    return this;
}

// Small reads go through a cleared two-sector buffer: a failed read yields zeros, and a piece
// that crosses a sector boundary gets the bytes of the second sector too.
bool CFoundItemReader::ReadSmall(uint8_t* buffer, int count, int64_t absolute)
{
    uint8_t sectors[4096];
    memset(sectors, 0, sizeof(sectors));
    int64_t first = absolute / SECTOR;
    int within = (int)(absolute % SECTOR);
    int64_t needed = (within + count + SECTOR - 1) / SECTOR;
    uint32_t got = g_pfnFoundItemReadSectors(Volume, sectors, first, needed);
    memcpy(buffer, sectors + within, (size_t)count);
    return got >= (uint32_t)(within + count);
}

int CFoundItemReader::Read(void* buffer, int count, CUnreadableSectors* unreadable)
{
    ItemFault = false;
    if (!buffer || count <= 0 || !Volume)
        return 0;
    int64_t absolute = StartOffset + Position;
    if (StartOffset < 0 || Position < 0 || absolute < 0)
        return 0;
    uint8_t* out = (uint8_t*)buffer;

    // A file-system reader that knows where the item's data really lies (NTFS: data inside the
    // MFT record, fragmented files) serves the read; E_FAIL means it does not know the item. A new
    // walk may replace the volume's object meanwhile: the one read through is held for the read.
    CFileSystemHold fileSystem(Volume->AcquireFileSystem());
    if (fileSystem.Get())
    {
        CUnreadableSectors bad;
        HRESULT hr = fileSystem->FileRead(this, out, Position, (uint32_t)count, unreadable ? &bad : 0);
        // With a list of what could not be read, a read with bad sectors still gives the rest (a
        // fault that names no sector is a failed read all the same).
        if (hr == HRESULT_FROM_WIN32(ERROR_READ_FAULT) && unreadable && !bad.IsEmpty())
        {
            unreadable->Add(bad);
            hr = S_OK;
        }
        if (hr == S_OK)
        {
            Position += count;
            return count;
        }
        // The reader knows the item but the disk failed it: the contiguous run would hand out
        // another file's bytes in its place, so this is a failed read (of a drive that may be gone).
        if (hr != E_FAIL)
        {
            if (unreadable && bad.GoneError)
                unreadable->GoneError = bad.GoneError;
            // A read fault that names no sector of the data (a reader that was asked to name them): it
            // could not read the item itself. A gap in the data is another code, and only that chunk fails.
            ItemFault = unreadable && bad.IsEmpty() && hr == HRESULT_FROM_WIN32(ERROR_READ_FAULT);
            return 0;
        }
    }

    if (count < SECTOR)
    {
        ReadSmall(out, count, absolute);
        Position += count;
        return count;
    }

    // Items start on sector boundaries; a position inside a sector (after a small read) first
    // reads up to the boundary, so the sector reads below never return bytes from the wrong place.
    int done = 0;
    int within = (int)(absolute % SECTOR);
    if (within)
    {
        int head = SECTOR - within;
        if (!ReadSmall(out, head, absolute))
            return 0;
        done = head;
        Position += done;
        absolute += done;
    }
    int64_t sectors = (count - done) / SECTOR;
    if (sectors > 0 && unreadable)
    {
        // Within the budget and the stop of the job's chunk, when a job reads (its CReadScope).
        CSplitReadOptions split = {g_pfnFoundItemReadSectors, 0, false};
        CUnreadableSectors bad;
        Volume->ReadSectorsSplit(out + done, absolute / SECTOR, sectors, &bad, &split);
        unreadable->Add(bad);
        Position += sectors * SECTOR;
        done += (int)(sectors * SECTOR);
    }
    else if (sectors > 0)
    {
        uint32_t got = g_pfnFoundItemReadSectors(Volume, out + done, absolute / SECTOR, sectors);
        if (got > (uint32_t)(sectors * SECTOR))
            got = (uint32_t)(sectors * SECTOR);
        Position += got;
        done += (int)got;
    }
    return done;
}

int64_t CFoundItemReader::Seek(int64_t offset, int origin)
{
    if (origin == 0)
        Position = offset;
    else if (origin == 1)
        Position += offset;
    else if (origin == 2)
        Position = Size;
    return Position;
}

int64_t CFoundItemReader::SetPosition(int64_t offset)
{
    if (offset != -1)
        Seek(offset, 0);
    return Position;
}

HRESULT CFoundItemReader::CheckRange()
{
    if (!Volume)
        return E_FAIL;
    int64_t volumeSize = Volume->Size;
    // A negative start would read before the volume.
    if (StartOffset < 0)
        return E_FAIL;
    if (volumeSize < Size || volumeSize < StartOffset)
        return E_FAIL;
    return S_OK;
}

int CFoundItemReader::GetFolderPath(wchar_t* out, int capacity)
{
    if (!out || capacity <= 0)
        return 0;
    out[0] = 0;
    if (!Volume || !Volume->FoundItems)
        return 0;
    return Volume->FoundItems->GetFolderPath(this, out, capacity);
}
