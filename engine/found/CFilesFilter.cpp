// The found-files filter: defaults, registry load and save, the item test and the name mask.
#include "engine/found/CFilesFilter.h"

#include <string.h>
#include <wchar.h>

#include <string>

#include "engine/base/EngineHost.h"
#include "engine/found/CFoundItem.h"
#include "engine/found/CFoundItems.h"

CFilesFilter::CFilesFilter()
{
    SetDefaults();
}

void CFilesFilter::SetDefaults()
{
    memset(this, 0, sizeof(CFilesFilter));
    Reserved8 = 1;
    Reserved48 = 1;
    NameMask[0] = L'*';
    DateTo.dwLowDateTime = 0xFFFFFFFF;
    DateTo.dwHighDateTime = 0xFFFFFFFF;
    Reserved656 = -1;
    Reserved672 = -1;
}

static std::wstring FilterKeyPath(const wchar_t* programKey)
{
    std::wstring path;
    if (programKey)
        path = programKey;
    else if (HostRegistryKey()[0])
        path = HostRegistryKey();
    else
        path = L"Software\\Vantrell\\Media\\1.0";
    path += L"\\Filter";
    return path;
}

int CFilesFilter::Save(const wchar_t* programKey)
{
    HKEY key = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, FilterKeyPath(programKey).c_str(), 0, 0, 0, KEY_READ | KEY_WRITE, 0, &key,
                        0) != ERROR_SUCCESS)
        return 0;
    RegSetValueExW(key, 0, 0, REG_BINARY, (const BYTE*)this, FILTER_RECORD_SIZE);
    RegCloseKey(key);
    return 1;
}

void CFilesFilter::Load(const wchar_t* programKey)
{
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, FilterKeyPath(programKey).c_str(), 0, KEY_READ | KEY_WRITE, &key) !=
        ERROR_SUCCESS)
    {
        Save(programKey);
        return;
    }
    // The key normally holds only the unnamed value; of several, the last one that is a whole
    // record wins. A value of another length or type is not a record and is left alone.
    uint8_t data[FILTER_RECORD_SIZE + 1];
    for (DWORD index = 0; index < 32767; ++index)
    {
        wchar_t name[266];
        DWORD nameLength = 266;
        DWORD type = 0;
        DWORD size = sizeof(data);
        LONG result = RegEnumValueW(key, index, name, &nameLength, 0, &type, data, &size);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS)
            continue;
        if (type == REG_BINARY && size == FILTER_RECORD_SIZE)
            memcpy(this, data, FILTER_RECORD_SIZE);
    }
    RegCloseKey(key);
    NameMask[FILTER_NAME_MASK_LENGTH - 1] = 0;
}

static int64_t FileTimeValue(const FILETIME& time)
{
    return (int64_t)(((uint64_t)time.dwHighDateTime << 32) | time.dwLowDateTime);
}

int CFilesFilter::IsFilteredOut(CFoundItem* item, IFoundItemFormats* formats)
{
    if (!item)
        return 1;
    // Roots, group folders, volume and built-in nodes are always shown. They are the only items
    // with negative ids: entries read from a disk, empty FAT files included, are positive.
    if (item->Id < 0)
        return 0;
    if (ShowDeletedOnly == 1 && !(item->Flags & (FIF_DELETED | FIF_CONTAINS_DELETED)))
        return 1;

    bool folder = (item->Flags & FIF_FOLDER) != 0;
    int pass = 1;
    if (NameMaskEnabled == 1 && item->Name && !folder && !(item->Flags & FIF_VOLUME))
    {
        NameMask[FILTER_NAME_MASK_LENGTH - 1] = 0;
        pass = MatchMask(NameMask, item->Name);
    }

    int64_t created = FileTimeValue(item->CreationTime);
    if (created > 0)
    {
        int64_t from = FileTimeValue(DateFrom);
        int64_t to = FileTimeValue(DateTo);
        if (DateEnabled == 1 && DateByDay != 1)
        {
            if (created > to || created < from)
                pass = 0;
        }
        else if (DateByDay == 1)
        {
            FILETIME local;
            if (FileTimeToLocalFileTime(&item->CreationTime, &local))
            {
                int64_t value = FileTimeValue(local);
                if (value > to || value < from)
                    pass = 0;
            }
        }
    }

    if (pass == 1 && !folder && TypeMode != 0)
    {
        if (!formats)
            formats = GetSignatureFormats();
        CFoundItemFormat format;
        int known = formats ? formats->ForItem(item, &format) : 0;
        if (TypeMode == 1 && !known)
            return 1;
        if (TypeMode == 2 && known && !format.View)
            return 1;
    }
    return pass == 0 ? 1 : 0;
}

int CFilesFilter::MatchMask(const wchar_t* mask, const wchar_t* name)
{
    if (!mask || !name)
        return 0;
    // The part before the first star must match character by character.
    while (*mask && *mask != L'*')
    {
        if (!*name || (*mask != L'?' && *mask != *name))
            return 0;
        ++mask;
        ++name;
    }
    // Then the usual backtracking over the stars: remember where to resume after the last star.
    const wchar_t* resumeMask = 0;
    const wchar_t* resumeName = 0;
    while (*name)
    {
        if (*mask == L'*')
        {
            ++mask;
            if (!*mask)
                return 1;
            resumeMask = mask;
            resumeName = name + 1;
        }
        else if (*mask == L'?' || *mask == *name)
        {
            ++mask;
            ++name;
        }
        else
        {
            if (!resumeMask)
                return 0;
            mask = resumeMask;
            name = resumeName++;
        }
    }
    while (*mask == L'*')
        ++mask;
    return *mask ? 0 : 1;
}
