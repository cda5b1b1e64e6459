// Tests of the FAT reader's parsing layer: boot layout, FAT entries, chains, directory entries and names.
#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "TestHost.h"
#include "engine/fs/CFileSystem_FAT.h"
#include "engine/found/CFilesFilter.h"
#include "found/FoundItemsTestUtil.h"

namespace
{

// The tests fill this by position, so the order of the fields matters. Sector counts are in the
// boot sector's own sector size, not in 512-byte units. Small and Large are two places for the
// total sector count, and the tests set one of them and leave the other 0.
struct BootFields
{
    uint16_t BytesPerSector;
    uint8_t SectorsPerCluster;
    uint16_t Reserved;
    uint8_t Fats;
    uint16_t RootEntries;
    uint16_t Small;
    uint32_t Large;
    uint16_t SectorsPerFat16;
    uint32_t SectorsPerFat32;
    uint32_t RootCluster;
};

std::vector<uint8_t> MakeBoot(const BootFields& f)
{
    std::vector<uint8_t> b(512, 0);
    // Values are written byte by byte, low byte first, because the boot sector is little-endian
    // and several fields start at odd offsets: 512 becomes 00 02 at offsets 11 and 12.
    b[11] = (uint8_t)f.BytesPerSector;
    b[12] = (uint8_t)(f.BytesPerSector >> 8);
    b[13] = f.SectorsPerCluster;
    b[14] = (uint8_t)f.Reserved;
    b[15] = (uint8_t)(f.Reserved >> 8);
    b[16] = f.Fats;
    b[17] = (uint8_t)f.RootEntries;
    b[18] = (uint8_t)(f.RootEntries >> 8);
    b[19] = (uint8_t)f.Small;
    b[20] = (uint8_t)(f.Small >> 8);
    b[22] = (uint8_t)f.SectorsPerFat16;
    b[23] = (uint8_t)(f.SectorsPerFat16 >> 8);
    for (int i = 0; i < 4; i++)
    {
        b[32 + i] = (uint8_t)(f.Large >> (8 * i));
        b[36 + i] = (uint8_t)(f.SectorsPerFat32 >> (8 * i));
        b[44 + i] = (uint8_t)(f.RootCluster >> (8 * i));
    }
    // The signature 55 AA ends the sector. The tests that expect a refusal keep it too, so the
    // refusal comes from the field they spoil.
    b[510] = 0x55;
    b[511] = 0xAA;
    return b;
}

// A 32-byte short entry: name is 11 bytes, blank padded.
std::vector<uint8_t> ShortEntry(const char* name11, uint8_t attr, uint32_t cluster, uint32_t size, uint8_t caseFlags = 0)
{
    std::vector<uint8_t> e(32, 0);
    // Exactly 11 bytes are copied without a terminator, so name11 must hold at least 11; a shorter
    // literal would be read past its end.
    memcpy(&e[0], name11, 11);
    e[11] = attr;
    e[12] = caseFlags;
    // The cluster number is split: its high half goes to offset 20 and its low half to offset 26.
    // Cluster 0x12345 is stored as 01 00 and 45 23.
    e[20] = (uint8_t)(cluster >> 16);
    e[21] = (uint8_t)(cluster >> 24);
    e[26] = (uint8_t)cluster;
    e[27] = (uint8_t)(cluster >> 8);
    for (int i = 0; i < 4; i++)
        e[28 + i] = (uint8_t)(size >> (8 * i));
    // 2021-06-15 12:34:56 written, created and accessed.
    uint16_t date = (uint16_t)(((2021 - 1980) << 9) | (6 << 5) | 15);
    // DOS times keep seconds in steps of two, so 56 is stored as 28. The year in the date counts
    // from 1980, which makes 2021 the value 41.
    uint16_t time = (uint16_t)((12 << 11) | (34 << 5) | (56 / 2));
    e[14] = (uint8_t)time; e[15] = (uint8_t)(time >> 8);
    e[16] = (uint8_t)date; e[17] = (uint8_t)(date >> 8);
    e[18] = (uint8_t)date; e[19] = (uint8_t)(date >> 8);
    e[22] = (uint8_t)time; e[23] = (uint8_t)(time >> 8);
    e[24] = (uint8_t)date; e[25] = (uint8_t)(date >> 8);
    return e;
}

// The long-name pieces for name, in disk order (last piece first), for a short entry with checksum.
std::vector<uint8_t> LongPieces(const std::wstring& name, uint8_t checksum)
{
    // Thirteen UTF-16 units fit in one piece. The gaps in the offsets step around the attribute at
    // 11, the checksum at 13 and the cluster field at 26.
    static const int offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    // The division rounds up: 13 characters need one piece, 14 need two, and an empty name gives
    // none.
    size_t pieces = (name.size() + 12) / 13;
    std::vector<uint8_t> out;
    for (size_t k = pieces; k >= 1; k--)
    {
        std::vector<uint8_t> p(32, 0);
        // The highest number carries the 0x40 mark and comes first on disk, so a two-piece name
        // starts with bytes 0x42 and 0x01.
        p[0] = (uint8_t)(k | (k == pieces ? 0x40 : 0));
        p[11] = 0x0F;
        p[13] = checksum;
        for (int c = 0; c < 13; c++)
        {
            size_t at = (k - 1) * 13 + c;
            // A name that does not fill its last piece gets one zero and then 0xFFFF as padding.
            // With 18 characters the second piece holds 5 characters, the zero and 7 padding
            // units; with 13 or 26 there is neither.
            uint16_t ch = at < name.size() ? (uint16_t)name[at] : (at == name.size() ? 0 : 0xFFFF);
            p[offsets[c]] = (uint8_t)ch;
            p[offsets[c] + 1] = (uint8_t)(ch >> 8);
        }
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

void Append(std::vector<uint8_t>& dir, const std::vector<uint8_t>& part)
{
    dir.insert(dir.end(), part.begin(), part.end());
}

std::wstring ShortNameOf(const std::vector<uint8_t>& e)
{
    wchar_t out[32];
    CFatDirectory::ShortName(&e[0], out, 32);
    return out;
}

std::wstring LongNameAt(const std::vector<uint8_t>& dir, size_t index)
{
    wchar_t out[FAT_NAME_BUFFER_LENGTH];
    // The index is that of the short entry; its long-name pieces lie before it. The buffer is not
    // cleared here, so LongName has to terminate it even when it finds no name, which the tests
    // then see as an empty string.
    CFatDirectory::LongName(&dir[0], dir.size() / 32, index, out, FAT_NAME_BUFFER_LENGTH);
    return out;
}

} // namespace

// --- boot layout --------------------------------------------------------------------------------

TEST(CFatLayoutTest, Fat16With512ByteSectors)
{
    // 32 MiB, 4 KiB clusters, 512 root entries, 2 FATs of 32 sectors.
    BootFields f = {512, 8, 4, 2, 512, 0, 65536, 32, 0, 0};
    std::vector<uint8_t> boot = MakeBoot(f);
    CFatLayout l;
    // The root follows both FAT copies at 4 + 2 x 32 = 68. Its 512 entries of 32 bytes take 32
    // sectors, so the data begins at 100, and (65,536 - 100) / 8 leaves 8,179 whole clusters.
    ASSERT_TRUE(l.Parse(&boot[0], boot.size(), 16, 0));
    EXPECT_EQ(4, l.FatStart);
    EXPECT_EQ(32, l.FatSectors);
    EXPECT_EQ(68, l.RootDirStart);
    EXPECT_EQ(32, l.RootDirSectors);
    EXPECT_EQ(100, l.DataStart);
    EXPECT_EQ(4096u, l.ClusterSize);
    EXPECT_EQ((65536u - 100) / 8, l.ClusterCount);
    // Cluster numbers start at 2, so the last valid number is one more than the count. The same
    // offset gives cluster 7 a place five clusters into the data area.
    EXPECT_EQ(l.ClusterCount + 1, l.MaxCluster);
    EXPECT_EQ(100 * 512 + 5 * 4096, l.ClusterOffset(7));
    // An empty file's cluster 0 lies two clusters before the data area.
    EXPECT_EQ(100 * 512 - 2 * 4096, l.ClusterOffset(0));
}

TEST(CFatLayoutTest, SectorCountsScaleWith4096ByteSectors)
{
    // 4,096-byte sectors: every boot-sector count is eight 512-byte sectors.
    BootFields f = {4096, 1, 1, 2, 512, 8192, 0, 4, 0, 0};
    std::vector<uint8_t> boot = MakeBoot(f);
    CFatLayout l;
    // All positions come out in 512-byte units. The FATs start at 1 x 8 and take 2 x 4 x 8 = 64,
    // which puts the root at 72 and the data at 72 + 32 = 104. Large is 0, so the total comes from
    // Small: 8,192 x 8 = 65,536.
    ASSERT_TRUE(l.Parse(&boot[0], boot.size(), 16, 0));
    EXPECT_EQ(8, l.FatStart);
    EXPECT_EQ(32, l.FatSectors);
    EXPECT_EQ(8 + 64, l.RootDirStart);
    EXPECT_EQ(32, l.RootDirSectors);          // 512 x 32 bytes = four 4 KiB sectors
    EXPECT_EQ(104, l.DataStart);
    EXPECT_EQ(8, l.ClusterSectors);
    EXPECT_EQ(65536, l.TotalSectors);
    EXPECT_EQ(104 * 512, l.ClusterOffset(2));
}

TEST(CFatLayoutTest, RootDirectoryTakesWholeSectors)
{
    // 17 entries are 544 bytes: the root fills two sectors, and the data area starts after both.
    BootFields f = {512, 1, 1, 1, 17, 4000, 0, 12, 0, 0};
    std::vector<uint8_t> boot = MakeBoot(f);
    CFatLayout l;
    ASSERT_TRUE(l.Parse(&boot[0], boot.size(), 12, 0));
    EXPECT_EQ(2, l.RootDirSectors);
    // Rounding the root down to one sector would place every cluster one sector too early, with
    // cluster 2 starting inside the root directory.
    EXPECT_EQ(1 + 12 + 2, l.DataStart);
}

TEST(CFatLayoutTest, Fat32RootClusterAndCaps)
{
    BootFields f = {512, 1, 32, 2, 0, 0, 98304, 0, 760, 0xF0000002u};
    std::vector<uint8_t> boot = MakeBoot(f);
    CFatLayout l;
    ASSERT_TRUE(l.Parse(&boot[0], boot.size(), 32, 0));
    EXPECT_EQ(2u, l.RootCluster);            // the top four bits are reserved
    // FAT32 has no fixed root area, so its zero root entries add nothing between the two FATs and
    // the data area.
    EXPECT_EQ(32 + 2 * 760, l.DataStart);
    // The kept FAT covers the clusters that exist, not the whole copy.
    EXPECT_LE(l.FatBytes, (uint64_t)(l.MaxCluster + 1) * 4 + 511);
    // There are 98,304 - 1,552 = 96,752 clusters, so the entries up to number 96,753 need 387,016
    // bytes of the 389,120 in one copy. The two bounds allow for rounding up to a whole 512-byte
    // sector.
    EXPECT_GE(l.FatBytes, (uint64_t)(l.MaxCluster + 1) * 4);
}

TEST(CFatLayoutTest, ClustersBoundedByFatEntries)
{
    // The sector count claims far more clusters than the FAT has entries for.
    BootFields f = {512, 1, 1, 1, 16, 0, 4000000, 1, 0, 0};
    std::vector<uint8_t> boot = MakeBoot(f);
    CFatLayout l;
    ASSERT_TRUE(l.Parse(&boot[0], boot.size(), 16, 0));
    EXPECT_EQ(255u, l.MaxCluster);           // 512 bytes of 16-bit entries: 0..255
}

TEST(CFatLayoutTest, RefusesImpossibleLayouts)
{
    // Each row spoils a plausible layout in one respect, so a refusal points to it. The FAT32 row
    // leaves 20 in the 16-bit FAT size, which must not stand in for the zero 32-bit one. In the
    // last row the data would start at 1 + 2 x 20 + 32 = 73, beyond its 60 sectors.
    struct Case
    {
        const char* what;
        BootFields f;
        int bits;
    } cases[] = {
        {"cluster size 0", {512, 0, 1, 2, 512, 20000, 0, 20, 0, 0}, 16},
        {"cluster of 3 sectors", {512, 3, 1, 2, 512, 20000, 0, 20, 0, 0}, 16},
        {"no bytes per sector", {0, 4, 1, 2, 512, 20000, 0, 20, 0, 0}, 16},
        {"768-byte sectors", {768, 4, 1, 2, 512, 20000, 0, 20, 0, 0}, 16},
        {"8 KiB sectors", {8192, 4, 1, 2, 512, 20000, 0, 20, 0, 0}, 16},
        {"no reserved sector", {512, 4, 0, 2, 512, 20000, 0, 20, 0, 0}, 16},
        {"no FAT", {512, 4, 1, 0, 512, 20000, 0, 20, 0, 0}, 16},
        {"FAT of 0 sectors", {512, 4, 1, 2, 512, 20000, 0, 0, 0, 0}, 16},
        {"FAT32 FAT of 0 sectors", {512, 4, 32, 2, 0, 0, 200000, 20, 0, 2}, 32},
        {"data area past the end", {512, 4, 1, 2, 512, 60, 0, 20, 0, 0}, 16},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> boot = MakeBoot(c.f);
        CFatLayout l;
        EXPECT_FALSE(l.Parse(&boot[0], boot.size(), c.bits, 0)) << c.what;
        // A refusal has to set Error as well as return false.
        EXPECT_TRUE(l.Error != 0) << c.what;
    }
    CFatLayout l;
    // All the fields that MakeBoot fills below offset 48 would fit in 100 bytes, but a partial
    // boot sector is refused all the same.
    std::vector<uint8_t> shortBoot(100, 0);
    EXPECT_FALSE(l.Parse(&shortBoot[0], shortBoot.size(), 16, 0));
}

TEST(CFatLayoutTest, FatWidthByTypeCode)
{
    // A result of 0 means the code maps to no FAT width. Codes 12 and 14 are pinned to 0 just like
    // 7, so a caller cannot count on getting a width for them.
    struct { uint32_t code; int bits; } cases[] = {{1, 12}, {17, 12}, {4, 16}, {6, 16}, {11, 32}, {12, 0}, {14, 0}, {7, 0}, {0, 0}};
    for (auto& c : cases)
        EXPECT_EQ(c.bits, CFatLayout::FatBitsForType(c.code)) << c.code;
}

// --- FAT entries and chains ---------------------------------------------------------------------

TEST(CFatTableTest, EntriesOfEachWidth)
{
    // FAT12: clusters 2 and 3 share bytes 3..5: 0x345 and 0xABC packed as 45 C3 AB.
    uint8_t fat12[8] = {0xF8, 0xFF, 0xFF, 0x45, 0xC3, 0xAB, 0, 0};
    CFatTable t;
    t.Attach(fat12, sizeof(fat12), 12);
    uint32_t v;
    // Entry n starts at byte n x 3 / 2. For cluster 2, bytes 3 and 4 read as 0xC345 and the low 12
    // bits give 0x345. For cluster 3, bytes 4 and 5 read as 0xABC3 and the high 12 bits give
    // 0xABC.
    ASSERT_TRUE(t.Get(2, &v));
    EXPECT_EQ(0x345u, v);
    ASSERT_TRUE(t.Get(3, &v));
    EXPECT_EQ(0xABCu, v);
    EXPECT_FALSE(t.Get(5, &v));              // would read bytes 7 and 8
    EXPECT_TRUE(t.IsEndMark(0xFF8));
    EXPECT_TRUE(t.IsBadMark(0xFF7));

    uint8_t fat16[8] = {0xF8, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0xFF, 0xFF};
    // Attaching again replaces both the table and its width, so one object can serve all three.
    // Eight bytes hold 16-bit entries 0 to 3, which is why 4 is refused below.
    t.Attach(fat16, sizeof(fat16), 16);
    ASSERT_TRUE(t.Get(2, &v));
    EXPECT_EQ(0x1234u, v);
    EXPECT_TRUE(t.Get(3, &v) && t.IsEndMark(v));
    EXPECT_FALSE(t.Get(4, &v));

    uint8_t fat32[16] = {0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x00, 0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0x0F};
    t.Attach(fat32, sizeof(fat32), 32);
    // The stored value is 0xF0000005; only its low 28 bits form the cluster number.
    ASSERT_TRUE(t.Get(2, &v));
    EXPECT_EQ(5u, v);                        // the reserved top bits are dropped
    ASSERT_TRUE(t.Get(0xF0000003u, &v));     // and ignored in the cluster number too
    EXPECT_TRUE(t.IsEndMark(v));
    EXPECT_FALSE(t.Get(4, &v));
}

namespace
{
// The position in the list is the cluster number. The first two entries are reserved, so the third
// value belongs to cluster 2.
std::vector<uint8_t> Fat16Of(const std::vector<uint16_t>& entries)
{
    std::vector<uint8_t> b;
    for (uint16_t e : entries)
    {
        b.push_back((uint8_t)e);
        b.push_back((uint8_t)(e >> 8));
    }
    return b;
}
}

TEST(CFatTableTest, ChainsEndAtMarksAndLoopsAreCut)
{
    // FAT_CORRUPT still hands back the clusters reached before the fault, so a damaged chain stays
    // usable up to there. Cluster 900 exceeds the maximum of 4 and is not added. Cluster 9 is
    // within the maximum of 20 and is added, but the four-entry table has no entry for it, so the
    // chain ends after it.
    struct Case
    {
        const char* what;
        std::vector<uint16_t> fat;
        uint32_t first;
        uint32_t maxCluster;
        size_t maxLength;
        int result;
        std::vector<uint32_t> chain;
    } cases[] = {
        {"straight", {0xFFF8, 0xFFFF, 3, 4, 0xFFFF, 0}, 2, 5, 100, FAT_OK, {2, 3, 4}},
        {"loop back to the start", {0xFFF8, 0xFFFF, 3, 4, 2, 0}, 2, 5, 100, FAT_CORRUPT, {2, 3, 4}},
        {"loop onto itself", {0xFFF8, 0xFFFF, 2}, 2, 2, 100, FAT_CORRUPT, {2}},
        {"free entry (deleted folder)", {0xFFF8, 0xFFFF, 0, 0}, 2, 3, 100, FAT_CORRUPT, {2}},
        {"past the last cluster", {0xFFF8, 0xFFFF, 3, 900, 0}, 2, 4, 100, FAT_CORRUPT, {2, 3}},
        {"reserved cluster 1", {0xFFF8, 0xFFFF, 1}, 2, 4, 100, FAT_CORRUPT, {2}},
        {"bad cluster", {0xFFF8, 0xFFFF, 0xFFF7}, 2, 4, 100, FAT_CORRUPT, {2}},
        {"length bound", {0xFFF8, 0xFFFF, 3, 4, 5, 0xFFFF}, 2, 5, 2, FAT_CORRUPT, {2, 3}},
        {"entry beyond the table", {0xFFF8, 0xFFFF, 3, 9}, 2, 20, 100, FAT_CORRUPT, {2, 3, 9}},
        {"first cluster 0", {0xFFF8, 0xFFFF}, 0, 20, 100, FAT_CORRUPT, {}},
        {"first past the end", {0xFFF8, 0xFFFF}, 21, 20, 100, FAT_CORRUPT, {}},
    };
    for (Case& c : cases)
    {
        std::vector<uint8_t> bytes = Fat16Of(c.fat);
        CFatTable t;
        t.Attach(&bytes[0], bytes.size(), 16);
        std::vector<uint32_t> chain;
        // The chain is compared as well as the result, because several different faults share
        // FAT_CORRUPT. The null last argument means there is no scan flag to watch.
        EXPECT_EQ(c.result, t.FollowChain(c.first, c.maxCluster, c.maxLength, chain, 0)) << c.what;
        EXPECT_EQ(c.chain, chain) << c.what;
    }
}

TEST(CFatTableTest, ChainStopsWhenTheScanStops)
{
    std::vector<uint8_t> bytes = Fat16Of({0xFFF8, 0xFFFF, 3, 0xFFFF});
    CFatTable t;
    t.Attach(&bytes[0], bytes.size(), 16);
    // The flag is already 0 when the walk begins, so an intact chain ends as FAT_STOPPED, which
    // callers can tell apart from damage.
    volatile LONG running = 0;
    std::vector<uint32_t> chain;
    EXPECT_EQ(FAT_STOPPED, t.FollowChain(2, 3, 10, chain, &running));
}

TEST(CFatTableTest, WithoutATableAFolderIsItsFirstCluster)
{
    CFatTable t;
    t.Attach(0, 0, 32);
    std::vector<uint32_t> chain;
    // The result code is ignored on purpose; what matters is that a missing table still yields the
    // first cluster, so the start of a folder can be read.
    t.FollowChain(7, 100, 10, chain, 0);
    EXPECT_EQ(std::vector<uint32_t>({7}), chain);
}

TEST(CFatTableTest, LongLoopingFat12ChainEnds)
{
    // Every entry of a 4,000-cluster FAT12 points to the next; the last points back to 2.
    const uint32_t n = 4000;
    // Entry 4,001 occupies bytes 6,001 and 6,002. The 4,002 entries need 6,003 bytes, and two more
    // are spare.
    std::vector<uint8_t> fat((n + 2) * 3 / 2 + 2, 0);
    CFatTable t;
    // The table is attached before its entries are written below, so it has to read through the
    // caller's memory and not a copy. That also means the buffer must outlive t.
    t.Attach(&fat[0], fat.size(), 12);
    for (uint32_t c = 2; c <= n + 1; c++)
    {
        uint32_t next = c == n + 1 ? 2 : c + 1;
        size_t o = c * 3 / 2;
        // Neighbouring entries share a byte, so each branch masks in only its own half and keeps
        // the other. Cluster 2 pointing to 3 writes 03 at byte 3 and the low half of byte 4;
        // cluster 3 pointing to 4 then sets the high half of byte 4.
        if (c & 1)
        {
            fat[o] = (uint8_t)((fat[o] & 0x0F) | ((next & 0x0F) << 4));
            fat[o + 1] = (uint8_t)(next >> 4);
        }
        else
        {
            fat[o] = (uint8_t)next;
            fat[o + 1] = (uint8_t)((fat[o + 1] & 0xF0) | ((next >> 8) & 0x0F));
        }
    }
    std::vector<uint32_t> chain;
    // The length limit of 100,000 is far above the 4,000 clusters, so it is the return to cluster
    // 2 that ends the walk. Each cluster is listed once.
    EXPECT_EQ(FAT_CORRUPT, t.FollowChain(2, n + 1, 100000, chain, 0));
    EXPECT_EQ((size_t)n, chain.size());
}

// --- directory entries ----------------------------------------------------------------------------

TEST(CFatDirectoryTest, EntryValidity)
{
    // 0xFF in the first field means that byte 0 of the name stays as it is. The rows pin three
    // special first bytes: 0xE5 and 0x05 are valid, while 0x00 is not.
    struct Case
    {
        const char* what;
        const char* name;
        uint8_t attr;
        uint8_t first;      // replaces byte 0 when not 0xFF
        uint8_t tenths;
        bool valid;
    } cases[] = {
        {"plain file", "README  TXT", 0x20, 0xFF, 0, true},
        {"tilde alias", "LONGFI~1TXT", 0x20, 0xFF, 0, true},
        {"lowercase letter", "ReADME  TXT", 0x20, 0xFF, 0, false},
        {"lowercase extension", "README  txt", 0x20, 0xFF, 0, false},
        {"question mark", "READ?E  TXT", 0x20, 0xFF, 0, false},
        {"plus sign", "A+B     TXT", 0x20, 0xFF, 0, false},
        {"deleted", "XEPORT  TXT", 0x20, 0xE5, 0, true},
        {"first byte 0x05", "XEPORT  TXT", 0x20, 0x05, 0, true},
        {"end marker", "XEPORT  TXT", 0x20, 0x00, 0, false},
        {"blank first", "XEPORT  TXT", 0x20, 0x20, 0, false},
        {"control byte", "RE\x01" "ORT  TXT", 0x20, 0xFF, 0, false},
        {"high bytes", "CAF\x82    JPG", 0x20, 0xFF, 0, true},
        {"hundredths 199", "README  TXT", 0x20, 0xFF, 199, true},
        {"hundredths 200", "README  TXT", 0x20, 0xFF, 200, false},
        {"attribute 0x40", "README  TXT", 0x60, 0xFF, 0, false},
        {"attribute 0x80", "README  TXT", 0xA0, 0xFF, 0, false},
        {"folder", "DOCS       ", 0x10, 0xFF, 0, true},
        {"dot", ".          ", 0x10, 0xFF, 0, true},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> e = ShortEntry(c.name, c.attr, 5, 10);
        // Byte 13 adds hundredths of a second to a creation time that has two-second steps, so 199
        // is its largest valid value.
        e[13] = c.tenths;
        if (c.first != 0xFF)
            e[0] = c.first;
        EXPECT_EQ(c.valid, CFatDirectory::IsValidEntry(&e[0])) << c.what;
    }

    std::vector<uint8_t> piece = LongPieces(L"abc", 0x11);
    EXPECT_TRUE(CFatDirectory::IsValidEntry(&piece[0]));
    piece[26] = 1;                           // a long-name piece has no cluster
    EXPECT_FALSE(CFatDirectory::IsValidEntry(&piece[0]));
    // The cluster byte is put back before the attribute is spoiled, so each refusal has a single
    // cause.
    piece[26] = 0;
    piece[11] = 0x1F;                        // the long-name bits plus the folder bit
    EXPECT_FALSE(CFatDirectory::IsValidEntry(&piece[0]));
}

// The 11 name bytes of a short entry, from the parts in the system's OEM code page; false when
// the code page cannot hold them.
bool OemName11(const std::wstring& base, const std::wstring& extension, char* name11)
{
    // Blanks come first because the parts are copied without padding; what they do not cover stays
    // blank, as a short entry requires.
    memset(name11, ' ', 11);
    const std::wstring* parts[2] = {&base, &extension};
    const int room[2] = {8, 3};
    for (int p = 0; p < 2; p++)
    {
        char bytes[16];
        BOOL lossy = FALSE;
        // For an empty extension the call returns 0, which passes the checks below and leaves the
        // three blanks in place. The lossy flag reports a letter that the code page had to
        // replace.
        int n = WideCharToMultiByte(CP_OEMCP, 0, parts[p]->c_str(), (int)parts[p]->size(), bytes, 16, 0, &lossy);
        // The limit applies to bytes, not characters: in a double-byte code page a name of fewer
        // than eight letters can still be too long.
        if (lossy || n < 0 || n > room[p])
            return false;
        memcpy(name11 + (p ? 8 : 0), bytes, (size_t)n);
    }
    return true;
}

TEST(CFatDirectoryTest, CaseFlagsLowercaseEveryLetterOfThePartAsWindowsShowsIt)
{
    struct Case
    {
        const wchar_t* Base;
        const wchar_t* Extension;
        uint8_t Flags;          // 0x08 base, 0x10 extension
        const wchar_t* Shown;
    };
    // Some literals are split after an escape because the next letter would otherwise be read as
    // another hex digit, as the A after the C7 would.
    const Case cases[] = {
        {L"CAF\x00C9", L"PDF", 0x18, L"caf\x00E9.pdf"},           // CAFÉ.PDF -> café.pdf
        {L"CAF\x00C9", L"PDF", 0x00, L"CAF\x00C9.PDF"},
        {L"CAF\x00C9", L"PDF", 0x08, L"caf\x00E9.PDF"},
        {L"\x00C4PFEL", L"TXT", 0x08, L"\x00E4pfel.TXT"},         // ÄPFEL -> äpfel
        {L"NI\x00D1O", L"\x00C7" L"A", 0x10, L"NI\x00D1O.\x00E7" L"a"}, // NIÑO.ÇA -> NIÑO.ça
        {L"\x00C9T\x00C9", L"", 0x18, L"\x00E9t\x00E9"},            // ÉTÉ -> été
        {L"IMAGE", L"", 0x10, L"IMAGE"},
        {L"MY FILE", L"TX", 0x18, L"my file.tx"},
        {L"A~1", L"JPG", 0x18, L"a~1.jpg"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << (int)(&c - cases));
        char name11[11];
        // This needs a system OEM code page that holds the accented letters, such as 850. With any
        // other the test stops here and reports the page.
        ASSERT_TRUE(OemName11(c.Base, c.Extension, name11)) << "code page " << GetOEMCP();
        std::string bytes(name11, 11);
        std::vector<uint8_t> e = ShortEntry(bytes.c_str(), 0x20, 3, 1, c.Flags);
        EXPECT_TRUE(CFatDirectory::IsValidEntry(&e[0]));
        EXPECT_EQ(std::wstring(c.Shown), ShortNameOf(e)) << (int)c.Flags;
    }
    // A deleted entry keeps its mark in place of the first letter and lowercases the rest.
    char name11[11];
    ASSERT_TRUE(OemName11(L"XAF\x00C9", L"PDF", name11));
    // The X only reserves the place. The mark is written after the conversion because it is a raw
    // byte, not a letter to be converted.
    name11[0] = (char)0xE5;
    EXPECT_EQ(L"_af\x00E9.pdf", ShortNameOf(ShortEntry(std::string(name11, 11).c_str(), 0x20, 3, 1, 0x18)));
}

TEST(CFatDirectoryTest, ShortNames)
{
    std::vector<uint8_t> e = ShortEntry("\xE5" "REPORT TXT", 0x20, 3, 1);
    EXPECT_EQ(L"_REPORT.TXT", ShortNameOf(e));
    EXPECT_EQ(L"README", ShortNameOf(ShortEntry("README     ", 0x20, 3, 1)));
    EXPECT_EQ(L"readme.txt", ShortNameOf(ShortEntry("README  TXT", 0x20, 3, 1, 0x18)));
    EXPECT_EQ(L"readme.TXT", ShortNameOf(ShortEntry("README  TXT", 0x20, 3, 1, 0x08)));
    EXPECT_EQ(L"README.txt", ShortNameOf(ShortEntry("README  TXT", 0x20, 3, 1, 0x10)));
    EXPECT_EQ(L"A.B", ShortNameOf(ShortEntry("A       B  ", 0x20, 3, 1)));
    // Only blanks at the end of a part are padding. The one inside the name is kept, and the third
    // extension byte is dropped.
    EXPECT_EQ(L"MY FILE.TX", ShortNameOf(ShortEntry("MY FILE TX ", 0x20, 3, 1)));

    // 0x05 keeps a live name whose first character is 0xE5 in the OEM code page.
    std::vector<uint8_t> kanji = ShortEntry("\x05" "ABC    TXT", 0x20, 3, 1);
    char oem[1] = {(char)0xE5};
    wchar_t expected = 0;
    // The system supplies the expected character because 0xE5 stands for different letters in
    // different OEM code pages.
    MultiByteToWideChar(CP_OEMCP, 0, oem, 1, &expected, 1);
    std::wstring name = ShortNameOf(kanji);
    // The length is asserted first so that the index and the substring below are valid: one
    // converted character, then the seven of ABC.TXT.
    ASSERT_EQ(8u, name.size());
    EXPECT_EQ(expected, name[0]);
    EXPECT_EQ(L"ABC.TXT", name.substr(1));
}

TEST(CFatDirectoryTest, LongNamesNeedTheirChecksumAndEveryPiece)
{
    std::vector<uint8_t> sfn = ShortEntry("LONGFI~1TXT", 0x20, 9, 100);
    // The checksum is computed over the 11 name bytes of the short entry. Every long-name piece
    // repeats it, which is what ties the pieces to their entry.
    uint8_t sum = CFatDirectory::ShortNameChecksum(&sfn[0]);
    const std::wstring longName = L"Long File Name Example.txt";   // 26 characters: two full pieces

    // The two pieces take slots 0 and 1 and the short entry is appended behind them, so the lookup
    // asks for index 2.
    std::vector<uint8_t> dir = LongPieces(longName, sum);
    Append(dir, sfn);
    EXPECT_EQ(longName, LongNameAt(dir, 2));

    // Exactly 13 characters: one piece without terminator or padding.
    std::vector<uint8_t> one = LongPieces(L"Thirteen char", sum);
    Append(one, sfn);
    EXPECT_EQ(L"Thirteen char", LongNameAt(one, 1));

    // Pieces left from another entry (other checksum) do not name it.
    std::vector<uint8_t> stale = LongPieces(longName, (uint8_t)(sum + 1));
    // The cast lets a checksum of 255 wrap to 0, so the value differs from the right one in every
    // case.
    Append(stale, sfn);
    EXPECT_EQ(L"", LongNameAt(stale, 2));

    // The first piece (number 1) is missing: no long name.
    std::vector<uint8_t> gap = LongPieces(longName, sum);
    // Pieces lie in descending order, so bytes 32 to 63 are piece 1. Removing them moves the short
    // entry to index 1, directly behind piece 2.
    gap.erase(gap.begin() + 32, gap.begin() + 64);
    Append(gap, sfn);
    EXPECT_EQ(L"", LongNameAt(gap, 1));

    // The last piece (with 0x40) is missing: no long name either.
    std::vector<uint8_t> cut = LongPieces(longName, sum);
    // The first 32 bytes hold the piece numbered 0x42. Without it the name would lose its end and
    // nothing would mark how many pieces it had.
    cut.erase(cut.begin(), cut.begin() + 32);
    Append(cut, sfn);
    EXPECT_EQ(L"", LongNameAt(cut, 1));

    // At the start of the buffer there is nothing before the entry.
    EXPECT_EQ(L"", LongNameAt(sfn, 0));
}

TEST(CFatDirectoryTest, DeletedEntriesKeepTheirDeletedLongName)
{
    std::vector<uint8_t> sfn = ShortEntry("DELETE~1TXT", 0x20, 9, 100);
    // The checksum has to be taken before the loop below overwrites the first name byte, since
    // that byte is part of the sum.
    uint8_t sum = CFatDirectory::ShortNameChecksum(&sfn[0]);
    std::vector<uint8_t> dir = LongPieces(L"deleted long name.txt", sum);
    Append(dir, sfn);
    // The mark replaces the sequence number and the 0x40 bit in every piece. Order can then come
    // only from the position on disk, and the pieces can be matched with each other by their
    // checksums.
    for (size_t i = 0; i < dir.size(); i += 32)
        dir[i] = 0xE5;
    EXPECT_EQ(L"deleted long name.txt", LongNameAt(dir, 2));

    // Deleted pieces that disagree on the checksum belong to different entries.
    dir[13] = (uint8_t)(dir[13] + 1);
    EXPECT_EQ(L"", LongNameAt(dir, 2));
}

TEST(CFatDirectoryTest, DosTimesMatchTheSystemConversion)
{
    // A date packs year - 1980, month and day; a time packs hour, minute and half the seconds. The
    // rows include both ends of the range, 1980-01-01 00:00:00 and 2107-12-31 23:59:58, and a leap
    // day in a century year.
    struct Case
    {
        uint16_t date;
        uint16_t time;
    } cases[] = {
        {(uint16_t)((41 << 9) | (6 << 5) | 15), (uint16_t)((12 << 11) | (34 << 5) | 28)},
        {(uint16_t)((0 << 9) | (1 << 5) | 1), 0},
        {(uint16_t)((20 << 9) | (2 << 5) | 29), (uint16_t)((23 << 11) | (59 << 5) | 29)},   // 2000-02-29
        {(uint16_t)((127 << 9) | (12 << 5) | 31), (uint16_t)((23 << 11) | (59 << 5) | 29)},
    };
    for (const Case& c : cases)
    {
        FILETIME ours, system;
        ASSERT_TRUE(CFatDirectory::DosTimeToFileTime(c.date, c.time, 0, &ours)) << c.date;
        // The Windows conversion serves as the reference, so no FILETIME values have to be written
        // out here.
        ASSERT_TRUE(DosDateTimeToFileTime(c.date, c.time, &system)) << c.date;
        EXPECT_EQ(system.dwLowDateTime, ours.dwLowDateTime) << c.date;
        EXPECT_EQ(system.dwHighDateTime, ours.dwHighDateTime) << c.date;
    }

    FILETIME t, base;
    CFatDirectory::DosTimeToFileTime(cases[0].date, cases[0].time, 0, &base);
    // The stored seconds are even, so the hundredths may exceed 99 to reach an odd second: 56 s
    // plus 150 hundredths is 57.5 s. FILETIME counts 100 ns units, hence the 15,000,000 below.
    CFatDirectory::DosTimeToFileTime(cases[0].date, cases[0].time, 150, &t);
    uint64_t a = ((uint64_t)base.dwHighDateTime << 32) | base.dwLowDateTime;
    uint64_t b = ((uint64_t)t.dwHighDateTime << 32) | t.dwLowDateTime;
    EXPECT_EQ(15000000u, b - a);             // 150 hundredths = 1.5 s

    uint16_t bad[][2] = {
        {0, 0},                                                      // no date
        {(uint16_t)((41 << 9) | (13 << 5) | 1), 0},                  // month 13
        {(uint16_t)((21 << 9) | (2 << 5) | 29), 0},                  // 2001-02-29
        {(uint16_t)((41 << 9) | (4 << 5) | 31), 0},                  // 31 April
        {(uint16_t)((41 << 9) | (4 << 5) | 1), (uint16_t)(24 << 11)},  // hour 24
        {(uint16_t)((41 << 9) | (4 << 5) | 1), (uint16_t)(60 << 5)},   // minute 60
        {(uint16_t)((41 << 9) | (4 << 5) | 1), (uint16_t)30},          // second 60
    };
    for (auto& d : bad)
    {
        EXPECT_FALSE(CFatDirectory::DosTimeToFileTime(d[0], d[1], 0, &t)) << d[0] << " " << d[1];
        // t still holds the valid time converted above when the loop starts, so a zero shows that
        // a refused date clears the output and leaves no stale value.
        EXPECT_EQ(0u, t.dwLowDateTime | t.dwHighDateTime);
    }
}

TEST(CFatDirectoryTest, NamesFromDiskCannotLeaveTheirFolder)
{
    // A name that is just "." or ".." is replaced as a whole because it would refer to a folder.
    // Dots elsewhere stay, since they are harmless once the separators are underscores.
    struct { const wchar_t* in; const wchar_t* out; } cases[] = {
        {L"a/b", L"a_b"}, {L"..\\..\\x", L".._.._x"}, {L"..", L"__"}, {L".", L"_"}, {L"c:x", L"c_x"},
        {L"a\x01" L"b", L"a_b"}, {L"what?*", L"what__"}, {L"plain name.txt", L"plain name.txt"}, {L"...", L"..."},
    };
    for (auto& c : cases)
    {
        wchar_t buf[64];
        // MakeNameSafe edits its argument in place, so the literal is first copied to a writable
        // buffer. The length of the name does not change in any of the cases.
        wcscpy(buf, c.in);
        CFatDirectory::MakeNameSafe(buf);
        EXPECT_STREQ(c.out, buf) << c.in;
    }
}

// --- directory buffers --------------------------------------------------------------------------

namespace
{

// The name is kept as a string of its own because the item holds only a pointer to it.
struct Collected
{
    std::wstring Name;
    CFoundItem Item;
};

// A FAT16 reader over a made-up layout whose entries are collected instead of stored.
struct DirFixture
{
    CFileSystem_FAT Fs;
    std::vector<Collected> Items;

    LONG WasRunning;

    // The initializer saves the scan flag before the body sets it to 1. The destructor puts the
    // old value back, so one test's setting does not reach the next.
    DirFixture() : Fs(0), WasRunning(g_pTestHost->ScanRunning)
    {
        g_pTestHost->ScanRunning = 1;
        Fs.Type = 6;
        // Data starts at sector 1 + 2 x 40 + 32 = 113 and clusters are 2,048 bytes. (40,000 - 113)
        // / 4 gives 9,971 clusters, so the highest valid number is 9,972.
        BootFields f = {512, 4, 1, 2, 512, 40000, 0, 40, 0, 0};
        std::vector<uint8_t> boot = MakeBoot(f);
        Fs.SetLayout(&boot[0], boot.size(), 0);
        // The name is copied and the pointer in the copied item cleared, so nothing collected
        // refers to the reader's name after the hook returns. The hook captures this fixture's
        // address, so a fixture must not be copied or moved.
        Fs.EntryHook = [this](CFoundItem* item) {
            Collected c;
            c.Name = item->Name ? item->Name : L"";
            c.Item = *item;
            c.Item.Name = 0;
            Items.push_back(c);
        };
    }
    ~DirFixture() { g_pTestHost->ScanRunning = WasRunning; }
};

} // namespace

TEST(CFileSystemFATDirTest, RecordsOfADirectoryBuffer)
{
    DirFixture fx;
    ASSERT_TRUE(fx.Fs.LayoutValid);
    std::vector<uint8_t> dir;
    Append(dir, ShortEntry(".          ", 0x10, 7, 0));
    Append(dir, ShortEntry("..         ", 0x10, 0, 0));
    Append(dir, ShortEntry("VANTRELL   ", 0x08, 0, 0));
    // The short entry is built before its long-name pieces because they need its checksum, and it
    // is appended after them because that is the order on disk.
    std::vector<uint8_t> sfn = ShortEntry("LONGFI~1TXT", 0x20, 9, 37000);
    Append(dir, LongPieces(L"Long File Name.txt", CFatDirectory::ShortNameChecksum(&sfn[0])));
    Append(dir, sfn);
    std::vector<uint8_t> deleted = ShortEntry("\xE5" "ELSHORTTXT", 0x20, 12, 3);
    Append(dir, deleted);
    Append(dir, ShortEntry("EMPTY   DAT", 0x20, 0, 0));
    Append(dir, ShortEntry("\x05" "ABC    TXT", 0x20, 30, 1));     // live: 0x05 stands for 0xE5
    Append(dir, ShortEntry("SUB        ", 0x10, 20, 0));
    Append(dir, ShortEntry("SUBAGAIN   ", 0x10, 20, 0));      // a second entry naming the same folder
    Append(dir, std::vector<uint8_t>(64, 0));                 // end of the folder
    Append(dir, ShortEntry("PASTEND BIN", 0x20, 0xFFF0, 5));  // a cluster the volume lacks
    Append(dir, ShortEntry("FARAWAY    ", 0x10, 0xFFF0, 0));

    int handed = fx.Fs.ParseDirectory(&dir[0], dir.size(), 7, false);
    // The dot entries, the volume label and the long-name pieces give no items of their own. The
    // zeroed slots are passed over and do not end the parse: the two entries behind them are among
    // the eight.
    ASSERT_EQ(8, handed);
    ASSERT_EQ(8u, fx.Items.size());

    const CFatLayout& l = fx.Fs.Layout;
    EXPECT_EQ(L"Long File Name.txt", fx.Items[0].Name);
    EXPECT_EQ(9, fx.Items[0].Item.Id);
    EXPECT_EQ(7, fx.Items[0].Item.ParentId);
    EXPECT_EQ(37000, fx.Items[0].Item.Size);
    EXPECT_EQ(l.ClusterOffset(9), fx.Items[0].Item.StartOffset);
    EXPECT_EQ(0x20, fx.Items[0].Item.Attributes);
    EXPECT_EQ(0, fx.Items[0].Item.Flags & (FIF_DELETED | FIF_FOLDER));
    EXPECT_NE(0u, fx.Items[0].Item.LastWriteTime.dwHighDateTime);

    EXPECT_EQ(L"_ELSHORT.TXT", fx.Items[1].Name);
    EXPECT_TRUE(fx.Items[1].Item.Flags & FIF_DELETED);

    // No first cluster: not the root's id 0 nor any cluster's, but an id of its own.
    EXPECT_EQ(L"EMPTY.DAT", fx.Items[2].Name);
    // No place was passed to ParseDirectory, so the first entry without a cluster takes the first
    // of the unplaced ids.
    EXPECT_EQ(ITEM_ID_EMPTY_ENTRY_UNPLACED, fx.Items[2].Item.Id);
    EXPECT_EQ(7, fx.Items[2].Item.ParentId);
    // Cluster 0 goes through the ordinary offset formula: 113 x 512 - 2 x 2,048 = 53,760.
    EXPECT_EQ(l.DataStart * 512 - 2 * (int64_t)l.ClusterSize, fx.Items[2].Item.StartOffset);

    EXPECT_EQ(0, fx.Items[3].Item.Flags & FIF_DELETED);
    EXPECT_EQ(30, fx.Items[3].Item.Id);

    EXPECT_EQ(L"SUB", fx.Items[4].Name);
    EXPECT_TRUE(fx.Items[4].Item.Flags & FIF_FOLDER);
    EXPECT_EQ(L"SUBAGAIN", fx.Items[5].Name);
    // Cluster 0xFFF0 is 65,520, well past the last valid number 9,972. Both entries are reported
    // all the same, so a damaged cluster number does not hide a name.
    EXPECT_EQ(L"PASTEND.BIN", fx.Items[6].Name);
    EXPECT_EQ(L"FARAWAY", fx.Items[7].Name);

    // The folder met twice is queued once; the one outside the volume is not queued.
    EXPECT_EQ(std::vector<uint32_t>({20}), fx.Fs.FolderQueue);
}

TEST(CFileSystemFATDirTest, RootEntriesOfFat16HaveParentZero)
{
    DirFixture fx;
    std::vector<uint8_t> dir = ShortEntry("README  TXT", 0x20, 0, 0);
    fx.Fs.ParseDirectory(&dir[0], dir.size(), 0, false);
    ASSERT_EQ(1u, fx.Items.size());
    // An empty file of the root stays in the root (not under a placeholder folder).
    EXPECT_EQ(0, fx.Items[0].Item.ParentId);
    EXPECT_GE(fx.Items[0].Item.Id, ITEM_ID_EMPTY_ENTRY_FIRST);
}

TEST(CFileSystemFATDirTest, EntriesWithoutAClusterGetIdsFromTheirPlace)
{
    DirFixture fx;
    std::vector<uint8_t> dir;
    Append(dir, ShortEntry("EMPTY1  DAT", 0x20, 0, 0));
    Append(dir, ShortEntry("\xE5" "MPTY2  DAT", 0x20, 0, 0));
    Append(dir, ShortEntry("DATA    BIN", 0x20, 9, 100));
    Append(dir, ShortEntry("NOCLUSTR   ", 0x10, 0, 0));   // a folder entry without a cluster
    const int64_t start = 3 * 4096;

    // In one run (a FAT12/FAT16 root, a cluster the scan found): the entry's byte offset / 32.
    CFatDirectoryPlace run = { start, 0 };
    fx.Fs.ParseDirectory(&dir[0], dir.size(), 7, false, &run);
    ASSERT_EQ(4u, fx.Items.size());
    // The byte offset 12,288 / 32 is 384, so the entries without a cluster get the base plus 384,
    // 385 and 387. DATA.BIN is known by its cluster 9, but its slot still counts.
    EXPECT_EQ(ITEM_ID_EMPTY_ENTRY_FIRST + start / 32, fx.Items[0].Item.Id);
    EXPECT_EQ(ITEM_ID_EMPTY_ENTRY_FIRST + start / 32 + 1, fx.Items[1].Item.Id);
    EXPECT_TRUE(fx.Items[1].Item.Flags & FIF_DELETED);
    EXPECT_EQ(9, fx.Items[2].Item.Id);
    EXPECT_EQ(ITEM_ID_EMPTY_ENTRY_FIRST + start / 32 + 3, fx.Items[3].Item.Id);
    EXPECT_TRUE(fx.Items[3].Item.Flags & FIF_FOLDER);
    EXPECT_TRUE(fx.Fs.FolderQueue.empty()) << "a folder without a cluster is not walked";

    // Along a chain: the entry's own cluster decides, so the second cluster's entries follow it.
    const CFatLayout& l = fx.Fs.Layout;
    // Each of the two clusters starts with one entry and is zero after it. The second entry is
    // therefore found only if the parser goes on past the empty slots of the first cluster.
    std::vector<uint8_t> two((size_t)l.ClusterSize * 2, 0);
    memcpy(&two[0], &dir[0], 32);
    memcpy(&two[(size_t)l.ClusterSize], &dir[32], 32);
    // The chain runs backwards on disk on purpose. Cluster 40 gives 135,680 / 32 = 4,240 and
    // cluster 12 gives 78,336 / 32 = 2,448, so counting on from the first cluster would give the
    // second entry a wrong id.
    std::vector<uint32_t> chain = { 40, 12 };
    // The chain is passed by address and must stay alive during the parse; the offset of -1 goes
    // with it in place of a single run.
    CFatDirectoryPlace chained = { -1, &chain };
    fx.Items.clear();
    fx.Fs.ParseDirectory(&two[0], two.size(), 7, false, &chained);
    ASSERT_EQ(2u, fx.Items.size());
    EXPECT_EQ(ITEM_ID_EMPTY_ENTRY_FIRST + l.ClusterOffset(40) / 32, fx.Items[0].Item.Id);
    EXPECT_EQ(ITEM_ID_EMPTY_ENTRY_FIRST + l.ClusterOffset(12) / 32, fx.Items[1].Item.Id);

    // Without a place each still gets an id of its own, above every placed one.
    fx.Items.clear();
    fx.Fs.ParseDirectory(&dir[0], dir.size(), 7, false);
    // Parsing the same buffer again has to continue the numbering. Three entries without a cluster
    // in each of two passes give the six distinct ids expected below.
    fx.Fs.ParseDirectory(&dir[0], dir.size(), 7, false);
    std::set<int64_t> ids;
    for (const Collected& c : fx.Items)
        if (c.Item.Id != 9)
        {
            EXPECT_GE(c.Item.Id, ITEM_ID_EMPTY_ENTRY_UNPLACED);
            ids.insert(c.Item.Id);
        }
    EXPECT_EQ(6u, ids.size());
}

TEST(CFileSystemFATDirTest, GarbageBuffersEndCleanly)
{
    DirFixture fx;
    // Fixed seeds: random bytes, and random bytes with a valid entry pattern sprinkled in.
    for (unsigned seed = 1; seed <= 40; seed++)
    {
        // Seeding with the loop counter makes a failing buffer repeatable.
        srand(seed);
        std::vector<uint8_t> dir(32 * 512);
        for (auto& b : dir)
            b = (uint8_t)rand();
        // About a third of the slots are made to look like long-name pieces, with attribute 0x0F
        // and a zero low cluster word. Random bytes alone would seldom get as far as the code that
        // joins pieces.
        for (size_t i = 0; i < dir.size(); i += 32)
            if (rand() % 3 == 0)
                dir[i + 11] = 0x0F, dir[i + 26] = 0, dir[i + 27] = 0;
        fx.Fs.ParseDirectory(&dir[0], dir.size(), 7, false);
        fx.Fs.ParseDirectory(&dir[0], dir.size() - 7, 7, false);   // a length that is no multiple of 32
    }
    for (const Collected& c : fx.Items)
    {
        // The limit is strict because the terminator needs a place in the buffer too.
        EXPECT_LT(c.Name.size(), (size_t)FAT_NAME_BUFFER_LENGTH);
        EXPECT_EQ(std::wstring::npos, c.Name.find_first_of(L"\\/:"));
    }
}

TEST(CFileSystemFATDirTest, TheFilterJudgesEmptyEntriesLikeAnyOtherItem)
{
    // Empty files used to share the id -1, and the filter shows every item with a negative id,
    // so "deleted only", the mask and the dates let every empty file through.
    DirFixture fx;
    std::vector<uint8_t> dir;
    Append(dir, ShortEntry("LIVE    TXT", 0x20, 0, 0));
    Append(dir, ShortEntry("\xE5" "ONE    TXT", 0x20, 0, 0));
    Append(dir, ShortEntry("PHOTO   JPG", 0x20, 0, 0));
    Append(dir, ShortEntry("\xE5" "ICTURE JPG", 0x20, 0, 0));
    CFatDirectoryPlace place = { 5 * 4096, 0 };
    fx.Fs.ParseDirectory(&dir[0], dir.size(), 7, false, &place);
    ASSERT_EQ(4u, fx.Items.size());
    // The hook cleared the name pointers, so they are set again to the collected strings. Items
    // must not grow after this, because moving its elements could leave the pointers and the
    // references below dangling.
    for (size_t i = 0; i < fx.Items.size(); i++)
        fx.Items[i].Item.Name = (wchar_t*)fx.Items[i].Name.c_str();
    CFoundItem& live = fx.Items[0].Item;
    CFoundItem& gone = fx.Items[1].Item;
    CFoundItem& photo = fx.Items[2].Item;
    CFoundItem& lostPhoto = fx.Items[3].Item;
    FakeFormats formats;
    formats.AddFormat(1001, 1, 1, L"IMG", L"jpg", 1);

    // ShortEntry stamps the same time on every entry, so this one value also fits the date rows
    // that test the other items.
    FILETIME written = live.CreationTime;
    int64_t created = (int64_t)(((uint64_t)written.dwHighDateTime << 32) | written.dwLowDateTime);
    ASSERT_GT(created, 0);
    // In rows without a date test the upper limit of -1 becomes all ones in both halves, the
    // largest 64-bit value. The limits in the date rows lie one or two 100 ns units from the
    // creation time, so they also check the precision of the comparison.
    struct Case
    {
        const char* what;
        uint32_t deletedOnly, maskEnabled, dateEnabled, typeMode;
        const wchar_t* mask;
        int64_t from, to;
        CFoundItem* item;
        int hidden;
    } cases[] = {
        { "defaults show a live empty file", 0, 0, 0, 0, L"*", 0, -1, &live, 0 },
        { "deleted only hides a live empty file", 1, 0, 0, 0, L"*", 0, -1, &live, 1 },
        { "deleted only shows a deleted empty file", 1, 0, 0, 0, L"*", 0, -1, &gone, 0 },
        { "deleted only hides a live empty photo", 1, 0, 0, 0, L"*", 0, -1, &photo, 1 },
        { "the mask hides an empty file of another name", 0, 1, 0, 0, L"*.JPG", 0, -1, &gone, 1 },
        { "the mask shows a matching empty file", 0, 1, 0, 0, L"*.JPG", 0, -1, &lostPhoto, 0 },
        { "dates before its creation hide it", 0, 0, 1, 0, L"*", created + 1, created + 2, &live, 1 },
        { "dates around its creation show it", 0, 0, 1, 0, L"*", created - 1, created + 1, &gone, 0 },
        { "known formats only hides an unknown empty file", 0, 0, 0, 1, L"*", 0, -1, &live, 1 },
        { "known formats only shows an empty photo", 0, 0, 0, 1, L"*", 0, -1, &photo, 0 },
        { "every test at once on a deleted empty photo", 1, 1, 1, 1, L"*.JPG", created - 1, created + 1, &lostPhoto, 0 },
    };
    for (const Case& c : cases)
    {
        // A fresh filter for each row keeps settings from carrying over. The items are shared,
        // though, and FakeFormats may store a matched format id in one of them.
        CFilesFilter filter;
        filter.ShowDeletedOnly = c.deletedOnly;
        filter.NameMaskEnabled = c.maskEnabled;
        filter.DateEnabled = c.dateEnabled;
        filter.TypeMode = c.typeMode;
        wcscpy(filter.NameMask, c.mask);
        // A FILETIME is two 32-bit halves. The shift is done on an unsigned value so that the -1
        // limit does not depend on how a negative number is shifted.
        filter.DateFrom.dwLowDateTime = (DWORD)c.from;
        filter.DateFrom.dwHighDateTime = (DWORD)((uint64_t)c.from >> 32);
        filter.DateTo.dwLowDateTime = (DWORD)c.to;
        filter.DateTo.dwHighDateTime = (DWORD)((uint64_t)c.to >> 32);
        EXPECT_EQ(c.hidden, filter.IsFilteredOut(c.item, &formats)) << c.what;
    }
}
