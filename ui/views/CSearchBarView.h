// The find pane's search bar: name mask, modification dates, size, deleted-only and files-only choices.
// "Search" posts WM_FIND and "Cancel" WM_FIND_RESET to the main window; the pane reads the criteria.
#pragma once
#include "winlib/CDialogImpl.h"
#include "winlib/CDialogResize.h"
#include "winlib/CWinDataExchange.h"
#include "engine/base/Messages.h"
#include "resource.h"
#include <stdint.h>
#include <functional>
#include <string>

// What one search tests, as the bar held it when "Search" was pressed. Dates are UTC, as the items' are.
struct CFindCriteria
{
    std::wstring NameMask = L"*";
    int DateChoice = 0;          // 0 any, 1 week, 2 month, 3 year, 4 the range below
    FILETIME DateFrom = {0, 0};
    FILETIME DateTo = {0, 0};
    int SizeChoice = 0;          // 0 any, 1 small, 2 medium, 3 large, 4 the comparison below
    int64_t SizeLimit = 0;       // bytes
    int SizeCompare = 0;         // -1 less than, 0 equal to, 1 greater than
    BOOL DeletedOnly = TRUE;
    BOOL IgnoreFolders = TRUE;
};

class CSearchBarView : public CDialogImpl<CSearchBarView>,
                       public CWinDataExchange<CSearchBarView>,
                       public CDialogResize<CSearchBarView>
{
public:
    enum { IDD = IDD_FIND_BAR };
    static const int kNameMaskChars = 2048;

    // Edits of the controls it reads.
    HWND NameEdit = nullptr, IgnoreFoldersCheck = nullptr, DateFromPicker = nullptr, DateToPicker = nullptr,
         SizeEdit = nullptr, CompareCombo = nullptr, UnitCombo = nullptr;

    int DateChoice = 0;
    wchar_t NameMask[kNameMaskChars];
    FILETIME DateFrom = {0, 0};
    FILETIME DateTo = {0, 0};
    int64_t SizeLimit = 0;
    int SizeChoice = 0;
    BOOL DeletedOnly = TRUE;
    BOOL IgnoreFolders = TRUE;
    int SizeNumber = 0;
    int SizeCompare = 0;

    CSearchBarView();

    // The criteria as the last "Search" (or preset) left them.
    CFindCriteria GetCriteria() const;
    // The window "Search" and "Cancel" post to (the main window when null).
    void SetNotifyWindow(HWND window) { m_Notify = window; }
    // The clock the date choices count back from (the system's when null), for tests.
    void SetClock(void (*clock)(FILETIME*)) { m_Clock = clock; }
    // "Search" is disabled while a search runs.
    void EnableSearch(BOOL enable);
    // What a finished search counts as found (the number its notice carries when none is given).
    void SetResultCounter(std::function<int()> counter) { m_Counter = counter; }

    BEGIN_DDX_MAP(CSearchBarView)
        DDX_RADIO(IDC_FIND_SIZE_ANY, SizeChoice)
        DDX_RADIO(IDC_FIND_DATE_ANY, DateChoice)
        DDX_INT(IDC_FIND_SIZE, SizeNumber)
        DDX_CHECK(IDC_FIND_DELETED_ONLY, DeletedOnly)
        DDX_CHECK(IDC_FIND_IGNORE_FOLDERS, IgnoreFolders)
    END_DDX_MAP()

    BEGIN_DLGRESIZE_MAP(CSearchBarView)
        DLGRESIZE_CONTROL(IDC_FIND_NAME, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(IDC_FIND_DATE_FROM, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(IDC_FIND_DATE_TO, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(IDC_FIND_SIZE, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(IDC_FIND_UNIT, DLSZ_MOVE_X)
        DLGRESIZE_CONTROL(IDC_FIND_LINE1, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(IDC_FIND_LINE2, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(IDC_FIND_LINE3, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(IDC_FIND_LINE4, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(IDOK, DLSZ_MOVE_X | DLSZ_MOVE_Y)
        DLGRESIZE_CONTROL(IDCANCEL, DLSZ_MOVE_X | DLSZ_MOVE_Y)
    END_DLGRESIZE_MAP()

    BEGIN_MSG_MAP(CSearchBarView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(kSearchDone, OnSearchDone)
        COMMAND_ID_HANDLER(IDOK, OnSearch)
        COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
        COMMAND_CODE_HANDLER(BN_CLICKED, OnButtonClicked)
        CHAIN_MSG_MAP(CDialogResize<CSearchBarView>)
    END_MSG_MAP()

    // Posted by the search when it ends: wParam = the number of items found, lParam 1 when it was stopped.
    static const UINT kSearchDone = WM_USER + 100;

    // Saves the exchange and enables, locks and presets the controls as the choices want.
    void UpdateControls();

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSearchDone(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSearch(WORD, WORD, HWND, BOOL&);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
    LRESULT OnButtonClicked(WORD, WORD, HWND, BOOL&);
    HWND NotifyWindow() const;
    void Now(FILETIME* now) const;

    HWND m_Notify = nullptr;
    void (*m_Clock)(FILETIME*) = nullptr;
    std::function<int()> m_Counter;
};
