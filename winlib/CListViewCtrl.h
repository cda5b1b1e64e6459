// Thin wrapper of the common list-view control.
#pragma once
#include "winlib/CWindow.h"
#include <commctrl.h>

// Wraps a list view by packing arguments into the control's structures and sending LVM_ messages
// through the private Send. Rows, columns and selection live in the control alone, so an index is
// good only until rows are inserted, removed or sorted. Failure comes back as the control reports
// it: -1 where an index is returned, FALSE or zero elsewhere.
template <class TBase>
class CListViewCtrlT : public TBase
{
public:
    WINLIB_CONTROL_BASICS(CListViewCtrlT, WC_LISTVIEWW)

    int InsertColumn(int col, LPCWSTR text, int format = LVCFMT_LEFT, int width = -1, int subItem = -1)
    {
        LVCOLUMNW c = {};
        // Width and subItem count only when not negative: with both left at -1 the mask holds just
        // text and format, and the control ignores cx and iSubItem.
        c.mask = LVCF_TEXT | LVCF_FMT | (width >= 0 ? LVCF_WIDTH : 0) | (subItem >= 0 ? LVCF_SUBITEM : 0);
        c.pszText = (LPWSTR)text;
        c.fmt = format;
        c.cx = width;
        c.iSubItem = subItem;
        return (int)Send(LVM_INSERTCOLUMNW, col, (LPARAM)&c);
    }
    BOOL GetColumn(int col, LVCOLUMNW* c) const { return (BOOL)Send(LVM_GETCOLUMNW, col, (LPARAM)c); }
    BOOL SetColumn(int col, const LVCOLUMNW* c) { return (BOOL)Send(LVM_SETCOLUMNW, col, (LPARAM)c); }
    BOOL SetColumnOrderArray(int count, const int* order) { return (BOOL)Send(LVM_SETCOLUMNORDERARRAY, count, (LPARAM)order); }
    int InsertItem(const LVITEMW* item) { return (int)Send(LVM_INSERTITEMW, 0, (LPARAM)item); }
    // Returns the row's actual index, which in a sorted list can differ from the one asked for.
    int InsertItem(int index, LPCWSTR text, int image = 0)
    {
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = index;
        item.pszText = (LPWSTR)text;
        item.iImage = image;
        return InsertItem(&item);
    }
    // Sub-item 0 is the row's own label; higher numbers are the further columns. The row must
    // already exist.
    BOOL SetItemText(int index, int subItem, LPCWSTR text)
    {
        LVITEMW item = {};
        item.iSubItem = subItem;
        item.pszText = (LPWSTR)text;
        return (BOOL)Send(LVM_SETITEMTEXTW, index, (LPARAM)&item);
    }
    // chars includes the terminator, and the result is the number of characters copied without it.
    int GetItemText(int index, int subItem, LPWSTR text, int chars) const
    {
        LVITEMW item = {};
        item.iSubItem = subItem;
        item.pszText = text;
        item.cchTextMax = chars;
        return (int)Send(LVM_GETITEMTEXTW, index, (LPARAM)&item);
    }
    // Later rows move up by one, so a loop that deletes several should run from the highest index
    // down.
    BOOL DeleteItem(int index) { return (BOOL)Send(LVM_DELETEITEM, index); }
    BOOL DeleteAllItems() { return (BOOL)Send(LVM_DELETEALLITEMS); }
    int GetItemCount() const { return (int)Send(LVM_GETITEMCOUNT); }
    // For owner-data lists: how many rows the control shows (flags LVSICF_...).
    BOOL SetItemCountEx(int count, DWORD flags = 0) { return (BOOL)Send(LVM_SETITEMCOUNT, count, flags); }
    // The search begins after start, so -1 includes the first row; the result is -1 when no row
    // matches. Passing each result back as start walks through all selected rows with
    // LVNI_SELECTED.
    int GetNextItem(int start, UINT flags) const { return (int)Send(LVM_GETNEXTITEM, start, MAKELPARAM(flags, 0)); }
    UINT GetSelectedCount() const { return (UINT)Send(LVM_GETSELECTEDCOUNT); }
    // Only the bits in mask change: state 0 with mask LVIS_SELECTED deselects a row and leaves its
    // focus alone. An index of -1 applies the change to all rows.
    BOOL SetItemState(int index, UINT state, UINT mask)
    {
        LVITEMW item = {};
        item.state = state;
        item.stateMask = mask;
        return (BOOL)Send(LVM_SETITEMSTATE, index, (LPARAM)&item);
    }
    UINT GetItemState(int index, UINT mask) const { return (UINT)Send(LVM_GETITEMSTATE, index, mask); }
    BOOL EnsureVisible(int index, BOOL partialOk = FALSE) { return (BOOL)Send(LVM_ENSUREVISIBLE, index, partialOk); }
    BOOL RedrawItems(int first, int last) { return (BOOL)Send(LVM_REDRAWITEMS, first, last); }
    // With mask 0 exStyle replaces the whole set of extended styles; otherwise only the bits in
    // mask change. The mask travels in WPARAM, ahead of the style.
    DWORD SetExtendedListViewStyle(DWORD exStyle, DWORD mask = 0)
        { return (DWORD)Send(LVM_SETEXTENDEDLISTVIEWSTYLE, mask, exStyle); }
    DWORD GetExtendedListViewStyle() const { return (DWORD)Send(LVM_GETEXTENDEDLISTVIEWSTYLE); }
    HIMAGELIST SetImageList(HIMAGELIST list, int type = LVSIL_SMALL)
        { return (HIMAGELIST)Send(LVM_SETIMAGELIST, type, (LPARAM)list); }
    HIMAGELIST GetImageList(int type = LVSIL_SMALL) const { return (HIMAGELIST)Send(LVM_GETIMAGELIST, type); }
    HWND GetHeader() const { return (HWND)Send(LVM_GETHEADER); }
    // The caller puts a point in client coordinates into info->pt; the result is -1 when no item
    // is there.
    int HitTest(LVHITTESTINFO* info) const { return (int)Send(LVM_HITTEST, 0, (LPARAM)info); }
    BOOL GetItemRect(int index, RECT* rc, UINT code = LVIR_BOUNDS) const
    {
        // The message reads left as the part of the item wanted, then overwrites the whole
        // rectangle with the answer.
        rc->left = (LONG)code;
        return (BOOL)Send(LVM_GETITEMRECT, index, (LPARAM)rc);
    }
    int GetTopIndex() const { return (int)Send(LVM_GETTOPINDEX); }
    int GetCountPerPage() const { return (int)Send(LVM_GETCOUNTPERPAGE); }

private:
    LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageW(this->m_hWnd, msg, w, l); }
};
typedef CListViewCtrlT<CWindow> CListViewCtrl;
