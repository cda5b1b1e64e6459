// EngineDriver: runs the real engine on one drive or image and prints what it found, for end-to-end checks and benchmarks.
//
//   EngineDriver.exe [--fs-only | --scan-only | --lost-partitions] [--partitions]
//                    [--recover DIR] [--image OUT.dsk] [--no-window] SOURCE
// --no-window gives the engine no main window, so the store posts no change notifications (the
// benchmark's measure of what storing a hit costs beside them).
//
// Output (UTF-8, tab-separated): one line per item of each analysed volume's store
//   <volume offset> file|folder live|deleted fs|scan <start> <size> <format id> <path>
// one line per partition found on SOURCE
//   partition <offset> <size> <file-system name>
// and last the summary "folders N files N scanfiles N partitions N ms N".
// The process's peak working set goes to stderr ("peak_memory_kib N") for the benchmark, and so
// do the sector scan's hits and the time the volume took to store them ("scan_hits N store_us N").
// Exit code: 0 whenever the analysis ran; 2 when SOURCE cannot be opened; 1 for bad arguments
// or a fault of the program itself.
#include <windows.h>
#include <psapi.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <set>
#include <string>
#include <vector>

#include "EngineDriver_Recover.h"
#include "TestHost.h"
#include "engine/device/CFileSystem.h"
#include "engine/found/CFoundItems.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/base/CLog.h"
#include "engine/scan/CSectorScan.h"
#include "engine/scan/CSignatureList.h"
#include "engine/device/CVolume.h"

namespace
{

enum
{
    PASSES_BOTH,
    PASSES_FS,
    PASSES_SCAN,
    PASSES_LOST_PARTITIONS
};

struct COptions
{
    int Passes = PASSES_BOTH;
    bool Partitions = false;
    bool NoWindow = false;
    const wchar_t* Source = 0;
    const wchar_t* RecoverDir = 0;
    const wchar_t* ImagePath = 0;
};

struct CTotals
{
    long Folders = 0;
    long Files = 0;
    long ScanFiles = 0;
    long Partitions = 0;
};

void Print(const std::wstring& line)
{
    int bytes = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), (int)line.size(), 0, 0, 0, 0);
    std::string out((size_t)(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, line.c_str(), (int)line.size(), &out[0], bytes, 0, 0);
    out += '\n';
    fwrite(out.data(), 1, out.size(), stdout);
}

std::wstring Number(int64_t value)
{
    wchar_t text[32];
    _snwprintf(text, 31, L"%I64d", value);
    text[31] = 0;
    return text;
}

// The engine posts to the main window; a message-only window takes the posts so that its queue
// is drained while a pass runs.
HWND MakeMessageWindow()
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(0);
    wc.lpszClassName = L"VantrellEngineDriver";
    RegisterClassW(&wc);
    return CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, wc.hInstance, 0);
}

void PumpUntil(HANDLE thread)
{
    if (!thread || thread == INVALID_HANDLE_VALUE)
        return;
    for (;;)
    {
        DWORD result = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        if (result != WAIT_OBJECT_0 + 1)
            return;
    }
}

// When the last analysis pass ended: the wizard's stop after a finished pass is not part of it.
DWORD g_PassesEnd = 0;

// Every scan hit goes to its volume's hook as in the program; the driver only times the hook.
// Hits come from one worker at a time, in order.
LONG g_ScanHits = 0;
LONGLONG g_StoreTicks = 0;

void TimedScanHit(void* context, CFoundItem* hit)
{
    LARGE_INTEGER before, after;
    QueryPerformanceCounter(&before);
    ((CVolume*)context)->OnScanHit(hit);
    QueryPerformanceCounter(&after);
    g_StoreTicks += after.QuadPart - before.QuadPart;
    g_ScanHits++;
}

void RunPass(CVolume* volume, HANDLE thread)
{
    PumpUntil(thread);
    g_PassesEnd = GetTickCount();
    g_pComputer->StopAnalysis(volume, 1);
}

// The passes as the four-step wizard runs them: the file-system pass, its stop on completion,
// then the sector scan and its stop on completion.
void RunPasses(CVolume* volume, int passes)
{
    volume->SectorScan->HitSink = TimedScanHit;
    volume->SectorScan->HitSinkContext = volume;
    if (passes == PASSES_BOTH || passes == PASSES_FS)
        RunPass(volume, volume->StartFileSystemAnalysis());
    if (passes == PASSES_BOTH || passes == PASSES_SCAN)
        RunPass(volume, volume->StartSectorScan(0));
    // What "Search Lost Drives" starts: a scan that keeps only boot sectors.
    if (passes == PASSES_LOST_PARTITIONS)
        RunPass(volume, volume->StartSectorScan(1));
    volume->SectorScan->WaitIdle(30000);
}

