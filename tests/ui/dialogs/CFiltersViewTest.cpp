// The filters sheet: each criterion and their combination change exactly their bytes of the filter (on a click or
// on OK, Cancel undoing no click), a record stored and reloaded byte for byte, whole-day date bounds in the time
// base the filter compares in, the mask's length, the type mode and the tree, the change notice, Help, pictures.
#include <gtest/gtest.h>
#include "app/CApp.h"
#include "engine/found/CFoundItem.h"
#include "engine/scan/CSignatureList.h"
#include "tests/harness/CWindowTestHarness.h"
#include "tests/ui/dialogs/SheetTestUtil.h"
#include "ui/dialogs/CFiltersView.h"
#include "winlib/CResizablePropertySheetImpl.h"
#include <functional>
#include <string>
#include <vector>

using namespace harness;
using namespace sheettest;

namespace
{
// SetUp and TearDown delete this key with everything below it, so nothing but test data may be
// kept here.
const wchar_t kTestKey[] = L"Software\\Vantrell\\MediaVantrellTests\\Filters";

SYSTEMTIME Day(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0, WORD ms = 0)
{
    SYSTEMTIME st = {};
    st.wYear = year;
    st.wMonth = month;
    st.wDay = day;
    st.wHour = hour;
    st.wMinute = minute;
    st.wSecond = second;
    st.wMilliseconds = ms;
    return st;
}

// The creation time of an item made at this local wall-clock moment, as a disk gives it (universal time).
FILETIME CreatedAtLocal(const SYSTEMTIME& local)
{
    // A null time zone means the one set on this machine, with the daylight saving rule that
    // applies on the given date. That is the offset of that day and not of today.
    SYSTEMTIME universal;
    FILETIME ft = {};
    EXPECT_TRUE(::TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal));
    EXPECT_TRUE(::SystemTimeToFileTime(&universal, &ft));
    return ft;
}

// Converts the fields as they stand, without any shift between local and universal time.
FILETIME Moment(const SYSTEMTIME& st)
{
    FILETIME ft = {};
    EXPECT_TRUE(::SystemTimeToFileTime(&st, &ft));
    return ft;
}

// Compares the date alone, because the time of day held by a picker is of no interest to the
// tests.
bool SameDay(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

std::string DayText(const SYSTEMTIME& st)
{
    return std::to_string(st.wYear) + "-" + std::to_string(st.wMonth) + "-" + std::to_string(st.wDay);
}

// The byte offsets at which two records differ, as text ("none" when they are the same).
std::string Differences(const CFilesFilter& a, const CFilesFilter& b)
{
    // Works on raw bytes, padding included, just as the memcmp in the tests does. Records that
    // differ in bytes 24 and 25 give "24 25 ".
    const uint8_t* pa = reinterpret_cast<const uint8_t*>(&a);
    const uint8_t* pb = reinterpret_cast<const uint8_t*>(&b);
    std::string out;
    for (size_t i = 0; i < sizeof(CFilesFilter); ++i)
        if (pa[i] != pb[i])
            out += std::to_string(i) + " ";
    return out.empty() ? "none" : out;
}

SYSTEMTIME PickerDay(HWND page, int id)
{
    SYSTEMTIME st = {};
    ::SendDlgItemMessageW(page, id, DTM_GETSYSTEMTIME, 0, (LPARAM)&st);
    return st;
}

void SetPicker(HWND page, int id, const SYSTEMTIME& st)
{
    ASSERT_TRUE(::SendDlgItemMessageW(page, id, DTM_SETSYSTEMTIME, GDT_VALID, (LPARAM)&st));
}

// The owner of the sheet, counting the change notices it gets.
struct NoticeCounter
{
    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM w, LPARAM l)
    {
        // The message number comes from a function call at run time, so it cannot be a case label
        // and is compared here.
        if (msg == CFiltersView::FilterChangedMessage())
        {
            NoticeCounter* self = (NoticeCounter*)::GetWindowLongPtrW(h, GWLP_USERDATA);
            // Messages sent while the window is being created arrive before Make has stored the
            // pointer, so it can still be null.
            if (self)
            {
                ++self->Count;
                // The notice carries the changed filter in its last parameter. It is kept so that
                // a test can check that it is the very record the sheet was given.
                self->Filter = (CFilesFilter*)l;
            }
            return 0;
        }
        return ::DefWindowProcW(h, msg, w, l);
    }
    // Can be called more than once: a second registration of the class fails, but the window is
    // still created from the first. The window keeps a plain pointer to this object, so the object
    // must stay in place until the window is destroyed.
    HWND Make(int x, int y, int w, int hgt)
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VantrellFiltersTestOwner";
        wc.hbrBackground = (HBRUSH)(COLOR_APPWORKSPACE + 1);
        ::RegisterClassW(&wc);
        HWND h = ::CreateWindowExW(0, wc.lpszClassName, L"owner", WS_POPUP | WS_VISIBLE, x, y, w, hgt, nullptr,
                                   nullptr, wc.hInstance, nullptr);
        ::SetWindowLongPtrW(h, GWLP_USERDATA, (LONG_PTR)this);
        return h;
    }
    int Count = 0;
    CFilesFilter* Filter = nullptr;
};

