// Walks the generated FAT images and compares the store with The Sleuth Kit's listing and contents.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "device/CVolumeTestUtil.h"
#include "fs/CFileSystem_FAT_TestImage.h"
#include "engine/fs/CFoundItemReader.h"
#include "TestHost.h"
#include "engine/base/CLanguages.h"
#include "engine/base/CLog.h"
#include "engine/base/StringIds.h"

using namespace fat_test;

namespace
{

// Converts to UTF-8 for gtest messages in two calls: the first, with no buffer, returns the number
// of bytes needed, the second fills the string. The length is passed explicitly, so no terminating
// null is counted.
std::string Narrow(const std::wstring& w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), 0, 0, 0, 0);
    std::string s(n, 0);
    // An empty input gives n == 0. The second call is then skipped, because a buffer size of 0
    // would ask for the length again.
    if (n)
        WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), &s[0], n, 0, 0);
    return s;
}

// An entry of the store with its full path worked out once. Item is borrowed from the image, and
// nothing here frees it, so the image has to outlive the vector.
struct Ours
{
    std::wstring Path;
    CFoundItem* Item;
    // Set once a listed entry has claimed this one, so two listed entries with the same path,
    // state and size need two of ours.
    bool Matched;
};

// Matches every listed entry with one of ours of the same path, state and (for files) size.
// Returns the listed entries that had no partner; unmatched ones of ours go to extra.
std::vector<CListed> Compare(CFatImage& image, const std::vector<CListed>& listed, std::vector<Ours>& ours,
                             std::vector<std::wstring>& extra)
{
    ours.clear();
    for (CFoundItem* item : image.Entries())
    {
        Ours o = {image.PathOf(item), item, false};
        ours.push_back(o);
    }
    std::vector<CListed> missing;
    for (const CListed& l : listed)
    {
        bool found = false;
        for (Ours& o : ours)
        {
            if (o.Matched || !SamePath(l.Path, o.Path))
                continue;
            // A deleted entry and a live one may share a path, so the state has to agree before
            // the pair counts as a match.
            if (l.Deleted != (o.Item->IsDeleted() != 0) || l.Folder != (o.Item->IsFolder() != 0))
                continue;
            // Folder sizes are left out of the match; only files have to agree on them.
            if (!l.Folder && l.Size != o.Item->Size)
                continue;
            o.Matched = true;
            found = true;
            break;
        }
        if (!found)
            missing.push_back(l);
    }
    extra.clear();
    // Whatever no listed entry claimed is extra. With an empty list that is everything, which
    // WalkImage relies on when it uses Compare just to fill ours.
    for (const Ours& o : ours)
        if (!o.Matched)
            extra.push_back(o.Path + (o.Item->IsDeleted() ? L" (deleted)" : L""));
    return missing;
}

std::string Describe(const std::vector<CListed>& missing, const std::vector<std::wstring>& extra)
{
    std::string s;
    for (const CListed& l : missing)
        s += "  missing: " + Narrow(l.Path) + (l.Deleted ? " (deleted)" : "") + " size " + std::to_string(l.Size) + "\n";
    for (const std::wstring& e : extra)
        s += "  extra: " + Narrow(e) + "\n";
    return s;
}

// Builds a path below fat_images: "fat16_4k" with ".img" gives "fat_images/fat16_4k.img". A suffix
// may also reach into a folder, as ".icat/" plus an inode does.
std::wstring ImagePath(const std::wstring& name, const wchar_t* suffix)
{
    return FixturePath((L"fat_images/" + name + suffix).c_str());
}

// Opens and walks an image, and lists what the walk stored with the paths of the entries.
bool WalkImage(const std::wstring& name, CFatImage& image, std::vector<Ours>& ours)
{
    if (!image.Open(ImagePath(name, L".img")))
        return false;
    image.Walk();
    std::vector<std::wstring> extra;
    Compare(image, std::vector<CListed>(), ours, extra);
    return true;
}

// Compares exactly, case included, unlike the SamePath used by Compare. It returns the first hit,
// deleted or live, and null if there is none, so callers check before they dereference.
CFoundItem* FindPath(std::vector<Ours>& ours, const std::wstring& path)
{
    for (Ours& o : ours)
        if (o.Path == path)
            return o.Item;
    return 0;
}

