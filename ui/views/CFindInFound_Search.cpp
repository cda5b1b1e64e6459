// The find pane's search: the criteria test, the name-mask matcher and the search thread over a store.
#include "ui/views/CFindInFound.h"
#include "engine/base/CLog.h"
#include "engine/found/CFoundItem.h"
#include "engine/found/CFoundItems.h"
#include "winlib/CThreadEndNotice.h"
#include <new>
#include <vector>

namespace
{
// Items tested under one hold of the store's lock: short enough that the analysis threads that add
// to the store never wait long.
const int kItemsPerHold = 2048;

wchar_t Fold(wchar_t c)
{
    if (c >= L'A' && c <= L'Z')
        return (wchar_t)(c + 32);
    if (c < 0x80)
        return c;
    return (wchar_t)(UINT_PTR)::CharLowerW((LPWSTR)(UINT_PTR)c);
}

bool SameChar(wchar_t m, wchar_t n, bool ignoreCase)
{
    return m == n || (ignoreCase && Fold(m) == Fold(n));
}

int64_t ToInt64(const FILETIME& ft)
{
    return (int64_t)(((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime);
}

void LogFault(const wchar_t* which)
{
    if (g_pLog)
        g_pLog->AddException(which);
}
}

bool CFindInFound::MatchMask(const wchar_t* mask, const wchar_t* name, bool ignoreCase)
{
    if (!mask || !name)
        return false;
    const wchar_t* m = mask;
    const wchar_t* n = name;
    // Up to the first star, character by character.
    while (*n && *m != L'*')
    {
        if (*m != L'?' && !SameChar(*m, *n, ignoreCase))
            return false;
        ++m;
        ++n;
    }
    const wchar_t* star = nullptr;  // the mask just after the last star
    const wchar_t* retry = nullptr; // where the name takes up again when that star has to eat one more
    while (*n)
    {
        if (*m == L'*')
        {
            if (!*++m)
                return true;
            star = m;
            retry = n + 1;
        }
        else if (*m == L'?' || SameChar(*m, *n, ignoreCase))
        {
            ++m;
            ++n;
        }
        else
        {
            if (!star)
                return false;
            m = star;
            n = retry++;
        }
    }
    while (*m == L'*')
        ++m;
    return !*m;
}

bool CFindInFound::Matches(const CFoundItem* item, const CFindCriteria& c)
{
    if (!item)
        return false;
    // Each test under its own guard; a test that faults rejects the item (it never keeps an earlier
    // test's acceptance).
    try
    {
        // A volume's record holds the volume object where a name would be: it is no found file.
        if (item->Flags & FIF_VOLUME)
            return false;
        if ((c.DeletedOnly && !(item->Flags & FIF_DELETED)) || (c.IgnoreFolders && (item->Flags & FIF_FOLDER)))
            return false;
    }
    catch (...)
    {
        LogFault(L"Filter.Except1");
        return false;
    }
    try
    {
        if (!item->Name || !MatchMask(c.NameMask.c_str(), item->Name, true))
            return false;
    }
    catch (...)
    {
        LogFault(L"Filter.Except2");
        return false;
    }
    try
    {
        if (c.DateChoice != 0)
        {
            int64_t t = ToInt64(item->CreationTime);
            if (t < ToInt64(c.DateFrom) || t > ToInt64(c.DateTo))
                return false;
        }
    }
    catch (...)
    {
        LogFault(L"Filter.Except3");
        return false;
    }
    try
    {
        if (c.SizeChoice != 0 && !(item->Flags & FIF_FOLDER) && item->Size != -1)
        {
            if (c.SizeCompare < 0 && !(item->Size < c.SizeLimit))
                return false;
            if (c.SizeCompare > 0 && !(item->Size > c.SizeLimit))
                return false;
            if (c.SizeCompare == 0 && item->Size != c.SizeLimit)
                return false;
        }
    }
    catch (...)
    {
        LogFault(L"Filter.Except4");
        return false;
    }
    return true;
}

bool CFindInFound::Matches(const CFoundItem* item)
{
    std::shared_ptr<CSearchRun> run;
    {
        std::lock_guard<std::mutex> hold(m_ResultsLock);
        if (IsSearching())
            run = m_Run;
    }
    return run ? Matches(item, run->Criteria) : Matches(item, m_Bar.GetCriteria());
}

void CFindInFound::AddIfMatch(const CFoundItem* item)
{
    if (!Matches(item))
        return;
    {
        std::lock_guard<std::mutex> hold(m_ResultsLock);
        m_Results.Add(const_cast<CFoundItem*>(item));
    }
    if (Results.m_hWnd && Results.GetStore())
        Results.AddItem(const_cast<CFoundItem*>(item));
}

void CFindInFound::Reset()
{
    {
        // The search in hand is let go: whatever it still tests never reaches the results emptied here.
        std::lock_guard<std::mutex> hold(m_ResultsLock);
        StopRun();
        m_Run.reset();
        m_Results.RemoveAll();
    }
    // A search let go never tells the bar of its end: the bar is given back its button here.
    m_Bar.EnableSearch(TRUE);
    // Forget keeps the list's volume (and its use) for the next search of it.
    if (Results.m_hWnd)
        Results.Forget();
}

bool CFindInFound::OnFind(CFoundItems* store)
{
    Reset();
    return StartSearch(store, m_Bar.GetCriteria());
}

void CFindInFound::OnFindReset()
{
    // No wait: the thread ends at its next look at the flag and still tells the bar (what it found stays).
    std::lock_guard<std::mutex> hold(m_ResultsLock);
    StopRun();
}

void CFindInFound::StopRun()
{
    if (m_Run)
        m_Run->Stop = true;
    m_Running = false;
}

void CFindInFound::ReapThreads(bool wait)
{
    if (wait && m_Thread)
    {
        m_LetGo.push_back(m_Thread);
        m_Thread = nullptr;
    }
    for (size_t i = 0; i < m_LetGo.size();)
    {
        HANDLE thread = m_LetGo[i];
        bool ended = wait ? CThreadEndNotice::WaitAnsweringSent(thread, INFINITE)
                          : ::WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
        if (!ended)
        {
            ++i;
            continue;
        }
        ::CloseHandle(thread);
        m_LetGo.erase(m_LetGo.begin() + (std::ptrdiff_t)i);
    }
}

bool CFindInFound::StartSearch(CFoundItems* store, const CFindCriteria& criteria)
{
    // One search at a time: the one before is let go (it adds nothing more), so two threads never fill the
    // results, and nothing here waits for it.
    std::shared_ptr<CSearchRun> run;
    try
    {
        run = std::make_shared<CSearchRun>();
        run->Criteria = criteria;
        m_LetGo.reserve(m_LetGo.size() + 1);
    }
    catch (...)
    {
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(m_ResultsLock);
        StopRun();
        m_Run.reset();
    }
    if (m_Thread)
        m_LetGo.push_back(m_Thread);
    m_Thread = nullptr;
    ReapThreads(false);
    if (!store)
        return false;
    run->Store = store;
    run->FeedsList = Results.m_hWnd && Results.GetStore() == store;
    if (run->FeedsList)
        run->VolumeUse.Set(Results.GetVolume());
    CThreadStart* start = new (std::nothrow) CThreadStart{this, run};
    if (!start)
        return false;
    m_FeedsList = run->FeedsList;
    {
        std::lock_guard<std::mutex> hold(m_ResultsLock);
        m_Run = run;
        m_Running = true;
    }
    m_Bar.EnableSearch(FALSE);
    m_Thread = ::CreateThread(nullptr, 0, SearchThread, start, CREATE_SUSPENDED, nullptr);
    if (!m_Thread)
    {
        delete start;
        {
            std::lock_guard<std::mutex> hold(m_ResultsLock);
            m_Run.reset();
            m_Running = false;
        }
        m_Bar.EnableSearch(TRUE);
        return false;
    }
    ::SetThreadPriority(m_Thread, THREAD_PRIORITY_LOWEST);
    ::ResumeThread(m_Thread);
    return true;
}

void CFindInFound::WaitForSearch()
{
    if (!m_Thread)
        return;
    // Sent messages are answered while we wait: nothing the search does may hang on this thread.
    CThreadEndNotice::WaitAnsweringSent(m_Thread, INFINITE);
    ::CloseHandle(m_Thread);
    m_Thread = nullptr;
    m_Running = false;
}

DWORD WINAPI CFindInFound::SearchThread(void* param)
{
    CThreadStart* start = static_cast<CThreadStart*>(param);
    start->Owner->Search(start->Run);
    // The store is read no more: the volume may go, though the run itself is still the pane's current one.
    start->Run->VolumeUse.Release();
    delete start;
    return 0;
}

void CFindInFound::Search(const std::shared_ptr<CSearchRun>& run)
{
    CFoundItems* store = run->Store;
    const bool toList = run->FeedsList;
    const CFindCriteria& criteria = run->Criteria;
    std::vector<CFoundItem*> batch;
    batch.reserve(kItemsPerHold);
    int found = 0;
    for (int start = 0; !run->Stop;)
    {
        batch.clear();
        {
            // The records are read under the store's lock: the analysis threads change sizes,
            // flags and names while we test.
            CFoundItemsLock hold(store);
            int count = store->Items.GetCount();
            if (start >= count)
                break;
            int end = count - start > kItemsPerHold ? start + kItemsPerHold : count;
            for (int i = start; i < end && !run->Stop; ++i)
            {
                CFoundItem* item = store->Items.GetAt(i);
                if (item && item->Id >= 0 && Matches(item, criteria))
                    batch.push_back(item);
            }
            start = end;
        }
        if (!batch.empty())
        {
            // Under the lock a stop or a new search waits for: after either, nothing of this search comes in.
            std::lock_guard<std::mutex> results(m_ResultsLock);
            if (run->Stop || m_Run != run)
                break;
            for (CFoundItem* item : batch)
                m_Results.Add(item);
            found = m_Results.GetCount();
            // The list takes them in on the next Refresh (the UI thread's timer); it filters them first.
            if (toList)
                for (CFoundItem* item : batch)
                    Results.AddItem(item);
        }
    }
    // Only the current search (ended or stopped) tells the bar; one let go for a new search says nothing.
    std::lock_guard<std::mutex> results(m_ResultsLock);
    if (m_Run != run)
        return;
    // A search the user stopped found what it found: nothing to tell.
    bool stopped = run->Stop.load();
    m_Running = false;
    if (m_Bar.m_hWnd)
        ::PostMessageW(m_Bar.m_hWnd, CSearchBarView::kSearchDone, (WPARAM)found, stopped ? 1 : 0);
}