struct RecordRow
{
    uint32_t Id;
    const wchar_t* Title;
    const wchar_t* Group;
    uint32_t View;
};
// Shown and hidden formats alternate, which gives 1, 0, 1, 0. The tree test stores the exact
// opposite, so each of the records has to change.
const RecordRow kRecords[] = {
    {1001, L"JPEG", L"Pictures", 1}, {1002, L"PNG", L"Pictures", 0}, {1003, L"PDF", L"Documents", 1},
    {1004, L"ZIP", L"Archives", 0},
};

class CFiltersViewTest : public CWindowTest
{
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
        m_Owner = m_Notices.Make(40, 40, 720, 520);
        // Keeps the format database below the test key, where the tree test looks for what OK has
        // written.
        m_List.ProgramKey = kTestKey;
        for (const RecordRow& row : kRecords)
        {
            CSignature* record = new CSignature();
            record->Id = row.Id;
            record->Title = row.Title;
            record->Group = row.Group;
            record->View = row.View;
            record->ShowFilesThisType = 1;
            m_List.Add(record);
        }
        // Follows the last Add, so that the groups are built from the complete list.
        m_List.BuildGroups();
        PrepareFilter(m_Filter);
    }
    void TearDown() override
    {
        ::DestroyWindow(m_Owner);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
        CWindowTest::TearDown();
    }

    // A filter as one stored earlier: whole-day dates, and reserved bytes that are not the defaults, which every
    // exchange must keep as they are.
    static void PrepareFilter(CFilesFilter& f)
    {
        // The defaults come first, because they would otherwise overwrite the values set below.
        f.SetDefaults();
        // Each byte gets a value that depends on its position, so cleared, shifted or swapped
        // bytes show up in the comparison.
        for (size_t i = 0; i < sizeof(f.Reserved24); ++i)
            f.Reserved24[i] = (uint8_t)(0xA0 + i);
        for (size_t i = 0; i < sizeof(f.Reserved680); ++i)
            f.Reserved680[i] = (uint8_t)(0x30 + i);
        // Needs more than 32 bits, so a copy cut down to 32 bits would be noticed.
        f.Reserved656 = 0x123456789LL;
        wcscpy(f.NameMask, L"*.doc");
        // The second argument picks the end of the day: false gives the first moment of 10
        // January, and true gives the last one of 20 January.
        ASSERT_TRUE(CFiltersView_General::DayBound(Day(2024, 1, 10), false, false, &f.DateFrom));
        ASSERT_TRUE(CFiltersView_General::DayBound(Day(2024, 1, 20), true, false, &f.DateTo));
    }

    // Runs the sheet at a page over the owner; script(sheet window, sheet object).
    INT_PTR RunSheet(int startPage, const std::function<void(HWND, CFiltersView&)>& script)
    {
        // Each call builds a new sheet over the same m_Filter and m_List. What one run stores is
        // therefore what the next run loads, unless the test prepares the filter again.
        CFiltersView sheet(GetLangString(141), (UINT)startPage, nullptr, m_Filter, m_List);
        return RunModal([&] { return sheet.DoModal(m_Owner); }, [&](HWND window) { script(window, sheet); });
    }

    CSignature* Record(uint32_t id) { return m_List.FindById((int)id); }
    // Copies the View of each format in list order, so that states before and after a sheet can be
    // compared as a whole.
    std::vector<uint32_t> Views()
    {
        std::vector<uint32_t> v;
        for (CSignature* r : m_List.Signatures)
            v.push_back(r->View);
        return v;
    }

    CFilesFilter m_Filter;
    CSignatureList m_List;
    NoticeCounter m_Notices;
    HWND m_Owner = nullptr;
};
}

