// Test support of the explore view: an in-memory computer with volumes and stores, a host window, readers of the
// tree and the list as the controls show them.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <stdint.h>
#include <string>
#include <vector>

#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFoundItems.h"

namespace explore_test
{
// No format is known, so a store keeps every entry whatever the signature database holds.
IFoundItemFormats* NoFormats();

// A computer of its own with hand-made volumes: the views under test are given it instead of the program's.
class CTestComputer
{
public:
    CTestComputer();
    ~CTestComputer();

    CVolume* AddPhysical(const wchar_t* description, DWORD deviceNumber);
    CVolume* AddLogical(char letter, const wchar_t* label, DWORD deviceNumber);
    CVolume* AddImage(const wchar_t* path);
    CVolume* AddFoundPartition(CVolume* drive, int64_t offset);

    // The store as an analysis leaves it before its walk: emptied, the volume indexed, the root under it.
    void PrepareStore(CVolume* volume, int64_t rootId = 0);
    // An entry stored the way a file-system walk stores one; created is in FILETIME units.
    CFoundItem* AddEntry(CVolume* volume, int64_t id, int64_t parentId, const wchar_t* name, uint16_t flags,
                         int64_t size = 0, uint64_t created = 0);
    CFoundItem* AddFolder(CVolume* volume, int64_t id, int64_t parentId, const wchar_t* name, bool deleted = false);
    CFoundItem* AddFile(CVolume* volume, int64_t id, int64_t parentId, const wchar_t* name, int64_t size,
                        bool deleted = false, uint64_t created = 0);

    CLocalComputer* Computer;
    std::vector<CVolume*> Volumes;

private:
    CVolume* Add(CVolume* volume);
};

// A top-level window with a placeholder child (control 1220) that hosts a view, recording what the view sends
// its host (WM_TREE_SELECTION, WM_COMMAND).
class CExploreHost
{
public:
    enum { PlaceholderId = 1220 };
    CExploreHost(int width = 820, int height = 520);
    ~CExploreHost();
    HWND Window;
    HWND Placeholder;
    std::vector<MSG> Notices;
    int Count(UINT message, WPARAM wParam = (WPARAM)-1) const;
};

// What the tree control shows (texts and images come through the view's display callback).
std::wstring NodeText(HWND tree, HTREEITEM node);
int NodeImage(HWND tree, HTREEITEM node);
bool NodeExpanded(HWND tree, HTREEITEM node);
bool NodeBold(HWND tree, HTREEITEM node);
std::vector<HTREEITEM> ChildNodes(HWND tree, HTREEITEM node);
std::vector<std::wstring> ChildTexts(HWND tree, HTREEITEM node);
HTREEITEM ChildByText(HWND tree, HTREEITEM node, const std::wstring& text);
// "a/b/c": the node reached from the first top-level node down by texts, expanding on the way; null if none.
HTREEITEM NodeByPath(HWND tree, HTREEITEM from, const std::wstring& path);
// A double click posted on the node's text, made visible first; false when the node shows nowhere.
bool DoubleClickNode(HWND tree, HTREEITEM node);
// The first point of the node's row, left of its text, that the control reports with the hit-test flag (its button
// TVHT_ONITEMBUTTON, its check icon TVHT_ONITEMSTATEICON); false when no such point shows.
bool PointOnNode(HWND tree, HTREEITEM node, UINT hitFlag, POINT* at);

// What the list control shows.
int RowCount(HWND list);
std::wstring CellText(HWND list, int row, int column);
int RowImage(HWND list, int row);
std::vector<std::wstring> ColumnTexts(HWND list, int column);
void SelectRows(HWND list, const std::vector<int>& rows);
int RowByName(HWND list, const std::wstring& name);

std::string Narrow(const std::wstring& text);
}

#include <memory>
#include "tests/harness/CWindowTestHarness.h"
#include "ui/views/CVolumeExploreView.h"

namespace explore_test
{
// Holds a store's lock on a thread of its own (as an analysis adding finds does) from its making until LetGo is set,
// or half a minute at most: Told says which.
struct CStoreLockHolder
{
    CFoundItems* Store = nullptr;
    HANDLE Taken = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE LetGo = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE Thread = nullptr;
    bool Told = false;

    explicit CStoreLockHolder(CFoundItems* store) : Store(store)
    {
        Thread = ::CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    ~CStoreLockHolder()
    {
        ::SetEvent(LetGo);
        ::WaitForSingleObject(Thread, harness::kWatchdogMs);
        ::CloseHandle(Thread);
        ::CloseHandle(Taken);
        ::CloseHandle(LetGo);
    }
    CStoreLockHolder(const CStoreLockHolder&) = delete;
    CStoreLockHolder& operator=(const CStoreLockHolder&) = delete;
    bool WaitUntilTaken() { return ::WaitForSingleObject(Taken, harness::kWatchdogMs) == WAIT_OBJECT_0; }
    // Lets go and waits for the thread's end.
    void Release()
    {
        ::SetEvent(LetGo);
        ::WaitForSingleObject(Thread, harness::kWatchdogMs);
    }
    static DWORD WINAPI Run(LPVOID param)
    {
        CStoreLockHolder* self = (CStoreLockHolder*)param;
        CFoundItemsLock hold(self->Store);
        ::SetEvent(self->Taken);
        self->Told = ::WaitForSingleObject(self->LetGo, 30000) == WAIT_OBJECT_0;
        return 0;
    }
};

// A view hosted in a window over a computer of its own: a disk with drive C: (analysed, selected) and its
// partition found at 1 MiB, a drive E: of no known disk, and an image.
//   C:\  docs\ (a.txt, sub\ (deep.bin)), photos\ (IMG_0001.JPG deleted), trash\ (deleted, holds old.txt),
//        readme.txt 700 B, big.bin 1 GiB + 1, gone.txt 1025 B deleted, zero.dat 0 B with no date
class CExploreViewTest : public CWindowTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the view (after a test changed the computer or the dialogs) in the host's placeholder.
    void CreateView();
    void Select(HTREEITEM node);
    // The list's rows after the view showed the folder at path ("C: (SYSTEM)/Filesystem/docs").
    HTREEITEM ShowFolder(const std::wstring& path);
    HWND TreeWindow() const { return View->Tree.m_hWnd; }
    HWND ListWindow() const { return View->List.m_hWnd; }
    HTREEITEM ComputerNode() const;

    std::unique_ptr<CTestComputer> Test;
    std::unique_ptr<CExploreHost> Host;
    std::unique_ptr<CVolumeExploreView> View;
    CExploreDialogs Fakes;
    CVolume* Disk = nullptr;
    CVolume* System = nullptr;
    CVolume* Data = nullptr;
    CVolume* Image = nullptr;
    CVolume* Found = nullptr;
    CFoundItem* Docs = nullptr;
    CFoundItem* Sub = nullptr;
    CFoundItem* Photos = nullptr;
    CFoundItem* Trash = nullptr;
    CFoundItem* ReadMe = nullptr;
    CFoundItem* Big = nullptr;
    CFoundItem* Gone = nullptr;
    CFoundItem* Zero = nullptr;
    CFoundItem* DocsA = nullptr;
    CFoundItem* Deep = nullptr;
    CFoundItem* Photo = nullptr;
    CFoundItem* Old = nullptr;
};
}