// The item's path: under "Filesystem" from the root directory down without the root's name,
// under the other roots starting with that root's name.
std::wstring ItemPath(CFoundItems* store, const CFoundItem* item)
{
    wchar_t name[FOUND_ITEM_NAME_MAX + 1];
    CFoundItem copy;
    std::vector<std::wstring> parts;
    std::set<const CFoundItem*> seen;
    const CFoundItem* current = item;
    int64_t rootId = store->Root->Id;
    for (int depth = 0; current && depth < 512; depth++)
    {
        if (!seen.insert(current).second)
            break;
        name[0] = 0;
        store->CopyItem(current, &copy, name, FOUND_ITEM_NAME_MAX + 1);
        parts.push_back(name);
        int64_t parent = copy.ParentId;
        if (parent == rootId && current != store->Root)
            break;
        if (parent == ITEM_ID_LOST_FRAGMENTS || parent == ITEM_ID_LOST_FILES)
        {
            CFoundItem* root = parent == ITEM_ID_LOST_FRAGMENTS ? store->LostFragmentsRoot : store->LostFilesRoot;
            name[0] = 0;
            store->CopyItem(root, &copy, name, FOUND_ITEM_NAME_MAX + 1);
            parts.push_back(name);
            break;
        }
        CFoundItem* up = 0;
        int cookie = -1;
        // The folder with that id (a file may share an id with a folder in a broken table).
        for (CFoundItem* c = store->FindById(parent, &cookie); c; c = store->FindById(parent, &cookie))
        {
            if (c->Flags & FIF_FOLDER)
            {
                up = c;
                break;
            }
        }
        current = up;
    }
    std::wstring path;
    for (size_t i = parts.size(); i-- > 0;)
    {
        path += parts[i];
        if (i)
            path += L'/';
    }
    return path;
}

void PrintVolume(CVolume* volume, int64_t sourceOffset, CTotals& totals)
{
    CFoundItems* store = volume->FoundItems;
    CFoundItemArray items;
    store->GetItems(items);
    int64_t volumeOffset = volume->DeviceOffset - sourceOffset;
    for (int i = 0; i < items.GetCount(); i++)
    {
        CFoundItem* item = items.GetAt(i);
        if (!item || (item->Flags & FIF_VOLUME) || item == store->Root || item == store->LostFilesRoot ||
            item == store->LostFragmentsRoot)
            continue;
        CFoundItem copy;
        wchar_t name[8];
        store->CopyItem(item, &copy, name, 8);
        bool folder = (copy.Flags & FIF_FOLDER) != 0;
        // Scan finds are the records that take their size from the next find.
        bool scan = (copy.Flags & FIF_SIZE_BY_NEXT) != 0;
        std::wstring line = Number(volumeOffset);
        line += folder ? L"\tfolder" : L"\tfile";
        line += (copy.Flags & FIF_DELETED) ? L"\tdeleted" : L"\tlive";
        line += scan ? L"\tscan\t" : L"\tfs\t";
        line += Number(copy.StartOffset) + L"\t" + Number(copy.Size) + L"\t" + Number(copy.FormatId) + L"\t";
        line += ItemPath(store, item);
        Print(line);
        if (folder)
            totals.Folders++;
        else
        {
            totals.Files++;
            if (scan)
                totals.ScanFiles++;
        }
    }
}

std::vector<CVolume*> PartitionsOf(CVolume* source)
{
    std::vector<CVolume*> found;
    std::vector<CVolume*> all = g_pComputer->VolumesList.Snapshot();
    for (size_t i = 0; i < all.size(); i++)
        if (all[i] != source && all[i]->Parent == source &&
            (all[i]->Kind == VOL_FOUND_PARTITION || all[i]->Kind == VOL_PARTITION))
            found.push_back(all[i]);
    return found;
}

void PrintPartition(CVolume* partition, int64_t sourceOffset)
{
    uint32_t type = partition->FileSystem ? partition->FileSystem->Type : 0;
    const wchar_t* name = type ? CFileSystem::TypeNameOf(type) : L"";
    if (!wcscmp(name, L"Unknown"))
        name = L"";
    Print(L"partition\t" + Number(partition->DeviceOffset - sourceOffset) + L"\t" + Number(partition->Size) + L"\t" +
          name);
}

CVolume* OpenSource(const wchar_t* source)
{
    // A device path: a drive letter as the drive list would give it.
    if (!wcsncmp(source, L"\\\\.\\", 4))
    {
        CVolume* volume = new CVolume();
        volume->Kind = VOL_LOGICAL;
        if (wcslen(source) == 6 && source[5] == L':')
            volume->DriveLetter = (char)towupper(source[4]);
        else
        {
            volume->Kind = VOL_IMAGE; // any other device path is opened as it stands
            wcsncpy(volume->DevicePath, source, VOL_PATH_LENGTH - 1);
        }
        volume->Id = g_pComputer->NextId();
        volume->Flags |= FIF_VOLUME;
        volume->Name = (wchar_t*)volume;
        g_pComputer->VolumesList.Add(volume);
        volume->QueryInformation();
        if (!volume->OpenDrive())
            return 0;
        if (volume->Size <= 0 && volume->TotalSectors > 0)
            volume->Size = volume->TotalSectors * 512;
        if (volume->TotalSectors <= 0 && volume->Size > 0)
            volume->TotalSectors = volume->Size / 512;
        volume->Status = VOL_STATUS_READY;
        return volume;
    }
    return g_pComputer->OpenImage(source);
}

