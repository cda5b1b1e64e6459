// The explore view's find pane: its windows (title, scrolling host, search bar) and the results it keeps.
#include "ui/views/CFindInFound.h"
#include "app/CApp.h"
#include "engine/base/CLanguages.h"

namespace
{
const UINT kSearchTitle = 163;  // "Search"
}

LRESULT CDialogScrollView::OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    m_FirstSize = true;
    if (g_pApp)
        g_pApp->Languages.RegisterWindow(L"FindBar", m_hWnd);
    bHandled = FALSE;
    return 0;
}

void CDialogScrollView::SetClientDialog(HWND dialog)
{
    m_Dialog = dialog;
    m_FirstSize = true;
}

LRESULT CDialogScrollView::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    bHandled = FALSE;
    if (!m_Dialog || !::IsWindow(m_Dialog))
        return 0;
    RECT dialog;
    ::GetWindowRect(m_Dialog, &dialog);
    if (m_FirstSize)
    {
        // The bar's own size is what there is to scroll over.
        m_FirstSize = false;
        SetScrollOffset(0, 0, false);
        SetScrollSize(dialog.right - dialog.left, dialog.bottom - dialog.top, false);
    }
    // The bar widens with the host (its controls follow), never narrower than its own first size.
    RECT client;
    GetClientRect(&client);
    SIZE all = GetScrollSize();
    int cx = client.right > all.cx ? client.right : all.cx;
    POINT offset = GetScrollOffset();
    ::SetWindowPos(m_Dialog, nullptr, -offset.x, -offset.y, cx, all.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

CFindInFound::CFindInFound() : m_Stop(false), m_Running(false)
{
}

CFindInFound::~CFindInFound()
{
    // The thread reads the store and our results: it must be gone before either.
    m_Stop = true;
    WaitForSearch();
}

BOOL CFindInFound::Create(HWND parent)
{
    if (!m_Pane.Create(parent, GetLangString(kSearchTitle), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN))
        return FALSE;
    RECT none = {0, 0, 0, 0};
    if (!m_Host.Create(m_Pane, none, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                       WS_EX_STATICEDGE))
        return FALSE;
    if (!m_Bar.Create(m_Host))
        return FALSE;
    m_Host.SetClientDialog(m_Bar);
    m_Bar.ShowWindow(SW_SHOW);
    m_Pane.SetClient(m_Host);
    return TRUE;
}

void CFindInFound::GetResults(CFoundItemArray& out)
{
    std::lock_guard<std::mutex> hold(m_ResultsLock);
    out.Vector() = m_Results.Vector();
}

int CFindInFound::GetResultCount()
{
    std::lock_guard<std::mutex> hold(m_ResultsLock);
    return m_Results.GetCount();
}

void CFindInFound::RefreshResults()
{
    // The found-files list that shows the results takes them from here once it is part of the pane.
}
