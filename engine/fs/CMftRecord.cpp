// One NTFS MFT record: fix-ups, attribute walk, run lists, names, times and reading the data value.
#include "engine/fs/CMftRecord.h"

#include <string.h>

#include <algorithm>

#include "engine/base/ByteReader.h"
#include "engine/fs/CFileSystem_NTFS.h"
#include "engine/found/CFoundItem.h"

// Record header fields.
#define MFT_OFS_USA_OFFSET 0x04
#define MFT_OFS_USA_COUNT 0x06
#define MFT_OFS_FIRST_ATTRIBUTE 0x14
#define MFT_OFS_FLAGS 0x16
#define MFT_OFS_USED_SIZE 0x18
#define MFT_OFS_BASE_REFERENCE 0x20
#define MFT_OFS_NUMBER 0x2C
// The smallest header that still holds the fields above.
#define MFT_HEADER_MIN 0x30

#define ATTR_RESIDENT_HEADER 24
#define ATTR_NONRESIDENT_HEADER 64

// File-name value fields.
#define FN_OFS_REAL_SIZE 0x30
#define FN_OFS_NAME_LENGTH 0x40
#define FN_OFS_NAMESPACE 0x41
#define FN_OFS_NAME 0x42

// Record numbers and parent references keep 48 bits; the upper 16 are the sequence number.
#define MFT_REFERENCE_MASK 0x0000FFFFFFFFFFFFULL

// An attribute list longer than this is not read (a real one holds a few hundred entries).
#define ATTRIBUTE_LIST_MAX (256 * 1024)
// Extension records loaded for one base record at most.
#define EXTENSIONS_MAX 256

CMftRecord::CMftRecord(CFileSystem_NTFS* owner, uint32_t recordSize)
    : Owner(owner), DataSize(0), InitializedSize(0), NonResident(0), ResidentOffset(0),
      DataAttributeCount(0), HasData(false), HasAttributeList(false), RecordFlags(0), Number(-1),
      BaseReference(0), Valid(false), AttributesEnd(0)
{
    if (!IsValidRecordSize(recordSize))
        recordSize = 1024;
    Buffer.assign(recordSize, 0);
}

CMftRecord::~CMftRecord()
{
    ReleaseExtensions();
}

void CMftRecord::ReleaseExtensions()
{
    for (std::map<int64_t, CMftRecord*>::iterator it = Extensions.begin(); it != Extensions.end(); ++it)
        delete it->second;
    Extensions.clear();
}

bool CMftRecord::IsValidRecordSize(int64_t size)
{
    return size == 512 || size == 1024 || size == 2048 || size == 4096;
}

bool CMftRecord::HasMagic(const uint8_t* p, size_t size)
{
    return p && size >= 4 && p[0] == 'F' && p[1] == 'I' && p[2] == 'L' && p[3] == 'E';
}

bool CMftRecord::ApplyFixups(uint8_t* record, uint32_t size)
{
    if (!record || size < MFT_FIXUP_STRIDE || size % MFT_FIXUP_STRIDE != 0)
        return false;
    uint32_t usaOffset = Get16(record + MFT_OFS_USA_OFFSET);
    uint32_t usaCount = Get16(record + MFT_OFS_USA_COUNT);
    uint32_t blocks = size / MFT_FIXUP_STRIDE;
    // The array must lie after the header words it is described by and inside the record;
    // a count below blocks + 1 cannot restore every block's last word.
    if (usaOffset < 8 || usaCount < 2)
        return false;
    if ((uint64_t)usaOffset + 2ULL * usaCount > size)
        return false;
    if (usaCount - 1 < blocks)
        return false;
    // Entries are copied first: a crafted array may overlap the words it restores.
    uint16_t entries[MFT_RECORD_SIZE_MAX / MFT_FIXUP_STRIDE + 1];
    uint32_t used = blocks > MFT_RECORD_SIZE_MAX / MFT_FIXUP_STRIDE ? MFT_RECORD_SIZE_MAX / MFT_FIXUP_STRIDE : blocks;
    for (uint32_t i = 0; i <= used; i++)
        entries[i] = Get16(record + usaOffset + 2 * i);
    for (uint32_t i = 1; i <= used; i++)
    {
        uint8_t* word = record + i * MFT_FIXUP_STRIDE - 2;
        word[0] = (uint8_t)(entries[i] & 0xFF);
        word[1] = (uint8_t)(entries[i] >> 8);
    }
    return true;
}