TEST_F(CFiltersViewTest, TheSheetIsFiltersWithAGeneralAndAFileTypesPageCentredOverItsOwnerWithHelpAndNoApply)
{
    // These values are filled while the sheet is open and checked after it has closed. A failed
    // ASSERT inside the script would return before Cancel is pressed.
    std::wstring caption;
    std::vector<std::wstring> tabs;
    HWND owner = nullptr;
    RECT sheetRect = {};
    RunSheet(0, [&](HWND sheet, CFiltersView&) {
        // A screenshot taken before the new sheet's first messages are handled loses the test's standard output.
        PumpIdle();
        caption = Text(sheet);
        owner = ::GetWindow(sheet, GW_OWNER);
        ::GetWindowRect(sheet, &sheetRect);
        for (int i = 0; i < 2; ++i)
            tabs.push_back(TabText(sheet, i));
        EXPECT_EQ(0, (int)::SendMessageW(sheet, PSM_HWNDTOINDEX, (WPARAM)CurrentPage(sheet), 0));
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(sheet, IDHELP))) << "both pages have Help";
        // The button may exist in the sheet; what counts is that it is not visible.
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(sheet, winlib::kSheetApplyButton))) << "no Apply button";
        EXPECT_TRUE(SaveScreenshot(sheet, "general"));
        HWND page = ShowPage(sheet, 1);
        // Checked again after the change of page, since whether Help shows depends on the page in
        // front.
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(sheet, IDHELP)));
        EXPECT_EQ(L"Specify the file types you want to appear in the list:", ItemText(page, 6103));
        EXPECT_TRUE(SaveScreenshot(sheet, "filetypes"));
        PressSheetButton(sheet, PSBTN_HELP);
        PressSheetButton(sheet, PSBTN_CANCEL);
    });
    EXPECT_EQ(L"Filters", caption);
    EXPECT_EQ(m_Owner, owner);
    ASSERT_EQ(2u, tabs.size());
    EXPECT_EQ(L"General", tabs[0]);
    EXPECT_EQ(L"File Types", tabs[1]);
    RECT ownerRect;
    ::GetWindowRect(m_Owner, &ownerRect);
    // The centres may differ by two pixels, because halving odd widths and heights rounds.
    EXPECT_NEAR((ownerRect.left + ownerRect.right) / 2, (sheetRect.left + sheetRect.right) / 2, 2);
    EXPECT_NEAR((ownerRect.top + ownerRect.bottom) / 2, (sheetRect.top + sheetRect.bottom) / 2, 2);
    ASSERT_EQ(1u, ShellCalls.size()) << "Help opens the help file";
    EXPECT_EQ(std::wstring(g_pApp->GetHelpFilePath()), ShellCalls[0].File);
}

namespace
{
// One row of the table. Prepare changes the filter before the sheet opens, and Edit works on the
// open page. AfterOk or AfterCancel makes the same change on a copy, which the stored record must
// then equal byte for byte.
struct CriterionCase
{
    const char* What;
    int Page;
    std::function<void(CFilesFilter&)> Prepare;
    std::function<void(HWND page)> Edit;
    // The record after OK and after Cancel, from the record before.
    std::function<void(CFilesFilter&)> AfterOk;
    std::function<void(CFilesFilter&)> AfterCancel;
};

void Nothing(CFilesFilter&) {}
}