class CFileSystemFATImageTest : public ::testing::Test
{
protected:
    void SetUp()
    {
        // A fatal failure in SetUp keeps gtest from running the test body, so missing fixtures
        // show up as one clear failure instead of many misleading ones.
        if (!FixturesAvailable() || !FileExists(FixturePath(L"fat_images/manifest.txt")))
            GTEST_FAIL() << "FAT fixtures missing (tests/fixtures/fat_images.sh)";
    }
    // A member, so it exists before SetUp runs and until the test is over. gtest builds a new
    // fixture object, and with it a new one of these, for each test.
    CScanRunning m_running;
};

} // namespace

TEST_F(CFileSystemFATImageTest, EveryListedEntryIsFoundWithItsPathStateAndSize)
{
    std::vector<std::wstring> images = ImagesOfKind("good");
    // A lower bound, so that a short or empty manifest cannot let the loop pass without testing
    // anything.
    ASSERT_GE(images.size(), 9u);
    for (const std::wstring& name : images)
    {
        SCOPED_TRACE(Narrow(name));
        CFatImage image;
        ASSERT_TRUE(image.Open(ImagePath(name, L".img")));
        int handed = image.Walk();
        EXPECT_EQ(image.Volume->FileSystem, (CFileSystem*)image.Fs);
        std::vector<CListed> listed = ReadListing(ImagePath(name, L".fls"));
        // Guards against an empty or cut-off listing, against which the comparison below would say
        // little.
        ASSERT_GT(listed.size(), 100u);
        std::vector<Ours> ours;
        std::vector<std::wstring> extra;
        std::vector<CListed> missing = Compare(image, listed, ours, extra);
        EXPECT_TRUE(missing.empty() && extra.empty()) << Describe(missing, extra);
        // The count the walk returns has to agree with the number of entries the store holds
        // afterwards.
        EXPECT_EQ((int)ours.size(), handed);

        // The deleted folder and what it held, with their deleted names.
        CFoundItem* trash = FindPath(ours, L"trash_dir");
        ASSERT_TRUE(trash != 0);
        EXPECT_TRUE(trash->IsDeleted() && trash->IsFolder());
        CFoundItem* inTrash = FindPath(ours, L"trash_dir/in trash.txt");
        ASSERT_TRUE(inTrash != 0);
        EXPECT_TRUE(inTrash->IsDeleted());
        EXPECT_EQ(37000, inTrash->Size);
        // The empty file stays in the root.
        CFoundItem* empty = FindPath(ours, L"EMPTY.DAT");
        ASSERT_TRUE(empty != 0);
        EXPECT_EQ(0, empty->Size);
    }
}

TEST_F(CFileSystemFATImageTest, ShortNamesWithCaseFlagsShowAsWindowsShowsThem)
{
    // mtools stores "café.jpg" and "readme2.txt" as short names with both case flags set.
    for (const std::wstring& name : ImagesOfKind("good"))
    {
        SCOPED_TRACE(Narrow(name));
        CFatImage image;
        std::vector<Ours> ours;
        ASSERT_TRUE(WalkImage(name, image, ours));
        // The hex escape ends at the dot, which is not a hex digit. A letter from a to f directly
        // after it would be taken into the character code.
        EXPECT_TRUE(FindPath(ours, L"caf\x00E9.jpg") != 0);
        EXPECT_TRUE(FindPath(ours, L"readme2.txt") != 0);
        // The capital É must not survive in an otherwise lower-case name, so lowering has to cover
        // letters outside ASCII too.
        EXPECT_TRUE(FindPath(ours, L"caf\x00C9.jpg") == 0);
    }
}

