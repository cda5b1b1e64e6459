// FAT reader: directory entries (validity, long and short names, DOS times, flags) and directory buffers.
#include "engine/fs/CFileSystem_FAT.h"

#include <string.h>
#include <wchar.h>

#include "engine/base/ByteReader.h"

namespace
{

// Characters a short name may hold: none below the blank, none of the reserved ones, no
// lowercase (lowercase short names are stored upper case with the case flags of byte 12).
bool IsShortNameChar(uint8_t c)
{
    if (c < 0x20)
        return false;
    if (c >= 'a' && c <= 'z')
        return false;
    return strchr("\"*+,/:;<=>?[\\]|", c) == 0;
}

// Case flags of byte 12 that Windows NT and mtools write instead of a long name.
const uint8_t kLowerBase = 0x08;
const uint8_t kLowerExtension = 0x10;

// The 13 characters of one long-name piece, in order.
const int kPieceOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

bool IsLeapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Days from 1601-01-01 to the given date of the Gregorian calendar.
int64_t DaysSince1601(int year, int month, int day)
{
    static const int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int64_t y = year - 1601;
    int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
    days += kBefore[month - 1] + (day - 1);
    if (month > 2 && IsLeapYear(year))
        days += 1;
    return days;
}

} // namespace

bool CFatDirectory::IsValidEntry(const uint8_t* e)
{
    uint8_t attr = e[11];
    // No entry has the two top attribute bits; bytes that do are not a directory.
    if (attr & 0xC0)
        return false;
    if ((attr & 0x0F) == 0x0F)
        return attr == 0x0F && Get16(e + 26) == 0;

    uint8_t first = e[0];
    if (first == 0x00 || first == 0x20)
        return false;
    for (int i = 0; i < 8; i++)
    {
        // 0x05 stands for a first character 0xE5.
        if (i == 0 && first == 0x05)
            continue;
        if (!IsShortNameChar(e[i]))
            return false;
    }
    for (int i = 8; i < 11; i++)
        if (!IsShortNameChar(e[i]))
            return false;
    // Hundredths of the creation time: 0..199 (two seconds).
    return e[13] <= 199;
}

uint8_t CFatDirectory::ShortNameChecksum(const uint8_t* e)
{
    uint8_t sum = 0;
    for (int i = 0; i < 11; i++)
        sum = (uint8_t)((uint8_t)((sum & 1) << 7) + (sum >> 1) + e[i]);
    return sum;
}

uint32_t CFatDirectory::FirstCluster(const uint8_t* e, int fatBits)
{
    uint32_t low = Get16(e + 26);
    // The high half is an extended-attribute handle (or junk) on FAT12 and FAT16.
    if (fatBits != 32)
        return low;
    return (((uint32_t)Get16(e + 20) << 16) | low) & 0x0FFFFFFF;
}

// One part of a short name (bytes in the OEM code page of the system that wrote them) as UTF-16,
// lowercased the way Windows shows a part whose case flag is set: after the conversion, with the
// Unicode rules, so that "CAFÉ" becomes "café" and not "cafÉ". Returns the characters written.
static size_t ShortNamePart(const char* bytes, size_t count, bool lower, wchar_t* out, size_t capacity)
{
    if (count == 0 || capacity == 0)
        return 0;
    int got = MultiByteToWideChar(CP_OEMCP, 0, bytes, (int)count, out, (int)capacity);
    if (got <= 0)
    {
        got = (int)(count < capacity ? count : capacity);
        for (int i = 0; i < got; i++)
            out[i] = (wchar_t)(uint8_t)bytes[i];
    }
    if (lower)
    {
        wchar_t lowered[16];
        // The invariant rules: the reader's own locale (a Turkish dotless i) must not change names.
        int n = LCMapStringW(LOCALE_INVARIANT, LCMAP_LOWERCASE, out, got, lowered, 16);
        if (n == got)
        {
            memcpy(out, lowered, (size_t)got * sizeof(wchar_t));
        }
        else
        {
            for (int i = 0; i < got; i++)
                if (out[i] >= L'A' && out[i] <= L'Z')
                    out[i] = (wchar_t)(out[i] + 32);
        }
    }
    return (size_t)got;
}

