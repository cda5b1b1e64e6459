// Found-items store: walks up the parent chain (folder paths, deleted marks) and type names.
#include "engine/found/CFoundItems.h"

#include <shellapi.h>
#include <string.h>
#include <wchar.h>

#include <set>

// Parent chains come from the disk and may loop or run very deep; no real tree is deeper.
static const int MAX_PARENT_DEPTH = 4096;

// The parent of a record. FAT ids are first clusters and not unique, so among the records that
// carry the parent's id a folder is preferred.
CFoundItem* CFoundItems::FindParent(const CFoundItem* record)
{
    CFoundItem* first = 0;
    CFoundItem* folder = ById.Find(record->ParentId, [&first](CFoundItem* r) {
        if (r->Flags & FIF_FOLDER)
            return true;
        if (!first)
            first = r;
        return false;
    });
    return folder ? folder : first;
}

void CFoundItems::MarkContainsDeleted(CFoundItem* record)
{
    if (!record)
        return;
    CFoundItemsLock lock(this);
    try
    {
        if (record->Flags & FIF_FOLDER)
            record->Flags |= FIF_CONTAINS_DELETED;
        int64_t rootId = Root ? Root->Id : ITEM_ID_FILESYSTEM;
        std::set<const CFoundItem*> visited;
        visited.insert(record);
        CFoundItem* current = record;
        for (int depth = 0; depth < MAX_PARENT_DEPTH; ++depth)
        {
            CFoundItem* parent = FindParent(current);
            if (!parent || !(parent->Flags & FIF_FOLDER))
                break;
            // A loop of parent ids would otherwise walk for ever.
            if (!visited.insert(parent).second)
                break;
            if (parent->Flags & FIF_CONTAINS_DELETED)
            {
                if (parent->Id == rootId)
                    break;
            }
            else
            {
                parent->Flags |= FIF_CONTAINS_DELETED;
            }
            current = parent;
        }
    }
    catch (...)
    {
    }
}

// A name from the disk becomes one folder of a path that the recovery job creates under its
// target folder: separators, drive colons, wildcards and control characters are replaced, and a
// name of dots alone (or ending in dots or blanks, which Windows strips) cannot climb out.
static void AppendPathComponent(std::wstring& out, const wchar_t* name)
{
    size_t start = out.size();
    size_t length = name ? wcsnlen(name, FOUND_ITEM_NAME_MAX) : 0;
    for (size_t i = 0; i < length; ++i)
    {
        wchar_t c = name[i];
        if (c < 32 || c == L'\\' || c == L'/' || c == L':' || c == L'*' || c == L'?' || c == L'"' ||
            c == L'<' || c == L'>' || c == L'|')
            c = L'_';
        out.push_back(c);
    }
    if (out.size() == start)
    {
        out.push_back(L'_');
        return;
    }
    size_t end = out.size();
    while (end > start && (out[end - 1] == L'.' || out[end - 1] == L' '))
        out[--end] = L'_';
}

void CFoundItems::BuildFolderPath(const CFoundItem* record, std::wstring& out)
{
    out.clear();
    std::wstring prefix;
    char letter = FoundItemsDriveLetter(Volume);
    if (letter)
    {
        prefix.push_back((wchar_t)(unsigned char)letter);
        prefix += L":\\";
    }
    else
    {
        prefix = L"\\";
    }
    int64_t rootId = Root ? Root->Id : ITEM_ID_FILESYSTEM;
    // The root itself. A scan find also carries id 0 (the FAT16 root's), but it is no folder.
    if (record == Root || (record->Id == rootId && (record->Flags & FIF_FOLDER)))
    {
        out = prefix;
        return;
    }

    // Names are collected from the item upward and joined top down at the end. The walk starts
    // from the item itself: another record with the same id may sit elsewhere in the tree.
    std::vector<const CFoundItem*> folders;
    std::set<const CFoundItem*> visited;
    visited.insert(record);
    const CFoundItem* current = record;
    bool reachedRoot = false;
    for (int depth = 0; depth < MAX_PARENT_DEPTH; ++depth)
    {
        CFoundItem* parent = FindParent(current);
        if (!parent)
            break;
        if (parent->Id == rootId || parent->Id == parent->ParentId)
        {
            reachedRoot = true;
            break;
        }
        if (!visited.insert(parent).second)
            break;
        // A lost root, a group folder or a volume: no prefix and no name of its own.
        if (parent->Id < 0)
            break;
        folders.push_back(parent);
        current = parent;
    }
    if (reachedRoot)
        out = prefix;
    for (size_t i = folders.size(); i > 0; --i)
    {
        AppendPathComponent(out, folders[i - 1]->Name);
        out.push_back(L'\\');
    }
}

