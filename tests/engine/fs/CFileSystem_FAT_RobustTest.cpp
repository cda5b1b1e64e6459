// Mutates the FAT fixture images (fixed seeds) and runs the full walk and scan parse on each: all must end cleanly.
#include <gtest/gtest.h>

#include <string.h>

#include "fs/CFileSystem_FAT_TestImage.h"

using namespace fat_test;

namespace
{

// Byte changes that can be undone, so one copy of an image serves every seed.
class CMutations
{
public:
    explicit CMutations(std::vector<uint8_t>& image) : m_image(image) {}
    ~CMutations() { Undo(); }

    void Set(uint64_t offset, uint8_t value)
    {
        if (offset >= m_image.size())
            return;
        m_saved.push_back(std::make_pair((size_t)offset, m_image[(size_t)offset]));
        m_image[(size_t)offset] = value;
    }
    void Undo()
    {
        for (size_t i = m_saved.size(); i-- > 0;)
            m_image[m_saved[i].first] = m_saved[i].second;
        m_saved.clear();
    }

private:
    std::vector<uint8_t>& m_image;
    std::vector<std::pair<size_t, uint8_t> > m_saved;
};

// Random bytes in a region, some of them at the fields a directory entry or a FAT entry holds.
void Scramble(CMutations& m, CFixedRandom& r, uint64_t start, uint64_t length, int count, bool entryFields)
{
    if (length == 0)
        return;
    static const int kFields[] = {0, 11, 12, 13, 20, 21, 26, 27, 28, 31};
    for (int i = 0; i < count; i++)
    {
        uint64_t at = start + r.Below((uint32_t)(length > 0xFFFFFFFFu ? 0xFFFFFFFFu : length));
        if (entryFields && (i & 1))
            at = (at & ~(uint64_t)31) + kFields[r.Below(10)];
        uint8_t value = (uint8_t)r.Next();
        // Values that matter most often: end marks, zero, attribute bits, the deleted mark.
        switch (r.Below(6))
        {
        case 0:
            value = 0xFF;
            break;
        case 1:
            value = 0;
            break;
        case 2:
            value = (uint8_t)(0x0F + (r.Below(2) << 4));
            break;
        case 3:
            value = 0xE5;
            break;
        default:
            break;
        }
        m.Set(at, value);
    }
}

struct CWalkJob
{
    CFatImage* Image;
    uint32_t OriginalType;
    std::vector<int64_t> ScanOffsets;
    int Handed;
};

DWORD WINAPI WalkThread(LPVOID parameter)
{
    CWalkJob* job = (CWalkJob*)parameter;
    job->Image->Volume->Analyse_Boot();
    // A scrambled type text would skip the walk; the walk of the original type is what is tested.
    if (job->Image->Volume->FileSystem->Type == 0)
        job->Image->Volume->FileSystem->Type = job->OriginalType;
    job->Handed = job->Image->Walk();
    for (int64_t offset : job->ScanOffsets)
        job->Image->Fs->ParseAtOffset(offset);
    return 0;
}

const DWORD kRunLimitMs = 60000;

} // namespace

TEST(CFileSystemFATRobustTest, MutatedImagesEndWithoutCrashOrHang)
{
    if (!FixturesAvailable() || !FileExists(FixturePath(L"fat_images/manifest.txt")))
        GTEST_FAIL() << "FAT fixtures missing (tests/fixtures/fat_images.sh)";

    CScanRunning running;
    const wchar_t* images[] = {L"fat12_512", L"fat12_4k", L"fat16_4k", L"fat16_s4096", L"fat32_512"};
    const uint32_t kSeedsPerImage = 40;
    BOOL(WINAPI * realRead)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED) = g_pfnVolumeReadFile;
    int runs = 0;
    int walked = 0;

    for (const wchar_t* name : images)
    {
        std::wstring path = FixturePath((std::wstring(L"fat_images/") + name + L".img").c_str());
        std::string bytes = ReadWholeFile(path);
        ASSERT_GT(bytes.size(), 1024u);
        std::vector<uint8_t> image(bytes.begin(), bytes.end());
        bytes.clear();
        uint32_t type = CFileSystem::DetectTypeOf(&image[0]);
        CFatLayout layout;
        ASSERT_TRUE(layout.Parse(&image[0], 512, CFatLayout::FatBitsForType(type), (int64_t)(image.size() / 512)));
        uint64_t fatStart = (uint64_t)layout.FatStart * 512, fatBytes = (uint64_t)layout.FatSectors * 512;
        // The folders were made first, so they lie in the first clusters of the data area.
        uint64_t dirStart = (uint64_t)layout.RootDirStart * 512;
        uint64_t dirBytes = (uint64_t)(layout.DataStart - layout.RootDirStart) * 512 + 64 * (uint64_t)layout.ClusterSize;

        for (uint32_t seed = 1; seed <= kSeedsPerImage; seed++)
        {
            SCOPED_TRACE(testing::Message() << "image " << std::string(name, name + wcslen(name)) << " seed " << seed);
            CFixedRandom r(seed);
            CMutations m(image);
            switch (seed % 4)
            {
            case 0:
                Scramble(m, r, 0, 90, 1 + r.Below(8), false);
                break;
            case 1:
                Scramble(m, r, fatStart, fatBytes, 16 + r.Below(64), false);
                break;
            case 2:
                Scramble(m, r, dirStart, dirBytes, 32 + r.Below(128), true);
                break;
            default:
                Scramble(m, r, 11, 40, 1 + r.Below(3), false);
                Scramble(m, r, fatStart, fatBytes, 16 + r.Below(32), false);
                Scramble(m, r, dirStart, dirBytes, 32 + r.Below(64), true);
                break;
            }

            CFatImage walk;
            ASSERT_TRUE(walk.Open(path));
            g_pMemoryImage = &image;
            g_pfnVolumeReadFile = ReadFromMemoryImage;

            CWalkJob job;
            job.Image = &walk;
            job.OriginalType = type;
            job.Handed = 0;
            job.ScanOffsets.push_back(0);
            job.ScanOffsets.push_back(dirStart);
            job.ScanOffsets.push_back((int64_t)layout.DataStart * 512);
            job.ScanOffsets.push_back((int64_t)r.Below((uint32_t)image.size()) & ~511LL);
            HANDLE thread = CreateThread(0, 0, WalkThread, &job, 0, 0);
            ASSERT_TRUE(thread != 0);
            DWORD waited = WaitForSingleObject(thread, kRunLimitMs);
            if (waited != WAIT_OBJECT_0)
            {
                // Stop it cooperatively before failing, so the volume is not freed under it.
                g_pTestHost->ScanRunning = 0;
                WaitForSingleObject(thread, INFINITE);
            }
            CloseHandle(thread);
            g_pfnVolumeReadFile = realRead;
            EXPECT_EQ(WAIT_OBJECT_0, waited) << "the walk did not end in time";

            for (CFoundItem* item : walk.Entries())
            {
                ASSERT_TRUE(item->Name != 0);
                EXPECT_TRUE(wcspbrk(item->Name, L"\\/:") == 0);
                EXPECT_GE(item->Size, 0);
            }
            EXPECT_LE(walk.Volume->FoundItems->GetCount(), 200000);
            runs++;
            if (job.Handed > 20)
                walked++;
        }
    }
    g_pMemoryImage = 0;
    EXPECT_EQ(200, runs);
    // Most mutations leave enough of the volume to walk: the runs exercise the walk, not only
    // the refusal of a broken boot sector.
    EXPECT_GE(walked, 120);
}
