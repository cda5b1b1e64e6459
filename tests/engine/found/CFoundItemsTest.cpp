// Tests of the found-items store: insertion order, placeholders, scan finds, sizes, paths, ownership, threads.
#include <gtest/gtest.h>

#include <process.h>
#include <string.h>

#include <string>
#include <vector>

#include "TestHost.h"
#include "found/FoundItemsTestUtil.h"
#include "engine/found/CFoundItems.h"
#include "engine/scan/CAnalyser.h"
#include "engine/device/CVolume.h"
#include "engine/base/Messages.h"
#include "engine/scan/CSignatureList.h"

namespace
{
// The ids just have to differ from one another and from 555 and 4242, which the tests use as ids
// nobody registered. The first three formats are enabled; FORMAT_OFF is registered with 0 so that
// refusals can be tested.
const int FORMAT_JPEG = 1001;
const int FORMAT_PNG = 1002;
const int FORMAT_DOC = 1003;
const int FORMAT_OFF = 1004;
// Group ids come from the computer's id counter, whose low halves are negative numbers.
const int GROUP_PICTURES = -65537;
// -65538 is 0xFFFEFFFE, so its low 16 bits read as -2. Code that kept a group id in a short would
// lose the upper half and miss the folder.
const int GROUP_OFFICE = -65538;

// Gives each test a store in the state an analysis pass starts from: a volume C:, its root with id
// 0, two groups of formats and a recorder of change notifications. Tests feed the store through
// Walk, for entries read from the file system, and Scan, for signature finds, then check lookups,
// paths and the recorded codes. The offset index is not active yet; tests that scan call
// ActivateOffsetIndex themselves, usually after the walk.
class FoundItemsTest : public ::testing::Test
{
protected:
    void SetUp()
    {
        volume.DriveLetter = 'C';
        volume.Id = -100;
        formats.AddFormat(FORMAT_JPEG, GROUP_PICTURES, 1, L"IMG", L"jpg");
        formats.AddFormat(FORMAT_PNG, GROUP_PICTURES, 1, L"PIC", L"png");
        formats.AddFormat(FORMAT_DOC, GROUP_OFFICE, 1, L"DOC", L"doc");
        formats.AddFormat(FORMAT_OFF, GROUP_OFFICE, 0, L"OFF", L"off");
        formats.Groups[GROUP_PICTURES] = L"Pictures";
        formats.Groups[GROUP_OFFICE] = L"Office";
        store = new CFoundItems(&volume);
        store->Formats = &formats;
        recorder = new ChangeRecorder(*store);
        // As the analysis driver does at the start of a FAT16 pass.
        store->RemoveAll(&volume);
        // RemoveAll comes first because it empties the store; the volume node and the root have to
        // be added after it. Together they are the two records that later counts add as "+ 2".
        store->Add(&volume, 1);
        store->Root->Id = 0;
        store->Root->ParentId = volume.Id;
        store->Add(store->Root, 1);
    }

    void TearDown()
    {
        // The recorder was built on a reference to the store, so it has to go first.
        delete recorder;
        delete store;
    }

    // Builds the entry on the stack and returns the store's own record, not the entry. The result
    // is null when the store refuses the entry, as it does for a disabled format.
    CFoundItem* Walk(int64_t id, int64_t parentId, uint16_t flags, const wchar_t* name, int64_t offset = 0,
                     int64_t size = 0)
    {
        CFoundItem entry = MakeWalkEntry(id, parentId, flags, name, offset, size);
        return store->AddFromWalk(&entry);
    }

    // Hands a new hit over to the store for good, so the caller has nothing to free whatever the
    // outcome. The record comes back through the second argument, which starts as null.
    CFoundItem* Scan(int formatId, int64_t offset)
    {
        CFoundItem* stored = 0;
        store->TakeScanHit(CAnalyser::NewHit(formatId, offset), &stored);
        return stored;
    }

    // Reduces the recorded changes to their codes in order of arrival, so a test can compare the
    // whole sequence at once.
    std::vector<int> Codes() const
    {
        std::vector<int> codes;
        for (size_t i = 0; i < recorder->Changes.size(); ++i)
            codes.push_back(recorder->Changes[i].Code);
        return codes;
    }

    CVolume volume;
    FakeFormats formats;
    CFoundItems* store;
    ChangeRecorder* recorder;
};
}

TEST_F(FoundItemsTest, ARecordUnderAKeyAlreadyPresentIsFoundFirst)
{
    CFoundItem* a = Walk(40, 0, 0, L"a");
    CFoundItem* b = Walk(40, 0, 0, L"b");
    CFoundItem* c = Walk(40, 0, 0, L"c");
    EXPECT_EQ(c, store->FindById(40));

    // A cookie of -1 starts at the newest record and each call moves on to the next older one with
    // the same id: c, b, a, then null.
    int cookie = -1;
    EXPECT_EQ(c, store->FindById(40, &cookie));
    EXPECT_EQ(b, store->FindById(40, &cookie));
    EXPECT_EQ(a, store->FindById(40, &cookie));
    EXPECT_TRUE(store->FindById(40, &cookie) == 0);

    // The three entries share parent 0; the last one comes first.
    cookie = -1;
    EXPECT_EQ(c, store->FindChild(0, &cookie));
    CFoundItemArray children;
    EXPECT_EQ(3, store->GetChildren(0, children));
    EXPECT_EQ(c, children.GetAt(0));
    EXPECT_EQ(a, children.GetAt(2));
    EXPECT_TRUE(store->FindChild(12345) == 0);
}

