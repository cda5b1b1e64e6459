// The explore view's find pane: its windows (title, scrolling host, search bar) and the results it keeps.
#include "ui/views/CFindInFound.h"
#include "app/CApp.h"
#include "engine/base/CLanguages.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFoundItems.h"

namespace
{
const UINT kSearchTitle = 163;  // "Search"

// The results list's columns: text, width, alignment; "In Folder" is added last and shown second.
struct ResultColumn
{
    UINT Text;
    int Width;
    int Format;
};
const ResultColumn kColumns[] = {
    {164, 150, LVCFMT_LEFT}, {165, 100, LVCFMT_RIGHT}, {166, 100, LVCFMT_LEFT}, {167, 120, LVCFMT_LEFT},
    {168, 180, LVCFMT_LEFT},
};
const int kColumnOrder[] = {0, 4, 1, 2, 3};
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

CFindInFound::CFindInFound() : m_Running(false)
{
}

CFindInFound::~CFindInFound()
{
    // The threads read the store and our results: they must be gone before either.
    {
        std::lock_guard<std::mutex> hold(m_ResultsLock);
        StopRun();
    }
    WaitForSearch();
    ReapThreads(true);
}

BOOL CFindInFound::Create(HWND parent)
{
    if (!Results.Create(parent, 1))
        return FALSE;
    for (int i = 0; i < 5; ++i)
    {
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        column.fmt = kColumns[i].Format;
        column.cx = kColumns[i].Width;
        column.pszText = (LPWSTR)GetLangString(kColumns[i].Text);
        column.iSubItem = i;
        ::SendMessageW(Results, LVM_INSERTCOLUMNW, i, (LPARAM)&column);
    }
    ::SendMessageW(Results, LVM_SETCOLUMNORDERARRAY, 5, (LPARAM)kColumnOrder);
    // "No files found" is said of what the list shows, after the found-files filter.
    m_Bar.SetResultCounter([this] {
        RefreshResults();
        return m_FeedsList ? Results.Sorter.GetCount() : GetResultCount();
    });
    if (!m_Pane.Create(parent, GetLangString(kSearchTitle), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN))
        return FALSE;
    // The pane comes and goes with the frame's Search command; a close button of its own would do nothing.
    m_Pane.SetPaneContainerExtendedStyle(PANECNT_NOCLOSEBUTTON);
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
    if (Results.m_hWnd)
        Results.Refresh();
}

bool CFindInFound::OnFind(CVolume* volume)
{
    Reset();
    CFoundItems* store = volume ? volume->FoundItems : nullptr;
    if (!store)
        return false;
    Results.SetFolder(nullptr, volume);
    m_StoreGeneration = store->GetChangeGeneration();
    return StartSearch(store, m_Bar.GetCriteria());
}

bool CFindInFound::ForgetIfStoreEmptied()
{
    CFoundItems* store = Results.GetStore();
    if (!store || !(store->GetChangesSince(m_StoreGeneration, nullptr) & FIC_RESET))
        return false;
    Reset();
    Results.SetFolder(nullptr, nullptr);
    return true;
}
