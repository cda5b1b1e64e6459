// Tests of the volume list: rebuild order over fake drives, kept images, media changes, keep-alive and a mapped letter.
#include <gtest/gtest.h>

#include <windows.h>
#include <dbt.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "device/CVolumeTestUtil.h"
#include "TestUtil.h"
#include "TestHost.h"
#include "engine/device/CFileSystem.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/base/CLog.h"
#include "engine/device/CVolumesList.h"
#include "engine/base/Messages.h"

namespace
{

// The machine the seams present: which device paths open, the letters and their drive types.
struct FakeMachine
{
    std::vector<std::wstring> Devices;
    // Bit 0 stands for A: and bit 25 for Z:, the layout GetLogicalDrives returns.
    DWORD Letters;
    UINT Types[26];
};
// The seams are plain function pointers with no context argument, so the fakes find their machine
// here. It is null outside a ScopedMachine, and a fake called then would read through null.
FakeMachine* g_machine = 0;

bool FakeProbe(const wchar_t* path)
{
    for (size_t i = 0; i < g_machine->Devices.size(); i++)
        if (g_machine->Devices[i] == path)
            return true;
    return false;
}

DWORD WINAPI FakeLogicalDrives()
{
    return g_machine->Letters;
}

UINT WINAPI FakeDriveType(LPCSTR root)
{
    // Only the first character of a root such as "C:\" counts: 'C' gives index 2. A lower-case 'c'
    // gives 34, falls outside the table and reads as no such drive.
    int i = root[0] - 'A';
    return i >= 0 && i < 26 ? g_machine->Types[i] : DRIVE_NO_ROOT_DIR;
}

// Installs the fake machine; the rebuild neither queries the fake drives nor pauses.
class ScopedMachine
{
public:
    explicit ScopedMachine(FakeMachine& machine)
    {
        g_machine = &machine;
        g_pfnProbeDevice = FakeProbe;
        g_pfnGetLogicalDrives = FakeLogicalDrives;
        g_pfnGetDriveTypeA = FakeDriveType;
        g_VolumesListStartQueries = false;
        m_wait = g_VolumesListQueryWait;
        m_pause = g_VolumesListSettlePause;
        g_VolumesListQueryWait = 0;
        g_VolumesListSettlePause = 0;
    }
    ~ScopedMachine()
    {
        g_pfnProbeDevice = m_probe;
        // These two pointers and the start flag go back to fixed values, not to saved ones, so two
        // of these objects must not be alive at once.
        g_pfnGetLogicalDrives = GetLogicalDrives;
        g_pfnGetDriveTypeA = GetDriveTypeA;
        g_VolumesListStartQueries = true;
        g_VolumesListQueryWait = m_wait;
        g_VolumesListSettlePause = m_pause;
        g_machine = 0;
    }

private:
    // The initialiser runs before the constructor body, so it picks up the probe in place before
    // FakeProbe is installed.
    bool (*m_probe)(const wchar_t*) = g_pfnProbeDevice;
    DWORD m_wait;
    DWORD m_pause;
};

FakeMachine StandardMachine()
{
    // Drives 0 and 1, SCSI port 0; C: fixed, D: CD-ROM, Z: network.
    FakeMachine m;
    m.Devices.push_back(L"\\\\.\\PHYSICALDRIVE0");
    m.Devices.push_back(L"\\\\.\\PHYSICALDRIVE1");
    m.Devices.push_back(L"\\\\.\\SCSI0");
    // Bits 2, 3 and 25 are C:, D: and Z:, which makes the mask 0x0200000C.
    m.Letters = (1u << 2) | (1u << 3) | (1u << 25);
    for (int i = 0; i < 26; i++)
        m.Types[i] = DRIVE_NO_ROOT_DIR;
    m.Types[2] = DRIVE_FIXED;
    m.Types[3] = DRIVE_CDROM;
    m.Types[25] = DRIVE_REMOTE;
    return m;
}

// Turns the list into one line of text so that order and kinds are checked in a single comparison.
// A physical volume prints its drive number, so two entries with number 0 both read "drive0".
std::string Describe(CVolumesList& list)
{
    std::string text;
    for (int i = 0; i < list.GetSize(); i++)
    {
        CVolume* v = list.GetAt(i);
        if (!text.empty())
            text += " ";
        if (v->Kind == VOL_PHYSICAL)
            text += "drive" + std::to_string(v->GetDriveNumber());
        else if (v->Kind == VOL_LOGICAL)
            text += std::string(1, v->DriveLetter) + ":";
        else if (v->Kind == VOL_IMAGE)
            text += "image";
        else if (v->Kind == VOL_FOUND_PARTITION)
            text += "partition";
        else
            text += "?";
    }
    return text;
}

} // namespace

