// What the drive objects ask of the computer that lists them; the computer object answers it.
#pragma once

#include <stdint.h>

class CVolume;
class CVolumesList;
struct CFoundItem;

// The volumes, the volume list and the recovery jobs reach the computer object only through this,
// so they need not know what else the computer owns.
class IVolumeOwner
{
public:
    // The next id for a volume, image, found partition or signature group (safe from any thread).
    virtual int64_t NextId() = 0;
    // The list of the computer's volumes.
    virtual CVolumesList* GetVolumesList() = 0;
    // Lists a partition found on a drive (see CLocalComputer::AddFoundPartition).
    virtual void AddFoundPartition(CFoundItem* record) = 0;
    // True while the volume is current, selected or queued for analysis.
    virtual bool IsVolumeReferenced(CVolume* volume) = 0;
    // The volume being analysed or last analysed (the computer node before any analysis).
    virtual CVolume* GetCurrentVolume() = 0;

protected:
    ~IVolumeOwner() {}
};

// The computer object of the program; set by the first computer object made, cleared when it goes.
extern IVolumeOwner* g_pVolumeOwner;