bool CMftRecord::DecodeRuns(const uint8_t* p, size_t length, int64_t startVcn, int64_t clusterLimit,
                            std::vector<DataRun>& runs)
{
    if (!p)
        return false;
    size_t pos = 0;
    int64_t vcn = startVcn < 0 ? 0 : startVcn;
    int64_t lcn = 0;
    // Each entry takes at least two bytes, so the loop ends within length / 2 rounds.
    while (pos < length)
    {
        uint8_t header = p[pos];
        if (header == 0)
            return true;
        size_t lengthBytes = header & 0x0F;
        size_t offsetBytes = header >> 4;
        // A field wider than 8 bytes cannot be a 64-bit number: the list is garbage from here.
        if (lengthBytes == 0 || lengthBytes > 8 || offsetBytes > 8)
            return false;
        if (pos + 1 + lengthBytes + offsetBytes > length)
            return false;
        if (runs.size() >= MFT_MAX_RUNS)
            return false;
        const uint8_t* q = p + pos + 1;
        uint64_t rawLength = 0;
        for (size_t i = 0; i < lengthBytes; i++)
            rawLength |= (uint64_t)q[i] << (8 * i);
        int64_t runLength = (int64_t)rawLength;
        if (runLength <= 0)
            return false;
        DataRun run;
        run.Sparse = offsetBytes == 0 ? 1 : 0;
        if (!run.Sparse)
        {
            uint64_t rawOffset = 0;
            for (size_t i = 0; i < offsetBytes; i++)
                rawOffset |= (uint64_t)q[lengthBytes + i] << (8 * i);
            // Sign-extend from the top bit of the last byte.
            if (offsetBytes < 8 && (q[lengthBytes + offsetBytes - 1] & 0x80))
                rawOffset |= ~0ULL << (8 * offsetBytes);
            int64_t delta = (int64_t)rawOffset;
            // Overflow-safe sum: a run before cluster 0 is garbage.
            if ((delta > 0 && lcn > INT64_MAX - delta) || lcn + delta < 0)
                return false;
            lcn += delta;
            // A run that leaves the volume belongs to some other structure.
            if (clusterLimit > 0 && (runLength > clusterLimit || lcn > clusterLimit - runLength))
                return false;
        }
        if (vcn > INT64_MAX - runLength)
            return false;
        run.Lcn = lcn;
        run.Length = runLength;
        run.StartVcn = vcn;
        run.LastVcn = vcn + runLength - 1;
        runs.push_back(run);
        vcn += runLength;
        pos += 1 + lengthBytes + offsetBytes;
    }
    // No terminator before the attribute's end: keep what was decoded.
    return true;
}

void CMftRecord::Clear()
{
    ReleaseExtensions();
    Runs.clear();
    DataSize = 0;
    InitializedSize = 0;
    NonResident = 0;
    ResidentOffset = 0;
    DataAttributeCount = 0;
    HasData = false;
    HasAttributeList = false;
    RecordFlags = 0;
    Number = -1;
    BaseReference = 0;
    Valid = false;
    AttributesEnd = 0;
}

bool CMftRecord::Load(const uint8_t* bytes, uint32_t size)
{
    size_t have = Buffer.size();
    if (!bytes)
        size = 0;
    size_t n = size < have ? size : have;
    if (n)
        memcpy(&Buffer[0], bytes, n);
    if (n < have)
        memset(&Buffer[n], 0, have - n);
    return Parse();
}

