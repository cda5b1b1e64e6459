// Boot sectors the scan finds: a FAT32 or NTFS backup copy is no partition of its own, and a copy whose main sector is gone stands in for it.
#include <gtest/gtest.h>

#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

#include "TestHost.h"
#include "TestUtil.h"
#include "device/CVolumeTestUtil.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CFileSystem.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFoundItemArray.h"
#include "engine/found/CFoundItems.h"
#include "engine/scan/CSectorScan.h"
#include "engine/scan/CSignatureList.h"

namespace
{

// What tests/fixtures/lost_partitions.sh made.
struct CLostPartition
{
    int64_t Offset;
    std::wstring Name;        // file-system name
    uint32_t Serial;
    int64_t CopySector;       // sector of the backup boot sector in the partition; 0: none
};

struct CLostFile
{
    int64_t Partition;
    std::wstring Name;
};

struct CLostManifest
{
    std::vector<CLostPartition> Partitions;
    std::vector<CLostFile> Files;
};

bool ReadManifest(CLostManifest& m)
{
    std::wstring path = FixturePath(L"lost_partitions/manifest.txt");
    if (!FileExists(path))
        return false;
    std::istringstream in(ReadWholeFile(path));
    std::string kind;
    while (in >> kind)
    {
        if (kind == "partition")
        {
            long long offset = 0, copy = 0;
            unsigned long serial = 0;
            std::string name;
            in >> offset >> name >> serial >> copy;
            m.Partitions.push_back({offset, std::wstring(name.begin(), name.end()), (uint32_t)serial, copy});
        }
        else if (kind == "file")
        {
            long long offset = 0;
            std::string name;
            in >> offset >> name;
            m.Files.push_back({offset, std::wstring(name.begin(), name.end())});
        }
    }
    return m.Partitions.size() == 3 && m.Files.size() == 2;
}

// Runs a pass to its end as the wizard does: the pass, then its stop.
void RunPass(CVolume* volume, HANDLE thread)
{
    ASSERT_NE((HANDLE)0, thread);
    ASSERT_NE(INVALID_HANDLE_VALUE, thread);
    ASSERT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(thread, 120000));
    g_pComputer->StopAnalysis(volume, 1);
    volume->SectorScan->WaitIdle(30000);
}

bool StoreHasName(CVolume* volume, const std::wstring& name)
{
    CFoundItemArray items;
    volume->FoundItems->GetItems(items);
    for (int i = 0; i < items.GetCount(); i++)
    {
        CFoundItem copy;
        wchar_t text[FOUND_ITEM_NAME_MAX + 1];
        text[0] = 0;
        if (items.GetAt(i) && volume->FoundItems->CopyItem(items.GetAt(i), &copy, text, FOUND_ITEM_NAME_MAX + 1) &&
            name == text)
            return true;
    }
    return false;
}

const CLostPartition* PartitionAt(const CLostManifest& m, int64_t offset)
{
    for (const CLostPartition& p : m.Partitions)
        if (p.Offset == offset)
            return &p;
    return 0;
}

// Every found partition of the drive is one the disk holds, each once, read from the boot sector
// it should be read from; copies says whether the main boot sectors were wiped.
void ExpectThePartitionsOfTheDisk(const CLostManifest& m, CVolume* drive, bool copies)
{
    std::vector<FoundPartition> found = FoundPartitionsOf(g_pComputer, drive);
    ASSERT_EQ(m.Partitions.size(), found.size()) << "a backup boot sector became a partition of its own";
    for (const FoundPartition& f : found)
    {
        const CLostPartition* want = PartitionAt(m, f.Offset);
        ASSERT_TRUE(want != 0) << "a partition at " << f.Offset;
        SCOPED_TRACE(std::string(want->Name.begin(), want->Name.end()));
        CVolume* v = f.Volume;
        ASSERT_TRUE(v->FileSystem != 0);
        EXPECT_EQ(want->Name, v->FileSystem->Name);
        EXPECT_NE(0u, v->FileSystem->Type) << "the boot sector was read";
        EXPECT_EQ(want->Serial, v->SerialNumber);
        EXPECT_EQ(copies ? want->CopySector : 0, v->BootCopySector);
    }
}

// Walks every found partition's file system and finds the files the script put there.
void ExpectTheirFiles(const CLostManifest& m, CVolume* drive)
{
    for (const FoundPartition& f : FoundPartitionsOf(g_pComputer, drive))
    {
        RunPass(f.Volume, f.Volume->StartFileSystemAnalysis());
        for (const CLostFile& file : m.Files)
        {
            if (file.Partition == f.Offset)
            {
                EXPECT_TRUE(StoreHasName(f.Volume, file.Name)) << std::string(file.Name.begin(), file.Name.end());
            }
        }
        // The NTFS walk lists the system files of the MFT it read through the boot sector.
        if (f.Volume->FileSystem->Type == FS_TYPE_NTFS)
        {
            EXPECT_TRUE(StoreHasName(f.Volume, L"$MFT"));
        }
        EXPECT_GT(f.Volume->FilesFound, 0) << f.Offset;
    }
}

