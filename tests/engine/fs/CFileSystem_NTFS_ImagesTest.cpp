// The NTFS reader on images made by mkntfs and ntfs-3g, against The Sleuth Kit's listings and
// contents; corrupted copies and a bounded mutation run must end cleanly.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

#include "TestHost.h"
#include "engine/base/ByteReader.h"
#include "engine/base/CLanguages.h"
#include "engine/base/CLog.h"
#include "engine/base/StringIds.h"
#include "device/CVolumeTestUtil.h"
#include "engine/fs/CFileSystem_NTFS.h"
#include "engine/fs/CFoundItemReader.h"
#include "TestUtil.h"
#include "fs/CFileSystem_NTFS_TestSupport.h"

using namespace ntfs_test;

namespace
{

// MultiByteToWideChar fails on a length of 0, so an empty string returns early. Otherwise the
// first call measures and the second fills. The length is passed explicitly, so n counts no
// terminator and the result carries none.
std::wstring Utf8ToWide(const std::string& s)
{
    if (s.empty())
        return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), 0, 0);
    std::wstring w((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), &w[0], n);
    return w;
}

// The same measure-then-fill pair in the other direction. It has no early return: for empty text
// WideCharToMultiByte returns 0, which leaves the string empty.
std::string Narrow(const std::wstring& w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), 0, 0, 0, 0);
    std::string s((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), &s[0], n, 0, 0);
    return s;
}

// One line of "fls -r -p -l": "r/r 64-128-2:<TAB>path<TAB>4 times<TAB>size<TAB>uid<TAB>gid".
struct FlsEntry
{
    bool folder;
    bool deleted;
    int64_t inode;
    std::wstring address;   // "64-128-2": record, attribute type and id
    std::wstring path;   // with backslashes
    int64_t size;
};

// Splits each line at its tabs and keeps the entries a walk of the MFT should yield. A line needs
// at least 7 columns because the size is the seventh: head, path, four times, size. Shorter lines
// are passed over without an error, so the callers check how many entries they got or compared.
std::vector<FlsEntry> ReadFls(const std::wstring& file)
{
    std::vector<FlsEntry> out;
    std::istringstream in(ReadWholeFile(file));
    std::string line;
    while (std::getline(in, line))
    {
        std::vector<std::string> f;
        std::string part;
        std::istringstream cols(line);
        while (std::getline(cols, part, '\t'))
            f.push_back(part);
        if (f.size() < 7 || f[0].size() < 4)
            continue;
        const std::string& head = f[0];
        // Virtual entries, orphans TSK made up, alternate streams and reused records are not
        // entries of their own in the MFT walk.
        if (head[0] == 'V' || f[1].compare(0, 12, "$OrphanFiles") == 0 || head.find("(realloc)") != std::string::npos ||
            f[1].find("(realloc)") != std::string::npos)
            continue;
        // Looks for the colon in the last path component, since a stream is listed as
        // "file:stream" after its file's path.
        std::string name = f[1].substr(f[1].rfind('/') == std::string::npos ? 0 : f[1].rfind('/') + 1);
        if (name.find(':') != std::string::npos)
            continue;
        FlsEntry e;
        // The head starts with two type letters such as "r/r" or "d/d"; index 2 is the second of
        // them.
        e.folder = head[2] == 'd';
        e.deleted = head.find(" * ") != std::string::npos;
        // The address follows the last space, which also steps over the " * " of a deleted entry.
        // For "r/r * 64-128-2:" it starts at "64", and _atoi64 stops at the first hyphen, giving
        // inode 64. The full address without its colon is kept as well, because the saved contents
        // are filed under it.
        size_t at = head.find_last_of(' ');
        e.inode = _atoi64(head.c_str() + at + 1);
        std::string address = head.substr(at + 1);
        if (!address.empty() && address.back() == ':')
            address.pop_back();
        e.address = Utf8ToWide(address);
        e.path = Utf8ToWide(f[1]);
        for (wchar_t& c : e.path)
            if (c == L'/')
                c = L'\\';
        e.size = _atoi64(f[6].c_str());
        out.push_back(e);
    }
    return out;
}