size_t CFatDirectory::ShortName(const uint8_t* e, wchar_t* out, size_t capacity)
{
    if (!out || capacity == 0)
        return 0;
    out[0] = 0;

    char base[8];
    int baseLength = 8;
    while (baseLength > 0 && e[baseLength - 1] == ' ')
        baseLength--;
    for (int i = 0; i < baseLength; i++)
    {
        uint8_t c = e[i];
        if (i == 0 && c == 0xE5)
            c = '_';            // the deleted mark took the real first character
        else if (i == 0 && c == 0x05)
            c = 0xE5;
        base[i] = (char)c;
    }
    int extLength = 3;
    while (extLength > 0 && e[8 + extLength - 1] == ' ')
        extLength--;

    // Each part converts on its own: 8 + 3 bytes give at most 8 + 3 characters.
    wchar_t wide[13];
    size_t n = ShortNamePart(base, (size_t)baseLength, (e[12] & kLowerBase) != 0, wide, 8);
    if (extLength > 0)
    {
        wide[n++] = L'.';
        n += ShortNamePart((const char*)e + 8, (size_t)extLength, (e[12] & kLowerExtension) != 0, wide + n, 3);
    }
    if (n == 0)
        return 0;
    size_t length = n < capacity - 1 ? n : capacity - 1;
    memcpy(out, wide, length * sizeof(wchar_t));
    out[length] = 0;
    return length;
}

size_t CFatDirectory::LongName(const uint8_t* dir, size_t entryCount, size_t index, wchar_t* out,
                               size_t capacity)
{
    if (!out || capacity == 0)
        return 0;
    out[0] = 0;
    if (!dir || index == 0 || index >= entryCount)
        return 0;

    const uint8_t* entry = dir + index * FAT_DIR_ENTRY_SIZE;
    bool deleted = IsDeleted(entry);
    uint8_t checksum = ShortNameChecksum(entry);
    size_t length = 0;
    bool ended = false;
    bool complete = false;
    bool mixed = false;
    int pieces = 0;

    for (size_t k = 1; k <= FAT_MAX_LONG_NAME_PIECES && k <= index; k++)
    {
        const uint8_t* p = dir + (index - k) * FAT_DIR_ENTRY_SIZE;
        if (p[11] != 0x0F || Get16(p + 26) != 0)
            break;
        uint8_t sequence = p[0];
        if (deleted)
        {
            // Deletion overwrote the piece numbers; what is left to tie the pieces together is
            // the checksum they share (the short name lost the byte it was computed from).
            if (sequence != 0xE5)
                break;
            if (k == 1)
                checksum = p[13];
            else if (p[13] != checksum)
            {
                mixed = true;
                break;
            }
        }
        else
        {
            // Pieces of another entry, left over before this one, must not name it.
            if ((sequence & 0x1F) != k || (sequence & 0xA0) != 0 || p[13] != checksum)
                break;
        }
        pieces++;
        for (int c = 0; c < 13 && !ended; c++)
        {
            wchar_t ch = (wchar_t)Get16(p + kPieceOffsets[c]);
            if (ch == 0)
            {
                ended = true;
                break;
            }
            if (length + 1 < capacity)
                out[length++] = ch;
        }
        if (!deleted && (sequence & 0x40))
        {
            complete = true;
            break;
        }
    }
    out[length] = 0;
    // A live long name needs its last piece; a piece lost in between leaves the short name.
    if (!deleted && !complete)
        length = 0;
    // A deleted name cut short by a piece of another entry is only part of a name.
    if (deleted && mixed && !ended)
        length = 0;
    if (pieces == 0)
        length = 0;
    out[length] = 0;
    return length;
}

bool CFatDirectory::DosTimeToFileTime(uint16_t date, uint16_t time, uint32_t hundredths, FILETIME* out)
{
    out->dwLowDateTime = 0;
    out->dwHighDateTime = 0;
    int year = 1980 + (date >> 9);
    int month = (date >> 5) & 15;
    int day = date & 31;
    int hour = time >> 11;
    int minute = (time >> 5) & 63;
    int second = (time & 31) * 2;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1)
        return false;
    int monthDays = kDays[month - 1] + ((month == 2 && IsLeapYear(year)) ? 1 : 0);
    if (day > monthDays || hour > 23 || minute > 59 || second > 59)
        return false;
    int64_t seconds = DaysSince1601(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    uint64_t ticks = (uint64_t)seconds * 10000000ULL;
    if (hundredths <= 199)
        ticks += (uint64_t)hundredths * 100000ULL;
    out->dwLowDateTime = (DWORD)ticks;
    out->dwHighDateTime = (DWORD)(ticks >> 32);
    return true;
}

void CFatDirectory::MakeNameSafe(wchar_t* name)
{
    if (!name)
        return;
    // A name is one path component: anything that would leave the folder it is written to, or
    // that Windows refuses in a file name, is replaced.
    for (wchar_t* p = name; *p; ++p)
    {
        wchar_t c = *p;
        if (c < 0x20 || c == L'/' || c == L'\\' || c == L':' || c == L'*' || c == L'?' || c == L'"' ||
            c == L'<' || c == L'>' || c == L'|')
            *p = L'_';
    }
    if (wcscmp(name, L".") == 0)
        name[0] = L'_';
    else if (wcscmp(name, L"..") == 0)
        name[0] = name[1] = L'_';
}