TEST_F(FoundItemsTest, ChildBeforeParentGetsAPlaceholderThatTheParentTakesOver)
{
    CFoundItem* file = Walk(10, 7, 0, L"photo.jpg", 8192, 100);
    ASSERT_TRUE(file != 0);
    CFoundItem* placeholder = store->FindById(7);
    ASSERT_TRUE(placeholder != 0);
    EXPECT_STREQ(L"lost_folder_7", placeholder->Name);
    EXPECT_EQ(ITEM_ID_LOST_FRAGMENTS, placeholder->ParentId);
    EXPECT_EQ(FIF_DELETED | FIF_FOLDER | FIF_CONTAINS_DELETED | FIF_LOST_FOLDER | FIF_OWN_NAME | FIF_NAME_ALLOCATED,
              placeholder->Flags);
    EXPECT_EQ(placeholder, store->FindChild(ITEM_ID_LOST_FRAGMENTS));
    // The path starts at the lost folder with no drive in front, because the climb ends in the
    // lost fragments and not at the volume's root.
    EXPECT_EQ(L"lost_folder_7\\", store->GetFolderPath(file));
    std::vector<int> expected = { FIC_LOST_FOLDER_ADDED, FIC_ADDED };
    EXPECT_EQ(expected, Codes());
    // The placeholder is announced before the file, so a view already knows the parent when the
    // child arrives.
    EXPECT_EQ(placeholder, recorder->Changes[0].Item);

    // An invented tree handle shows that the take-over reuses the record: a view that already
    // shows the placeholder keeps its node when the real folder arrives.
    placeholder->TreeItem = 0x1234;
    recorder->Clear();
    CFoundItem* folder = Walk(7, 0, FIF_FOLDER, L"Photos", 4096);
    EXPECT_EQ(placeholder, folder);
    EXPECT_EQ(0x1234u, folder->TreeItem);
    EXPECT_STREQ(L"Photos", folder->Name);
    EXPECT_EQ(0, folder->ParentId);
    EXPECT_EQ(0, folder->Flags & FIF_LOST_FOLDER);
    // The take-over changes the parent from the lost fragments to 0, so the record must leave the
    // old list of children and enter the new one, where it stands first as the latest arrival.
    EXPECT_TRUE(store->FindChild(ITEM_ID_LOST_FRAGMENTS) == 0);
    CFoundItemArray rootChildren;
    store->GetChildren(0, rootChildren);
    EXPECT_EQ(folder, rootChildren.GetAt(0));
    expected = { FIC_PLACEHOLDER_TAKEN, FIC_ADDED };
    EXPECT_EQ(expected, Codes());
    EXPECT_EQ(folder, recorder->Changes[1].Item);
    // The file was not touched, yet its path changed: paths are worked out by following parent ids
    // at the time of the call.
    EXPECT_EQ(L"C:\\Photos\\", store->GetFolderPath(file));
    // Same place in the array, no second record for id 7.
    int cookie = -1;
    EXPECT_EQ(folder, store->FindById(7, &cookie));
    EXPECT_TRUE(store->FindById(7, &cookie) == 0);
}

TEST_F(FoundItemsTest, EntriesAtTheRootNeverGetAPlaceholder)
{
    // With the root's id at 2, both 0 and 2 have to count as the root, which the first four cases
    // check from the parent's side and the entry's side.
    store->Root->Id = 2;  // a FAT32 pass
    struct Case
    {
        int64_t id, parentId;
        bool placeholder;
    } cases[] = {
        { 30, 0, false },   // parent 0
        { 0, 31, false },   // id 0
        { 32, 2, false },   // parent is the root
        { 2, 33, false },   // the entry is the root's id
        { 34, 35, true },   // a real missing parent
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        recorder->Clear();
        ASSERT_TRUE(Walk(cases[i].id, cases[i].parentId, 0, L"f") != 0) << i;
        // Looking at the first change is enough, since a placeholder is announced ahead of the
        // entry that caused it.
        bool made = !recorder->Changes.empty() && recorder->Changes[0].Code == FIC_LOST_FOLDER_ADDED;
        EXPECT_EQ(cases[i].placeholder, made) << "case " << i;
    }
}

TEST_F(FoundItemsTest, AKnownParentFolderIsFoundAmongRecordsSharingItsId)
{
    // A file whose first cluster happens to be the folder's is added after the folder.
    Walk(50, 0, FIF_FOLDER, L"dir");
    // This file now comes first in a search for id 50. The parent check has to step past it to the
    // folder, or 51 would get a needless placeholder.
    Walk(50, 0, 0, L"same-cluster.txt");
    recorder->Clear();
    Walk(51, 50, 0, L"inside.txt");
    ASSERT_EQ(1u, recorder->Changes.size());
    EXPECT_EQ(FIC_ADDED, recorder->Changes[0].Code);
}

TEST_F(FoundItemsTest, ScanFindsAreSizedByTheNextItemAndCutByALaterOne)
{
    store->ActivateOffsetIndex();
    CFoundItem* first = Scan(FORMAT_JPEG, 1000);
    CFoundItem* second = Scan(FORMAT_JPEG, 5000);
    ASSERT_TRUE(first && second);
    // The size is the distance to the next indexed item, 5000 - 1000 = 4000. Nothing follows the
    // second find, so it keeps the -1 that means unknown.
    EXPECT_EQ(4000, first->Size);
    EXPECT_EQ(-1, second->Size);

    CFoundItem* folder = Walk(60, 0, FIF_FOLDER, L"dir", 3000);
    ASSERT_TRUE(folder != 0);
    // The folder at 3000 lies between the two finds and cuts the first to 3000 - 1000 = 2000. The
    // folder's own size is left as the walk gave it.
    EXPECT_EQ(2000, first->Size);
    EXPECT_EQ(0, folder->Size);
    EXPECT_EQ(-1, second->Size);
    EXPECT_EQ(folder, store->FindNextByOffset(1000));
    // The search by type passes over the folder at 3000 and reaches the next JPEG at 5000.
    EXPECT_EQ(second, store->FindNextOfSameType(first));
    EXPECT_TRUE(store->FindNextOfSameType(second) == 0);
    // The offset must be that of an indexed item: 1001 gives null although items lie at 3000 and
    // 5000.
    EXPECT_TRUE(store->FindNextByOffset(1001) == 0);
    EXPECT_TRUE(store->FindNextByOffset(5000) == 0);
}

TEST_F(FoundItemsTest, AScanFindWhereAnItemLiesConfirmsItAndIsNotKept)
{
    CFoundItem* file = Walk(70, 0, 0, L"old.dat", 8192, 300);
    store->ActivateOffsetIndex();
    recorder->Clear();
    CFoundItem* hit = CAnalyser::NewHit(FORMAT_PNG, 8192);
    // The hit itself comes back with the merged mark, which tells the caller that the store did
    // not keep it. With AddFromScan the caller frees it; TakeScanHit would have done that.
    EXPECT_EQ(hit, store->AddFromScan(hit));
    EXPECT_EQ(FIF_MERGED_MARK, hit->Flags);
    CFoundItem::Free(hit);

    EXPECT_TRUE((file->Flags & FIF_SCAN_FOUND) != 0);
    EXPECT_EQ(FORMAT_PNG, file->FormatId);
    // The file takes the format from the hit but keeps the size the file system gave, 300, instead
    // of a distance to a next item.
    EXPECT_EQ(300, file->Size);
    ASSERT_EQ(1u, recorder->Changes.size());
    EXPECT_EQ(FIC_SCAN_CONFIRMED, recorder->Changes[0].Code);
    EXPECT_EQ(file, recorder->Changes[0].Item);
}

