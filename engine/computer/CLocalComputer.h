// The computer object: the volume list, log, signature database, ids, images, found partitions and the analysis queue.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <vector>

#include "engine/found/CFilesFilter.h"
#include "engine/base/CLog.h"
#include "engine/recovery/CRecovery.h"
#include "engine/recovery/CTryOpenRecovery.h"
#include "engine/scan/CSignatureList.h"
#include "engine/device/CVolume.h"
#include "engine/device/CVolumesList.h"
#include "engine/device/IVolumeOwner.h"

// File-system type code and name of a partition-type byte (or of a boot-sector format id of the
// sector scan). The name is empty for a type the engine does not read.
struct CPartitionTypeName
{
    uint32_t Type;
    const wchar_t* Name;
};
CPartitionTypeName PartitionTypeToFileSystem(int partitionType);

// Entry of an image-writer thread; the drive-image writer supplies it.
typedef DWORD(WINAPI* ImageThreadProc)(LPVOID job);

// Stack reserve of the image-writer thread.
#define IMAGE_THREAD_STACK 0x400000

// The one object standing for the machine being examined. Made once at start-up and never
// destroyed while the program runs. Its constructor starts no thread: the wizard starts the
// first rebuild of the volume list.
class CLocalComputer : public IVolumeOwner
{
public:
    CLocalComputer();
    virtual ~CLocalComputer();

    // Ids for volumes, images, found partitions, signature groups and tree nodes: counts down
    // from 0xFFFFFFFFFFFF0000, so the first is 0xFFFFFFFFFFFEFFFF. Safe from any thread.
    int64_t NextId() override;

    // Opens a drive-image file and lists it as a ready volume; null when it does not open.
    CVolume* OpenImage(const wchar_t* path);

    // Lists a partition found on a drive by the partition-table walk or by the sector scan. The
    // record carries the drive's id (ParentId), the byte offset on the drive (StartOffset) and the
    // partition type or boot-sector format id (FormatId). Safe from any thread.
    void AddFoundPartition(CFoundItem* record) override;
    // The same for a partition whose main boot sector is gone: bootCopySector (> 0) is the sector,
    // within the partition, of the backup copy its boot analysis reads instead.
    void AddFoundPartition(CFoundItem* record, int64_t bootCopySector);

    // Checks that the target folder (null: the settings' one) is not on the analysed drive and
    // creates it (one level). 1 when it exists now, 0 when refused or not made.
    int CreateTargetFolder(const wchar_t* path, int quiet);

    // Starts an image-writer thread for a job with a 4 MiB stack; INVALID_HANDLE_VALUE when it
    // cannot start. The drive-image writer makes this object the job's owner and passes its
    // thread entry here.
    HANDLE StartImage(LPVOID job, ImageThreadProc threadProc);

    // The analysis queue (analysis/CLocalComputer_Analysis.cpp).
    void StartAnalysis(CVolume* volume);
    void AnalysisFinished(CVolume* volume);
    int StopAnalysis(CVolume* volume, int quiet);
    void SearchLostDrives(CVolume* volume);
    bool IsQueued(CVolume* volume);
    std::vector<CVolume*> GetQueue();
    // The one rule for "an analysis runs", which every window asks: the host's scan flag is set, or the analysed
    // volume (CurrentVolume) is in a pass (its status is that of the file-system pass or of the sector scan: one
    // state, not a set of bits, since a drive that is not ready shares a bit with the pass) or its pass's threads
    // still run.
    bool IsAnalysisRunning() const;

    // True when the volume is the current or selected volume or waits in the queue (the
    // volume list then keeps it through a rebuild).
    bool IsVolumeReferenced(CVolume* volume) override;

    CVolumesList* GetVolumesList() override { return &VolumesList; }
    CVolume* GetCurrentVolume() override { return CurrentVolume; }

    CVolumesList VolumesList;
    CFilesFilter Filter;
    std::vector<CVolume*> AnalysisQueue;   // guarded by the queue lock; read through GetQueue
    CLog Log;
    CSignatureList Signatures;
    CVolume* volatile CurrentVolume;
    CVolume* volatile SelectedVolume;
    CVolume ComputerNode;
    CRecovery Recovery;                // selected files to the target folder
    CTryOpenRecovery TryOpenRecovery;  // files to the temporary folder, then opened
    int64_t LastId;

private:
    CLocalComputer(const CLocalComputer&);
    CLocalComputer& operator=(const CLocalComputer&);

    CVolume* FindKnownPartition(CVolume* drive, int64_t offset);
    int CountFoundPartitions(CVolume* root);

    CRITICAL_SECTION m_idLock;
    CRITICAL_SECTION m_queueLock;
    CRITICAL_SECTION m_partitionLock;   // one found partition at a time: check and add as one step
};

extern CLocalComputer* g_pComputer;
