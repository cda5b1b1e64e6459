// Where recovered files never land: the folders of Windows, the programs and the Startup folders, and anything a link
// reaches that appeared while a job ran (the recovery's folders, the Try to Open copy and its cleanup).
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "TestHost.h"
#include "TestUtil.h"
#include "recovery/CRecoveryTestUtil.h"
#include "engine/base/CLog.h"
#include "engine/base/IEngineQuestions.h"
#include "engine/base/StringIds.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFoundItems.h"
#include "engine/recovery/CRecovery.h"
#include "engine/recovery/CTryOpenRecovery.h"

namespace
{

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Adds the folders of a path ("a\b\c") below parent on the disk; the id of the deepest one.
int64_t AddFolderPath(MemoryDisk& disk, int64_t& nextId, const std::wstring& path)
{
    int64_t parent = 0;
    size_t start = 0;
    while (start < path.size())
    {
        size_t slash = path.find(L'\\', start);
        if (slash == std::wstring::npos)
            slash = path.size();
        int64_t id = nextId++;
        disk.AddFolder(id, parent, path.substr(start, slash - start).c_str());
        parent = id;
        start = slash + 1;
    }
    return parent;
}

// Every file below a folder, by its path under it.
size_t FileCountBelow(const std::wstring& folder)
{
    return FilesBelow(folder).size();
}

// The settings' target folder for a scope.
class ScopedTarget
{
public:
    explicit ScopedTarget(const std::wstring& folder)
    {
        wcscpy(m_saved, g_pTestHost->Settings.TargetFolder);
        wcscpy(g_pTestHost->Settings.TargetFolder, folder.c_str());
    }
    ~ScopedTarget() { wcscpy(g_pTestHost->Settings.TargetFolder, m_saved); }

private:
    wchar_t m_saved[CSettings::TEXT_CHARS];
};

bool LogSaysSince(size_t first, const std::wstring& text)
{
    for (size_t i = first; i < g_pLog->GetCount(); i++)
        if (wcsstr(g_pLog->GetLine(i), text.c_str()))
            return true;
    return false;
}

// A folder a job writes into and a folder of another program's that a link may lead to, in a fresh temporary folder,
// with a disk in memory whose reads the seam serves.
struct CLinkScene
{
    explicit CLinkScene(const wchar_t* folderName)
        : Folder(Temp.Path() + folderName + L"\\"), Victim(Temp.Path() + L"victim\\")
    {
        CreateDirectoryW(Folder.c_str(), 0);
        CreateDirectoryW(Victim.c_str(), 0);
        Disk.Reset(16 * 1024 * 1024);
        Reads.Attach(&Disk);
    }
    TempFolder Temp;
    const std::wstring Folder;
    const std::wstring Victim;
    MemoryDisk Disk;
    FakeSectorReads Reads;
};

// One file of a disk in memory: its folder path on the disk and its name.
struct CDiskFile
{
    std::wstring Folder;
    std::wstring Name;
};

// A recover job of the files, from a disk that holds them, to target (the settings' target folder); its results.
std::vector<CRecoveryResult> RecoverFilesTo(const std::wstring& target, const std::vector<CDiskFile>& files)
{
    MemoryDisk disk;
    disk.Reset(16 * 1024 * 1024);
    FakeSectorReads reads;
    WriteSeams::Reset();
    CRecovery job;
    int64_t nextId = 100;
    for (size_t i = 0; i < files.size(); i++)
    {
        int64_t folder = AddFolderPath(disk, nextId, files[i].Folder);
        job.Files.Add(disk.AddFile(nextId++, folder, files[i].Name.c_str(), 512 * (16 + 8 * (int64_t)i), 3000));
    }
    ScopedTarget scoped(target);
    if (job.Start(disk.Volume()) != INVALID_HANDLE_VALUE)
        job.Wait();
    WriteSeams::Restore();
    return job.GetResults();
}

// --- system folders -----------------------------------------------------------------------------------------------

// A disk whose folders carry the names of Windows' own, recovered to the root of a drive that holds such folders
// (a test drive letter mapped to a folder of the test): every file lands in a new folder of the next free name, none
// in a system folder, and the system folders gain nothing, not even a folder.
TEST(RecoverySystemFoldersTest, ADiskNamingWindowsFoldersRecoveredToADrivesRootWritesNothingIntoThem)
{
    TempFolder temp;
    const std::wstring rootFolder = temp.Path() + L"root\\";
    CreateDirectoryW(rootFolder.c_str(), 0);
    WriteFileBytes(temp.Path() + L"image.bin", "x", 1);
    char letter = CMappedLetter::FreeLetter();
    ASSERT_NE(0, letter);
    std::wstring unixRoot = UnixPathOf(rootFolder);
    ASSERT_FALSE(unixRoot.empty());
    CMappedLetter mapped(letter, unixRoot, UnixPathOf(temp.Path() + L"image.bin"));
    ASSERT_TRUE(mapped.Ok());
    ASSERT_TRUE(mapped.WaitUntilOpens());
    const std::wstring root = std::wstring(1, (wchar_t)letter) + L":\\";
    const std::wstring startup = L"Users\\Ann\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";
    const std::wstring commonStartup = L"ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp";
    // The drive holds them as a Windows drive does; Ann's Startup folder is not there yet.
    const wchar_t* existing[] = {L"Windows", L"Windows\\System32", L"Program Files", L"ProgramData",
                                 L"ProgramData\\Microsoft", L"ProgramData\\Microsoft\\Windows",
                                 L"ProgramData\\Microsoft\\Windows\\Start Menu",
                                 L"ProgramData\\Microsoft\\Windows\\Start Menu\\Programs",
                                 L"ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp", L"Users",
                                 L"Users\\Ann", L"Users\\Ann\\AppData"};
    for (const wchar_t* folder : existing)
        ASSERT_TRUE(CreateDirectoryW((root + folder).c_str(), 0)) << Narrow(folder);
    FakeSystemFolders system({root + L"Windows", root + L"Program Files", root + L"ProgramData", root + startup});

    struct Case
    {
        std::wstring DiskFolder;
        const wchar_t* Name;
        std::wstring Lands;   // below the root
    };
    const Case cases[] = {
        {L"Windows\\System32", L"service.dll", L"Windows (2)\\System32\\service.dll"},
        {L"WINDOWS\\system32", L"other.dll", L"WINDOWS (2)\\system32\\other.dll"},
        {L"Program Files\\Tool", L"tool.exe", L"Program Files (2)\\Tool\\tool.exe"},
        {commonStartup, L"run.exe", L"ProgramData (2)\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp\\run.exe"},
        {startup, L"logon.exe", startup + L" (2)\\logon.exe"},
        {L"Photos", L"holiday.jpg", L"Photos\\holiday.jpg"},
    };
    std::vector<CDiskFile> files;
    for (const Case& c : cases)
        files.push_back({c.DiskFolder, c.Name});
    size_t lines = g_pLog->GetCount();
    std::vector<CRecoveryResult> results = RecoverFilesTo(root, files);
    ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), results.size());
    for (size_t i = 0; i < results.size(); i++)
    {
        SCOPED_TRACE(Narrow(cases[i].DiskFolder));
        EXPECT_EQ(RECOVERY_DONE, results[i].Outcome);
        EXPECT_EQ(root + cases[i].Lands, results[i].Path);
        EXPECT_TRUE(FileExists(root + cases[i].Lands));
    }
    EXPECT_EQ(0u, FileCountBelow(root + L"Windows\\"));
    EXPECT_EQ(0u, FileCountBelow(root + L"Program Files\\"));
    EXPECT_EQ(0u, FileCountBelow(root + L"ProgramData\\"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((root + startup).c_str())) << "not even made empty";
    EXPECT_TRUE(ListFolder(root + L"Windows\\System32").empty());
    EXPECT_TRUE(LogSaysSince(lines, L"The folder " + root + L"Windows belongs to Windows"));
}

