// The drive-image writer: copies every sector of a volume into a ".dsk" file on a thread of its own.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "engine/base/Atomic64.h"

class CVolume;
class CLocalComputer;

// Sectors per read and write (2 MiB).
#define IMAGE_CHUNK_SECTORS 4096
// Longest image path in characters, terminator included.
#define IMAGE_PATH_CHARS 1024

// Sector reads and file writes of the writer; tests make them fail.
extern uint32_t (*g_pfnImageReadSectors)(CVolume* volume, void* buffer, int64_t first, int64_t count);
extern BOOL(WINAPI* g_pfnImageWriteFile)(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD written,
                                         LPOVERLAPPED overlapped);

// One image job. The dialog holds it and reads Running, TotalSectors, Position and StartTime on
// its timer; the writer thread writes them. The 64-bit counters are written whole by the writer
// (InterlockedExchange64) and must be read whole too (AtomicRead64): a plain read on 32-bit x86
// can catch half of a new value. Notifications are posted to Window:
//   WM_IMAGE_PROGRESS (0, 0) after each chunk;
//   WM_IMAGE_DONE (unreadable sectors, saturated to 32 bits; 0) after a full copy or a stop;
//   WM_IMAGE_ERROR (0, system error code) when the volume cannot be opened, the file cannot be
//   made, the file would lie on the drive being imaged, or a write fails. No WM_IMAGE_DONE then.
// Only a whole image stays under Path (Complete 1). One that is not (a stop, a failed write, a
// fault, or not one sector read) never passes for one: what it holds from the drive is kept as
// Path + IMAGE_PARTIAL_SUFFIX (PartialPath; a name no image dialog offers), or Path + " (2)" +
// IMAGE_PARTIAL_SUFFIX and so on when an earlier one is there, or, when it holds nothing from the
// drive, the file is deleted.
#define IMAGE_PARTIAL_SUFFIX L".partial"

// The writer's figures, each read whole.
struct CImageProgress
{
    LONG Running;
    int64_t TotalSectors;
    int64_t Position;
    int64_t BadSectors;
};

struct CImageJob
{
    volatile LONG Running;
    HWND Window;
    CVolume* Volume;
    volatile int64_t TotalSectors;
    volatile int64_t Position;        // first sector of the chunk being copied
    wchar_t Path[IMAGE_PATH_CHARS];
    FILETIME StartTime;
    uint32_t StartTick;
    CLocalComputer* Owner;
    volatile int64_t BadSectors;      // sectors that could not be read and were written as zeros
    volatile LONG Error;              // system error code of a failed job, 0 otherwise
    volatile LONG Complete;           // 1 once Path holds an image of the whole drive
    wchar_t PartialPath[IMAGE_PATH_CHARS];   // where an image that is not whole was kept; "" none

    CImageJob();
    // What the user-interface thread shows: the 64-bit counters read whole (AtomicRead64).
    CImageProgress ReadProgress() const;
};

// Starts the writer thread for a job (4 MiB stack, through the computer object when there is
// one); INVALID_HANDLE_VALUE when it cannot start.
HANDLE StartImageJob(CImageJob* job);
DWORD WINAPI ImageJobThreadProc(LPVOID job);
// The copy itself: 0, or 0x80004005 when the volume cannot be opened.
HRESULT Image_Create(CImageJob* job, CVolume* volume);
