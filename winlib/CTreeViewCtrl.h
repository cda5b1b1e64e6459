// Thin wrapper of the common tree-view control.
#pragma once
#include "winlib/CWindow.h"
#include <commctrl.h>

// Drives a tree view by synchronous messages; the items live in the control and are named by
// HTREEITEM handles, which are dead once the item is deleted. A walk starts at GetRootItem and
// goes on with GetChildItem and GetNextSiblingItem until they give null, all by way of
// GetNextItem. The helpers for text, data and state changes fill a TVITEMW whose mask names the
// fields that count, then pass it to GetItem or SetItem. Check boxes are state images, kept as a
// number within the item's state bits.
template <class TBase>
class CTreeViewCtrlT : public TBase
{
public:
    WINLIB_CONTROL_BASICS(CTreeViewCtrlT, WC_TREEVIEWW)

    HTREEITEM InsertItem(const TVINSERTSTRUCTW* ins) { return (HTREEITEM)Send(TVM_INSERTITEMW, 0, (LPARAM)ins); }
    // The mask decides which arguments count: with TVIF_TEXT alone the images, state and param are
    // stored in the structure but ignored by the control.
    HTREEITEM InsertItem(UINT mask, LPCWSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                         LPARAM param, HTREEITEM parent, HTREEITEM after)
    {
        TVINSERTSTRUCTW ins = {};
        ins.hParent = parent;
        ins.hInsertAfter = after;
        ins.item.mask = mask;
        ins.item.pszText = (LPWSTR)text;
        ins.item.iImage = image;
        ins.item.iSelectedImage = selectedImage;
        ins.item.state = state;
        ins.item.stateMask = stateMask;
        ins.item.lParam = param;
        return InsertItem(&ins);
    }
    BOOL DeleteItem(HTREEITEM item) { return (BOOL)Send(TVM_DELETEITEM, 0, (LPARAM)item); }
    BOOL DeleteAllItems() { return (BOOL)Send(TVM_DELETEITEM, 0, (LPARAM)TVI_ROOT); }
    BOOL Expand(HTREEITEM item, UINT code = TVE_EXPAND) { return (BOOL)Send(TVM_EXPAND, code, (LPARAM)item); }
    BOOL SelectItem(HTREEITEM item) { return (BOOL)Send(TVM_SELECTITEM, TVGN_CARET, (LPARAM)item); }
    BOOL EnsureVisible(HTREEITEM item) { return (BOOL)Send(TVM_ENSUREVISIBLE, 0, (LPARAM)item); }
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const { return (HTREEITEM)Send(TVM_GETNEXTITEM, code, (LPARAM)item); }
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    UINT GetCount() const { return (UINT)Send(TVM_GETCOUNT); }
    BOOL GetItem(TVITEMW* item) const { return (BOOL)Send(TVM_GETITEMW, 0, (LPARAM)item); }
    BOOL SetItem(const TVITEMW* item) { return (BOOL)Send(TVM_SETITEMW, 0, (LPARAM)item); }
    LPARAM GetItemData(HTREEITEM item) const
    {
        TVITEMW tvi = {};
        tvi.mask = TVIF_PARAM;
        tvi.hItem = item;
        // A failed lookup and a stored value of 0 look the same to the caller.
        return GetItem(&tvi) ? tvi.lParam : 0;
    }
    BOOL SetItemData(HTREEITEM item, LPARAM data)
    {
        TVITEMW tvi = {};
        tvi.mask = TVIF_PARAM;
        tvi.hItem = item;
        tvi.lParam = data;
        return SetItem(&tvi);
    }
    UINT GetItemState(HTREEITEM item, UINT mask) const { return (UINT)Send(TVM_GETITEMSTATE, (WPARAM)item, mask); }
    BOOL SetItemState(HTREEITEM item, UINT state, UINT mask)
    {
        TVITEMW tvi = {};
        tvi.mask = TVIF_STATE;
        tvi.hItem = item;
        tvi.state = state;
        // Bits outside the mask keep their value: state 0 with mask TVIS_BOLD turns bold off and
        // touches nothing else.
        tvi.stateMask = mask;
        return SetItem(&tvi);
    }
    // The state image (check boxes: 1 unchecked, 2 checked).
    int GetStateImage(HTREEITEM item) const { return (int)(GetItemState(item, TVIS_STATEIMAGEMASK) >> 12); }
    // The macro shifts the number left by 12 bits, which GetStateImage undoes: 2 becomes 0x2000.
    // The field is four bits wide, so the range is 0 to 15, with 0 for no image.
    BOOL SetStateImage(HTREEITEM item, int image) { return SetItemState(item, INDEXTOSTATEIMAGEMASK(image), TVIS_STATEIMAGEMASK); }
    // Only image 2 counts as checked; an item with no state image, or with image 3, gives FALSE.
    BOOL GetCheckState(HTREEITEM item) const { return GetStateImage(item) == 2; }
    BOOL SetCheckState(HTREEITEM item, BOOL check) { return SetStateImage(item, check ? 2 : 1); }
    BOOL GetItemText(HTREEITEM item, LPWSTR text, int chars) const
    {
        TVITEMW tvi = {};
        tvi.mask = TVIF_TEXT;
        tvi.hItem = item;
        tvi.pszText = text;
        // Counted in characters, with room for the closing null.
        tvi.cchTextMax = chars;
        return GetItem(&tvi);
    }
    BOOL SetItemText(HTREEITEM item, LPCWSTR text)
    {
        TVITEMW tvi = {};
        tvi.mask = TVIF_TEXT;
        tvi.hItem = item;
        tvi.pszText = (LPWSTR)text;
        return SetItem(&tvi);
    }
    // The rectangle serves both ways: the control reads the item handle from its first bytes, then
    // writes the result over it. On FALSE, as for an item inside a collapsed parent, those bytes
    // may still be the handle, so use the rectangle only after TRUE.
    BOOL GetItemRect(HTREEITEM item, RECT* rc, BOOL textOnly) const
    {
        *(HTREEITEM*)rc = item;
        return (BOOL)Send(TVM_GETITEMRECT, textOnly, (LPARAM)rc);
    }
    HTREEITEM HitTest(TVHITTESTINFO* info) const { return (HTREEITEM)Send(TVM_HITTEST, 0, (LPARAM)info); }
    HTREEITEM HitTest(POINT pt, UINT* flags) const
    {
        // The point is in client coordinates.
        TVHITTESTINFO info = {};
        info.pt = pt;
        HTREEITEM item = HitTest(&info);
        // A caller that needs only the item may pass null for the flags.
        if (flags)
            *flags = info.flags;
        return item;
    }
    HIMAGELIST SetImageList(HIMAGELIST list, int type = TVSIL_NORMAL)
        { return (HIMAGELIST)Send(TVM_SETIMAGELIST, type, (LPARAM)list); }
    HIMAGELIST GetImageList(int type = TVSIL_NORMAL) const { return (HIMAGELIST)Send(TVM_GETIMAGELIST, type); }

private:
    LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageW(this->m_hWnd, msg, w, l); }
};
typedef CTreeViewCtrlT<CWindow> CTreeViewCtrl;
