// File-system base object: type names, families and boot-sector type detection.
#include "engine/device/CFileSystem.h"

#include <string.h>
#include <wchar.h>

namespace
{
// Holds the type code, name and flags of a volume's file system, and turns codes or boot-sector
// texts into names, types and families. Reading is left as stubs here: loading and fragment
// listing return 0, and file reads fail with E_FAIL. Lifetime is by reference count, while this
// counter follows how many objects exist across threads.
volatile LONG g_liveFileSystems = 0;
}

CFileSystem::CFileSystem(CVolume* volume)
    : Volume(volume), Type(FS_TYPE_NONE), FileSystemFlags(0), m_references(1)
{
    Name[0] = 0;
    // 2 is no file-system code, so this writes "Unknown" (the base's own naming: no reader exists yet).
    CFileSystem::SetTypeName(2);
    InterlockedIncrement(&g_liveFileSystems);
}

CFileSystem::~CFileSystem()
{
    InterlockedDecrement(&g_liveFileSystems);
}

void CFileSystem::AddRef()
{
    InterlockedIncrement(&m_references);
}

void CFileSystem::Release()
{
    // The count starts at 1 for the creator, so the object goes when that reference and each added
    // one are released. Testing the decrement's own result lets just one thread see 0 and delete.
    if (InterlockedDecrement(&m_references) == 0)
        delete this;
}

LONG CFileSystem::LiveObjects()
{
    return g_liveFileSystems;
}

const wchar_t* CFileSystem::TypeNameOf(uint32_t code)
{
    switch (code)
    {
    case 1:
        return L"FAT12";
    case 4:
    case 6:
        return L"FAT16";
    case 7:
    case 128:
        return L"NTFS";
    case 11:
    case 12:
        return L"FAT32";
    default:
        return L"Unknown";
    }
}

const wchar_t* CFileSystem::SetTypeName(uint32_t code)
{
    // Changes Name alone; Type keeps its value. wcsncpy writes no terminator when the text fills
    // the count, hence the next line.
    wcsncpy(Name, TypeNameOf(code), FS_NAME_LENGTH - 1);
    Name[FS_NAME_LENGTH - 1] = 0;
    return Name;
}

int CFileSystem::Load()
{
    return 0;
}

void CFileSystem::ParseAtOffset(int64_t)
{
}

HRESULT CFileSystem::FileRead(CFoundItem*, void*, int64_t, uint32_t, CUnreadableSectors*)
{
    return E_FAIL;
}

uint32_t CFileSystem::DetectTypeOf(const uint8_t* boot)
{
    // The buffer must hold at least 90 bytes, as the furthest text ends at 82 + 8.
    if (!boot)
        return FS_TYPE_NONE;
    // The texts are blank-padded to 8 bytes; a name without its padding is not a match.
    if (memcmp(boot + 54, "FAT12   ", 8) == 0)
        return FS_TYPE_FAT12;
    if (memcmp(boot + 54, "FAT16   ", 8) == 0)
        return FS_TYPE_FAT16_SMALL;
    if (memcmp(boot + 82, "FAT32   ", 8) == 0)
        return FS_TYPE_FAT32;
    if (memcmp(boot + 3, "NTFS    ", 8) == 0)
        return FS_TYPE_NTFS;
    return FS_TYPE_NONE;
}

uint32_t CFileSystem::DetectType(const uint8_t* boot)
{
    return DetectTypeOf(boot);
}

int CFileSystem::FamilyOf(uint32_t code)
{
    switch (code)
    {
    case 1:
    case 4:
    case 6:
    case 11:
    case 12:
    case 14:
    case 17:
    case 20:
    case 22:
    case 27:
    case 28:
    case 30:
        return FS_FAMILY_FAT;
    case 7:
        return FS_FAMILY_NTFS;
    default:
        return FS_FAMILY_OTHER;
    }
}

int CFileSystem::GetFamily(uint32_t code)
{
    // Code 2 is a query that leaves Type alone; another code is stored first, so 7 sets Type to 7
    // and gives the NTFS family.
    if (code != 2)
        Type = code;
    return FamilyOf(Type);
}

int CFileSystem::GetFragments(CFoundItem*, CRangeList&)
{
    return 0;
}

void CFileSystem::TakeOver(const CFileSystem* previous)
{
    if (!previous || previous == this)
        return;
    // Volume and the reference count stay this object's own.
    Type = previous->Type;
    memcpy(Name, previous->Name, sizeof(Name));
    Name[FS_NAME_LENGTH - 1] = 0;
    FileSystemFlags = previous->FileSystemFlags;
}