// The same on the drive Windows itself runs from, with the system's own folders (Wine's prefix: its Windows, Program
// Files, ProgramData and the user's profile): nothing lands in any of them.
TEST(RecoverySystemFoldersTest, TheSystemsOwnFoldersOnItsOwnDriveAreNeverWrittenInto)
{
    wchar_t windows[MAX_PATH];
    ASSERT_NE(0u, GetWindowsDirectoryW(windows, MAX_PATH));
    const std::wstring root = std::wstring(windows, 3);
    std::wstring profile = EnvironmentValue(L"USERPROFILE");
    ASSERT_EQ(0, _wcsnicmp(profile.c_str(), root.c_str(), 3)) << "the profile is on the system's drive";
    const std::wstring startup = profile.substr(3) + L"\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";
    // Wine hands out the same process ids in every run: the time makes the name this run's own.
    const std::wstring name = L"vantrell_probe_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                              std::to_wstring(GetTickCount()) + L".bin";
    struct Case
    {
        std::wstring DiskFolder;
        std::wstring Guarded;    // the system's folder the disk's folder names
        std::wstring Diverted;   // the part of DiskFolder whose last folder must get a new name
    };
    const Case cases[] = {
        {L"Windows\\System32", std::wstring(windows) + L"\\System32", L"Windows"},
        {L"Program Files\\Common Files", root + L"Program Files", L"Program Files"},
        {L"ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp", root + L"ProgramData", L"ProgramData"},
        {startup, root + startup, startup},
    };
    std::vector<CDiskFile> files;
    for (const Case& c : cases)
        files.push_back({c.DiskFolder, name});
    std::vector<CRecoveryResult> results = RecoverFilesTo(root, files);
    ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), results.size());
    for (size_t i = 0; i < results.size(); i++)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(Narrow(c.DiskFolder));
        EXPECT_EQ(RECOVERY_DONE, results[i].Outcome);
        EXPECT_FALSE(FileExists(c.Guarded + L"\\" + name));
        EXPECT_FALSE(FileExists(root + c.DiskFolder + L"\\" + name));
        // Where it went instead: the folder of the next free name in place of the guarded one. Only the folder the
        // job made goes again.
        std::wstring head = root + c.Diverted + L" (";
        size_t end = results[i].Path.find(L'\\', head.size());
        if (end != std::wstring::npos && _wcsnicmp(results[i].Path.c_str(), head.c_str(), head.size()) == 0)
            RemoveTree(results[i].Path.substr(0, end));
        else
            ADD_FAILURE() << Narrow(results[i].Path);
    }
}