// Reads one path per line into the same backslash form as FlsEntry::path, so that the set can be
// used as the skip argument of CompareWithFls. Blank lines are dropped.
std::set<std::wstring> ReadLines(const std::wstring& file)
{
    std::set<std::wstring> out;
    std::istringstream in(ReadWholeFile(file));
    std::string line;
    while (std::getline(in, line))
    {
        std::wstring w = Utf8ToWide(line);
        for (wchar_t& c : w)
            if (c == L'/')
                c = L'\\';
        if (!w.empty())
            out.insert(w);
    }
    return out;
}

// Reads an item from its start to its Size. A read that returns 0 or less ends the loop, so a
// failing item gives a short string that the caller's comparison reports, instead of looping
// forever.
std::string ReadItem(CVolume* volume, const CFoundItem* item)
{
    CFoundItemReader reader;
    reader.Attach(volume, item);
    std::string out;
    std::vector<char> chunk(256 * 1024);
    while ((int64_t)out.size() < item->Size)
    {
        int n = reader.Read(&chunk[0], (int)chunk.size());
        if (n <= 0)
            break;
        out.append(&chunk[0], (size_t)n);
    }
    // The reader may fill a whole chunk although the item ends inside it, so the bytes after Size
    // are cut off before anything is compared.
    if ((int64_t)out.size() > item->Size)
        out.resize((size_t)item->Size);
    return out;
}

// A missing image is a failure, not a skipped test. GTEST_FAIL returns from the enclosing
// function, so the macro fits only functions that return void.
#define REQUIRE_FIXTURE(path)                                                   \
    if (!FixturesAvailable() || !FileExists(path))                             \
    {                                                                           \
        GTEST_FAIL() << "fixture missing: " << Narrow(path);                   \
    }

// Compares the walk with the listing: every live entry with its path, kind and size, every
// deleted entry whose record survives by its record number. Paths in skip may be missing.
void CompareWithFls(NtfsTestVolume& t, const std::vector<FlsEntry>& fls, const std::set<std::wstring>& skip,
                    const char* image)
{
    // An ASSERT here leaves this function, not the test that called it: the first missing entry
    // ends the comparison of that image, and the caller then carries on.
    std::map<std::wstring, const CFoundItem*> byPath = t.ByPath();
    int live = 0, deleted = 0;
    for (const FlsEntry& e : fls)
    {
        // Skipped paths are left out before counting, so the minimum counts at the end apply to
        // the entries really compared.
        if (skip.count(e.path))
            continue;
        auto it = byPath.find(e.path);
        if (e.deleted)
        {
            deleted++;
            ASSERT_TRUE(it != byPath.end()) << image << ": deleted " << Narrow(e.path) << " not found";
            EXPECT_TRUE(it->second->IsDeleted()) << image << ": " << Narrow(e.path);
            EXPECT_EQ(e.inode, it->second->Id) << image << ": " << Narrow(e.path);
            continue;
        }
        live++;
        ASSERT_TRUE(it != byPath.end()) << image << ": " << Narrow(e.path) << " not found";
        const CFoundItem* item = it->second;
        EXPECT_FALSE(item->IsDeleted()) << image << ": " << Narrow(e.path);
        EXPECT_EQ(e.folder, item->IsFolder() != 0) << image << ": " << Narrow(e.path);
        EXPECT_EQ(e.inode, item->Id) << image << ": " << Narrow(e.path);
        if (!e.folder)
        {
            EXPECT_EQ(e.size, item->Size) << image << ": " << Narrow(e.path);
        }
    }
    // Without these minimums an empty or wrongly parsed listing, or a skip set that covers nearly
    // everything, would pass with nothing checked.
    EXPECT_GT(live, 150) << image;
    EXPECT_GE(deleted, 6) << image;
}

} // namespace

