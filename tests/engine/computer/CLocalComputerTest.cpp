// Tests of the computer object: ids, found partitions, the target-folder check, the image start and the queue.
#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "device/CVolumeTestUtil.h"
#include "recovery/CRecoveryTestUtil.h"
#include "TestUtil.h"
#include "TestHost.h"
#include "engine/base/IEngineQuestions.h"
#include "engine/device/CFileSystem.h"
#include "engine/found/CFoundItems.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/base/CLog.h"
#include "engine/base/Messages.h"

namespace
{

// The last line that is not an error: the test drives have no device, so reading their boot
// sectors logs errors after the line a test looks for.
std::wstring LastLogLine()
{
    // The index counts down from the line count and is used as n - 1, so the unsigned n never
    // wraps and an empty log skips the loop.
    for (size_t n = g_pLog->GetCount(); n > 0; n--)
    {
        // A null line is passed over just like an error line, because wcsstr must not get a null
        // text.
        const wchar_t* line = g_pLog->GetLine(n - 1);
        if (line && !wcsstr(line, L"ERR: "))
            return line;
    }
    // With nothing but errors in the log the result is empty, so EndsWith with a real tail fails
    // the test instead of reading a null pointer.
    return L"";
}

// The length is compared first: without that, the unsigned difference would wrap for a text
// shorter than its tail. An empty tail matches any text.
bool EndsWith(const std::wstring& text, const std::wstring& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A drive of the computer's list with a known size; nothing behind it is read.
CVolume* AddDrive(CLocalComputer* computer, uint32_t kind, int64_t size, char letter = 0)
{
    CVolume* v = new CVolume();
    v->Kind = kind;
    // The id has to be set before a record is built for the drive, as Record copies it. Ids count
    // down, so a drive added later has the smaller id.
    v->Id = computer->NextId();
    v->Size = size;
    v->DriveLetter = letter;
    // All drives made here share one number, so the tests tell them apart by pointer or id.
    v->DriveNumber = 120;
    computer->VolumesList.Add(v);
    return v;
}

// Builds what the scan hands to AddFoundPartition: the drive by its id rather than its pointer,
// the offset in bytes from the drive's start, and the type byte of a partition table. Since only
// the id is passed, a record can also name a drive that the list does not hold.
CFoundItem Record(CVolume* drive, int64_t offset, int type)
{
    CFoundItem r;
    // The fields not set below have to be 0, not leftovers of the stack.
    memset(&r, 0, sizeof(r));
    r.ParentId = drive->Id;
    r.StartOffset = offset;
    r.FormatId = (int16_t)type;
    return r;
}

// A message-only window standing in for the main window, for the posted notifications.
class ScopedMainWindow
{
public:
    // The host's window is saved in the initialiser list, before the body replaces it.
    ScopedMainWindow() : m_old(g_pTestHost->MainWindow)
    {
        // A child of HWND_MESSAGE is never visible and gets no broadcasts. The tests run no
        // message loop, so what is posted to it stays in this thread's queue until Take fetches
        // it.
        Window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, 0, 0);
        g_pTestHost->MainWindow = Window;
    }
    ~ScopedMainWindow()
    {
        // The host gets its old window back first, so it never holds the handle of a destroyed
        // one.
        g_pTestHost->MainWindow = m_old;
        DestroyWindow(Window);
    }
    // Removes every posted message of that number; returns their wParams.
    std::vector<WPARAM> Take(UINT message)
    {
        std::vector<WPARAM> params;
        MSG msg;
        // The same number as lower and upper limit picks just this message and leaves other
        // numbers queued. PeekMessageW does not wait, so the loop ends when none is left. It has
        // to run on the thread that created the window.
        while (PeekMessageW(&msg, Window, message, message, PM_REMOVE))
            params.push_back(msg.wParam);
        return params;
    }
    HWND Window;

private:
    HWND m_old;
};

// What the engine tells the user is caught, never shown.
struct BoxCatcher : IEngineQuestions
{
    // The list of texts is static and outlives a test, so it is emptied here to let each test
    // count from 0.
    BoxCatcher() : m_scope(this) { Texts().clear(); }
    static std::vector<std::wstring>& Texts()
    {
        // A local static is created on the first call and shared by all catchers, so a test can
        // read it without having the object at hand.
        static std::vector<std::wstring> texts;
        return texts;
    }
    bool ConfirmStopScan(const wchar_t*, const wchar_t*) override { return true; }
    // A null text is kept as an empty entry, so the number of entries still equals the number of
    // boxes.
    void ShowTargetFolderError(const wchar_t* text, const wchar_t*) override { Texts().push_back(text ? text : L""); }
    bool ConfirmDeleteTemporaryFiles(const wchar_t*, const wchar_t*) override { return false; }
    ScopedQuestions m_scope;
};

} // namespace

