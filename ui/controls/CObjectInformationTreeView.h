// The check-box tree of file formats on the filters' file-types page: the formats the found-files list shows.
//
//   CObjectInformationTreeView m_Tree;                 // a member of the host page
//   m_Tree.SubclassWindow(GetDlgItem(1152));           // in WM_INITDIALOG: takes the tree over and fills it
//   m_Tree.DoDataExchange(FALSE);                      // the records' View flags into the check boxes
//   m_Tree.DoDataExchange(TRUE);                       // on OK: the checks back, then every record saved
// It is the scan's format tree with the check boxes bound to View instead of SearchEnable; a format whose
// title is empty is listed under its description, and a double-click opens the selected node's properties.
#pragma once
#include "ui/controls/CSearchFileTypeTreeView.h"

class CObjectInformationTreeView : public CSearchFileTypeTreeView
{
public:
    // Load (save FALSE): every format node's check box from its record's View, then its group.
    // Save (TRUE): every format node's check state into its record's View, then every record of the
    // database is written back to the registry. TRUE.
    BOOL DoDataExchange(BOOL save = FALSE);

    BEGIN_MSG_MAP(CObjectInformationTreeView)
        MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnLButtonDblClk)
        CHAIN_MSG_MAP(CSearchFileTypeTreeView)
    END_MSG_MAP()

protected:
    uint32_t& CheckField(CSignature* record) const override;
    const wchar_t* NodeText(const CSignature* record) const override;

private:
    LRESULT OnLButtonDblClk(UINT, WPARAM, LPARAM, BOOL&);
};
