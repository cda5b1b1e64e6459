// Message loop, filters, idle handlers and the module's per-thread loop registry.
#include "winlib/CMessageLoop.h"
#include <algorithm>

// Pumps a thread's messages: each one taken from the queue goes to the filters first and is
// translated and dispatched only if none consumes it, and idle handlers run once the queue is
// empty and something has happened since the last idle pass. The loop keeps plain pointers, so a
// filter or handler must be removed before it is destroyed. g_Module maps thread ids to loops
// under a mutex; a loop's own lists have no lock.
CModule g_Module;

BOOL CMessageLoop::AddMessageFilter(CMessageFilter* pFilter)
{
    if (!pFilter)
        return FALSE;
    m_Filters.push_back(pFilter);
    return TRUE;
}

BOOL CMessageLoop::RemoveMessageFilter(CMessageFilter* pFilter)
{
    // Removes the first match only, so a filter added twice stays registered once.
    auto it = std::find(m_Filters.begin(), m_Filters.end(), pFilter);
    if (it == m_Filters.end())
        return FALSE;
    m_Filters.erase(it);
    return TRUE;
}

BOOL CMessageLoop::AddIdleHandler(CIdleHandler* pHandler)
{
    if (!pHandler)
        return FALSE;
    m_IdleHandlers.push_back(pHandler);
    return TRUE;
}

BOOL CMessageLoop::RemoveIdleHandler(CIdleHandler* pHandler)
{
    auto it = std::find(m_IdleHandlers.begin(), m_IdleHandlers.end(), pHandler);
    if (it == m_IdleHandlers.end())
        return FALSE;
    m_IdleHandlers.erase(it);
    return TRUE;
}

BOOL CMessageLoop::PreTranslateMessage(MSG* pMsg)
{
    // A filter may remove itself (its window closes) while we iterate: walk a copy.
    std::vector<CMessageFilter*> filters(m_Filters);
    for (auto it = filters.rbegin(); it != filters.rend(); ++it)
    {
        if ((*it)->PreTranslateMessage(pMsg))
            return TRUE;
    }
    return FALSE;
}

BOOL CMessageLoop::OnIdle(int)
{
    // Walks a copy so that handlers can add or remove entries; such changes count from the next
    // pass.
    std::vector<CIdleHandler*> handlers(m_IdleHandlers);
    BOOL again = FALSE;
    for (CIdleHandler* h : handlers)
    {
        if (h->OnIdle())
            again = TRUE;
    }
    return again;
}

BOOL CMessageLoop::IsIdleMessage(const MSG* pMsg)
{
    switch (pMsg->message)
    {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
    case WM_PAINT:
    case 0x0118: // the system caret-blink timer
        return FALSE;
    }
    return TRUE;
}

BOOL CMessageLoop::DispatchOne(MSG& msg)
{
    if (msg.message == WM_QUIT)
        return FALSE;
    if (!PreTranslateMessage(&msg))
    {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    // A message consumed by a filter counts as activity too.
    if (IsIdleMessage(&msg))
        m_ActivitySinceIdle = true;
    return TRUE;
}

int CMessageLoop::Run()
{
    MSG msg = {};
    for (;;)
    {
        // PM_NOREMOVE leaves the message for GetMessageW. Passes repeat on an empty queue until
        // OnIdle returns FALSE; clearing the flag then lets the thread block instead of spinning.
        while (m_ActivitySinceIdle && !::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE))
        {
            if (!OnIdle(0))
                m_ActivitySinceIdle = false;
        }
        BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1)
            continue;
        if (!got)
            break;
        DispatchOne(msg);
    }
    return (int)msg.wParam;
}

BOOL CMessageLoop::PumpPending()
{
    MSG msg = {};
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        // The peek has already removed WM_QUIT, so it is posted again for the outer loop to end
        // with the same exit code.
        if (!DispatchOne(msg))
        {
            ::PostQuitMessage((int)msg.wParam);
            return FALSE;
        }
    }
    if (m_ActivitySinceIdle)
    {
        // One pass only, even if a handler asks for more, so that the call returns.
        OnIdle(0);
        m_ActivitySinceIdle = false;
    }
    return TRUE;
}

HRESULT CModule::Init(HINSTANCE hInstance)
{
    m_hInstance = hInstance ? hInstance : ::GetModuleHandleW(nullptr);
    return S_OK;
}

void CModule::Term()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    // Forgets the loops without deleting them.
    m_Loops.clear();
}

BOOL CModule::AddMessageLoop(CMessageLoop* pLoop)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    DWORD id = ::GetCurrentThreadId();
    // A second loop for the same thread is refused and the first stays registered.
    if (!pLoop || m_Loops.count(id))
        return FALSE;
    m_Loops[id] = pLoop;
    return TRUE;
}

BOOL CModule::RemoveMessageLoop()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Loops.erase(::GetCurrentThreadId()) ? TRUE : FALSE;
}

CMessageLoop* CModule::GetMessageLoop(DWORD threadId)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    auto it = m_Loops.find(threadId);
    return it == m_Loops.end() ? nullptr : it->second;
}
