// The File Format Properties sheet and its Description and Technical Info pages.
#include "ui/dialogs/CObjectInformationView.h"
#include "app/CApp.h"
#include "engine/base/CLanguages.h"
#include "engine/base/StringIds.h"
#include "engine/scan/CSignatureList.h"
#include "winlib/CWinDataExchange.h"
#include <string>
#include <vector>

namespace
{
std::wstring ControlText(HWND dialog, int id)
{
    HWND control = ::GetDlgItem(dialog, id);
    int length = control ? ::GetWindowTextLengthW(control) : 0;
    std::vector<wchar_t> text((size_t)length + 2, L'\0');
    if (control)
        ::GetWindowTextW(control, text.data(), length + 1);
    return std::wstring(text.data());
}

void RegisterTexts(const wchar_t* section, HWND page)
{
    if (g_pApp)
        g_pApp->Languages.RegisterWindow(section, page);
}
}

CObjectInformationView::CObjectInformationView(LPCWSTR title)
    : CResizablePropertySheetImpl<CObjectInformationView>(title)
{
    // OK and Cancel only: no Apply button, no context help.
    m_psh.dwFlags |= PSH_NOAPPLYNOW | PSH_USEICONID;
    m_psh.dwFlags &= ~(DWORD)PSH_HASHELP;
    m_psh.pszIcon = MAKEINTRESOURCEW(IDI_FORMAT_PROPERTIES);
    AddPage(Description);
    AddPage(Technical);
    m_PageCount = 2;
}

void CObjectInformationView::SetRecord(CSignature* record, CSignatureList* list)
{
    if (m_Record || !record)
        return;
    m_Record = record;
    CSignatureList* owner = list ? list : g_pSignatures;
    Description.Record = Technical.Record = Signature.Record = record;
    Description.List = Technical.List = Signature.List = owner;
    if (record->Id >= (uint32_t)CObjectInformationView_TechDecription::kFirstUserId && !record->GroupFlag)
    {
        AddPage(Signature);
        m_PageCount = 3;
    }
}

LRESULT CObjectInformationView::OnPageInitialized(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    if (!m_Centred)
    {
        m_Centred = true;
        CenterWindow(GetParent());
    }
    bHandled = FALSE;
    return 0;
}

CObjectInformationView_Decription::CObjectInformationView_Decription()
    : CObjectInformationPage<CObjectInformationView_Decription>(GetLangString(IDS_FORMAT_PAGE_DESCRIPTION))
{
}

LRESULT CObjectInformationView_Decription::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    NotifySheet();
    RegisterTexts(L"FormatProperties.Description", m_hWnd);
    if (Record)
    {
        SetDlgItemText(IDC_FORMAT_TITLE, Record->Title.c_str());
        SetDlgItemText(IDC_FORMAT_DESCRIPTION, Record->Description.c_str());
    }
    bHandled = FALSE;
    return TRUE;
}

int CObjectInformationView_Decription::OnApply()
{
    // The address field is offered but the record has no place for it.
    if (Record)
    {
        Record->Title = ControlText(m_hWnd, IDC_FORMAT_TITLE);
        Record->Description = ControlText(m_hWnd, IDC_FORMAT_DESCRIPTION);
    }
    return PSNRET_NOERROR;
}

CObjectInformationView_TechDecription::CObjectInformationView_TechDecription()
    : CObjectInformationPage<CObjectInformationView_TechDecription>(GetLangString(IDS_FORMAT_PAGE_TECHNICAL))
{
}