TEST_F(CFiltersViewTest, EachCriterionAndTheirCombinationChangeExactlyTheirBytesOnAClickOrOnOk)
{
    // The rows rest on one rule: a click on a box or radio button stores the page at once, while
    // typed text and picked days wait for the next click or for OK. This is why the state after
    // Cancel is often not the state before the sheet opened.
    const CriterionCase cases[] = {
        {"name mask switched on and typed", 0, Nothing,
         [](HWND p) {
             Click(::GetDlgItem(p, 1128));
             EXPECT_TRUE(Enabled(p, 1153)) << "the mask edit follows its check box";
             ::SetDlgItemTextW(p, 1153, L"*.jpg");
         },
         [](CFilesFilter& f) { f.NameMaskEnabled = 1; wcscpy(f.NameMask, L"*.jpg"); },
         // The click stored the switch and the mask as it then stood; the text typed after it is not kept.
         [](CFilesFilter& f) { f.NameMaskEnabled = 1; }},
        {"name mask switched off", 0, [](CFilesFilter& f) { f.NameMaskEnabled = 1; },
         [](HWND p) {
             Click(::GetDlgItem(p, 1128));
             EXPECT_FALSE(Enabled(p, 1153));
         },
         [](CFilesFilter& f) { f.NameMaskEnabled = 0; }, [](CFilesFilter& f) { f.NameMaskEnabled = 0; }},
        {"deleted files only", 0, Nothing, [](HWND p) { Click(::GetDlgItem(p, 1090)); },
         [](CFilesFilter& f) { f.ShowDeletedOnly = 1; }, [](CFilesFilter& f) { f.ShowDeletedOnly = 1; }},
        {"date switched on, days picked", 0, Nothing,
         [](HWND p) {
             Click(::GetDlgItem(p, 1127));
             EXPECT_TRUE(Enabled(p, 1066));
             EXPECT_TRUE(Enabled(p, 1067));
             // The times of day given to the pickers must leave no trace; the expected bounds
             // below are made from the dates alone.
             SetPicker(p, 1066, Day(2023, 12, 24, 15, 30));
             SetPicker(p, 1067, Day(2024, 2, 29, 8, 5));
         },
         [](CFilesFilter& f) {
             f.DateEnabled = 1;
             CFiltersView_General::DayBound(Day(2023, 12, 24), false, false, &f.DateFrom);
             CFiltersView_General::DayBound(Day(2024, 2, 29), true, false, &f.DateTo);
         },
         [](CFilesFilter& f) { f.DateEnabled = 1; }},
        {"the hidden size switch is loaded and kept", 0, [](CFilesFilter& f) { f.SizeEnabled = 1; },
         [](HWND p) { EXPECT_TRUE(Checked(p, 1114)); }, Nothing, Nothing},
        {"only known file types", 1, Nothing,
         [](HWND p) {
             Click(::GetDlgItem(p, 1085));
             EXPECT_FALSE(Enabled(p, 1152)) << "the tree is for the custom choice only";
         },
         [](CFilesFilter& f) { f.TypeMode = 1; }, [](CFilesFilter& f) { f.TypeMode = 1; }},
        {"custom file types", 1, Nothing,
         [](HWND p) {
             Click(::GetDlgItem(p, 1086));
             EXPECT_TRUE(Enabled(p, 1152));
         },
         [](CFilesFilter& f) { f.TypeMode = 2; }, [](CFilesFilter& f) { f.TypeMode = 2; }},
        {"all files again", 1, [](CFilesFilter& f) { f.TypeMode = 2; },
         [](HWND p) {
             // The mode prepared in the record has to be visible before the first click, with the
             // tree already enabled.
             EXPECT_TRUE(Checked(p, 1086));
             EXPECT_TRUE(Enabled(p, 1152));
             Click(::GetDlgItem(p, 1122));
             EXPECT_FALSE(Enabled(p, 1152));
         },
         [](CFilesFilter& f) { f.TypeMode = 0; }, [](CFilesFilter& f) { f.TypeMode = 0; }},
        {"combined: mask, deleted only and date, typed before the clicks", 0, Nothing,
         [](HWND p) {
             ::SetDlgItemTextW(p, 1153, L"IMG_????.*");
             // The mask was typed before this click, so the click stores it together with the
             // switch. That is why this row expects the same record after Cancel as after OK.
             Click(::GetDlgItem(p, 1128));
             Click(::GetDlgItem(p, 1090));
             Click(::GetDlgItem(p, 1127));
         },
         [](CFilesFilter& f) {
             f.NameMaskEnabled = 1; wcscpy(f.NameMask, L"IMG_????.*"); f.ShowDeletedOnly = 1; f.DateEnabled = 1;
         },
         [](CFilesFilter& f) {
             f.NameMaskEnabled = 1; wcscpy(f.NameMask, L"IMG_????.*"); f.ShowDeletedOnly = 1; f.DateEnabled = 1;
         }},
    };
    for (const CriterionCase& c : cases)
    {
        for (bool ok : {true, false})
        {
            SCOPED_TRACE(std::string(c.What) + (ok ? ", OK" : ", Cancel"));
            // The filter still holds what the previous run stored, so it is prepared afresh for
            // both ways of closing the sheet.
            PrepareFilter(m_Filter);
            c.Prepare(m_Filter);
            CFilesFilter expected;
            // A raw copy, because memcmp also reads padding bytes, which an ordinary assignment
            // need not carry over.
            memcpy(&expected, &m_Filter, sizeof(expected));
            (ok ? c.AfterOk : c.AfterCancel)(expected);
            m_Notices.Count = 0;
            RunSheet(c.Page, [&](HWND sheet, CFiltersView&) {
                c.Edit(CurrentPage(sheet));
                PressSheetButton(sheet, ok ? PSBTN_OK : PSBTN_CANCEL);
            });
            // Comparing the whole record also proves that the edit left all other fields and the
            // reserved bytes alone.
            EXPECT_EQ(0, memcmp(&expected, &m_Filter, sizeof(CFilesFilter)))
                << "differs at bytes " << Differences(expected, m_Filter);
        }
    }
}