// Runs the same checks on both images: first the walk against the listing, then the bytes of the
// files against contents saved beforehand. The two parts use different keys: entries are matched
// by path, content files are found by the address from the listing.
TEST(CFileSystem_NTFSImages, WalkMatchesSleuthKitAndContentsMatchIcat)
{
    const wchar_t* images[] = { L"ntfs_c512", L"ntfs_c4096" };
    for (const wchar_t* name : images)
    {
        std::wstring base = FixturePath(L"ntfs_images/") + name;
        REQUIRE_FIXTURE(base + L".img");
        std::string image = Narrow(name);
        std::vector<FlsEntry> fls = ReadFls(base + L".fls");
        ASSERT_GT(fls.size(), 100u) << image;

        NtfsTestVolume t(base + L".img");
        ASSERT_TRUE(t.Open()) << image;
        EXPECT_GT(t.Load(), 150) << image;
        CompareWithFls(t, fls, std::set<std::wstring>(), image.c_str());

        // Contents of every live file through the item reader, resident and fragmented ones too.
        std::map<std::wstring, const CFoundItem*> byPath = t.ByPath();
        int compared = 0;
        for (const FlsEntry& e : fls)
        {
            // Deleted entries and folders have no contents compared, and files above 4 MiB are
            // left out.
            if (e.deleted || e.folder || e.size > 4 * 1024 * 1024)
                continue;
            std::wstring contentFile = base + L".contents\\" + e.address;
            // The count test must come before byPath[...] below: operator[] would insert a null
            // item for an unknown path, and ReadItem would dereference it.
            if (!FileExists(contentFile) || !byPath.count(e.path))
                continue;
            std::string expected = ReadWholeFile(contentFile);
            std::string got = ReadItem(&t.Volume, byPath[e.path]);
            // Compared as one condition, with just the two lengths in the message; EXPECT_EQ would
            // print the contents of both strings on a mismatch.
            EXPECT_TRUE(expected == got) << image << ": contents of " << Narrow(e.path) << " differ ("
                                         << got.size() << " bytes read, " << expected.size() << " expected)";
            compared++;
        }
        // Files without saved contents are passed over silently above, so this count proves that
        // the loop did compare something.
        EXPECT_GT(compared, 150) << image;
    }
}

// All four copies are held against the listing of ntfs_c4096. The .damaged file beside each copy
// names the paths that may be missing; everything else must still be found with its path, kind,
// size and record number.
TEST(CFileSystem_NTFSImages, CorruptedCopiesEndCleanlyAndKeepTheRest)
{
    std::wstring dir = FixturePath(L"ntfs_images/");
    REQUIRE_FIXTURE(dir + L"ntfs_c4096.fls");
    std::vector<FlsEntry> fls = ReadFls(dir + L"ntfs_c4096.fls");
    const wchar_t* copies[] = { L"ntfs_badfixup", L"ntfs_attrlen", L"ntfs_nomft", L"ntfs_noboot" };
    for (const wchar_t* name : copies)
    {
        std::wstring base = dir + name;
        REQUIRE_FIXTURE(base + L".img");
        std::string image = Narrow(name);
        std::set<std::wstring> damaged = ReadLines(base + L".damaged");
        NtfsTestVolume t(base + L".img");
        ASSERT_TRUE(t.Open()) << image;
        t.Load();
        // Of the four, only the copy named ntfs_nomft may make the walk use the mirror. A damaged
        // record elsewhere or a lost boot sector must not.
        EXPECT_EQ(std::wstring(name) == L"ntfs_nomft", t.Fs->UsedMirror) << image;
        CompareWithFls(t, fls, damaged, image.c_str());
        // What a damaged record still says must never send a read outside the volume.
        std::map<std::wstring, const CFoundItem*> byPath = t.ByPath();
        for (const std::wstring& path : damaged)
        {
            if (byPath.count(path))
            {
                EXPECT_LE(byPath[path]->Size, t.Volume.Size) << image << ": " << Narrow(path);
            }
        }
    }
}

