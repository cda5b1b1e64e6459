// Tests of the recovery job: safe names and paths, the source-drive check, size rules, the copy loop's failures, try-open.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "recovery/CRecoveryTestUtil.h"
#include "device/CVolumeTestUtil.h"
#include "TestHost.h"
#include "engine/found/CFoundItems.h"
#include "engine/base/CLog.h"
#include "engine/base/IEngineQuestions.h"
#include "engine/base/Messages.h"
#include "engine/recovery/CRecovery.h"
#include "engine/recovery/CTryOpenRecovery.h"
#include "engine/device/CVolume.h"
#include "engine/recovery/IRecoveryQuestions.h"
#include "engine/recovery/RecoveryPath.h"
#include "engine/base/StringIds.h"

namespace
{

// --- names and paths -----------------------------------------------------------------------------

TEST(RecoveryPathTest, HostileComponentsBecomeSafe)
{
    // Separators, reserved and control characters each become one underscore, which keeps the name
    // a single level of the path. Dots and blanks at the end are dropped, and a name with nothing
    // left, or a null one, becomes a lone underscore. A device name gets an underscore in front,
    // also with a type behind it, since Windows reserves NUL.txt as well as NUL. AUX with a dot is
    // recognised once the dot is dropped; COM10 and CONSOLE are ordinary names.
    struct Case
    {
        const wchar_t* In;
        const wchar_t* Out;
    };
    const Case cases[] = {
        {L"IMG_0001.JPG", L"IMG_0001.JPG"},
        {L"", L"_"},
        {0, L"_"},
        {L".", L"_"},
        {L"..", L"_"},
        {L"...", L"_"},
        {L"a\\..\\..\\b", L"a_.._.._b"},
        {L"..\\evil.txt", L".._evil.txt"},
        {L"/etc/passwd", L"_etc_passwd"},
        {L"C:", L"C_"},
        {L"C:\\Windows", L"C__Windows"},
        {L"file.txt:stream", L"file.txt_stream"},
        {L"a<b>c\"d|e?f*g", L"a_b_c_d_e_f_g"},
        {L"tab\there", L"tab_here"},
        {L"bell\x07", L"bell_"},
        {L"name. . .", L"name"},
        {L"name   ", L"name"},
        {L"CON", L"_CON"},
        {L"con", L"_con"},
        {L"NUL.txt", L"_NUL.txt"},
        {L"nul .txt", L"_nul .txt"},
        {L"COM1.jpg", L"_COM1.jpg"},
        {L"lpt9", L"_lpt9"},
        {L"COM\x00B9", L"_COM\x00B9"},
        {L"CONOUT$", L"_CONOUT$"},
        {L"CONSOLE.txt", L"CONSOLE.txt"},
        {L"COM10", L"COM10"},
        {L"AUX.", L"_AUX"},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
        EXPECT_EQ(std::wstring(cases[i].Out), MakeSafeComponent(cases[i].In)) << i;
}

TEST(RecoveryPathTest, LongNamesAreCutKeepingTheExtension)
{
    // The name has 405 characters. The cut has to come out of the stem, or the file would lose the
    // type by which programs open it.
    std::wstring longName(400, L'x');
    longName += L".jpeg";
    std::wstring safe = MakeSafeComponent(longName.c_str());
    EXPECT_LE(safe.size(), (size_t)RECOVERY_COMPONENT_MAX);
    EXPECT_EQ(L".jpeg", safe.substr(safe.size() - 5));
    // In the second name a dot stands at the last place that a plain cut would keep. Windows drops
    // a dot at the end of a name, so the file would be created under another name than the one
    // reported.
    std::wstring dots(300, L'a');
    dots[RECOVERY_COMPONENT_MAX - 1] = L'.';
    safe = MakeSafeComponent(dots.c_str());
    EXPECT_NE(L'.', safe.back());
}

TEST(RecoveryPathTest, DistinctNames)
{
    // The number goes in front of the last type only, so a.tar.gz becomes a.tar (2).gz. A dot that
    // begins the name does not start a type: .profile is all stem and gets its number at the end.
    EXPECT_EQ(L"IMG_0001 (2).JPG", MakeDistinctName(L"IMG_0001.JPG", 2));
    EXPECT_EQ(L"README (3)", MakeDistinctName(L"README", 3));
    EXPECT_EQ(L".profile (2)", MakeDistinctName(L".profile", 2));
    EXPECT_EQ(L"a.tar (2).gz", MakeDistinctName(L"a.tar.gz", 2));
}

TEST(RecoveryPathTest, ExtendedPathForms)
{
    // The extended prefix lifts the length limit of ordinary paths. A share needs the UNC form, in
    // which its two leading backslashes give way to the prefix. Paths that already carry an
    // extended or device prefix come back as they are, since a second prefix would make them
    // invalid.
    EXPECT_EQ(L"\\\\?\\C:\\a\\b", ToExtendedPath(L"C:\\a\\b"));
    EXPECT_EQ(L"\\\\?\\UNC\\server\\share\\x", ToExtendedPath(L"\\\\server\\share\\x"));
    EXPECT_EQ(L"\\\\?\\C:\\a", ToExtendedPath(L"\\\\?\\C:\\a"));
    EXPECT_EQ(L"\\\\.\\X:", ToExtendedPath(L"\\\\.\\X:"));
}

TEST(RecoveryPathTest, InsideTheTarget)
{
    // The answer is about the resolved path, not its text: case and a closing backslash of the
    // folder make no difference, and double dots are followed before comparing, in the extended
    // form too. Recovered Files2 begins with the folder's text but is a sibling, so the match has
    // to end at a separator. The folder itself does not count as inside, and a plain path matches
    // a folder given in extended form.
    struct Case
    {
        const wchar_t* Folder;
        const wchar_t* Path;
        bool Inside;
    };
    const Case cases[] = {
        {L"C:\\Recovered Files", L"C:\\Recovered Files\\a\\b.jpg", true},
        {L"C:\\Recovered Files\\", L"c:\\recovered files\\b.jpg", true},
        {L"C:\\Recovered Files", L"C:\\Recovered Files", false},
        {L"C:\\Recovered Files", L"C:\\Recovered Files2\\b.jpg", false},
        {L"C:\\Recovered Files", L"C:\\Recovered Files\\..\\b.jpg", false},
        {L"C:\\Recovered Files", L"C:\\Recovered Files\\a\\..\\..\\b.jpg", false},
        {L"C:\\Recovered Files", L"D:\\Recovered Files\\b.jpg", false},
        {L"\\\\server\\share\\out", L"\\\\server\\share\\out\\x.doc", true},
        {L"\\\\?\\C:\\out", L"\\\\?\\C:\\out\\x.doc", true},
        {L"\\\\?\\C:\\out", L"\\\\?\\C:\\out\\..\\x.doc", false},
        {L"\\\\?\\C:\\out", L"C:\\out\\x.doc", true},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
        EXPECT_EQ(cases[i].Inside, IsPathInside(cases[i].Folder, cases[i].Path)) << i;
}

TEST(RecoveryPathTest, CreateFolderPathMakesEveryLevelAlsoInExtendedForm)
{
    TempFolder temp;
    // None of the three levels exists, and Windows makes one level per call, so they have to be
    // made from the top down.
    std::wstring deep = temp.Path() + L"a\\b\\c";
    EXPECT_EQ(1, CreateFolderPath(deep.c_str()));
    EXPECT_EQ(1, IsDirectory(deep.c_str()));
    std::wstring extended = ToExtendedPath(temp.Path() + L"x\\y\\");
    EXPECT_EQ(1, CreateFolderPath(extended.c_str()));
    EXPECT_EQ(1, IsDirectory((temp.Path() + L"x\\y").c_str()));
    // A file in the way is no folder.
    WriteFileBytes(temp.Path() + L"file", "data", 4);
    EXPECT_EQ(0, CreateFolderPath((temp.Path() + L"file\\sub").c_str()));
}

// --- the source-drive check ----------------------------------------------------------------------

// A physical drive and a logical drive as the volume list makes them.
void SetPhysical(CVolume& volume, DWORD number)
{
    volume.Kind = VOL_PHYSICAL;
    volume.DeviceNumber.DeviceType = FILE_DEVICE_DISK;
    volume.DeviceNumber.DeviceNumber = number;
}

void SetLogical(CVolume& volume, char letter, DWORD serial = 0)
{
    volume.Kind = VOL_LOGICAL;
    volume.DriveLetter = letter;
    volume.SerialNumber = serial;
}

TEST(RecoveryTargetTest, SameDriveTable)
{
    // The scope of the source decides what is compared. A volume is matched by its letter, volume
    // name or serial number, and a disk by its number or the serial number of one of its volumes.
    // For an image file the drive it lies on does not count, since writing beside the file does
    // not change its contents.
    CDriveIdentity logicalC;
    logicalC.SourceScope = CDriveIdentity::SCOPE_VOLUME;
    logicalC.Letter = L'C';
    logicalC.VolumeName = L"\\\\?\\Volume{c}\\";
    CDriveIdentity disk1;
    disk1.SourceScope = CDriveIdentity::SCOPE_DISK;
    disk1.Disks.push_back(1);
    CDriveIdentity image;
    image.SourceScope = CDriveIdentity::SCOPE_FILE;
    image.File = L"C:\\images\\card.dsk";

    CDriveIdentity onC;
    onC.Letter = L'C';
    onC.VolumeName = L"\\\\?\\Volume{c}\\";
    onC.Disks.push_back(0);
    CDriveIdentity mountedC;   // a folder of D: where C:'s volume is mounted
    mountedC.Letter = L'D';
    mountedC.VolumeName = L"\\\\?\\Volume{c}\\";
    CDriveIdentity onE;        // another partition of disk 1
    onE.Letter = L'E';
    onE.VolumeName = L"\\\\?\\Volume{e}\\";
    onE.Disks.push_back(1);
    // With no disk number the target cannot be shown to lie elsewhere, so against a disk source it
    // counts as the same drive. The remote target has no disk number either but does not count,
    // because a share is judged by its serial number.
    CDriveIdentity unknownDisk;
    unknownDisk.Letter = L'F';
    CDriveIdentity network;
    network.Remote = true;
    // What a handle says. C: has serial number C0C0, disk 1's volume E: E0E0.
    logicalC.Serials.push_back(0xC0C0);
    disk1.Serials.push_back(0xE0E0);
    CDriveIdentity shareOfC;   // \\localhost\C$ or a letter mapped to it: no GUID over the network
    shareOfC.Remote = true;
    shareOfC.Serials.push_back(0xC0C0);
    // The copy brings the serial number of C: with it, and assign replaces it. Adding a second one
    // instead would make this share match both sources.
    CDriveIdentity shareOfE = shareOfC;
    shareOfE.Serials.assign(1, 0xE0E0);
    CDriveIdentity otherShare = shareOfC;   // a share of another machine
    otherShare.Serials.assign(1, 0x5151);
    CDriveIdentity linkIntoC;   // a folder of D: that is a junction into C:
    linkIntoC.Letter = L'D';
    linkIntoC.VolumeName = L"\\\\?\\Volume{d}\\";
    linkIntoC.OpenedVolumeName = L"\\\\?\\Volume{c}\\";
    linkIntoC.Disks.push_back(0);
    CDriveIdentity linkIntoE;   // a folder of D: that is a symbolic link into E:, whose disk is not told
    linkIntoE.Letter = L'D';
    linkIntoE.Disks.push_back(0);
    linkIntoE.Serials.push_back(0xE0E0);

    struct Case
    {
        const CDriveIdentity* Source;
        const CDriveIdentity* Target;
        bool Same;
    };
    // One matching property is enough, and a difference in another does not cancel it. For
    // linkIntoC the letter and the volume name say D:, but the opened folder lies on C:'s volume,
    // so it is the source. linkIntoE lists only disk 0 and still matches disk 1, through the
    // serial number E0E0 of the volume on it.
    const Case cases[] = {
        {&logicalC, &onC, true},       {&logicalC, &mountedC, true}, {&logicalC, &onE, false},
        {&logicalC, &network, false},  {&disk1, &onE, true},         {&disk1, &onC, false},
        {&disk1, &unknownDisk, true},  {&disk1, &network, false},    {&image, &onC, false},
        {&logicalC, &shareOfC, true},  {&logicalC, &otherShare, false}, {&logicalC, &linkIntoC, true},
        {&disk1, &shareOfE, true},     {&disk1, &otherShare, false},  {&disk1, &linkIntoE, true},
        {&logicalC, &shareOfE, false}, {&image, &shareOfC, false},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
        EXPECT_EQ(cases[i].Same, IsSameDrive(*cases[i].Source, *cases[i].Target)) << i;
}

TEST(RecoveryTargetTest, FoundPartitionIsComparedByItsDisk)
{
    FakeDrives drives;
    // E: lies on disk 3 and F: on disk 4. The found partition is given no letter or serial number
    // of its own, so the check has to go up to its parent, disk 3, and therefore refuses E:.
    drives.Add(L"E:", L'E', 3);
    drives.Add(L"F:", L'F', 4);
    CVolume disk;
    SetPhysical(disk, 3);
    CVolume partition;
    partition.Kind = VOL_FOUND_PARTITION;
    partition.Parent = &disk;
    EXPECT_TRUE(IsOnSourceDrive(&partition, L"E:\\Recovered"));
    EXPECT_FALSE(IsOnSourceDrive(&partition, L"F:\\Recovered"));
    CVolume logical;
    SetLogical(logical, 'e');
    EXPECT_TRUE(IsOnSourceDrive(&logical, L"E:\\Recovered"));
    EXPECT_FALSE(IsOnSourceDrive(&logical, L"F:\\Recovered"));
}

// The path's text says "another machine" or "another drive"; the opened folder says which volume it is.
TEST(RecoveryTargetTest, SharesAndLinksAreKnownByTheVolumeTheyOpenOn)
{
    TempFolder temp;
    // Each entry gives the root of a path, the serial number of the volume it opens on and that
    // volume's name. The shares have no name here, so the serial number is all that ties Q$ on
    // localhost to the drive Q:.
    FakeOpenedVolumes opened;
    opened.Add(L"Q:\\", 0x51515151, L"\\\\?\\Volume{q}\\");
    opened.Add(L"\\\\localhost\\Q$\\", 0x51515151, 0);
    opened.Add(L"\\\\otherhost\\share\\", 0x0BADF00D, 0);
    opened.Add((temp.Path() + L"link").c_str(), 0x51515151, L"\\\\?\\Volume{q}\\");
    opened.Add(L"\\\\localhost\\E$\\", 0xE0E0E0E0, 0);
    CVolume logical;
    SetLogical(logical, 'Q', 0x51515151);
    CVolume disk;
    SetPhysical(disk, 7);
    CVolume letterOfDisk;
    SetLogical(letterOfDisk, 'E', 0xE0E0E0E0);
    // The disk is given no serial number; it is its child volume E: that lets the share E$ be
    // recognised as part of disk 7.
    disk.AddChild(&letterOfDisk);

    struct Case
    {
        CVolume* Source;
        std::wstring Target;
        bool OnSource;
    };
    // Only roots are entered above, and no Recovered folder is made, so for a target below a root
    // the answer has to come from the root it lies under. The plain folder in temp has no entry
    // and is not taken for Q:.
    const Case cases[] = {
        {&logical, L"\\\\localhost\\Q$\\Recovered", true},
        {&logical, L"\\\\localhost\\Q$", true},
        {&logical, temp.Path() + L"link\\Recovered", true},
        {&logical, temp.Path() + L"link", true},
        {&logical, L"\\\\otherhost\\share\\Recovered", false},
        {&logical, temp.Path() + L"folder", false},
        {&disk, L"\\\\localhost\\E$\\Recovered", true},
        {&disk, L"\\\\otherhost\\share\\Recovered", false},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
        EXPECT_EQ(cases[i].OnSource, IsOnSourceDrive(cases[i].Source, cases[i].Target.c_str())) << i;
    // Both volumes are locals, and letterOfDisk is destroyed before disk, so it leaves the disk's
    // children while both still exist.
    disk.RemoveChild(&letterOfDisk);
}

// The program's own files (the saved log, a crash report) stay off the drive being analysed or recovered from:
// the temporary folder when it is elsewhere, else the target folder when that exists elsewhere, else nowhere.
TEST(RecoveryTargetTest, TheProgramsOwnFilesStayOffTheDriveBeingRead)
{
    TempFolder temp;
    const std::wstring tempDir = temp.Path() + L"temp\\", target = temp.Path() + L"target\\";
    CreateDirectoryW(tempDir.c_str(), 0);
    CreateDirectoryW(target.c_str(), 0);
    CreateDirectoryW((tempDir + L"beside").c_str(), 0);
    FakeDrives drives;
    drives.Add(tempDir.c_str(), L'S', 5);
    drives.Add(target.c_str(), L'T', 6);
    ScopedComputer computer;
    CVolume source;
    SetLogical(source, 'S');
    CVolume other;
    SetLogical(other, 'T');
    // The settings are shared by the whole test program, so the target folder is saved here and
    // put back at the end; later tests would otherwise start with this one's.
    wchar_t saved[CSettings::TEXT_CHARS];
    wcscpy(saved, g_pTestHost->Settings.TargetFolder);
    struct Case
    {
        CVolume* Analysed;
        std::wstring Target;
        bool Written;
        std::wstring Folder;
    };
    // With the computer node no single drive is being analysed, and the temporary folder is taken.
    // Analysing T: changes nothing, as the temporary folder is on S:. Analysing S: rules it out,
    // and the target folder on T: is used. In the last three cases the target is on S: as well,
    // does not exist, or is not set, so no folder is left.
    const Case cases[] = {
        {&computer->ComputerNode, target, true, tempDir},
        {&other, target, true, tempDir},
        {&source, target, true, target},
        {&source, tempDir + L"beside\\", false, L""},
        {&source, target + L"missing\\", false, L""},
        {&source, L"", false, L""},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    {
        computer->CurrentVolume = cases[i].Analysed;
        wcscpy(g_pTestHost->Settings.TargetFolder, cases[i].Target.c_str());
        // The start value shows that a refusal empties the string instead of leaving the caller an
        // old folder to write to.
        std::wstring folder = L"unchanged";
        EXPECT_EQ(cases[i].Written, ChooseOwnFilesFolder(tempDir, folder)) << i;
        EXPECT_EQ(cases[i].Folder, folder) << i;
    }
    // The volumes of the table are locals, so the computer must not keep pointing at one of them
    // when they are destroyed.
    computer->CurrentVolume = &computer->ComputerNode;
    wcscpy(g_pTestHost->Settings.TargetFolder, saved);
}

// A job that reads another drive than the one under analysis (a recovery or a Try to Open copy from a volume picked
// since): while it runs, the program's own files stay off that drive too, and go back to the temporary folder after.
namespace OwnFiles
{
// The write hook is a plain function without arguments, so the question and its answer pass
// through these variables. The job's thread sets the answer during its first write, and the test
// reads it only after Wait.
std::wstring g_Temp;
bool g_Answered = false;
std::wstring g_Folder;
void AskWhileTheJobRuns()
{
    g_Answered = ChooseOwnFilesFolder(g_Temp, g_Folder);
}
}

TEST(RecoveryTargetTest, TheProgramsOwnFilesStayOffEveryDriveARunningJobReads)
{
    TempFolder temp;
    OwnFiles::g_Temp = temp.Path() + L"temp\\";
    const std::wstring target = temp.Path() + L"target\\", out = temp.Path() + L"out\\";
    for (const std::wstring& folder : {OwnFiles::g_Temp, target, out})
        CreateDirectoryW(folder.c_str(), 0);
    FakeDrives drives;
    drives.Add(OwnFiles::g_Temp.c_str(), L'S', 5);
    drives.Add(target.c_str(), L'T', 6);
    ScopedComputer computer;
    ShellSeam shell;
    MemoryDisk disk;
    disk.Reset(16 * 1024 * 1024);
    FakeSectorReads reads;
    // The memory volume passes for S:, the drive the temporary folder lies on. The computer's
    // current volume is not set to it, so only the running job can keep the program's files off
    // S:.
    SetLogical(*disk.Volume(), 'S');
    CFoundItem* file = disk.AddFile(100, 0, L"photo.jpg", 512 * 8, 3000);
    wchar_t savedTarget[CSettings::TEXT_CHARS], savedTemp[CSettings::TEXT_CHARS];
    wcscpy(savedTarget, g_pTestHost->Settings.TargetFolder);
    wcscpy(savedTemp, g_pTestHost->Settings.TempFolder);
    struct Case
    {
        const char* Job;
        bool TryOpen;
        std::wstring OwnFilesGoTo;   // the target folder of the settings, off the drive being read
    };
    // A recovery writes to the target folder of the settings, which is out for that case. A Try to
    // Open copy goes to the temporary folder of the settings, also out, while the target folder is
    // the one on T:. The two expected folders differ, so the answer must follow the target setting
    // and not the place the job writes to.
    const Case cases[] = {{"recovery", false, out}, {"try to open", true, target}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Job);
        wcscpy(g_pTestHost->Settings.TargetFolder, c.TryOpen ? target.c_str() : out.c_str());
        wcscpy(g_pTestHost->Settings.TempFolder, out.c_str());
        WriteSeams::Reset();
        WriteSeams::AtFirstWrite = OwnFiles::AskWhileTheJobRuns;
        OwnFiles::g_Answered = false;
        OwnFiles::g_Folder.clear();
        CRecovery recovery;
        CTryOpenRecovery open;
        // Both jobs are handled through the base class from here on; only the start differs, since
        // StartAndOpen belongs to CTryOpenRecovery.
        CRecovery& job = c.TryOpen ? open : recovery;
        job.Files.Add(file);
        ASSERT_NE(INVALID_HANDLE_VALUE, c.TryOpen ? open.StartAndOpen(disk.Volume()) : recovery.Start(disk.Volume()));
        job.Wait();
        WriteSeams::Restore();
        EXPECT_EQ(1, (int)job.GetResults().size());
        EXPECT_TRUE(OwnFiles::g_Answered);
        EXPECT_EQ(c.OwnFilesGoTo, OwnFiles::g_Folder) << "never the temporary folder on the drive being read";
        std::wstring after;
        // The job has to give up its claim on the drive when it ends, or the program's files would
        // stay away from the temporary folder for good.
        EXPECT_TRUE(ChooseOwnFilesFolder(OwnFiles::g_Temp, after));
        EXPECT_EQ(OwnFiles::g_Temp, after) << "the job has ended";
    }
    wcscpy(g_pTestHost->Settings.TargetFolder, savedTarget);
    wcscpy(g_pTestHost->Settings.TempFolder, savedTemp);
}

TEST(RecoveryTargetTest, CheckTargetDriveAsksUntilTheFolderIsElsewhere)
{
    FakeDrives drives;
    drives.Add(L"C:", L'C', 0);
    drives.Add(L"D:", L'D', 1);
    CVolume source;
    source.Kind = VOL_LOGICAL;
    source.DriveLetter = 'C';
    // The starting folder, written in lower case, and the first answer both lie on C:, so two
    // questions are asked before the folder on D: is accepted. It is written back into the
    // caller's buffer, whose size in characters is the 260 passed along.
    wchar_t folder[260] = L"c:\\Recovered Files";
    ScriptedQuestions questions;
    questions.Folders.push_back(L"C:\\Other");
    questions.Folders.push_back(L"D:\\Saved");
    EXPECT_EQ(1, CheckTargetDrive(folder, 260, &source, &questions));
    EXPECT_STREQ(L"D:\\Saved", folder);
    EXPECT_EQ(2, questions.TargetQuestions);

    wchar_t refused[260] = L"C:\\Recovered Files";
    // With no answers scripted the question ends in a refusal, and with a null pointer there is no
    // one to ask. Both give 0, which tells the caller not to write.
    ScriptedQuestions none;
    EXPECT_EQ(0, CheckTargetDrive(refused, 260, &source, &none));
    EXPECT_EQ(0, CheckTargetDrive(refused, 260, &source, 0));
}

// --- the job on a memory volume -------------------------------------------------------------------

class RecoveryJobTest : public ::testing::Test
{
protected:
    void SetUp()
    {
        // The disk is made before the sector reads are attached to it. Most tests call RecoverFile
        // directly and not Start, which is given the volume, so the job's Volume is set by hand
        // here.
        disk.Reset(64 * 1024 * 1024);
        fake.Attach(&disk);
        WriteSeams::Reset();
        job.Volume = disk.Volume();
    }
    void TearDown()
    {
        WriteSeams::Restore();
    }

    // Recovers one item on the test's own thread and returns the newest result. Results add up in
    // the job, so a second call gets its own and not the first one's; when none was stored, a
    // default result comes back.
    CRecoveryResult Recover(CFoundItem* item)
    {
        job.RecoverFile(item, temp.Path().c_str());
        std::vector<CRecoveryResult> results = job.GetResults();
        return results.empty() ? CRecoveryResult() : results.back();
    }

    // Members are destroyed in reverse order, so the job goes before the folder, the reads and the
    // disk it works with.
    MemoryDisk disk;
    FakeSectorReads fake;
    TempFolder temp;
    CRecovery job;
};

TEST_F(RecoveryJobTest, WholeFileComesBackWithItsTimesInItsFolder)
{
    CFoundItem* a = disk.AddFolder(100, 0, L"a");
    CFoundItem* b = disk.AddFolder(101, 100, L"b");
    (void)a;
    // The length is one full chunk of 2 MiB and a second of 1 MiB and 77 bytes, which ends inside
    // a sector. The copy has to stop at the file's length and not at the end of that sector.
    CFoundItem* file = disk.AddFile(200, b->Id, L"photo.jpg", 1024 * 1024, 3 * 1024 * 1024 + 77);
    file->LastWriteTime.dwLowDateTime = 0x12345600;
    file->LastWriteTime.dwHighDateTime = 0x01D00000;
    // The creation time is zero, and the last write time has to be set all the same.
    file->CreationTime.dwHighDateTime = 0;
    file->CreationTime.dwLowDateTime = 0;
    CRecoveryResult r = Recover(file);
    EXPECT_EQ(RECOVERY_DONE, r.Outcome);
    EXPECT_EQ(temp.Path() + L"a\\b\\photo.jpg", r.Path);
    // Compared with EXPECT_TRUE so that a mismatch does not print megabytes of data.
    EXPECT_TRUE(disk.Bytes(1024 * 1024, 3 * 1024 * 1024 + 77) == ReadWholeFile(r.Path));
    FILETIME written = LastWriteTimeOf(r.Path);
    EXPECT_EQ(0x12345600u, written.dwLowDateTime);
    EXPECT_EQ(0x01D00000u, written.dwHighDateTime);
    EXPECT_EQ(1, job.Recovered);
}

TEST_F(RecoveryJobTest, TheProgressIsKeptForTheDialogAndNoWindowIsToldPerChunk)
{
    // Nothing receives a per-chunk notice: the progress dialog reads the job on its timer.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, 0, 0);
    ASSERT_TRUE(window != nullptr);
    // The message-only window stands in for the main window, so a notice posted there would wait
    // in this thread's queue, where PeekMessage looks for that one message. The old handle is put
    // back before the checks.
    HWND oldMain = g_pTestHost->MainWindow;
    g_pTestHost->MainWindow = window;
    CFoundItem* folder = disk.AddFolder(100, 0, L"big");
    CFoundItem* file = disk.AddFile(200, folder->Id, L"five.bin", 1024 * 1024, 5 * 1024 * 1024);
    CRecoveryResult r = Recover(file);
    g_pTestHost->MainWindow = oldMain;
    EXPECT_EQ(RECOVERY_DONE, r.Outcome);
    EXPECT_EQ(100, job.Progress) << "what the dialog reads at the end of a whole file";
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, window, WM_RECOVERY_PROGRESS, WM_RECOVERY_PROGRESS, PM_REMOVE));
    DestroyWindow(window);
}

TEST_F(RecoveryJobTest, FailureTableNeverCountsAShortFileAsRecovered)
{
    // The file starts at sector 2048 of the volume and has 10240 sectors. With chunks of 2 MiB, or
    // 4096 sectors, it is copied as two full chunks and one of 1 MiB.
    const int64_t start = 1024 * 1024;
    const int64_t size = 5 * 1024 * 1024;
    const int64_t chunk = RECOVERY_CHUNK_BYTES;
    struct Case
    {
        const char* Name;
        int64_t FailFrom, FailTo;    // sectors (of the item) whose reads fail
        int64_t ShortOnce;           // first read of this many bytes comes back short once
        int WriteFailCall;           // this WriteFile call (1-based) fails
        DWORD WriteFailBytes;        // bytes that call still writes
        DWORD WriteError;            // 0: the call succeeds but writes fewer bytes
        int Outcome;
        int64_t FileBytes;           // length of the file left, -1: none
        int64_t BadSectors;
    };
    // FailTo is the first sector that reads again: chunk / 512 + 7 to + 8 is one bad sector, and
    // 8189 to 8194 is a run of five across the border of chunks 2 and 3. Bad sectors do not
    // shorten the file, while a failed write ends it: 2 * chunk + 4096 = 4198400 bytes are left
    // when the third write takes only 4096. If no sector could be read or no byte written, no file
    // is left and the outcome is failed.
    const Case cases[] = {
        {"whole", -1, -1, 0, 0, 0, 0, RECOVERY_DONE, size, 0},
        // Whatever cannot be read becomes zeros at its place; every readable byte after it is copied.
        {"chunk 2 unreadable", chunk / 512, 2 * chunk / 512, 0, 0, 0, 0, RECOVERY_PARTIAL, size, chunk / 512},
        {"chunk 1 unreadable", 0, chunk / 512, 0, 0, 0, 0, RECOVERY_PARTIAL, size, chunk / 512},
        {"one bad sector in chunk 2", chunk / 512 + 7, chunk / 512 + 8, 0, 0, 0, 0, RECOVERY_PARTIAL, size, 1},
        {"a bad run across chunks 2 and 3", 2 * chunk / 512 - 3, 2 * chunk / 512 + 2, 0, 0, 0, 0, RECOVERY_PARTIAL,
         size, 5},
        {"the last sector", size / 512 - 1, size / 512, 0, 0, 0, 0, RECOVERY_PARTIAL, size, 1},
        {"nothing readable", 0, size / 512, 0, 0, 0, 0, RECOVERY_FAILED, -1, size / 512},
        {"short read once", -1, -1, chunk, 0, 0, 0, RECOVERY_DONE, size, 0},
        {"write fails in chunk 2", -1, -1, 0, 2, 0, ERROR_WRITE_FAULT, RECOVERY_PARTIAL, chunk, 0},
        {"target full in chunk 3", -1, -1, 0, 3, 4096, ERROR_DISK_FULL, RECOVERY_PARTIAL, 2 * chunk + 4096, 0},
        {"short write", -1, -1, 0, 2, 1000, 0, RECOVERY_PARTIAL, chunk + 1000, 0},
        {"first write fails", -1, -1, 0, 1, 0, ERROR_DISK_FULL, RECOVERY_FAILED, -1, 0},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Name);
        // A new folder for each case keeps the name movie.mov free; otherwise later cases would
        // get a numbered name and the path checked below would be wrong.
        TempFolder out;
        CRecovery local;
        local.Volume = disk.Volume();
        CFoundItem* file = disk.AddFile(300 + (int64_t)i, 0, L"movie.mov", start, size);
        // The table counts sectors from the start of the item, the fake from the start of the
        // volume, so start / 512 = 2048 is added. A negative value means no failure and has to
        // stay -1.
        fake.FailFrom = c.FailFrom < 0 ? -1 : start / 512 + c.FailFrom;
        fake.FailTo = c.FailTo < 0 ? -1 : start / 512 + c.FailTo;
        fake.ShortOnceBytes = (uint32_t)c.ShortOnce;
        WriteSeams::Reset();
        WriteSeams::FailCall = c.WriteFailCall;
        WriteSeams::FailBytes = c.WriteFailBytes;
        WriteSeams::FailError = c.WriteError;
        // Only a whole file gives 1. A partial one is counted in Partial and must not raise
        // Recovered.
        EXPECT_EQ(c.Outcome == RECOVERY_DONE ? 1 : 0, local.RecoverFile(file, out.Path().c_str()));
        std::vector<CRecoveryResult> results = local.GetResults();
        ASSERT_EQ(1u, results.size());
        EXPECT_EQ(c.Outcome, results[0].Outcome);
        EXPECT_EQ(c.Outcome == RECOVERY_DONE ? 1 : 0, local.Recovered);
        EXPECT_EQ(c.Outcome == RECOVERY_PARTIAL ? 1 : 0, local.Partial);
        EXPECT_EQ(c.BadSectors, results[0].BadSectors);
        std::wstring path = out.Path() + L"movie.mov";
        if (c.FileBytes < 0)
        {
            EXPECT_FALSE(FileExists(path));
            continue;
        }
        std::string got = ReadWholeFile(path);
        ASSERT_EQ((size_t)c.FileBytes, got.size());
        EXPECT_EQ(c.FileBytes, results[0].Written);
        // Never shifted: every byte is the source's byte at the same place, or a zero in a bad sector.
        std::string want = disk.Bytes(start, c.FileBytes);
        // Bytes that could not be read are zero in the copy, so the expected data is blanked over
        // the same range. The bad sector 4096 + 7 = 4103 gives 512 zero bytes from offset 4103 *
        // 512 = 2100736.
        if (c.FailFrom >= 0 && c.FileBytes == size)
            memset(&want[(size_t)(c.FailFrom * 512)], 0, (size_t)((c.FailTo - c.FailFrom) * 512));
        EXPECT_TRUE(want == got);
        if (c.Outcome == RECOVERY_PARTIAL)
        {
            // Written can equal the full size in spite of bad sectors, since the zeros are written
            // too. Saved stays below it, which is how a result shows that data is missing.
            EXPECT_LT(results[0].Saved, size);
        }
        fake.FailFrom = fake.FailTo = -1;
    }
}

DWORD g_CreateError = 0;

// Files are made through their folder's handle; folders go through as ever.
HANDLE FailingCreate(HANDLE folder, const std::wstring& name, bool directory, DWORD disposition, DWORD access,
                     DWORD share, DWORD attributes, DWORD* error, bool* created)
{
    // Only the file itself is refused. If its folders failed as well, the recovery would end
    // earlier and with another error line.
    if (directory)
        return FolderOpenRelative(folder, name, directory, disposition, access, share, attributes, error, created);
    *error = g_CreateError;
    return INVALID_HANDLE_VALUE;
}

TEST_F(RecoveryJobTest, AFailedRecoveryLeavesItsReasonInTheLog)
{
    const int64_t start = 1024 * 1024;
    const int64_t size = 5 * 1024 * 1024;
    const int64_t chunk = RECOVERY_CHUNK_BYTES;
    struct Case
    {
        const char* Name;
        DWORD CreateError;          // the target refuses the file with this error; 0: it takes it
        bool TargetIsAFile;         // the target folder's path is taken by a file
        int64_t FailFrom, FailTo;   // sectors of the item whose reads fail
        int WriteFailCall;
        DWORD WriteFailBytes, WriteError;
        // What the error line must say: the failure, the file, where in it, and why.
        std::vector<std::wstring> Says;
    };
    const std::wstring file = L"movie.mov";
    // The numbers in the lines follow from 2 MiB chunks. One bad sector leaves 2097152 - 512 =
    // 2096640 bytes read, and the offset given is that of the chunk, not of the sector. The third
    // chunk starts at 4194304. Error 5 is ERROR_ACCESS_DENIED and 112 is ERROR_DISK_FULL. The
    // short write has no system error, so the two sizes have to tell what happened.
    const Case cases[] = {
        {"target takes no file", ERROR_ACCESS_DENIED, false, -1, -1, 0, 0, 0,
         {L"CreateFile '", file + L"' failed", L"system error 5: "}},
        {"target folder cannot be made", 0, true, -1, -1, 0, 0, 0, {L"Can't create folder: ", L"system error "}},
        {"source unreadable", 0, false, 0, size / 512, 0, 0, 0,
         {L"ReadedSize = 0, ReqSize = 2097152", file + L"', offset 0"}},
        {"one bad sector in chunk 2", 0, false, chunk / 512 + 3, chunk / 512 + 4, 0, 0, 0,
         {L"ReadedSize = 2096640, ReqSize = 2097152", file + L"', offset 2097152"}},
        {"target full in chunk 3", 0, false, -1, -1, 3, 4096, ERROR_DISK_FULL,
         {L"Write system error 112", file + L"', offset 4194304", L"system error 112: "}},
        {"short write", 0, false, -1, -1, 2, 1000, 0, {L"WritedSize = 1000, ReqSize = 2097152", file + L"', offset 2097152"}},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Name);
        TempFolder out;
        std::wstring target = out.Path();
        if (c.TargetIsAFile)
        {
            // A file named blocked takes the place where the target folder would be made, so
            // making the folder fails with a real system error.
            target += L"blocked\\";
            WriteFileBytes(out.Path() + L"blocked", "x", 1);
        }
        CRecovery local;
        local.Volume = disk.Volume();
        CFoundItem* item = disk.AddFile(700 + (int64_t)i, 0, file.c_str(), start, size);
        fake.FailFrom = c.FailFrom < 0 ? -1 : start / 512 + c.FailFrom;
        fake.FailTo = c.FailTo < 0 ? -1 : start / 512 + c.FailTo;
        WriteSeams::Reset();
        WriteSeams::FailCall = c.WriteFailCall;
        WriteSeams::FailBytes = c.WriteFailBytes;
        WriteSeams::FailError = c.WriteError;
        g_CreateError = c.CreateError;
        if (c.CreateError)
            g_pfnFolderOpenRelative = FailingCreate;
        size_t before = g_pLog->GetCount();
        EXPECT_EQ(0, local.RecoverFile(item, target.c_str()));
        g_pfnFolderOpenRelative = FolderOpenRelative;
        fake.FailFrom = fake.FailTo = -1;

        std::vector<std::wstring> errors = LogErrorLinesSince(before);
        std::wstring all;
        for (const std::wstring& e : errors)
            all += e + L"\n";
        // The expected parts have to stand together in one line; spread over several they would
        // not show which file and offset the error belongs to.
        EXPECT_TRUE(AnyLineHasAll(errors, c.Says)) << "error lines:\n" << std::string(all.begin(), all.end());
    }
}

TEST_F(RecoveryJobTest, AWholeRecoveryLogsNoError)
{
    CFoundItem* item = disk.AddFile(800, 0, L"fine.bin", 1024 * 1024, 3 * 1024 * 1024);
    size_t before = g_pLog->GetCount();
    EXPECT_EQ(RECOVERY_DONE, Recover(item).Outcome);
    EXPECT_TRUE(LogErrorLinesSince(before).empty());
}

TEST_F(RecoveryJobTest, FourGibibyteFileIsNoFailure)
{
    // 4 GiB is 2^32, whose low 32 bits are all zero, so a size held in 32 bits would make the file
    // look empty.
    const int64_t size = 4LL * 1024 * 1024 * 1024;
    disk.SetVirtualSize(size + 1024 * 1024);
    CFoundItem* file = disk.AddFile(400, 0, L"big.bin", 0, size);
    WriteSeams::Discard = true;   // count the bytes, keep them off the test machine's disk
    CRecoveryResult r = Recover(file);
    EXPECT_EQ(RECOVERY_DONE, r.Outcome);
    EXPECT_EQ(size, r.Written);
    EXPECT_EQ(size, WriteSeams::BytesWritten);
    EXPECT_EQ(1, job.Recovered);
}

TEST_F(RecoveryJobTest, SameNameInOneFolderBothSurvive)
{
    // The names differ only in case, which Windows normally takes for the same name within a
    // folder. Without a distinct name the deleted file would take the place of the live one. The
    // second keeps its own spelling and gets the number.
    CFoundItem* live = disk.AddFile(500, 0, L"IMG_0001.JPG", 512 * 10, 3000);
    CFoundItem* deleted = disk.AddFile(501, 0, L"img_0001.jpg", 512 * 40, 5000);
    deleted->Flags |= FIF_DELETED;
    CRecoveryResult first = Recover(live);
    CRecoveryResult second = Recover(deleted);
    EXPECT_EQ(RECOVERY_DONE, first.Outcome);
    EXPECT_EQ(RECOVERY_DONE, second.Outcome);
    EXPECT_NE(first.Path, second.Path);
    EXPECT_TRUE(disk.Bytes(512 * 10, 3000) == ReadWholeFile(first.Path));
    EXPECT_TRUE(disk.Bytes(512 * 40, 5000) == ReadWholeFile(second.Path));
    EXPECT_EQ(temp.Path() + L"img_0001 (2).jpg", second.Path);
}

// A folder of the disk's tree that already exists below the target as a junction or a symbolic link is never
// entered (it could lead onto the source): its items go to a new folder of the next free name, deeper levels too.
TEST_F(RecoveryJobTest, AnExistingLinkBelowTheTargetIsNeverEntered)
{
    // The folders are real ones that the fake reports as links, so a file written through them
    // would show up in the listings at the end. DCIM is passed over at the first level. Music is
    // an ordinary folder and is entered, and only its child Live is replaced by Live (2).
    FakeReparsePoints links;
    CreateDirectoryW((temp.Path() + L"DCIM").c_str(), 0);
    links.Add(temp.Path() + L"DCIM");
    CreateDirectoryW((temp.Path() + L"Music").c_str(), 0);
    CreateDirectoryW((temp.Path() + L"Music\\Live").c_str(), 0);
    links.Add(temp.Path() + L"Music\\Live");
    CFoundItem* dcim = disk.AddFolder(100, 0, L"DCIM");
    CFoundItem* photo = disk.AddFile(200, dcim->Id, L"photo.jpg", 512 * 10, 3000);
    CFoundItem* music = disk.AddFolder(101, 0, L"Music");
    CFoundItem* live = disk.AddFolder(102, music->Id, L"Live");
    CFoundItem* song = disk.AddFile(201, live->Id, L"song.mp3", 512 * 40, 5000);
    CRecoveryResult first = Recover(photo);
    CRecoveryResult second = Recover(song);
    EXPECT_EQ(RECOVERY_DONE, first.Outcome);
    EXPECT_EQ(temp.Path() + L"DCIM (2)\\photo.jpg", first.Path);
    EXPECT_EQ(RECOVERY_DONE, second.Outcome);
    EXPECT_EQ(temp.Path() + L"Music\\Live (2)\\song.mp3", second.Path);
    EXPECT_TRUE(ListFolder(temp.Path() + L"DCIM").empty());
    EXPECT_TRUE(ListFolder(temp.Path() + L"Music\\Live").empty());
}

TEST_F(RecoveryJobTest, HostileNamesStayInsideTheTarget)
{
    struct Case
    {
        const wchar_t* Folder;
        const wchar_t* File;
        const wchar_t* Lands;   // below the target
    };
    // Folder names are cleaned a little differently from file names: dots at their end become
    // underscores one by one, so a folder of two dots becomes two underscores, while the file name
    // in the fourth case simply loses its trailing dots and blanks. A file with no name is called
    // after its byte offset on the volume: the sixth case starts at sector 105, and 105 * 512 =
    // 53760.
    const Case cases[] = {
        {L"..", L"..\\..\\evil.txt", L"__\\.._.._evil.txt"},
        {L"C:", L"x:stream", L"C_\\x_stream"},
        {L"CON", L"NUL.txt", L"_CON\\_NUL.txt"},
        {L"dots...", L"trail. . ", L"dots___\\trail"},
        {L"a\\..\\..", L"\\\\server\\share", L"a_..___\\__server_share"},
        {L".", L"", L"_\\lost_file_53760"},
        {L"\\\\?\\C:", L"aux", L"____C_\\_aux"},
    };
    std::wstring inside = temp.Path() + L"target\\";
    // The target folder does not exist yet when this list is taken, so the count may grow by
    // exactly one, the target itself.
    std::vector<std::wstring> before = ListFolder(temp.Path());
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    {
        SCOPED_TRACE(i);
        CFoundItem* folder = disk.AddFolder(600 + (int64_t)i * 2, 0, cases[i].Folder);
        CFoundItem* file = disk.AddFile(601 + (int64_t)i * 2, folder->Id, cases[i].File, 512 * (100 + i), 700);
        job.RecoverFile(file, inside.c_str());
        CRecoveryResult r = job.GetResults().back();
        EXPECT_EQ(RECOVERY_DONE, r.Outcome);
        EXPECT_EQ(inside + cases[i].Lands, r.Path);
        EXPECT_TRUE(IsPathInside(inside, r.Path));
    }
    // Nothing appeared beside the target folder.
    std::vector<std::wstring> after = ListFolder(temp.Path());
    EXPECT_EQ(before.size() + 1, after.size());
}

TEST_F(RecoveryJobTest, EmptyFileLeavesNothing)
{
    // A file of length 0 taken from a file system has an outcome of its own, unlike a scan find of
    // size 0, whose length is still to be worked out.
    CFoundItem* file = disk.AddFile(700, 0, L"empty.txt", 0, 0);
    CRecoveryResult r = Recover(file);
    EXPECT_EQ(RECOVERY_EMPTY, r.Outcome);
    EXPECT_FALSE(FileExists(temp.Path() + L"empty.txt"));
}

// --- sizes of scan finds --------------------------------------------------------------------------

TEST_F(RecoveryJobTest, NextItemMeansAStrictlyGreaterOffset)
{
    disk.Store()->ActivateOffsetIndex();
    CFoundItem* find = disk.AddScanFind(512 * 100, 0);
    disk.AddScanFind(512 * 100, 0);               // a second find at the same offset
    disk.AddScanFind(512 * 130, 0);
    // Mode 2 takes the distance to the next find as the size. The next one is at sector 130, which
    // gives 30 * 512 = 15360 bytes. The second find at sector 100 has to be passed over, or the
    // distance would be 0.
    job.SizeMode = 2;
    CRecoveryResult r = Recover(find);
    EXPECT_EQ(RECOVERY_DONE, r.Outcome);
    EXPECT_EQ(30 * 512, r.Expected);
    EXPECT_TRUE(disk.Bytes(512 * 100, 30 * 512) == ReadWholeFile(r.Path));
}

TEST_F(RecoveryJobTest, SizeRulesTable)
{
    const int64_t volumeSize = disk.Volume()->Size;
    struct Case
    {
        int Mode;
        int Fixed;
        int64_t Start;
        int64_t Next;          // offset of a later find, -1 none
        int64_t Expected;      // -1: skipped
    };
    // Mode 4 is a fixed size in KiB: 300 gives 307200 bytes, cut to 5120 when only ten sectors are
    // left on the volume. In mode 2 a next find beyond the volume's end, or none at all, gives no
    // size, and the item is skipped instead of being copied up to the end.
    const Case cases[] = {
        {4, 300, 512 * 2000, -1, 307200},
        {4, 0, 512 * 2100, -1, -1},                                          // a size of 0 is not used
        {4, 300, volumeSize - 512 * 10, -1, 512 * 10},                       // cut at the end of the volume
        {2, 0, 512 * 2200, volumeSize + 512 * 8, -1},                        // next item past the end: no size
        {2, 0, 512 * 2300, -1, -1},                                          // no next, no default size
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    {
        SCOPED_TRACE(i);
        // Each case has its own volume, because mode 2 measures to the next find and the finds of
        // other cases would supply one where the table wants none.
        MemoryDisk own;
        own.Reset(volumeSize);
        own.Store()->ActivateOffsetIndex();
        CRecovery local;
        local.Volume = own.Volume();
        local.SizeMode = cases[i].Mode;
        local.FixedSize = cases[i].Fixed;
        CFoundItem* find = own.AddScanFind(cases[i].Start, 0);
        if (cases[i].Next >= 0)
            own.AddScanFind(cases[i].Next, 0);
        TempFolder out;
        local.RecoverFile(find, out.Path().c_str());
        CRecoveryResult r = local.GetResults().back();
        if (cases[i].Expected < 0)
        {
            EXPECT_EQ(RECOVERY_SKIPPED, r.Outcome);
            continue;
        }
        EXPECT_EQ(RECOVERY_DONE, r.Outcome);
        EXPECT_EQ(cases[i].Expected, r.Expected);
    }
}

TEST_F(RecoveryJobTest, AnswerForAllFilesIsKeptAndAskedOnTheStartingThread)
{
    disk.Store()->ActivateOffsetIndex();
    FakeDrives drives;   // every target is elsewhere
    CFoundItem* first = disk.AddScanFind(512 * 3000, 0);
    CFoundItem* second = disk.AddScanFind(512 * 4000, 0);
    ScriptedQuestions questions;
    // Rule 4 with 300 * 1024 bytes has to end up as SizeMode 4 and FixedSize 300, in KiB. The
    // scope makes one answer serve both files: the second is not asked about, yet gets the same
    // 307200 bytes. The finds lie 1000 sectors, or 512000 bytes, apart, so their distance cannot
    // be mistaken for the answer.
    questions.SizeAnswer.Rule = 4;
    questions.SizeAnswer.Bytes = 300 * 1024;
    questions.SizeAnswer.Scope = PROBABLE_SCOPE_ANY_TYPE;
    job.Questions = &questions;
    job.Files.Add(first);
    job.Files.Add(second);
    wcscpy(g_pTestHost->Settings.TargetFolder, temp.Path().c_str());
    ASSERT_NE(INVALID_HANDLE_VALUE, job.Start(disk.Volume()));
    job.Wait();
    EXPECT_EQ(1, questions.SizeQuestions);
    // The job copies on its own thread, but the question has to be put on the one that called
    // Start.
    EXPECT_EQ(GetCurrentThreadId(), questions.AskedOnThread);
    EXPECT_EQ(4, job.SizeMode);
    EXPECT_EQ(300, job.FixedSize);
    std::vector<CRecoveryResult> results = job.GetResults();
    ASSERT_EQ(2u, results.size());
    EXPECT_EQ(307200, results[0].Expected);
    EXPECT_EQ(307200, results[1].Expected);
    EXPECT_EQ(2, job.Recovered);
    EXPECT_EQ(2, job.Current);
}

TEST_F(RecoveryJobTest, SkipAndCancelWriteNothing)
{
    disk.Store()->ActivateOffsetIndex();
    CFoundItem* find = disk.AddScanFind(512 * 5000, 0);
    ScriptedQuestions questions;
    job.Questions = &questions;
    // Skip and cancel both leave the item as skipped and make no file or folder. Each still adds a
    // result, so the item does not vanish from the report.
    questions.SizeButton = PROBABLE_SIZE_SKIP;
    EXPECT_EQ(0, job.RecoverFile(find, temp.Path().c_str()));
    questions.SizeButton = PROBABLE_SIZE_CANCEL;
    EXPECT_EQ(0, job.RecoverFile(find, temp.Path().c_str()));
    std::vector<CRecoveryResult> results = job.GetResults();
    ASSERT_EQ(2u, results.size());
    EXPECT_EQ(RECOVERY_SKIPPED, results[0].Outcome);
    EXPECT_EQ(RECOVERY_SKIPPED, results[1].Outcome);
    EXPECT_TRUE(ListFolder(temp.Path()).empty());
}

// --- the thread ---------------------------------------------------------------------------------------

TEST_F(RecoveryJobTest, RefusedTargetEndsTheJobWithNothingWritten)
{
    // The drive of the temporary folder is reported as Q:, the letter the volume gets below, so
    // the target lies on the source drive.
    FakeDrives drives;
    drives.Add(temp.Path().substr(0, 2).c_str(), L'Q', 9);
    CVolume* volume = disk.Volume();
    volume->Kind = VOL_LOGICAL;
    volume->DriveLetter = 'Q';
    CFoundItem* file = disk.AddFile(800, 0, L"a.txt", 0, 100);
    ScriptedQuestions questions;   // keeps refusing
    job.Questions = &questions;
    job.Files.Add(file);
    wcscpy(g_pTestHost->Settings.TargetFolder, temp.Path().c_str());
    size_t lines = g_pLog->GetCount();
    ASSERT_NE(INVALID_HANDLE_VALUE, job.Start(volume));
    job.Wait();
    volume->Kind = VOL_IMAGE;
    EXPECT_EQ(1, questions.TargetQuestions);
    EXPECT_TRUE(ListFolder(temp.Path()).empty());
    ASSERT_GT(g_pLog->GetCount(), lines);
    // The end is logged with what became of the files and why nothing was written.
    CRecoveryCounts counts = job.GetCounts();
    EXPECT_EQ(RECOVERY_STOP_REFUSED, counts.Reason);
    EXPECT_EQ(1, counts.NotWritten);
    std::vector<std::wstring> end;
    for (size_t i = lines; i < g_pLog->GetCount(); i++)
        end.push_back(g_pLog->GetLine(i));
    // The end is read backwards from the last line: the reason, before it the counts, and before
    // them the completion. Other lines may come earlier.
    ASSERT_GE(end.size(), 3u);
    EXPECT_NE(std::wstring::npos, end[end.size() - 3].find(L"Recovery completed."));
    EXPECT_NE(std::wstring::npos, end[end.size() - 2].find(RecoveryCountsText(counts)));
    EXPECT_NE(std::wstring::npos, end[end.size() - 1].find(RecoveryReasonText(RECOVERY_STOP_REFUSED)));
}

TEST_F(RecoveryJobTest, CancelStopsAfterTheChunkInHand)
{
    FakeDrives drives;
    // The file has ten chunks of 2 MiB, so a cancel at the first write leaves most of it uncopied.
    // The chunk in hand is still finished, which makes Written exactly one chunk.
    CFoundItem* big = disk.AddFile(900, 0, L"big.bin", 0, 20 * 1024 * 1024);
    CFoundItem* next = disk.AddFile(901, 0, L"next.bin", 0, 1000);
    job.Files.Add(big);
    job.Files.Add(next);
    wcscpy(g_pTestHost->Settings.TargetFolder, temp.Path().c_str());
    WriteSeams::CancelJob = &job;   // the first write cancels
    ASSERT_NE(INVALID_HANDLE_VALUE, job.Start(disk.Volume()));
    job.Wait();
    std::vector<CRecoveryResult> results = job.GetResults();
    // The second file has no result, as it was never begun; it appears only in the counts, as not
    // written.
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(RECOVERY_PARTIAL, results[0].Outcome);
    EXPECT_EQ(RECOVERY_CHUNK_BYTES, results[0].Written);
    EXPECT_EQ(0, job.Recovered);
    EXPECT_FALSE(FileExists(temp.Path() + L"next.bin"));
    // Aborted, completed, and the counts: the file in hand written in part, the next one not at all.
    EXPECT_NE(nullptr, wcsstr(g_pLog->GetLine(g_pLog->GetCount() - 3), L"Recovery aborted."));
    CRecoveryCounts counts = job.GetCounts();
    EXPECT_EQ(RECOVERY_STOP_ABORTED, counts.Reason);
    EXPECT_EQ(1, counts.Partial);
    EXPECT_EQ(1, counts.NotWritten);
    EXPECT_NE(std::wstring::npos,
              std::wstring(g_pLog->GetLine(g_pLog->GetCount() - 1)).find(RecoveryCountsText(counts)));
}

DWORD g_FolderError = 0;
// The folders below the target cannot be made; files go through.
HANDLE FailingFolder(HANDLE folder, const std::wstring& name, bool directory, DWORD disposition, DWORD access,
                     DWORD share, DWORD attributes, DWORD* error, bool* created)
{
    if (!directory)
        return FolderOpenRelative(folder, name, directory, disposition, access, share, attributes, error, created);
    *error = g_FolderError;
    return INVALID_HANDLE_VALUE;
}

ULONGLONG g_FreeBytes = 0;
BOOL WINAPI FakeFreeSpace(LPCWSTR, PULARGE_INTEGER available, PULARGE_INTEGER, PULARGE_INTEGER)
{
    // Only the space available to the caller is reported. The real function accepts null for its
    // outputs, so the pointer is checked first.
    if (available)
        available->QuadPart = g_FreeBytes;
    return TRUE;
}

// Every stop is told as it is, in the file in hand too (the last one included): an abort logs
// "Recovery aborted.", and a target that is full, whether it refuses a folder or writes less than
// it was given, stops the job as full instead of failing every file after it with no reason.
TEST_F(RecoveryJobTest, EveryStopIsToldAsItIsOnTheLastFileToo)
{
    struct Case
    {
        const char* Name;
        bool CancelAtFirstWrite;
        DWORD FolderError;        // the folders under the target cannot be made: this error
        bool ShortWriteFull;      // the first write writes 1000 bytes, reports success, and the drive is full
        bool OneFile;             // the file in hand is the last
        int Reason;
        size_t Results;           // files tried
        const wchar_t* Says;      // a log line since the start
    };
    const Case cases[] = {
        {"abort during the last file", true, 0, false, true, RECOVERY_STOP_ABORTED, 1, L"Recovery aborted."},
        {"a folder on a full target", false, ERROR_DISK_FULL, false, false, RECOVERY_STOP_TARGET_FULL, 1,
         L"the target drive is full"},
        {"a folder on a full target, the last file", false, ERROR_DISK_FULL, false, true, RECOVERY_STOP_TARGET_FULL, 1,
         L"the target drive is full"},
        {"a short write on a full target", false, 0, true, false, RECOVERY_STOP_TARGET_FULL, 1,
         L"the target drive is full"},
        {"a short write on a full target, the last file", false, 0, true, true, RECOVERY_STOP_TARGET_FULL, 1,
         L"the target drive is full"},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Name);
        FakeDrives drives;
        TempFolder out;
        CRecovery local;
        // big.bin lies in a folder that has to be made first, so a folder error strikes before a
        // byte is written. next.bin lies in the target itself and none of the seams would refuse
        // it; if it is missing afterwards, that is because the job stopped.
        CFoundItem* folder = disk.AddFolder(950 + (int64_t)i * 10, 0, L"photos");
        CFoundItem* big = disk.AddFile(951 + (int64_t)i * 10, folder->Id, L"big.bin", 0, 20 * 1024 * 1024);
        CFoundItem* next = disk.AddFile(952 + (int64_t)i * 10, 0, L"next.bin", 0, 1000);
        local.Files.Add(big);
        if (!c.OneFile)
            local.Files.Add(next);
        wcscpy(g_pTestHost->Settings.TargetFolder, out.Path().c_str());
        WriteSeams::Reset();
        if (c.CancelAtFirstWrite)
            WriteSeams::CancelJob = &local;
        if (c.ShortWriteFull)
        {
            // The write takes 1000 bytes and reports no error, so it does not say by itself that
            // the drive is full. The free-space query, answered with 0 here, is what tells this
            // from other short writes.
            WriteSeams::FailCall = 1;
            WriteSeams::FailBytes = 1000;
            g_FreeBytes = 0;
            g_pfnRecoveryGetDiskFreeSpaceExW = FakeFreeSpace;
        }
        if (c.FolderError)
        {
            g_FolderError = c.FolderError;
            g_pfnFolderOpenRelative = FailingFolder;
        }
        size_t lines = g_pLog->GetCount();
        ASSERT_NE(INVALID_HANDLE_VALUE, local.Start(disk.Volume()));
        local.Wait();
        // Put back only after Wait, because the job's thread may call both functions while it
        // runs.
        g_pfnFolderOpenRelative = FolderOpenRelative;
        g_pfnRecoveryGetDiskFreeSpaceExW = GetDiskFreeSpaceExW;
        CRecoveryCounts counts = local.GetCounts();
        EXPECT_EQ(c.Reason, counts.Reason);
        EXPECT_EQ(c.Results, local.GetResults().size());
        EXPECT_FALSE(FileExists(out.Path() + L"next.bin"));
        bool said = false;
        for (size_t l = lines; l < g_pLog->GetCount(); l++)
            said = said || wcsstr(g_pLog->GetLine(l), c.Says) != nullptr;
        EXPECT_TRUE(said) << "the log says why the job stopped";
    }
}

// --- try to open ---------------------------------------------------------------------------------------

TEST(TryOpenTest, ExecutableTypesTable)
{
    // The type is what follows the last dot of the file name, in upper or lower case, once dots
    // and blanks at the end are dropped, so photo.jpg.exe is refused as an exe. A dot in a
    // folder's name does not count, and a name with no type is refused as well.
    const wchar_t* run[] = {
        L"a.exe", L"A.EXE", L"x.com", L"s.scr", L"b.bat", L"c.cmd", L"j.js", L"v.vbs", L"h.hta", L"l.lnk", L"u.url",
        L"m.msi", L"r.reg", L"p.ps1", L"photo.jpg.exe", L"w.wsf", L"c.cpl", L"t.exe. ",
        // Macro documents, scripts, disk images that mount, web archives and the files that start something else.
        L"invoice.docm", L"INVOICE.DOCM", L"t.dotm", L"book.xlsm", L"t.xltm", L"a.xlam", L"s.pptm", L"t.potm",
        L"a.ppam", L"tool.py", L"TOOL.PYW", L"disk.iso", L"card.IMG", L"d.vhd", L"d.Vhdx", L"page.mht",
        L"page.mhtml", L"start.jnlp", L"a.appinstaller", L"update.msu", L"desk.rdp", L"box.wsb", L"a.theme",
        L"a.themepack", L"a.cdxml", L"a.psc2", L"db.mdb", L"db.accde",
        // Office's older and binary formats, add-ins, web queries and links, and documents that run script.
        L"b.xlsb", L"b.XLS", L"d.doc", L"p.ppt", L"p.pps", L"p.ppsm", L"s.sldm", L"a.xla", L"m.xlm", L"n.one",
        L"q.iqy", L"s.slk", L"a.vsto", L"a.wll", L"p.pub", L"letter.rtf", L"page.html", L"page.HTM", L"logo.svg",
        L"d.dot", L"b.xlt", L"invoice.doc. ",
        // Trailing dots and blanks are dropped by Windows, so they hide nothing.
        L"invoice.docm.", L"invoice.docm . ", L"disk.iso...",
        // No type at all: the shell decides by the contents.
        L"noext", L"exe", L"name.", L"name . .", L"C:\\dir.d\\noext", L"C:\\dir.jpg\\"};
    // These show that the check does not go too far: docx and xlsx may be opened while their macro
    // forms are refused, and a refused type in the middle of the name or in a folder's name does
    // not matter. A name such as .hidden counts as having a type, unlike README.
    const wchar_t* open[] = {L"photo.jpg", L"doc.docx", L"BOOK.XLSX", L"movie.mov", L"a.exe.jpg", L"notes.txt",
                             L"C:\\dir.exe\\photo.jpg", L"disk.iso.jpg", L".hidden", L"page.html.txt",
                             L"doc.docx.", L"logo.svg.png"};
    for (size_t i = 0; i < sizeof(run) / sizeof(run[0]); i++)
        EXPECT_TRUE(IsExecutableType(run[i])) << i;
    for (size_t i = 0; i < sizeof(open) / sizeof(open[0]); i++)
        EXPECT_FALSE(IsExecutableType(open[i])) << i;
}

// The system's own list of dangerous types counts as well (Wine's says no to everything, so it is played here).
std::vector<std::wstring> g_AskedDangerous;
BOOL WINAPI DangerousFoo(LPCWSTR type)
{
    g_AskedDangerous.push_back(type ? type : L"");
    return type && _wcsicmp(type, L".foo") == 0;
}

TEST(TryOpenTest, TheSystemsDangerousTypesAreRefusedToo)
{
    BOOL(WINAPI * saved)(LPCWSTR) = g_pfnAssocIsDangerous;
    g_pfnAssocIsDangerous = DangerousFoo;
    g_AskedDangerous.clear();
    EXPECT_TRUE(IsExecutableType(L"C:\\Temp\\file.foo"));
    // The name is trimmed before the system is asked, so it is asked about .FOO and not about a
    // type with a dot and a blank behind it. file.foo.bar is asked about as .bar.
    EXPECT_TRUE(IsExecutableType(L"FILE.FOO. "));
    EXPECT_FALSE(IsExecutableType(L"file.bar"));
    EXPECT_FALSE(IsExecutableType(L"file.foo.bar"));
    g_pfnAssocIsDangerous = saved;
    // Four questions for four names: none of these types is on the program's own list, so each
    // goes to the system once. The saved function is already back, so a failed assertion leaves
    // nothing replaced.
    ASSERT_EQ(4u, g_AskedDangerous.size());
    EXPECT_EQ(L".foo", g_AskedDangerous[0]) << "asked by the type with its dot";
    EXPECT_EQ(L".FOO", g_AskedDangerous[1]);
}

class TryOpenJobTest : public RecoveryJobTest
{
};

TEST_F(TryOpenJobTest, OpensTheLastFileButNeverAProgram)
{
    FakeDrives drives;
    ShellSeam shell;
    struct Case
    {
        const wchar_t* Name;
        bool Opened;
    };
    const Case cases[] = {{L"photo.jpg", true},     {L"setup.exe", false}, {L"script.VBS", false},
                          {L"invoice.docm", false}, {L"README", false}};
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    {
        SCOPED_TRACE(i);
        CTryOpenRecovery open;
        CFoundItem* file = disk.AddFile(1000 + (int64_t)i, 0, cases[i].Name, 512 * 8, 600);
        open.Files.Add(file);
        wcscpy(g_pTestHost->Settings.TempFolder, temp.Path().c_str());
        shell.Calls.clear();
        ASSERT_NE(INVALID_HANDLE_VALUE, open.StartAndOpen(disk.Volume()));
        open.Wait();
        // The copy is written and recorded whether or not it is opened, so a refused one is
        // deleted later like the others.
        std::vector<std::wstring> listed = open.GetTemporaryFiles();
        ASSERT_EQ(1u, listed.size());
        EXPECT_TRUE(FileExists(listed[0]));
        EXPECT_EQ(cases[i].Opened ? 1u : 0u, shell.Calls.size());
        if (cases[i].Opened && !shell.Calls.empty())
        {
            EXPECT_EQ(listed[0], shell.Calls[0]);
        }
        // A refusal says why, for the progress dialog to show.
        std::wstring refusal = open.GetOpenRefusal();
        EXPECT_EQ(cases[i].Opened, refusal.empty());
        if (!cases[i].Opened)
        {
            EXPECT_NE(std::wstring::npos, refusal.find(listed[0]));
        }
    }
}

// Yes to deleting the temporary files, and a count of the questions.
class DeleteAnswer : public IEngineQuestions
{
public:
    bool ConfirmStopScan(const wchar_t*, const wchar_t*) override { return false; }
    void ShowTargetFolderError(const wchar_t*, const wchar_t*) override {}
    bool ConfirmDeleteTemporaryFiles(const wchar_t*, const wchar_t*) override
    {
        Asked++;
        return true;
    }
    int Asked = 0;
};

// A program with more rights than the user's never starts the viewer itself, which would hand it the
// administrator's rights: the desktop shell opens the copy with the user's own, or nothing opens and the user is
// told why. Elevated is any elevated token, split or not (the built-in Administrator, SYSTEM), and any token with
// the Administrators group enabled (UAC off); a token that cannot be read opens nothing. Only a token with the
// user's own rights (the limited half of a split pair, a standard user) opens the copy directly.
TEST_F(TryOpenJobTest, AnElevatedProgramOpensThroughTheDesktopShellOrNotAtAll)
{
    FakeDrives drives;
    ShellSeam shell;
    struct Case
    {
        CFakeToken Token;
        HRESULT Desktop;      // what the desktop shell's road answers
        size_t DesktopCalls;
        size_t DirectCalls;
        UINT Refusal;         // the text of the refusal, 0 for none
    };
    // Only S_OK counts as opened by the desktop shell. S_FALSE passes the SUCCEEDED macro, yet it
    // leads to a refusal like E_FAIL. The limited and the standard user have E_FAIL as the shell's
    // answer and still open the copy, since the shell is not asked. The unreadable token has S_OK
    // and opens nothing, as neither road is tried.
    const Case cases[] = {{CFakeToken::SplitElevated(), S_OK, 1, 0, 0},
                          {CFakeToken::SplitElevated(), E_FAIL, 1, 0, IDS_USER_OPEN_NO_SHELL},
                          {CFakeToken::SplitElevated(), REGDB_E_CLASSNOTREG, 1, 0, IDS_USER_OPEN_NO_SHELL},
                          {CFakeToken::SplitElevated(), S_FALSE, 1, 0, IDS_USER_OPEN_NO_SHELL},
                          {CFakeToken::SplitLimited(), E_FAIL, 0, 1, 0},
                          {CFakeToken::StandardUser(), E_FAIL, 0, 1, 0},
                          {CFakeToken::DefaultElevated(), S_OK, 1, 0, 0},
                          {CFakeToken::DefaultElevated(), S_FALSE, 1, 0, IDS_USER_OPEN_NO_SHELL},
                          {CFakeToken::UacOff(), S_OK, 1, 0, 0},
                          {CFakeToken::Unreadable(), S_OK, 0, 0, IDS_USER_OPEN_TOKEN_UNREADABLE}};
    wcscpy(g_pTestHost->Settings.TempFolder, temp.Path().c_str());
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        shell.SetToken(c.Token);
        ShellSeam::DesktopResult = c.Desktop;
        shell.Calls.clear();
        shell.DesktopCalls.clear();
        CTryOpenRecovery open;
        open.Files.Add(disk.AddFile(1300 + (int64_t)i, 0, L"photo.jpg", 512 * 8, 600));
        size_t before = g_pLog->GetCount();
        ASSERT_NE(INVALID_HANDLE_VALUE, open.StartAndOpen(disk.Volume()));
        open.Wait();
        std::vector<std::wstring> listed = open.GetTemporaryFiles();
        ASSERT_EQ(1u, listed.size());
        ASSERT_EQ(c.DesktopCalls, shell.DesktopCalls.size());
        ASSERT_EQ(c.DirectCalls, shell.Calls.size());
        if (c.DesktopCalls)
        {
            EXPECT_EQ(listed[0], shell.DesktopCalls[0]);
        }
        std::wstring refusal = open.GetOpenRefusal();
        EXPECT_EQ(c.Refusal != 0, !refusal.empty());
        if (c.Refusal == IDS_USER_OPEN_NO_SHELL)
        {
            wchar_t code[16];
            swprintf(code, 16, L"0x%08X", (unsigned)c.Desktop);
            EXPECT_EQ(FormatLangText(IDS_USER_OPEN_NO_SHELL, L"%s %08X", listed[0].c_str(), (unsigned)c.Desktop),
                      refusal);
            EXPECT_NE(std::wstring::npos, refusal.find(code));
        }
        if (c.Refusal == IDS_USER_OPEN_TOKEN_UNREADABLE)
        {
            EXPECT_EQ(FormatLangText(IDS_USER_OPEN_TOKEN_UNREADABLE, L"%s %d", listed[0].c_str(),
                                     (int)ERROR_ACCESS_DENIED),
                      refusal);
        }
        if (c.Refusal)
        {
            EXPECT_TRUE(AnyLineHasAll(LogErrorLinesSince(before), {refusal}));
        }
    }
}