TEST_F(CFiltersViewTest, ARecordIsStoredAndReloadedByteForByte)
{
    m_Filter.NameMaskEnabled = 1;
    m_Filter.ShowDeletedOnly = 1;
    m_Filter.DateEnabled = 1;
    m_Filter.TypeMode = 2;
    wcscpy(m_Filter.NameMask, L"*.n?f");
    CFilesFilter before;
    memcpy(&before, &m_Filter, sizeof(before));

    // What the pages load they store back unchanged, reserved bytes and whole-day dates included.
    RunSheet(0, [&](HWND sheet, CFiltersView&) {
        HWND general = CurrentPage(sheet);
        EXPECT_TRUE(Checked(general, 1128));
        EXPECT_EQ(L"*.n?f", ItemText(general, 1153));
        EXPECT_TRUE(Checked(general, 1090));
        EXPECT_TRUE(Checked(general, 1127));
        // The stored bounds are moments in time, and the pickers must turn them back into the same
        // calendar days. A wrong time base could show the day before or after.
        EXPECT_TRUE(SameDay(Day(2024, 1, 10), PickerDay(general, 1066))) << DayText(PickerDay(general, 1066));
        EXPECT_TRUE(SameDay(Day(2024, 1, 20), PickerDay(general, 1067))) << DayText(PickerDay(general, 1067));
        HWND types = ShowPage(sheet, 1);
        EXPECT_TRUE(Checked(types, 1086));
        PressSheetButton(sheet, PSBTN_OK);
    });
    EXPECT_EQ(0, memcmp(&before, &m_Filter, sizeof(CFilesFilter))) << Differences(before, m_Filter);
    // OK was pressed, but the pages stored equal bytes, so the owner gets no notice.
    EXPECT_EQ(0, m_Notices.Count) << "nothing changed, nothing to refill";

    // The engine's store keeps every byte, and a reloaded record opens the same.
    ASSERT_EQ(1, m_Filter.Save(kTestKey));
    CFilesFilter reloaded;
    reloaded.Load(kTestKey);
    EXPECT_EQ(0, memcmp(&before, &reloaded, sizeof(CFilesFilter))) << Differences(before, reloaded);
    // The sheet works on m_Filter, so the reloaded bytes have to be moved there before it opens
    // again.
    memcpy(&m_Filter, &reloaded, sizeof(CFilesFilter));
    // Starts on the second page this time, so that the order in which the pages are first shown is
    // covered too.
    RunSheet(1, [&](HWND sheet, CFiltersView&) {
        EXPECT_TRUE(Checked(CurrentPage(sheet), 1086));
        HWND general = ShowPage(sheet, 0);
        EXPECT_EQ(L"*.n?f", ItemText(general, 1153));
        EXPECT_TRUE(SameDay(Day(2024, 1, 20), PickerDay(general, 1067)));
        PressSheetButton(sheet, PSBTN_OK);
    });
    EXPECT_EQ(0, memcmp(&before, &m_Filter, sizeof(CFilesFilter))) << Differences(before, m_Filter);
}

TEST_F(CFiltersViewTest, PickedDaysAreWholeDaysInTheTimeBaseTheFilterComparesIn)
{
    for (bool byLocalDay : {false, true})
    {
        SCOPED_TRACE(byLocalDay ? "compared as local times" : "compared as universal times");
        PrepareFilter(m_Filter);
        // Set before the sheet opens, because the bounds written on OK must fit the time base in
        // which this record compares.
        m_Filter.DateByDay = byLocalDay ? 1 : 0;
        RunSheet(0, [&](HWND sheet, CFiltersView&) {
            HWND p = CurrentPage(sheet);
            Click(::GetDlgItem(p, 1127));
            // Times of day in the pickers do not narrow the days.
            SetPicker(p, 1066, Day(2024, 3, 5, 18, 45, 12, 500));
            SetPicker(p, 1067, Day(2024, 3, 7, 6, 15));
            PressSheetButton(sheet, PSBTN_OK);
        });
        ASSERT_EQ(1u, m_Filter.DateEnabled);
        // The picked days are 5 to 7 March. The items lie on the first and last millisecond of
        // that range, just outside it on both sides, and once in the middle, so a bound that is
        // off by one millisecond fails.
        const struct
        {
            SYSTEMTIME Local;
            int Hidden;
        } items[] = {
            {Day(2024, 3, 4, 23, 59, 59, 999), 1}, {Day(2024, 3, 5, 0, 0, 0, 0), 0},
            {Day(2024, 3, 6, 12, 0), 0},           {Day(2024, 3, 7, 23, 59, 59, 999), 0},
            {Day(2024, 3, 8, 0, 0, 0, 0), 1},
        };
        for (const auto& i : items)
        {
            CFoundItem item = {};
            item.Id = 100;
            // This name would not match the stored mask "*.doc", but the mask is switched off, so
            // only the date can hide the item.
            item.Name = const_cast<wchar_t*>(L"photo.jpg");
            // The two ways of making the item's time can differ by an hour when daylight saving
            // has changed between the item's day and today. Each time base therefore needs its own
            // conversion for the expected edges to be exact.
            if (byLocalDay)
            {
                // The filter turns the item's time into local time with the bias of today.
                FILETIME local = Moment(i.Local);
                ::LocalFileTimeToFileTime(&local, &item.CreationTime);
            }
            else
                item.CreationTime = CreatedAtLocal(i.Local);
            EXPECT_EQ(i.Hidden, m_Filter.IsFilteredOut(&item)) << DayText(i.Local) << " " << i.Local.wHour << ":"
                                                               << i.Local.wMinute;
        }
    }
}

