// The find pane: the name-mask matcher, each criterion alone and combined over a known store, the search
// bar's presets and what "Search" hands on, and the search thread.
#include <gtest/gtest.h>
#include "tests/harness/CWindowTestHarness.h"
#include "tests/ui/views/ExploreTestUtil.h"
#include "ui/views/CFindInFound.h"
#include "app/CApp.h"
#include "engine/found/CFoundItem.h"
#include "engine/found/CFoundItems.h"
#include "engine/device/CVolume.h"
#include <commctrl.h>
#include <algorithm>
#include <string>
#include <vector>

using namespace harness;

namespace
{
const int64_t kDay = 864000000000ll;  // 100-ns units
// 2026-06-01 00:00 UTC, the clock of the bar in these tests.
const int64_t kNow = 134247456000000000ll;

FILETIME Ft(int64_t v)
{
    FILETIME ft;
    ft.dwLowDateTime = (DWORD)((uint64_t)v & 0xFFFFFFFF);
    ft.dwHighDateTime = (DWORD)((uint64_t)v >> 32);
    return ft;
}

void FixedClock(FILETIME* now)
{
    *now = Ft(kNow);
}

TEST(CFindInFoundMask, TableOfMasksAndNames)
{
    const struct
    {
        const wchar_t* Mask;
        const wchar_t* Name;
        bool Case, Matches;
    } cases[] = {
        {L"report.doc", L"REPORT.DOC", true, true},     // no wildcards: the name itself, any case
        {L"report.doc", L"report.docx", true, false},
        {L"report.doc", L"my report.doc", true, false},
        {L"*word*", L"a word in it", true, true},
        {L"*word*", L"WORD", true, true},
        {L"*word*", L"wor d", true, false},
        {L"a?c", L"abc", true, true},
        {L"a?c", L"ac", true, false},                    // '?' needs one character
        {L"a?c", L"abbc", true, false},
        {L"*", L"", true, true},
        {L"*", L"anything", true, true},
        {L"*.jpg", L"IMG_1.JPG", true, true},
        {L"*.jpg", L"IMG_1.JPG", false, false},          // with case
        {L"*.jpg", L"a.jpg.txt", true, false},
        {L"*a*b*c", L"xaybzc", true, true},
        {L"*a*b*c", L"xaybzcd", true, false},
        {L"*ab", L"aab", true, true},                    // the star gives back what the rest needs
        {L"a**", L"a", true, true},
        {L"", L"", true, true},
        {L"", L"a", true, false},
        {L"\x0424*", L"\x0444\x0430\x0439\x043B", true, true},  // Cyrillic letters without case
        {L"a@b", L"a`b", true, false},                   // only letters fold
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Matches, CFindInFound::MatchMask(c.Mask, c.Name, c.Case))
            << testing::PrintToString(std::wstring(c.Mask)) << " / " << testing::PrintToString(std::wstring(c.Name));
    EXPECT_FALSE(CFindInFound::MatchMask(nullptr, L"a", true));
    EXPECT_FALSE(CFindInFound::MatchMask(L"*", nullptr, true));
}

// A store of known items: deleted and live files and folders, sizes and creation times.
class CFindStore
{
public:
    struct Spec
    {
        const wchar_t* Name;
        uint16_t Flags;
        int64_t Size;
        int64_t Created;  // days before kNow
        int64_t Id;
    };
    explicit CFindStore(const std::vector<Spec>& specs)
    {
        for (const Spec& s : specs)
        {
            CFoundItem* item = CFoundItem::Alloc();
            if (s.Name)
                item->InitName(s.Name);
            item->Flags |= s.Flags;
            item->Size = s.Size;
            item->CreationTime = Ft(kNow - s.Created * kDay);
            item->Id = s.Id;
            Store.Add(item, 1);
            Items.push_back(item);
        }
    }
    ~CFindStore()
    {
        Store.RemoveAll();
        for (CFoundItem* item : Items)
            CFoundItem::Free(item);
    }
    CFoundItem* Named(const wchar_t* name)
    {
        for (CFoundItem* item : Items)
            if (item->Name && std::wstring(item->Name) == name)
                return item;
        return nullptr;
    }
    CFoundItems Store;
    std::vector<CFoundItem*> Items;
};

const uint16_t D = FIF_DELETED, F = FIF_FOLDER;

std::vector<CFindStore::Spec> KnownItems()
{
    return {
        {L"photo.jpg", D, 102399, 1, 10},  {L"big.jpg", D, 102400, 3, 11},   {L"live.jpg", 0, 5000, 1, 12},
        {L"album", D | F, 0, 2, 13},        {L"movie.avi", D, 1048577, 30, 14}, {L"exact.bin", D, 1048576, 400, 15},
        {L"unsettled.jpg", D, -1, 7, 16},   {L"hidden.jpg", D, 10, 1, -5},     {nullptr, D, 10, 1, 17},
        {L"week.doc", D, 3221225473ll, 7, 18}, {L"gig.doc", D, 3221225472ll, 8, 19},
    };
}

// The names that pass, in store order.
std::wstring Passing(CFindStore& store, const CFindCriteria& c)
{
    std::wstring out;
    for (CFoundItem* item : store.Items)
    {
        if (item->Id < 0 || !CFindInFound::Matches(item, c))
            continue;
        if (!out.empty())
            out += L" ";
        out += item->Name ? item->Name : L"(none)";
    }
    return out;
}

TEST(CFindInFoundCriteria, EachCriterionAloneAndCombined)
{
    CFindStore store(KnownItems());
    CFindCriteria defaults;
    CFindCriteria live = defaults;
    live.DeletedOnly = FALSE;
    CFindCriteria folders = defaults;
    folders.IgnoreFolders = FALSE;
    CFindCriteria mask = defaults;
    mask.NameMask = L"*.JPG";
    CFindCriteria week = defaults;
    week.DateChoice = 1;
    week.DateFrom = Ft(kNow - 7 * kDay);
    week.DateTo = Ft(kNow);
    CFindCriteria small = defaults;
    small.SizeChoice = 1;
    small.SizeLimit = 102400;
    small.SizeCompare = -1;
    CFindCriteria large = defaults;
    large.SizeChoice = 3;
    large.SizeLimit = 1048576;
    large.SizeCompare = 1;
    CFindCriteria threeGb = defaults;
    threeGb.SizeChoice = 4;
    threeGb.SizeLimit = 3ll * 1073741824;
    threeGb.SizeCompare = 1;
    CFindCriteria equal = defaults;
    equal.SizeChoice = 4;
    equal.SizeLimit = 1048576;
    equal.SizeCompare = 0;
    CFindCriteria combined = mask;
    combined.DateChoice = 1;
    combined.DateFrom = week.DateFrom;
    combined.DateTo = week.DateTo;
    combined.SizeChoice = 1;
    combined.SizeLimit = 102400;
    combined.SizeCompare = -1;

    const struct
    {
        const char* What;
        const CFindCriteria* Criteria;
        const wchar_t* Names;
    } cases[] = {
        // Every deleted file with a name and a non-negative id; no folders, no live files.
        {"defaults", &defaults,
         L"photo.jpg big.jpg movie.avi exact.bin unsettled.jpg week.doc gig.doc"},
        {"live too", &live, L"photo.jpg big.jpg live.jpg movie.avi exact.bin unsettled.jpg week.doc gig.doc"},
        {"folders too", &folders, L"photo.jpg big.jpg album movie.avi exact.bin unsettled.jpg week.doc gig.doc"},
        {"mask", &mask, L"photo.jpg big.jpg unsettled.jpg"},
        // Exactly 7 days back and the very moment both count.
        {"past week", &week, L"photo.jpg big.jpg unsettled.jpg week.doc"},
        // Less than 102,400 bytes; an unsettled size passes every size choice.
        {"small", &small, L"photo.jpg unsettled.jpg"},
        {"large", &large, L"movie.avi unsettled.jpg week.doc gig.doc"},
        {"more than 3 GB", &threeGb, L"unsettled.jpg week.doc"},
        {"equal to 1 MB", &equal, L"exact.bin unsettled.jpg"},
        {"mask, week and small", &combined, L"photo.jpg unsettled.jpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(c.Names), Passing(store, *c.Criteria)) << c.What;

    // The boundaries of the week, one unit outside.
    CFoundItem* photo = store.Named(L"photo.jpg");
    photo->CreationTime = Ft(kNow - 7 * kDay - 1);
    EXPECT_FALSE(CFindInFound::Matches(photo, week));
    photo->CreationTime = Ft(kNow + 1);
    EXPECT_FALSE(CFindInFound::Matches(photo, week));
    photo->CreationTime = Ft(kNow);
    EXPECT_TRUE(CFindInFound::Matches(photo, week));
    EXPECT_FALSE(CFindInFound::Matches(nullptr, defaults));
}

TEST(CFindInFoundCriteria, AVolumesRecordIsNoFoundFile)
{
    // A store lists its volume among its records, the volume object standing where a name would be.
    CVolume volume;
    volume.Id = 7;
    volume.Name = (wchar_t*)&volume;
    CFindCriteria everything;
    everything.DeletedOnly = FALSE;
    everything.IgnoreFolders = FALSE;
    for (const wchar_t* mask : {L"*", L"**", L"*?*"})
    {
        everything.NameMask = mask;
        volume.StartOffset = 0x0041004100410041ll;  // read as a name: "AAAA" and whatever follows
        EXPECT_FALSE(CFindInFound::Matches(&volume, everything)) << ::testing::PrintToString(std::wstring(mask));
        volume.StartOffset = 0;  // read as a name: the empty one
        EXPECT_FALSE(CFindInFound::Matches(&volume, everything)) << ::testing::PrintToString(std::wstring(mask));
    }
    volume.Flags |= FIF_DELETED;
    EXPECT_FALSE(CFindInFound::Matches(&volume, CFindCriteria()));
}

std::vector<UINT> g_Posted;

LRESULT CALLBACK RecordingProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    if (msg == WM_FIND || msg == WM_FIND_RESET)
        g_Posted.push_back(msg);
    return ::DefWindowProcW(h, msg, w, l);
}

class CFindInFoundTest : public CWindowTest
{
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        m_Host = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 30, 30, 240, 640,
                                   nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(m_Host);
        WNDCLASSW wc = {};
        wc.lpfnWndProc = RecordingProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"FindNotifyRecorder";
        ::RegisterClassW(&wc);
        m_Notify = ::CreateWindowExW(0, L"FindNotifyRecorder", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                     nullptr);
        g_Posted.clear();
        ASSERT_TRUE(m_Find.Create(m_Host));
        m_Find.Bar().SetNotifyWindow(m_Notify);
        m_Find.Bar().SetClock(FixedClock);
        ::SetWindowPos(m_Find.Pane(), nullptr, 0, 0, 240, 640, SWP_NOZORDER);
        PumpIdle();
        m_Bar = m_Find.Bar().m_hWnd;
    }
    void TearDown() override
    {
        m_Find.Reset();
        if (m_Host)
            ::DestroyWindow(m_Host);
        if (m_Notify)
            ::DestroyWindow(m_Notify);
        CWindowTest::TearDown();
    }

    void ClickRadio(int id) { Click(FindControl(m_Bar, id)); }
    bool Checked(int id) { return ::IsDlgButtonChecked(m_Bar, id) == BST_CHECKED; }
    bool Enabled(int id) { return ::IsWindowEnabled(FindControl(m_Bar, id)) != FALSE; }
    // The messages the bar posted to its notify window since the last call.
    std::vector<UINT> Posted()
    {
        PumpIdle();
        std::vector<UINT> out = g_Posted;
        g_Posted.clear();
        return out;
    }

    CFindInFound m_Find;
    HWND m_Host = nullptr, m_Notify = nullptr, m_Bar = nullptr;
};

TEST_F(CFindInFoundTest, TheBarStartsWithItsDefaultsAndThePaneTitle)
{
    CSearchBarView& bar = m_Find.Bar();
    EXPECT_EQ(std::wstring(L"Search"), std::wstring(m_Find.Pane().GetTitle()));
    EXPECT_TRUE(Checked(IDC_FIND_DATE_ANY));
    EXPECT_TRUE(Checked(IDC_FIND_SIZE_ANY));
    EXPECT_TRUE(Checked(IDC_FIND_DELETED_ONLY));
    EXPECT_TRUE(Checked(IDC_FIND_IGNORE_FOLDERS));
    EXPECT_FALSE(Enabled(IDC_FIND_SIZE));
    EXPECT_FALSE(Enabled(IDC_FIND_DATE_FROM));
    EXPECT_EQ(L" =", Text(bar.CompareCombo));
    EXPECT_EQ(L" KB", Text(bar.UnitCombo));
    EXPECT_EQ(3, (int)::SendMessageW(bar.CompareCombo, CB_GETCOUNT, 0, 0));
    EXPECT_EQ(4, (int)::SendMessageW(bar.UnitCombo, CB_GETCOUNT, 0, 0));
    EXPECT_TRUE(SaveScreenshot(m_Host));
}

TEST_F(CFindInFoundTest, SizePresetsLockIgnoreFoldersAndDatesEnableThePickers)
{
    CSearchBarView& bar = m_Find.Bar();
    Click(FindControl(m_Bar, IDC_FIND_IGNORE_FOLDERS));  // unchecked by the user first
    ASSERT_FALSE(Checked(IDC_FIND_IGNORE_FOLDERS));
    const struct
    {
        int Radio;
        int64_t Limit;
        int Compare;
        bool FoldersLocked, SizeEnabled;
    } cases[] = {
        {IDC_FIND_SIZE_SMALL, 102400, -1, true, false},
        {IDC_FIND_SIZE_MEDIUM, 1048576, -1, true, false},
        {IDC_FIND_SIZE_LARGE, 1048576, 1, true, false},
        {IDC_FIND_SIZE_ANY, 0, 1, false, false},  // unlocked again, but still checked
        {IDC_FIND_SIZE_SPECIFY, 0, 1, false, true},
    };
    for (const auto& c : cases)
    {
        ClickRadio(c.Radio);
        EXPECT_EQ(c.Limit, bar.SizeLimit) << c.Radio;
        EXPECT_EQ(c.Compare, bar.SizeCompare) << c.Radio;
        EXPECT_TRUE(Checked(IDC_FIND_IGNORE_FOLDERS)) << c.Radio;
        EXPECT_EQ(!c.FoldersLocked, Enabled(IDC_FIND_IGNORE_FOLDERS)) << c.Radio;
        EXPECT_EQ(c.SizeEnabled, Enabled(IDC_FIND_SIZE)) << c.Radio;
        EXPECT_EQ(c.SizeEnabled, Enabled(IDC_FIND_UNIT)) << c.Radio;
    }
    ClickRadio(IDC_FIND_DATE_SPECIFY);
    EXPECT_TRUE(Enabled(IDC_FIND_DATE_FROM));
    EXPECT_TRUE(Enabled(IDC_FIND_DATE_TO));
    ClickRadio(IDC_FIND_DATE_MONTH);
    EXPECT_FALSE(Enabled(IDC_FIND_DATE_FROM));
}

TEST_F(CFindInFoundTest, SearchReadsTheBarIntoCriteriaAndPostsFind)
{
    CSearchBarView& bar = m_Find.Bar();
    // Defaults: any name, any date, any size.
    Click(FindControl(m_Bar, IDOK));
    EXPECT_EQ(std::vector<UINT>{WM_FIND}, Posted());
    EXPECT_EQ(L"*", bar.GetCriteria().NameMask);

    // 3 GB, greater than; the past week by the bar's clock.
    ::SetWindowTextW(bar.NameEdit, L"*.doc");
    ClickRadio(IDC_FIND_SIZE_SPECIFY);
    ::SetWindowTextW(bar.SizeEdit, L"3");
    ::SendMessageW(bar.CompareCombo, CB_SETCURSEL, 1, 0);
    ::SendMessageW(bar.UnitCombo, CB_SETCURSEL, 3, 0);
    ClickRadio(IDC_FIND_DATE_WEEK);
    Click(FindControl(m_Bar, IDOK));
    EXPECT_EQ(std::vector<UINT>{WM_FIND}, Posted());
    CFindCriteria c = bar.GetCriteria();
    EXPECT_EQ(L"*.doc", c.NameMask);
    EXPECT_EQ(4, c.SizeChoice);
    EXPECT_EQ(3221225472ll, c.SizeLimit);
    EXPECT_EQ(1, c.SizeCompare);
    EXPECT_EQ(1, c.DateChoice);
    EXPECT_EQ(kNow, (int64_t)(((uint64_t)c.DateTo.dwHighDateTime << 32) | c.DateTo.dwLowDateTime));
    EXPECT_EQ(kNow - 7 * kDay, (int64_t)(((uint64_t)c.DateFrom.dwHighDateTime << 32) | c.DateFrom.dwLowDateTime));
    const struct
    {
        int Compare;
        int Expected;
    } compares[] = {{0, 0}, {1, 1}, {2, -1}};
    for (const auto& k : compares)
    {
        ::SendMessageW(bar.CompareCombo, CB_SETCURSEL, k.Compare, 0);
        Click(FindControl(m_Bar, IDOK));
        EXPECT_EQ(k.Expected, bar.GetCriteria().SizeCompare);
    }
    Posted();

    // A size that is no number stops here: no search starts.
    ::SetWindowTextW(bar.SizeEdit, L"");
    Click(FindControl(m_Bar, IDOK));
    EXPECT_TRUE(Posted().empty());
    // Cancel asks the explore view to stop.
    Click(FindControl(m_Bar, IDCANCEL));
    EXPECT_EQ(std::vector<UINT>{WM_FIND_RESET}, Posted());
}

TEST_F(CFindInFoundTest, SpecifiedDatesAreThePickersLocalTimeInUtc)
{
    CSearchBarView& bar = m_Find.Bar();
    ClickRadio(IDC_FIND_DATE_SPECIFY);
    SYSTEMTIME local = {};
    local.wYear = 2026;
    local.wMonth = 3;
    local.wDay = 14;
    local.wHour = 12;
    ::SendMessageW(bar.DateFromPicker, DTM_SETSYSTEMTIME, GDT_VALID, (LPARAM)&local);
    Click(FindControl(m_Bar, IDOK));
    SYSTEMTIME utc = {};
    ASSERT_TRUE(::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc));
    FILETIME expected;
    ::SystemTimeToFileTime(&utc, &expected);
    CFindCriteria c = bar.GetCriteria();
    EXPECT_EQ(expected.dwLowDateTime, c.DateFrom.dwLowDateTime);
    EXPECT_EQ(expected.dwHighDateTime, c.DateFrom.dwHighDateTime);
}