LRESULT CObjectInformationView_TechDecription::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    NotifySheet();
    RegisterTexts(L"FormatProperties.TechInfo", m_hWnd);
    bHandled = FALSE;
    if (!Record)
        return TRUE;
    HWND groups = GetDlgItem(IDC_FORMAT_GROUP);
    m_InitialGroup = -1;
    if (List)
    {
        for (size_t i = 0; i < List->Groups.size(); ++i)
        {
            const CSignature* group = List->Groups[i];
            int at = (int)::SendMessageW(groups, CB_ADDSTRING, 0, (LPARAM)group->Title.c_str());
            if (at >= 0)
                ::SendMessageW(groups, CB_SETITEMDATA, at, (LPARAM)group->GroupId);
            if (m_InitialGroup < 0 && group->GroupId == Record->GroupId)
                m_InitialGroup = at;
        }
    }
    ::SendMessageW(groups, CB_SETCURSEL, m_InitialGroup >= 0 ? m_InitialGroup : 0, 0);
    // A group record's id is what its formats are filed under: it is not moved into another group.
    ::EnableWindow(groups, !Record->GroupFlag);
    SetDlgItemText(IDC_FORMAT_EXTENSIONS, Record->FileExtensions.c_str());
    SetDlgItemText(IDC_FORMAT_PREFIX, Record->Prefix.c_str());
    winlib::SetControlInteger(m_hWnd, IDC_FORMAT_SIZE, Record->DefaultSize);
    winlib::SetControlInteger(m_hWnd, IDC_FORMAT_ORDER, Record->SearchOrder);
    winlib::SetControlInteger(m_hWnd, IDC_FORMAT_ID, (long long)(int32_t)Record->Id);
    ::EnableWindow(GetDlgItem(IDC_FORMAT_ID), (int32_t)Record->Id >= kFirstUserId);
    return TRUE;
}

bool CObjectInformationView_TechDecription::ReadNumber(int id, bool isSigned, long long min, long long max,
                                                       long long& value)
{
    if (winlib::GetControlInteger(m_hWnd, id, isSigned, min, max, value))
        return true;
    ShowBadField(id);
    return false;
}

void CObjectInformationView_TechDecription::ShowBadField(int id)
{
    // The sheet may be on another tab when OK is pressed, and goes back to it when the apply ends: the
    // page is brought up once the apply is over, then the field gets the focus.
    HWND sheet = GetPropertySheet();
    int index = (int)::SendMessageW(sheet, PSM_HWNDTOINDEX, (WPARAM)m_hWnd, 0);
    if (index >= 0 && (HWND)::SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0) != m_hWnd)
        ::PostMessageW(sheet, PSM_SETCURSEL, (WPARAM)index, 0);
    ::MessageBeep(MB_OK);
    ::PostMessageW(m_hWnd, WM_NEXTDLGCTL, (WPARAM)GetDlgItem(id), TRUE);
}

bool CObjectInformationView_TechDecription::IdIsFree(long long id) const
{
    if (!List)
        return true;
    for (const CSignature* other : List->Signatures)
        if (other != Record && other->Id == (uint32_t)id)
            return false;
    return true;
}

int CObjectInformationView_TechDecription::OnApply()
{
    if (!Record)
        return PSNRET_NOERROR;
    Record->FileExtensions = ControlText(m_hWnd, IDC_FORMAT_EXTENSIONS);
    Record->Prefix = ControlText(m_hWnd, IDC_FORMAT_PREFIX);
    // A field that holds no number keeps the sheet open on it; the fields before it are stored.
    long long value = 0;
    if (!ReadNumber(IDC_FORMAT_SIZE, false, 0, 0xFFFFFFFFll, value))
        return PSNRET_INVALID;
    Record->DefaultSize = (uint32_t)value;
    if (!ReadNumber(IDC_FORMAT_ORDER, false, 0, 0xFFFFFFFFll, value))
        return PSNRET_INVALID;
    Record->SearchOrder = (uint32_t)value;
    if ((int32_t)Record->Id >= kFirstUserId)
    {
        // A user format keeps an id of the user range that no other record has (found items carry it
        // in 16 bits, and the registry names the record by it).
        if (!ReadNumber(IDC_FORMAT_ID, true, kFirstUserId, SIGNATURE_ID_MAX, value))
            return PSNRET_INVALID;
        if (!IdIsFree(value))
        {
            ShowBadField(IDC_FORMAT_ID);
            return PSNRET_INVALID;
        }
        Record->Id = (uint32_t)value;
    }
    // Only a group the user picked moves the record: an unlisted group shows the first entry.
    HWND groups = GetDlgItem(IDC_FORMAT_GROUP);
    int selected = (int)::SendMessageW(groups, CB_GETCURSEL, 0, 0);
    if (selected >= 0 && selected != (m_InitialGroup >= 0 ? m_InitialGroup : 0) && !Record->GroupFlag)
        Record->GroupId = (uint32_t)::SendMessageW(groups, CB_GETITEMDATA, selected, 0);
    return PSNRET_NOERROR;
}
