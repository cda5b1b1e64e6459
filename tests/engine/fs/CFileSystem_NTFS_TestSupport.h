// An NTFS reader on an image file behind a real volume, with its store, for the reader's tests.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "engine/fs/CFileSystem_NTFS.h"
#include "engine/found/CFoundItems.h"
#include "engine/device/CVolume.h"

namespace ntfs_test
{

// The reader with the application's stop flag and the volume's entry hook replaced: entries go
// straight into the store, and RunsLeft (when not negative) stops the walk after that many records.
class TestNtfs : public CFileSystem_NTFS
{
public:
    explicit TestNtfs(CVolume* volume) : CFileSystem_NTFS(volume), RunsLeft(-1) {}
    int RunsLeft;

protected:
    bool KeepRunning() override
    {
        if (RunsLeft < 0)
            return true;
        return RunsLeft-- > 0;
    }
    void HandEntry(CFoundItem* item) override
    {
        Volume->FoundItems->AddFromWalk(item);
    }
};

inline void IgnoreChange(void*, CFoundItem*, int) {}

class NtfsTestVolume
{
public:
    // An image in memory is written to a temporary file first; a path is used as it is.
    explicit NtfsTestVolume(const std::vector<uint8_t>& image) : Fs(0), m_temp(true)
    {
        wchar_t dir[MAX_PATH], file[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        GetTempFileNameW(dir, L"ntf", 0, file);
        m_path = file;
        HANDLE h = CreateFileW(file, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
        DWORD written = 0;
        if (h != INVALID_HANDLE_VALUE)
        {
            WriteFile(h, &image[0], (DWORD)image.size(), &written, 0);
            CloseHandle(h);
        }
    }
    explicit NtfsTestVolume(const std::wstring& path) : Fs(0), m_path(path), m_temp(false) {}

    ~NtfsTestVolume()
    {
        Volume.Close();
        if (m_temp)
            DeleteFileW(m_path.c_str());
    }

    bool Open()
    {
        Volume.Kind = VOL_IMAGE;
        Volume.DriveType = 7;
        wcsncpy(Volume.DevicePath, m_path.c_str(), VOL_PATH_LENGTH - 1);
        Volume.DevicePath[VOL_PATH_LENGTH - 1] = 0;
        if (!Volume.OpenDrive())
            return false;
        LARGE_INTEGER size;
        if (!GetFileSizeEx(Volume.Device, &size))
            return false;
        Volume.Size = size.QuadPart;
        Volume.TotalSectors = size.QuadPart / 512;
        CFoundItems* store = Volume.FoundItems;
        store->Formats = 0;
        store->SetSink(IgnoreChange, 0);
        store->RemoveAll(&Volume);
        store->Root->Id = 5;
        store->Root->ParentId = Volume.Id;
        store->Add(store->Root, 1);
        Fs = new TestNtfs(&Volume);
        return true;
    }

    // The walk; the reader makes itself the volume's file-system object (the volume frees it).
    int Load() { return Fs->Load(); }

    CFoundItems* Store() { return Volume.FoundItems; }

    // Every walked entry by its path below the root ("a\b\name").
    std::map<std::wstring, const CFoundItem*> ByPath()
    {
        std::map<std::wstring, const CFoundItem*> out;
        CFoundItems* store = Store();
        for (int i = 0; i < store->Items.GetCount(); i++)
        {
            CFoundItem* item = store->Items.GetAt(i);
            if (!item || (item->Flags & FIF_VOLUME) || item == store->Root || !item->Name)
                continue;
            std::wstring path = store->GetFolderPath(item) + item->Name;
            if (!path.empty() && path[0] == L'\\')
                path.erase(0, 1);
            out[path] = item;
        }
        return out;
    }

    CVolume Volume;
    TestNtfs* Fs;

private:
    std::wstring m_path;
    bool m_temp;
};

} // namespace ntfs_test