TEST_F(CFindInFoundTest, TheSearchThreadFillsTheResultsAndANewSearchReplacesThem)
{
    CFindStore store(KnownItems());
    ASSERT_TRUE(m_Find.OnFind(&store.Store));
    EXPECT_FALSE(Enabled(IDOK)) << "no second search while one runs";
    m_Find.WaitForSearch();
    PumpIdle();
    EXPECT_TRUE(Enabled(IDOK));
    EXPECT_EQ(7, m_Find.GetResultCount());
    CFoundItemArray results;
    m_Find.GetResults(results);
    EXPECT_EQ(store.Named(L"photo.jpg"), results.GetAt(0));
    // Each new search empties the results of the one before.
    ::SetWindowTextW(m_Find.Bar().NameEdit, L"*.avi");
    Click(FindControl(m_Bar, IDOK));
    ASSERT_TRUE(m_Find.OnFind(&store.Store));
    m_Find.WaitForSearch();
    PumpIdle();
    EXPECT_EQ(1, m_Find.GetResultCount());
    EXPECT_TRUE(MessageBoxes.empty());
    // Nothing found: the pane says so.
    ::SetWindowTextW(m_Find.Bar().NameEdit, L"*.none");
    Click(FindControl(m_Bar, IDOK));
    QueueMessageBoxAnswer(IDOK);
    ASSERT_TRUE(m_Find.OnFind(&store.Store));
    m_Find.WaitForSearch();
    PumpIdle();
    ASSERT_EQ(1u, MessageBoxes.size());
    EXPECT_EQ(L"No files found", MessageBoxes[0].Text);
    EXPECT_EQ(L"Search", MessageBoxes[0].Caption);
    EXPECT_EQ(0, m_Find.GetResultCount());
    m_Find.Reset();
    EXPECT_FALSE(m_Find.IsSearching());
}