TEST(CVolumesListTest, RebuildOrderOverFakeDrives)
{
    ScopedComputer computer;
    FakeMachine machine = StandardMachine();
    ScopedMachine seams(machine);
    CVolumesList& list = computer->VolumesList;
    EXPECT_EQ(0, list.GetSize());
    EXPECT_EQ(INVALID_HANDLE_VALUE, list.RefreshThread);
    // Refresh(0) rebuilds on the calling thread and returns the number of volumes; with 1 it
    // returns a thread handle, hence the casts on its result.
    EXPECT_EQ(4, (int)list.Refresh(0));
    // D: (CD-ROM) and Z: (network) are in the mask yet not listed. The last drive0 comes from
    // SCSI0, which is listed after the letters as a volume of the physical kind.
    EXPECT_EQ("drive0 drive1 C: drive0", Describe(list));

    CVolume* drive1 = list.GetAt(1);
    EXPECT_STREQ(L"Drive 1", drive1->Description);
    EXPECT_STREQ(L"\\\\.\\PHYSICALDRIVE1", drive1->GetDevicePath());
    // A physical drive keeps '0' plus its number in the letter field, so code that looks for a
    // letter must check Kind too.
    EXPECT_EQ('1', drive1->DriveLetter);
    EXPECT_EQ(3u, drive1->DriveType);
    EXPECT_EQ(VOL_STATUS_READY, drive1->Status);
    EXPECT_TRUE(drive1->Flags & FIF_VOLUME);
    // A volume's Name holds the volume's own address instead of text, so it must not be read as a
    // string; the readable name is in Description.
    EXPECT_EQ((wchar_t*)drive1, drive1->Name);
    CVolume* c = list.GetAt(2);
    EXPECT_EQ(3u, c->DriveType);
    EXPECT_EQ(VOL_STATUS_NOT_READY, c->Status) << "a letter is not ready before its request ends";
    EXPECT_NE(c->Id, drive1->Id);
    EXPECT_EQ((CVolume*)0, list.GetAt(4));
    EXPECT_EQ((CVolume*)0, list.GetAt(-1));
}

TEST(CVolumesListTest, ImagesSurviveARebuildAndFoundPartitionsGo)
{
    DiskManifest m;
    ASSERT_TRUE(m.Loaded());
    ScopedComputer computer;
    FakeMachine machine = StandardMachine();
    ScopedMachine seams(machine);
    CVolumesList& list = computer->VolumesList;
    list.Refresh(0);
    CVolume* image = computer->OpenImage(DiskImagePath("fat16.img").c_str());
    ASSERT_NE((CVolume*)0, image);
    CVolume* onImage = computer->OpenImage(DiskImagePath("mbr.img").c_str());
    ASSERT_NE((CVolume*)0, onImage);
    EXPECT_EQ(4u, FoundPartitionsOf(computer.Get(), onImage).size());

    CVolume* drive0 = list.GetAt(0);
    CFoundItem r;
    memset(&r, 0, sizeof(r));
    r.ParentId = drive0->Id;
    drive0->Size = 1 << 30;
    r.StartOffset = 1048576;
    r.FormatId = 7;
    computer->AddFoundPartition(&r);
    EXPECT_EQ("drive0 drive1 C: drive0 image image partition partition partition partition partition",
              Describe(list));

    list.Refresh(0);
    // The partition on drive 0 is gone; the images and the partitions on an image stay, after the drives.
    EXPECT_EQ("drive0 drive1 C: drive0 image image partition partition partition partition", Describe(list));
    EXPECT_EQ(image, list.GetAt(4));
    EXPECT_EQ(onImage, list.GetAt(5));
    // The old object is retired, not yet freed, at this point, so its address cannot have been
    // given to the new drive and comparing pointers is meaningful.
    EXPECT_NE(drive0, list.GetAt(0)) << "every drive object is new";
}