TEST_F(CFileSystemFATImageTest, LiveFilesReadLikeTheOraclesCopy)
{
    for (const std::wstring& name : ImagesOfKind("good"))
    {
        SCOPED_TRACE(Narrow(name));
        CFatImage image;
        ASSERT_TRUE(image.Open(ImagePath(name, L".img")));
        image.Walk();
        std::vector<CListed> listed = ReadListing(ImagePath(name, L".fls"));
        std::vector<Ours> ours;
        std::vector<std::wstring> extra;
        // Called only to fill ours; the missing and extra entries are not looked at here.
        Compare(image, listed, ours, extra);
        int compared = 0;
        for (const CListed& l : listed)
        {
            // Folders and deleted entries have no contents to compare here, and a size of 0 would
            // leave the buffer below empty, with no first element to point at.
            if (l.Folder || l.Deleted || l.Size == 0)
                continue;
            // Looks up by path among live entries only, so a deleted file of the same name cannot
            // be read in place of the live one.
            CFoundItem* item = 0;
            for (Ours& o : ours)
                if (SamePath(l.Path, o.Path) && !o.Item->IsDeleted())
                    item = o.Item;
            ASSERT_TRUE(item != 0) << Narrow(l.Path);
            std::string expected =
                ReadWholeFile(ImagePath(name, (L".icat/" + FromUtf8(l.Inode)).c_str()));
            ASSERT_EQ((size_t)l.Size, expected.size()) << Narrow(l.Path);

            CFoundItemReader reader;
            reader.Attach(image.Volume, item);
            EXPECT_EQ(S_OK, reader.CheckRange());
            // Reads go in whole sectors, so the size is rounded up to a multiple of 512: 37000
            // bytes become 73 sectors, or 37376 bytes. The read must return all of them, while the
            // comparison stops at the file's real length and ignores the 376 bytes of slack.
            std::vector<char> got((size_t)((item->Size + 511) / 512 * 512));
            ASSERT_EQ((int)got.size(), reader.Read(&got[0], (int)got.size())) << Narrow(l.Path);
            EXPECT_TRUE(memcmp(&got[0], expected.data(), expected.size()) == 0) << Narrow(l.Path);
            compared++;
        }
        // Makes sure the filter above did not skip nearly everything.
        EXPECT_GE(compared, 89);
    }
}

TEST_F(CFileSystemFATImageTest, ScanHitsOnWalkedFoldersMergeInsteadOfAddingCopies)
{
    for (const wchar_t* name : {L"fat16_4k", L"fat32_512", L"fat12_512"})
    {
        SCOPED_TRACE(Narrow(name));
        CFatImage image;
        std::vector<Ours> ours;
        ASSERT_TRUE(WalkImage(name, image, ours));
        int before = image.Volume->FoundItems->GetCount();

        // The root folder, a multi-cluster folder from its start, and a deleted folder.
        const CFatLayout& l = image.Fs->Layout;
        std::vector<int64_t> offsets;
        // On FAT32 the root is an ordinary cluster chain starting at RootCluster. On FAT12 and
        // FAT16 it is a fixed area given as a sector number, hence the factor 512 to get a byte
        // offset.
        offsets.push_back(l.FatBits == 32 ? l.ClusterOffset(l.RootCluster) : l.RootDirStart * 512);
        CFoundItem* many = FindPath(ours, L"docs/many");
        CFoundItem* trash = FindPath(ours, L"trash_dir");
        ASSERT_TRUE(many && trash);
        offsets.push_back(many->StartOffset);
        offsets.push_back(trash->StartOffset);
        for (int64_t offset : offsets)
            image.Fs->ParseAtOffset(offset);
        // The scan has met entries the walk already stored, so the count must stay as it was.
        EXPECT_EQ(before, image.Volume->FoundItems->GetCount());

        CFoundItem* entry = FindPath(ours, L"docs/many/entry number 1.txt");
        ASSERT_TRUE(entry != 0);
        // An unchanged count would also result if ParseAtOffset had done nothing. The flag proves
        // that the scan read the folder and reached the stored entry.
        EXPECT_TRUE(entry->Flags & FIF_SCAN_FOUND);
        CFoundItem* inTrash = FindPath(ours, L"trash_dir/in trash.txt");
        ASSERT_TRUE(inTrash != 0);
        EXPECT_TRUE(inTrash->Flags & FIF_SCAN_FOUND);
        // An empty file is found again by the id its place gives it, walk and scan alike.
        CFoundItem* empty = FindPath(ours, L"EMPTY.DAT");
        ASSERT_TRUE(empty != 0);
        // Ids of empty files lie from ITEM_ID_EMPTY_ENTRY_FIRST up to, but not including,
        // ITEM_ID_EMPTY_ENTRY_UNPLACED.
        EXPECT_GE(empty->Id, ITEM_ID_EMPTY_ENTRY_FIRST);
        EXPECT_LT(empty->Id, ITEM_ID_EMPTY_ENTRY_UNPLACED);
        EXPECT_TRUE(empty->Flags & FIF_SCAN_FOUND);
    }
}