// NextId lowers LastId first and returns the new value: from 0xFFFFFFFFFFFF0000, which is -65536
// as a signed number, the first id is -65537. The start value itself is never handed out.
TEST(CLocalComputerTest, IdsCountDownFromTheTop)
{
    ScopedComputer computer;
    EXPECT_EQ((int64_t)0xFFFFFFFFFFFF0000ull, computer->LastId);
    EXPECT_EQ((int64_t)0xFFFFFFFFFFFEFFFFull, computer->NextId());
    EXPECT_EQ((int64_t)0xFFFFFFFFFFFEFFFEull, computer->NextId());
    EXPECT_EQ((int64_t)0xFFFFFFFFFFFEFFFDull, computer->NextId());
    // A computer with nothing selected points at its own node, not at null.
    EXPECT_EQ(&computer->ComputerNode, computer->CurrentVolume);
    EXPECT_EQ(&computer->ComputerNode, computer->SelectedVolume);
}

namespace
{

// Each thread has its own record and fills its own vector, so the computer's id counter is the
// only thing the threads share.
struct IdTaker
{
    CLocalComputer* Computer;
    std::vector<int64_t> Ids;
};

DWORD WINAPI TakeIds(LPVOID parameter)
{
    IdTaker* t = (IdTaker*)parameter;
    for (int i = 0; i < 20000; i++)
        t->Ids.push_back(t->Computer->NextId());
    return 0;
}

} // namespace

TEST(CLocalComputerTest, IdsAreUniqueAcrossThreads)
{
    ScopedComputer computer;
    IdTaker takers[6];
    HANDLE threads[6];
    for (int i = 0; i < 6; i++)
    {
        takers[i].Computer = computer.Get();
        threads[i] = CreateThread(0, 0, TakeIds, &takers[i], 0, 0);
    }
    // The wait for all six threads comes before the vectors are read. It also keeps the takers,
    // which live on this stack, valid for as long as a thread uses them.
    WaitForMultipleObjects(6, threads, TRUE, INFINITE);
    std::set<int64_t> all;
    for (int i = 0; i < 6; i++)
    {
        CloseHandle(threads[i]);
        all.insert(takers[i].Ids.begin(), takers[i].Ids.end());
    }
    // Six threads take 20000 ids each. An id given out twice would collapse in the set and leave
    // fewer than 120000.
    EXPECT_EQ(120000u, all.size());
    EXPECT_EQ((int64_t)0xFFFFFFFFFFFF0000ull - 120000, computer->LastId);
    // The set is sorted and the ids fall, so its first element is the last id handed out. Together
    // with the check above this shows that no number was skipped.
    EXPECT_EQ(computer->LastId, *all.begin());
}

