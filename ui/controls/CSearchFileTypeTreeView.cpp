// The check-box tree of file formats the sector scan looks for: fill, check rules, context menu.
#include "ui/controls/CSearchFileTypeTreeView.h"
#include "ui/dialogs/CObjectInformationView.h"
#include "engine/base/CLanguages.h"
#include "engine/base/StringIds.h"
#include "app/CApp.h"
#include "engine/scan/CSignatureList.h"
#include "resource.h"
#include "winlib/CMenu.h"

namespace
{
// Both numbers are positions in the image list and depend on the order in which FillImageList adds
// the two folder icons.
const int kImageFormat = 0;  // icon IDI_FOLDER: formats without an icon of their own
const int kImageGroup = 1;   // icon IDI_FOLDER_OPEN
const int kIconSize = 16;

// State images of a tree with check boxes.
const int kUnchecked = 1;
const int kChecked = 2;
}

CSearchFileTypeTreeView::CSearchFileTypeTreeView()
{
}

CSearchFileTypeTreeView::~CSearchFileTypeTreeView()
{
    // The tree may outlive this object (its page goes first): it must not keep our image list.
    if (m_hWnd && ::IsWindow(m_hWnd))
    {
        SetImageList(nullptr, TVSIL_NORMAL);
        UnsubclassWindow(TRUE);
    }
}

// Hooks the tree and fills it at once from the given list, or from the global one when list is
// null. The boxes start out unchecked; DoDataExchange(FALSE) must follow to show the records'
// flags.
BOOL CSearchFileTypeTreeView::SubclassWindow(HWND tree, CSignatureList* list)
{
    BOOL ok = CWindowImpl<CSearchFileTypeTreeView, CTreeViewCtrl>::SubclassWindow(tree);
    if (ok)
    {
        m_List = list ? list : g_pSignatures;
        Fill();
    }
    return ok;
}

// Rebuilds the images from scratch, the two folder icons first and the formats' own icons after
// them. It must run before the nodes are added, because they copy the ImageIndex stored in each
// record here.
void CSearchFileTypeTreeView::FillImageList()
{
    if (m_Images.IsNull())
        m_Images.Create(kIconSize, kIconSize, ILC_COLOR32 | ILC_MASK, 16, 16);
    else
        m_Images.RemoveAll();
    m_Images.SetBkColor(RGB(255, 255, 255));
    HINSTANCE inst = g_Module.GetResourceInstance();
    m_Images.AddIconResource(inst, IDI_FOLDER);
    m_Images.AddIconResource(inst, IDI_FOLDER_OPEN);
    if (m_List)
    {
        for (CSignature* record : m_List->Signatures)
        {
            if (!record->Icon)
                continue;
            // An icon that cannot be added gives a negative index, and the format then shows the
            // closed folder.
            int index = m_Images.AddIcon(record->Icon);
            record->ImageIndex = index >= 0 ? index : kImageFormat;
        }
    }
    SetImageList(m_Images, TVSIL_NORMAL);
}

// The text comes from the virtual NodeText, so a derived tree can label its nodes differently.
// TVI_LAST keeps the order of the signature list.
HTREEITEM CSearchFileTypeTreeView::AddNode(HTREEITEM parent, CSignature* record, int image, bool hasChildren)
{
    TVINSERTSTRUCTW ins = {};
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN | TVIF_STATE;
    ins.item.pszText = (LPWSTR)NodeText(record);
    ins.item.iImage = image;
    ins.item.iSelectedImage = image;
    // Announced before any child exists, so the group has its expand button from the start.
    ins.item.cChildren = hasChildren ? 1 : 0;
    // The node holds the record's address, not a copy: records must live as long as the nodes that
    // point to them.
    ins.item.lParam = (LPARAM)record;
    ins.item.state = INDEXTOSTATEIMAGEMASK(kUnchecked) | (hasChildren ? TVIS_EXPANDED : 0);
    ins.item.stateMask = TVIS_STATEIMAGEMASK | TVIS_EXPANDED;
    return InsertItem(&ins);
}

// Builds two levels, groups at the root and formats below. A hidden group takes its formats with
// it, and a format whose GroupId matches no shown group gets no node. Existing check marks are
// lost, so a refill needs DoDataExchange(FALSE) again.
void CSearchFileTypeTreeView::Fill()
{
    // Drawing is held back during the fill, then switched on and the whole tree invalidated once
    // at the end.
    SetRedraw(FALSE);
    DeleteAllItems();
    FillImageList();
    // Check boxes must be on before the first node goes in, or the nodes get no state image.
    ModifyStyle(0, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_DISABLEDRAGDROP |
                       TVS_CHECKBOXES);
    if (m_List)
    {
        for (CSignature* group : m_List->Groups)
        {
            if (!group->ShowFilesThisType)
                continue;
            HTREEITEM root = AddNode(TVI_ROOT, group, kImageGroup, true);
            if (!root)
                continue;
            for (CSignature* record : m_List->Signatures)
            {
                if (record->GroupId == group->GroupId && record->ShowFilesThisType)
                    AddNode(root, record, record->ImageIndex, false);
            }
            Expand(root, TVE_EXPAND);
        }
    }
    SetRedraw(TRUE);
    Invalidate();
}

CSignature* CSearchFileTypeTreeView::GetNodeRecord(HTREEITEM node) const
{
    return node ? (CSignature*)GetItemData(node) : nullptr;
}