TEST_F(CFileSystemFATImageTest, FileDataTakenForADirectoryAddsNothing)
{
    // Random bytes whose first 32 pass the entry test now and then are not a directory.
    CFatImage image;
    std::vector<Ours> ours;
    ASSERT_TRUE(WalkImage(L"fat12_512", image, ours));
    CFoundItem* big = FindPath(ours, L"BIG.BIN");
    ASSERT_TRUE(big != 0);
    int before = image.Volume->FoundItems->GetCount();
    // Tries an offset every 5120 bytes, as long as a full step still fits in the file. With a size
    // of 12000 that would be 0 and 5120, but not 10240.
    for (int64_t at = 0; at + 10 * 512 <= big->Size; at += 10 * 512)
        image.Fs->ParseAtOffset(big->StartOffset + at);
    EXPECT_EQ(before, image.Volume->FoundItems->GetCount());
}

TEST_F(CFileSystemFATImageTest, ScanOfAFolderTheWalkNeverSawNamesItsEntries)
{
    // Without a walk, a directory cluster found by the scan still gives its entries, under the
    // folder its "." entry names.
    CFatImage walked;
    std::vector<Ours> ours;
    ASSERT_TRUE(WalkImage(L"fat16_4k", walked, ours));
    CFoundItem* sub2 = FindPath(ours, L"docs/sub1/sub2");
    ASSERT_TRUE(sub2 != 0);
    // The walked image serves only to learn where the folder lies and which id it has; the second
    // image never gets a walk.
    int64_t offset = sub2->StartOffset;
    int64_t id = sub2->Id;

    CFatImage fresh;
    ASSERT_TRUE(fresh.Open(FixturePath(L"fat_images/fat16_4k.img")));
    CFoundItems* store = fresh.Volume->FoundItems;
    // Walk is not called on this image, so the store is given its formats and its sink by hand
    // before the scan adds to it.
    store->Formats = NoFormats();
    store->SetSink(IgnoreChange, 0);
    CFileSystem_FAT* fs = new CFileSystem_FAT(fresh.Volume);
    fs->ParseAtOffset(offset);
    // The id comes from the other image's walk. Finding a child under it shows that walk and scan
    // derive the same id for a folder, here without the parent folder having been read.
    CFoundItem* found = store->FindChild(id);
    ASSERT_TRUE(found != 0);
    EXPECT_STREQ(L"deep.bin", found->Name);
    EXPECT_EQ(37000, found->Size);
    // The test created this object and deletes it while the volume it was built on still exists.
    delete fs;
}

TEST_F(CFileSystemFATImageTest, LoopingFolderChainIsReadOncePerCluster)
{
    for (const std::wstring& name : ImagesOfKind("corrupt"))
    {
        if (name.find(L"_loop") == std::wstring::npos)
            continue;
        SCOPED_TRACE(Narrow(name));
        CFatImage image;
        ASSERT_TRUE(image.Open(ImagePath(name, L".img")));
        image.Walk();
        // The loop adds no cluster, so the walk finds exactly what the intact image holds.
        std::wstring original = name.substr(0, name.size() - 5);
        std::vector<CListed> listed = ReadListing(ImagePath(original, L".fls"));
        std::vector<Ours> ours;
        std::vector<std::wstring> extra;
        std::vector<CListed> missing = Compare(image, listed, ours, extra);
        EXPECT_TRUE(missing.empty() && extra.empty()) << Describe(missing, extra);
    }
}

TEST_F(CFileSystemFATImageTest, ClustersPastTheEndGiveRecordsButNoWalk)
{
    int images = 0;
    for (const std::wstring& name : ImagesOfKind("corrupt"))
    {
        if (name.find(L"_pastend") == std::wstring::npos)
            continue;
        SCOPED_TRACE(Narrow(name));
        images++;
        CFatImage image;
        std::vector<Ours> ours;
        ASSERT_TRUE(WalkImage(name, image, ours));

        CFoundItem* sub1 = FindPath(ours, L"docs/sub1");
        ASSERT_TRUE(sub1 != 0);
        EXPECT_TRUE(sub1->IsFolder());
        // The folder itself is recorded from its parent's entry, but nothing may be stored under
        // its id, since its own cluster lies outside the volume.
        EXPECT_TRUE(image.Volume->FoundItems->FindChild(sub1->Id) == 0);
        EXPECT_TRUE(FindPath(ours, L"docs/sub1/Notes about things.txt") == 0);

        CFoundItem* big = FindPath(ours, L"BIG.BIN");
        ASSERT_TRUE(big != 0);
        CFoundItemReader reader;
        reader.Attach(image.Volume, big);
        // The record of the file is kept, yet its data lies outside the volume, so the range check
        // has to refuse it. Intact files give S_OK at the same call.
        EXPECT_EQ(E_FAIL, reader.CheckRange());

        // The folder whose chain leaves the volume keeps what its first cluster holds.
        EXPECT_TRUE(FindPath(ours, L"docs/many/entry number 1.txt") != 0);
        EXPECT_TRUE(FindPath(ours, L"docs/sub1") != 0);
        EXPECT_TRUE(FindPath(ours, L"README.TXT") != 0);
    }
    // Without this count, a change in the image names would let the filter skip them all and the
    // test pass.
    EXPECT_EQ(3, images);
}