// Every copy carries the Internet zone's mark, so that its program opens it in its protected mode; a file system
// that keeps no streams does not stop the open, and the exits' cleaning takes the mark with the copy.
BOOL g_RefuseStreams = FALSE;
HANDLE WINAPI CreateWithoutStreams(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                   DWORD disposition, DWORD attributes, HANDLE model)
{
    // Other paths go on to the real CreateFileW, so only the mark fails and not the copy it
    // belongs to.
    if (g_RefuseStreams && wcsstr(path, L":Zone.Identifier"))
    {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(path, access, share, security, disposition, attributes, model);
}

TEST_F(TryOpenJobTest, EveryCopyCarriesTheInternetZoneMark)
{
    FakeDrives drives;
    ShellSeam shell;
    wcscpy(g_pTestHost->Settings.TempFolder, temp.Path().c_str());
    CTryOpenRecovery open;
    CFoundItem* photo = disk.AddFile(1400, 0, L"photo.jpg", 512 * 8, 600);
    photo->LastWriteTime.dwLowDateTime = 0x12345600;
    photo->LastWriteTime.dwHighDateTime = 0x01D00000;
    CFoundItem* program = disk.AddFile(1401, 0, L"setup.exe", 512 * 8, 600);
    // The same object runs twice, so its record of temporary files has to grow from one run to the
    // next. The list of files is emptied each time, because the job takes the first file in it.
    for (CFoundItem* item : {photo, program})
    {
        open.Files.RemoveAll();
        open.Files.Add(item);
        ASSERT_NE(INVALID_HANDLE_VALUE, open.StartAndOpen(disk.Volume()));
        open.Wait();
    }
    std::vector<std::wstring> listed = open.GetTemporaryFiles();
    ASSERT_EQ(2u, listed.size());
    // Zone 3 is the Internet zone. The mark is read as a stream of the copy and compared byte for
    // byte, line ends included. The program carries it too, though only the photo is opened.
    for (const std::wstring& copy : listed)
        EXPECT_EQ("[ZoneTransfer]\r\nZoneId=3\r\n", ReadWholeFile(copy + L":Zone.Identifier"))
            << std::string(copy.begin(), copy.end());
    // Writing a stream can change the last write time of its file, so the file's own time has to
    // be in place after the mark is written.
    FILETIME written = LastWriteTimeOf(listed[0]);
    EXPECT_EQ(0x12345600u, written.dwLowDateTime) << "the mark keeps the file's times";
    EXPECT_EQ(0x01D00000u, written.dwHighDateTime);
    EXPECT_EQ(1u, shell.Calls.size());

    DeleteAnswer answer;
    ScopedQuestions questions(&answer);
    EXPECT_EQ(1, open.DeleteTemporaryFiles());
    for (const std::wstring& copy : listed)
    {
        EXPECT_FALSE(FileExists(copy));
        EXPECT_FALSE(FileExists(copy + L":Zone.Identifier"));
    }

    // No streams where the copy lies: it is opened all the same, and the log says it stays unmarked.
    g_RefuseStreams = TRUE;
    // Both switches are needed: the pointer brings in the fake, and the flag makes it refuse
    // streams. They are put back after Wait, when the job's thread has ended.
    g_pfnRecoveryCreateFileW = CreateWithoutStreams;
    shell.Calls.clear();
    size_t before = g_pLog->GetCount();
    open.Files.RemoveAll();
    open.Files.Add(photo);
    ASSERT_NE(INVALID_HANDLE_VALUE, open.StartAndOpen(disk.Volume()));
    open.Wait();
    g_pfnRecoveryCreateFileW = CreateFileW;
    g_RefuseStreams = FALSE;
    listed = open.GetTemporaryFiles();
    ASSERT_EQ(1u, listed.size());
    EXPECT_EQ(1u, shell.Calls.size());
    EXPECT_TRUE(open.GetOpenRefusal().empty());
    EXPECT_FALSE(FileExists(listed[0] + L":Zone.Identifier"));
    std::wstring says = FormatLangText(IDS_LOG_ZONE_MARK_FAILED, L"%s %d", listed[0].c_str(), (int)ERROR_INVALID_NAME);
    bool logged = false;
    for (size_t i = before; i < g_pLog->GetCount(); i++)
        logged = logged || std::wstring(g_pLog->GetLine(i)).find(says) != std::wstring::npos;
    EXPECT_TRUE(logged) << std::string(says.begin(), says.end());
    EXPECT_EQ(1, open.DeleteTemporaryFiles());
}

// Try to Open writes and opens one file, the first file of what was chosen (a folder before it is passed over),
// and every copy it leaves is in the record the exits delete, the first one too when later ones are tried.
TEST_F(TryOpenJobTest, OpensTheFirstFileOnlyAndRecordsEveryCopy)
{
    FakeDrives drives;
    ShellSeam shell;
    CFoundItem* folder = disk.AddFolder(1100, 0, L"docs");
    CFoundItem* first = disk.AddFile(1101, 1100, L"first.txt", 512 * 16, 700);
    CFoundItem* second = disk.AddFile(1102, 1100, L"second.txt", 512 * 32, 900);
    wcscpy(g_pTestHost->Settings.TempFolder, temp.Path().c_str());
    CTryOpenRecovery open;
    // The folder comes first in the list, so taking the first entry instead of the first file
    // would open nothing.
    open.Files.Add(folder);
    open.Files.Add(first);
    open.Files.Add(second);
    ASSERT_NE(INVALID_HANDLE_VALUE, open.StartAndOpen(disk.Volume()));
    open.Wait();
    std::vector<CRecoveryResult> results = open.GetResults();
    ASSERT_EQ(1u, results.size()) << "one file is written";
    EXPECT_EQ(L"first.txt", results[0].Name);
    std::vector<std::wstring> listed = open.GetTemporaryFiles();
    ASSERT_EQ(1u, listed.size());
    EXPECT_EQ(results[0].Path, listed[0]);
    ASSERT_EQ(1u, shell.Calls.size());
    EXPECT_EQ(listed[0], shell.Calls[0]);

    // The same file tried again is a second copy beside the first: both are recorded.
    shell.Calls.clear();
    open.Files.RemoveAll();
    open.Files.Add(first);
    ASSERT_NE(INVALID_HANDLE_VALUE, open.StartAndOpen(disk.Volume()));
    open.Wait();
    listed = open.GetTemporaryFiles();
    ASSERT_EQ(2u, listed.size());
    // The first copy is still there, so the second needs another name. Its entry must not replace
    // the first one's, or the first copy would stay behind when the temporary files are deleted.
    EXPECT_NE(listed[0], listed[1]);

    // A folder alone holds no file to open: nothing starts.
    open.Files.RemoveAll();
    open.Files.Add(folder);
    EXPECT_EQ(INVALID_HANDLE_VALUE, open.StartAndOpen(disk.Volume()));

    DeleteAnswer answer;
    ScopedQuestions questions(&answer);
    // Both copies go after one question. The second call below returns 1 too, since having nothing
    // left to delete is a success.
    EXPECT_EQ(1, open.DeleteTemporaryFiles());
    EXPECT_EQ(1, answer.Asked);
    for (size_t i = 0; i < listed.size(); i++)
        EXPECT_FALSE(FileExists(listed[i])) << i;
    EXPECT_TRUE(open.GetTemporaryFiles().empty());
    EXPECT_EQ(1, open.DeleteTemporaryFiles());
    EXPECT_EQ(1, answer.Asked) << "nothing left to ask about";
}

// A try-open stopped in mid-copy opens nothing, but the part it wrote is a temporary file like any other.
TEST_F(TryOpenJobTest, AStoppedCopyIsRecordedButNotOpened)
{
    FakeDrives drives;
    ShellSeam shell;
    // The file has ten chunks, so stopping at the first write is sure to leave the copy
    // incomplete.
    CFoundItem* big = disk.AddFile(1200, 0, L"big.bin", 0, 20 * 1024 * 1024);
    wcscpy(g_pTestHost->Settings.TempFolder, temp.Path().c_str());
    CTryOpenRecovery open;
    open.Files.Add(big);
    WriteSeams::CancelJob = &open;   // the first write stops the job
    ASSERT_NE(INVALID_HANDLE_VALUE, open.StartAndOpen(disk.Volume()));
    open.Wait();
    std::vector<CRecoveryResult> results = open.GetResults();
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(RECOVERY_PARTIAL, results[0].Outcome);
    std::vector<std::wstring> listed = open.GetTemporaryFiles();
    ASSERT_EQ(1u, listed.size());
    EXPECT_EQ(results[0].Path, listed[0]);
    EXPECT_TRUE(FileExists(listed[0]));
    EXPECT_TRUE(shell.Calls.empty());
}

} // namespace