bool CMftRecord::Parse()
{
    Clear();
    uint32_t size = (uint32_t)Buffer.size();
    if (size < MFT_RECORD_SIZE_MIN || !HasMagic(&Buffer[0], size))
        return false;
    uint8_t* rec = &Buffer[0];
    if (!ApplyFixups(rec, size))
        return false;
    uint32_t firstAttribute = Get16(rec + MFT_OFS_FIRST_ATTRIBUTE);
    // The first attribute cannot sit inside the header nor leave no room for one header.
    if (firstAttribute < MFT_OFS_USED_SIZE + 8 || (uint64_t)firstAttribute + 8 > size)
        return false;
    uint32_t used = Get32(rec + MFT_OFS_USED_SIZE);
    AttributesEnd = (used > firstAttribute && used <= size) ? used : size;
    RecordFlags = Get16(rec + MFT_OFS_FLAGS);
    Number = Get32(rec + MFT_OFS_NUMBER);
    BaseReference = (int64_t)(Get64(rec + MFT_OFS_BASE_REFERENCE) & MFT_REFERENCE_MASK);
    Valid = true;

    int64_t clusterLimit = Owner ? Owner->ClusterLimit() : 0;
    uint32_t cursor = 0;
    MftAttribute attr;
    while (NextAttribute(cursor, attr))
    {
        if (attr.Type == NTFS_ATTR_ATTRIBUTE_LIST)
            HasAttributeList = true;
        if (attr.Type != NTFS_ATTR_DATA)
            continue;
        DataAttributeCount++;
        // Named data attributes are alternate streams; the file's content is the unnamed one.
        if (HasData || attr.NameLength != 0)
            continue;
        HasData = true;
        NonResident = attr.NonResident ? 1 : 0;
        if (attr.NonResident)
        {
            DataSize = attr.RealSize;
            InitializedSize = attr.InitializedSize;
            if (InitializedSize < 0 || InitializedSize > DataSize)
                InitializedSize = DataSize;
            DecodeRuns(&Buffer[attr.RunsOffset], attr.RunsLength, attr.LowestVcn, clusterLimit, Runs);
        }
        else
        {
            DataSize = attr.ValueLength;
            InitializedSize = DataSize;
            ResidentOffset = (int32_t)attr.ValueOffset;
        }
    }
    return true;
}

bool CMftRecord::NextAttribute(uint32_t& cursor, MftAttribute& attr) const
{
    if (!Valid)
        return false;
    const uint8_t* rec = &Buffer[0];
    uint64_t end = AttributesEnd;
    uint64_t pos = cursor == 0 ? Get16(rec + MFT_OFS_FIRST_ATTRIBUTE) : cursor;
    // Every header advances the cursor by at least ATTR_RESIDENT_HEADER bytes, so this loop
    // ends within end / 24 rounds.
    for (;;)
    {
        if (pos + 4 > end)
            return false;
        uint32_t type = Get32(rec + pos);
        if (type == NTFS_ATTR_END)
            return false;
        if (pos + ATTR_RESIDENT_HEADER > end)
            return false;
        uint32_t length = Get32(rec + pos + 4);
        if (length < ATTR_RESIDENT_HEADER || pos + length > end)
            return false;
        const uint8_t* a = rec + pos;
        memset(&attr, 0, sizeof(attr));
        attr.Offset = (uint32_t)pos;
        attr.Type = type;
        attr.Length = length;
        attr.NonResident = a[8] ? 1 : 0;
        attr.NameLength = a[9];
        uint32_t nameOffset = Get16(a + 10);
        pos += length;
        cursor = (uint32_t)pos;

        // Header fits; now the parts it points to. A part outside the attribute skips only it.
        if (attr.NameLength && (uint64_t)nameOffset + 2ULL * attr.NameLength > length)
            continue;
        attr.NameOffset = attr.Offset + nameOffset;
        if (!attr.NonResident)
        {
            uint32_t valueLength = Get32(a + 16);
            uint32_t valueOffset = Get16(a + 20);
            if ((uint64_t)valueOffset + valueLength > length)
                continue;
            attr.ValueOffset = attr.Offset + valueOffset;
            attr.ValueLength = valueLength;
            return true;
        }
        if (length < ATTR_NONRESIDENT_HEADER)
            continue;
        attr.LowestVcn = (int64_t)Get64(a + 16);
        attr.HighestVcn = (int64_t)Get64(a + 24);
        uint32_t runsOffset = Get16(a + 32);
        attr.AllocatedSize = (int64_t)Get64(a + 40);
        attr.RealSize = (int64_t)Get64(a + 48);
        attr.InitializedSize = (int64_t)Get64(a + 56);
        if (runsOffset < ATTR_NONRESIDENT_HEADER - 8 || runsOffset > length)
            continue;
        if (attr.LowestVcn < 0 || attr.RealSize < 0 || attr.AllocatedSize < 0)
            continue;
        attr.RunsOffset = attr.Offset + runsOffset;
        attr.RunsLength = length - runsOffset;
        return true;
    }
}

