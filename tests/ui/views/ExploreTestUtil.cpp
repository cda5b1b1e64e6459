// Test support of the explore view: in-memory computer and stores, the host window, readers of tree and list.
#include "tests/ui/views/ExploreTestUtil.h"

#include <gtest/gtest.h>
#include "engine/base/Messages.h"

namespace explore_test
{
namespace
{
// Answers 0 to each lookup and leaves the caller's output untouched. It has no state, so one
// object can serve all the stores.
class CNoFormats : public IFoundItemFormats
{
public:
    int ForItem(CFoundItem*, CFoundItemFormat*) override { return 0; }
    int ById(int, CFoundItemFormat*) override { return 0; }
    int GroupTitle(int, wchar_t*, int) override { return 0; }
};

// A sink that drops each change, given to a store as its volume is added.
void IgnoreChange(void*, CFoundItem*, int)
{
}

// The window procedure is a plain function and finds its host through this pointer, so only one
// CExploreHost can be in use at a time.
CExploreHost* g_Host = nullptr;

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Only these two messages are recorded, and they still go on to the default procedure, so
    // recording does not change the answer the view gets.
    if (g_Host && (msg == WM_TREE_SELECTION || msg == WM_COMMAND))
    {
        MSG m = {hwnd, msg, wParam, lParam, 0, {0, 0}};
        g_Host->Notices.push_back(m);
    }
    // The size message can come while the host window is still being made, before there is a
    // placeholder. The margin is the constructor's 10 pixels on each side, so a client area of 800
    // by 480 gives 780 by 460.
    if (msg == WM_SIZE && g_Host && g_Host->Placeholder)
        ::MoveWindow(g_Host->Placeholder, 10, 10, LOWORD(lParam) - 20, HIWORD(lParam) - 20, TRUE);
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}
}

IFoundItemFormats* NoFormats()
{
    // The object lives until the program ends, so it outlasts the volumes whose stores point to
    // it; those stores must not delete it.
    static CNoFormats formats;
    return &formats;
}

CTestComputer::CTestComputer() : Computer(new CLocalComputer())
{
    Computer->Filter.SetDefaults();
}

CTestComputer::~CTestComputer()
{
    // The computer goes first, while the volumes its list points to are still alive. The volumes
    // are owned by this class through Volumes and deleted afterwards.
    delete Computer;
    for (CVolume* volume : Volumes)
        delete volume;
}

// The last step of each maker below: it gives the volume its id, state and quiet store, and only
// then lists it with the computer. From here on this object owns the volume and callers keep a
// plain pointer.
CVolume* CTestComputer::Add(CVolume* volume)
{
    volume->Id = Computer->NextId();
    volume->Status = VOL_STATUS_READY;
    volume->FoundItems->Formats = NoFormats();
    volume->FoundItems->SetSink(IgnoreChange, nullptr);
    // No cap until a test sets one: the cap's second starts at the first notice counted.
    volume->FoundItems->NotificationsPerSecond = 0;
    Computer->VolumesList.Add(volume);
    Volumes.push_back(volume);
    return volume;
}

CVolume* CTestComputer::AddPhysical(const wchar_t* description, DWORD deviceNumber)
{
    CVolume* volume = new CVolume();
    volume->Kind = VOL_PHYSICAL;
    volume->DriveType = DRIVE_FIXED;
    wcsncpy(volume->Description, description, VOL_DESCRIPTION_LENGTH - 1);
    volume->DeviceNumber.DeviceNumber = deviceNumber;
    volume->DriveNumber = (int)deviceNumber;
    return Add(volume);
}

// The device number ties a drive to its disk: the fixture gives C: the number 0 of its physical
// disk, and E: the value (DWORD)-1, which matches no disk.
CVolume* CTestComputer::AddLogical(char letter, const wchar_t* label, DWORD deviceNumber)
{
    CVolume* volume = new CVolume();
    volume->Kind = VOL_LOGICAL;
    volume->DriveType = DRIVE_FIXED;
    volume->DriveLetter = letter;
    wcsncpy(volume->Label, label, VOL_LABEL_LENGTH - 1);
    volume->DeviceNumber.DeviceNumber = deviceNumber;
    return Add(volume);
}