// --- links that appear while a job runs ---------------------------------------------------------------------------

// Moves the folder aside (to "<folder>.moved") and puts a link to victim in its place, as another program on the
// machine could. A job holds the folders it writes into, so that on Windows nothing can move them meanwhile; a program
// working on the Unix side is not held back by that, and moves it all the same. False when it could not be done.
bool SwapForLink(const std::wstring& folder, const std::wstring& victim)
{
    std::wstring from = UnixPathOf(folder), to = UnixPathOf(folder + L".moved");
    bool moved = !from.empty() && !to.empty() && RunUnix(L"/bin/mv", L"\"" + from + L"\" \"" + to + L"\"");
    for (int i = 0; moved && i < 100 && GetFileAttributesW((folder + L".moved").c_str()) == INVALID_FILE_ATTRIBUTES; i++)
        Sleep(50);
    return moved && MakeUnixLink(folder, victim);
}

// After the first file of a disk's folder is written, another program swaps that folder (or one above it) for a link
// to a folder of its choosing. The rest of the folder's files never go through the link: they land in a new folder
// of the next free name, and the log says why. The first file stays where it was written.
class SwappingRecovery : public CRecovery
{
public:
    std::wstring Swap;          // the folder to swap, below the target
    std::wstring Victim;        // where the link leads
    bool RealLink = true;       // a link the file system has; else one only the path's view tells (Windows' junction)
    FakeReparsePoints* Links = nullptr;
    bool Swapped = false;
    bool Made = false;

protected:
    void FileKept(const std::wstring& path, HANDLE file) override
    {
        (void)path;
        (void)file;
        if (Swapped)
            return;
        Swapped = true;
        if (!RealLink)
        {
            Links->Add(Swap);
            Made = true;
            return;
        }
        Made = SwapForLink(Swap, Victim);
    }
};

