// The log box of the explorer frame's status bar: the program log, newest line first, kept up as it grows.
//
//   m_Log.Create(statusBar, rc, id);     // a drop-down list; the status bar reflects its drawing requests
//   g_pApp->SetLogWindow(m_Log);          // the log then posts WM_LOG_LINE here for every line
// A WM_LOG_LINE only says that the log grew: the box takes every line added since its last batch straight from
// the log, a batch at most every FlushMs, so a log that grows by thousands of lines a second costs one pass per
// batch, not one per line, and a post the full queue dropped loses no line.
#pragma once
#include "engine/base/Messages.h"
#include "winlib/CComboBox.h"
#include "winlib/CWindowImpl.h"
#include <vector>

class CLog;

class CLogView : public CWindowImpl<CLogView, CComboBox>
{
public:
    static LPCWSTR GetWndClassName() { return L"VantrellLogView"; }
    static LPCWSTR GetWndSuperClassName() { return L"COMBOBOX"; }

    enum { FlushTimer = 1, FlushMs = 100 };

    // log: whose lines the box shows (null: the program's).
    explicit CLogView(CLog* log = nullptr);

    // Lines the log holds already are not shown: the box starts with the lines that come after it.
    HWND Create(HWND parent, const RECT& rc, UINT id);

    // Takes every line the log gained since the last batch (the timer's work, callable at any time).
    void TakeNewLines();
    // Lines shown; 0 is the newest.
    int GetLineCount() const { return (int)m_Lines.size(); }
    const wchar_t* GetLine(int index) const;
    // How many batches brought lines in.
    int GetBatchCount() const { return m_Batches; }

    BEGIN_MSG_MAP(CLogView)
        MESSAGE_HANDLER(WM_LOG_LINE, OnLogLine)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        MESSAGE_HANDLER(OCM_MEASUREITEM, OnMeasureItem)
        MESSAGE_HANDLER(OCM_DRAWITEM, OnDrawItem)
    END_MSG_MAP()

private:
    LRESULT OnLogLine(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMeasureItem(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDrawItem(UINT, WPARAM, LPARAM, BOOL&);
    CLog* Log() const;
    int LineHeight() const;

    CLog* m_Log;
    size_t m_Next;                         // index in the log of the first line not taken yet
    std::vector<const wchar_t*> m_Lines;   // the log's own strings (never freed), oldest first
    bool m_TimerSet;
    int m_Batches;
    int m_WidestLine;                      // pixels, for the list's horizontal scroll
    size_t m_LongestLine;                  // characters of the longest line measured
};
