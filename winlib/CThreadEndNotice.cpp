// The thread-end notice: a system wait on a copy of the thread's handle whose callback posts to the window.
#include "winlib/CThreadEndNotice.h"

#include <new>

struct CThreadEndNotice::CWatch
{
    HANDLE Thread;   // our own copy, so the caller may close its handle meanwhile
    HANDLE Wait;     // the system's wait object
    HWND Window;
    UINT Message;
    WPARAM Serial;
};

CThreadEndNotice::CThreadEndNotice() : m_Watch(nullptr), m_Serial(0), m_LastSerial(0)
{
}

CThreadEndNotice::~CThreadEndNotice()
{
    Cancel();
}

void CALLBACK CThreadEndNotice::OnSignal(PVOID context, BOOLEAN timedOut)
{
    // On a thread of the system's pool; the watch stays until EndWait has waited for this call to return.
    const CWatch* watch = (const CWatch*)context;
    // A wait of no time on an ended thread may be reported as timed out: the thread's state says which it was.
    bool ended = !timedOut || ::WaitForSingleObject(watch->Thread, 0) == WAIT_OBJECT_0;
    ::PostMessageW(watch->Window, watch->Message, watch->Serial, ended ? 1 : 0);
}

bool CThreadEndNotice::Watch(HANDLE thread, DWORD ms, HWND window, UINT message)
{
    Cancel();
    if (!thread || thread == INVALID_HANDLE_VALUE || !window)
        return false;
    CWatch* watch = new (std::nothrow) CWatch();
    if (!watch)
        return false;
    HANDLE process = ::GetCurrentProcess();
    if (!::DuplicateHandle(process, thread, process, &watch->Thread, SYNCHRONIZE, FALSE, 0))
    {
        delete watch;
        return false;
    }
    if (++m_LastSerial == 0)
        m_LastSerial = 1;
    watch->Wait = nullptr;
    watch->Window = window;
    watch->Message = message;
    watch->Serial = m_LastSerial;
    if (!::RegisterWaitForSingleObject(&watch->Wait, watch->Thread, OnSignal, watch, ms, WT_EXECUTEONLYONCE))
    {
        ::CloseHandle(watch->Thread);
        delete watch;
        return false;
    }
    m_Watch = watch;
    m_Serial = watch->Serial;
    return true;
}

void CThreadEndNotice::EndWait()
{
    if (!m_Watch)
        return;
    // Waits for a callback under way (it only posts), so nothing uses the watch after it goes.
    ::UnregisterWaitEx(m_Watch->Wait, INVALID_HANDLE_VALUE);
    ::CloseHandle(m_Watch->Thread);
    delete m_Watch;
    m_Watch = nullptr;
}

void CThreadEndNotice::Cancel()
{
    EndWait();
    m_Serial = 0;
}

bool CThreadEndNotice::Takes(WPARAM serial)
{
    if (serial == 0 || serial != m_Serial)
        return false;
    EndWait();
    m_Serial = 0;
    return true;
}

bool CThreadEndNotice::WaitAnsweringSent(HANDLE thread, DWORD ms)
{
    if (!thread || thread == INVALID_HANDLE_VALUE)
        return true;
    DWORD start = ::GetTickCount();
    for (;;)
    {
        DWORD left = INFINITE;
        if (ms != INFINITE)
        {
            DWORD spent = ::GetTickCount() - start;
            if (spent >= ms)
                return ::WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
            left = ms - spent;
        }
        DWORD r = ::MsgWaitForMultipleObjects(1, &thread, FALSE, left, QS_SENDMESSAGE);
        if (r != WAIT_OBJECT_0 + 1)
            return r == WAIT_OBJECT_0;
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}
