// Hand-built NTFS records and small in-memory NTFS volumes for the reader's tests.
#pragma once

#include <stdint.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ntfs_test
{

inline void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}

inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = (uint8_t)(v >> (8 * i));
}

inline void Put64(std::vector<uint8_t>& b, size_t at, uint64_t v)
{
    for (int i = 0; i < 8; i++)
        b[at + i] = (uint8_t)(v >> (8 * i));
}

// One MFT record put together attribute by attribute, then protected with fix-ups as on disk.
class RecordBuilder
{
public:
    explicit RecordBuilder(uint32_t size = 1024, uint32_t number = 0, uint16_t flags = 1)
        : Bytes(size, 0), m_pos(0)
    {
        memcpy(&Bytes[0], "FILE", 4);
        uint32_t blocks = size / 512;
        Put16(Bytes, 4, 0x30);             // update-sequence array
        Put16(Bytes, 6, blocks + 1);
        Put16(Bytes, 0x10, 1);             // sequence number
        Put16(Bytes, 0x12, 1);             // hard links
        m_pos = (0x30 + 2 * (blocks + 1) + 7) & ~7u;
        Put16(Bytes, 0x14, m_pos);
        Put16(Bytes, 0x16, flags);
        Put32(Bytes, 0x1C, size);
        Put32(Bytes, 0x2C, number);
    }

    // A resident attribute with a value (and an optional attribute name).
    RecordBuilder& Resident(uint32_t type, const std::vector<uint8_t>& value, const std::wstring& name = L"")
    {
        uint32_t nameBytes = (uint32_t)name.size() * 2;
        uint32_t valueOffset = (24 + nameBytes + 7) & ~7u;
        uint32_t length = (valueOffset + (uint32_t)value.size() + 7) & ~7u;
        if (!Fits(length))
            return *this;
        size_t a = m_pos;
        Put32(Bytes, a, type);
        Put32(Bytes, a + 4, length);
        Bytes[a + 8] = 0;
        Bytes[a + 9] = (uint8_t)name.size();
        Put16(Bytes, a + 10, 24);
        Put32(Bytes, a + 16, (uint32_t)value.size());
        Put16(Bytes, a + 20, valueOffset);
        for (size_t i = 0; i < name.size(); i++)
            Put16(Bytes, a + 24 + 2 * i, name[i]);
        if (!value.empty())
            memcpy(&Bytes[a + valueOffset], &value[0], value.size());
        m_pos += length;
        return *this;
    }

    // A non-resident attribute with a raw run list.
    RecordBuilder& NonResident(uint32_t type, const std::vector<uint8_t>& runs, int64_t realSize,
                               int64_t lowestVcn = 0, const std::wstring& name = L"", int64_t initSize = -1)
    {
        uint32_t nameBytes = (uint32_t)name.size() * 2;
        uint32_t runsOffset = (64 + nameBytes + 7) & ~7u;
        uint32_t length = (runsOffset + (uint32_t)runs.size() + 1 + 7) & ~7u;
        if (!Fits(length))
            return *this;
        size_t a = m_pos;
        Put32(Bytes, a, type);
        Put32(Bytes, a + 4, length);
        Bytes[a + 8] = 1;
        Bytes[a + 9] = (uint8_t)name.size();
        Put16(Bytes, a + 10, 64);
        Put64(Bytes, a + 16, (uint64_t)lowestVcn);
        Put16(Bytes, a + 32, runsOffset);
        int64_t allocated = realSize > INT64_MAX - 4095 ? realSize : ((realSize + 4095) & ~4095LL);
        Put64(Bytes, a + 40, (uint64_t)allocated);
        Put64(Bytes, a + 48, (uint64_t)realSize);
        Put64(Bytes, a + 56, (uint64_t)(initSize < 0 ? realSize : initSize));
        for (size_t i = 0; i < name.size(); i++)
            Put16(Bytes, a + 64 + 2 * i, name[i]);
        if (!runs.empty())
            memcpy(&Bytes[a + runsOffset], &runs[0], runs.size());
        m_pos += length;
        return *this;
    }

    RecordBuilder& StandardInformation(uint64_t created, uint64_t modified, uint64_t accessed)
    {
        std::vector<uint8_t> v(48, 0);
        Put64(v, 0, created);
        Put64(v, 8, modified);
        Put64(v, 16, modified);
        Put64(v, 24, accessed);
        return Resident(0x10, v);
    }

    RecordBuilder& FileName(uint64_t parent, const std::wstring& name, uint8_t nameSpace, int64_t size = 0)
    {
        std::vector<uint8_t> v(0x42 + name.size() * 2, 0);
        Put64(v, 0, parent | (1ULL << 48));
        Put64(v, 0x28, (uint64_t)size);
        Put64(v, 0x30, (uint64_t)size);
        v[0x40] = (uint8_t)name.size();
        v[0x41] = nameSpace;
        for (size_t i = 0; i < name.size(); i++)
            Put16(v, 0x42 + 2 * i, name[i]);
        return Resident(0x30, v);
    }