TEST_F(FoundItemsTest, RootsAndPlaceholdersAtOffsetZeroDoNotSwallowAFindAtByteZero)
{
    Walk(80, 81, 0, L"orphan.txt", 4096);  // makes a placeholder at offset 0
    store->ActivateOffsetIndex();
    CFoundItem* hit = Scan(FORMAT_JPEG, 0);
    ASSERT_TRUE(hit != 0);
    EXPECT_EQ(hit, store->FindByOffset(0));
    // The hit was kept as a record of its own, and its size runs to the orphan at 4096. Had the
    // placeholder been indexed at 0, the hit would have merged into it.
    EXPECT_EQ(4096, hit->Size);
}

TEST_F(FoundItemsTest, TheOffsetIndexIsBuiltOnceAcrossTwoScans)
{
    Walk(90, 0, 0, L"a.bin", 16384);
    Walk(91, 0, 0, L"b.bin", 32768);
    store->ActivateOffsetIndex();
    size_t entries = store->ByOffset.size();
    EXPECT_EQ(2u, entries);
    CFoundItem* find = Scan(FORMAT_JPEG, 20480);
    store->ActivateOffsetIndex();  // the second scan of the same analysis
    EXPECT_EQ(entries + 1, store->ByOffset.size());
    // The next item after 20480 is b.bin at 32768, and 32768 - 20480 = 12288.
    EXPECT_EQ(12288, find->Size);
    CFoundItem* again = CAnalyser::NewHit(FORMAT_JPEG, 20480);
    // A hit at the same offset merges with the earlier find too, so a repeated scan neither
    // doubles a record nor changes its size.
    EXPECT_EQ(SCAN_HIT_MERGED, store->TakeScanHit(again, 0));
    EXPECT_EQ(12288, find->Size);
}

TEST_F(FoundItemsTest, ScanFindsGetMadeUpNamesAndShareTheirGroupFolder)
{
    store->ActivateOffsetIndex();
    CFoundItem* jpeg = Scan(FORMAT_JPEG, 4096);
    CFoundItem* png = Scan(FORMAT_PNG, 8192);
    CFoundItem* unknown = Scan(555, 12288);
    ASSERT_TRUE(jpeg && png && unknown);
    // A made-up name is the format's prefix, an underscore, the byte offset and the extension. An
    // unregistered format such as 555 falls back to lost_file_ with the offset and goes under
    // parent 0.
    EXPECT_STREQ(L"IMG_4096.jpg", jpeg->Name);
    EXPECT_STREQ(L"PIC_8192.png", png->Name);
    EXPECT_STREQ(L"lost_file_12288", unknown->Name);
    EXPECT_EQ(GROUP_PICTURES, jpeg->ParentId);
    EXPECT_EQ(GROUP_PICTURES, png->ParentId);
    EXPECT_EQ(0, unknown->ParentId);
    EXPECT_TRUE((jpeg->Flags & (FIF_SCAN_FOUND | FIF_OWN_NAME)) == (FIF_SCAN_FOUND | FIF_OWN_NAME));
    EXPECT_EQ(3, volume.ScanFilesFound + 0);

    CFoundItemArray groups;
    // The JPEG and the PNG belong to the same group, so two finds create one folder.
    EXPECT_EQ(1, store->GetChildren(ITEM_ID_LOST_FILES, groups));
    CFoundItem* group = groups.GetAt(0);
    EXPECT_EQ(GROUP_PICTURES, group->Id);
    EXPECT_STREQ(L"Pictures", group->Name);
    // The mask takes out the two name flags, because how the group's title is held is not what
    // this check is about.
    EXPECT_EQ(FIF_FOLDER | FIF_CONTAINS_DELETED, group->Flags & (uint16_t)~(FIF_OWN_NAME | FIF_NAME_ALLOCATED));
    // Group folders are indexed but not in the array.
    for (int i = 0; i < store->Items.GetCount(); ++i)
        EXPECT_NE(group, store->Items.GetAt(i));
    // Three finds give three notifications; the creation of the group folder is not announced
    // separately.
    std::vector<int> expected = { FIC_SCAN_ADDED, FIC_SCAN_ADDED, FIC_SCAN_ADDED };
    EXPECT_EQ(expected, Codes());
    EXPECT_EQ(L"", store->GetFolderPath(jpeg));
}

TEST_F(FoundItemsTest, TheGroupFolderIsAFolderUnderLostFilesNotAnyRecordWithItsId)
{
    // This folder has the group's number but sits under parent 0. Matching by id alone would put
    // the document into it, so the store has to check the parent as well.
    Walk(GROUP_OFFICE, 0, FIF_FOLDER, L"a folder that carries the group's number");
    store->ActivateOffsetIndex();
    CFoundItem* doc = Scan(FORMAT_DOC, 65536);
    ASSERT_TRUE(doc != 0);
    CFoundItemArray groups;
    EXPECT_EQ(1, store->GetChildren(ITEM_ID_LOST_FILES, groups));
    EXPECT_STREQ(L"Office", groups.GetAt(0)->Name);
}

TEST_F(FoundItemsTest, DisabledFormatsAreRefusedByTheWalkAndTheScan)
{
    // The heap counts from here on, so the roots created in SetUp do not appear in its figures.
    CountedFoundItemHeap heap;
    EXPECT_TRUE(Walk(95, 0, 0, L"x.off") == 0);
    store->ActivateOffsetIndex();
    CFoundItem* hit = CAnalyser::NewHit(FORMAT_OFF, 4096);
    EXPECT_TRUE(store->AddFromScan(hit) == 0);
    // A null from AddFromScan leaves the hit with the caller, who must free it. TakeScanHit below
    // disposes of a refused hit itself, and freeing it again would be a double free.
    CFoundItem::Free(hit);
    EXPECT_EQ(SCAN_HIT_REFUSED, store->TakeScanHit(CAnalyser::NewHit(FORMAT_OFF, 8192), 0));
    // Zero also covers the refused walk entry: the name it brought along was given back.
    EXPECT_EQ(0, heap.Live());
    EXPECT_TRUE(store->FindByOffset(4096) == 0);
}

