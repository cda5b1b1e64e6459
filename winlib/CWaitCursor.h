// The wait cursor for the length of a scope (or until Restore), then the cursor that was shown before.
#pragma once
#include <windows.h>

class CWaitCursor
{
public:
    explicit CWaitCursor(bool set = true, LPCWSTR cursor = (LPCWSTR)IDC_WAIT) : m_Cursor(::LoadCursorW(nullptr, cursor))
    {
        if (set)
            Set();
    }
    ~CWaitCursor() { Restore(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

    void Set()
    {
        HCURSOR old = ::SetCursor(m_Cursor);
        if (!m_Shown)
            m_Old = old;
        m_Shown = true;
    }
    void Restore()
    {
        if (!m_Shown)
            return;
        ::SetCursor(m_Old);
        m_Shown = false;
    }

private:
    HCURSOR m_Cursor;
    HCURSOR m_Old = nullptr;
    bool m_Shown = false;
};
