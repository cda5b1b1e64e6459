// The found-files list's cells: texts and images of a row, its row images, and the type-ahead search.
#include "ui/views/CFilesListView.h"
#include "ui/controls/ShownName.h"

#include "engine/base/CLanguages.h"
#include "engine/base/StringIds.h"
#include "engine/base/Utilities.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFoundItems.h"
#include "ExploreIcons.h"

#include <shlobj.h>
#include <algorithm>

namespace
{
// Longest text a cell is given (the control shows no more).
const int kCellChars = 1024;

const int64_t kKilobyte = 1024;
const int64_t kMegabyte = 1048576;
const int64_t kGigabyte = 1073741824;

// The shell's small icon of a special folder, or the program's stand-in.
void AddShellIcon(CImageList& list, int folderId, UINT standIn)
{
    SHFILEINFOW info = {};
    if (SUCCEEDED(GetSpecialFolderInfo(folderId, &info)) && info.hIcon)
    {
        // The image list makes its own copy of the icon, so the shell's handle is destroyed at
        // once, whether or not the add worked.
        int index = list.AddIcon(info.hIcon);
        ::DestroyIcon(info.hIcon);
        if (index >= 0)
            return;
    }
    CFilesListView::AddIconResource(list, standIn);
}

bool IsZero(const FILETIME& t)
{
    return t.dwLowDateTime == 0 && t.dwHighDateTime == 0;
}
}

int CFilesListView::AddIconResource(CImageList& list, UINT id)
{
    int index = list.AddIconResource(winlib::ModuleInstance(), id);
    // The system's application icon takes the slot of a resource that cannot be added. Images are
    // found by position, so a skipped one would shift all that follow.
    if (index < 0)
        index = list.AddIcon(::LoadIconW(nullptr, (LPCWSTR)IDI_APPLICATION));
    return index;
}

// The order is a contract with ItemImage, which returns bare positions counted from an empty list:
// 0 is IDI_FILE, 2 IDI_FOLDER, 6 IDI_FOLDER_DELETED, 10 IDI_SCAN_FILE. A new icon belongs at the
// end, or ItemImage's numbers must change with it.
void CFilesListView::AddFileImages(CImageList& list)
{
    static const UINT icons[] = {IDI_FILE,         IDI_FILE_DELETED,         IDI_FOLDER,
                                 IDI_FOLDER_OPEN,  IDI_FOLDER_HOLDS_DELETED, IDI_FOLDER_HOLDS_DELETED_OPEN,
                                 IDI_FOLDER_DELETED, IDI_FOLDER_DELETED_OPEN, IDI_LOST_FOLDER,
                                 IDI_LOST_FOLDER_OPEN, IDI_SCAN_FILE,       IDI_SCAN_FILE_DELETED};
    for (UINT id : icons)
        AddIconResource(list, id);
    AddShellIcon(list, CSIDL_DRIVES, IDI_COMPUTER);
    AddShellIcon(list, CSIDL_BITBUCKET, IDI_RECYCLE_BIN);
}

std::wstring CFilesListView::SizeText(int64_t size)
{
    // Only -1 marks an unknown size; zero is printed as a plain 0.
    if (size == -1)
        return GetBuiltInString(IDS_UNKNOWN);
    wchar_t text[64];
    // The divisions truncate: exactly 1 GiB reads 1024 MB, exactly 1024 bytes reads 1024.
    if (size > kGigabyte)
        _snwprintf(text, 64, L"%I64d GB", size / kGigabyte);
    else if (size > kMegabyte)
        _snwprintf(text, 64, L"%I64d MB", size / kMegabyte);
    else if (size > kKilobyte)
        _snwprintf(text, 64, L"%I64d KB", size / kKilobyte);
    else
        _snwprintf(text, 64, L"%I64d", size);
    // _snwprintf writes no terminator when the text fills the buffer.
    text[63] = 0;
    return text;
}

// The first matching test wins, so place goes before state: a folder directly under
// ITEM_ID_LOST_FILES gets image 6 even without FIF_DELETED, and one under ITEM_ID_LOST_FRAGMENTS
// gets 8 even with it.
int CFilesListView::ItemImage(const CFoundItem& fields, const CFoundItems* store)
{
    bool deleted = (fields.Flags & FIF_DELETED) != 0;
    if (fields.Flags & FIF_FOLDER)
    {
        // Compared by Id, not by address, because fields is usually a copy of the record.
        if (store && store->Root && fields.Id == store->Root->Id)
            return 3;
        if (fields.ParentId == ITEM_ID_LOST_FILES)
            return 6;
        if (fields.ParentId == ITEM_ID_LOST_FRAGMENTS || fields.Id == ITEM_ID_LOST_FRAGMENTS)
            return 8;
        if (deleted)
            return 6;
        return (fields.Flags & FIF_CONTAINS_DELETED) ? 4 : 2;
    }
    bool scan = (fields.Flags & FIF_SCAN_FOUND) != 0;
    if (deleted)
        return scan ? 11 : 1;
    return scan ? 10 : 0;
}