// A store large enough to keep a search busy for a while: 200,000 matching items.
std::vector<CFindStore::Spec> ManyItems()
{
    std::vector<CFindStore::Spec> many;
    for (int i = 0; i < 200000; ++i)
        many.push_back({L"file.jpg", D, 10, 1, 100 + i});
    return many;
}

TEST_F(CFindInFoundTest, StartingAgainJoinsTheRunningSearchFirst)
{
    // A large store keeps the first search busy while the second one starts.
    CFindStore store(ManyItems());
    SetDefaultMessageBoxAnswer(IDOK);
    CFindCriteria all;
    ASSERT_TRUE(m_Find.StartSearch(&store.Store, all));
    ASSERT_TRUE(m_Find.StartSearch(&store.Store, all));  // the first ends before the second begins
    m_Find.WaitForSearch();
    // The first one stopped early or finished; either way only whole batches reached the results, and
    // never more than both searches could find.
    EXPECT_LE(m_Find.GetResultCount(), 400000);
    EXPECT_GE(m_Find.GetResultCount(), 200000);
    m_Find.Reset();
    EXPECT_EQ(0, m_Find.GetResultCount());
    // Stopping: the running search ends at once and keeps what it had.
    ASSERT_TRUE(m_Find.StartSearch(&store.Store, all));
    m_Find.OnFindReset();
    EXPECT_FALSE(m_Find.IsSearching());
    EXPECT_LE(m_Find.GetResultCount(), 200000);
    PumpIdle();
}