// Searches both levels by address, so an equal copy of a record is not found. Null means that the
// record has no node, for instance because it is hidden.
HTREEITEM CSearchFileTypeTreeView::FindNode(const CSignature* record) const
{
    for (HTREEITEM group = GetRootItem(); group; group = GetNextSiblingItem(group))
    {
        if (GetNodeRecord(group) == record)
            return group;
        for (HTREEITEM node = GetChildItem(group); node; node = GetNextSiblingItem(node))
            if (GetNodeRecord(node) == record)
                return node;
    }
    return nullptr;
}

// Moves check marks between the format nodes and the field CheckField picks. Group marks are never
// saved, only derived after loading, and records without a node keep their value.
BOOL CSearchFileTypeTreeView::DoDataExchange(BOOL save)
{
    for (HTREEITEM group = GetRootItem(); group; group = GetNextSiblingItem(group))
    {
        for (HTREEITEM node = GetChildItem(group); node; node = GetNextSiblingItem(node))
        {
            CSignature* record = GetNodeRecord(node);
            if (!record)
                continue;
            uint32_t& field = CheckField(record);
            // Normalises to 0 or 1: a field loaded as 5 shows as checked and is saved as 1.
            if (save)
                field = GetCheckState(node) ? 1 : 0;
            else
                SetCheckState(node, field != 0);
        }
        if (!save)
            UpdateGroupCheck(group);
    }
    return TRUE;
}

// A group is checked as soon as one of its formats is. With three formats and one checked the
// group is checked; clearing that one clears the group too.
void CSearchFileTypeTreeView::UpdateGroupCheck(HTREEITEM group)
{
    if (!group)
        return;
    BOOL any = FALSE;
    for (HTREEITEM node = GetChildItem(group); node && !any; node = GetNextSiblingItem(node))
        any = GetCheckState(node);
    SetCheckState(group, any);
}

// The opposite direction of UpdateGroupCheck: the group's state, already toggled, is copied to all
// its formats.
void CSearchFileTypeTreeView::SetGroupChildrenChecks(HTREEITEM group)
{
    if (!group)
        return;
    BOOL check = GetCheckState(group);
    for (HTREEITEM node = GetChildItem(group); node; node = GetNextSiblingItem(node))
        SetCheckState(node, check);
}

void CSearchFileTypeTreeView::SetAllChecks(BOOL check)
{
    for (HTREEITEM group = GetRootItem(); group; group = GetNextSiblingItem(group))
    {
        SetCheckState(group, check);
        for (HTREEITEM node = GetChildItem(group); node; node = GetNextSiblingItem(node))
            SetCheckState(node, check);
    }
}

LRESULT CSearchFileTypeTreeView::OnLButtonDown(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    UINT flags = 0;
    // Hit-tested before the control sees the click, since its processing may scroll the tree and
    // put another node under the point.
    HTREEITEM node = HitTest(pt, &flags);
    // The control toggles the box itself; the group rule then follows from the new state.
    LRESULT result = DefWindowProc(msg, wParam, lParam);
    // The default processing can run other code that destroys the window, so it is checked before
    // the node is used.
    if (node && (flags & TVHT_ONITEMSTATEICON) && ::IsWindow(m_hWnd))
        AfterCheckBoxClick(node);
    return result;
}

// Call only after the control has toggled the box, as both rules read the new state. A node with a
// parent is a format and updates its group; one without is a group and updates its formats.
void CSearchFileTypeTreeView::AfterCheckBoxClick(HTREEITEM node)
{
    HTREEITEM parent = GetParentItem(node);
    if (parent)
        UpdateGroupCheck(parent);
    else
        SetGroupChildrenChecks(node);
}

// DoDataExchange reads and writes through this reference, so overriding it binds the same boxes to
// another field.
uint32_t& CSearchFileTypeTreeView::CheckField(CSignature* record) const
{
    return record->SearchEnable;
}

const wchar_t* CSearchFileTypeTreeView::NodeText(const CSignature* record) const
{
    return record->GetTitle();
}

LRESULT CSearchFileTypeTreeView::OnRButtonDown(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    ClientToScreen(&pt);
    // A tree without check boxes gets the other menu, under its own name for the language
    // registration.
    bool checkBoxes = (GetStyle() & TVS_CHECKBOXES) != 0;
    CMenu menu;
    if (!menu.LoadMenu(g_Module.GetResourceInstance(), checkBoxes ? IDR_FILE_TYPES_MENU : IDR_FILE_TYPE_MENU))
        return 0;
    if (g_pApp)
        g_pApp->Languages.RegisterMenu(checkBoxes ? L"FileTypesMenu" : L"FileTypeMenu", menu);
    CMenuHandle popup(menu.GetSubMenu(0));
    // With this window as the owner, the chosen command arrives here as WM_COMMAND.
    if (!popup.IsNull())
        popup.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, m_hWnd);
    return 0;
}

LRESULT CSearchFileTypeTreeView::OnCheckAll(WORD, WORD, HWND, BOOL&)
{
    SetAllChecks(TRUE);
    return 0;
}

LRESULT CSearchFileTypeTreeView::OnUncheckAll(WORD, WORD, HWND, BOOL&)
{
    SetAllChecks(FALSE);
    return 0;
}

LRESULT CSearchFileTypeTreeView::OnProperties(WORD, WORD, HWND, BOOL&)
{
    ShowProperties();
    return 0;
}

// Works on the selected node, whether group or format, and does nothing without a selection.
// DoModal returns only when the sheet is closed.
void CSearchFileTypeTreeView::ShowProperties()
{
    CSignature* record = GetNodeRecord(GetSelectedItem());
    if (!record)
        return;
    // The sheet edits the record in memory; the tree's texts and icons stay as they were.
    CObjectInformationView sheet(GetLangString(IDS_FORMAT_PROPERTIES));
    sheet.SetRecord(record, m_List);
    sheet.DoModal(::GetActiveWindow());
}