CVolume* CTestComputer::AddImage(const wchar_t* path)
{
    CVolume* volume = new CVolume();
    volume->Kind = VOL_IMAGE;
    // The Windows drive types end at DRIVE_RAMDISK, which is 6; 7 is the program's own value for
    // an image file.
    volume->DriveType = 7;
    wcsncpy(volume->DevicePath, path, VOL_PATH_LENGTH - 1);
    return Add(volume);
}

CVolume* CTestComputer::AddFoundPartition(CVolume* drive, int64_t offset)
{
    CVolume* volume = new CVolume();
    volume->Kind = VOL_FOUND_PARTITION;
    // The parent is only pointed to, so the drive must be one that lives as long as this volume,
    // such as another volume of the same computer.
    volume->Parent = drive;
    volume->DeviceOffset = offset;
    volume->StartOffset = offset;
    return Add(volume);
}

void CTestComputer::PrepareStore(CVolume* volume, int64_t rootId)
{
    CFoundItems* store = volume->FoundItems;
    // The order matters: the old entries go, the volume is entered, the root gets its ids, and the
    // root is entered last so that it is filed under them. Entries added later with rootId as
    // their parent then hang under the root.
    store->RemoveAll(volume);
    store->Add(volume, 1);
    {
        // The lock covers just the two writes to the root and is let go at the closing brace,
        // before Add is called on the store again.
        CFoundItemsLock hold(store);
        store->Root->Id = rootId;
        store->Root->ParentId = volume->Id;
    }
    store->Add(store->Root, 1);
}

CFoundItem* CTestComputer::AddEntry(CVolume* volume, int64_t id, int64_t parentId, const wchar_t* name,
                                    uint16_t flags, int64_t size, uint64_t created)
{
    CFoundItem record;
    // Clears the record first, so fields not set below are zero and not leftovers of the stack.
    memset(&record, 0, sizeof(record));
    record.Id = id;
    record.ParentId = parentId;
    record.Flags = flags;
    record.Size = size;
    // Gives each id a sector of its own, so no two entries start at the same place: id 20 starts
    // at byte 10240.
    record.StartOffset = id * 512;
    record.CreationTime.dwLowDateTime = (DWORD)created;
    record.CreationTime.dwHighDateTime = (DWORD)(created >> 32);
    record.TreeItem = FOUND_ITEM_NO_TREE_ITEM;
    if (name)
        record.InitName(name);
    // The record is local and ends here; the pointer returned is the store's item, which is the
    // one tests must keep.
    return volume->FoundItems->AddFromWalk(&record);
}

CFoundItem* CTestComputer::AddFolder(CVolume* volume, int64_t id, int64_t parentId, const wchar_t* name, bool deleted)
{
    return AddEntry(volume, id, parentId, name, (uint16_t)(FIF_FOLDER | (deleted ? FIF_DELETED : 0)), 0);
}

CFoundItem* CTestComputer::AddFile(CVolume* volume, int64_t id, int64_t parentId, const wchar_t* name, int64_t size,
                                   bool deleted, uint64_t created)
{
    return AddEntry(volume, id, parentId, name, (uint16_t)(FIF_FILE | (deleted ? FIF_DELETED : 0)), size, created);
}

CExploreHost::CExploreHost(int width, int height) : Window(nullptr), Placeholder(nullptr)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.hCursor = ::LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
    // Each host registers the class again. After the first time the call fails because the name is
    // taken, which does no harm: the class already there has the same procedure.
    wc.lpszClassName = L"VantrellExploreTestHost";
    ::RegisterClassW(&wc);
    // Set before the window is made, since the window procedure already runs during
    // CreateWindowExW.
    g_Host = this;
    Window = ::CreateWindowExW(0, wc.lpszClassName, L"Explore view", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                               width, height, nullptr, nullptr, wc.hInstance, nullptr);
    RECT rc;
    ::GetClientRect(Window, &rc);
    Placeholder = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 10, 10, rc.right - 20, rc.bottom - 20,
                                    Window, (HMENU)(UINT_PTR)PlaceholderId, wc.hInstance, nullptr);
    ::ShowWindow(Window, SW_SHOWNORMAL);
}