TEST(CFileSystem_NTFSImages, DamagedRecordsAreLoggedByNumberAndASoundWalkLogsNoDamage)
{
    std::wstring dir = FixturePath(L"ntfs_images/");
    ASSERT_TRUE(FileExists(dir + L"ntfs_c4096.fls")) << "NTFS fixtures missing (tests/fixtures/ntfs_images.sh)";
    std::vector<FlsEntry> fls = ReadFls(dir + L"ntfs_c4096.fls");
    // The number comes from the listing instead of being fixed here. It stays -1 if small.txt is
    // not listed, which the assertion after the loop catches.
    int64_t smallRecord = -1;
    for (const FlsEntry& e : fls)
        if (e.path == L"small.txt")
            smallRecord = e.inode;
    ASSERT_GT(smallRecord, 0);
    struct Case
    {
        const wchar_t* Name;
        bool Damaged;
    };
    // Both corrupted copies break small.txt's record: its fix-up array, its first attribute's length.
    const Case cases[] = {{L"ntfs_c4096", false}, {L"ntfs_c512", false}, {L"ntfs_badfixup", true}, {L"ntfs_attrlen", true}};
    for (const Case& c : cases)
    {
        std::string image = Narrow(c.Name);
        ASSERT_TRUE(FileExists(dir + c.Name + L".img")) << image;
        NtfsTestVolume t(dir + c.Name + L".img");
        ASSERT_TRUE(t.Open()) << image;
        // The log is shared with whatever ran before, so its length is noted first and only lines
        // added by Load are judged.
        size_t before = g_pLog->GetCount();
        t.Load();
        std::vector<std::wstring> errors = LogErrorLinesSince(before);
        std::wstring all;
        for (const std::wstring& e : errors)
            all += e + L"\n";
        if (!c.Damaged)
        {
            EXPECT_TRUE(errors.empty()) << image << ":\n" << Narrow(all);
            EXPECT_EQ(0, t.Fs->DamagedRecords + t.Fs->UnreadableRecords) << image;
            continue;
        }
        EXPECT_GE(t.Fs->DamagedRecords, 1) << image;
        // The text after the number closes it off: a search for record 6 as "MFT record 6 (byte "
        // does not match a line about record 64.
        std::wstring record = L"MFT record " + std::to_wstring(smallRecord) + L" (byte ";
        EXPECT_TRUE(AnyLineHasAll(errors, {L"NTFS: ", record, L"damaged"})) << image << ":\n" << Narrow(all);
        // The summary line must repeat the reader's own counter. Its unreadable count is 0 because
        // the damage lies in the bytes of the records; the image file itself can be read
        // everywhere.
        EXPECT_TRUE(AnyLineHasAll(errors, {L"NTFS: " + std::to_wstring(t.Fs->DamagedRecords) + L" damaged and 0 unreadable"}))
            << image << ":\n" << Narrow(all);
    }
}

TEST(CFileSystem_NTFSImages, AnMftThatCannotBeLoadedIsLoggedWithWhereBothCopiesFailed)
{
    std::wstring source = FixturePath(L"ntfs_images/ntfs_c4096.img");
    ASSERT_TRUE(FileExists(source)) << "NTFS fixtures missing (tests/fixtures/ntfs_images.sh)";
    std::string bytes = ReadWholeFile(source);
    ASSERT_GT(bytes.size(), 1u << 20);
    std::vector<uint8_t> image(bytes.begin(), bytes.end());
    // Both the MFT's first record and its mirror lose their signature.
    uint32_t cluster = Get16(&image[11]) * image[13];
    // The boot sector holds the first cluster of the MFT at 0x30 and of its mirror at 0x38.
    // Multiplied by the cluster size (bytes per sector at 11 times sectors per cluster at 13, for
    // example 512 * 8 = 4096) they become byte offsets.
    int64_t mft = (int64_t)Get64(&image[0x30]) * cluster;
    int64_t mirror = (int64_t)Get64(&image[0x38]) * cluster;
    memcpy(&image[(size_t)mft], "XXXX", 4);
    memcpy(&image[(size_t)mirror], "XXXX", 4);
    NtfsTestVolume t(image);
    ASSERT_TRUE(t.Open());
    size_t before = g_pLog->GetCount();
    EXPECT_EQ(0, t.Load());
    std::vector<std::wstring> errors = LogErrorLinesSince(before);
    // The space after the number keeps "cluster 4 " from matching "cluster 42 ". One single log
    // line has to name both places and the reason.
    std::wstring mftAt = L"cluster " + std::to_wstring(mft / cluster) + L" ";
    std::wstring mirrorAt = L"cluster " + std::to_wstring(mirror / cluster) + L" ";
    EXPECT_TRUE(AnyLineHasAll(errors, {L"NTFS: the MFT could not be loaded", mftAt, mirrorAt,
                                       GetLangString(IDS_MFT_COPY_NO_RECORD)}));
}

