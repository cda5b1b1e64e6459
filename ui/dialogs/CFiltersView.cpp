// The filters sheet: its two pages over the found-files filter, whole-day date bounds, and the change notice.
#include "ui/dialogs/CFiltersView.h"
#include "engine/base/CLanguages.h"
#include "engine/base/StringIds.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/scan/CSignatureList.h"
#include "ui/dialogs/SheetPages.h"
#include <string.h>

namespace
{
const UINT kGeneralTitle = 237;   // "General"
}

// ---- General ----

CFiltersView_General::CFiltersView_General(CFilesFilter& filter)
    : CPropertyPageImpl<CFiltersView_General>(GetLangString(kGeneralTitle)), Filter(&filter)
{
    m_psp.dwFlags |= PSP_HASHELP;
}

BOOL CFiltersView_General::DayBound(const SYSTEMTIME& day, bool end, bool localBase, FILETIME* bound)
{
    SYSTEMTIME local = day;
    local.wDayOfWeek = 0;
    local.wHour = end ? 23 : 0;
    local.wMinute = end ? 59 : 0;
    local.wSecond = end ? 59 : 0;
    local.wMilliseconds = end ? 999 : 0;
    if (localBase)
        return ::SystemTimeToFileTime(&local, bound);
    // The items' times are universal: the user's local day begins and ends at other universal moments.
    SYSTEMTIME universal;
    if (!::TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal))
        return FALSE;
    return ::SystemTimeToFileTime(&universal, bound);
}

BOOL CFiltersView_General::BoundDay(const FILETIME& bound, bool localBase, SYSTEMTIME* day)
{
    SYSTEMTIME stored;
    if (!::FileTimeToSystemTime(&bound, &stored))
        return FALSE;
    if (localBase)
    {
        *day = stored;
        return TRUE;
    }
    return ::SystemTimeToTzSpecificLocalTime(nullptr, &stored, day);
}

LRESULT CFiltersView_General::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    ::SendMessageW(GetPropertySheet(), WM_PAGE_INITIALIZED, 0, 0);
    SheetPages::RegisterTexts(Section(), m_hWnd);
    DateFrom.Attach(GetDlgItem(1066));
    DateTo.Attach(GetDlgItem(1067));
    // A bound that is no date (the all-ones end of the defaults) leaves its picker at today.
    SYSTEMTIME day;
    if (BoundDay(Filter->DateFrom, LocalBase(), &day))
        DateFrom.SetSystemTime(GDT_VALID, &day);
    if (BoundDay(Filter->DateTo, LocalBase(), &day))
        DateTo.SetSystemTime(GDT_VALID, &day);
    Filter->NameMask[FILTER_NAME_MASK_LENGTH - 1] = 0;
    // A longer mask would fail every exchange at the edit, and the check boxes after it would silently stop
    // reaching the filter: the edit takes no more than the field holds.
    ::SendDlgItemMessageW(m_hWnd, 1153, EM_LIMITTEXT, MaskChars, 0);
    UpdateEnabled();
    DoDataExchange(FALSE);
    return TRUE;
}

LRESULT CFiltersView_General::OnClick(WORD, WORD, HWND, BOOL&)
{
    DoDataExchange(TRUE);
    UpdateEnabled();
    return 0;
}

void CFiltersView_General::UpdateEnabled()
{
    BOOL dates = Filter->DateEnabled ? TRUE : FALSE;
    ::EnableWindow(DateFrom, dates);
    ::EnableWindow(DateTo, dates);
    ::EnableWindow(GetDlgItem(1153), Filter->NameMaskEnabled ? TRUE : FALSE);
}

int CFiltersView_General::OnApply()
{
    DoDataExchange(TRUE);
    // Both dates are written whether or not the date test is on, as whole days in the filter's time base.
    SYSTEMTIME day;
    FILETIME bound;
    if (DateFrom.GetSystemTime(&day) == GDT_VALID && DayBound(day, false, LocalBase(), &bound))
        Filter->DateFrom = bound;
    if (DateTo.GetSystemTime(&day) == GDT_VALID && DayBound(day, true, LocalBase(), &bound))
        Filter->DateTo = bound;
    return PSNRET_NOERROR;
}

void CFiltersView_General::OnHelp()
{
    SheetPages::ShowHelp();
}

// ---- File Types ----