// A rebuild retires the volumes it drops as one generation of four and frees earlier generations
// in which no volume is in use or current. Generation 1 is held first by a use count, then by
// CurrentVolume, so after the second to fifth rebuilds the retired count is 4, 8, 8 and 4.
TEST(CVolumesListTest, DroppedVolumesAreFreedOnlyWhenNothingUsesThem)
{
    ScopedComputer computer;
    FakeMachine machine = StandardMachine();
    ScopedMachine seams(machine);
    CVolumesList& list = computer->VolumesList;
    list.Refresh(0);
    CVolume* held = list.GetAt(0);
    CVolume* analysed = list.GetAt(1);
    held->AddUse();
    list.Refresh(0);
    EXPECT_EQ(4, list.GetRetiredCount()) << "the first rebuild's volumes are kept one rebuild";
    EXPECT_FALSE(list.Contains(held));
    // Still readable memory: a view or job may still point at it.
    EXPECT_EQ((uint32_t)VOL_PHYSICAL, held->Kind);

    computer->CurrentVolume = analysed;
    list.Refresh(0);
    EXPECT_EQ(8, list.GetRetiredCount()) << "a generation with a volume in use stays whole";
    held->ReleaseUse();
    list.Refresh(0);
    EXPECT_EQ(8, list.GetRetiredCount()) << "the first generation holds the current volume; the second went";
    // The computer node is a member of the computer and not a volume in a retired generation, so
    // generations 1 and 3 can both go now.
    computer->CurrentVolume = &computer->ComputerNode;
    list.Refresh(0);
    EXPECT_EQ(4, list.GetRetiredCount()) << "only the generation dropped just now is left";
}

TEST(CVolumesListTest, BackgroundRefreshClearsItsHandle)
{
    ScopedComputer computer;
    FakeMachine machine = StandardMachine();
    ScopedMachine seams(machine);
    CVolumesList& list = computer->VolumesList;
    HANDLE thread = (HANDLE)list.Refresh(1);
    ASSERT_NE(INVALID_HANDLE_VALUE, thread);
    ASSERT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(thread, 20000));
    // The thread resets the field before it ends: once the wait returns, the list already reports
    // no rebuild in progress.
    EXPECT_EQ(INVALID_HANDLE_VALUE, list.RefreshThread);
    EXPECT_EQ(4, list.GetSize());
    EXPECT_EQ(0, list.Rescan());
    EXPECT_EQ(4, list.GetSize());
}

namespace
{

// The structure starts with the same size and type fields as DEV_BROADCAST_HDR, which is how a
// handler tells a volume notice from others. In the mask, bit 4 is E:.
DEV_BROADCAST_VOLUME Notice(DWORD mask)
{
    DEV_BROADCAST_VOLUME v;
    memset(&v, 0, sizeof(v));
    v.dbcv_size = sizeof(v);
    v.dbcv_devicetype = DBT_DEVTYP_VOLUME;
    v.dbcv_unitmask = mask;
    return v;
}

std::wstring LastLogLine()
{
    size_t n = g_pLog->GetCount();
    const wchar_t* line = n ? g_pLog->GetLine(n - 1) : 0;
    return line ? line : L"";
}

} // namespace

