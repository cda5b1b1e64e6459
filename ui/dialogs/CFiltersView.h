// The modal "Filters" sheet: the General page edits the found-files filter's name mask, deleted-only switch and
// date range, the File Types page its type mode and, through the format tree, the formats the lists show.
//
//   CFiltersView sheet(GetLangString(141), 0, nullptr);   // the computer's filter and signature database
//   sheet.DoModal(::GetActiveWindow());
//   // When the sheet closes having changed the filter or a format's View flag (OK or Cancel: a click stores at
//   // once), it sends CFiltersView::FilterChangedMessage() to the owner it ran over (or the window given to
//   // SetNotifyWindow), lParam the filter; the host refills its tree and list then. FilterChanged() says the same.
// Check boxes, the mask and the type mode go into the filter on every click; the dates and the format checks on
// OK. The picked dates cover whole days: the first from 00:00:00.000, the second up to 23:59:59.999, as local days
// in the time base the filter compares creation times in. The sheet never writes the filter to the registry.
#pragma once
#include "engine/base/Messages.h"
#include "engine/found/CFilesFilter.h"
#include "resources/FiltersResources.h"
#include "ui/controls/CObjectInformationTreeView.h"
#include "winlib/CDateTimePickerCtrl.h"
#include "winlib/CPropertySheetImpl.h"
#include "winlib/CWinDataExchange.h"
#include <vector>

class CSignatureList;

class CFiltersView_General : public CPropertyPageImpl<CFiltersView_General>,
                             public CWinDataExchange<CFiltersView_General>
{
public:
    enum { IDD = IDD_FILTERS_GENERAL };
    static const wchar_t* Section() { return L"Filters.General"; }
    // Characters of the mask the filter holds (its field keeps one more for the terminator).
    enum { MaskChars = FILTER_NAME_MASK_LENGTH - 1 };

    CFilesFilter* Filter;
    CDateTimePickerCtrl DateFrom;
    CDateTimePickerCtrl DateTo;

    explicit CFiltersView_General(CFilesFilter& filter);

    // The first (end false) or last (end true) moment of the day as a filter bound: local times when the filter
    // compares local creation times (DateByDay), else universal time, as the found items carry it. FALSE when the
    // day cannot be converted.
    static BOOL DayBound(const SYSTEMTIME& day, bool end, bool localBase, FILETIME* bound);
    // The day a stored bound falls on, as the pickers show it; FALSE for a value that is no date.
    static BOOL BoundDay(const FILETIME& bound, bool localBase, SYSTEMTIME* day);

    BEGIN_DDX_MAP(CFiltersView_General)
        DDX_CHECK(1128, Filter->NameMaskEnabled)
        DDX_TEXT_LEN(1153, Filter->NameMask, MaskChars)
        DDX_CHECK(1090, Filter->ShowDeletedOnly)
        DDX_CHECK(1127, Filter->DateEnabled)
        DDX_CHECK(1114, Filter->SizeEnabled)
    END_DDX_MAP()

    BEGIN_MSG_MAP(CFiltersView_General)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_CODE_HANDLER(BN_CLICKED, OnClick)
        CHAIN_MSG_MAP(CPropertyPageImpl<CFiltersView_General>)
    END_MSG_MAP()

    int OnApply() override;
    void OnHelp() override;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnClick(WORD, WORD, HWND, BOOL&);
    void UpdateEnabled();
    bool LocalBase() const { return Filter->DateByDay == 1; }
};

class CFiltersView_FileTypes : public CPropertyPageImpl<CFiltersView_FileTypes>
{
public:
    enum { IDD = IDD_FILTERS_FILE_TYPES };
    static const wchar_t* Section() { return L"Filters.FileTypes"; }

    CFilesFilter* Filter;
    CSignatureList* Signatures;
    CObjectInformationTreeView Tree;

    CFiltersView_FileTypes(CFilesFilter& filter, CSignatureList& signatures);

    BEGIN_MSG_MAP(CFiltersView_FileTypes)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_HANDLER(1122, BN_CLICKED, OnRadio)
        COMMAND_HANDLER(1085, BN_CLICKED, OnRadio)
        COMMAND_HANDLER(1086, BN_CLICKED, OnRadio)
        CHAIN_MSG_MAP(CPropertyPageImpl<CFiltersView_FileTypes>)
    END_MSG_MAP()

    int OnApply() override;
    void OnHelp() override;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnRadio(WORD, WORD id, HWND, BOOL&);
    void StoreTypeMode();
};

class CFiltersView : public CPropertySheetImpl<CFiltersView>
{
public:
    CFiltersView_General General;
    CFiltersView_FileTypes FileTypes;

    // Edits the computer's filter and its signature database.
    CFiltersView(LPCWSTR caption, UINT startPage = 0, HWND owner = nullptr);
    // The same over a filter and a database of the caller's.
    CFiltersView(LPCWSTR caption, UINT startPage, HWND owner, CFilesFilter& filter, CSignatureList& signatures);

    // Runs the sheet over parent; when it closes having changed what the lists show, the notice goes out.
    INT_PTR DoModal(HWND parent = ::GetActiveWindow());

    // The window the notice goes to instead of the owner of the modal run.
    void SetNotifyWindow(HWND window) { m_NotifyWindow = window; }
    // Whether the last run changed the filter's bytes or a format's View flag.
    bool FilterChanged() const { return m_Changed; }
    // The message the notice is sent as (registered once per process): wParam 0, lParam the CFilesFilter.
    static UINT FilterChangedMessage();

    BEGIN_MSG_MAP(CFiltersView)
        MESSAGE_HANDLER(WM_PAGE_INITIALIZED, OnPageInitialized)
        CHAIN_MSG_MAP(CPropertySheetImpl<CFiltersView>)
    END_MSG_MAP()

private:
    LRESULT OnPageInitialized(UINT, WPARAM, LPARAM, BOOL&);
    std::vector<uint32_t> ViewFlags() const;

    CFilesFilter& m_Filter;
    CSignatureList& m_Signatures;
    HWND m_NotifyWindow = nullptr;
    bool m_Centred = false;
    bool m_Changed = false;
};