TEST_F(CFileSystemFATImageTest, ACorruptWalkLogsItsDamageAndASoundOneLogsNone)
{
    for (const std::wstring& name : ImagesOfKind("good"))
    {
        SCOPED_TRACE(Narrow(name));
        CFatImage image;
        std::vector<Ours> ours;
        // The log is global and keeps lines from earlier images, so the position is noted before
        // each walk and only later lines are examined.
        size_t before = g_pLog->GetCount();
        ASSERT_TRUE(WalkImage(name, image, ours));
        EXPECT_TRUE(LogErrorLinesSince(before).empty());
    }
    int images = 0;
    for (const std::wstring& name : ImagesOfKind("corrupt"))
    {
        SCOPED_TRACE(Narrow(name));
        images++;
        CFatImage image;
        std::vector<Ours> ours;
        size_t before = g_pLog->GetCount();
        ASSERT_TRUE(WalkImage(name, image, ours));
        std::vector<std::wstring> errors = LogErrorLinesSince(before);
        // docs/many's chain loops or leaves the volume: named with the folder's first cluster.
        CFoundItem* many = FindPath(ours, L"docs/many");
        ASSERT_TRUE(many != 0);
        // The low 32 bits of a folder's id are its first cluster number. For a folder at cluster 5
        // the expected text is "(folder at cluster 5)".
        std::wstring manyAt = L"(folder at cluster " + std::to_wstring((uint32_t)many->Id) + L")";
        // All the parts have to be in one and the same line. The message text comes from the
        // language table, so the test does not depend on its wording.
        EXPECT_TRUE(AnyLineHasAll(errors, {L"FAT: ", GetLangString(IDS_FAT_BROKEN_CHAIN), manyAt}));
        if (name.find(L"_pastend") != std::wstring::npos)
        {
            CFoundItem* sub1 = FindPath(ours, L"docs/sub1");
            ASSERT_TRUE(sub1 != 0);
            std::wstring sub1At = L"(folder at cluster " + std::to_wstring((uint32_t)sub1->Id) + L")";
            EXPECT_TRUE(AnyLineHasAll(errors, {GetLangString(IDS_FAT_FOLDER_OUTSIDE), sub1At}));
        }
    }
    EXPECT_EQ(6, images);
}

TEST_F(CFileSystemFATImageTest, StoppedAnalysisEndsTheWalkAtOnce)
{
    CFatImage image;
    ASSERT_TRUE(image.Open(FixturePath(L"fat_images/fat32_512.img")));
    // Passing false makes the walk run as if the analysis had been stopped; not even entries of
    // the root folder may reach the store.
    image.Walk(false);
    EXPECT_TRUE(image.Entries().empty());
}

TEST_F(CFileSystemFATImageTest, AVolumeOfAnotherTypeIsNotRead)
{
    CFatImage image;
    ASSERT_TRUE(image.Open(FixturePath(L"fat_images/fat16_4k.img")));
    // The type is changed after Open has succeeded, so it is the walk itself that has to notice it
    // and return 0 without storing anything.
    image.Volume->FileSystem->Type = 7;
    EXPECT_EQ(0, image.Walk());
    EXPECT_TRUE(image.Entries().empty());
}

