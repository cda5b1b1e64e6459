// A desktop shell that hangs, as a hung Explorer does, while the object lives: every request to its road waits
// until Release (or a watchdog), then answers S_OK. It counts the requests that came, those that ended, and those
// that found, once released, that their caller had stopped waiting. And a time limit for the road, set for a scope.
#pragma once
#include <windows.h>

#include "engine/base/UserRightsOpen.h"

class CHungDesktopShell
{
public:
    explicit CHungDesktopShell(DWORD watchdogMs = 60000) : m_saved(g_pfnOpenThroughDesktopShell)
    {
        State& s = Shared();
        s.Release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        s.WatchdogMs = watchdogMs;
        s.Requests = s.Ended = s.FoundAbandoned = 0;
        g_pfnOpenThroughDesktopShell = Road;
    }
    // Lets every request go and waits (bounded) for them all to end: none may outlive the test that made it.
    ~CHungDesktopShell()
    {
        Release();
        WaitUntilEnded(Shared().WatchdogMs);
        g_pfnOpenThroughDesktopShell = m_saved;
        ::CloseHandle(Shared().Release);
        Shared().Release = nullptr;
    }
    void Release() { ::SetEvent(Shared().Release); }
    // True once count requests have reached the road; false after watchdogMs.
    bool WaitForRequests(LONG count, DWORD watchdogMs) const
    {
        return WaitFor([count] { return Shared().Requests >= count; }, watchdogMs);
    }
    // True once every request that came has ended; false after watchdogMs.
    bool WaitUntilEnded(DWORD watchdogMs) const
    {
        return WaitFor([] { return Shared().Ended >= Shared().Requests; }, watchdogMs);
    }
    LONG Requests() const { return Shared().Requests; }
    LONG Ended() const { return Shared().Ended; }
    LONG FoundAbandoned() const { return Shared().FoundAbandoned; }

private:
    CHungDesktopShell(const CHungDesktopShell&);
    CHungDesktopShell& operator=(const CHungDesktopShell&);

    struct State
    {
        HANDLE Release;
        DWORD WatchdogMs;
        volatile LONG Requests;
        volatile LONG Ended;
        volatile LONG FoundAbandoned;
    };
    static State& Shared()
    {
        static State state = {};
        return state;
    }
    template <class Done> static bool WaitFor(Done done, DWORD watchdogMs)
    {
        ULONGLONG start = ::GetTickCount64();
        while (!done())
        {
            if (::GetTickCount64() - start > watchdogMs)
                return false;
            ::Sleep(5);
        }
        return true;
    }
    static HRESULT Road(const wchar_t*, const wchar_t*, int, const volatile LONG* abandoned)
    {
        State& s = Shared();
        ::InterlockedIncrement(&s.Requests);
        ::WaitForSingleObject(s.Release, s.WatchdogMs);
        if (abandoned && *abandoned)
            ::InterlockedIncrement(&s.FoundAbandoned);
        ::InterlockedIncrement(&s.Ended);
        return S_OK;
    }

    HRESULT (*m_saved)(const wchar_t*, const wchar_t*, int, const volatile LONG*);
};

// The road's time limit for the life of the object.
class CDesktopShellTimeLimit
{
public:
    explicit CDesktopShellTimeLimit(DWORD ms) : m_saved(g_DesktopShellTimeLimitMs) { g_DesktopShellTimeLimitMs = ms; }
    ~CDesktopShellTimeLimit() { g_DesktopShellTimeLimitMs = m_saved; }

private:
    CDesktopShellTimeLimit(const CDesktopShellTimeLimit&);
    CDesktopShellTimeLimit& operator=(const CDesktopShellTimeLimit&);
    DWORD m_saved;
};