bool CMftRecord::FindAttribute(uint32_t type, bool unnamedOnly, MftAttribute& attr) const
{
    uint32_t cursor = 0;
    while (NextAttribute(cursor, attr))
        if (attr.Type == type && (!unnamedOnly || attr.NameLength == 0))
            return true;
    return false;
}

// Rank of a name space when a record has several names: a Win32 name is the one the user saw,
// a POSIX name is a full long name too, a DOS 8.3 name is the last resort.
static int NameSpaceRank(uint8_t nameSpace)
{
    switch (nameSpace)
    {
    case NTFS_NAMESPACE_WIN32:
    case NTFS_NAMESPACE_WIN32_AND_DOS:
        return 3;
    case NTFS_NAMESPACE_POSIX:
        return 2;
    case NTFS_NAMESPACE_DOS:
        return 1;
    default:
        return 0;
    }
}

static FILETIME FileTimeAt(const uint8_t* p)
{
    FILETIME t;
    t.dwLowDateTime = Get32(p);
    t.dwHighDateTime = Get32(p + 4);
    return t;
}

bool CMftRecord::GetFileInfo(MftFileInfo& info) const
{
    info.HasTimes = false;
    memset(&info.CreationTime, 0, sizeof(FILETIME));
    memset(&info.LastWriteTime, 0, sizeof(FILETIME));
    memset(&info.LastAccessTime, 0, sizeof(FILETIME));
    info.HasName = false;
    info.ParentId = 0;
    info.NameSize = 0;
    info.NameSpace = 0;
    info.Name.clear();
    if (!Valid)
        return false;

    const uint8_t* rec = &Buffer[0];
    int bestRank = -1;
    uint32_t cursor = 0;
    MftAttribute attr;
    while (NextAttribute(cursor, attr))
    {
        if (attr.NonResident)
            continue;
        const uint8_t* v = rec + attr.ValueOffset;
        if (attr.Type == NTFS_ATTR_STANDARD_INFORMATION && !info.HasTimes && attr.ValueLength >= 32)
        {
            info.HasTimes = true;
            info.CreationTime = FileTimeAt(v + 0);
            info.LastWriteTime = FileTimeAt(v + 8);
            info.LastAccessTime = FileTimeAt(v + 24);
        }
        else if (attr.Type == NTFS_ATTR_FILE_NAME && attr.ValueLength >= FN_OFS_NAME)
        {
            uint32_t nameLength = v[FN_OFS_NAME_LENGTH];
            if (FN_OFS_NAME + 2ULL * nameLength > attr.ValueLength)
                continue;
            uint8_t nameSpace = v[FN_OFS_NAMESPACE];
            int rank = nameLength ? NameSpaceRank(nameSpace) : -1;
            // The first file name gives the parent even when its name is empty; a better name
            // later replaces name, parent and size together, so a hard link keeps its own folder.
            if (!info.HasName || rank > bestRank)
            {
                info.ParentId = (int64_t)(Get64(v) & MFT_REFERENCE_MASK);
                info.NameSize = (int64_t)Get64(v + FN_OFS_REAL_SIZE);
                info.NameSpace = nameSpace;
                info.Name.clear();
                for (uint32_t i = 0; i < nameLength; i++)
                {
                    wchar_t c = (wchar_t)Get16(v + FN_OFS_NAME + 2 * i);
                    // A zero character would cut the name short everywhere it is shown.
                    info.Name.push_back(c ? c : L'_');
                }
                info.HasName = true;
                bestRank = rank;
            }
        }
    }
    return true;
}