std::wstring CFoundItems::GetFolderPath(const CFoundItem* record)
{
    std::wstring path;
    if (!record)
        return path;
    CFoundItemsLock lock(this);
    try
    {
        BuildFolderPath(record, path);
    }
    catch (...)
    {
        path.clear();
    }
    return path;
}

int CFoundItems::GetFolderPath(const CFoundItem* record, wchar_t* out, int capacity)
{
    if (!out || capacity <= 0)
        return 0;
    out[0] = 0;
    std::wstring path = GetFolderPath(record);
    size_t length = path.size();
    if (length > (size_t)capacity - 1)
        length = (size_t)capacity - 1;
    memcpy(out, path.c_str(), length * sizeof(wchar_t));
    out[length] = 0;
    return (int)length;
}

int CFoundItems::GetTypeName(const CFoundItem* record, wchar_t* out, int capacity)
{
    if (!record || !out || capacity <= 0)
        return 0;
    out[0] = 0;
    if (record->Flags & FIF_FOLDER)
    {
        // The built-in text, not the language file's.
        if (LoadStringW(GetModuleHandleW(0), 57118, out, capacity) <= 0)
        {
            wcsncpy(out, L"Folder", (size_t)capacity - 1);
            out[capacity - 1] = 0;
        }
        return 0;
    }
    wchar_t name[MAX_PATH];
    CFoundItem copy;
    if (!CopyItem(record, &copy, name, MAX_PATH) || !copy.Name || (copy.Flags & FIF_VOLUME))
        return 0;
    SHFILEINFOW info;
    memset(&info, 0, sizeof(info));
    if (!SHGetFileInfoW(copy.Name, copy.Attributes, &info, sizeof(info), SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES))
        return 0;
    info.szTypeName[(sizeof(info.szTypeName) / sizeof(wchar_t)) - 1] = 0;
    wcsncpy(out, info.szTypeName, (size_t)capacity - 1);
    out[capacity - 1] = 0;
    return out[0] ? 1 : 0;
}

// Checks that a format holds exactly one conversion and that it is the expected one.
static bool HasOnlyConversion(const wchar_t* format, const wchar_t* conversion)
{
    if (!format)
        return false;
    size_t conversionLength = wcslen(conversion);
    int found = 0;
    for (size_t i = 0; i < 1024 && format[i]; ++i)
    {
        if (format[i] != L'%')
            continue;
        if (format[i + 1] == L'%')
        {
            ++i;
            continue;
        }
        if (wcsncmp(format + i + 1, conversion, conversionLength) != 0)
            return false;
        ++found;
        i += conversionLength;
    }
    return found == 1 && wcslen(format) < 1024;
}

void FormatNumberText(const wchar_t* format, const wchar_t* builtIn, const wchar_t* conversion,
                      int64_t value, wchar_t* out, int capacity)
{
    if (!out || capacity <= 0)
        return;
    const wchar_t* used = HasOnlyConversion(format, conversion) ? format : builtIn;
    if (wcscmp(conversion, L"d") == 0)
        _snwprintf(out, (size_t)capacity - 1, used, (int)value);
    else
        _snwprintf(out, (size_t)capacity - 1, used, value);
    out[capacity - 1] = 0;
}