CExploreHost::~CExploreHost()
{
    // A test may have destroyed the window already. The global pointer is cleared last, because
    // destroying the window still sends messages through HostProc.
    if (::IsWindow(Window))
        ::DestroyWindow(Window);
    g_Host = nullptr;
}

// A wParam of -1 matches any value, so Count(WM_COMMAND) counts all commands and a given wParam
// only the exact ones.
int CExploreHost::Count(UINT message, WPARAM wParam) const
{
    int n = 0;
    for (const MSG& m : Notices)
        if (m.message == message && (wParam == (WPARAM)-1 || m.wParam == wParam))
            ++n;
    return n;
}

std::wstring NodeText(HWND tree, HTREEITEM node)
{
    wchar_t text[1100] = L"";
    TVITEMW item = {};
    item.mask = TVIF_TEXT;
    item.hItem = node;
    item.pszText = text;
    item.cchTextMax = 1100;
    ::SendMessageW(tree, TVM_GETITEMW, 0, (LPARAM)&item);
    // The control may point pszText at another buffer instead of filling the one given, so the
    // text is read through the item and not from the local array.
    return item.pszText ? item.pszText : L"";
}

int NodeImage(HWND tree, HTREEITEM node)
{
    TVITEMW item = {};
    item.mask = TVIF_IMAGE;
    item.hItem = node;
    ::SendMessageW(tree, TVM_GETITEMW, 0, (LPARAM)&item);
    return item.iImage;
}

bool NodeExpanded(HWND tree, HTREEITEM node)
{
    return (::SendMessageW(tree, TVM_GETITEMSTATE, (WPARAM)node, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

bool NodeBold(HWND tree, HTREEITEM node)
{
    return (::SendMessageW(tree, TVM_GETITEMSTATE, (WPARAM)node, TVIS_BOLD) & TVIS_BOLD) != 0;
}

// A null node lists the top level. The children are those the control holds at this moment;
// nothing is expanded here.
std::vector<HTREEITEM> ChildNodes(HWND tree, HTREEITEM node)
{
    std::vector<HTREEITEM> children;
    HTREEITEM child = (HTREEITEM)::SendMessageW(tree, TVM_GETNEXTITEM, node ? TVGN_CHILD : TVGN_ROOT, (LPARAM)node);
    for (; child; child = (HTREEITEM)::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)child))
        children.push_back(child);
    return children;
}

std::vector<std::wstring> ChildTexts(HWND tree, HTREEITEM node)
{
    std::vector<std::wstring> texts;
    for (HTREEITEM child : ChildNodes(tree, node))
        texts.push_back(NodeText(tree, child));
    return texts;
}

HTREEITEM ChildByText(HWND tree, HTREEITEM node, const std::wstring& text)
{
    for (HTREEITEM child : ChildNodes(tree, node))
        if (NodeText(tree, child) == text)
            return child;
    return nullptr;
}

HTREEITEM NodeByPath(HWND tree, HTREEITEM from, const std::wstring& path)
{
    HTREEITEM node = from;
    size_t start = 0;
    // For "a/b" the first round takes "a" and moves start to 2, and the second finds no slash,
    // takes "b" and stops. A missing part makes node null and ends the loop. A path ending in a
    // slash looks for a child with empty text. Each node is expanded before its children are
    // searched, so children added on expansion are found.
    while (node && start <= path.size())
    {
        size_t slash = path.find(L'/', start);
        std::wstring part = path.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start);
        ::SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)node);
        node = ChildByText(tree, node, part);
        if (slash == std::wstring::npos)
            break;
        start = slash + 1;
    }
    return node;
}