int CMftRecord::FillItem(CFoundItem* item)
{
    if (!item || !Valid)
        return 0;
    MftFileInfo info;
    if (!GetFileInfo(info) || !info.HasName)
        return 0;
    item->CreationTime = info.CreationTime;
    item->LastWriteTime = info.LastWriteTime;
    item->LastAccessTime = info.LastAccessTime;
    item->ParentId = info.ParentId;
    // The size kept with the name is only updated now and then; the data attribute's own size is
    // what the file holds. Without a data attribute the name's size is all there is.
    int64_t size = HasData ? DataSize : info.NameSize;
    if (size < 0)
        size = 0;
    // A size from a broken record must not make the recovery write more than the record maps
    // (a sound record's runs, sparse ones included, always cover its size) or the volume holds.
    if (HasData && NonResident && Owner && Owner->ClusterSize)
    {
        int64_t clusters = Runs.empty() ? 0 : Runs.back().LastVcn + 1;
        if (clusters <= INT64_MAX / Owner->ClusterSize && size > clusters * Owner->ClusterSize)
            size = clusters * Owner->ClusterSize;
    }
    else if (!HasData && Owner && Owner->VolumeBytes > 0 && size > Owner->VolumeBytes)
        size = Owner->VolumeBytes;
    item->Size = size;
    if (!info.Name.empty())
        item->InitName(info.Name.c_str());
    return 1;
}

bool CMftRecord::MapVcn(int64_t vcn, int64_t& lcn, int64_t& runLeft, bool& sparse) const
{
    if (vcn < 0 || Runs.empty())
        return false;
    // Runs are kept in cluster order of the value: find the last run starting at or before vcn.
    size_t lo = 0, hi = Runs.size();
    while (lo < hi)
    {
        size_t mid = lo + (hi - lo) / 2;
        if (Runs[mid].StartVcn <= vcn)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0)
        return false;
    const DataRun& run = Runs[lo - 1];
    if (vcn > run.LastVcn)
        return false;
    sparse = run.Sparse != 0;
    lcn = run.Lcn + (vcn - run.StartVcn);
    runLeft = run.LastVcn - vcn + 1;
    return true;
}

int64_t CMftRecord::ReadData(int64_t offset, int64_t count, uint8_t* buffer, CUnreadableSectors* unreadable)
{
    if (!Valid || !HasData || !buffer || offset < 0 || count <= 0 || offset >= DataSize)
        return 0;
    if (count > DataSize - offset)
        count = DataSize - offset;
    if (!NonResident)
    {
        // The attribute walk proved the value lies inside the record.
        uint64_t start = (uint64_t)ResidentOffset + (uint64_t)offset;
        if (start + (uint64_t)count > Buffer.size())
            return 0;
        memcpy(buffer, &Buffer[(size_t)start], (size_t)count);
        return count;
    }
    if (!Owner || Owner->ClusterSize == 0)
        return 0;
    const int64_t clusterSize = Owner->ClusterSize;
    int64_t copied = 0;
    // Each round copies at least one byte of a mapped run or ends the read.
    while (copied < count)
    {
        int64_t pos = offset + copied;
        int64_t vcn = pos / clusterSize;
        int64_t inCluster = pos % clusterSize;
        int64_t lcn = 0, runLeft = 0;
        bool sparse = false;
        if (!MapVcn(vcn, lcn, runLeft, sparse))
            break;
        int64_t want = count - copied;
        // Bytes left in this run, without overflowing for huge sparse runs.
        int64_t runClustersNeeded = (inCluster + want + clusterSize - 1) / clusterSize;
        if (runLeft > runClustersNeeded)
            runLeft = runClustersNeeded;
        int64_t n = runLeft * clusterSize - inCluster;
        if (n > want)
            n = want;
        if (n > CFileSystem_NTFS::READ_CHUNK_BYTES)
            n = CFileSystem_NTFS::READ_CHUNK_BYTES;
        bool zeros = sparse || pos >= InitializedSize;
        if (!zeros && pos + n > InitializedSize)
            n = InitializedSize - pos;
        if (zeros)
            memset(buffer + copied, 0, (size_t)n);
        else if (!Owner->ReadBytes(lcn * clusterSize + inCluster, (uint32_t)n, buffer + copied, unreadable) &&
                 !unreadable)
            break;
        copied += n;
    }
    return copied;
}

