// Per-thread message loop with message filters and idle handlers, and the module object that owns the loops.
#pragma once
#include <windows.h>
#include <map>
#include <mutex>
#include <vector>

class CMessageFilter
{
public:
    virtual ~CMessageFilter() {}
    // TRUE when the message was consumed (translated or dispatched) by the filter.
    virtual BOOL PreTranslateMessage(MSG* pMsg) = 0;
};

class CIdleHandler
{
public:
    virtual ~CIdleHandler() {}
    virtual BOOL OnIdle() = 0;
};

class CMessageLoop
{
public:
    virtual ~CMessageLoop() {}

    BOOL AddMessageFilter(CMessageFilter* pFilter);
    BOOL RemoveMessageFilter(CMessageFilter* pFilter);
    BOOL AddIdleHandler(CIdleHandler* pHandler);
    BOOL RemoveIdleHandler(CIdleHandler* pHandler);

    // Runs until WM_QUIT; returns its exit code.
    int Run();

    // Filters are asked newest first, so a window created later sees its keys before its owner.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Calls every idle handler once; returns TRUE when any asked to be called again.
    virtual BOOL OnIdle(int idleCount);

    // Messages that come in bursts without user activity do not trigger idle processing.
    static BOOL IsIdleMessage(const MSG* pMsg);

    // Handles every message already queued (filters, dispatch, idle) and returns; for tests and modal waits.
    // Returns FALSE when WM_QUIT was seen.
    BOOL PumpPending();

private:
    BOOL DispatchOne(MSG& msg);

    std::vector<CMessageFilter*> m_Filters;
    std::vector<CIdleHandler*> m_IdleHandlers;
    bool m_ActivitySinceIdle = true;
};

class CModule
{
public:
    HRESULT Init(HINSTANCE hInstance);
    void Term();

    HINSTANCE GetModuleInstance() const { return m_hInstance; }
    HINSTANCE GetResourceInstance() const { return m_hInstance; }

    // One loop per thread; the loop of the calling thread by default.
    BOOL AddMessageLoop(CMessageLoop* pLoop);
    BOOL RemoveMessageLoop();
    CMessageLoop* GetMessageLoop(DWORD threadId = ::GetCurrentThreadId());

private:
    HINSTANCE m_hInstance = nullptr;
    std::mutex m_Lock;
    std::map<DWORD, CMessageLoop*> m_Loops;
};

extern CModule g_Module;
