// A volume analysed again while a recovery reads from it: what a reader holds stays alive until it lets go.
#include <gtest/gtest.h>

#include <windows.h>
#include <process.h>

#include <sstream>
#include <string>
#include <vector>

#include "TestHost.h"
#include "TestUtil.h"
#include "recovery/CRecoveryTestUtil.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CFileSystem.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFoundItems.h"
#include "engine/fs/CFoundItemReader.h"
#include "engine/recovery/CRecovery.h"

namespace
{

// Generous: a round takes milliseconds; only a hang comes near it.
const DWORD kWatchdog = 10 * 60 * 1000;

const wchar_t* kImage = L"ntfs_images/ntfs_c4096.img";

// The oracle's copy of a file by its path in "fls -r -p" form ("frag/one.bin").
std::string OracleBytes(const std::string& path)
{
    std::istringstream in(ReadWholeFile(FixturePath(L"ntfs_images/ntfs_c4096.fls")));
    std::string line;
    while (std::getline(in, line))
    {
        size_t tab = line.find('\t');
        size_t tab2 = tab == std::string::npos ? tab : line.find('\t', tab + 1);
        if (tab == std::string::npos || line.compare(0, 4, "r/r ") != 0 ||
            line.substr(tab + 1, tab2 - tab - 1) != path)
            continue;
        std::string address = line.substr(4, tab - 4);
        if (!address.empty() && address.back() == ':')
            address.pop_back();
        std::wstring file = FixturePath(L"ntfs_images/ntfs_c4096.contents/") + std::wstring(address.begin(), address.end());
        return ReadWholeFile(file);
    }
    return std::string();
}

// The stored entry with this path below the root ("frag\\one.bin").
CFoundItem* FindEntry(CVolume* volume, const std::wstring& path)
{
    CFoundItems* store = volume->FoundItems;
    CFoundItemArray items;
    store->GetItems(items);
    for (int i = 0; i < items.GetCount(); i++)
    {
        CFoundItem* item = items.GetAt(i);
        if (!item || (item->Flags & FIF_VOLUME) || !item->Name || item->IsDeleted())
            continue;
        std::wstring full = store->GetFolderPath(item) + item->Name;
        size_t colon = full.find(L":\\");
        if (colon != std::wstring::npos)
            full.erase(0, colon + 2);
        else if (!full.empty() && full[0] == L'\\')
            full.erase(0, 1);
        if (full == path)
            return item;
    }
    return 0;
}

struct Wanted
{
    const wchar_t* Path;      // as the store names it
    const char* OraclePath;   // as the oracle does
};

// Fragmented files and a file inside its MFT record: only the file-system object reads them
// right, so a reader that lost it would copy wrong bytes.
const Wanted kWanted[] = {
    {L"frag\\one.bin", "frag/one.bin"},
    {L"frag\\two.bin", "frag/two.bin"},
    {L"small.txt", "small.txt"},
    {L"one_meg.bin", "one_meg.bin"},
};

struct Reanalyser
{
    CVolume* Volume;
    int Rounds;
    volatile LONG Done;
};

unsigned __stdcall ReanalyseThread(void* argument)
{
    Reanalyser* job = (Reanalyser*)argument;
    for (int i = 0; i < job->Rounds; i++)
        job->Volume->AnalyseFileSystem();
    InterlockedIncrement(&job->Done);
    return 0;
}

class VolumeLifetimeTest : public ::testing::Test
{
protected:
    void SetUp()
    {
        std::wstring path = FixturePath(kImage);
        ASSERT_TRUE(FileExists(path)) << "fixture missing";
        Volume = g_pComputer->OpenImage(path.c_str());
        ASSERT_TRUE(Volume != 0);
        Volume->AnalyseFileSystem();
        for (const Wanted& w : kWanted)
        {
            CFoundItem* item = FindEntry(Volume, w.Path);
            ASSERT_TRUE(item != 0) << w.OraclePath;
            std::string bytes = OracleBytes(w.OraclePath);
            ASSERT_EQ((size_t)item->Size, bytes.size()) << w.OraclePath;
            Ids.push_back(item->Id);
            Names.push_back(item->Name);
            Expected.push_back(bytes);
        }
    }

    void TearDown()
    {
        if (Volume)
            g_pComputer->StopAnalysis(Volume, 1);
    }

