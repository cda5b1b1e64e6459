// Tells a window by a posted message that a thread has ended (or that a time ran out first), so the window's
// thread goes on painting and answering clicks instead of blocking in a wait for a worker.
//
//   CThreadEndNotice m_End;
//   m_End.Watch(thread, 3000, m_hWnd, WM_MY_THREAD_END);      // the thread handle stays the caller's
//   LRESULT OnThreadEnd(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
//   {
//       if (!m_End.Takes(wParam))                            // a notice of a watch cancelled or replaced
//           return 0;
//       bool ended = lParam != 0;                            // 0: the time ran out, the thread still runs
//       ...
//   }
// Watch again replaces a watch in hand; Cancel (and the destructor) leave no notice to come but one that is already
// queued, which Takes then refuses. Used on one thread (the window's).
#pragma once
#include <windows.h>

class CThreadEndNotice
{
public:
    CThreadEndNotice();
    ~CThreadEndNotice();
    CThreadEndNotice(const CThreadEndNotice&) = delete;
    CThreadEndNotice& operator=(const CThreadEndNotice&) = delete;

    // Posts message (wParam: this watch's serial number, lParam: 1 when the thread ended, 0 when ms ran out first;
    // INFINITE: no limit) to the window. A thread that has already ended is told of at once by a posted message
    // too. False, with nothing to come, when the thread cannot be watched (no handle, or no system wait).
    bool Watch(HANDLE thread, DWORD ms, HWND window, UINT message);
    // No notice of the watch in hand comes after this returns, or is taken from the queue.
    void Cancel();
    // A watch is in hand (its notice has not been taken).
    bool IsWatching() const { return m_Serial != 0; }
    // True once for the notice of the watch in hand, which then ends; false for any other.
    bool Takes(WPARAM serial);

    // Blocks until the thread ends or ms pass, answering what other threads send to this one meanwhile (so that a
    // worker sending to a window never blocks the wait). Only where nothing else can be done, as in a destructor
    // that must outlive the thread. True when the thread ended.
    static bool WaitAnsweringSent(HANDLE thread, DWORD ms);

private:
    struct CWatch;
    static void CALLBACK OnSignal(PVOID context, BOOLEAN timedOut);
    void EndWait();

    CWatch* m_Watch;
    WPARAM m_Serial;      // the watch in hand; 0: none
    WPARAM m_LastSerial;  // the last serial given (never 0)
};