TEST_F(CFileSystemFATImageTest, AnUnreadableSectorOfAFolderLosesOnlyTheEntriesItHolds)
{
    // docs/many holds 80 files with long names (about 15 sectors of entries); its second sector
    // is made unreadable.
    for (const wchar_t* name : {L"fat16_4k", L"fat32_512"})
    {
        SCOPED_TRACE(Narrow(name));
        CFatImage clean;
        std::vector<Ours> cleanOurs;
        ASSERT_TRUE(WalkImage(name, clean, cleanOurs));
        CFoundItem* many = FindPath(cleanOurs, L"docs/many");
        ASSERT_TRUE(many != 0);
        // The folder's second sector: in its first cluster, or the first of its second one.
        const CFatLayout& layout = clean.Fs->Layout;
        // The intact image supplies the second link of the chain, which is needed when a cluster
        // is a single sector and the folder's second sector therefore lies in another cluster.
        uint32_t next = 0;
        ASSERT_TRUE(clean.Fs->Table.Get((uint32_t)many->Id, &next));
        int64_t second =
            layout.ClusterSectors > 1 ? layout.ClusterSector((uint32_t)many->Id) + 1 : layout.ClusterSector(next);
        std::set<std::wstring> inMany, elsewhere;
        // The prefix "docs/many/" is 10 characters long. The folder's own path lacks the final
        // slash and so lands in elsewhere, which must survive complete.
        for (const Ours& o : cleanOurs)
            (o.Path.compare(0, 10, L"docs/many/") == 0 ? inMany : elsewhere).insert(o.Path);
        ASSERT_EQ(80u, inMany.size());

        // Set up only after the intact image has been walked, so that walk is undisturbed, and
        // before the second image is opened. It goes out of scope at the end of each pass.
        FaultyReads faults;
        faults.Fail(second);
        CFatImage image;
        std::vector<Ours> ours;
        ASSERT_TRUE(WalkImage(name, image, ours));
        std::set<std::wstring> found;
        for (const Ours& o : ours)
            found.insert(o.Path);
        for (const std::wstring& path : elsewhere)
            EXPECT_TRUE(found.count(path)) << "lost outside the bad sector: " << Narrow(path);
        // A sector holds 16 entry slots, and each of these files takes three.
        size_t kept = 0;
        for (const std::wstring& path : inMany)
            kept += found.count(path);
        // Files of three slots can straddle the sector's edges, yet at most six touch its 16
        // slots: five whole ones fill 15 and the last slot belongs to a sixth. At least 74 of the
        // 80 must remain.
        EXPECT_GE(kept, 80u - 6u);
        EXPECT_TRUE(found.count(L"docs/many/entry number 80.txt")) << "an entry after the bad sector";
        // Proves that the bad sector was really requested; otherwise the checks above would hold
        // without any fault having occurred.
        EXPECT_GT(faults.Faulted, 0);
    }
}

TEST_F(CFileSystemFATImageTest, SectorsOfTheFatThatOneCopyCannotGiveComeFromTheOther)
{
    for (const wchar_t* name : {L"fat16_4k", L"fat12_512", L"fat32_4k"})
    {
        SCOPED_TRACE(Narrow(name));
        CFatImage clean;
        std::vector<Ours> cleanOurs;
        ASSERT_TRUE(WalkImage(name, clean, cleanOurs));
        const CFatLayout& layout = clean.Fs->Layout;
        // With a single copy there would be nothing to fall back on, and the second fault below
        // would hit some other area.
        ASSERT_EQ(2u, (unsigned)layout.NumberOfFats);

        // A bad sector in each copy, at different places of the same read.
        FaultyReads faults;
        // Fails the first sector of copy one and the second sector of copy two. If the table
        // started at sector 1 with 32 sectors per copy, these would be sectors 1 and 34. Neither
        // copy is complete, so switching to the other copy as a whole would not do; each sector
        // has to be taken from the copy that can give it.
        faults.Fail(layout.FatStart);
        faults.Fail(layout.FatStart + layout.FatSectors + 1);
        CFatImage image;
        ASSERT_TRUE(image.Open(ImagePath(name, L".img")));
        image.Walk();
        // The table pieced together from both copies must equal the one read without faults; the
        // listing is then compared to show that the walk built on it loses nothing either.
        EXPECT_TRUE(image.Fs->Fat == clean.Fs->Fat);
        std::vector<CListed> listed = ReadListing(ImagePath(name, L".fls"));
        std::vector<Ours> ours;
        std::vector<std::wstring> extra;
        std::vector<CListed> missing = Compare(image, listed, ours, extra);
        EXPECT_TRUE(missing.empty() && extra.empty()) << Describe(missing, extra);
    }
}