TEST_F(FoundItemsTest, MarkContainsDeletedClimbsToTheRootAndStopsEarlyThere)
{
    CFoundItem* a = Walk(100, 0, FIF_FOLDER, L"a");
    CFoundItem* b = Walk(101, 100, FIF_FOLDER, L"b");
    CFoundItem* file = Walk(102, 101, FIF_DELETED, L"gone.txt");
    store->MarkContainsDeleted(file);
    EXPECT_TRUE(a->Flags & FIF_CONTAINS_DELETED);
    EXPECT_TRUE(b->Flags & FIF_CONTAINS_DELETED);
    EXPECT_TRUE(store->Root->Flags & FIF_CONTAINS_DELETED);
    // The mark belongs to folders. The deleted file starts the climb through its parents but does
    // not carry the mark itself.
    EXPECT_FALSE(file->Flags & FIF_CONTAINS_DELETED);

    // Already marked up to the root: a new sibling folder of a is marked, the walk ends at the root.
    CFoundItem* c = Walk(103, 0, FIF_FOLDER, L"c");
    // When the starting record is a folder it is marked too, even though the root above it already
    // has the mark.
    store->MarkContainsDeleted(c);
    EXPECT_TRUE(c->Flags & FIF_CONTAINS_DELETED);
}

TEST_F(FoundItemsTest, ParentCyclesEndTheWalksUp)
{
    CFoundItem* x = Walk(200, 201, FIF_FOLDER, L"x");
    // x names 201 as its parent and y, which is 201, names 200, so the parent chain is 200, 201,
    // 200 and so on. A climb without a check for this would not end.
    CFoundItem* y = Walk(201, 200, FIF_FOLDER, L"y");  // takes over the placeholder for 201
    ASSERT_EQ(201, y->Id);
    ASSERT_EQ(200, y->ParentId);
    CFoundItem* file = Walk(202, 200, FIF_DELETED, L"f");
    store->MarkContainsDeleted(file);
    EXPECT_TRUE(x->Flags & FIF_CONTAINS_DELETED);
    EXPECT_TRUE(y->Flags & FIF_CONTAINS_DELETED);
    // From the file the path collects x and then y and stops on meeting 200 again. The root was
    // not reached, so no drive letter is put in front.
    EXPECT_EQ(L"y\\x\\", store->GetFolderPath(file));
}

TEST_F(FoundItemsTest, FolderPathTable)
{
    CFoundItem* a = Walk(300, 0, FIF_FOLDER, L"a");
    CFoundItem* b = Walk(301, 300, FIF_FOLDER, L"b");
    CFoundItem* inB = Walk(302, 301, 0, L"f.txt");
    // A search for id 301 now meets this file first; the path of inB still has to go through the
    // folder b.
    Walk(301, 0, 0, L"reused-cluster.txt");  // same id as b, a file, added later
    CFoundItem* inLost = Walk(303, 7, 0, L"g.txt");
    CFoundItem* evil = Walk(304, 0, FIF_FOLDER, L"..");
    CFoundItem* inEvil = Walk(305, 304, 0, L"h.txt");
    CFoundItem* slash = Walk(306, 0, FIF_FOLDER, L"a\\..\\b:c");
    CFoundItem* inSlash = Walk(307, 306, 0, L"i.txt");

    // For a record directly under the root the path is the drive alone, and the root itself gives
    // the same text.
    EXPECT_EQ(L"C:\\", store->GetFolderPath(store->Root));
    EXPECT_EQ(L"C:\\", store->GetFolderPath(a));
    EXPECT_EQ(L"C:\\a\\b\\", store->GetFolderPath(inB));
    EXPECT_EQ(L"lost_folder_7\\", store->GetFolderPath(inLost));
    // Names read from the disk are not to be trusted as path parts: ".." turns into "__", so a
    // path built from it cannot climb out of the target folder.
    EXPECT_EQ(L"C:\\__\\", store->GetFolderPath(inEvil));
    // Separators and the colon inside a name become underscores. The dots in the middle stay,
    // since they no longer stand alone between separators.
    EXPECT_EQ(L"C:\\a_.._b_c\\", store->GetFolderPath(inSlash));
    (void)b;
    (void)evil;
    (void)slash;

    volume.DriveLetter = 0;
    EXPECT_EQ(L"\\a\\b\\", store->GetFolderPath(inB));

    wchar_t small[6];
    // Five characters and the terminator just fill six places. With room for four, the front of
    // the path is kept and the count returned is that of the shortened text, 3.
    EXPECT_EQ(5, store->GetFolderPath(inB, small, 6));
    EXPECT_STREQ(L"\\a\\b\\", small);
    EXPECT_EQ(3, store->GetFolderPath(inB, small, 4));
    EXPECT_STREQ(L"\\a\\", small);
}

TEST_F(FoundItemsTest, TheStoreReleasesWhatItOwnsAndNothingElse)
{
    // Declared before the inner block, so it outlives the local store and can count what the
    // destructor gives back.
    CountedFoundItemHeap heap;
    {
        CFoundItems local(&volume);
        local.Formats = &formats;
        ChangeRecorder localChanges(local);
        local.Add(&volume, 1);  // the volume node is the volume's
        long roots = heap.Allocated();
        EXPECT_EQ(6, roots);    // three roots and their names
        for (int i = 0; i < 50; ++i)
        {
            CFoundItem entry = MakeWalkEntry(1000 + i, 999, 0, L"walk.txt", 4096 * (i + 1));
            local.AddFromWalk(&entry);
        }
        local.ActivateOffsetIndex();
        int kept = 0, merged = 0;
        for (int i = 0; i < 100; ++i)
        {
            // Hits lie at 2048 * i, from 0 to 202752, and the walk entries at multiples of 4096
            // from 4096 on. The even i from 2 to 98 meet an entry, so 49 hits merge and 51 are
            // kept.
            int result = local.TakeScanHit(CAnalyser::NewHit(FORMAT_JPEG, 512 * (int64_t)(i * 4)), 0);
            kept += result == SCAN_HIT_KEPT;
            merged += result == SCAN_HIT_MERGED;
        }
        EXPECT_EQ(100, kept + merged);
        EXPECT_GT(merged, 0);
        // With 51 finds kept, the total is 50 + 1 + 51 + 1 = 103. The volume node is not in it,
        // because it belongs to the volume.
        EXPECT_EQ(50 + 1 + kept + 1, local.GetOwnedCount());  // walk copies, placeholder, finds, group

        // Released records stay readable until the next RemoveAll, then go.
        local.RemoveAll();
        // The first RemoveAll retires the records and the second frees them, which leaves the
        // three roots with their names. Those last six go with the store.
        long afterFirst = heap.Live();
        EXPECT_GT(afterFirst, 6);
        local.RemoveAll();
        EXPECT_EQ(6, heap.Live());
    }
    EXPECT_EQ(0, heap.Live());
}