bool ParseArguments(int argc, wchar_t** argv, COptions& options)
{
    for (int i = 1; i < argc; i++)
    {
        const wchar_t* a = argv[i];
        if (!wcscmp(a, L"--fs-only"))
            options.Passes = PASSES_FS;
        else if (!wcscmp(a, L"--scan-only"))
            options.Passes = PASSES_SCAN;
        else if (!wcscmp(a, L"--lost-partitions"))
            options.Passes = PASSES_LOST_PARTITIONS;
        else if (!wcscmp(a, L"--partitions"))
            options.Partitions = true;
        else if (!wcscmp(a, L"--no-window"))
            options.NoWindow = true;
        else if (!wcscmp(a, L"--recover") && i + 1 < argc)
            options.RecoverDir = argv[++i];
        else if (!wcscmp(a, L"--image") && i + 1 < argc)
            options.ImagePath = argv[++i];
        else if (a[0] == L'-' && a[1] == L'-')
            return false;
        else if (!options.Source)
            options.Source = a;
        else
            return false;
    }
    return options.Source != 0;
}

int Drive(const COptions& options)
{
    CTestHost* host = new CTestHost();
    host->Settings.ShowFileNames = 0;
    g_pEngineHost = &host->Host;
    g_pComputer = new CLocalComputer();
    g_pLog = &g_pComputer->Log;
    g_pSignatures = &g_pComputer->Signatures;
    g_pSignatures->LoadAll();
    host->MainWindow = options.NoWindow ? 0 : MakeMessageWindow();

    CVolume* source = OpenSource(options.Source);
    if (!source)
    {
        fwprintf(stderr, L"EngineDriver: cannot open %s\n", options.Source);
        return 2;
    }
    int64_t sourceOffset = source->DeviceOffset;

    if (options.ImagePath)
        WriteVolumeImage(source, options.ImagePath, stdout);

    DWORD start = GetTickCount();
    RunPasses(source, options.Passes);
    std::vector<CVolume*> partitions = PartitionsOf(source);
    std::vector<CVolume*> analysed(1, source);
    if (options.Partitions)
    {
        int passes = options.Passes == PASSES_LOST_PARTITIONS ? PASSES_BOTH : options.Passes;
        for (size_t i = 0; i < partitions.size(); i++)
        {
            RunPasses(partitions[i], passes);
            analysed.push_back(partitions[i]);
        }
    }
    DWORD elapsed = (g_PassesEnd ? g_PassesEnd : GetTickCount()) - start;

    CTotals totals;
    for (size_t i = 0; i < analysed.size(); i++)
        PrintVolume(analysed[i], sourceOffset, totals);
    for (size_t i = 0; i < partitions.size(); i++)
        PrintPartition(partitions[i], sourceOffset);
    totals.Partitions = (long)partitions.size();

    if (options.RecoverDir)
    {
        RecoverVolumeFiles(source, options.RecoverDir, stdout);
        for (size_t i = 1; i < analysed.size(); i++)
            RecoverVolumeFiles(analysed[i], PartitionRecoveryFolder(options.RecoverDir, analysed[i]).c_str(), stdout);
    }

    fflush(stdout);
    wchar_t summary[160];
    _snwprintf(summary, 159, L"folders %ld files %ld scanfiles %ld partitions %ld ms %lu", totals.Folders, totals.Files,
               totals.ScanFiles, totals.Partitions, (unsigned long)elapsed);
    summary[159] = 0;
    Print(summary);

    PROCESS_MEMORY_COUNTERS memory;
    memset(&memory, 0, sizeof(memory));
    memory.cb = sizeof(memory);
    if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory)))
        fwprintf(stderr, L"peak_memory_kib %lu\n", (unsigned long)(memory.PeakWorkingSetSize / 1024));
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    fwprintf(stderr, L"scan_hits %ld store_us %I64d\n", g_ScanHits,
             frequency.QuadPart ? g_StoreTicks * 1000000 / frequency.QuadPart : 0);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    COptions options;
    if (!ParseArguments(argc, argv, options))
    {
        fwprintf(stderr, L"usage: EngineDriver.exe [--fs-only | --scan-only | --lost-partitions] [--partitions] [--no-window] "
                         L"[--recover DIR] [--image OUT.dsk] SOURCE\n");
        return 1;
    }
    int result = 1;
    try
    {
        result = Drive(options);
    }
    catch (...)
    {
        fwprintf(stderr, L"EngineDriver: fault\n");
        result = 1;
    }
    fflush(stdout);
    // Worker threads of the engine end with the process, as in the program.
    ExitProcess((UINT)result);
}