TEST(CLocalComputerTest, FoundPartitionTakesTheRestOfTheDrive)
{
    ScopedComputer computer;
    ScopedMainWindow window;
    CVolume* drive = AddDrive(computer.Get(), VOL_PHYSICAL, 64LL << 20);
    // The record starts at 2048 * 512 = 1048576 bytes. Its type 0x0C is 12, which the type table
    // turns into code 11, FAT32.
    CFoundItem r = Record(drive, 2048 * 512, 0x0C);
    computer->AddFoundPartition(&r);

    std::vector<FoundPartition> found = FoundPartitionsOf(computer.Get(), drive);
    ASSERT_EQ(1u, found.size());
    CVolume* p = found[0].Volume;
    EXPECT_EQ(1048576, p->DeviceOffset);
    EXPECT_EQ(1048576, p->StartOffset);
    // The record carries no length, so the partition reaches to the end of its drive: 67108864 -
    // 1048576 = 66060288 bytes.
    EXPECT_EQ((64LL << 20) - 1048576, p->Size);
    EXPECT_EQ(drive->Id, p->ParentId);
    EXPECT_EQ(drive, p->Parent);
    EXPECT_EQ((uint32_t)VOL_FOUND_PARTITION, p->Kind);
    EXPECT_EQ(11u, p->FileSystem->Type);
    EXPECT_STREQ(L"FAT32", p->FileSystem->Name);
    EXPECT_TRUE(p->Flags & FIF_VOLUME);
    // Name holds the volume's own address here, not a text, so it must not be read as a string.
    // The readable name comes from GetDisplayName.
    EXPECT_EQ((wchar_t*)p, p->Name);
    EXPECT_LT(p->Id, drive->Id);
    EXPECT_STREQ(L"Volume at: 1048576", p->GetDisplayName());
    EXPECT_TRUE(EndsWith(LastLogLine(), L"Found FAT32 volume at: 1048576")) << LastLogLine().c_str();
    // The partition is listed twice, as a volume of the computer and as an item in the drive's
    // store; the shared id ties the two together.
    EXPECT_NE((CFoundItem*)0, drive->FoundItems->FindById(p->Id));
    std::vector<WPARAM> posted = window.Take(WM_FOUND_VOLUME);
    ASSERT_EQ(1u, posted.size());
    // The notification carries the volume's pointer in wParam.
    EXPECT_EQ((WPARAM)p, posted[0]);

    // The same partition again (the scan confirming it) is marked, not added.
    computer->AddFoundPartition(&r);
    EXPECT_EQ(1u, FoundPartitionsOf(computer.Get(), drive).size());
    EXPECT_TRUE(p->Flags & FIF_SCAN_FOUND);
    // The first Take emptied the queue, so an empty result means that the repeated record posted
    // nothing.
    EXPECT_TRUE(window.Take(WM_FOUND_VOLUME).empty());
}

TEST(CLocalComputerTest, PartitionTypeTable)
{
    struct Row
    {
        int Type;
        uint32_t Code;
        const wchar_t* Name;
    };
    // Types 17, 20, 22, 27, 28 and 30 are 1, 4, 6, 11, 12 and 14 plus 16, and get the code of the
    // type they derive from. Types without a known file system, the extended type 5 among them,
    // give code 0 and an empty name, never null.
    const Row rows[] = {{1, 1, L"FAT12"},  {17, 1, L"FAT12"}, {4, 4, L"FAT16"},  {6, 4, L"FAT16"},
                        {14, 4, L"FAT16"}, {20, 4, L"FAT16"}, {22, 4, L"FAT16"}, {30, 4, L"FAT16"},
                        {7, 7, L"NTFS"},   {11, 11, L"FAT32"}, {12, 11, L"FAT32"}, {27, 11, L"FAT32"},
                        {28, 11, L"FAT32"}, {0x83, 0, L""},   {0, 0, L""},       {5, 0, L""}};
    for (const Row& r : rows)
    {
        CPartitionTypeName t = PartitionTypeToFileSystem(r.Type);
        EXPECT_EQ(r.Code, t.Type) << r.Type;
        EXPECT_STREQ(r.Name, t.Name) << r.Type;
    }
}