    // Ends the attribute list, sets the used size and moves each block's last word into the
    // update-sequence array, writing the sequence number in its place.
    std::vector<uint8_t> Finish(uint16_t sequence = 0x0007)
    {
        Put32(Bytes, m_pos, 0xFFFFFFFF);
        Put32(Bytes, 0x18, (uint32_t)m_pos + 8);
        uint32_t blocks = (uint32_t)Bytes.size() / 512;
        Put16(Bytes, 0x30, sequence);
        for (uint32_t i = 1; i <= blocks; i++)
        {
            size_t end = i * 512 - 2;
            Bytes[0x30 + 2 * i] = Bytes[end];
            Bytes[0x30 + 2 * i + 1] = Bytes[end + 1];
            Put16(Bytes, end, sequence);
        }
        return Bytes;
    }

    std::vector<uint8_t> Bytes;

private:
    // An attribute plus the end marker must fit: a test that asks for more is wrong, not the reader.
    bool Fits(uint32_t length)
    {
        if (m_pos + length + 8 <= Bytes.size())
            return true;
        ADD_FAILURE() << "attribute of " << length << " bytes does not fit the test record";
        return false;
    }

    size_t m_pos;
};

// Run-list bytes of one run: length and signed cluster delta (delta 0 with sparse = true gives a
// run without an offset).
inline void AppendRun(std::vector<uint8_t>& list, int64_t length, int64_t delta, bool sparse = false)
{
    uint8_t lengthBytes[8], offsetBytes[8];
    int nl = 0, no = 0;
    uint64_t l = (uint64_t)length;
    do
    {
        lengthBytes[nl++] = (uint8_t)l;
        l >>= 8;
    } while (l && nl < 8);
    if (lengthBytes[nl - 1] & 0x80)
        lengthBytes[nl++] = 0;
    if (!sparse)
    {
        int64_t d = delta;
        for (;;)
        {
            offsetBytes[no++] = (uint8_t)d;
            int64_t rest = d >> 8;
            bool signBit = (offsetBytes[no - 1] & 0x80) != 0;
            if ((rest == 0 && !signBit) || (rest == -1 && signBit) || no == 8)
                break;
            d = rest;
        }
    }
    list.push_back((uint8_t)(nl | (no << 4)));
    for (int i = 0; i < nl; i++)
        list.push_back(lengthBytes[i]);
    for (int i = 0; i < no; i++)
        list.push_back(offsetBytes[i]);
}

// One entry of an attribute list: the attribute's type, its first cluster within the value, and the record
// (sequence number 1) that holds that part of it.
inline void AppendListEntry(std::vector<uint8_t>& list, uint32_t type, uint64_t vcn, uint64_t record)
{
    std::vector<uint8_t> e(32, 0);
    Put32(e, 0, type);
    Put16(e, 4, 32);
    e[7] = 26;
    Put64(e, 8, vcn);
    Put64(e, 16, record | (1ULL << 48));
    list.insert(list.end(), e.begin(), e.end());
}

// A small NTFS volume in memory: boot sector, MFT (16 clusters of 4 KiB at cluster 4), mirror at
// cluster 2, and the root folder. Records are put with SetRecord; file data with SetCluster.
class VolumeBuilder
{
public:
    static const uint32_t kCluster = 4096;
    static const int64_t kMftLcn = 4;
    static const int64_t kMirrLcn = 2;
    static const int64_t kMftClusters = 16;
    static const uint32_t kRecord = 1024;

    explicit VolumeBuilder(int64_t clusters = 512, uint32_t recordSize = kRecord)
        : Image((size_t)(clusters * kCluster), 0), Record(recordSize), m_clusters(clusters)
    {
        memcpy(&Image[3], "NTFS    ", 8);
        Put16(Image, 0x0B, 512);
        Image[0x0D] = 8;
        Put64(Image, 0x28, (uint64_t)(clusters * 8 - 1));
        Put64(Image, 0x30, kMftLcn);
        Put64(Image, 0x38, kMirrLcn);
        Image[0x40] = recordSize == 2048 ? 0xF5 : recordSize == 4096 ? 0xF4 : recordSize == 512 ? 0xF7 : 0xF6;
        Put64(Image, 0x48, 0x1122334455667788ULL);
        Image[510] = 0x55;
        Image[511] = 0xAA;
        std::vector<uint8_t> runs;
        AppendRun(runs, kMftClusters, kMftLcn);
        RecordBuilder mft(Record, 0, 1);
        mft.StandardInformation(1, 2, 3).FileName(5, L"$MFT", 3)
            .NonResident(0x80, runs, kMftClusters * kCluster);
        SetRecord(0, mft.Finish());
        RecordBuilder root(Record, 5, 3);
        root.StandardInformation(1, 2, 3).FileName(5, L".", 3);
        SetRecord(5, root.Finish());
    }

    void SetRecord(int64_t number, const std::vector<uint8_t>& bytes)
    {
        size_t at = (size_t)(kMftLcn * kCluster + number * Record);
        memcpy(&Image[at], &bytes[0], Record);
        if (number < 4)
            memcpy(&Image[(size_t)(kMirrLcn * kCluster + number * Record)], &bytes[0], Record);
    }

    void SetCluster(int64_t lcn, uint8_t fill)
    {
        memset(&Image[(size_t)(lcn * kCluster)], fill, kCluster);
    }

    size_t MftOffset() const { return (size_t)(kMftLcn * kCluster); }
    size_t MirrOffset() const { return (size_t)(kMirrLcn * kCluster); }

    std::vector<uint8_t> Image;
    uint32_t Record;   // bytes per MFT record

private:
    int64_t m_clusters;
};

} // namespace ntfs_test
