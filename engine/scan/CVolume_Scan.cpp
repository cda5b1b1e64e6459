// Drive object: its sector scan, made with the volume and freed with it (here, where the scan is known).
#include "engine/device/CVolume.h"

#include "engine/scan/CSectorScan.h"

void CVolume::MakeSectorScan()
{
    SectorScan = new CSectorScan(this);
}

void CVolume::WaitSectorScanIdle(DWORD ms)
{
    if (SectorScan)
        SectorScan->WaitIdle(ms);
}

void CVolume::FreeSectorScan()
{
    delete SectorScan;
    SectorScan = 0;
}

bool CVolume::IsSectorScanBusy()
{
    return SectorScan && SectorScan->IsBusy();
}