// Changes random bytes of a temporary copy, runs the walk, the scan's parser and some reads over
// it, then puts the bytes back for the next run. Results are not compared, since damaged data may
// say anything; what counts is that each run opens, finishes and stays within its time.
TEST(CFileSystem_NTFSImages, MutatedBootSectorAndMftEndWithinBounds)
{
    std::wstring source = FixturePath(L"ntfs_images/ntfs_c4096.img");
    REQUIRE_FIXTURE(source);
    wchar_t dir[MAX_PATH], file[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, L"ntm", 0, file);
    // GetTempFileNameW with 0 as its number has already created the file, so the copy must be
    // allowed to overwrite it.
    ASSERT_TRUE(CopyFileW(source.c_str(), file, FALSE));

    // This handle stays open through all runs while the volume under test opens the same file,
    // hence the sharing of both reads and writes.
    HANDLE h = CreateFileW(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING, 0, 0);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    uint8_t boot[512];
    DWORD done = 0;
    ReadFile(h, boot, 512, &done, 0);
    // Both boot fields are little-endian. The loop goes from the highest byte at 0x37 down to
    // 0x30, shifting 8 bits each time, so bytes 04 00 00 ... give cluster 4.
    int64_t cluster = (int64_t)(boot[11] | (boot[12] << 8)) * boot[13];
    int64_t mft = 0;
    for (int i = 7; i >= 0; i--)
        mft = (mft << 8) | boot[0x30 + i];
    mft *= cluster;
    const int64_t mftSpan = 256 * 1024;

    auto writeAt = [h](int64_t at, const void* data, DWORD size) {
        LARGE_INTEGER pos;
        pos.QuadPart = at;
        SetFilePointerEx(h, pos, 0, FILE_BEGIN);
        DWORD n = 0;
        WriteFile(h, data, size, &n, 0);
    };
    auto readAt = [h](int64_t at, void* data, DWORD size) {
        LARGE_INTEGER pos;
        pos.QuadPart = at;
        SetFilePointerEx(h, pos, 0, FILE_BEGIN);
        DWORD n = 0;
        ReadFile(h, data, size, &n, 0);
    };

    const int kRuns = 40;
    for (int run = 0; run < kRuns; run++)
    {
        // The seed depends on the run number alone, so the number printed with a failure is enough
        // to repeat the same mutations.
        std::mt19937 rng(1000 + run);
        // Every fourth run hits the boot sector; the others hit records of the MFT.
        bool inBoot = run % 4 == 0;
        int count = 1 + (int)(rng() % (inBoot ? 8 : 64));
        std::vector<std::pair<int64_t, uint8_t>> saved;
        for (int i = 0; i < count; i++)
        {
            int64_t at = inBoot ? (int64_t)(rng() % 512) : mft + (int64_t)(rng() % mftSpan);
            uint8_t old = 0, value = (uint8_t)rng();
            readAt(at, &old, 1);
            // The old byte is saved before the write. An offset drawn twice is saved twice, the
            // second time with the value the first write left there.
            saved.push_back(std::make_pair(at, old));
            writeAt(at, &value, 1);
        }
        FlushFileBuffers(h);
        DWORD start = GetTickCount();
        {
            // With parentheses in place of the braces this line would declare a function named t.
            // The enclosing block destroys the volume before the time is taken and before the
            // bytes are restored.
            NtfsTestVolume t{ std::wstring(file) };
            ASSERT_TRUE(t.Open()) << "run " << run;
            t.Load();
            // The scan's path over the same records, and reads of what was found.
            for (int64_t at = mft; at < mft + 64 * 1024; at += 10 * 1024)
                t.Fs->ParseAtOffset(at);
            std::map<std::wstring, const CFoundItem*> items = t.ByPath();
            int reads = 0;
            for (auto& it : items)
            {
                // Folders do not count towards the limit. The counter is tested before it is
                // raised, so 41 files (counts 0 to 40) are read.
                if (it.second->IsFolder() || reads++ > 40)
                    continue;
                CFoundItemReader reader;
                reader.Attach(&t.Volume, it.second);
                std::vector<char> chunk(64 * 1024);
                // The return values are ignored, because a failed read is a fair outcome on
                // damaged runs. The second, small read continues from wherever the first one left
                // the reader.
                reader.Read(&chunk[0], (int)chunk.size());
                reader.Read(&chunk[0], 100);
            }
        }
        DWORD elapsed = GetTickCount() - start;
        EXPECT_LT(elapsed, 30000u) << "run " << run << " took " << elapsed << " ms";
        // Restores in reverse order because of repeated offsets. If A became B and then C, the
        // saved values are A and B; writing B and then A ends at A, while going forwards would
        // leave B in the image for the next runs.
        for (size_t i = saved.size(); i-- > 0;)
            writeAt(saved[i].first, &saved[i].second, 1);
    }
    CloseHandle(h);
    DeleteFileW(file);
}

