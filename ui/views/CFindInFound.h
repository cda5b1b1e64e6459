// The explore view's find pane: the search bar in a scrolling host under a "Search" title, the search of the
// analysed volume's found items by name mask, dates, size and state on a thread of its own, and its results.
//
//   CFindInFound m_Find;
//   m_Find.Create(m_hWnd);                 // the view's window creation: the results list, the pane and its bar
//   ... WM_FIND:       m_Find.OnFind(volume);         (empties the results, then searches the volume's store)
//   ... WM_FIND_RESET: m_Find.OnFindReset();          (stops a running search)
//   ... a 250 ms timer: m_Find.ForgetIfStoreEmptied(); m_Find.RefreshResults();
// The results list's notifications (LVN_GETDISPINFO, LVN_ODFINDITEM) reach the parent given to Create, which
// passes them to Results as it does for its own files list.
#pragma once
#include "ui/views/CFilesListView.h"
#include "ui/views/CSearchBarView.h"
#include "winlib/CPaneContainer.h"
#include "winlib/CScrollWindow.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFoundItemArray.h"
#include <windows.h>
#include <atomic>
#include <memory>
#include <mutex>
#include <stdint.h>
#include <string>

struct CFoundItem;
class CFoundItems;

// A scroll window that hosts one dialog, which scrolls with it.
class CDialogScrollView : public CScrollWindowImpl<CDialogScrollView>
{
public:
    static LPCWSTR GetWndClassName() { return L"VantrellDialogScrollView"; }
    static HBRUSH GetWndBackground() { return (HBRUSH)(COLOR_BTNFACE + 1); }

    // The dialog shown; the scroll size becomes its client size at the first size that follows.
    void SetClientDialog(HWND dialog);
    HWND GetClientDialog() const { return m_Dialog; }

    BEGIN_MSG_MAP(CDialogScrollView)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        CHAIN_MSG_MAP(CScrollWindowImpl<CDialogScrollView>)
    END_MSG_MAP()

private:
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);

    HWND m_Dialog = nullptr;
    bool m_FirstSize = true;
};

class CFindInFound
{
public:
    CFindInFound();
    virtual ~CFindInFound();

    // The results list (hidden, with its five columns) and the pane container ("Search") with the scrolling
    // host and the bar inside, as children of parent.
    BOOL Create(HWND parent);

    // The results list: the found-files list without its own columns; the parent shows it beside the pane.
    CFilesListView Results;

    // The criteria test of one item (the criteria of the search that runs, or the bar's when none runs).
    bool Matches(const CFoundItem* item);
    static bool Matches(const CFoundItem* item, const CFindCriteria& criteria);
    // The whole name matches the whole mask: '*' any run, '?' one character; letters compare without case
    // when ignoreCase. A null mask or name matches nothing.
    static bool MatchMask(const wchar_t* mask, const wchar_t* name, bool ignoreCase);

    // Keeps the item among the results when it matches; the search thread's call.
    void AddIfMatch(const CFoundItem* item);

    // Stops a running search and empties the results; the bar can search again at once.
    void Reset();
    // WM_FIND: the bar's criteria over the volume's store, on the search thread (the results are emptied
    // first). The results list holds a use of the volume while it shows its items.
    bool OnFind(CVolume* volume);
    // The same over a store of no volume (the results stay out of the results list).
    bool OnFind(CFoundItems* store);
    // When the searched store was emptied since (a new analysis), the results go before they can go stale.
    // True when they went.
    bool ForgetIfStoreEmptied();
    // WM_FIND_RESET: the running search stops (what it found stays).
    void OnFindReset();
    // Starts a search with these criteria over the store; the bar hears of its end. False when none started.
    bool StartSearch(CFoundItems* store, const CFindCriteria& criteria);
    // Waits for the search thread to end, answering sent messages meanwhile (the tests' and the destructor's
    // call; the window's own calls never wait).
    void WaitForSearch();
    // True from the start of a search until its thread has tested the last item or the search was stopped.
    bool IsSearching() const { return m_Running.load(); }

    // The results so far (a copy of the pointers; they point into the searched store).
    void GetResults(CFoundItemArray& out);
    int GetResultCount();
    // The UI thread's timer: the results that came in reach the results list.
    void RefreshResults();

    CSearchBarView& Bar() { return m_Bar; }
    CDialogScrollView& Host() { return m_Host; }
    CPaneContainer& Pane() { return m_Pane; }

private:
    CFindInFound(const CFindInFound&);
    CFindInFound& operator=(const CFindInFound&);

    // One search: what it works on (a copy of the criteria taken when it starts, so a change in the bar never
    // races with the test) and its stop flag. A search stopped or replaced is let go without a wait: its thread
    // ends at its next look at the flag and adds nothing from then on.
    struct CSearchRun
    {
        CFoundItems* Store = nullptr;
        // The volume whose store is searched, when it is the list's: its use is the thread's until the thread
        // ends, so the store stays while a let-go search still reads it, whatever the list holds by then.
        CVolumeUseHold VolumeUse;
        bool FeedsList = false;  // the search hands its finds to the results list (its store is the list's)
        CFindCriteria Criteria;
        std::atomic<bool> Stop{false};
    };
    struct CThreadStart
    {
        CFindInFound* Owner;
        std::shared_ptr<CSearchRun> Run;
    };
    static DWORD WINAPI SearchThread(void* param);
    void Search(const std::shared_ptr<CSearchRun>& run);
    // Stops the running search: nothing more reaches the results from it. Under m_ResultsLock.
    void StopRun();
    // Closes the handles of let-go threads that have ended (all: waiting for them).
    void ReapThreads(bool wait);

    CSearchBarView m_Bar;
    CDialogScrollView m_Host;
    CPaneContainer m_Pane;

    // The search thread, the searches whose threads were let go and have not been seen to end, and the current
    // search (under m_ResultsLock: a thread adds its finds only while its search is current and not stopped).
    HANDLE m_Thread = nullptr;
    std::vector<HANDLE> m_LetGo;
    std::shared_ptr<CSearchRun> m_Run;
    uint64_t m_StoreGeneration = 0;
    bool m_FeedsList = false;  // the current search hands its finds to the results list
    std::atomic<bool> m_Running;
    std::mutex m_ResultsLock;
    CFoundItemArray m_Results;
};