TEST_F(CFindInFoundTest, StoppingOrStartingAgainNeverWaitsForTheSearchThread)
{
    CFindStore store(ManyItems());
    SetDefaultMessageBoxAnswer(IDOK);
    CFindCriteria all;
    ASSERT_TRUE(m_Find.StartSearch(&store.Store, all));
    // The search thread is kept at the store's lock by another thread: Stop and a new search return all the same.
    explore_test::CStoreLockHolder holder(&store.Store);
    ASSERT_TRUE(holder.WaitUntilTaken());
    int before = m_Find.GetResultCount();
    m_Find.OnFindReset();
    EXPECT_FALSE(m_Find.IsSearching());
    ASSERT_TRUE(m_Find.StartSearch(&store.Store, all));
    EXPECT_TRUE(m_Find.IsSearching());
    m_Find.Reset();
    EXPECT_EQ(0, m_Find.GetResultCount());
    holder.Release();
    EXPECT_TRUE(holder.Told) << "the calls above waited for the lock's holder";
    // The searches let go add nothing once the lock is free.
    m_Find.WaitForSearch();
    PumpIdle();
    EXPECT_EQ(0, m_Find.GetResultCount());
    EXPECT_LE(before, 200000);
}

// A new analysis resets the pane while its search still runs: the search let go never tells the bar it ended, and
// the bar must be able to search again all the same.
TEST_F(CFindInFoundTest, AResetMidSearchLeavesTheBarAbleToSearchAgain)
{
    CFindStore store(KnownItems());
    explore_test::CStoreLockHolder holder(&store.Store);
    ASSERT_TRUE(holder.WaitUntilTaken());
    // The search waits at the store's lock: it is still running when the pane is reset.
    CFindCriteria all;
    ASSERT_TRUE(m_Find.StartSearch(&store.Store, all));
    EXPECT_FALSE(Enabled(IDOK));
    m_Find.Reset();
    holder.Release();
    m_Find.WaitForSearch();
    PumpIdle();
    EXPECT_TRUE(holder.Told);
    EXPECT_TRUE(Enabled(IDOK)) << "the bar can search again after the reset";
    // And a search from the bar finds what it finds.
    Click(FindControl(m_Bar, IDOK));
    EXPECT_EQ((std::vector<UINT>{WM_FIND}), Posted());
    ASSERT_TRUE(m_Find.OnFind(&store.Store));
    m_Find.WaitForSearch();
    PumpIdle();
    EXPECT_EQ(7, m_Find.GetResultCount());
    EXPECT_TRUE(Enabled(IDOK));
    EXPECT_TRUE(MessageBoxes.empty());
}
}