TEST(CFileSystem_NTFSImages, TheAnalysisDriverWalksAnNtfsImage)
{
    std::wstring path = FixturePath(L"ntfs_images/ntfs_c4096.img");
    REQUIRE_FIXTURE(path);
    CVolume volume;
    volume.Kind = VOL_IMAGE;
    volume.DriveType = 7;
    wcsncpy(volume.DevicePath, path.c_str(), VOL_PATH_LENGTH - 1);
    ASSERT_TRUE(volume.OpenDrive() != 0);
    volume.FoundItems->SetSink(IgnoreChange, 0);
    volume.Analyse_Boot();
    ASSERT_EQ(7u, volume.FileSystem->Type);
    // The running flag belongs to the host object shared by the tests, so its value is kept and
    // put back after the analysis.
    LONG running = g_pTestHost ? g_pTestHost->ScanRunning : 0;
    volume.AnalyseFileSystem();
    if (g_pTestHost)
        g_pTestHost->ScanRunning = running;
    // The reader took the base object's place and stays for the scan's stand-alone records.
    EXPECT_TRUE(dynamic_cast<CFileSystem_NTFS*>(volume.FileSystem) != 0);
    // Record 5 of an NTFS MFT is the root directory, and the store's root has to carry that
    // number.
    EXPECT_EQ(5, volume.FoundItems->Root->Id);
    EXPECT_GT(volume.FilesFound, 150);
    EXPECT_GT(volume.FoldersFound, 8);
    bool found = false;
    for (int i = 0; i < volume.FoundItems->Items.GetCount(); i++)
    {
        CFoundItem* item = volume.FoundItems->Items.GetAt(i);
        // List slots can be null and items can lack a name, so both are tested before wcscmp. The
        // volume's own entry is passed over.
        if (item && !(item->Flags & FIF_VOLUME) && item->Name && wcscmp(item->Name, L"small.txt") == 0)
        {
            found = true;
            EXPECT_EQ(L"\\", volume.FoundItems->GetFolderPath(item));
            CFoundItemReader reader;
            reader.Attach(&volume, item);
            char text[64] = { 0 };
            // The text is 22 bytes with its line feed. The buffer was zeroed, so the bytes read
            // are terminated for the string comparison.
            EXPECT_EQ(22, reader.Read(text, 22));
            EXPECT_STREQ("hello, resident world\n", text);
        }
    }
    EXPECT_TRUE(found);
    volume.Close();
}