CFiltersView_FileTypes::CFiltersView_FileTypes(CFilesFilter& filter, CSignatureList& signatures)
    : CPropertyPageImpl<CFiltersView_FileTypes>(GetLangString(IDS_SETTINGS_TAB_FILE_TYPES)), Filter(&filter),
      Signatures(&signatures)
{
    m_psp.dwFlags |= PSP_HASHELP;
}

LRESULT CFiltersView_FileTypes::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    ::SendMessageW(GetPropertySheet(), WM_PAGE_INITIALIZED, 0, 0);
    SheetPages::RegisterTexts(Section(), m_hWnd);
    if (Tree.SubclassWindow(GetDlgItem(1152), Signatures))
        Tree.DoDataExchange(FALSE);
    winlib::SetRadioGroup(m_hWnd, 1122, (int)Filter->TypeMode);
    static const WORD radios[] = {1122, 1085, 1086};
    BOOL handled = TRUE;
    if (Filter->TypeMode < 3)
        OnRadio(BN_CLICKED, radios[Filter->TypeMode], nullptr, handled);
    else
        ::EnableWindow(GetDlgItem(1152), FALSE);
    return TRUE;
}

LRESULT CFiltersView_FileTypes::OnRadio(WORD, WORD id, HWND, BOOL&)
{
    ::EnableWindow(GetDlgItem(1152), id == 1086 ? TRUE : FALSE);
    StoreTypeMode();
    return 0;
}

void CFiltersView_FileTypes::StoreTypeMode()
{
    // A stored mode no radio stands for stays as it is until the user picks one.
    int index = winlib::GetRadioGroup(m_hWnd, 1122);
    if (index >= 0)
        Filter->TypeMode = (uint32_t)index;
}

int CFiltersView_FileTypes::OnApply()
{
    if (Tree.m_hWnd)
        Tree.DoDataExchange(TRUE);
    StoreTypeMode();
    return PSNRET_NOERROR;
}

void CFiltersView_FileTypes::OnHelp()
{
    SheetPages::ShowHelp();
}

// ---- the sheet ----

CFiltersView::CFiltersView(LPCWSTR caption, UINT startPage, HWND owner)
    : CFiltersView(caption, startPage, owner, g_pComputer->Filter, g_pComputer->Signatures)
{
}

CFiltersView::CFiltersView(LPCWSTR caption, UINT startPage, HWND owner, CFilesFilter& filter,
                           CSignatureList& signatures)
    : CPropertySheetImpl<CFiltersView>(caption, startPage, owner),
      General(filter),
      FileTypes(filter, signatures),
      m_Filter(filter),
      m_Signatures(signatures)
{
    m_psh.dwFlags |= PSH_NOAPPLYNOW | PSH_NOCONTEXTHELP;
    AddPage(General);
    AddPage(FileTypes);
}

UINT CFiltersView::FilterChangedMessage()
{
    static const UINT message = ::RegisterWindowMessageW(L"MediaVantrell.FilterChanged");
    return message;
}

std::vector<uint32_t> CFiltersView::ViewFlags() const
{
    std::vector<uint32_t> flags;
    flags.reserve(m_Signatures.Signatures.size());
    for (const CSignature* record : m_Signatures.Signatures)
        flags.push_back(record->View);
    return flags;
}

INT_PTR CFiltersView::DoModal(HWND parent)
{
    CFilesFilter before;
    memcpy(&before, &m_Filter, sizeof(CFilesFilter));
    std::vector<uint32_t> viewsBefore = ViewFlags();
    m_Centred = false;
    INT_PTR result = CPropertySheetImpl<CFiltersView>::DoModal(parent);
    m_Changed = memcmp(&before, &m_Filter, sizeof(CFilesFilter)) != 0 || viewsBefore != ViewFlags();
    HWND notify = m_NotifyWindow ? m_NotifyWindow : parent;
    if (m_Changed && notify && ::IsWindow(notify))
        ::SendMessageW(notify, FilterChangedMessage(), 0, (LPARAM)&m_Filter);
    return result;
}

LRESULT CFiltersView::OnPageInitialized(UINT, WPARAM, LPARAM, BOOL&)
{
    if (!m_Centred)
    {
        m_Centred = true;
        CenterWindow(m_psh.hwndParent);
    }
    return 0;
}