TEST(RecoveryLinksTest, AFolderSwappedForALinkAfterItsFirstFileReceivesNothingMore)
{
    struct Case
    {
        const char* What;
        const wchar_t* DiskFolder;
        const wchar_t* Swap;      // below the target
        bool RealLink;
        bool PathViewBlind;       // the path's attributes do not tell the link: only the folder's handle does
        const wchar_t* Lands;     // where the second file goes, below the target
    };
    const Case cases[] = {
        {"the file's own folder", L"DCIM", L"DCIM", true, false, L"DCIM (2)\\second.jpg"},
        {"the file's own folder, seen only by its handle", L"DCIM", L"DCIM", true, true, L"DCIM (2)\\second.jpg"},
        {"a folder above the file's", L"Music\\Live", L"Music", true, true, L"Music (2)\\Live\\second.jpg"},
        {"a junction as Windows shows it", L"DCIM", L"DCIM", false, false, L"DCIM (2)\\second.jpg"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        CLinkScene scene(L"target");
        const std::wstring& target = scene.Folder;
        const std::wstring& victim = scene.Victim;
        MemoryDisk& disk = scene.Disk;
        WriteSeams::Reset();
        // Blind: nothing is a link by the path's attributes, whatever Wine says of a Unix link; the fake ones are
        // links only by the path's attributes.
        std::unique_ptr<FakeReparsePoints> links;
        if (c.PathViewBlind || !c.RealLink)
            links.reset(new FakeReparsePoints);
        SwappingRecovery job;
        job.Swap = target + c.Swap;
        job.Victim = victim;
        job.RealLink = c.RealLink;
        job.Links = links.get();
        int64_t nextId = 100;
        int64_t folder = AddFolderPath(disk, nextId, c.DiskFolder);
        job.Files.Add(disk.AddFile(nextId++, folder, L"first.jpg", 512 * 16, 3000));
        job.Files.Add(disk.AddFile(nextId++, folder, L"second.jpg", 512 * 40, 5000));
        ScopedTarget scoped(target);
        size_t lines = g_pLog->GetCount();
        ASSERT_NE(INVALID_HANDLE_VALUE, job.Start(disk.Volume()));
        job.Wait();
        WriteSeams::Restore();
        ASSERT_TRUE(job.Made) << "the link was made";

        std::vector<CRecoveryResult> results = job.GetResults();
        ASSERT_EQ(2u, results.size());
        EXPECT_EQ(RECOVERY_DONE, results[0].Outcome);
        EXPECT_EQ(RECOVERY_DONE, results[1].Outcome);
        EXPECT_TRUE(ListFolder(victim).empty()) << "nothing went through the link";
        EXPECT_EQ(target + c.Lands, results[1].Path);
        EXPECT_TRUE(disk.Bytes(512 * 40, 5000) == ReadWholeFile(target + c.Lands));
        // The first file stays where it was written, in the folder that was moved aside.
        if (c.RealLink)
        {
            std::wstring below = std::wstring(c.DiskFolder).substr(wcslen(c.Swap));
            EXPECT_TRUE(FileExists(target + c.Swap + L".moved" + below + L"\\first.jpg"));
        }
        EXPECT_TRUE(LogSaysSince(lines, L"The folder " + target + c.Swap + L" is no longer the folder made"));
        if (c.RealLink)
            RemoveLink(target + c.Swap);
    }
}

// A folder tree deeper than MAX_PATH below the target is recovered as any other: the check of each folder and file
// by its handle does not depend on the system giving a final path that long (Wine cannot, beyond MAX_PATH), and a
// link swapped in down there still receives nothing.
TEST(RecoveryLinksTest, AFolderPathLongerThanMaxPathIsRecoveredAndStillKeptFromLinks)
{
    const std::wstring part(60, L'd');
    const std::wstring deep = part + L"1\\" + part + L"2\\" + part + L"3\\" + part + L"4";
    {
        SCOPED_TRACE("recovered whole");
        CLinkScene scene(L"target");
        ASSERT_GT(scene.Folder.size() + deep.size(), (size_t)MAX_PATH);
        std::vector<CRecoveryResult> results = RecoverFilesTo(scene.Folder, {{deep, L"photo.jpg"}, {deep, L"b.jpg"}});
        ASSERT_EQ(2u, results.size());
        for (const CRecoveryResult& r : results)
        {
            EXPECT_EQ(RECOVERY_DONE, r.Outcome) << Narrow(r.Name);
            EXPECT_EQ(scene.Folder + deep + L"\\" + r.Name, r.Path);
            EXPECT_EQ(r.Expected, r.Written);
        }
    }
    {
        SCOPED_TRACE("a link swapped in below a long path");
        CLinkScene scene(L"target");
        const std::wstring& target = scene.Folder;
        WriteSeams::Reset();
        SwappingRecovery job;
        job.Swap = target + deep;
        job.Victim = scene.Victim;
        job.RealLink = true;
        int64_t nextId = 100;
        int64_t folder = AddFolderPath(scene.Disk, nextId, deep);
        job.Files.Add(scene.Disk.AddFile(nextId++, folder, L"first.jpg", 512 * 16, 3000));
        job.Files.Add(scene.Disk.AddFile(nextId++, folder, L"second.jpg", 512 * 40, 5000));
        ScopedTarget scoped(target);
        ASSERT_NE(INVALID_HANDLE_VALUE, job.Start(scene.Disk.Volume()));
        job.Wait();
        WriteSeams::Restore();
        ASSERT_TRUE(job.Made) << "the link was made";
        std::vector<CRecoveryResult> results = job.GetResults();
        ASSERT_EQ(2u, results.size());
        EXPECT_EQ(RECOVERY_DONE, results[0].Outcome);
        EXPECT_EQ(RECOVERY_DONE, results[1].Outcome);
        EXPECT_TRUE(ListFolder(scene.Victim).empty()) << "nothing went through the link";
        EXPECT_EQ(target + deep.substr(0, deep.rfind(L'\\') + 1) + part + L"4 (2)\\second.jpg", results[1].Path);
        RemoveLink(target + deep);
    }
}

// --- Try to Open ---------------------------------------------------------------------------------------------------

class DeleteYes : public IEngineQuestions
{
public:
    bool ConfirmStopScan(const wchar_t*, const wchar_t*) override { return false; }
    void ShowTargetFolderError(const wchar_t*, const wchar_t*) override {}
    bool ConfirmDeleteTemporaryFiles(const wchar_t*, const wchar_t*) override { return true; }
};

// "Delete temporary files" deletes a copy only where its path still leads to the very file written: a folder of the
// copy's path swapped for a link, or the copy replaced by another file, keeps what is there now, and the log says so.
TEST(TryOpenLinksTest, TheCleanupNeverDeletesThroughALinkNorAFileThatIsNotTheCopy)
{
    struct Case
    {
        const char* What;
        bool SwapFolder;   // the copy's folder becomes a link to a folder holding a file of the copy's name
    };
    const Case cases[] = {{"the folder became a link", true}, {"the copy was replaced", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        CLinkScene scene(L"temp");
        const std::wstring& tempFolder = scene.Folder;
        const std::wstring& victim = scene.Victim;
        MemoryDisk& disk = scene.Disk;
        FakeDrives drives;
        ShellSeam shell;
        wchar_t saved[CSettings::TEXT_CHARS];
        wcscpy(saved, g_pTestHost->Settings.TempFolder);
        wcscpy(g_pTestHost->Settings.TempFolder, tempFolder.c_str());
        CTryOpenRecovery open;
        CFoundItem* dcim = disk.AddFolder(100, 0, L"DCIM");
        open.Files.Add(disk.AddFile(200, dcim->Id, L"photo.jpg", 512 * 8, 600));
        ASSERT_NE(INVALID_HANDLE_VALUE, open.StartAndOpen(disk.Volume()));
        open.Wait();
        wcscpy(g_pTestHost->Settings.TempFolder, saved);
        std::vector<std::wstring> listed = open.GetTemporaryFiles();
        ASSERT_EQ(1u, listed.size());
        ASSERT_EQ(tempFolder + L"DCIM\\photo.jpg", listed[0]);

        std::wstring stays;
        if (c.SwapFolder)
        {
            WriteFileBytes(victim + L"photo.jpg", "keep me", 7);
            ASSERT_TRUE(MoveFileW((tempFolder + L"DCIM").c_str(), (tempFolder + L"DCIM.moved").c_str()));
            ASSERT_TRUE(MakeUnixLink(tempFolder + L"DCIM", victim));
            stays = victim + L"photo.jpg";
        }
        else
        {
            // Another file put in its place (a new file made under the same name may get the same number on a Linux
            // file system, which Windows never gives a new file).
            WriteFileBytes(scene.Temp.Path() + L"other.jpg", "keep me", 7);
            ASSERT_TRUE(
                MoveFileExW((scene.Temp.Path() + L"other.jpg").c_str(), listed[0].c_str(), MOVEFILE_REPLACE_EXISTING));
            stays = listed[0];
        }
        DeleteYes yes;
        ScopedQuestions questions(&yes);
        size_t lines = g_pLog->GetCount();
        EXPECT_EQ(1, open.DeleteTemporaryFiles());
        EXPECT_EQ("keep me", ReadWholeFile(stays));
        EXPECT_TRUE(open.GetTemporaryFiles().empty());
        EXPECT_TRUE(LogSaysSince(lines, L"The temporary copy \"" + listed[0] + L"\" was not deleted"));
        if (c.SwapFolder)
            RemoveLink(tempFolder + L"DCIM");
    }
}

// A Try to Open whose copy's folder is swapped for a link to another folder just after the copy was written, before
// its Internet zone mark goes on.
class SwapBeforeMark : public CTryOpenRecovery
{
public:
    std::wstring Swap;
    std::wstring Victim;
    bool Made = false;

protected:
    void FileKept(const std::wstring& path, HANDLE file) override
    {
        Made = SwapForLink(Swap, Victim);
        CTryOpenRecovery::FileKept(path, file);
    }
};

// The copy's mark goes onto the copy itself: a folder of its path swapped for a link after the copy was written
// receives nothing through it (a mark written by the path would make a file of the copy's name wherever the link
// leads), and the copy that could not be marked is told.
TEST(TryOpenLinksTest, TheMarkNeverGoesThroughALinkSwappedInAfterTheCopy)
{
    CLinkScene scene(L"temp");
    const std::wstring& tempFolder = scene.Folder;
    FakeDrives drives;
    ShellSeam shell;
    wchar_t saved[CSettings::TEXT_CHARS];
    wcscpy(saved, g_pTestHost->Settings.TempFolder);
    wcscpy(g_pTestHost->Settings.TempFolder, tempFolder.c_str());
    SwapBeforeMark open;
    open.Swap = tempFolder + L"DCIM";
    open.Victim = scene.Victim;
    CFoundItem* dcim = scene.Disk.AddFolder(100, 0, L"DCIM");
    open.Files.Add(scene.Disk.AddFile(200, dcim->Id, L"photo.jpg", 512 * 8, 600));
    size_t lines = g_pLog->GetCount();
    ASSERT_NE(INVALID_HANDLE_VALUE, open.StartAndOpen(scene.Disk.Volume()));
    open.Wait();
    wcscpy(g_pTestHost->Settings.TempFolder, saved);
    ASSERT_TRUE(open.Made) << "the link was made";
    EXPECT_TRUE(ListFolder(scene.Victim).empty()) << "nothing went through the link";
    EXPECT_TRUE(FileExists(tempFolder + L"DCIM.moved\\photo.jpg")) << "the copy stays where it was written";
    EXPECT_TRUE(LogSaysSince(lines, L"could not be marked as a file from the Internet"));
    RemoveLink(tempFolder + L"DCIM");
}

} // namespace