TEST(CFileSystem_NTFSImages, AnUnreadableSectorCostsOnlyTheRecordOrTheBytesItHolds)
{
    std::wstring base = FixturePath(L"ntfs_images/ntfs_c4096");
    ASSERT_TRUE(FileExists(base + L".img") && FileExists(base + L".fls")) << "fixture missing";
    std::vector<FlsEntry> fls = ReadFls(base + L".fls");

    // The clean walk, and the reads it takes.
    int64_t recordOffset = -1;
    // No sector is set to fail in this block, so FaultyReads serves as a counter here. The total
    // is the yardstick for the extra reads that one bad sector may cost below.
    LONG cleanReads = 0;
    {
        FaultyReads counting;
        NtfsTestVolume clean(base + L".img");
        ASSERT_TRUE(clean.Open());
        clean.Load();
        cleanReads = counting.Reads;
        recordOffset = clean.Fs->RecordOffset(120);
    }
    ASSERT_GE(recordOffset, 0);
    // A set, because a record with several names appears in the listing once per name, and all of
    // them are lost together with the record.
    std::set<std::wstring> inRecord;
    for (const FlsEntry& e : fls)
        if (e.inode == 120)
            inRecord.insert(e.path);
    ASSERT_FALSE(inRecord.empty());

    {
        SCOPED_TRACE("a record of the MFT");
        FaultyReads faults;
        faults.Fail(recordOffset / 512);
        NtfsTestVolume t(base + L".img");
        ASSERT_TRUE(t.Open());
        t.Load();
        // Its neighbours (119 and 121 among them) and everything else are found; it is not.
        CompareWithFls(t, fls, inRecord, "one bad record");
        std::map<std::wstring, const CFoundItem*> byPath = t.ByPath();
        for (const std::wstring& path : inRecord)
            EXPECT_EQ(0u, byPath.count(path)) << Narrow(path);
        // Found by splitting the failed read, not by reading every record of it again alone.
        EXPECT_LE(faults.Reads, cleanReads + 64);
    }

    {
        SCOPED_TRACE("a sector of a file's data");
        // The walk runs before any fault is set, so the bad sector affects just the reading of the
        // file's data.
        NtfsTestVolume t(base + L".img");
        ASSERT_TRUE(t.Open());
        t.Load();
        std::map<std::wstring, const CFoundItem*> byPath = t.ByPath();
        ASSERT_TRUE(byPath.count(L"one_meg.bin"));
        const CFoundItem* item = byPath[L"one_meg.bin"];
        std::string expected = ReadWholeFile(base + L".contents\\69-128-2");
        ASSERT_EQ(1048577u, expected.size());

        // Where byte 300,000 of the file lies on the volume, through its record's runs.
        std::vector<uint8_t> bytes(t.Fs->RecordSize);
        ASSERT_TRUE(t.Fs->ReadRecord(69, &bytes[0]));
        CMftRecord record(t.Fs, t.Fs->RecordSize);
        ASSERT_TRUE(record.Load(&bytes[0], t.Fs->RecordSize));
        // Rounds down to a sector start: 300000 / 512 is 585, and 585 * 512 = 299520. With
        // 4096-byte clusters that is cluster 73 of the file, 512 bytes in, so the bad sector is
        // the second one of the cluster MapVcn returns.
        const int64_t inFile = 300000 / 512 * 512;
        int64_t lcn = 0, left = 0;
        bool sparse = false;
        ASSERT_TRUE(record.MapVcn(inFile / t.Fs->ClusterSize, lcn, left, sparse));
        int64_t badSector = (lcn * t.Fs->ClusterSize + inFile % t.Fs->ClusterSize) / 512;

        FaultyReads faults;
        faults.Fail(badSector);
        CFoundItemReader reader;
        reader.Attach(&t.Volume, item);
        std::string got;
        CUnreadableSectors unreadable;
        std::vector<char> chunk(256 * 1024);
        while ((int64_t)got.size() < item->Size)
        {
            int n = reader.Read(&chunk[0], (int)chunk.size(), &unreadable);
            // Full chunks are expected throughout, over the bad sector and at the end too. Four
            // chunks of 262144 bytes cover 1048576 of the 1048577 bytes, and the fifth is whole
            // although one byte of it belongs to the file; the resize after the loop drops the
            // rest.
            ASSERT_EQ((int)chunk.size(), n);
            got.append(&chunk[0], (size_t)n);
        }
        got.resize(expected.size());
        std::string want = expected;
        // The bad sector's place must hold zeros, with every byte around it intact and in
        // position.
        memset(&want[(size_t)inFile], 0, 512);
        EXPECT_TRUE(want == got) << "every byte but the bad sector's";
        EXPECT_EQ(1, unreadable.SectorCount());
        EXPECT_TRUE(unreadable.Overlaps(badSector, 1));
    }
}