TEST(CVolumesListTest, MediumChanges)
{
    ScopedComputer computer;
    CVolumesList& list = computer->VolumesList;
    CVolume* e = new CVolume();
    e->Kind = VOL_LOGICAL;
    e->DriveLetter = 'E';
    e->Status = VOL_STATUS_READY;
    CVolume* f = new CVolume();
    f->Kind = VOL_LOGICAL;
    f->DriveLetter = 'F';
    f->Status = VOL_STATUS_READY;
    CVolume* drive21 = new CVolume();  // its letter field '0' + 21 reads as 'E'
    drive21->Kind = VOL_PHYSICAL;
    drive21->DriveLetter = '0' + 21;
    drive21->Status = VOL_STATUS_READY;
    list.Add(e);
    list.Add(f);
    list.Add(drive21);
    // A message-only window of this thread takes the place of the main window. Nothing pumps
    // messages here, so a posted message stays queued until PeekMessage takes it out.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, 0, 0);
    HWND oldMain = g_pTestHost->MainWindow;
    g_pTestHost->MainWindow = window;

    DEV_BROADCAST_VOLUME both = Notice((1u << 4) | (1u << 5));
    EXPECT_EQ(0, list.OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, (LPARAM)&both));
    EXPECT_EQ(VOL_STATUS_NOT_READY, e->Status);
    EXPECT_TRUE(e->IsMediumHeld());
    EXPECT_EQ(VOL_STATUS_READY, f->Status) << "only the lowest letter of the mask";
    // '0' is 48, and 48 + 21 is 69, the code of 'E'. Matching by letter alone would mark this
    // drive as removed as well.
    EXPECT_EQ(VOL_STATUS_READY, drive21->Status) << "a physical drive's letter field is no letter";
    EXPECT_NE(std::wstring::npos, LastLogLine().find(L"Drive E: Medium removed!"));
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, window, WM_MEDIUM_CHANGED, WM_MEDIUM_CHANGED, PM_REMOVE));
    EXPECT_EQ((WPARAM)DBT_DEVICEREMOVECOMPLETE, msg.wParam);

    EXPECT_EQ(0, list.OnDeviceChange(DBT_DEVICEARRIVAL, (LPARAM)&both));
    EXPECT_EQ(VOL_STATUS_READY, e->Status);
    EXPECT_FALSE(e->IsMediumHeld());
    EXPECT_NE(std::wstring::npos, LastLogLine().find(L"Volume E: Medium connected!"));
    EXPECT_TRUE(PeekMessageW(&msg, window, WM_MEDIUM_CHANGED, WM_MEDIUM_CHANGED, PM_REMOVE));

    // Not a volume, not an arrival or removal, no header: nothing happens.
    size_t lines = g_pLog->GetCount();
    DEV_BROADCAST_VOLUME port = Notice(1u << 4);
    port.dbcv_devicetype = DBT_DEVTYP_PORT;
    list.OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, (LPARAM)&port);
    list.OnDeviceChange(DBT_DEVICEQUERYREMOVE, (LPARAM)&both);
    list.OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, 0);
    DEV_BROADCAST_VOLUME none = Notice(0);
    list.OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, (LPARAM)&none);
    EXPECT_EQ(VOL_STATUS_READY, e->Status);
    EXPECT_EQ(lines, g_pLog->GetCount());
    EXPECT_FALSE(PeekMessageW(&msg, window, WM_MEDIUM_CHANGED, WM_MEDIUM_CHANGED, PM_REMOVE));

    g_pTestHost->MainWindow = oldMain;
    DestroyWindow(window);
}

namespace
{

// Lives on the test's stack and is shared with the thread, so the test must wait for the thread
// before it reads Got or returns.
struct HeldRead
{
    CVolume* Volume;
    uint32_t Got;
};

DWORD WINAPI ReadOnce(LPVOID parameter)
{
    HeldRead* r = (HeldRead*)parameter;
    uint8_t buffer[512];
    r->Got = r->Volume->ReadSectors(buffer, 1, 1);
    return 0;
}

} // namespace