TEST_F(FoundItemsTest, AWalkRecordsNameMovesToTheStoreAndABorrowedNameIsCopied)
{
    CountedFoundItemHeap heap;
    CFoundItem entry = MakeWalkEntry(400, 0, 0, L"owned.txt");
    wchar_t* owned = entry.Name;
    CFoundItem* stored = store->AddFromWalk(&entry);
    // The same pointer shows up in the stored record: the name is moved, not copied, and the
    // entry's field is cleared so that two records do not free it.
    EXPECT_EQ(owned, stored->Name);
    EXPECT_TRUE(entry.Name == 0);

    wchar_t buffer[] = L"borrowed.txt";
    // FIF_OWN_NAME without the allocated flag tells the store that the text belongs to somebody
    // else and must be copied.
    CFoundItem borrowed = MakeWalkEntry(401, 0, FIF_OWN_NAME, 0);
    borrowed.Name = buffer;
    stored = store->AddFromWalk(&borrowed);
    EXPECT_NE(buffer, stored->Name);
    EXPECT_STREQ(L"borrowed.txt", stored->Name);
    // Changing the buffer afterwards proves that the stored name does not share its memory.
    buffer[0] = L'X';
    EXPECT_STREQ(L"borrowed.txt", stored->Name);
}

TEST_F(FoundItemsTest, CopyItemGivesTheViewsABoundedCopy)
{
    CFoundItem* file = Walk(500, 0, 0, L"abcdefgh.txt", 512, 10);
    CFoundItem copy;
    wchar_t name[5];
    // The caller's array holds the copied text, cut to four characters and a terminator. The
    // allocated flag is cleared, because freeing a pointer into that array would corrupt the heap.
    ASSERT_EQ(1, store->CopyItem(file, &copy, name, 5));
    EXPECT_STREQ(L"abcd", copy.Name);
    EXPECT_EQ(name, copy.Name);
    EXPECT_EQ(0, copy.Flags & FIF_NAME_ALLOCATED);
    EXPECT_EQ(10, copy.Size);
    ASSERT_EQ(1, store->CopyItem(&volume, &copy, 0, 0));
    // The Name field of a volume node holds a pointer to the volume and not text, so it is handed
    // on as a pointer. Reading it as a string would be wrong.
    EXPECT_EQ((wchar_t*)(CVolume*)&volume, copy.Name);
}

TEST_F(FoundItemsTest, TranslatedNameTextsWithOtherConversionsFallBack)
{
    wchar_t out[64];
    FormatNumberText(L"verlorener_%d", L"lost_folder_%d", L"d", 7, out, 64);
    EXPECT_STREQ(L"verlorener_7", out);
    // A translated text is used only if its conversion is the expected one. %s would take the
    // number 7 for a pointer, and a second %d would read an argument that was not passed.
    FormatNumberText(L"bad_%s", L"lost_folder_%d", L"d", 7, out, 64);
    EXPECT_STREQ(L"lost_folder_7", out);
    FormatNumberText(L"%d_%d", L"lost_folder_%d", L"d", 7, out, 64);
    EXPECT_STREQ(L"lost_folder_7", out);
    // A doubled percent sign is plain text and does not count as a conversion, so this pattern is
    // accepted.
    FormatNumberText(L"100%%_%I64d", L"lost_file_%I64d", L"I64d", 5000000000LL, out, 64);
    EXPECT_STREQ(L"100%_5000000000", out);
    FormatNumberText(L"lost_file_%I64d", L"lost_file_%I64d", L"I64d", 123, out, 8);
    // Eight places hold seven characters and the terminator; the text is cut, not refused.
    EXPECT_STREQ(L"lost_fi", out);
}

namespace
{
// Shared between the adding thread and the test; it lives on the test's stack, so the test must
// wait for the thread before it returns.
struct AdderContext
{
    CFoundItems* Store;
    volatile LONG Done;
};

unsigned __stdcall AddManyThread(void* argument)
{
    AdderContext* context = (AdderContext*)argument;
    for (int i = 0; i < 3000; ++i)
    {
        bool folder = i % 10 == 0;
        // Each tenth entry is a folder and the nine after it are its files: for i = 57 the parent
        // is 10000 + 50. Folders come before their files, so no placeholders upset the final
        // count.
        CFoundItem entry = MakeWalkEntry(10000 + i, folder ? 0 : 10000 + i / 10 * 10, folder ? FIF_FOLDER : 0,
                                         L"entry.bin", (int64_t)(i + 1) * 1048576);
        context->Store->AddFromWalk(&entry);
        // The find lies 4096 bytes into the gap before the next entry, which arrives in the
        // following round and sets the find's size.
        context->Store->TakeScanHit(CAnalyser::NewHit(FORMAT_JPEG, (int64_t)(i + 1) * 1048576 + 4096), 0);
    }
    InterlockedExchange(&context->Done, 1);
    return 0;
}
}