bool CFileSystem_FAT::FillRecord(const uint8_t* dir, size_t entryCount, size_t index, int64_t parentId,
                                 int64_t emptyId, CFoundItem& record, wchar_t* nameBuffer, size_t nameCapacity) const
{
    if (!dir || index >= entryCount || !nameBuffer || nameCapacity == 0)
        return false;
    const uint8_t* e = dir + index * FAT_DIR_ENTRY_SIZE;
    if (!CFatDirectory::IsValidEntry(e))
        return false;
    uint8_t attr = e[11];
    // Long-name pieces belong to the entry after them; a volume label is no file.
    if (CFatDirectory::IsLongNamePiece(e) || (attr & 0x08))
        return false;
    if (CFatDirectory::IsDotEntry(e))
        return false;

    record.Reset();

    if (CFatDirectory::LongName(dir, entryCount, index, nameBuffer, nameCapacity) == 0)
        CFatDirectory::ShortName(e, nameBuffer, nameCapacity);
    CFatDirectory::MakeNameSafe(nameBuffer);
    if (nameBuffer[0])
        record.InitName(nameBuffer);

    uint32_t cluster = CFatDirectory::FirstCluster(e, Layout.FatBits);
    // An entry without data has no first cluster. It must not claim id 0 (the FAT12/FAT16 root's),
    // nor share one id with every other such entry: the filter judges it by what it is, and the
    // scan's parse of the same cluster must find it again by its id.
    record.Id = cluster ? (int64_t)cluster : emptyId;
    record.ParentId = parentId;
    record.StartOffset = Layout.ClusterOffset(cluster);
    record.Size = Get32(e + 28);

    CFatDirectory::DosTimeToFileTime(Get16(e + 16), Get16(e + 14), e[13], &record.CreationTime);
    CFatDirectory::DosTimeToFileTime(Get16(e + 24), Get16(e + 22), 0, &record.LastWriteTime);
    CFatDirectory::DosTimeToFileTime(Get16(e + 18), 0, 0, &record.LastAccessTime);

    if (CFatDirectory::IsDeleted(e))
        record.Flags |= FIF_DELETED;
    record.Attributes = attr;
    if (attr & 0x10)
    {
        record.Flags |= FIF_FOLDER;
        // A folder's size field means nothing (its chain gives its length).
        record.Size = 0;
    }
    return true;
}

int64_t CFileSystem_FAT::EntryOffset(const CFatDirectoryPlace& place, size_t index) const
{
    int64_t within = (int64_t)index * FAT_DIR_ENTRY_SIZE;
    if (!place.Chain)
        return place.Start >= 0 ? place.Start + within : -1;
    if (Layout.ClusterSize == 0)
        return -1;
    size_t k = (size_t)(within / Layout.ClusterSize);
    if (k >= place.Chain->size())
        return -1;
    return Layout.ClusterOffset((*place.Chain)[k]) + within % Layout.ClusterSize;
}

int CFileSystem_FAT::ParseDirectory(const uint8_t* buffer, size_t size, int64_t parentId, bool fromScan,
                                    const CFatDirectoryPlace* place)
{
    if (!buffer || !LayoutValid)
        return 0;
    size_t count = size / FAT_DIR_ENTRY_SIZE;
    int handed = 0;
    // The scan's parse runs on the scan worker: it keeps its own name buffer.
    std::vector<wchar_t> scanNames;
    wchar_t* names = NameBuffer;
    if (fromScan)
    {
        scanNames.resize(FAT_NAME_BUFFER_LENGTH);
        names = &scanNames[0];
    }
    for (size_t i = 0; i < count; i++)
    {
        if (!Running())
            break;
        CFoundItem record;
        memset(&record, 0, sizeof(record));
        int64_t at = place ? EntryOffset(*place, i) : -1;
        int64_t emptyId = at >= 0 ? ITEM_ID_EMPTY_ENTRY_FIRST + at / FAT_DIR_ENTRY_SIZE
                                  : ITEM_ID_EMPTY_ENTRY_UNPLACED + m_unplacedEmpty;
        if (!FillRecord(buffer, count, i, parentId, emptyId, record, names, FAT_NAME_BUFFER_LENGTH))
            continue;
        if (record.Id == emptyId && at < 0)
            m_unplacedEmpty++;
        // A folder entry without a first cluster has nothing to walk.
        if (!fromScan && (record.Flags & FIF_FOLDER) && record.Id > 0 && record.Id < ITEM_ID_EMPTY_ENTRY_FIRST)
            QueueFolder((uint32_t)record.Id, m_currentDepth + 1);
        Deliver(record, fromScan);
        handed++;
    }
    return handed;
}
