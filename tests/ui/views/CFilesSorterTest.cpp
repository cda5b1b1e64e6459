// The found-files sorter on its own: every column both ways against the rules, keys against lstrcmpiW, slices.
#include <gtest/gtest.h>
#include "tests/ui/views/ExploreTestUtil.h"
#include "ui/views/CFilesSorter.h"

#include <functional>
#include <random>

using namespace explore_test;

namespace
{
// Joins the two 32-bit halves of the creation time into one signed number, so that two times can
// be compared by their difference.
int64_t Time(const CFoundItem* item)
{
    // The high half is widened before the shift, because shifting a 32-bit value by 32 bits is
    // undefined in C++.
    return (int64_t)(((uint64_t)item->CreationTime.dwHighDateTime << 32) | item->CreationTime.dwLowDateTime);
}

// Cuts a 64-bit difference down to -1, 0 or 1. A plain cast to int could lose it: 4294967296 would
// become 0 and two different sizes would count as equal.
int Sign(int64_t v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Each test gets a fresh volume, store and sorter. File and Folder only put items into the store;
// a test hands them to the sorter itself with Add. Rule then judges two rows from their own
// fields, apart from the sorter's keys, and ExpectOrdered applies it to the finished rows.
class CFilesSorterTest : public ::testing::Test
{
protected:
    // The volume and its store have to be there before File or Folder is called, as both add to
    // Volume.
    void SetUp() override
    {
        Volume = Test.AddLogical('X', L"", 0);
        Test.PrepareStore(Volume, 0);
    }

    CFoundItem* File(const wchar_t* name, int64_t size, uint64_t created)
    {
        // The id is raised before use, so the first item gets 101. Parent 0 is what lets
        // GetChildren(0, ...) find the items again.
        return Test.AddFile(Volume, ++m_Id, 0, name, size, false, created);
    }
    CFoundItem* Folder(const wchar_t* name) { return Test.AddFolder(Volume, ++m_Id, 0, name); }

    // The order the rules give two rows (negative: a first), by the texts and numbers themselves.
    int Rule(int column, int descending, CFoundItem* a, CFoundItem* b)
    {
        bool fa = a->IsFolder() != 0, fb = b->IsFolder() != 0;
        // Decided before the direction is looked at, so folders lead in a descending sort too.
        if (fa != fb)
            return fa ? -1 : 1;
        // Stays 0 for equal rows, which leaves them free to stand either way round.
        int c = 0;
        switch (column)
        {
        case CFilesSorter::ColumnName:
            c = ::lstrcmpiW(a->Name, b->Name);
            break;
        case CFilesSorter::ColumnSize:
            // With sizes 2000 and 10 the difference is 1990, its sign 1, and the negation -1: the
            // larger goes first. A size of -1 therefore comes after an empty file.
            c = -Sign(a->Size - b->Size);  // larger first
            break;
        case CFilesSorter::ColumnType:
            // The names come from the sorter itself, so this checks how types are ordered, not
            // what they are called.
            c = ::lstrcmpiW(Sorter.TypeName(a->Name, a->Attributes, fa), Sorter.TypeName(b->Name, b->Attributes, fb));
            break;
        case CFilesSorter::ColumnDate:
            c = -Sign(Time(a) - Time(b));  // later first
            break;
        }
        // Only the column's result is turned round; the folder rule has already returned above.
        return descending ? -c : c;
    }

    // Compares each row with the one before it, which is enough to prove the whole order because
    // the rule is transitive. Equal neighbours pass, as 0 is allowed.
    void ExpectOrdered(int column, int descending)
    {
        ASSERT_TRUE(Sorter.IsOrdered());
        for (int row = 1; row < Sorter.GetCount(); ++row)
            EXPECT_LE(Rule(column, descending, Sorter.GetAt(row - 1), Sorter.GetAt(row)), 0)
                << "column " << column << " descending " << descending << " rows " << row - 1 << ", " << row << ": "
                << Narrow(Sorter.GetAt(row - 1)->Name) << " / " << Narrow(Sorter.GetAt(row)->Name);
    }

    CTestComputer Test;
    CVolume* Volume = nullptr;
    CFilesSorter Sorter;
    int64_t m_Id = 100;
};

TEST_F(CFilesSorterTest, EveryColumnSortsBothWaysWithFoldersFirst)
{
    Folder(L"Zebra");
    Folder(L"alpha");
    Folder(L"Mid");
    // The values cover the edges: a size of -1, an empty file, one just above 2^30 bytes, a
    // creation time of 0, a name without extension, and extensions that differ only in case.
    const struct
    {
        const wchar_t* Name;
        int64_t Size;
        uint64_t Created;
    } files[] = {
        {L"b.txt", 10, 300},    {L"A.jpg", 2000, 100},    {L"c.doc", 5, 200},   {L"a.txt", 700, 0},
        {L"song.mp3", -1, 50},  {L"noext", 1073741825, 999}, {L"Z.TXT", 0, 1},   {L"x.JPG", 12, 400},
    };
    for (const auto& f : files)
        File(f.Name, f.Size, f.Created);
    CFoundItemArray children;
    Volume->FoundItems->GetChildren(0, children);
    // Items flagged as volumes can also be children of id 0. Without this filter the count below
    // would not be the 3 folders plus 8 files.
    for (int i = 0; i < children.GetCount(); ++i)
        if (!(children.GetAt(i)->Flags & FIF_VOLUME))
            Sorter.Add(children.GetAt(i));
    ASSERT_EQ(11, Sorter.GetCount());
    for (int column = 0; column < 4; ++column)
        for (int descending = 0; descending < 2; ++descending)
        {
            // The rows are not added again between passes, so each sort starts from the order the
            // last one left.
            EXPECT_TRUE(Sorter.Sort(column, descending, Volume->FoundItems));
            ExpectOrdered(column, descending);
            for (int row = 0; row < 3; ++row)
                EXPECT_TRUE(Sorter.GetAt(row)->IsFolder()) << "folders first, column " << column;
        }
    // Named order, to the letter.
    Sorter.Sort(CFilesSorter::ColumnName, 0, Volume->FoundItems);
    std::vector<std::wstring> names;
    for (int row = 0; row < Sorter.GetCount(); ++row)
        names.push_back(Sorter.GetAt(row)->Name);
    // Case does not count: A.jpg precedes a.txt because j comes before t, and Z.TXT ends the list
    // after x.JPG.
    std::vector<std::wstring> expected = {L"alpha", L"Mid",   L"Zebra",    L"A.jpg", L"a.txt", L"b.txt",
                                          L"c.doc", L"noext", L"song.mp3", L"x.JPG", L"Z.TXT"};
    EXPECT_EQ(expected, names);
    // An index just past either end gives null instead of a row.
    EXPECT_TRUE(Sorter.GetAt(Sorter.GetCount()) == nullptr);
    EXPECT_TRUE(Sorter.GetAt(-1) == nullptr);
}

TEST_F(CFilesSorterTest, TextKeysOrderNamesAsTheSystemsComparisonDoes)
{
    // Punctuation the word sort passes over, accents, digits, case, shared prefixes and very long names.
    std::vector<std::wstring> names = {L"co-op",  L"coop",  L"co op",    L"_x",     L"x",      L"\x00e9t\x00e9",
                                       L"ete",    L"Ete",   L"x10",      L"x9",     L"x09",    L"a'b",
                                       L"ab",     L"",      L"\x0414ok", L"\x0434oc", L"IMG_0001.JPG", L"IMG_0001.jpg",
                                       L"IMG_0001 (2).JPG", std::wstring(300, L'q') + L"a", std::wstring(300, L'q')};
    // The two long names differ only in their 301st character, so a key made from a shortened text
    // could not tell them apart.
    for (const std::wstring& n : names)
        File(n.c_str(), 1, 1);
    CFoundItemArray children;
    Volume->FoundItems->GetChildren(0, children);
    for (int i = 0; i < children.GetCount(); ++i)
        if (!(children.GetAt(i)->Flags & FIF_VOLUME) && children.GetAt(i)->Name)
            Sorter.Add(children.GetAt(i));
    for (int descending = 0; descending < 2; ++descending)
    {
        Sorter.Sort(CFilesSorter::ColumnName, descending, Volume->FoundItems);
        ExpectOrdered(CFilesSorter::ColumnName, descending);
    }
}

TEST_F(CFilesSorterTest, RowsKeyedInSlicesEndInTheOrderOfOneSort)
{
    // A fixed seed gives the same rows on every run, so a failure can be repeated.
    std::mt19937 random(1234);
    for (int i = 0; i < 3000; ++i)
    {
        wchar_t name[32];
        // One letter, five digits, a dot and three letters make 10 characters, well within the
        // buffer. Names may repeat, and so may sizes and times, so ties occur.
        swprintf(name, 32, L"%c%05u.%s", L'a' + (int)(random() % 26), (unsigned)(random() % 100000),
                 (random() % 3) ? L"jpg" : L"txt");
        if (random() % 10 == 0)
            Folder(name);
        else
            File(name, (int64_t)(random() % 5000), random() % 1000);
    }
    CFoundItemArray children;
    Volume->FoundItems->GetChildren(0, children);
    int rows = 0;
    for (int i = 0; i < children.GetCount(); ++i)
        rows += (children.GetAt(i)->Flags & FIF_VOLUME) ? 0 : 1;
    ASSERT_EQ(3000, rows);
    for (int column = 0; column < 4; ++column)
    {
        SCOPED_TRACE(column);
        // The same items are added again for each column, so the rows of the last column have to
        // go first.
        Sorter.RemoveAll();
        // Rows arrive in parts, as a walk adds them, and are merged in at most 250 at a time.
        int given = 0;
        int sorts = 0;
        // Goes on after the last row has been given, until the backlog is merged in as well.
        while (given < children.GetCount() || !Sorter.IsOrdered())
        {
            // Up to 700 rows arrive per turn but at most 250 are merged, so unsorted rows pile up
            // while they arrive: after the first turn at least 450 of 700 still wait.
            for (int n = 0; n < 700 && given < children.GetCount(); ++n, ++given)
                if (!(children.GetAt(given)->Flags & FIF_VOLUME))
                    Sorter.Add(children.GetAt(given));
            Sorter.Sort(column, 1, Volume->FoundItems, 250);
            EXPECT_LE(Sorter.GetOrderedCount(), Sorter.GetCount());
            // Full slices would need 12 sorts for 3000 rows; the limit ends the loop if a sort
            // stops making progress.
            ASSERT_LT(++sorts, 1000);
        }
        // No row was lost or doubled while merging.
        EXPECT_EQ(rows, Sorter.GetCount());
        ExpectOrdered(column, 1);
    }
}
}

namespace
{
// Pumps this thread's messages until one of the kind comes for the window (false after the watchdog's minute).
bool PumpUntilMessage(HWND window, UINT message)
{
    // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32.
    DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < 60000)
    {
        MSG msg;
        // The queue is emptied before each wait, because the wait wakes for new input and not for
        // messages already seen.
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            // The awaited message is taken off the queue but not dispatched, so acting on it is
            // left to the caller.
            if (msg.hwnd == window && msg.message == message)
                return true;
            ::DispatchMessageW(&msg);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return false;
}

TEST_F(CFilesSorterTest, ABigFolderIsSortedOnAThreadAndKeepsItsOrderUntilTakenIn)
{
    const UINT kSorted = WM_APP + 5;
    // A message-only window is never shown, yet it can receive the notice that the sort is done.
    HWND window = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window != nullptr);
    std::mt19937 random(77);
    static const wchar_t* const kinds[] = {L"jpg", L"txt", L"doc", L"mp3"};
    // Enough rows to lie well above the sorter's own threshold for a background sort.
    const int rows = CFilesSorter::BackgroundRows + 2000;
    for (int i = 0; i < rows; ++i)
    {
        wchar_t name[32];
        swprintf(name, 32, L"f%06u.%s", (unsigned)(random() % 1000000), kinds[random() % 4]);
        CFoundItem* item = i % 50 == 0 ? Folder(name) : File(name, (int64_t)(random() % 100000), random() % 100000);
        Sorter.Add(item);
    }
    // With -1 as the limit, one call orders all rows. This gives the known starting order that the
    // first background sort must leave alone.
    ASSERT_TRUE(Sorter.Sort(CFilesSorter::ColumnName, 0, Volume->FoundItems, -1));
    // Only a turn of the direction: done here, at once.
    EXPECT_FALSE(Sorter.SortInBackground(CFilesSorter::ColumnName, 1, Volume->FoundItems, window, kSorted));
    for (int column = CFilesSorter::ColumnSize; column <= CFilesSorter::ColumnDate; ++column)
    {
        int descending = column % 2;
        SCOPED_TRACE(::testing::Message() << "column " << column << " descending " << descending);
        // Remembered to show that the visible order does not change while the thread works.
        CFoundItem* first = Sorter.GetAt(0);
        int ordered = Sorter.GetOrderedCount();
        ASSERT_TRUE(Sorter.SortInBackground(column, descending, Volume->FoundItems, window, kSorted));
        EXPECT_TRUE(Sorter.IsSorting());
        // Meanwhile the rows stay as they were, a step of a growing folder does nothing, and rows still come.
        EXPECT_FALSE(Sorter.Sort(column, descending, Volume->FoundItems, 250));
        EXPECT_EQ(first, Sorter.GetAt(0));
        EXPECT_EQ(ordered, Sorter.GetOrderedCount());
        wchar_t name[32];
        swprintf(name, 32, L"late%d.txt", column);
        // Added after the thread was started, so this row is not in the order the thread delivers.
        Sorter.Add(File(name, 5, 5));
        ASSERT_TRUE(PumpUntilMessage(window, kSorted));
        // The message only announces the result; the new order comes in with this call, on the
        // window's thread.
        ASSERT_TRUE(Sorter.TakeBackgroundSort());
        EXPECT_FALSE(Sorter.IsSorting());
        EXPECT_FALSE(Sorter.IsOrdered()) << "the late row waits to be merged in";
        // Merges the late row into the order just taken in.
        ASSERT_TRUE(Sorter.Sort(column, descending, Volume->FoundItems, -1));
        ExpectOrdered(column, descending);
        // The other way round has its keys: done here.
        EXPECT_FALSE(Sorter.SortInBackground(column, 1 - descending, Volume->FoundItems, window, kSorted));
        ASSERT_TRUE(Sorter.Sort(column, 1 - descending, Volume->FoundItems, -1));
        ExpectOrdered(column, 1 - descending);
    }
    // Let go: its order never comes in, and the rows emptied stay empty.
    ASSERT_TRUE(Sorter.SortInBackground(CFilesSorter::ColumnName, 0, Volume->FoundItems, window, kSorted));
    // Emptying the sorter also gives up the running sort, so there is nothing left to take in
    // afterwards.
    Sorter.RemoveAll();
    EXPECT_FALSE(Sorter.IsSorting());
    EXPECT_FALSE(Sorter.TakeBackgroundSort());
    EXPECT_EQ(0, Sorter.GetCount());
    ::DestroyWindow(window);
}
// A type met for the first time is the shell's question, which can take long: it is asked with the store's lock let
// go, also by a sort done on the window's thread, so that the analysis threads and a paint never wait for the shell.
CFoundItems* g_ProbedStore = nullptr;
int g_TypeQuestions = 0;
int g_QuestionsUnderTheLock = 0;
// Kept until the sort is over, since a probe that timed out may still be waiting for the lock.
std::vector<HANDLE> g_LockProbes;

// Takes the lock and gives it back on return, so the end of this thread is the sign that the lock
// was free. The store pointer has to be set before the thread starts.
DWORD WINAPI TakeTheStoresLock(LPVOID)
{
    CFoundItemsLock hold(g_ProbedStore);
    return 0;
}

// Takes the place of the shell call through the sorter's function pointer: it counts the question,
// probes the lock from a second thread, then passes the call on so the names stay real.
DWORD_PTR WINAPI TypeNameProbingTheLock(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT size, UINT flags)
{
    ++g_TypeQuestions;
    // Probing stops at the first finding, so a failing run waits the 20 seconds once and not for
    // every question.
    if (g_QuestionsUnderTheLock == 0)
    {
        // Another thread takes the lock at once unless the asking thread holds it.
        HANDLE probe = ::CreateThread(nullptr, 0, TakeTheStoresLock, nullptr, 0, nullptr);
        if (probe && ::WaitForSingleObject(probe, 20000) != WAIT_OBJECT_0)
            ++g_QuestionsUnderTheLock;
        if (probe)
            g_LockProbes.push_back(probe);
    }
    return ::SHGetFileInfoW(path, attributes, info, size, flags);
}

TEST_F(CFilesSorterTest, TypeNamesAreAskedOfTheShellWithTheStoresLockLetGo)
{
    // The extensions appear in no test above, so their types are new to the sorter. One repeats,
    // and qz2 also comes in capitals.
    static const wchar_t* const names[] = {L"a.qz1", L"b.qz2", L"c.qz3", L"d.qz1", L"folderless", L"e.QZ2"};
    for (const wchar_t* name : names)
        Sorter.Add(File(name, 1, 1));
    Sorter.Add(Folder(L"sub"));
    g_ProbedStore = Volume->FoundItems;
    g_TypeQuestions = 0;
    g_QuestionsUnderTheLock = 0;
    DWORD_PTR(WINAPI * real)(LPCWSTR, DWORD, SHFILEINFOW*, UINT, UINT) = g_pfnSorterGetFileInfoW;
    g_pfnSorterGetFileInfoW = TypeNameProbingTheLock;
    bool ordered = Sorter.Sort(CFilesSorter::ColumnType, 0, Volume->FoundItems, -1);
    // Put back before the checks, because ExpectOrdered asks for type names again.
    g_pfnSorterGetFileInfoW = real;
    // The sort has returned, so a probe that was held up can now get the lock and end.
    for (HANDLE probe : g_LockProbes)
    {
        ::WaitForSingleObject(probe, 60000);
        ::CloseHandle(probe);
    }
    g_LockProbes.clear();
    // Without at least one question, the zero below would prove nothing.
    EXPECT_GT(g_TypeQuestions, 0);
    EXPECT_EQ(0, g_QuestionsUnderTheLock) << "the shell was asked under the store's lock";
    EXPECT_TRUE(ordered);
    ExpectOrdered(CFilesSorter::ColumnType, 0);
}
}