TEST(CLocalComputerTest, UnknownTypeIsLoggedWithAnEmptyName)
{
    ScopedComputer computer;
    CVolume* drive = AddDrive(computer.Get(), VOL_PHYSICAL, 64LL << 20);
    CFoundItem r = Record(drive, 63 * 512, 0x83);
    // A type without a known file system still makes a partition, at 63 * 512 = 32256. Its empty
    // name leaves two spaces in the log line.
    computer->AddFoundPartition(&r);
    std::vector<FoundPartition> found = FoundPartitionsOf(computer.Get(), drive);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(0u, found[0].Volume->FileSystem->Type);
    EXPECT_TRUE(EndsWith(LastLogLine(), L"Found  volume at: 32256")) << LastLogLine().c_str();
}

TEST(CLocalComputerTest, RecordsThatMakeNoPartition)
{
    ScopedComputer computer;
    CVolume* drive = AddDrive(computer.Get(), VOL_PHYSICAL, 1 << 20);
    CVolume* letter = AddDrive(computer.Get(), VOL_LOGICAL, 1 << 20, 'E');
    CVolume* image = AddDrive(computer.Get(), VOL_IMAGE, 1 << 20);
    CVolume stranger;
    // The stranger is never put in the list, and a positive id cannot match one from NextId, which
    // are all negative here.
    stranger.Id = 12345;

    CFoundItem unknownDrive = Record(&stranger, 4096, 7);
    computer->AddFoundPartition(&unknownDrive);
    // The offset equals the drive's size and so names the first byte behind it. The end is
    // exclusive, and this record is refused.
    CFoundItem pastEnd = Record(drive, 1 << 20, 7);
    computer->AddFoundPartition(&pastEnd);
    CFoundItem negative = Record(drive, -512, 7);
    computer->AddFoundPartition(&negative);
    computer->AddFoundPartition(0);
    EXPECT_TRUE(FoundPartitionsOf(computer.Get(), drive).empty());

    // A boot sector at offset 0 of a letter or an image is that volume's own.
    CFoundItem own = Record(letter, 0, 7);
    computer->AddFoundPartition(&own);
    EXPECT_TRUE(letter->Flags & FIF_SCAN_FOUND);
    EXPECT_TRUE(FoundPartitionsOf(computer.Get(), letter).empty());
    CFoundItem ownImage = Record(image, 0, 11);
    computer->AddFoundPartition(&ownImage);
    EXPECT_TRUE(image->Flags & FIF_SCAN_FOUND);
    EXPECT_TRUE(FoundPartitionsOf(computer.Get(), image).empty());
    // The count covers the whole list, so a partition added under some other parent would show up
    // too. Only the three volumes made above may be in it.
    EXPECT_EQ(3, computer->VolumesList.GetSize()) << "nothing was added";
}

TEST(CLocalComputerTest, FoundPartitionsPerDriveAreCapped)
{
    ScopedComputer computer;
    CVolume* drive = AddDrive(computer.Get(), VOL_PHYSICAL, 1LL << 40);
    // Starting at 1 avoids offset 0. The last offset is 1100 MiB, far inside the 1 TiB drive, so
    // only the cap can refuse a record: 1024 are kept and 76 are not.
    for (int i = 1; i <= 1100; i++)
    {
        CFoundItem r = Record(drive, (int64_t)i * 1048576, 7);
        computer->AddFoundPartition(&r);
    }
    EXPECT_EQ(1024u, FoundPartitionsOf(computer.Get(), drive).size());
}