// Rows beyond a page this many are never copied ahead (a paint that spans more copies the rest cell by cell).
static const int kPaintRowsMax = 256;

// Copies the visible rows under a single hold of the store's lock, so that a paint need not take
// it again for each cell. CopyRow serves from these copies while m_PaintFirst is not negative.
void CFilesListView::CopyPaintRows()
{
    m_PaintRows.clear();
    m_PaintFirst = -1;
    CFoundItems* store = GetStore();
    if (!store || LastCount <= 0)
        return;
    int first = GetTopIndex();
    // The page count covers only rows that fit whole; the extra two allow for rows partly in view.
    int count = GetCountPerPage() + 2;
    if (first < 0 || first >= LastCount)
        return;
    if (count > kPaintRowsMax)
        count = kPaintRowsMax;
    // Near the end the page is cut to the rows left: with 100 rows and first at 95, a count of 22
    // becomes 5.
    if (count > LastCount - first)
        count = LastCount - first;
    try
    {
        m_PaintRows.reserve((size_t)count);
        std::vector<wchar_t> name(FOUND_ITEM_NAME_MAX + 1);
        CFoundItemsLock hold(store);
        for (int row = first; row < first + count; ++row)
        {
            CPaintRow copy;
            copy.Item = Sorter.GetAt(row);
            // A row that cannot be copied still takes its slot, since CopyRow finds a row by its
            // distance from m_PaintFirst. Its null Item matches no real item, so CopyRow asks the
            // store instead.
            if (!copy.Item || !store->CopyItem(copy.Item, &copy.Fields, name.data(), (int)name.size()))
                copy.Item = nullptr;
            copy.HasName = copy.Item && !(copy.Fields.Flags & FIF_VOLUME) && copy.Fields.Name;
            if (copy.HasName)
                copy.Name = copy.Fields.Name;
            // The name buffer is reused for the next row and gone after the loop, so no pointer to
            // it may stay in the copy; the text lives on in copy.Name.
            copy.Fields.Name = nullptr;
            m_PaintRows.push_back(copy);
        }
        // Set last, so the copies come into use only once all rows are in.
        m_PaintFirst = first;
    }
    catch (...)
    {
        // Running out of memory here costs only speed: the cells are then read one by one.
        m_PaintRows.clear();
        m_PaintFirst = -1;
    }
}

LRESULT CFilesListView::OnPaint(UINT message, WPARAM wParam, LPARAM lParam, BOOL&)
{
    CopyPaintRows();
    // The control asks for its cells from within this call, so the copies must be ready before it
    // and are dropped right after, lest later requests get stale values.
    LRESULT result = DefWindowProc(message, wParam, lParam);
    m_PaintRows.clear();
    m_PaintFirst = -1;
    return result;
}

// A copy of the row's record taken under the store's lock (names and sizes change under the list), or the one
// the paint in hand took; a volume row gets its display name.
bool CFilesListView::CopyRow(int row, CFoundItem& fields, wchar_t* name, int capacity) const
{
    CFoundItem* item = GetItemAt(row);
    if (!item)
        return false;
    CFoundItems* store = GetStore();
    const CPaintRow* copied = m_PaintFirst >= 0 && row >= m_PaintFirst && row - m_PaintFirst < (int)m_PaintRows.size()
                                  ? &m_PaintRows[(size_t)(row - m_PaintFirst)]
                                  : nullptr;
    // The item must still be the one copied, or a row whose item has changed would show another's
    // data. The capacity test keeps the subtraction below from wrapping round.
    if (copied && copied->Item == item && capacity > 0)
    {
        fields = copied->Fields;
        fields.Name = nullptr;
        if (copied->HasName)
        {
            size_t n = std::min(copied->Name.size(), (size_t)capacity - 1);
            copied->Name.copy(name, n);
            name[n] = 0;
            fields.Name = name;
        }
    }
    else if (store)
    {
        if (!store->CopyItem(item, &fields, name, capacity))
            return false;
    }
    else
    {
        fields = *item;
        fields.Name = nullptr;
    }
    if (fields.Flags & FIF_VOLUME)
    {
        // wcsncpy leaves a long name unterminated, hence the explicit zero after it. Capacity must
        // be at least 1 here.
        wcsncpy(name, ((CVolume*)item)->GetDisplayName(), (size_t)capacity - 1);
        name[capacity - 1] = 0;
        fields.Name = name;
    }
    return true;
}

