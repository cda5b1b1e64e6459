// The filters' format tree: the View binding, the description in place of an empty title, the double-click.
#include "ui/controls/CObjectInformationTreeView.h"
#include "engine/scan/CSignatureList.h"

BOOL CObjectInformationTreeView::DoDataExchange(BOOL save)
{
    CSearchFileTypeTreeView::DoDataExchange(save);
    // The only place where the database goes back to the registry: every value of every record with it.
    if (save && List())
        List()->SaveAll();
    return TRUE;
}

uint32_t& CObjectInformationTreeView::CheckField(CSignature* record) const
{
    return record->View;
}

const wchar_t* CObjectInformationTreeView::NodeText(const CSignature* record) const
{
    // A group's title; a format's title, or its description when it has no title.
    if (record->Title.empty() && record->GroupFlag == 0)
        return record->Description.c_str();
    return record->GetTitle();
}

LRESULT CObjectInformationTreeView::OnLButtonDblClk(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    UINT flags = 0;
    HTREEITEM node = HitTest(pt, &flags);
    // The control may toggle a check box on the second click as well: the group rule follows it.
    LRESULT result = DefWindowProc(msg, wParam, lParam);
    if (!::IsWindow(m_hWnd))
        return result;
    if (node && (flags & TVHT_ONITEMSTATEICON))
        AfterCheckBoxClick(node);
    ShowProperties();
    return result;
}