TEST(CVolumesListTest, RemovedMediumHoldsTheAnalysisAtItsNextRead)
{
    TempDisk disk(std::vector<uint8_t>(512 * 8, 7));
    CVolume v;
    v.Kind = VOL_IMAGE;
    wcscpy(v.DevicePath, disk.Path().c_str());
    v.Size = 4096;
    LONG oldRunning = g_pTestHost->ScanRunning;
    // Reads are held only while a scan runs, so without this the suspended read would go straight
    // through.
    g_pTestHost->ScanRunning = 1;
    v.SuspendWork();
    HeldRead r = {&v, 0};
    HANDLE thread = CreateThread(0, 0, ReadOnce, &r, 0, 0);
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(thread, 500)) << "the read waits for the medium";
    v.ResumeWork();
    EXPECT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
    CloseHandle(thread);
    EXPECT_EQ(512u, r.Got);

    // A stopped analysis is not held: its last read goes through (and fails or not) at once.
    v.SuspendWork();
    g_pTestHost->ScanRunning = 0;
    uint8_t buffer[512];
    // Runs on the test's own thread while the volume is still suspended: if the read were held,
    // nothing would be left to resume it.
    EXPECT_EQ(512u, v.ReadSectors(buffer, 2, 1));
    v.ResumeWork();
    g_pTestHost->ScanRunning = oldRunning;
}

// The letter of the mapped image, added to what GetLogicalDrives reports: Wine opens and types a
// drive link made while the program runs, but its drive mask keeps the letters it started with.
char g_mappedLetter = 0;
// Needs g_mappedLetter set to 'A' to 'Z' first, as the shift would otherwise be out of range; 'E'
// sets bit 4.
DWORD WINAPI LogicalDrivesWithMapped()
{
    return GetLogicalDrives() | (1u << (g_mappedLetter - 'A'));
}

TEST(CVolumesListTest, LetterMappedToAnImageIsListedQueriedAndReadable)
{
    DiskManifest m;
    ASSERT_TRUE(m.Loaded());
    std::wstring fixtures = EnvironmentValue(L"VANTRELL_FIXTURES");
    ASSERT_FALSE(fixtures.empty());
    char letter = CMappedLetter::FreeLetter();
    ASSERT_NE(0, letter);
    // Declared before the computer, so it is destroyed after it and the letter outlasts the
    // volumes that read through it.
    CMappedLetter mapped(letter, fixtures + L"/disk_images", fixtures + L"/disk_images/fat16.img");
    ASSERT_TRUE(mapped.Ok()) << "could not link the letter in the Wine prefix";
    ASSERT_TRUE(mapped.WaitUntilOpens()) << "the mapped letter does not open";

    ScopedComputer computer;
    // Only the letters, no physical drives or ports (Wine's are fakes).
    FakeMachine machine;
    // With an empty device list no path probes as present. Types stays unset, since the real
    // GetDriveTypeA takes over below before the rebuild.
    machine.Letters = 0;
    ScopedMachine seams(machine);
    g_mappedLetter = letter;
    // Must follow ScopedMachine, whose constructor installs the fakes and turns requests off; its
    // destructor puts the usual functions back.
    g_pfnGetLogicalDrives = LogicalDrivesWithMapped;
    g_pfnGetDriveTypeA = GetDriveTypeA;
    g_VolumesListStartQueries = true;
    g_VolumesListQueryWait = 20000;

    computer->VolumesList.Refresh(0);
    CVolume* found = 0;
    for (int i = 0; i < computer->VolumesList.GetSize(); i++)
        if (computer->VolumesList.GetAt(i)->DriveLetter == letter)
            found = computer->VolumesList.GetAt(i);
    ASSERT_NE((CVolume*)0, found) << "the mapped letter is listed";
    EXPECT_EQ((uint32_t)VOL_LOGICAL, found->Kind);
    EXPECT_EQ(3u, found->DriveType);
    EXPECT_EQ(INVALID_HANDLE_VALUE, found->QueryThread) << "its request has ended";
    EXPECT_EQ(VOL_STATUS_READY, found->Status);
    EXPECT_EQ(4u, found->FileSystem->Type);
    EXPECT_EQ(m.Number("fat16.img", "bytes"), found->Size);
    EXPECT_EQ(m.Number("fat16.img", "sectors"), found->TotalSectors);

    std::vector<uint8_t> buffer(512 * 4);
    ASSERT_EQ(2048u, found->ReadSectors(&buffer[0], 0, 4));
    std::string head = ReadWholeFile(DiskImagePath("fat16.img")).substr(0, 2048);
    EXPECT_EQ(0, memcmp(&buffer[0], head.data(), 2048));
}
