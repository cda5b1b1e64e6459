// The found-files list: an owner-data report list of one found folder's files and folders, sorted by any column.
//
//   CFilesListView list;                      // the explore view's right pane, or the find pane's results
//   list.Create(parent, 0);                   // 0: with the four standard columns
//   list.SetFolder(folder, volume);           // what it shows (takes a use of the volume)
//   list.PostMessage(WM_FILL_FILES_LIST);     // or Refill(folder): reads the folder's children
//   list.UpdateFromStore();                   // at idle: rows the store added since; merged in slices
// The parent (then the notification window) answers LVN_GETDISPINFO and LVN_ODFINDITEM by passing them to
// OnGetDispInfo and FindItem, and receives WM_FILES_KEY, WM_FILES_FOCUS and the context menu's commands.
#pragma once
#include "ui/views/CFilesSorter.h"
#include "winlib/CImageList.h"
#include "winlib/CListViewCtrl.h"
#include "winlib/CMenu.h"
#include "winlib/CWindowImpl.h"
#include "engine/base/Messages.h"
#include "engine/found/CFoundItem.h"
#include "engine/found/CFoundItemArray.h"

#include <string>
#include <vector>

struct CFoundItem;
class CFoundItems;
class CFilesFilter;
class CLocalComputer;
class CVolume;

class CFilesListView : public CWindowImpl<CFilesListView, CListViewCtrl>
{
public:
    static LPCWSTR GetWndClassName() { return L"VantrellFilesList"; }
    static LPCWSTR GetWndSuperClassName() { return WC_LISTVIEWW; }

    // Rows keyed and merged in per slice while a folder is taken in: a small first slice after a refill, so
    // that the first page shows at once, then bigger ones, so that the merges into the rows in order (each
    // as long as those rows) stay few.
    enum { SliceRows = 4096, LargeSliceRows = 32768 };
    // Selections up to this many rows keep their items across a re-sort (row by row: the control has no call
    // for many rows but all, and under Wine even that one takes time in proportion to the rows); a larger one is
    // kept only when it holds every row.
    enum { KeptSelectionLimit = 20000 };

    // computer: whose filter and settings apply (null: the program's).
    explicit CFilesListView(CLocalComputer* computer = nullptr);
    ~CFilesListView();

    // Creates the control, hidden, in the parent (the notification window until told otherwise); with
    // noColumns 0 it has the columns Name, Size, Type and Date Modified.
    HWND Create(HWND parent, int noColumns, UINT id = 0);

    // The folder the list shows and the volume whose store it belongs to; a use of the volume is held
    // while it is the list's. Does not read the store (Refill does).
    void SetFolder(CFoundItem* folder, CVolume* volume);
    CFoundItem* GetFolder() const { return Folder; }
    CVolume* GetVolume() const { return Volume; }
    CFoundItems* GetStore() const;

    // Reads the children of the folder (null: the list's folder) from the list's store, keeps those the
    // filter shows, sorts them and selects row 0. Does nothing without a folder.
    void Refill(CFoundItem* folder);
    // Gives the control the rows' count after sorting new rows in; does nothing while Busy is set.
    void Refresh(int ignored = 0);
    // Appends an item the filter shows; safe from any thread (the find pane's search adds from its own).
    // Shown after the next Refresh. Returns 1 when appended.
    int AddItem(CFoundItem* item);
    // Ends a fill: the rows go at once. The fill runs on this thread in posted slices, so there is no thread to
    // wait for and nothing here blocks.
    void StopFill();
    // Takes in what the store holds in the shown folder now that the rows lack, reading the folder's children
    // again (for records that moved); true when rows changed.
    bool UpdateFromStore();
    // Takes in the records the store added to the shown folder since the rows were read, from the store's
    // records in the order added: only the new ones are looked at, however big the folder. True when any came.
    bool UpdateFromNewItems();
    // Forgets rows and folder without reading them (the store they came from was emptied).
    void Forget();
    // True when the store has been emptied since the rows were read from it.
    bool StoreEmptied() const;

    void SelectAll();
    // The next Refill of that folder selects this item's row (when it shows it) instead of row 0.
    void SelectAfterRefill(CFoundItem* folder, CFoundItem* item)
    {
        m_SelectAfterFolder = folder;
        m_SelectAfterRefill = item;
    }
    LRESULT OnGetDispInfo(NMLVDISPINFOW* info);
    LRESULT FindItem(NMLVFINDITEMW* find);

    // The item at a row the control shows; null for a row not below the count.
    CFoundItem* GetItemAt(int row) const;
    int GetRowCount() const { return LastCount; }
    // Items of the selected rows in row order.
    std::vector<CFoundItem*> GetSelectedItems() const;
    // True while a re-sort gives the selection back (the rows' state changes are not the user's).
    bool IsRestoringSelection() const { return m_Restoring; }
    // The row that shows the item, or -1.
    int FindRowOf(const CFoundItem* item) const;

    // The texts a row's cell shows (the same OnGetDispInfo gives the control).
    std::wstring CellText(int row, int column);
    int RowImage(int row);

