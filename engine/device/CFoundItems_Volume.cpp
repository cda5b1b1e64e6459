// Found-items store: what it reads of its volume (here, where the volume is known).
#include "engine/found/CFoundItems.h"

#include "engine/device/CVolume.h"

void FoundItemsCountScanFile(CVolume* volume)
{
    if (volume)
        InterlockedIncrement(&volume->ScanFilesFound);
}

char FoundItemsDriveLetter(CVolume* volume)
{
    return volume ? volume->DriveLetter : 0;
}

int64_t FoundItemsVolumeId(CVolume* volume)
{
    return volume ? volume->Id : 0;
}