bool DoubleClickNode(HWND tree, HTREEITEM node)
{
    ::SendMessageW(tree, TVM_ENSUREVISIBLE, 0, (LPARAM)node);
    RECT rc = {};
    memcpy(&rc, &node, sizeof(node));
    // The control gives no rectangle for a node under a collapsed parent. TRUE asks for the text's
    // rectangle alone, so a point 4 pixels in lies on the text. The click is posted, so the caller
    // must pump messages before its effect shows.
    if (!node || !::SendMessageW(tree, TVM_GETITEMRECT, TRUE, (LPARAM)&rc))
        return false;
    ::PostMessageW(tree, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(rc.left + 4, (rc.top + rc.bottom) / 2));
    return true;
}

bool PointOnNode(HWND tree, HTREEITEM node, UINT hitFlag, POINT* at)
{
    RECT rc = {};
    // The message takes the node in the rectangle's first bytes.
    memcpy(&rc, &node, sizeof(node));
    if (!node || !::SendMessageW(tree, TVM_GETITEMRECT, TRUE, (LPARAM)&rc))
        return false;
    TVHITTESTINFO hit = {};
    hit.pt.y = (rc.top + rc.bottom) / 2;
    // Walks the middle line of the row pixel by pixel up to the text and asks the control what
    // lies there, so no icon or indent width is assumed. The point is written only on success.
    for (hit.pt.x = 0; hit.pt.x < rc.left; ++hit.pt.x)
    {
        hit.flags = 0;
        if ((HTREEITEM)::SendMessageW(tree, TVM_HITTEST, 0, (LPARAM)&hit) == node && (hit.flags & hitFlag))
        {
            *at = hit.pt;
            return true;
        }
    }
    return false;
}

int RowCount(HWND list)
{
    return (int)::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
}

std::wstring CellText(HWND list, int row, int column)
{
    wchar_t text[1100] = L"";
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 1100;
    ::SendMessageW(list, LVM_GETITEMTEXTW, row, (LPARAM)&item);
    return text;
}

int RowImage(HWND list, int row)
{
    LVITEMW item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    // Preset to -1, so a row the list does not have is not taken for one with image 0.
    item.iImage = -1;
    ::SendMessageW(list, LVM_GETITEMW, 0, (LPARAM)&item);
    return item.iImage;
}

std::vector<std::wstring> ColumnTexts(HWND list, int column)
{
    std::vector<std::wstring> texts;
    for (int row = 0; row < RowCount(list); ++row)
        texts.push_back(CellText(list, row, column));
    return texts;
}

void SelectRows(HWND list, const std::vector<int>& rows)
{
    LVITEMW clear = {};
    // With the state left at 0 and row -1 this clears the selection of all rows at once. The focus
    // is not in the mask; it moves with the rows set below and ends on the last one given.
    clear.stateMask = LVIS_SELECTED;
    ::SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&clear);
    for (int row : rows)
    {
        LVITEMW item = {};
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        ::SendMessageW(list, LVM_SETITEMSTATE, row, (LPARAM)&item);
    }
}

int RowByName(HWND list, const std::wstring& name)
{
    for (int row = 0; row < RowCount(list); ++row)
        if (CellText(list, row, 0) == name)
            return row;
    return -1;
}

std::string Narrow(const std::wstring& text)
{
    // The first call only measures. The length is passed, so no closing zero is counted, and an
    // empty text gives 0 and skips the second call.
    int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string out((size_t)n, 0);
    if (n)
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], n, nullptr, nullptr);
    return out;
}
}