TEST_F(FoundItemsTest, TheViewsReadSafelyWhileAnAnalysisThreadAdds)
{
    store->ActivateOffsetIndex();
    AdderContext context = { store, 0 };
    HANDLE thread = (HANDLE)_beginthreadex(0, 0, AddManyThread, &context, 0, 0);
    ASSERT_TRUE(thread != 0);
    int reads = 0;
    // The second condition forces at least one round of reading even if the thread finishes before
    // the loop begins.
    while (!context.Done || reads == 0)
    {
        CFoundItemArray items;
        store->GetItems(items);
        for (int i = 0; i < items.GetCount(); i += 97)
        {
            // Reads go through CopyItem and not through the record's fields, since the other
            // thread may be changing sizes and names meanwhile.
            CFoundItem copy;
            wchar_t name[64];
            store->CopyItem(items.GetAt(i), &copy, name, 64);
            store->GetFolderPath(items.GetAt(i));
        }
        CFoundItemArray children;
        store->GetChildren(ITEM_ID_LOST_FRAGMENTS, children);
        store->FindNextByOffset(1048576);
        ++reads;
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_GT(reads, 0);
    // 3000 walk entries, 3000 finds, one group folder, plus the volume node and the root.
    EXPECT_EQ(3000 + 3000 + 1 + 2, store->GetCount());
    for (int i = 0; i < 3000; ++i)
    {
        CFoundItem* find = store->FindByOffset((int64_t)(i + 1) * 1048576 + 4096);
        ASSERT_TRUE(find != 0) << i;
        // Each find ends at the next walk entry, 1048576 - 4096 = 1044480 bytes on. The last one
        // has no entry behind it and is left out.
        if (i < 2999)
        {
            EXPECT_EQ(1048576 - 4096, find->Size) << i;
        }
    }
}

TEST(FoundItemsSignatureFormats, AnswerFromTheSignatureDatabase)
{
    CSignatureList list;
    CSignature* jpeg = new CSignature();
    jpeg->Id = 1001;
    jpeg->Group = L"Pictures";
    jpeg->Prefix = L"IMG";
    // The spaces, the asterisk and the dot are there on purpose: the extension reported below must
    // be a plain "jpg", the first in the list.
    jpeg->FileExtensions = L" *.jpg ;jpeg";
    jpeg->View = 1;
    list.Add(jpeg);
    CSignature* off = new CSignature();
    off->Id = 1002;
    off->Group = L"Pictures";
    off->FileExtensions = L"raw";
    off->SearchEnable = 0;
    list.Add(off);
    // Both build steps come before the lookups: the group ids compared below and the search by
    // extension depend on them.
    list.BuildGroups();
    list.BuildExtensionMap();

    CSignatureList* saved = g_pSignatures;
    g_pSignatures = &list;
    IFoundItemFormats* formats = GetSignatureFormats();
    CFoundItem item;
    item.Reset();
    // The name points at a literal and Reset left no name flags, so nothing may release it. The
    // upper-case ending also shows that extensions match without regard to case.
    item.Name = (wchar_t*)L"DSC_1.JPG";
    CFoundItemFormat format;
    EXPECT_EQ(1, formats->ForItem(&item, &format));
    // ForItem writes the format it found into the item as well as into the answer.
    EXPECT_EQ(1001, item.FormatId);
    EXPECT_EQ(1001, format.Id);
    EXPECT_EQ(1, format.SearchEnable);
    EXPECT_EQ(1, format.View);
    EXPECT_STREQ(L"IMG", format.Prefix);
    EXPECT_STREQ(L"jpg", format.Extension);
    EXPECT_EQ((int)jpeg->GroupId, format.GroupId);
    wchar_t title[64];
    EXPECT_EQ(1, formats->GroupTitle((int)jpeg->GroupId, title, 64));
    EXPECT_STREQ(L"Pictures", title);
    EXPECT_EQ(1, formats->ById(1002, &format));
    EXPECT_EQ(0, format.SearchEnable);
    EXPECT_EQ(0, formats->ById(4242, &format));
    EXPECT_EQ(jpeg, item.GetSignature());
    // The list is a local, so the global has to point elsewhere before the test ends. The checks
    // above are EXPECT and not ASSERT, because a failing ASSERT would return without reaching this
    // line.
    g_pSignatures = saved;
}

TEST_F(FoundItemsTest, APlaceholderTakenOverDuringTheScanJoinsTheOffsetIndex)
{
    store->ActivateOffsetIndex();
    CFoundItem* find = Scan(FORMAT_JPEG, 4096);
    Walk(600, 601, 0, L"child.txt", 1 << 20);  // placeholder for 601, at offset 0, not indexed
    EXPECT_TRUE(store->FindByOffset(0) == 0);
    // The child at 1 << 20 = 1048576 is the next indexed item, which gives the find 1044480 bytes.
    EXPECT_EQ(1048576 - 4096, find->Size);
    CFoundItem* folder = Walk(601, 0, FIF_FOLDER, L"dir", 65536);
    EXPECT_EQ(folder, store->FindByOffset(65536));
    // Once the folder has a real offset it enters the index and cuts the find to 65536 - 4096 =
    // 61440.
    EXPECT_EQ(65536 - 4096, find->Size);
}

TEST_F(FoundItemsTest, TypeNameOfAFolderIsTheBuiltInText)
{
    CFoundItem* folder = Walk(700, 0, FIF_FOLDER, L"dir");
    CFoundItem* file = Walk(701, 0, 0, L"notes.txt");
    wchar_t text[80];
    EXPECT_EQ(0, store->GetTypeName(folder, text, 80));
    EXPECT_STREQ(L"Folder", text);
    store->GetTypeName(file, text, 80);  // the shell's text, whatever it is, terminated
    EXPECT_LT(wcslen(text), 80u);
    EXPECT_EQ(0, store->GetTypeName(0, text, 80));
}

TEST_F(FoundItemsTest, FreeRetiredReleasesWhatRemoveAllKeptForTheViews)
{
    CountedFoundItemHeap heap;
    Walk(800, 0, 0, L"a.txt");
    Walk(801, 802, 0, L"b.txt");
    Walk(802, 0, FIF_FOLDER, L"dir");  // replaces the placeholder's name, which is kept too
    long live = heap.Live();
    // The entries a.txt and b.txt account for two allocations each and the placeholder for two
    // more. The folder adds just its name, as it moves into the placeholder's record: 2 + 2 + 2 +
    // 1 = 7.
    EXPECT_EQ(7, live);  // three names in, three records, the placeholder's first name
    store->RemoveAll();
    // Nothing is freed yet although the count drops to 0: views may still hold pointers to these
    // records.
    EXPECT_EQ(live, heap.Live());
    EXPECT_EQ(0, store->GetCount());
    store->FreeRetired();
    EXPECT_EQ(0, heap.Live());
}

TEST_F(FoundItemsTest, RootsAndVolumeNodesAddedAgainAreIndexedOnce)
{
    int before = store->GetCount();
    int items = store->Items.GetCount();
    store->Add(store->LostFragmentsRoot, 1);
    store->Add(store->LostFragmentsRoot, 1);
    store->Add(&volume, 1);
    store->Add(store->Root, 1);
    // Five places could have been gained or doubled here; the lost fragments root is the single
    // newcomer, and the volume and the root were in since SetUp.
    EXPECT_EQ(before + 1, store->GetCount());
    EXPECT_EQ(items + 1, store->Items.GetCount());
    int cookie = -1;
    EXPECT_EQ(store->LostFragmentsRoot, store->FindById(ITEM_ID_LOST_FRAGMENTS, &cookie));
    EXPECT_TRUE(store->FindById(ITEM_ID_LOST_FRAGMENTS, &cookie) == 0);
}

TEST_F(FoundItemsTest, AnEntryThatIsItsOwnParentGetsNoPlaceholder)
{
    recorder->Clear();
    // When the entry arrives its parent 900 is not in the store yet. Without a comparison with its
    // own id, it would get a placeholder carrying the same id.
    Walk(900, 900, FIF_FOLDER, L"self");
    ASSERT_EQ(1u, recorder->Changes.size());
    EXPECT_EQ(FIC_ADDED, recorder->Changes[0].Code);
}

TEST_F(FoundItemsTest, CopyChildrenGivesEachChildWithItsOwnName)
{
    Walk(950, 0, FIF_FOLDER, L"dir");
    Walk(951, 950, 0, L"one.txt", 512, 5);
    Walk(952, 950, 0, L"two.txt", 1024, 6);
    std::vector<CFoundItemSnapshot> copies;
    copies.push_back(CFoundItemSnapshot());  // appended after what the caller had
    ASSERT_EQ(2, store->CopyChildren(950, copies));
    ASSERT_EQ(3u, copies.size());
    // Children come newest first here as well, so two.txt precedes one.txt behind the element the
    // caller already had.
    EXPECT_STREQ(L"two.txt", copies[1].Item.Name);
    EXPECT_EQ(6, copies[1].Item.Size);
    EXPECT_STREQ(L"one.txt", copies[2].Item.Name);
    // Source points at the store's own record, which lets a view match a copy to the item it came
    // from.
    EXPECT_EQ(store->FindById(951), copies[2].Source);
    EXPECT_EQ(0, copies[2].Item.Flags & FIF_NAME_ALLOCATED);
}

TEST_F(FoundItemsTest, NotificationsBeyondTheRateLimitAreDroppedAndCounted)
{
    recorder->Clear();
    store->NotificationsPerSecond = 3;
    for (int i = 0; i < 5; ++i)
        Walk(1100 + i, 0, 0, L"n.txt");
    // The five entries arrive within the same second, so three are announced and the other two are
    // counted as dropped.
    EXPECT_EQ(3u, recorder->Changes.size());
    EXPECT_EQ(2u, store->GetDroppedNotifications());
    EXPECT_EQ(5 + 2, store->GetCount());  // nothing is lost from the store itself
}

TEST_F(FoundItemsTest, HeldRecordsOutliveNewAnalysesUntilTheHoldEnds)
{
    CountedFoundItemHeap heap;
    CFoundItem* kept = Walk(1200, 0, 0, L"kept.txt", 4096, 10);
    // The hold starts after the record is stored, and live then stands for the record and its
    // name.
    store->HoldRecords();
    long live = heap.Live();
    // Two new analyses: without the hold the first record would be gone after the second.
    store->RemoveAll();
    Walk(1201, 0, 0, L"second.txt");
    store->RemoveAll();
    // During a hold even the explicit release has to leave retired records in place.
    store->FreeRetired();
    EXPECT_LE(live, heap.Live()) << "nothing held is released";
    EXPECT_STREQ(L"kept.txt", kept->Name);
    EXPECT_EQ(10, kept->Size);
    store->ReleaseRecords();
    // The generation retired last stays for the views until the next analysis; then all goes.
    store->RemoveAll();
    EXPECT_EQ(0, heap.Live());
}

namespace
{
// A view on a thread of its own, too slow for the notifications: its window sleeps in the handler
// of each one, and at idle it asks the store what changed since its last look.
struct SlowView
{
    CFoundItems* Store;
    HWND Window;
    HANDLE Ready;
    volatile LONG WalkDone;
    uint64_t FinalGeneration;   // set before WalkDone
    uint32_t Notified;          // kinds that came as notifications
    uint32_t Known;             // kinds known in all, the idle looks included
    uint64_t Seen;
    int Messages;
};

LRESULT CALLBACK SlowViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    SlowView* view = (SlowView*)GetWindowLongPtrW(window, GWLP_USERDATA);
    // The pointer is null for messages that arrive while the window is being created; those go to
    // the default handler. The kinds come as bits in lParam and are gathered with OR.
    if (message == WM_FOUND_ITEM_CHANGED && view)
    {
        view->Notified |= (uint32_t)lParam;
        view->Known |= (uint32_t)lParam;
        view->Messages++;
        // The delay lets notifications pile up faster than the view works them off.
        Sleep(1);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

unsigned __stdcall SlowViewThread(void* argument)
{
    SlowView* view = (SlowView*)argument;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = SlowViewProc;
    wc.hInstance = GetModuleHandleW(0);
    wc.lpszClassName = L"VantrellSlowStoreView";
    RegisterClassW(&wc);
    // A message-only window is enough, as nothing is drawn. It must be created, served and
    // destroyed on this thread, because Windows delivers a window's messages to the thread that
    // created it.
    view->Window = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, wc.hInstance, 0);
    SetWindowLongPtrW(view->Window, GWLP_USERDATA, (LONG_PTR)view);
    // Signalled last, so that the test does not post to a window that is missing or has no view
    // attached.
    SetEvent(view->Ready);
    for (;;)
    {
        MSG msg;
        while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        // Idle: what came since the last look.
        bool done = view->WalkDone != 0;
        // WalkDone is read before the generations are compared. If it is set, FinalGeneration is
        // already written and the exit test below can rely on it.
        if (view->Store->GetChangeGeneration() != view->Seen)
            view->Known |= view->Store->GetChangesSince(view->Seen, &view->Seen);
        if (done && view->Seen == view->FinalGeneration)
            break;
        // Sleeps until new input arrives. Dropped changes wake nobody, so the last ones are
        // noticed through the WM_NULL that the test posts at the end.
        MsgWaitForMultipleObjects(0, 0, FALSE, INFINITE, QS_ALLINPUT);
    }
    DestroyWindow(view->Window);
    return 0;
}
}

TEST(FoundItemsNotifications, ASlowViewLearnsEveryKindOfChangeAndTheLastGeneration)
{
    // A million walk entries and a short scan: the store lets 2,000 notifications a second
    // through, so the take-over of a placeholder, the scan's finds and the sizes they set come
    // when the view hears of nothing. It must learn of them all the same.
    CVolume volume;
    volume.Id = -100;
    FakeFormats formats;
    formats.AddFormat(1001, -65537, 1, L"IMG", L"jpg");
    CFoundItems store(&volume);
    store.Formats = &formats;
    ASSERT_EQ(2000u, store.NotificationsPerSecond) << "the user interface's limit stays";

    SlowView view = {};
    view.Store = &store;
    view.Ready = CreateEventW(0, TRUE, FALSE, 0);
    HANDLE thread = (HANDLE)_beginthreadex(0, 0, SlowViewThread, &view, 0, 0);
    ASSERT_TRUE(thread != 0);
    ASSERT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(view.Ready, 60000));
    HWND saved = g_pTestHost->MainWindow;
    // Notifications go to the host's main window, so the view takes its place. This has to wait
    // for Ready, since the handle is written by the other thread.
    g_pTestHost->MainWindow = view.Window;

    // As the analysis driver begins a pass.
    store.RemoveAll(&volume);
    store.Add(&volume, 1);
    store.Root->ParentId = volume.Id;
    store.Add(store.Root, 1);
    const int kEntries = 1000000;
    for (int i = 0; i < kEntries; i++)
    {
        bool folder = i % 100 == 0;
        // One folder leads each hundred: i = 257 gets parent 100 + 200 = 300, the id of the folder
        // made at i = 200. The cast comes before the multiplication because the offsets go far
        // beyond 32 bits.
        CFoundItem entry = MakeWalkEntry(100 + i, folder ? 0 : 100 + i / 100 * 100, folder ? FIF_FOLDER : 0,
                                         L"entry.bin", (int64_t)(i + 1) * 65536, 1000);
        store.AddFromWalk(&entry);
        // One take-over falls early in the walk and one ten entries before its end. Their folder
        // ids start at 5000000, above the highest walk id, 1000099, so they collide with nothing.
        if (i == 2500 || i == kEntries - 10)
        {
            // A child before its folder, then the folder: a placeholder made and taken over.
            int64_t folderId = 5000000 + i;
            CFoundItem child = MakeWalkEntry(folderId + 1, folderId, 0, L"early.txt");
            store.AddFromWalk(&child);
            CFoundItem late = MakeWalkEntry(folderId, 0, FIF_FOLDER, L"late");
            store.AddFromWalk(&late);
        }
    }
    store.ActivateOffsetIndex();
    for (int i = 0; i < 3; i++)
    {
        // Between two entries: a find sized by the one after it, then one after it that cuts it.
        store.TakeScanHit(CAnalyser::NewHit(1001, (int64_t)(i + 1) * 65536 + 4096), 0);
        // For i = 0 the first find at 69632 runs to the entry at 131072, 61440 bytes, until this
        // one at 73728 cuts it to 4096.
        store.TakeScanHit(CAnalyser::NewHit(1001, (int64_t)(i + 1) * 65536 + 8192), 0);
        // Where an entry lies: it is found again.
        store.TakeScanHit(CAnalyser::NewHit(1001, (int64_t)(i + 1) * 65536), 0);
    }
    // Taken after the last change to the store; a later change would leave the view waiting for a
    // generation that is already past.
    view.FinalGeneration = store.GetChangeGeneration();
    InterlockedExchange(&view.WalkDone, 1);
    // The message carries nothing and just wakes the view, which may be asleep with its last
    // notification long behind it.
    PostMessageW(view.Window, WM_NULL, 0, 0);
    ASSERT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(thread, 10 * 60 * 1000)) << "the view never caught up";
    CloseHandle(thread);
    CloseHandle(view.Ready);
    g_pTestHost->MainWindow = saved;

    const uint32_t all = FIC_RESET | FIC_ADDED | FIC_LOST_FOLDER_ADDED | FIC_PLACEHOLDER_TAKEN | FIC_SCAN_ADDED |
                         FIC_SCAN_CONFIRMED | FIC_SIZES_CHANGED;
    EXPECT_EQ(all, view.Known);
    EXPECT_EQ(view.FinalGeneration, view.Seen);
    EXPECT_GT(store.GetDroppedNotifications(), 0u) << "the limit held";
    // If notifications alone had brought every kind, the test would not show that the idle look is
    // needed.
    EXPECT_NE(all, view.Notified) << "some kinds came only through the idle look";
    EXPECT_LT(view.Messages, kEntries / 10);
    // Nothing new: the next look reports nothing and keeps the generation.
    uint64_t again = view.Seen;
    // Asking from the latest generation returns no kinds, so a view that polls at idle does not
    // redraw for nothing.
    EXPECT_EQ(0u, store.GetChangesSince(again, &again));
    EXPECT_EQ(view.Seen, again);
}

