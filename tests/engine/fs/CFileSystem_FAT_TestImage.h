// Opens a FAT fixture image as a volume, walks it as the analysis driver does, and reads the oracle's listing.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "TestHost.h"
#include "engine/fs/CFileSystem_FAT.h"
#include "engine/found/CFoundItemArray.h"
#include "engine/found/CFoundItems.h"
#include "engine/device/CVolume.h"

namespace fat_test
{

// No format is known, so the store keeps every entry whatever the signature database holds.
class CNoFormats : public IFoundItemFormats
{
public:
    int ForItem(CFoundItem*, CFoundItemFormat*) { return 0; }
    int ById(int, CFoundItemFormat*) { return 0; }
    int GroupTitle(int, wchar_t*, int) { return 0; }
};

static CNoFormats g_NoFormats;

inline CNoFormats* NoFormats()
{
    return &g_NoFormats;
}

inline void IgnoreChange(void*, CFoundItem*, int)
{
}

// Sets ScanRunning for the life of the object (the walkers stop when it is 0).
class CScanRunning
{
public:
    CScanRunning() : m_was(g_pTestHost->ScanRunning) { g_pTestHost->ScanRunning = 1; }
    ~CScanRunning() { g_pTestHost->ScanRunning = m_was; }

private:
    LONG m_was;
};

// An image file as a volume, with the store prepared as the analysis driver prepares it.
class CFatImage
{
public:
    CFatImage() : Volume(0), Fs(0) {}
    ~CFatImage() { delete Volume; }

    bool Open(const std::wstring& path)
    {
        Volume = new CVolume();
        Volume->Kind = VOL_IMAGE;
        // Ids of volume nodes come from a counter that runs down from here.
        Volume->Id = (int64_t)0xFFFFFFFFFFFF0000ULL;
        wcsncpy(Volume->DevicePath, path.c_str(), VOL_PATH_LENGTH - 1);
        if (!Volume->OpenDrive())
            return false;
        Volume->QueryImage();
        Volume->Analyse_Boot();
        return Volume->FileSystem != 0;
    }

    // The walk of the analysis driver: empty store, volume node, root with the root folder's id,
    // and the running flag set (or cleared, to see a stopped analysis).
    int Walk(bool running = true)
    {
        g_pTestHost->ScanRunning = running ? 1 : 0;
        CFoundItems* store = Volume->FoundItems;
        store->RemoveAll(Volume);
        store->Formats = NoFormats();
        store->SetSink(IgnoreChange, 0);
        store->Add(Volume, 1);
        store->Root->Id = Volume->FileSystem->Type == 11 ? 2 : 0;
        store->Root->ParentId = Volume->Id;
        store->Add(store->Root, 1);
        Fs = new CFileSystem_FAT(Volume);
        return Fs->Load();
    }

    // Every record the walk stored (not the volume node, the roots or placeholder folders).
    std::vector<CFoundItem*> Entries()
    {
        CFoundItemArray all;
        Volume->FoundItems->GetItems(all);
        std::vector<CFoundItem*> out;
        for (int i = 0; i < all.GetCount(); i++)
        {
            CFoundItem* item = all.GetAt(i);
            if (!item || (item->Flags & (FIF_VOLUME | FIF_LOST_FOLDER)) || item == Volume->FoundItems->Root)
                continue;
            out.push_back(item);
        }
        return out;
    }

    // Path from the root as the oracle writes it ("docs/sub1/x.txt"); "?lost/..." when the chain
    // of parents does not reach the root.
    std::wstring PathOf(const CFoundItem* item)
    {
        CFoundItems* store = Volume->FoundItems;
        std::wstring path = item->Name ? item->Name : L"";
        const CFoundItem* current = item;
        for (int depth = 0; depth < 256; depth++)
        {
            if (current->ParentId == store->Root->Id)
                return path;
            const CFoundItem* parent = 0;
            int cookie = -1;
            for (CFoundItem* p = store->FindById(current->ParentId, &cookie); p; p = store->FindById(current->ParentId, &cookie))
                if ((p->Flags & FIF_FOLDER) && p != current)
                {
                    parent = p;
                    break;
                }
            if (!parent || (parent->Flags & FIF_LOST_FOLDER))
                break;
            path = std::wstring(parent->Name ? parent->Name : L"") + L"/" + path;
            current = parent;
        }
        return L"?lost/" + path;
    }

    CVolume* Volume;
    CFileSystem_FAT* Fs;
};

// One line of `fls -r -p -l`.
struct CListed
{
    std::wstring Path;
    bool Deleted;
    bool Folder;
    int64_t Size;
    std::string Inode;
};

// Files and folders of the listing; the oracle's own virtual entries and the label are left out.
inline std::vector<CListed> ReadListing(const std::wstring& path)
{
    std::vector<CListed> out;
    for (const std::string& line : Split(ReadWholeFile(path), '\n'))
    {
        std::vector<std::string> fields = Split(line, '\t');
        if (fields.size() < 7)
            continue;
        const std::string& head = fields[0];
        if (head.compare(0, 3, "r/r") != 0 && head.compare(0, 3, "d/d") != 0)
            continue;
        if (fields[1].find("(Volume Label Entry)") != std::string::npos || fields[1].compare(0, 1, "$") == 0)
            continue;
        CListed item;
        item.Folder = head[0] == 'd';
        item.Deleted = head.find('*') != std::string::npos;
        size_t colon = head.find(':');
        size_t space = head.rfind(' ', colon);
        item.Inode = head.substr(space + 1, colon - space - 1);
        item.Path = FromUtf8(fields[1]);
        item.Size = _atoi64(fields[6].c_str());
        out.push_back(item);
    }
    return out;
}

// The oracle writes "^" for each byte of a short name it cannot show.
inline bool SamePath(const std::wstring& listed, const std::wstring& ours)
{
    if (listed.size() != ours.size())
        return false;
    for (size_t i = 0; i < listed.size(); i++)
        if (listed[i] != ours[i] && !(listed[i] == L'^' && ours[i] > 0x7F))
            return false;
    return true;
}

// The fixture images the script made, by kind ("good" or "corrupt").
inline std::vector<std::wstring> ImagesOfKind(const char* kind)
{
    std::vector<std::wstring> out;
    for (const std::string& line : Split(ReadWholeFile(FixturePath(L"fat_images/manifest.txt")), '\n'))
    {
        std::vector<std::string> fields = Split(line, '\t');
        if (fields.size() >= 4 && fields[2] == kind)
            out.push_back(FromUtf8(fields[0]));
    }
    return out;
}

} // namespace fat_test