namespace explore_test
{
namespace
{
// 2024-01-01 00:00 UTC and an hour later, in FILETIME units.
const uint64_t kJanuary2024 = 133485408000000000ull;
// FILETIME counts steps of 100 nanoseconds: 3600 seconds * 10 000 000.
const uint64_t kHour = 36000000000ull;
}

void CExploreViewTest::SetUp()
{
    CWindowTest::SetUp();
    Test.reset(new CTestComputer());
    Disk = Test->AddPhysical(L"Test disk 0", 0);
    System = Test->AddLogical('C', L"SYSTEM", 0);
    Data = Test->AddLogical('E', L"", (DWORD)-1);
    Image = Test->AddImage(L"Z:\\images\\card.dsk");
    Found = Test->AddFoundPartition(Disk, 1048576);
    // The root gets id 0, so the entries below with parent 0 lie at the top of C:, those with
    // parent 10 in docs, and the one with parent 30 in docs\sub.
    Test->PrepareStore(System, 0);
    Docs = Test->AddFolder(System, 10, 0, L"docs");
    Photos = Test->AddFolder(System, 11, 0, L"photos");
    Trash = Test->AddFolder(System, 12, 0, L"trash", true);
    // The dates are an hour apart, so by date gone.txt comes before readme.txt and that before
    // big.bin, while zero.dat has none. The sizes lie just past a unit: 1025 is 1 KB + 1 and
    // 1073741825 is 1 GiB + 1.
    ReadMe = Test->AddFile(System, 20, 0, L"readme.txt", 700, false, kJanuary2024);
    Big = Test->AddFile(System, 21, 0, L"big.bin", 1073741825, false, kJanuary2024 + kHour);
    Gone = Test->AddFile(System, 22, 0, L"gone.txt", 1025, true, kJanuary2024 - kHour);
    Zero = Test->AddFile(System, 23, 0, L"zero.dat", 0, false, 0);
    Sub = Test->AddFolder(System, 30, 10, L"sub");
    DocsA = Test->AddFile(System, 31, 10, L"a.txt", 3, false, kJanuary2024);
    Deep = Test->AddFile(System, 40, 30, L"deep.bin", 37000, false, kJanuary2024);
    Photo = Test->AddFile(System, 50, 11, L"IMG_0001.JPG", 2048, true, kJanuary2024);
    Old = Test->AddFile(System, 60, 12, L"old.txt", 10, true, kJanuary2024);
    System->FoundItems->MarkContainsDeleted(Photo);
    // Both are set before the view is made, so its first filling of the tree already finds C:
    // selected.
    Test->Computer->SelectedVolume = System;
    Test->Computer->CurrentVolume = System;
    Host.reset(new CExploreHost());
    CreateView();
}

// Can be called again in a test. The old window is destroyed while its object still lives, and the
// dialogs are set before the new window exists. A failed ASSERT leaves this function only, not the
// test that called it.
void CExploreViewTest::CreateView()
{
    if (View && View->m_hWnd)
        ::DestroyWindow(View->m_hWnd);
    View.reset(new CVolumeExploreView(Test->Computer));
    View->SetDialogs(&Fakes);
    ASSERT_TRUE(View->CreateInPlaceholder(Host->Placeholder) != nullptr);
    View->RefillTree();
    PumpIdle();
}

void CExploreViewTest::TearDown()
{
    // Taken down in reverse order of making: the window first, then pending messages while the
    // view object still exists, then the view, and the computer last because the view was given a
    // pointer to it.
    if (View && View->m_hWnd)
        ::DestroyWindow(View->m_hWnd);
    PumpIdle();
    View.reset();
    Host.reset();
    Test.reset();
    CWindowTest::TearDown();
}

void CExploreViewTest::Select(HTREEITEM node)
{
    ::SendMessageW(TreeWindow(), TVM_SELECTITEM, TVGN_CARET, (LPARAM)node);
    PumpIdle();
}

HTREEITEM CExploreViewTest::ComputerNode() const
{
    return (HTREEITEM)::SendMessageW(TreeWindow(), TVM_GETNEXTITEM, TVGN_ROOT, 0);
}

// The path starts below the computer node. When a part is missing the selection stays as it was
// and null is returned.
HTREEITEM CExploreViewTest::ShowFolder(const std::wstring& path)
{
    HTREEITEM node = NodeByPath(TreeWindow(), ComputerNode(), path);
    if (node)
        Select(node);
    return node;
}
}