// The tree asks every display callback whether a folder has sub-folders: the store answers from a count that
// follows folders as they come, move out of the lost fragments and go with a new analysis.
TEST_F(FoundItemsTest, TheSubFolderCountFollowsFoldersAsTheyComeMoveAndGo)
{
    EXPECT_EQ(0, store->CountSubFolders(0));
    Walk(10, 7, 0, L"photo.jpg", 8192, 100);   // its folder 7 is not known yet: a placeholder
    EXPECT_EQ(1, store->CountSubFolders(ITEM_ID_LOST_FRAGMENTS));
    EXPECT_EQ(0, store->CountSubFolders(7)) << "a file is no sub-folder";
    for (int i = 0; i < 1000; i++)
        Walk(1000 + i, 0, 0, L"file.txt", 0, 1);
    // A thousand files under the root leave the count at 0, so the answer cannot come from the
    // number of children.
    EXPECT_EQ(0, store->CountSubFolders(0));
    Walk(7, 0, FIF_FOLDER, L"Photos", 4096);   // takes the placeholder over, under the root
    // The take-over has to lower one parent's count and raise the other's, or the tree would show
    // an expander on an empty branch.
    EXPECT_EQ(0, store->CountSubFolders(ITEM_ID_LOST_FRAGMENTS));
    EXPECT_EQ(1, store->CountSubFolders(0));
    Walk(8, 0, FIF_FOLDER | FIF_DELETED, L"Old");
    Walk(900, 900, FIF_FOLDER, L"self");       // a folder naming itself its parent is not inside itself
    EXPECT_EQ(0, store->CountSubFolders(900));
    // Photos and the deleted folder Old make two; being deleted does not exclude a folder. The
    // folder 900 is its own parent and counts nowhere here.
    EXPECT_EQ(2, store->CountSubFolders(0));
    // A volume node listed under a folder is shown as a volume, not as a sub-folder.
    CFoundItem node;
    memset(&node, 0, sizeof(node));
    node.Flags = FIF_VOLUME | FIF_FOLDER;
    node.Id = -50;
    node.ParentId = 8;
    // The name field points at the node itself, the form a volume node's name takes, so it must
    // not be read as text.
    node.Name = (wchar_t*)&node;
    ASSERT_EQ(1, store->Add(&node, 1));
    EXPECT_EQ(&node, store->FindChild(8));
    EXPECT_EQ(0, store->CountSubFolders(8));
    // Counts have to go back to 0 together with the records, or the next analysis would start with
    // leftovers.
    store->RemoveAll();
    EXPECT_EQ(0, store->CountSubFolders(0));
}