TEST(CLocalComputerTest, DriveLetterOfTheDiskMarksAPartitionAsKnown)
{
    ScopedComputer computer;
    CVolume* drive = AddDrive(computer.Get(), VOL_PHYSICAL, 64LL << 20);
    CVolume* letter = AddDrive(computer.Get(), VOL_LOGICAL, 8 << 20, 'F');
    letter->Layout.PartitionCount = 1;
    // The letter's layout says that its partition starts where the record does. That start is what
    // makes the two the same; the letter's size of 8 MiB is not the rest of the drive.
    letter->Layout.PartitionEntry[0].StartingOffset.QuadPart = 1048576;
    letter->Parent = drive;
    drive->AddChild(letter);
    CFoundItem r = Record(drive, 1048576, 7);
    computer->AddFoundPartition(&r);
    EXPECT_TRUE(FoundPartitionsOf(computer.Get(), drive).empty());
    // The known letter takes the mark that a new partition would otherwise have carried.
    EXPECT_TRUE(letter->Flags & FIF_SCAN_FOUND);
}

TEST(CLocalComputerTest, TargetFolderCheck)
{
    ScopedComputer computer;
    BoxCatcher boxes;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its path with a backslash, so the name can follow directly. The process id
    // keeps two test runs from sharing a folder.
    std::wstring fresh = std::wstring(temp) + L"vantrell_target_" + std::to_wstring(GetCurrentProcessId());
    RemoveDirectoryW(fresh.c_str());

    CVolume* c = AddDrive(computer.Get(), VOL_LOGICAL, 1 << 20, 'C');
    // Drive 19: its letter field '0' + 19 reads as 'C'.
    CVolume* physical = AddDrive(computer.Get(), VOL_PHYSICAL, 1 << 20, '0' + 19);
    // A disk the system numbers: the folders of another disk are known not to be on it.
    physical->DeviceNumber.DeviceType = FILE_DEVICE_DISK;
    physical->DeviceNumber.DeviceNumber = 77;
    // This partition has no letter of its own. What is refused for it has to be found through its
    // parent disk.
    CVolume* partition = AddDrive(computer.Get(), VOL_FOUND_PARTITION, 1 << 20);
    partition->Parent = physical;
    CVolume* letterOfDisk = AddDrive(computer.Get(), VOL_LOGICAL, 1 << 20, 'K');
    letterOfDisk->Parent = physical;
    physical->AddChild(letterOfDisk);

    // The analysed letter, in either case.
    computer->CurrentVolume = c;
    EXPECT_EQ(0, computer->CreateTargetFolder(L"C:\\Recovered Files", 0));
    EXPECT_EQ(0, computer->CreateTargetFolder(L"c:\\Recovered Files", 0));
    // Each of the two refusals above showed one box; the second argument 0 allows boxes.
    ASSERT_EQ(2u, BoxCatcher::Texts().size());
    EXPECT_NE(std::wstring::npos, BoxCatcher::Texts()[0].find(L"same drive"));
    EXPECT_EQ(0, computer->CreateTargetFolder(L"C:\\Recovered Files", 1));
    EXPECT_EQ(2u, BoxCatcher::Texts().size()) << "quiet asks show nothing";

    // A physical drive's letter field ('0' + number) is no drive letter.
    computer->CurrentVolume = physical;
    // The next check means something only on C:, the letter that the physical drive's field
    // imitates. On another drive the folder would be accepted either way.
    ASSERT_EQ(L'C', towupper(fresh[0])) << "the temporary folder is expected on C:";
    EXPECT_EQ(1, computer->CreateTargetFolder(fresh.c_str(), 0));
    EXPECT_EQ(1, computer->CreateTargetFolder(fresh.c_str(), 0)) << "an existing folder is fine";
    // The letters that live on the analysed disk are refused, for the disk and its partitions.
    EXPECT_EQ(0, computer->CreateTargetFolder(L"K:\\Recovered", 1));
    computer->CurrentVolume = partition;
    // The way goes from the partition to its parent and on to that disk's letter K, regardless of
    // case.
    EXPECT_EQ(0, computer->CreateTargetFolder(L"k:\\Recovered", 1));
    EXPECT_EQ(1, computer->CreateTargetFolder(fresh.c_str(), 1));
    RemoveDirectoryW(fresh.c_str());

    // A folder that cannot be made: logged and shown.
    size_t boxesBefore = BoxCatcher::Texts().size();
    // The parent folder does not exist, and CreateTargetFolder does not make missing parents, so
    // the creation fails.
    std::wstring deep = std::wstring(temp) + L"vantrell_no_parent_x\\child";
    EXPECT_EQ(0, computer->CreateTargetFolder(deep.c_str(), 0));
    ASSERT_EQ(boxesBefore + 1, BoxCatcher::Texts().size());
    EXPECT_EQ(L"Can't create folder: " + deep, BoxCatcher::Texts().back());

    // Null means the settings' folder.
    std::wstring saved = g_pTestHost->Settings.TargetFolder;
    wcscpy(g_pTestHost->Settings.TargetFolder, L"C:\\Recovered Files");
    computer->CurrentVolume = c;
    // The settings' folder lies on C:, the analysed letter, so the refusal shows that the null was
    // replaced by that path.
    EXPECT_EQ(0, computer->CreateTargetFolder(0, 1));
    wcscpy(g_pTestHost->Settings.TargetFolder, saved.c_str());
}