namespace
{
// Holds a store's lock on a thread of its own until the thread that made it answers a message, so that a search
// started meanwhile waits at its first look into the store until that thread waits for the search.
class CStoreHolder
{
public:
    CStoreHolder(CFoundItems* store, HWND answerer) : m_Store(store), m_Answerer(answerer)
    {
        m_Held = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_Thread = ::CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    ~CStoreHolder()
    {
        PumpUntil([&] { return ::WaitForSingleObject(m_Thread, 0) == WAIT_OBJECT_0; }, "the holder's end");
        ::CloseHandle(m_Thread);
        ::CloseHandle(m_Held);
    }
    bool WaitUntilHeld() { return ::WaitForSingleObject(m_Held, 30000) == WAIT_OBJECT_0; }

private:
    static DWORD WINAPI Run(void* param)
    {
        CStoreHolder* self = static_cast<CStoreHolder*>(param);
        self->m_Store->Lock();
        ::SetEvent(self->m_Held);
        ::SendMessageW(self->m_Answerer, WM_NULL, 0, 0);
        self->m_Store->Unlock();
        return 0;
    }
    CFoundItems* m_Store;
    HWND m_Answerer;
    HANDLE m_Held;
    HANDLE m_Thread;
};

TEST_F(CFindInFoundTest, ASearchStoppedByCancelSaysNothingOfWhatItDidNotFind)
{
    CFindStore store(KnownItems());
    CFindCriteria none;
    none.NameMask = L"*.none";
    {
        // Cancel while the search has not yet looked at a single item.
        CStoreHolder holder(&store.Store, m_Bar);
        ASSERT_TRUE(holder.WaitUntilHeld());
        ASSERT_TRUE(m_Find.StartSearch(&store.Store, none));
        m_Find.OnFindReset();
        EXPECT_FALSE(m_Find.IsSearching());
    }
    PumpIdle();
    EXPECT_TRUE(MessageBoxes.empty()) << ::testing::PrintToString(MessageBoxes.empty() ? std::wstring() : MessageBoxes[0].Text);
    EXPECT_TRUE(Enabled(IDOK)) << "the bar can search again";
    // Run to its end, the same search says it found nothing.
    QueueMessageBoxAnswer(IDOK);
    ASSERT_TRUE(m_Find.StartSearch(&store.Store, none));
    m_Find.WaitForSearch();
    PumpIdle();
    ASSERT_EQ(1u, MessageBoxes.size());
    EXPECT_EQ(L"No files found", MessageBoxes[0].Text);
}
}

namespace
{
TEST(CFindInFoundRussian, TheBarInRussian)
{
    int before = g_pApp->Languages.Index;
    g_pApp->Languages.SetLanguageByName(L"Russian");
    HWND host = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 30, 30, 240, 640, nullptr,
                                  nullptr, nullptr, nullptr);
    {
        CFindInFound find;
        ASSERT_TRUE(find.Create(host));
        ::SetWindowPos(find.Pane(), nullptr, 0, 0, 240, 640, SWP_NOZORDER);
        PumpIdle();
        EXPECT_EQ(L"\x041D\x0430\x0439\x0442\x0438", Text(FindControl(find.Bar(), IDOK)));  // "Найти"
        EXPECT_EQ(L"\x041F\x043E\x0438\x0441\x043A", std::wstring(find.Pane().GetTitle()));  // "Поиск"
        EXPECT_EQ(L" \x041A\x0411", Text(find.Bar().UnitCombo));                             // " КБ"
        EXPECT_TRUE(SaveScreenshot(host));
    }
    ::DestroyWindow(host);
    g_pApp->Languages.SetLanguage(before);
}
}