TEST_F(CFiltersViewTest, UncheckingDateDisablesBothPickersAtOnceAndOkStillWritesTheirDays)
{
    m_Filter.DateEnabled = 1;
    RunSheet(0, [&](HWND sheet, CFiltersView&) {
        HWND p = CurrentPage(sheet);
        EXPECT_TRUE(Enabled(p, 1066));
        EXPECT_TRUE(Enabled(p, 1067));
        Click(::GetDlgItem(p, 1127));
        EXPECT_FALSE(Enabled(p, 1066));
        EXPECT_FALSE(Enabled(p, 1067));
        // Read while the sheet is still open, so neither OK nor Cancel can have caused the change.
        EXPECT_EQ(0u, m_Filter.DateEnabled) << "stored by the click";
        PressSheetButton(sheet, PSBTN_CANCEL);
    });
    EXPECT_EQ(0u, m_Filter.DateEnabled) << "Cancel does not undo a click";

    // A second sheet opens with the date off. The pickers are disabled, but messages still set
    // them, and OK must store their days while the switch stays off.
    RunSheet(0, [&](HWND sheet, CFiltersView&) {
        HWND p = CurrentPage(sheet);
        EXPECT_FALSE(Enabled(p, 1066));
        SetPicker(p, 1066, Day(2020, 6, 1));
        SetPicker(p, 1067, Day(2020, 6, 30));
        PressSheetButton(sheet, PSBTN_OK);
    });
    FILETIME from, to;
    ASSERT_TRUE(CFiltersView_General::DayBound(Day(2020, 6, 1), false, false, &from));
    ASSERT_TRUE(CFiltersView_General::DayBound(Day(2020, 6, 30), true, false, &to));
    EXPECT_EQ(0, memcmp(&from, &m_Filter.DateFrom, sizeof(FILETIME)));
    EXPECT_EQ(0, memcmp(&to, &m_Filter.DateTo, sizeof(FILETIME)));
    EXPECT_EQ(0u, m_Filter.DateEnabled);
}

TEST_F(CFiltersViewTest, TheDefaultsEndIsNoDateSoItsPickerShowsTodayAndOkReplacesIt)
{
    // Replaces the record prepared in SetUp, so its two January dates are gone and the end is the
    // default one.
    m_Filter.SetDefaults();
    SYSTEMTIME today;
    ::GetLocalTime(&today);
    RunSheet(0, [&](HWND sheet, CFiltersView&) {
        HWND p = CurrentPage(sheet);
        EXPECT_TRUE(SameDay(today, PickerDay(p, 1067))) << DayText(PickerDay(p, 1067));
        EXPECT_FALSE(Enabled(p, 1066)) << "dates are off by default";
        EXPECT_FALSE(Enabled(p, 1153)) << "the mask is off by default";
        EXPECT_EQ(L"*", ItemText(p, 1153));
        PressSheetButton(sheet, PSBTN_OK);
    });
    FILETIME to;
    ASSERT_TRUE(CFiltersView_General::DayBound(today, true, false, &to));
    // After OK the end of the range is the last moment of today, the day the picker showed.
    EXPECT_EQ(0, memcmp(&to, &m_Filter.DateTo, sizeof(FILETIME)));
}

TEST_F(CFiltersViewTest, AMaskLongerThanTheFieldIsCutTo255Characters)
{
    std::wstring longMask(300, L'a');
    // A first character unlike the rest shows that the cut keeps the start of the mask and drops
    // its end.
    longMask[0] = L'*';
    // Typed or pasted: the edit itself takes no more, so every check box keeps working.
    RunSheet(0, [&](HWND sheet, CFiltersView&) {
        HWND p = CurrentPage(sheet);
        Click(::GetDlgItem(p, 1128));
        HWND edit = ::GetDlgItem(p, 1153);
        ::SendMessageW(edit, EM_SETSEL, 0, -1);
        ::SendMessageW(edit, EM_REPLACESEL, TRUE, (LPARAM)longMask.c_str());
        // Replacing the selection obeys the edit's length limit, as typing does, so 300 characters
        // are cut on entry.
        EXPECT_EQ(255u, Text(edit).size());
        Click(::GetDlgItem(p, 1090));
        // The click on another box still stores the page while the mask is at its full length.
        EXPECT_EQ(1u, m_Filter.ShowDeletedOnly);
        PressSheetButton(sheet, PSBTN_OK);
    });
    EXPECT_EQ(longMask.substr(0, 255), std::wstring(m_Filter.NameMask));

    // Put there by a program past the limit: stored cut, with the exchange's feedback on the edit.
    PrepareFilter(m_Filter);
    // Setting the window text directly gets round the edit's limit, so all 300 characters are in
    // the control and the cut has to happen when OK stores it.
    RunSheet(0, [&](HWND sheet, CFiltersView&) {
        ::SetWindowTextW(::GetDlgItem(CurrentPage(sheet), 1153), longMask.c_str());
        PressSheetButton(sheet, PSBTN_OK);
    });
    EXPECT_EQ(longMask.substr(0, 255), std::wstring(m_Filter.NameMask));
    // The last element must hold the terminating zero: 255 characters and the zero fill 256
    // places.
    EXPECT_EQ(0, m_Filter.NameMask[255]);
}