// The folder's drive is known by what its handle says of its volume, as the recovery itself knows it: a share of this
// computer or a link into the analysed drive is refused as its letter is. And no folder of the system's is made or
// taken, whatever spelling leads there.
TEST(CLocalComputerTest, TheTargetFolderIsKnownByItsVolumeAndIsNeverASystemFolder)
{
    ScopedComputer computer;
    BoxCatcher boxes;
    TempFolder temp;
    FakeOpenedVolumes opened;
    opened.Add(L"Q:\\", 0x51515151, L"\\\\?\\Volume{q}\\");
    // The share has the serial number of Q: but no volume name, so the serial number alone has to
    // tie it to the analysed drive.
    opened.Add(L"\\\\localhost\\Q$\\", 0x51515151, 0);
    opened.Add((temp.Path() + L"link").c_str(), 0x51515151, L"\\\\?\\Volume{q}\\");
    CVolume* q = AddDrive(computer.Get(), VOL_LOGICAL, 1 << 20, 'Q');
    q->SerialNumber = 0x51515151;
    computer->CurrentVolume = q;
    FakeSystemFolders system({temp.Path() + L"sys"});
    ASSERT_EQ(L':', temp.Path()[1]);
    const std::wstring adminShare = std::wstring(L"\\\\localhost\\") + temp.Path()[0] + L"$" + temp.Path().substr(2);
    // N: leads to the same share, which gives the system folder a third spelling besides the plain
    // path and the share.
    system.MapLetter(L'N', std::wstring(L"\\\\localhost\\") + temp.Path()[0] + L"$");
    struct Case
    {
        std::wstring Folder;
        const wchar_t* Says;   // the start of the refusal; null: the folder is made
    };
    const Case cases[] = {
        {temp.Path() + L"link\\Recovered", L"The destination folder is on the same drive"},
        {L"\\\\localhost\\Q$\\Recovered", L"The destination folder is on the same drive"},
        {temp.Path() + L"sys\\Recovered", L"The folder "},
        {adminShare + L"sys\\Recovered", L"The folder "},
        {L"N:" + temp.Path().substr(2) + L"sys\\Recovered", L"The folder "},
        {temp.Path() + L"elsewhere", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.Folder.begin(), c.Folder.end()));
        BoxCatcher::Texts().clear();
        EXPECT_EQ(c.Says ? 0 : 1, computer->CreateTargetFolder(c.Folder.c_str(), 0));
        if (c.Says)
        {
            ASSERT_EQ(1u, BoxCatcher::Texts().size());
            EXPECT_EQ(0u, BoxCatcher::Texts()[0].find(c.Says));
        }
        // The disk is checked as well as the result: the folder exists exactly when nothing was
        // refused, so a refusal leaves nothing behind.
        EXPECT_EQ(c.Says == nullptr, GetFileAttributesW(c.Folder.c_str()) != INVALID_FILE_ATTRIBUTES);
    }
    // The system folder was never there, not even after the refusals. It is recognised by its path
    // without having to exist.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((temp.Path() + L"sys").c_str()));
    computer->CurrentVolume = &computer->ComputerNode;
}