namespace
{
// The find pane inside the explore view: WM_FIND searches the volume shown, the view's timer brings the results
// into the results list, and a new analysis of the volume takes them away.
class CFindInTheExploreView : public explore_test::CExploreViewTest
{
};

TEST_F(CFindInTheExploreView, FindFillsTheResultsListAndANewAnalysisEmptiesIt)
{
    ShowFolder(L"C: (SYSTEM)/Filesystem");
    View->ShowPane(CVolumeExploreView::PaneFind, 0);
    CFindInFound& find = View->Find;
    find.Bar().SetNotifyWindow(View->m_hWnd);
    ::SetWindowTextW(find.Bar().NameEdit, L"*.txt");
    ::SetWindowPos(Host->Window, nullptr, 0, 0, 900, 640, SWP_NOMOVE | SWP_NOZORDER);
    PumpIdle();
    Click(FindControl(find.Bar(), IDOK));
    HWND results = find.Results;
    // The deleted text files of the volume: gone.txt in the root, old.txt in the deleted folder.
    ASSERT_TRUE(PumpUntil([&] { return explore_test::RowCount(results) == 2 && !find.IsSearching(); },
                          "the results list shows what the search found"));
    std::vector<std::wstring> names = explore_test::ColumnTexts(results, 0);
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::wstring>{L"gone.txt", L"old.txt"}), names);
    int old = explore_test::RowByName(results, L"old.txt");
    ASSERT_GE(old, 0);
    EXPECT_NE(std::wstring::npos, explore_test::CellText(results, old, 4).find(L"trash")) << "In Folder";
    // "In Folder" is shown second.
    int order[5] = {};
    ::SendMessageW(results, LVM_GETCOLUMNORDERARRAY, 5, (LPARAM)order);
    EXPECT_EQ(4, order[1]);
    EXPECT_TRUE(::IsWindowEnabled(FindControl(find.Bar(), IDOK)));
    EXPECT_TRUE(SaveScreenshot(Host->Window));

    // A new analysis empties the store: the results go at the next tick, before they can go stale.
    Test->PrepareStore(System);
    ASSERT_TRUE(PumpUntil([&] { return explore_test::RowCount(results) == 0; }, "the results are forgotten"));
    EXPECT_EQ(0, find.GetResultCount());
    ::SendMessageW(View->m_hWnd, WM_FIND_RESET, 0, 0);
    EXPECT_EQ(CVolumeExploreView::PaneFolder, View->CurrentPane);
}
// A search let go (a new analysis, a new search) may still be reading the store when the results list lets go of the
// volume: the search holds a use of it until its thread ends.
TEST_F(CFindInTheExploreView, ASearchLetGoHoldsItsVolumeUntilItsThreadEnds)
{
    CFindInFound& find = View->Find;
    find.Results.SetFolder(nullptr, nullptr);
    LONG uses = System->UseCount;
    {
        // Held on this thread (whose own calls take it again), the lock keeps the search at its first look into
        // the store.
        CFoundItemsLock hold(System->FoundItems);
        ASSERT_TRUE(find.OnFind(System));
        ASSERT_TRUE(find.IsSearching());
        EXPECT_EQ(uses + 2, System->UseCount) << "the results list's use and the search's";
        // What a new analysis does: the search is let go and the list forgets the volume. The thread, stopped at
        // the lock or not yet at its first look, keeps its use until it ends.
        find.Reset();
        find.Results.SetFolder(nullptr, nullptr);
        EXPECT_GE(System->UseCount, uses);
    }
    find.WaitForSearch();
    EXPECT_EQ(uses, System->UseCount);
}
}