// The scans run with the shipped signature set, as the program does (the test prefix holds it
// under the program's key).
class CVolume_BootCopyScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = g_pSignatures;
        m_list.LoadAll(L"Software\\Vantrell\\Media\\1.0");
        ASSERT_FALSE(m_list.Signatures.empty()) << "the shipped signature set is not in the test prefix";
        g_pSignatures = &m_list;
    }
    void TearDown() override { g_pSignatures = m_saved; }

    CSignatureList m_list;
    CSignatureList* m_saved = nullptr;
};

} // namespace

TEST(CVolume_BootCopy, EachBootSectorIsPlacedAtThePartitionItBelongsTo)
{
    CLostManifest m;
    ASSERT_TRUE(ReadManifest(m)) << "fixtures missing (tests/fixtures/lost_partitions.sh)";
    const wchar_t* images[] = {L"lost_partitions/lost.img", L"lost_partitions/lost_noboot.img"};
    for (int wiped = 0; wiped < 2; wiped++)
    {
        SCOPED_TRACE(wiped ? "main boot sectors wiped" : "boot sectors intact");
        ScopedComputer computer;
        CVolume* drive = computer->OpenImage(FixturePath(images[wiped]).c_str());
        ASSERT_TRUE(drive != 0);
        for (const CLostPartition& p : m.Partitions)
        {
            int64_t start = -1, copy = -1;
            // The main boot sector (where one is left) is a partition of its own.
            if (!wiped || p.CopySector == 0)
            {
                EXPECT_FALSE(drive->PlaceFoundBootSector(p.Offset, &start, &copy));
                EXPECT_EQ(p.Offset, start);
                EXPECT_EQ(0, copy);
            }
            if (p.CopySector == 0)
                continue;
            // Its backup copy belongs to it, and stands in for it once it is gone.
            EXPECT_TRUE(drive->PlaceFoundBootSector(p.Offset + p.CopySector * 512, &start, &copy));
            EXPECT_EQ(p.Offset, start);
            EXPECT_EQ(wiped ? p.CopySector : 0, copy);
        }
        // A sector that is no boot sector, and the first sector of the disk, are left alone.
        int64_t start = -1, copy = -1;
        EXPECT_FALSE(drive->PlaceFoundBootSector(m.Partitions[0].Offset + 512, &start, &copy));
        EXPECT_EQ(m.Partitions[0].Offset + 512, start);
        EXPECT_FALSE(drive->PlaceFoundBootSector(0, &start, &copy));
        drive->Close();
    }
}

TEST_F(CVolume_BootCopyScan, TheScanFindsEveryPartitionOnceAndAWipedMainIsReadFromItsCopy)
{
    CLostManifest m;
    ASSERT_TRUE(ReadManifest(m)) << "fixtures missing (tests/fixtures/lost_partitions.sh)";
    const wchar_t* images[] = {L"lost_partitions/lost.img", L"lost_partitions/lost_noboot.img"};
    for (int wiped = 0; wiped < 2; wiped++)
    {
        // Search Lost Drives (mode 1) and the full scan (mode 0) hand boot sectors over alike.
        for (int mode = 1; mode >= 0; mode--)
        {
            SCOPED_TRACE(::testing::Message() << (wiped ? "main boot sectors wiped" : "boot sectors intact") << ", mode "
                                              << mode);
            ScopedComputer computer;
            CVolume* drive = computer->OpenImage(FixturePath(images[wiped]).c_str());
            ASSERT_TRUE(drive != 0);
            EXPECT_TRUE(FoundPartitionsOf(computer.Get(), drive).empty()) << "the table is wiped";
            RunPass(drive, drive->StartSectorScan(mode));
            ExpectThePartitionsOfTheDisk(m, drive, wiped != 0);
            if (mode == 1)
                ExpectTheirFiles(m, drive);
            drive->Close();
        }
    }
}

TEST_F(CVolume_BootCopyScan, APartitionTheTableListsTakesTheCopyTheScanFindsWhenItsOwnBootSectorIsGone)
{
    CLostManifest m;
    ASSERT_TRUE(ReadManifest(m)) << "fixtures missing (tests/fixtures/lost_partitions.sh)";
    ScopedComputer computer;
    CVolume* drive = computer->OpenImage(FixturePath(L"lost_partitions/table_noboot.img").c_str());
    ASSERT_TRUE(drive != 0);
    std::vector<FoundPartition> listed = FoundPartitionsOf(computer.Get(), drive);
    ASSERT_EQ(3u, listed.size());
    int unreadable = 0;
    for (const FoundPartition& f : listed)
        unreadable += f.Volume->FileSystem->Type == 0;
    EXPECT_EQ(2, unreadable) << "the table lists them, but two have no boot sector to read";

    RunPass(drive, drive->StartSectorScan(1));
    ExpectThePartitionsOfTheDisk(m, drive, true);
    ExpectTheirFiles(m, drive);
    drive->Close();
}
