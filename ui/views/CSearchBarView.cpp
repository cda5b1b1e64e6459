// The find pane's search bar: its controls, the presets its choices make, and what "Search" hands on.
#include "ui/views/CSearchBarView.h"
#include "app/CApp.h"
#include "engine/base/CLanguages.h"
#include "engine/base/StringIds.h"
#include <commctrl.h>
#include <string.h>

namespace
{
// Keeps the bar's controls and its member variables in step and turns them into one set of
// criteria. A click on a choice runs the exchange and presets the controls that depend on it.
// "Search" repeats the exchange, adds the name mask, the custom size and the dates, and posts
// WM_FIND; GetCriteria then hands out what the members hold. A finished search reports back with
// kSearchDone, which frees the button and tells the user when nothing was found.
const UINT kSearchCaption = 163;   // "Search"
const UINT kNoFilesFound = 182;    // "No files found"

// 100-ns units of 7, 28 and 365 days.
const int64_t kPeriods[] = {0, 6048000000000ll, 24192000000000ll, 315360000000000ll};
// Runs parallel to kUnitTexts: the index chosen in the unit list picks the factor, so both arrays
// must keep the same order.
const int64_t kUnitFactors[] = {1, 1024, 1048576, 1073741824};
const UINT kUnitTexts[] = {IDS_UNIT_BYTES, IDS_UNIT_KB, IDS_UNIT_MB, IDS_UNIT_GB};
// The comparison list, in its order: " =", " >", " <".
const wchar_t* const kCompareTexts[] = {L" =", L" >", L" <"};
// Runs parallel to kCompareTexts: list index 1, " >", gives 1 and index 2, " <", gives -1.
const int kCompareValues[] = {0, 1, -1};

int64_t ToInt64(const FILETIME& ft)
{
    return (int64_t)(((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime);
}

FILETIME ToFileTime(int64_t v)
{
    FILETIME ft;
    ft.dwLowDateTime = (DWORD)((uint64_t)v & 0xFFFFFFFF);
    ft.dwHighDateTime = (DWORD)((uint64_t)v >> 32);
    return ft;
}

// The picker shows local time; the items carry UTC.
FILETIME PickerTime(HWND picker)
{
    SYSTEMTIME local = {}, utc = {};
    FILETIME ft = {0, 0};
    // A picker that holds no date gives the zero FILETIME.
    if (::SendMessageW(picker, DTM_GETSYSTEMTIME, 0, (LPARAM)&local) != GDT_VALID)
        return ft;
    // If the zone conversion fails, the local time is taken as UTC: the result is then off by the
    // zone's offset rather than lost.
    if (!::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc))
        utc = local;
    ::SystemTimeToFileTime(&utc, &ft);
    return ft;
}
}

CSearchBarView::CSearchBarView()
{
    memset(NameMask, 0, sizeof(NameMask));
    NameMask[0] = L'*';
}

HWND CSearchBarView::NotifyWindow() const
{
    return m_Notify ? m_Notify : (g_pApp ? g_pApp->MainWindow : nullptr);
}

void CSearchBarView::Now(FILETIME* now) const
{
    if (m_Clock)
        m_Clock(now);
    else
        ::GetSystemTimeAsFileTime(now);
}

LRESULT CSearchBarView::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    NameEdit = GetDlgItem(IDC_FIND_NAME);
    IgnoreFoldersCheck = GetDlgItem(IDC_FIND_IGNORE_FOLDERS);
    DateFromPicker = GetDlgItem(IDC_FIND_DATE_FROM);
    DateToPicker = GetDlgItem(IDC_FIND_DATE_TO);
    SizeEdit = GetDlgItem(IDC_FIND_SIZE);
    CompareCombo = GetDlgItem(IDC_FIND_COMPARE);
    UnitCombo = GetDlgItem(IDC_FIND_UNIT);
    for (const wchar_t* text : kCompareTexts)
        ::SendMessageW(CompareCombo, CB_ADDSTRING, 0, (LPARAM)text);
    ::SendMessageW(CompareCombo, CB_SETCURSEL, 0, 0);
    for (UINT id : kUnitTexts)
        ::SendMessageW(UnitCombo, CB_ADDSTRING, 0, (LPARAM)GetLangString(id));
    ::SendMessageW(UnitCombo, CB_SETCURSEL, 1, 0);
    ::SendMessageW(NameEdit, EM_LIMITTEXT, kNameMaskChars - 1, 0);

    // DoDataExchange(FALSE) writes these defaults to the controls, so they must be set before it.
    // UpdateControls then reads the controls back and enables what the defaults call for.
    SizeNumber = 0;
    SizeChoice = 0;
    DateChoice = 0;
    DeletedOnly = 1;
    IgnoreFolders = 1;
    DoDataExchange(FALSE);
    UpdateControls();
    DlgResize_Init(false, true, WS_CLIPCHILDREN);
    if (g_pApp)
        g_pApp->Languages.RegisterWindow(L"FindBar", m_hWnd);
    return TRUE;
}

