// Status bars whose parts (panes) are addressed by id; the default pane (id ID_DEFAULT_PANE, 0) takes the width
// the others leave, again on every resize.
#pragma once
#include "winlib/CStatusBarCtrl.h"
#include "winlib/CWindowImpl.h"
#include <vector>

#ifndef ID_DEFAULT_PANE
#define ID_DEFAULT_PANE 0
#endif

namespace winlib
{
// Right edges of the parts for the panes' widths, the default pane (index, or -1) stretched to fill total.
std::vector<int> StatusPaneEdges(const std::vector<int>& widths, int defaultIndex, int total);
// The width a pane needs for the string resource of its id, in the bar's font.
int StatusPaneTextWidth(HWND statusBar, UINT id);
}

template <class T>
class CMultiPaneStatusBarImpl : public CWindowImpl<T, CStatusBarCtrl>
{
public:
    static LPCWSTR GetWndClassName() { return L"WinlibMultiPaneStatusBar"; }
    static LPCWSTR GetWndSuperClassName() { return STATUSCLASSNAMEW; }

    // The panes in order; each is first as wide as the text of its string resource. With setText the texts
    // are shown too.
    BOOL SetPanes(const int* ids, int count, bool setText = true)
    {
        if (!this->m_hWnd || !ids || count <= 0 || count > 255)
            return FALSE;
        m_Ids.assign(ids, ids + count);
        m_Widths.assign((size_t)count, 0);
        for (int i = 0; i < count; ++i)
            if (ids[i] != ID_DEFAULT_PANE)
                m_Widths[(size_t)i] = winlib::StatusPaneTextWidth(this->m_hWnd, (UINT)ids[i]);
        UpdatePanesLayout();
        for (int i = 0; setText && i < count; ++i)
        {
            wchar_t text[256] = {};
            if (ids[i] != ID_DEFAULT_PANE)
                ::LoadStringW(winlib::ModuleInstance(), (UINT)ids[i], text, 256);
            this->SetText(i, text);
        }
        return TRUE;
    }
    int GetPaneIndexFromID(int id) const
    {
        for (size_t i = 0; i < m_Ids.size(); ++i)
            if (m_Ids[i] == id)
                return (int)i;
        return -1;
    }
    // The default pane's width is whatever the others leave; setting it changes nothing lasting.
    BOOL SetPaneWidth(int id, int cx)
    {
        int index = GetPaneIndexFromID(id);
        if (index < 0 || cx < 0)
            return FALSE;
        m_Widths[(size_t)index] = cx;
        UpdatePanesLayout();
        return TRUE;
    }
    // The width of the pane's part, borders included.
    int GetPaneWidth(int id) const
    {
        int index = GetPaneIndexFromID(id);
        if (index < 0)
            return 0;
        std::vector<int> edges(m_Ids.size());
        this->GetParts((int)edges.size(), edges.data());
        RECT bar;
        this->GetClientRect(&bar);
        int right = edges[(size_t)index] < 0 ? bar.right : edges[(size_t)index];
        return right - (index ? edges[(size_t)index - 1] : 0);
    }
    // The part's inside, where a child window (a progress bar, say) can be put.
    BOOL GetPaneRect(int id, RECT* rc) const
    {
        int index = GetPaneIndexFromID(id);
        return index >= 0 && this->GetRect(index, rc);
    }
    BOOL SetPaneText(int id, LPCWSTR text, int type = 0)
    {
        int index = GetPaneIndexFromID(id);
        return index >= 0 && this->SetText(index, text, type);
    }
    void UpdatePanesLayout()
    {
        if (!this->m_hWnd || m_Ids.empty() || this->IsIconic())
            return;
        RECT rc;
        this->GetClientRect(&rc);
        std::vector<int> edges = winlib::StatusPaneEdges(m_Widths, GetPaneIndexFromID(ID_DEFAULT_PANE), rc.right);
        this->SetParts((int)edges.size(), edges.data());
    }

    BEGIN_MSG_MAP(CMultiPaneStatusBarImpl)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
    END_MSG_MAP()

protected:
    LRESULT OnSize(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&)
    {
        LRESULT result = this->DefWindowProc(msg, wParam, lParam);
        if (wParam != SIZE_MINIMIZED)
            UpdatePanesLayout();
        return result;
    }

private:
    std::vector<int> m_Ids;
    std::vector<int> m_Widths;
};

class CMultiPaneStatusBar : public CMultiPaneStatusBarImpl<CMultiPaneStatusBar>
{
};