    // The 14 row images, in the order both the list and the tree use (files, folders, scan finds, computer,
    // recycle bin), 16 x 16 with mask on white.
    static void AddFileImages(CImageList& list);
    // Adds an icon resource at the list's size; a blank stand-in when it cannot, so later indexes stay.
    static int AddIconResource(CImageList& list, UINT id);
    // Size text of the Size column: "unknown", "%I64d GB", "%I64d MB", "%I64d KB" or the bytes.
    static std::wstring SizeText(int64_t size);
    // Image of a record in the list and the tree (before the tree's open-folder step).
    static int ItemImage(const CFoundItem& fields, const CFoundItems* store);

    CFilesSorter Sorter;
    HWND Header;
    int LastCount;
    volatile LONG StopFlag;
    volatile LONG Busy;
    volatile LONG ForceRefresh;
    int SortColumn;
    int SortDescending;
    int LastKey;
    HWND NotifyWindow;
    CFilesFilter* Filter;
    CVolume* Volume;
    CFoundItem* Folder;

    BEGIN_MSG_MAP(CFilesListView)
        MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
        MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnLButtonDblClk)
        MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_RBUTTONDOWN, OnRButtonDown)
        MESSAGE_HANDLER(WM_FILL_FILES_LIST, OnFillFilesList)
        MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        MESSAGE_HANDLER(WM_LIST_CONTINUE, OnContinue)
        MESSAGE_HANDLER(WM_LIST_SORTED, OnSorted)
    END_MSG_MAP()

    // Posted to itself while rows wait to be merged in.
    enum { WM_LIST_CONTINUE = WM_APP + 0x300 };
    // Posted to itself by the sorter's thread when the order of a big folder is made.
    enum { WM_LIST_SORTED = WM_APP + 0x302 };
    // A header click's sort runs on the sorter's thread (the rows keep their order until it is taken in).
    bool IsSorting() const { return Sorter.IsSorting(); }

private:
    LRESULT OnKeyDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonDblClk(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnRButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnFillFilesList(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnNotify(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnContinue(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSorted(UINT, WPARAM, LPARAM, BOOL&);

    void OnHeaderClick(int column);
    void SetHeaderMarker(int column, bool marked);
    void ShowContextMenu(POINT screen);
    // The selection by item, taken before the rows move (the control keeps it by row number).
    struct CKeptSelection
    {
        int Selected = 0;
        bool All = false;
        std::vector<int> Rows;            // where they were
        std::vector<CFoundItem*> Items;   // sorted by address
        CFoundItem* Focused = nullptr;
        int FocusedRow = -1;
    };
    CKeptSelection KeepSelection() const;
    // The rows of the control's selection (selected of them at most) in row order.
    std::vector<int> SelectedRows(int selected) const;
    void TakeIncoming();
    void SortSlice(const CKeptSelection& kept);
    void ContinueLater();
    void ApplyCount(const CKeptSelection* kept);
    // heldRow: the row the control's selection was left on while the rows moved (-1: it followed its item).
    void PlaceFirstSelection(bool done, int heldRow = -1);
    int AddChildren(CFoundItemArray& children, int first, int end);
    std::wstring FieldText(const CFoundItem& fields, const CFoundItem* item, int column);
    bool CopyRow(int row, CFoundItem& fields, wchar_t* name, int capacity) const;
    CLocalComputer* Computer() const;

    CLocalComputer* m_Computer;
    CImageListManaged m_SmallImages;
    CImageListManaged m_HeaderImages;
    CMenu m_Menu;                        // the main menu's pop-ups, registered for translation once
    bool m_ResultsList;
    bool m_Posted;                       // a WM_LIST_CONTINUE is on its way
    bool m_Restoring;
    CFoundItem* m_SelectAfterFolder;
    CFoundItem* m_SelectAfterRefill;
    CFoundItem* m_FilledFolder;          // the folder the last Refill read
    bool m_Placing;                      // row 0 is to be selected when the rows are all in
    CFoundItem* m_PlacedItem;            // the row selected so, while the user has chosen no other
    CFoundItemArray m_Pending;           // children read but not yet filtered in
    int m_PendingNext;
    int m_SliceRows;
    uint64_t m_Generation;               // the store's change generation when the rows were read
    int m_ItemsSeen;                     // the store's records in the order added, up to the last read
    int m_ChildrenSeen;                  // children of the folder at the last read
    CFoundItem* m_FirstChildSeen;        // the first of them (new children come before it)
    // The rows a paint shows, copied from the store under one hold of its lock before the control draws them: a
    // cell at a time, each copy could wait for a thread that holds the lock (a sort keying the rows), and the waits
    // of a page of cells add up to a stall.
    struct CPaintRow
    {
        CFoundItem* Item;
        CFoundItem Fields;
        std::wstring Name;
        bool HasName;
    };
    void CopyPaintRows();
    class CDrawHold
    {
    public:
        explicit CDrawHold(CFilesListView& list);
        ~CDrawHold();
        CDrawHold(const CDrawHold&) = delete;
        CDrawHold& operator=(const CDrawHold&) = delete;

    private:
        CFilesListView& m_List;
    };
    int m_DrawHolds;
    bool m_DrawHeld;
    std::vector<CPaintRow> m_PaintRows;
    int m_PaintFirst;                    // the row of m_PaintRows[0]; -1 outside a paint
    CRITICAL_SECTION m_IncomingLock;
    std::vector<CFoundItem*> m_Incoming; // added by AddItem, taken in by Refresh
};