TEST_F(CFiltersViewTest, TheTreeIsLoadedFromViewAndOnlyOkStoresItAndWritesTheDatabase)
{
    // The key name is the format's number padded with zeros to five digits, so 1001 becomes 01001.
    const std::wstring jpegKey = std::wstring(kTestKey) + L"\\Signatures\\01001";
    // Cancel: the checks changed in the tree reach no record and no registry value.
    const std::vector<uint32_t> before = Views();
    RunSheet(1, [&](HWND sheet, CFiltersView& dlg) {
        HWND p = CurrentPage(sheet);
        EXPECT_FALSE(Enabled(p, 1152)) << "all files: no tree";
        Click(::GetDlgItem(p, 1086));
        CObjectInformationTreeView& tree = dlg.FileTypes.Tree;
        HTREEITEM jpeg = tree.FindNode(Record(1001));
        HTREEITEM png = tree.FindNode(Record(1002));
        ASSERT_TRUE(jpeg && png);
        // The boxes follow the View values of the fixture: JPEG starts at 1 and PNG at 0.
        EXPECT_TRUE(tree.GetCheckState(jpeg));
        EXPECT_FALSE(tree.GetCheckState(png));
        PumpIdle();
        EXPECT_TRUE(SaveScreenshot(sheet));
        tree.SetAllChecks(FALSE);
        PressSheetButton(sheet, PSBTN_CANCEL);
    });
    EXPECT_EQ(before, Views());
    EXPECT_EQ(2u, m_Filter.TypeMode) << "the radio stored at once";
    HKEY key = nullptr;
    // SetUp removed the whole test key, so a key that can be opened here would mean that Cancel
    // wrote the database.
    EXPECT_NE(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_CURRENT_USER, jpegKey.c_str(), 0, KEY_READ, &key));

    // OK: every format takes its box, and the database goes back to the registry.
    RunSheet(1, [&](HWND sheet, CFiltersView& dlg) {
        CObjectInformationTreeView& tree = dlg.FileTypes.Tree;
        // No click is needed this time, because the custom mode stored during the cancelled run is
        // still in m_Filter.
        EXPECT_TRUE(Enabled(CurrentPage(sheet), 1152));
        // Clears all boxes first, so the result depends only on the two set below: 1002 and 1004
        // give 0, 1, 0, 1 in list order.
        tree.SetAllChecks(FALSE);
        tree.SetCheckState(tree.FindNode(Record(1002)), TRUE);
        tree.SetCheckState(tree.FindNode(Record(1004)), TRUE);
        PressSheetButton(sheet, PSBTN_OK);
    });
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 0, 1}), Views());
    // Starts at a value that is never stored here, so a read that delivers nothing cannot pass for
    // the expected 0.
    DWORD view = 99, size = sizeof(view);
    EXPECT_EQ(ERROR_SUCCESS,
              ::RegGetValueW(HKEY_CURRENT_USER, jpegKey.c_str(), L"View", RRF_RT_REG_DWORD, nullptr, &view, &size));
    EXPECT_EQ(0u, view);
}

TEST_F(CFiltersViewTest, AModeNoRadioStandsForIsKeptAndTheTreeStaysOff)
{
    // The three radio buttons stand for 0, 1 and 2. With any other value none is checked, and OK
    // must not replace it with one of them.
    m_Filter.TypeMode = 7;
    RunSheet(1, [&](HWND sheet, CFiltersView&) {
        HWND p = CurrentPage(sheet);
        EXPECT_FALSE(Checked(p, 1122));
        EXPECT_FALSE(Checked(p, 1085));
        EXPECT_FALSE(Checked(p, 1086));
        EXPECT_FALSE(Enabled(p, 1152));
        PressSheetButton(sheet, PSBTN_OK);
    });
    EXPECT_EQ(7u, m_Filter.TypeMode);
}