// Texts come from the copied fields; the live item serves only to find the folder path.
std::wstring CFilesListView::FieldText(const CFoundItem& fields, const CFoundItem* item, int column)
{
    bool folder = (fields.Flags & FIF_FOLDER) != 0;
    switch (column)
    {
    case CFilesSorter::ColumnName:
        // Names come from the disk: drawn as they stand, a bidirectional override would turn the row around.
        return ShownName(fields.Name);
    case CFilesSorter::ColumnSize:
        return folder ? std::wstring() : SizeText(fields.Size);
    case CFilesSorter::ColumnType:
        // Volumes have no type text, which agrees with their sort key: the sorter indexes them as
        // a record without a name.
        if (fields.Flags & FIF_VOLUME)
            return std::wstring();
        // The type is named by the extension as the disk wrote it, so it is shown as safely as the name.
        return ShownName(Sorter.TypeName(fields.Name, fields.Attributes, folder));
    case CFilesSorter::ColumnDate:
    {
        // A time the disk did not give is no date at all, not 1601.
        if (IsZero(fields.CreationTime))
            return std::wstring();
        wchar_t text[202];
        FileTimeToText(&fields.CreationTime, text);
        return text;
    }
    case CFilesSorter::ColumnFolder:
        if (m_ResultsList && (fields.Flags & FIF_OWN_NAME) && GetStore())
            return ShownName(GetStore()->GetFolderPath(item).c_str(), 32768);
        return std::wstring();
    default:
        return std::wstring();
    }
}

std::wstring CFilesListView::CellText(int row, int column)
{
    CFoundItem fields;
    wchar_t name[FOUND_ITEM_NAME_MAX + 1];
    if (!CopyRow(row, fields, name, FOUND_ITEM_NAME_MAX + 1))
        return std::wstring();
    // fields.Name may point into the local buffer, so the text is built before returning.
    return FieldText(fields, GetItemAt(row), column);
}

int CFilesListView::RowImage(int row)
{
    CFoundItem fields;
    // The image depends on flags and ids alone, so room for one character and the terminator is
    // enough.
    wchar_t name[2];
    if (!CopyRow(row, fields, name, 2))
        return -1;
    return ItemImage(fields, GetStore());
}

LRESULT CFilesListView::OnGetDispInfo(NMLVDISPINFOW* info)
{
    if (!info || LastCount <= 0)
        return 0;
    LVITEMW& item = info->item;
    try
    {
        CFoundItem fields;
        wchar_t name[FOUND_ITEM_NAME_MAX + 1];
        if (!CopyRow(item.iItem, fields, name, FOUND_ITEM_NAME_MAX + 1))
            return 0;
        if (item.mask & LVIF_IMAGE)
            item.iImage = ItemImage(fields, GetStore());
        if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0)
        {
            std::wstring text = FieldText(fields, GetItemAt(item.iItem), item.iSubItem);
            // The terminator must fit too: with cchTextMax at 260, at most 259 characters are
            // copied.
            size_t n = std::min(text.size(), (size_t)std::min(item.cchTextMax, kCellChars) - 1);
            text.copy(item.pszText, n);
            item.pszText[n] = 0;
        }
    }
    catch (...)
    {
    }
    return 0;
}

// Searches from the start row to the end, then wraps round: with 10 rows and a start of 7 it tries
// 7 to 9, then 0 to 6. Returns the row, or -1 for no match.
LRESULT CFilesListView::FindItem(NMLVFINDITEMW* find)
{
    if (!find || !(find->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || !find->lvfi.psz || !find->lvfi.psz[0])
        return -1;
    // Only the first typed character counts, an ASCII letter in either case.
    wchar_t wanted = (wchar_t)(find->lvfi.psz[0] & ~0x20);
    int count = LastCount;
    // A start outside the list, such as one past the last row, becomes 0, which leaves the second
    // pass empty.
    int start = find->iStart >= 0 && find->iStart < count ? find->iStart : 0;
    try
    {
        // Held over the whole search, because the loop reads names from the live records and not
        // from copies.
        CFoundItemsLock hold(GetStore());
        for (int pass = 0; pass < 2; ++pass)
        {
            int from = pass == 0 ? start : 0;
            int to = pass == 0 ? count : start;
            for (int row = from; row < to; ++row)
            {
                const CFoundItem* item = Sorter.GetAt(row);
                if (!item || !(item->Flags & FIF_OWN_NAME) || (item->Flags & FIF_VOLUME) || !item->Name)
                    continue;
                // Both sides get the same mask, so 'a' (0x61) and 'A' (0x41) meet at 0x41, and a
                // digit still matches itself.
                if ((wchar_t)(item->Name[0] & ~0x20) == wanted)
                    return row;
            }
        }
    }
    catch (...)
    {
    }
    return -1;
}