    // The wanted entries as the store holds them now; false while a walk has not reached one of
    // them yet. The caller holds the store's records.
    bool Pick(std::vector<CFoundItem*>& items)
    {
        items.clear();
        CFoundItems* store = Volume->FoundItems;
        CFoundItemsLock lock(store);
        for (size_t i = 0; i < Ids.size(); i++)
        {
            int cookie = -1;
            CFoundItem* found = 0;
            for (CFoundItem* e = store->FindById(Ids[i], &cookie); e && !found; e = store->FindById(Ids[i], &cookie))
                if (e->Name && Names[i] == e->Name)
                    found = e;
            if (!found)
                return false;
            items.push_back(found);
        }
        return true;
    }

    CVolume* Volume = 0;
    std::vector<int64_t> Ids;
    std::vector<std::wstring> Names;
    std::vector<std::string> Expected;
};

} // namespace

TEST_F(VolumeLifetimeTest, ReanalysingWhileARecoveryReadsKeepsEveryByteRight)
{
    // New walks replace the volume's file-system object and empty its store again and again while
    // recovery jobs copy files through them, from records of the first walk.
    Reanalyser walker = {Volume, 150, 0};
    HANDLE thread = (HANDLE)_beginthreadex(0, 0, ReanalyseThread, &walker, 0, 0);
    ASSERT_TRUE(thread != 0);
    int jobs = 0;
    while (!walker.Done || jobs < 3)
    {
        TempFolder target;
        wcsncpy(g_pTestHost->Settings.TargetFolder, target.Path().c_str(), CSettings::TEXT_CHARS - 1);
        CRecovery job;
        // Taken from the store as a view would, the records held until the job holds them itself.
        Volume->FoundItems->HoldRecords();
        std::vector<CFoundItem*> items;
        while (!Pick(items))
        {
            ASSERT_FALSE(walker.Done && !Pick(items)) << "the entries are missing after the last walk";
            SwitchToThread();
        }
        for (CFoundItem* item : items)
            job.Files.Add(item);
        HANDLE started = job.Start(Volume);
        Volume->FoundItems->ReleaseRecords();
        ASSERT_NE(INVALID_HANDLE_VALUE, started);
        ASSERT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(job.Thread, kWatchdog)) << "the recovery hangs";
        std::vector<CRecoveryResult> results = job.GetResults();
        ASSERT_EQ(items.size(), results.size());
        for (size_t i = 0; i < results.size(); i++)
        {
            ASSERT_EQ(RECOVERY_DONE, results[i].Outcome) << "job " << jobs << ", " << kWanted[i].OraclePath;
            EXPECT_TRUE(ReadWholeFile(results[i].Path) == Expected[i]) << "job " << jobs << ", " << kWanted[i].OraclePath;
        }
        jobs++;
    }
    ASSERT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(thread, kWatchdog)) << "the walks hang";
    CloseHandle(thread);
    EXPECT_GE(jobs, 3);
}

TEST_F(VolumeLifetimeTest, AHeldFileSystemObjectOutlivesTheWalkThatReplacesItAndThenGoes)
{
    std::vector<CFoundItem*> items;
    ASSERT_TRUE(Pick(items));
    CFoundItemReader copy;
    copy.Attach(Volume, items[0]);   // frag\one.bin: only its reader knows where its pieces lie
    copy.Name = 0;
    std::vector<uint8_t> bytes((size_t)(copy.Size + 511) / 512 * 512);

    CFileSystem* held = Volume->AcquireFileSystem();
    ASSERT_TRUE(held != 0);
    LONG live = CFileSystem::LiveObjects();
    Volume->AnalyseFileSystem();
    Volume->AnalyseFileSystem();
    EXPECT_NE(held, Volume->FileSystem) << "each walk brings its own reader";
    EXPECT_EQ(live + 1, CFileSystem::LiveObjects()) << "the held one and the volume's new one";
    ASSERT_EQ(S_OK, held->FileRead(&copy, &bytes[0], 0, (uint32_t)bytes.size()));
    EXPECT_TRUE(std::string((const char*)&bytes[0], (size_t)copy.Size) == Expected[0]);
    held->Release();
    EXPECT_EQ(live, CFileSystem::LiveObjects()) << "the last holder's release frees it";

    // The volume's own object goes with the volume.
    CVolume* other = new CVolume();
    EXPECT_EQ(live + 1, CFileSystem::LiveObjects());
    CFileSystemHold kept(other->AcquireFileSystem());
    delete other;
    EXPECT_EQ(live + 1, CFileSystem::LiveObjects()) << "still held";
    EXPECT_EQ(FS_TYPE_NONE, kept->Type);
}