TEST_F(CFiltersViewTest, TheOwnerIsToldOnceWhenTheSheetClosesHavingChangedWhatTheListsShow)
{
    const struct
    {
        const char* What;
        int Page;
        std::function<void(HWND sheet, CFiltersView&)> Edit;
        bool Ok;
        int Notices;
    } cases[] = {
        {"opened and cancelled", 0, [](HWND, CFiltersView&) {}, false, 0},
        {"OK without a change", 0, [](HWND, CFiltersView&) {}, true, 0},
        {"a click, then Cancel", 0, [](HWND s, CFiltersView&) { Click(::GetDlgItem(CurrentPage(s), 1090)); },
         false, 1},
        {"a click undone by a second one", 0,
         [](HWND s, CFiltersView&) {
             Click(::GetDlgItem(CurrentPage(s), 1090));
             // The first click stores 1 and the second stores 0 again. What counts is the
             // difference between opening and closing, not the number of clicks, so no notice is
             // due.
             Click(::GetDlgItem(CurrentPage(s), 1090));
         },
         false, 0},
        {"another format shown", 1,
         [](HWND s, CFiltersView& dlg) {
             Click(::GetDlgItem(CurrentPage(s), 1086));
             Click(::GetDlgItem(CurrentPage(s), 1122));  // the mode back to all: only the tree differs
             // All formats start hidden in this test, so checking every box changes View on OK
             // even though the filter record itself ends as it began.
             dlg.FileTypes.Tree.SetAllChecks(TRUE);
         },
         true, 1},
        {"other days", 0,
         [](HWND s, CFiltersView&) { SetPicker(CurrentPage(s), 1066, Day(2021, 5, 5)); }, true, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        PrepareFilter(m_Filter);
        // Gives every case the same start. Without it, the case that checks all formats would
        // leave them shown for the next one.
        for (CSignature* r : m_List.Signatures)
            r->View = 0;
        m_Notices.Count = 0;
        m_Notices.Filter = nullptr;
        bool changed = false;
        {
            // Built here and not through RunSheet, because FilterChanged is asked after the sheet
            // has closed but before the object is destroyed.
            CFiltersView sheet(GetLangString(141), (UINT)c.Page, nullptr, m_Filter, m_List);
            RunModal([&] { return sheet.DoModal(m_Owner); },
                     [&](HWND window) {
                         c.Edit(window, sheet);
                         PressSheetButton(window, c.Ok ? PSBTN_OK : PSBTN_CANCEL);
                     });
            changed = sheet.FilterChanged();
        }
        EXPECT_EQ(c.Notices, m_Notices.Count);
        // The sheet's own answer must agree with the notices: it is true exactly in the cases that
        // expect one.
        EXPECT_EQ(c.Notices != 0, changed);
        if (c.Notices)
        {
            EXPECT_EQ(&m_Filter, m_Notices.Filter);
        }
    }

    // A host that wants the notice elsewhere names the window.
    NoticeCounter other;
    HWND elsewhere = other.Make(0, 0, 10, 10);
    m_Notices.Count = 0;
    {
        CFiltersView sheet(GetLangString(141), 0, nullptr, m_Filter, m_List);
        // Sends the notice to this window in place of the owner. The counts below show that it
        // arrives once there and not at the owner as well.
        sheet.SetNotifyWindow(elsewhere);
        RunModal([&] { return sheet.DoModal(m_Owner); }, [&](HWND window) {
            Click(::GetDlgItem(CurrentPage(window), 1090));
            PressSheetButton(window, PSBTN_OK);
        });
    }
    EXPECT_EQ(1, other.Count);
    EXPECT_EQ(0, m_Notices.Count);
    ::DestroyWindow(elsewhere);
}

TEST_F(CFiltersViewTest, ThePagesReadInRussian)
{
    g_pApp->Languages.SetLanguageByName(L"Russian");
    // In English this string is "Filters". If it still reads so, the test stops here, before a row
    // of failures about single texts.
    ASSERT_NE(std::wstring(L"Filters"), GetLangString(141)) << "the Russian file is in force";
    RunSheet(0, [&](HWND sheet, CFiltersView&) {
        HWND p = CurrentPage(sheet);
        EXPECT_EQ(L"Показывать только удалённые файлы", ItemText(p, 1090));
        PumpIdle();
        EXPECT_TRUE(SaveScreenshot(sheet, "general"));
        p = ShowPage(sheet, 1);
        EXPECT_EQ(L"Показывать все файлы", ItemText(p, 1122));
        EXPECT_TRUE(SaveScreenshot(sheet, "filetypes"));
        PressSheetButton(sheet, PSBTN_CANCEL);
    });
    // The language belongs to the whole application, and other tests here expect English texts
    // such as "General", so it is switched back.
    g_pApp->Languages.SetLanguageByName(L"English");
}
