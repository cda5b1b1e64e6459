// EngineDriver's --recover and --image: every listed file through the recovery job, the whole source through the image writer.
#include "EngineDriver_Recover.h"

#include <windows.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "engine/found/CFoundItems.h"
#include "engine/computer/CImageJob.h"
#include "engine/recovery/CRecovery.h"
#include "engine/device/CVolume.h"
#include "engine/base/Messages.h"

namespace
{

// An outcome without a case of its own reads "failed", so a newly added code shows up as a failure
// until it gets a case here.
const char* OutcomeName(int outcome)
{
    switch (outcome)
    {
    case RECOVERY_DONE:
        return "recovered";
    case RECOVERY_PARTIAL:
        return "partial";
    case RECOVERY_SKIPPED:
        return "skipped";
    case RECOVERY_EMPTY:
        return "empty";
    case RECOVERY_REFUSED:
        return "refused";
    default:
        return "failed";
    }
}

// Paths go out in UTF-8, as the listing does: names from disk are rarely plain ASCII.
std::string Utf8(const std::wstring& text)
{
    // This first call only measures. The length is passed explicitly, so no terminating null is
    // counted, and empty text gives 0 and an empty string.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), 0, 0, 0, 0);
    std::string out((size_t)(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], bytes, 0, 0);
    return out;
}

// Files only: folders, roots and volume nodes hold no bytes of their own.
bool IsRecoverable(const CFoundItem* item)
{
    // A null item or a negative start offset is turned down too.
    return item && !(item->Flags & (FIF_FOLDER | FIF_VOLUME | FIF_LOST_FOLDER)) && item->StartOffset >= 0;
}

} // namespace

std::wstring PartitionRecoveryFolder(const wchar_t* folder, CVolume* partition)
{
    // A null folder leaves a relative path, and a null partition counts as offset 0. Folder D:\out
    // and offset 1048576 give D:\out\vol_1048576\.
    std::wstring path = folder ? folder : L"";
    if (!path.empty() && path.back() != L'\\')
        path.push_back(L'\\');
    wchar_t name[64];
    _snwprintf(name, 63, L"vol_%I64d\\", partition ? partition->DeviceOffset : 0);
    // _snprintf writes no terminator when the text fills the count.
    name[63] = 0;
    return path + name;
}

int RecoverVolumeFiles(CVolume* volume, const wchar_t* folder, FILE* out)
{
    // The 1 returned here looks the same to the caller as one file that was not whole.
    if (!volume || !volume->FoundItems || !folder)
        return 1;
    CRecovery job;
    job.Volume = volume;
    job.SizeMode = 2;
    CFoundItemArray items;
    volume->FoundItems->GetItems(items);
    int notWhole = 0;
    for (int i = 0; i < items.GetCount(); i++)
    {
        CFoundItem* item = items.GetAt(i);
        if (!IsRecoverable(item))
            continue;
        job.RecoverFile(item, folder);
        std::vector<CRecoveryResult> results = job.GetResults();
        if (results.empty())
            continue;
        const CRecoveryResult& r = results.back();
        // An empty file counts as whole. With three recovered, one empty, one partial and one
        // refused, the function returns 2.
        if (r.Outcome != RECOVERY_DONE && r.Outcome != RECOVERY_EMPTY)
            notWhole++;
        fprintf(out, "%s %I64d %s\n", OutcomeName(r.Outcome), r.Written,
                Utf8(r.Path.empty() ? r.Name : r.Path).c_str());
    }
    fprintf(out, "recover summary: recovered %ld partial %ld not whole %d\n", (long)job.Recovered,
            (long)job.Partial, notWhole);
    return notWhole;
}

int WriteVolumeImage(CVolume* volume, const wchar_t* path, FILE* out)
{
    if (!volume || !path)
        return 1;
    CImageJob job;
    job.Volume = volume;
    wcsncpy(job.Path, path, IMAGE_PATH_CHARS - 1);
    // wcsncpy leaves a path that fills the buffer unterminated; a longer one is cut.
    job.Path[IMAGE_PATH_CHARS - 1] = 0;
    HANDLE thread = StartImageJob(&job);
    if (thread == INVALID_HANDLE_VALUE)
    {
        fprintf(out, "image error start\n");
        return 1;
    }
    // The thread works on the job in this stack frame, so it must end before the results are read
    // or the function returns.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    if (job.Error)
    {
        fprintf(out, "image error %ld\n", (long)job.Error);
        return 1;
    }
    // Widening before multiplying keeps large sizes right: 4194304 sectors are 2147483648 bytes,
    // one more than a signed 32-bit value holds.
    fprintf(out, "image done %I64d bad_sectors %I64d\n", (int64_t)job.TotalSectors * 512, (int64_t)job.BadSectors);
    return 0;
}