namespace
{

volatile LONG g_imageThreadRan = 0;

DWORD WINAPI FakeImageThread(LPVOID job)
{
    // Storing the job's value instead of a fixed 1 proves that the job pointer reached the thread.
    InterlockedExchange(&g_imageThreadRan, *(LONG*)job);
    return 0;
}

} // namespace

TEST(CLocalComputerTest, StartImageRunsTheWritersThread)
{
    ScopedComputer computer;
    LONG job = 42;
    HANDLE thread = computer->StartImage(&job, FakeImageThread);
    // Failure is INVALID_HANDLE_VALUE and not null, unlike with CreateThread itself. A caller has
    // to compare with that value.
    ASSERT_NE(INVALID_HANDLE_VALUE, thread);
    // The job lives on this stack, so the thread has to be done with it before the test returns.
    // The caller also closes the handle.
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    EXPECT_EQ(42, g_imageThreadRan);
    EXPECT_EQ(INVALID_HANDLE_VALUE, computer->StartImage(&job, 0));
    EXPECT_EQ(INVALID_HANDLE_VALUE, computer->StartImage(0, FakeImageThread));
}

TEST(CLocalComputerTest, RequestsDuringAnAnalysisWaitInTheQueue)
{
    ScopedComputer computer;
    ScopedMainWindow window;
    // The flag belongs to the host that all tests share, so its value is saved here and put back
    // at the end.
    LONG oldRunning = g_pTestHost->ScanRunning;
    CVolume* running = AddDrive(computer.Get(), VOL_LOGICAL, 1 << 20, 'Q');
    CVolume* waiting = AddDrive(computer.Get(), VOL_LOGICAL, 1 << 20, 'R');
    CVolume* scanning = AddDrive(computer.Get(), VOL_LOGICAL, 1 << 20, 'S');
    scanning->Status = VOL_STATUS_SECTOR_SCAN;

    g_pTestHost->ScanRunning = 1;  // an analysis runs
    computer->CurrentVolume = running;
    computer->StartAnalysis(waiting);
    computer->StartAnalysis(waiting);
    computer->StartAnalysis(scanning);
    EXPECT_EQ(running, computer->CurrentVolume) << "a queued request does not take over";
    EXPECT_EQ(INVALID_HANDLE_VALUE, waiting->WorkThread);
    std::vector<CVolume*> queue = computer->GetQueue();
    ASSERT_EQ(1u, queue.size()) << "no duplicates, and none for a volume under a sector scan";
    EXPECT_EQ(waiting, queue[0]);
    // A volume that only waits in the queue counts as referenced, although it is not the current
    // one.
    EXPECT_TRUE(computer->IsVolumeReferenced(waiting));

    // Called directly, as no real analysis runs here. It clears the running flag, leaves the queue
    // empty, sets the volume to ready and posts the message that is read below.
    computer->AnalysisFinished(waiting);
    EXPECT_EQ(0, g_pTestHost->ScanRunning);
    EXPECT_TRUE(computer->GetQueue().empty());
    EXPECT_EQ(VOL_STATUS_READY, waiting->Status);
    std::vector<WPARAM> finished = window.Take(WM_ANALYSIS_FINISHED);
    ASSERT_EQ(1u, finished.size());
    EXPECT_EQ((WPARAM)waiting, finished[0]);
    g_pTestHost->ScanRunning = oldRunning;
}