bool CMftRecord::ReadAttributeListValue(const MftAttribute& attr, std::vector<uint8_t>& value)
{
    value.clear();
    if (!attr.NonResident)
    {
        value.assign(Buffer.begin() + attr.ValueOffset, Buffer.begin() + attr.ValueOffset + attr.ValueLength);
        return true;
    }
    // A list too long for the record lives in clusters of its own.
    if (!Owner || attr.RealSize <= 0 || attr.RealSize > ATTRIBUTE_LIST_MAX)
        return false;
    CMftRecord holder(Owner, RecordSize());
    holder.Buffer = Buffer;
    holder.Valid = true;
    holder.HasData = true;
    holder.NonResident = 1;
    holder.DataSize = attr.RealSize;
    holder.InitializedSize = attr.InitializedSize >= 0 && attr.InitializedSize <= attr.RealSize
                                 ? attr.InitializedSize : attr.RealSize;
    DecodeRuns(&Buffer[attr.RunsOffset], attr.RunsLength, 0, Owner->ClusterLimit(), holder.Runs);
    value.resize((size_t)attr.RealSize);
    int64_t got = holder.ReadData(0, attr.RealSize, &value[0]);
    value.resize((size_t)got);
    return got > 0;
}

void CMftRecord::AddExtensionRuns(const std::vector<DataRun>& runs)
{
    if (runs.empty())
        return;
    Runs.insert(Runs.end(), runs.begin(), runs.end());
    // Base runs come first, so a stable sort keeps them ahead of an extension run at the same
    // cluster; any run that overlaps one already kept is a duplicate or garbage and is dropped.
    std::stable_sort(Runs.begin(), Runs.end(),
                     [](const DataRun& a, const DataRun& b) { return a.StartVcn < b.StartVcn; });
    std::vector<DataRun> kept;
    kept.reserve(Runs.size());
    for (size_t i = 0; i < Runs.size(); i++)
    {
        if (!kept.empty() && Runs[i].StartVcn <= kept.back().LastVcn)
            continue;
        if (kept.size() >= MFT_MAX_RUNS)
            break;
        kept.push_back(Runs[i]);
    }
    Runs.swap(kept);
}

void CMftRecord::MergeAttributeList()
{
    if (!Valid || !Owner || !HasAttributeList)
        return;
    MftAttribute attr;
    if (!FindAttribute(NTFS_ATTR_ATTRIBUTE_LIST, false, attr))
        return;
    std::vector<uint8_t> list;
    if (!ReadAttributeListValue(attr, list))
        return;

    const uint32_t recordSize = RecordSize();
    std::vector<uint8_t> bytes(recordSize);
    size_t pos = 0;
    // Entries are at least 26 bytes long, so the walk ends within the list's length.
    while (pos + 26 <= list.size())
    {
        const uint8_t* e = &list[pos];
        uint32_t type = Get32(e);
        uint32_t entryLength = Get16(e + 4);
        if (type == NTFS_ATTR_END || entryLength == 0)
            break;
        if (entryLength < 26 || pos + entryLength > list.size())
            break;
        pos += entryLength;
        if (type != NTFS_ATTR_DATA || e[6] != 0)
            continue;
        int64_t reference = (int64_t)(Get64(e + 16) & MFT_REFERENCE_MASK);
        if (reference == Number || Extensions.count(reference))
            continue;
        if (Extensions.size() >= EXTENSIONS_MAX)
            break;
        CMftRecord* ext = new CMftRecord(Owner, recordSize);
        Extensions[reference] = ext;
        if (!Owner->ReadRecord(reference, &bytes[0]) || !ext->Load(&bytes[0], recordSize))
            continue;
        // An extension that does not point back to this record belongs to another file.
        if (ext->BaseReference != Number)
            continue;
        uint32_t cursor = 0;
        MftAttribute part;
        while (ext->NextAttribute(cursor, part))
        {
            if (part.Type != NTFS_ATTR_DATA || part.NameLength != 0 || !part.NonResident)
                continue;
            std::vector<DataRun> runs;
            DecodeRuns(&ext->Buffer[part.RunsOffset], part.RunsLength, part.LowestVcn,
                       Owner->ClusterLimit(), runs);
            // Only the first piece of an attribute carries its sizes.
            if (!HasData && part.LowestVcn == 0)
            {
                HasData = true;
                NonResident = 1;
                DataSize = part.RealSize;
                InitializedSize = part.InitializedSize >= 0 && part.InitializedSize <= DataSize
                                      ? part.InitializedSize : DataSize;
            }
            AddExtensionRuns(runs);
        }
    }
    ReleaseExtensions();
}