namespace
{

// Runs the analysis on a thread of its own, so that the test can stop it while it is inside a
// read. The volume is borrowed and has to outlive the thread.
DWORD WINAPI AnalyseOnThread(LPVOID parameter)
{
    static_cast<CVolume*>(parameter)->AnalyseFileSystem();
    return 0;
}

} // namespace

// A stop of the analysis inside a stretch of the MFT whose every read takes its time to fail ends the walk at once:
// the read in hand when it came, and no read after it. Each piece of the walk's reads would otherwise spend its whole
// budget on the scratch first, and a Stop would wait for minutes on a dying disk.
TEST(CFileSystem_NTFSImages, AStopInsideAScratchOfSlowReadsEndsTheWalkAtOnce)
{
    std::wstring path = FixturePath(L"ntfs_images/ntfs_c4096.img");
    REQUIRE_FIXTURE(path);
    int64_t scratchStart = -1, scratchSectors = 0;
    {
        NtfsTestVolume clean(path);
        ASSERT_TRUE(clean.Open());
        clean.Load();
        // The failing stretch starts at record 64, so at least 17 records lie in it and the walk
        // cannot pass it after a read or two.
        ASSERT_GT(clean.Fs->RecordCount, 80);
        scratchStart = clean.Fs->RecordOffset(64) / 512;
        scratchSectors = (clean.Fs->RecordCount - 64) * clean.Fs->RecordSize / 512;
    }
    ASSERT_GT(scratchStart, 0);
    ScopedRetries retries(0);
    FaultyReads faults;
    faults.BadError = ERROR_NOT_READY;
    faults.FailMs = 30;
    faults.Fail(scratchStart, scratchSectors);

    CVolume volume;
    volume.Kind = VOL_IMAGE;
    volume.DriveType = 7;
    wcsncpy(volume.DevicePath, path.c_str(), VOL_PATH_LENGTH - 1);
    ASSERT_TRUE(volume.OpenDrive() != 0);
    volume.FoundItems->SetSink(IgnoreChange, 0);
    volume.Analyse_Boot();
    LONG running = g_pTestHost->ScanRunning;
    HANDLE thread = CreateThread(0, 0, AnalyseOnThread, &volume, 0, 0);
    ASSERT_TRUE(thread != 0);
    // Waits up to 30 seconds (3000 times 10 ms) for three failed reads, which shows that the walk
    // is inside the stretch when the stop comes.
    for (int i = 0; i < 3000 && faults.Faulted < 3; i++)
        Sleep(10);
    // An EXPECT and not an ASSERT: returning here would destroy the volume and the fault object
    // while the thread still uses them.
    EXPECT_GE(faults.Faulted, 3);
    SetHostScanRunning(0);
    // Taken after the stop is set. A read already under way may still be counted after this, which
    // is the one read the check below allows.
    LONG atStop = faults.Reads;
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 120000)) << "the walk went on reading";
    // The wait above reports a walk that goes on for more than two minutes; this one holds the
    // test until the thread has really ended, because the thread works on local objects.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_LE(faults.Reads - atStop, 1);
    g_pTestHost->ScanRunning = running;
    volume.Close();
}
