// What the dialog and view tests share: format records added for a test, volumes with scan finds in memory,
// fixture images analysed by the real file-system pass, saved settings, a temporary folder, control input.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>
#include "TestUtil.h"
#include "engine/base/CLanguages.h"
#include "engine/base/CSettings.h"
#include "engine/base/EngineHost.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFoundItems.h"
#include "engine/scan/CSignatureList.h"
#include "resources/resource.h"
#include "tests/harness/CWindowTestHarness.h"

namespace dialogtest
{
inline std::string Utf8(const std::wstring& w)
{
    int n = ::WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? (size_t)n : 0, '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), &s[0], n, nullptr, nullptr);
    return s;
}

// A format record in the program's signature list for the life of the object.
class CScopedFormat
{
public:
    CScopedFormat(int id, uint32_t defaultSizeKb, const wchar_t* title, const wchar_t* description)
    {
        Record = new CSignature();
        Record->Id = (uint32_t)id;
        Record->DefaultSize = defaultSizeKb;
        Record->Title = title;
        Record->Description = description;
        g_pSignatures->Add(Record);
    }
    ~CScopedFormat()
    {
        std::vector<CSignature*>& all = g_pSignatures->Signatures;
        all.erase(std::remove(all.begin(), all.end(), Record), all.end());
        delete Record;
        g_pSignatures->RebuildMatcher();
    }
    CSignature* Record;
};

// Every find is of a known format: the one its record carries.
class CFormatsById : public IFoundItemFormats
{
public:
    int ForItem(CFoundItem* item, CFoundItemFormat* out) override { return ById(item->FormatId, out); }
    int ById(int formatId, CFoundItemFormat* out) override
    {
        if (formatId <= 0)
            return 0;
        memset(out, 0, sizeof(*out));
        out->Id = formatId;
        out->GroupId = 77;
        out->SearchEnable = 1;
        wcscpy(out->Prefix, L"found");
        wcscpy(out->Extension, L"bin");
        return 1;
    }
    int GroupTitle(int, wchar_t* out, int capacity) override
    {
        wcsncpy(out, L"Found formats", (size_t)capacity - 1);
        out[capacity - 1] = 0;
        return 1;
    }
};

inline void IgnoreChange(void*, CFoundItem*, int)
{
}

// A volume of a given size whose store holds sector-scan finds added by the test.
class CScanVolume
{
public:
    explicit CScanVolume(int64_t size)
    {
        Volume.Kind = VOL_IMAGE;
        Volume.DriveType = 7;
        Volume.Size = size;
        Volume.TotalSectors = size / 512;
        CFoundItems* store = Volume.FoundItems;
        store->Formats = &m_Formats;
        store->SetSink(IgnoreChange, nullptr);
        store->RemoveAll(&Volume);
        store->ActivateOffsetIndex();
    }
    // A find at the offset with a format id (0: none), stored as the sector scan stores it.
    CFoundItem* AddFind(int64_t offset, int formatId)
    {
        CFoundItem* hit = CFoundItem::Alloc();
        hit->StartOffset = offset;
        hit->Size = -1;
        hit->FormatId = (int16_t)formatId;
        hit->Flags = FIF_DELETED | FIF_SIZE_BY_NEXT;
        CFoundItem* kept = nullptr;
        Volume.FoundItems->TakeScanHit(hit, &kept);
        return kept;
    }
    CVolume Volume;

private:
    CFormatsById m_Formats;
};

// A copy of the settings put back at the end.
class CSavedSettings
{
public:
    CSavedSettings() : m_Saved(new CSettings(*HostSettings())) {}
    ~CSavedSettings()
    {
        *HostSettings() = *m_Saved;
        delete m_Saved;
    }

private:
    CSettings* m_Saved;
};

// Runs check with the language of that name in force and every open window translated to it (their own texts
// follow the translation notices, which the queue runs first); the language in force before comes back after, the
// windows translated again. A language whose file is not beside the program fails the test.
inline void WithLanguage(const wchar_t* name, const std::function<void()>& check)
{
    CLanguages* languages = HostLanguages();
    int before = languages->Index;
    languages->SetLanguageByName(name);
    bool inForce = languages->Index >= 0 && languages->Index < (int)languages->Names.size() &&
                   languages->Names[languages->Index] == name;
    EXPECT_TRUE(inForce) << "Languages\\" << Utf8(name) << ".lng beside the program";
    harness::PumpIdle();
    if (inForce)
        check();
    languages->SetLanguage(before);
    harness::PumpIdle();
}

// A fresh folder under the machine's /tmp (drive Z: of the prefix, so never on drive C:, which tests take for a
// drive being recovered), removed with what it holds at the end. Wine numbers the processes of each prefix on its
// own, so two test runs in two prefixes can share a process id: the folder's name carries the start time as well.
class CTempFolder
{
public:
    explicit CTempFolder(const wchar_t* name)
    {
        static LONG made = 0;
        Path = std::wstring(L"Z:\\tmp\\") + name + L"_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
               std::to_wstring(::GetTickCount()) + L"_" + std::to_wstring(::InterlockedIncrement(&made)) + L"\\";
        Remove();
        ::CreateDirectoryW(Path.c_str(), nullptr);
    }
    ~CTempFolder() { Remove(); }
    void Remove()
    {
        std::wstring from = Path + L'\0';
        SHFILEOPSTRUCTW op = {};
        op.wFunc = FO_DELETE;
        op.pFrom = from.c_str();
        op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
        ::SHFileOperationW(&op);
    }
    std::wstring Path;
};

// Runs the real file-system pass on a volume, as the analysis does, and waits for it (pumping this thread).
inline bool RunFileSystemPass(CVolume* volume)
{
    HANDLE thread = volume->StartFileSystemAnalysis();
    bool ended = harness::PumpUntil([&] { return !IsThreadRunning(thread); }, "the file-system pass");
    g_pComputer->StopAnalysis(volume, 1);
    return ended;
}

// The engine's records no longer name a volume the test is done with.
inline void ForgetVolume(CVolume* volume)
{
    if (g_pComputer->CurrentVolume == volume)
        g_pComputer->CurrentVolume = nullptr;
    if (g_pComputer->SelectedVolume == volume)
        g_pComputer->SelectedVolume = nullptr;
}

// The path below the root of a stored record ("docs\sub1\x.txt"), without the "W:\" of a lettered drive.
inline std::wstring StoredPath(CFoundItems* store, const CFoundItem* item)
{
    std::wstring full = store->GetFolderPath(item) + (item->Name ? item->Name : L"");
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\')
        full.erase(0, 3);
    else if (!full.empty() && full[0] == L'\\')
        full.erase(0, 1);
    return full;
}

// Every file the pass stored: "path|size|deleted" lines, sorted.
inline std::vector<std::wstring> StoredFiles(CVolume* volume)
{
    std::vector<std::wstring> out;
    CFoundItems* store = volume->FoundItems;
    for (int i = 0; i < store->Items.GetCount(); i++)
    {
        CFoundItem* item = store->Items.GetAt(i);
        if (!item || (item->Flags & (FIF_VOLUME | FIF_FOLDER)) || !item->Name)
            continue;
        out.push_back(StoredPath(store, item) + L"|" + std::to_wstring(item->Size) + (item->IsDeleted() ? L"|d" : L"|"));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A fixture image ("fat_images/fat16_4k.img") opened as a volume and walked by the real file-system pass (as the
// analysis does). Opened tells whether that worked; Problem says why not (a missing fixture fails the test).
class CAnalysedImage
{
public:
    explicit CAnalysedImage(const wchar_t* fixture)
    {
        std::wstring path = FixturePath(fixture);
        Volume = new CVolume();
        if (!FileExists(path))
        {
            Problem = "fixture missing: " + Utf8(fixture);
            return;
        }
        Problem = "the image does not open or its file-system pass does not end";
        Volume->Kind = VOL_IMAGE;
        Volume->DriveType = 7;
        Volume->Id = g_pComputer->NextId();
        Volume->Flags |= FIF_VOLUME;
        Volume->Name = (wchar_t*)Volume;
        wcsncpy(Volume->DevicePath, path.c_str(), VOL_PATH_LENGTH - 1);
        if (!Volume->OpenDrive())
            return;
        Volume->QueryImage();
        Volume->Analyse_Boot();
        Volume->Status = VOL_STATUS_READY;
        Opened = RunFileSystemPass(Volume);
    }
    ~CAnalysedImage()
    {
        ForgetVolume(Volume);
        delete Volume;
    }
    // The stored record of the entry at a path below the root ("docs\sub1\x.txt"), or null.
    CFoundItem* Find(const std::wstring& path, bool deleted = false)
    {
        CFoundItems* store = Volume->FoundItems;
        for (int i = 0; i < store->Items.GetCount(); i++)
        {
            CFoundItem* item = store->Items.GetAt(i);
            if (item && !(item->Flags & FIF_VOLUME) && item->Name && item->IsDeleted() == (deleted ? 1 : 0) &&
                StoredPath(store, item) == path)
                return item;
        }
        return nullptr;
    }
    CVolume* Volume;
    bool Opened = false;
    std::string Problem;
};

// Puts a text into an edit control as typing would leave it.
inline void TypeText(HWND edit, const std::wstring& text)
{
    ::SetWindowTextW(edit, text.c_str());
    ::SendMessageW(::GetParent(edit), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(edit), EN_CHANGE), (LPARAM)edit);
}

// Chooses an entry of a drop-down list as the user would (the parent hears of the change).
inline void ChooseEntry(HWND combo, int index)
{
    ::SendMessageW(combo, CB_SETCURSEL, index, 0);
    ::SendMessageW(::GetParent(combo), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(combo), CBN_SELCHANGE), (LPARAM)combo);
}

// Answers the probable file size dialog with a custom size: the number, its unit (index) and a scope button.
inline void AnswerCustomSize(HWND dialog, const wchar_t* number, int unit, int scopeButton)
{
    harness::Click(harness::FindControl(dialog, IDC_PS_RULE_CUSTOM));
    harness::Click(harness::FindControl(dialog, scopeButton));
    TypeText(harness::FindControl(dialog, IDC_PS_CUSTOM_NUMBER), number);
    ChooseEntry(harness::FindControl(dialog, IDC_PS_UNIT), unit);
    harness::Click(harness::FindControl(dialog, IDOK));
}

inline bool IsChecked(HWND dialog, int id)
{
    return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

inline std::wstring ComboText(HWND combo)
{
    int index = (int)::SendMessageW(combo, CB_GETCURSEL, 0, 0);
    wchar_t text[64] = L"";
    if (index >= 0 && ::SendMessageW(combo, CB_GETLBTEXTLEN, index, 0) < 63)
        ::SendMessageW(combo, CB_GETLBTEXT, index, (LPARAM)text);
    return text;
}

// Every text of a list-view row by row and column.
inline std::vector<std::vector<std::wstring>> ListRows(HWND list, int columns)
{
    std::vector<std::vector<std::wstring>> rows;
    int count = (int)::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
    for (int r = 0; r < count; r++)
    {
        std::vector<std::wstring> row;
        for (int c = 0; c < columns; c++)
        {
            wchar_t text[512] = L"";
            LVITEMW item = {};
            item.iSubItem = c;
            item.pszText = text;
            item.cchTextMax = 512;
            ::SendMessageW(list, LVM_GETITEMTEXTW, r, (LPARAM)&item);
            row.push_back(text);
        }
        rows.push_back(row);
    }
    return rows;
}


// Several modal windows one after the other (a question, then a progress dialog): each new window of this thread
// that shows gets the next script, inside whatever modal loop open() is in. A window still open after the watchdog
// fails the test and is ended. Returns open()'s result.
class CModalSequence
{
public:
    typedef std::function<void(HWND)> Script;

    static INT_PTR Run(const std::function<INT_PTR()>& open, const std::vector<Script>& scripts,
                       DWORD watchdogMs = harness::kWatchdogMs)
    {
        CModalSequence run;
        run.m_Scripts = scripts;
        run.m_Seen = harness::ThreadWindows();
        run.m_Before = run.m_Seen;
        run.m_Start = ::GetTickCount64();
        run.m_Watchdog = watchdogMs;
        CModalSequence* outer = Current();
        Current() = &run;
        UINT_PTR timer = ::SetTimer(nullptr, 0, 25, Tick);
        INT_PTR result = open();
        ::KillTimer(nullptr, timer);
        Current() = outer;
        EXPECT_EQ(scripts.size(), run.m_Next) << "fewer windows showed than the sequence has scripts";
        return result;
    }

private:
    static CModalSequence*& Current()
    {
        static CModalSequence* current = nullptr;
        return current;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        CModalSequence* run = Current();
        if (!run || run->m_InScript)
            return;
        std::set<HWND> now = harness::ThreadWindows();
        for (HWND window : now)
        {
            if (run->m_Seen.count(window) || !::IsWindowVisible(window) || !::IsWindowEnabled(window))
                continue;
            run->m_Seen.insert(window);
            if (run->m_Next >= run->m_Scripts.size())
                break;
            run->m_InScript = true;
            run->m_Scripts[run->m_Next++](window);
            run->m_InScript = false;
            return;
        }
        if (!run->m_GaveUp && ::GetTickCount64() - run->m_Start > run->m_Watchdog)
        {
            run->m_GaveUp = true;
            ADD_FAILURE() << "watchdog: a window of the sequence stayed open";
            for (HWND window : now)
                if (!run->m_Before.count(window) && ::IsWindowVisible(window))
                    ::EndDialog(window, -1);
        }
    }

    std::vector<Script> m_Scripts;
    size_t m_Next = 0;
    std::set<HWND> m_Seen;
    std::set<HWND> m_Before;
    ULONGLONG m_Start = 0;
    DWORD m_Watchdog = 0;
    bool m_InScript = false;
    bool m_GaveUp = false;
};
}
