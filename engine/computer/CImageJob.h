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
// The rename that sets a partial image aside; tests make it fail as a file a scanner holds does.
extern BOOL(WINAPI* g_pfnImageMoveFileExW)(LPCWSTR from, LPCWSTR to, DWORD flags);

// One image job. The dialog holds it and reads Running, TotalSectors, Position and StartTime on
// its timer; the writer thread writes them. The 64-bit counters are written whole by the writer
// (InterlockedExchange64) and must be read whole too (AtomicRead64): a plain read on 32-bit x86
// can catch half of a new value. Notifications are posted to Window:
//   WM_IMAGE_PROGRESS (0, 0) after each chunk;
//   WM_IMAGE_DONE (unreadable sectors, saturated to 32 bits; 0) after a full copy or a stop;
//   WM_IMAGE_ERROR (0, system error code) when the volume cannot be opened, the file cannot be
//   made, the file would lie on the drive being imaged, a write fails or the drive stops answering.
//   No WM_IMAGE_DONE then.
// Each chunk's reads share one budget (CReadScope). A chunk that spends it (a damaged area) makes the
// writer jump ahead, twice as far each time, and the sectors jumped over are copied after the rest.
// Only a whole image stays under Path (Complete 1): every sector was tried (read, or found
// unreadable and written as zeros). One that is not (a stop, a failed write, a drive gone, a fault,
// or not one sector read) never passes for one: it ends at its last sector read, and what it holds
// from the drive is kept as Path + IMAGE_PARTIAL_SUFFIX (PartialPath; a name no image dialog
// offers), or Path + " (2)" + IMAGE_PARTIAL_SUFFIX and so on when an earlier one is there (the name
// cut short when it would be too long). It is never deleted: when it cannot be renamed at all it
// stays under Path, and PartialPath is Path. A file that holds nothing from the drive is deleted.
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
    volatile int64_t Position;        // sectors tried before the chunk being copied (its first sector, until a jump)
    wchar_t Path[IMAGE_PATH_CHARS];
    FILETIME StartTime;
    uint32_t StartTick;
    CLocalComputer* Owner;
    volatile int64_t BadSectors;      // sectors that could not be read and were written as zeros
    volatile LONG Error;              // system error code of a failed job, 0 otherwise
    volatile LONG Complete;           // 1 once Path holds an image of the whole drive
    wchar_t PartialPath[IMAGE_PATH_CHARS];   // where an image that is not whole was kept; "" none
    volatile int64_t UntriedSectors;  // at the end: sectors no read was tried for (a stop, a drive gone)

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
