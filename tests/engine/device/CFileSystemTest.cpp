// Tests of the file-system base: boot-sector type detection, type names and families.
#include <gtest/gtest.h>

#include <string.h>

#include "engine/device/CFileSystem.h"

namespace
{

// A Text of 0 marks an unused slot, which the detection loop skips, so a case with fewer than
// three texts ends in {0, 0} entries.
struct TypeText
{
    size_t Offset;
    const char* Text;  // 8 bytes written at Offset (fewer when the case drops the padding)
};

struct DetectCase
{
    const char* What;
    TypeText Texts[3];
    // Code 0 means that no known type text was found.
    uint32_t Expected;
};

// The mixed cases pin the precedence: offset 54 beats 82, and 82 beats 3. The near misses pin an
// exact match of all eight bytes, blanks and letter case included.
const DetectCase kDetectCases[] = {
    {"empty sector", {{0, 0}, {0, 0}, {0, 0}}, 0},
    {"FAT12", {{54, "FAT12   "}, {0, 0}, {0, 0}}, 1},
    {"FAT16", {{54, "FAT16   "}, {0, 0}, {0, 0}}, 4},
    {"FAT32", {{82, "FAT32   "}, {0, 0}, {0, 0}}, 11},
    {"NTFS", {{3, "NTFS    "}, {0, 0}, {0, 0}}, 7},
    {"FAT32 text wins over NTFS", {{82, "FAT32   "}, {3, "NTFS    "}, {0, 0}}, 11},
    {"FAT12 wins over everything", {{82, "FAT32   "}, {3, "NTFS    "}, {54, "FAT12   "}}, 1},
    {"FAT16 wins over FAT32 and NTFS", {{54, "FAT16   "}, {82, "FAT32   "}, {3, "NTFS    "}}, 4},
    {"FAT16 without its blanks", {{54, "FAT16\0\0\0"}, {0, 0}, {0, 0}}, 0},
    {"FAT16 padded with NULs is not FAT16", {{54, "FAT16 \0\0"}, {0, 0}, {0, 0}}, 0},
    {"NTFS with three blanks only", {{3, "NTFS   \0"}, {0, 0}, {0, 0}}, 0},
    {"FAT32 text at the FAT16 offset", {{54, "FAT32   "}, {0, 0}, {0, 0}}, 0},
    {"FAT12 text at the FAT32 offset", {{82, "FAT12   "}, {0, 0}, {0, 0}}, 0},
    {"lower-case fat16", {{54, "fat16   "}, {0, 0}, {0, 0}}, 0},
};

} // namespace

TEST(CFileSystemTest, DetectTypeTable)
{
    for (const DetectCase& c : kDetectCases)
    {
        // Cleared for each case, so no text of an earlier case can be detected in a later one.
        uint8_t boot[1024];
        memset(boot, 0, sizeof(boot));
        // The copy takes 8 bytes whatever the text, so each literal must span that many. A bare
        // "FAT16" holds only 6 with its terminator, hence the NULs spelled out in the table.
        for (const TypeText& t : c.Texts)
            if (t.Text)
                memcpy(boot + t.Offset, t.Text, 8);
        CFileSystem fs;
        EXPECT_EQ(c.Expected, fs.DetectType(boot)) << c.What;
        EXPECT_EQ(c.Expected, CFileSystem::DetectTypeOf(boot)) << c.What;
        EXPECT_EQ(0u, fs.Type) << "detection must not store the type: " << c.What;
    }
    // A null sector must give 0 instead of being read.
    EXPECT_EQ(0u, CFileSystem::DetectTypeOf(0));
}

TEST(CFileSystemTest, NamesAndFamiliesOfEveryCode)
{
    struct Row
    {
        uint32_t Code;
        const wchar_t* Name;
        int Family;
    };
    // Name and family are separate answers: 14 has no name yet is family 0, while 128 is named
    // NTFS yet is family 2.
    const Row rows[] = {
        {0, L"Unknown", 2},  {1, L"FAT12", 0},    {2, L"Unknown", 2},  {4, L"FAT16", 0},
        {5, L"Unknown", 2},  {6, L"FAT16", 0},    {7, L"NTFS", 1},     {11, L"FAT32", 0},
        {12, L"FAT32", 0},   {14, L"Unknown", 0}, {17, L"Unknown", 0}, {20, L"Unknown", 0},
        {22, L"Unknown", 0}, {27, L"Unknown", 0}, {28, L"Unknown", 0}, {30, L"Unknown", 0},
        {128, L"NTFS", 2},   {0x83, L"Unknown", 2}, {255, L"Unknown", 2}, {0xFFFFFFFF, L"Unknown", 2},
    };
    for (const Row& r : rows)
    {
        CFileSystem fs;
        // 99 is no code in the table, so any store by SetTypeName would show.
        fs.Type = 99;
        EXPECT_STREQ(r.Name, fs.SetTypeName(r.Code)) << r.Code;
        EXPECT_STREQ(r.Name, fs.Name) << r.Code;
        EXPECT_EQ(99u, fs.Type) << "SetTypeName must leave the type: " << r.Code;
        EXPECT_EQ(r.Family, CFileSystem::FamilyOf(r.Code)) << r.Code;
        // Code 2 makes GetFamily answer for the stored type, here still 99, so the row's family
        // would not apply.
        if (r.Code != 2)
        {
            EXPECT_EQ(r.Family, fs.GetFamily(r.Code)) << r.Code;
            EXPECT_EQ(r.Code, fs.Type) << "GetFamily stores any code but 2: " << r.Code;
        }
    }
}

TEST(CFileSystemTest, GetFamilyWithTwoAsksAboutTheStoredType)
{
    CFileSystem fs;
    EXPECT_EQ(1, fs.GetFamily(7));
    EXPECT_EQ(7u, fs.Type);
    // FamilyOf(2) is 2, so the answer 1 can only come from the 7 stored by the call before.
    EXPECT_EQ(1, fs.GetFamily(2));
    EXPECT_EQ(7u, fs.Type);
    // Changing the field directly shows that the family is worked out from the current type, not
    // remembered from the last call.
    fs.Type = 11;
    EXPECT_EQ(0, fs.GetFamily(2));
    EXPECT_EQ(11u, fs.Type);
}

TEST(CFileSystemTest, BaseObjectStartsUnknownAndDoesNothing)
{
    CFileSystem fs;
    EXPECT_STREQ(L"Unknown", fs.Name);
    EXPECT_EQ(0u, fs.Type);
    EXPECT_EQ(0u, fs.FileSystemFlags);
    EXPECT_EQ(0, fs.Load());
    fs.ParseAtOffset(12345);
    char buffer[16];
    EXPECT_EQ(E_FAIL, fs.FileRead(0, buffer, 0, sizeof(buffer)));
}

TEST(CFileSystemTest, TakeOverCopiesTypeNameAndFlags)
{
    CFileSystem oldFs;
    oldFs.Type = 7;
    // Differs from the "NTFS" that SetTypeName gives for code 7, so a match proves the text was
    // copied, not rebuilt from the type.
    wcscpy(oldFs.Name, L"NTFS-from-system");
    oldFs.FileSystemFlags = 0x1234;
    CFileSystem newFs;
    newFs.TakeOver(&oldFs);
    EXPECT_EQ(7u, newFs.Type);
    EXPECT_STREQ(L"NTFS-from-system", newFs.Name);
    EXPECT_EQ(0x1234u, newFs.FileSystemFlags);
    // A null source must leave the type taken over before in place.
    newFs.TakeOver(0);
    EXPECT_EQ(7u, newFs.Type);
}
