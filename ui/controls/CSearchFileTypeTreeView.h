// The check-box tree of file formats the sector scan looks for: groups with their formats below them.
//
//   CSearchFileTypeTreeView m_Tree;                    // a member of the host page
//   m_Tree.SubclassWindow(GetDlgItem(IDC_TREE));       // in WM_INITDIALOG: takes the tree over and fills it
//   m_Tree.DoDataExchange(FALSE);                      // the records' SearchEnable into the check boxes
//   m_Tree.DoDataExchange(TRUE);                       // on leaving or applying the page: the checks back
// A format node's check box is its record's SearchEnable; a group is checked while any of its formats is.
// The tree's context menu offers Check All, Uncheck All and Properties... (the File Format Properties sheet).
// A twin tree derives from it and binds the check boxes to another field of the records (CheckField).
#pragma once
#include <stdint.h>
#include "winlib/CImageList.h"
#include "winlib/CTreeViewCtrl.h"
#include "winlib/CWindowImpl.h"
#include "engine/base/Messages.h"

class CSignature;
class CSignatureList;

class CSearchFileTypeTreeView : public CWindowImpl<CSearchFileTypeTreeView, CTreeViewCtrl>
{
public:
    CSearchFileTypeTreeView();
    ~CSearchFileTypeTreeView() override;

    // Takes over the host's tree control and fills it from the database (the computer's when list is null).
    // The result of the subclassing; the tree is filled only when it succeeded.
    BOOL SubclassWindow(HWND tree, CSignatureList* list = nullptr);

    // Load (save FALSE): every format node's check box from its record's SearchEnable, then its group.
    // Save (TRUE): every format node's check state into its record's SearchEnable (memory only). TRUE.
    BOOL DoDataExchange(BOOL save = FALSE);

    // The record a node shows: a group record for a root node, a format record for a child node.
    CSignature* GetNodeRecord(HTREEITEM node) const;
    // The node that shows this record, or null.
    HTREEITEM FindNode(const CSignature* record) const;

    // The rules the tree keeps, callable by the hosts as the clicks and commands call them.
    void SetAllChecks(BOOL check);
    void UpdateGroupCheck(HTREEITEM group);
    void SetGroupChildrenChecks(HTREEITEM group);

    // The File Format Properties sheet over the active window for the selected node's record; nothing
    // without a selection.
    virtual void ShowProperties();

    BEGIN_MSG_MAP(CSearchFileTypeTreeView)
        MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
        MESSAGE_HANDLER(WM_RBUTTONDOWN, OnRButtonDown)
        COMMAND_ID_HANDLER(ID_CHECK_ALL, OnCheckAll)
        COMMAND_ID_HANDLER(ID_UNCHECK_ALL, OnUncheckAll)
        COMMAND_ID_HANDLER(ID_FILE_TYPE_PROPERTIES, OnProperties)
    END_MSG_MAP()

protected:
    // What a twin tree changes: the record field a format node's check box stands for, and a node's text.
    virtual uint32_t& CheckField(CSignature* record) const;
    virtual const wchar_t* NodeText(const CSignature* record) const;
    // The group rule after a click on a node's check box (the control has toggled it already).
    void AfterCheckBoxClick(HTREEITEM node);
    // The database the tree shows (null when there is none).
    CSignatureList* List() const { return m_List; }

private:
    void Fill();
    void FillImageList();
    HTREEITEM AddNode(HTREEITEM parent, CSignature* record, int image, bool hasChildren);

    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnRButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCheckAll(WORD, WORD, HWND, BOOL&);
    LRESULT OnUncheckAll(WORD, WORD, HWND, BOOL&);
    LRESULT OnProperties(WORD, WORD, HWND, BOOL&);

    CImageListManaged m_Images;
    CSignatureList* m_List = nullptr;
};