void CSearchBarView::UpdateControls()
{
    // A size field left without a number while it is not used would stop every exchange after it.
    long long number = 0;
    if (winlib::GetRadioGroup(m_hWnd, IDC_FIND_SIZE_ANY) != 4 &&
        !winlib::GetControlInteger(m_hWnd, IDC_FIND_SIZE, true, INT32_MIN, INT32_MAX, number))
        winlib::SetControlInteger(m_hWnd, IDC_FIND_SIZE, SizeNumber);
    DoDataExchange(TRUE);
    bool specify = SizeChoice == 4;
    ::EnableWindow(SizeEdit, specify);
    ::EnableWindow(CompareCombo, specify);
    ::EnableWindow(UnitCombo, specify);
    // A preset size applies to files, so it checks and locks the files-only box. The box is set by
    // hand because the exchange has already run. Going back to choice 0 unlocks it but leaves it
    // checked.
    if (SizeChoice >= 1 && SizeChoice <= 3)
    {
        IgnoreFolders = 1;
        CheckDlgButton(IDC_FIND_IGNORE_FOLDERS, BST_CHECKED);
        ::EnableWindow(IgnoreFoldersCheck, FALSE);
    }
    else if (SizeChoice == 0)
        ::EnableWindow(IgnoreFoldersCheck, TRUE);
    ::EnableWindow(DateFromPicker, DateChoice == 4);
    ::EnableWindow(DateToPicker, DateChoice == 4);
    // The presets are below 100 KB (102400 bytes), below 1 MB (1048576) and above 1 MB. Choice 4
    // gets its limit and comparison only in OnSearch.
    switch (SizeChoice)
    {
    case 0: SizeLimit = 0; break;
    case 1: SizeLimit = 102400; SizeCompare = -1; break;
    case 2: SizeLimit = 1048576; SizeCompare = -1; break;
    case 3: SizeLimit = 1048576; SizeCompare = 1; break;
    default: break;
    }
}

LRESULT CSearchBarView::OnButtonClicked(WORD, WORD id, HWND, BOOL& bHandled)
{
    if (id == IDOK || id == IDCANCEL)
    {
        bHandled = FALSE;
        return 0;
    }
    UpdateControls();
    return 0;
}

LRESULT CSearchBarView::OnSearch(WORD, WORD, HWND, BOOL&)
{
    // A size that is not a number ends here, with the focus on it: no search runs on a guess.
    if (!DoDataExchange(TRUE))
        return 0;
    // The mask is not part of the exchange map, so it is read here. An empty field becomes "*".
    GetDlgItemText(IDC_FIND_NAME, NameMask, kNameMaskChars);
    NameMask[kNameMaskChars - 1] = L'\0';
    if (!NameMask[0])
        wcscpy(NameMask, L"*");
    if (SizeChoice == 4)
    {
        int compare = (int)::SendMessageW(CompareCombo, CB_GETCURSEL, 0, 0);
        int unit = (int)::SendMessageW(UnitCombo, CB_GETCURSEL, 0, 0);
        SizeCompare = compare >= 0 && compare < 3 ? kCompareValues[compare] : 0;
        // Widened before the multiplication: 3 with the GB factor gives 3221225472, more than an
        // int holds. Without a selection in the unit list the index is -1, and KB is used.
        SizeLimit = (int64_t)SizeNumber * kUnitFactors[unit >= 0 && unit < 4 ? unit : 1];
    }
    if (DateChoice >= 1 && DateChoice <= 3)
    {
        // The period counts back from the press of "Search", not from the click on the choice:
        // choice 1 gives the 7 days that end now.
        Now(&DateTo);
        DateFrom = ToFileTime(ToInt64(DateTo) - kPeriods[DateChoice]);
    }
    else if (DateChoice == 4)
    {
        DateFrom = PickerTime(DateFromPicker);
        DateTo = PickerTime(DateToPicker);
    }
    ::PostMessageW(NotifyWindow(), WM_FIND, 0, 0);
    return 0;
}

LRESULT CSearchBarView::OnCancel(WORD, WORD, HWND, BOOL&)
{
    ::PostMessageW(NotifyWindow(), WM_FIND_RESET, 0, 0);
    return 0;
}

void CSearchBarView::EnableSearch(BOOL enable)
{
    if (m_hWnd)
        ::EnableWindow(GetDlgItem(IDOK), enable);
}

LRESULT CSearchBarView::OnSearchDone(UINT, WPARAM found, LPARAM stopped, BOOL&)
{
    // Done before the early return, so that a stopped search frees the button too.
    EnableSearch(TRUE);
    if (stopped)
        return 0;
    if (m_Counter)
        found = (WPARAM)m_Counter();
    if (found == 0)
        g_pfnMessageBoxW(::GetAncestor(m_hWnd, GA_ROOT), GetLangString(kNoFilesFound), GetLangString(kSearchCaption),
                         MB_OK | MB_ICONINFORMATION);
    return 0;
}

CFindCriteria CSearchBarView::GetCriteria() const
{
    // The caller gets a copy, so later clicks in the bar do not change the criteria of a search
    // that holds it.
    CFindCriteria c;
    c.NameMask = NameMask[0] ? NameMask : L"*";
    c.DateChoice = DateChoice;
    c.DateFrom = DateFrom;
    c.DateTo = DateTo;
    c.SizeChoice = SizeChoice;
    c.SizeLimit = SizeLimit;
    c.SizeCompare = SizeCompare;
    c.DeletedOnly = DeletedOnly;
    c.IgnoreFolders = IgnoreFolders;
    return c;
}
