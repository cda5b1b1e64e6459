// What the format-tree tests read from and do to a tree: nodes by their text, the checks as one line, clicks.
#pragma once
#include <gtest/gtest.h>
#include "tests/harness/CWindowTestHarness.h"
#include "ui/controls/CSearchFileTypeTreeView.h"
#include <string>

inline std::string Utf8(const wchar_t* text)
{
    int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    return out;
}
inline std::string Utf8(const std::wstring& text)
{
    return Utf8(text.c_str());
}

// A visible bordered host window at (80, 80) holding one tree control that fills it; the tree in *tree.
inline HWND MakeTreeHost(int width, int height, int treeId, HWND* tree)
{
    HWND host = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE | WS_BORDER, 80, 80, width, height, nullptr,
                                  nullptr, nullptr, nullptr);
    *tree = host ? ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0,
                                     width - 2, height - 2, host, (HMENU)(INT_PTR)treeId, nullptr, nullptr)
                 : nullptr;
    return host;
}

class FormatTreeProbe
{
public:
    explicit FormatTreeProbe(CSearchFileTypeTreeView& tree) : m_Tree(tree) {}

    std::wstring NodeText(HTREEITEM node) const
    {
        wchar_t text[1024] = L"";
        m_Tree.GetItemText(node, text, 1024);
        return text;
    }

    // The node whose text this is, groups first, or null.
    HTREEITEM Node(const wchar_t* text) const
    {
        for (HTREEITEM g = m_Tree.GetRootItem(); g; g = m_Tree.GetNextSiblingItem(g))
        {
            if (NodeText(g) == text)
                return g;
            for (HTREEITEM n = m_Tree.GetChildItem(g); n; n = m_Tree.GetNextSiblingItem(n))
                if (NodeText(n) == text)
                    return n;
        }
        return nullptr;
    }

    // The tree as one line: "+Pictures(+JPEG -PNG) -Documents(-PDF) -Archives()", + checked, - not.
    std::wstring Checks() const
    {
        std::wstring out;
        for (HTREEITEM g = m_Tree.GetRootItem(); g; g = m_Tree.GetNextSiblingItem(g))
        {
            if (!out.empty())
                out += L" ";
            out += (m_Tree.GetCheckState(g) ? L"+" : L"-") + NodeText(g) + L"(";
            bool first = true;
            for (HTREEITEM n = m_Tree.GetChildItem(g); n; n = m_Tree.GetNextSiblingItem(n))
            {
                if (!first)
                    out += L" ";
                first = false;
                out += (m_Tree.GetCheckState(n) ? L"+" : L"-") + NodeText(n);
            }
            out += L")";
        }
        return out;
    }

    // Sets the boxes as the line says, without the group rule (as a program that drew them so would).
    void SetChecks(const std::wstring& line)
    {
        size_t i = 0;
        while (i < line.size())
        {
            if (line[i] != L'+' && line[i] != L'-')
            {
                ++i;
                continue;
            }
            bool on = line[i] == L'+';
            size_t end = line.find_first_of(L" ()", i + 1);
            std::wstring title = line.substr(i + 1, end - i - 1);
            HTREEITEM node = Node(title.c_str());
            EXPECT_TRUE(node) << Utf8(title);
            m_Tree.SetCheckState(node, on);
            i = end;
        }
    }

    // The point of a node's check box, in the tree's client coordinates.
    POINT CheckBoxPoint(HTREEITEM node) const
    {
        RECT rc;
        m_Tree.GetItemRect(node, &rc, FALSE);
        POINT pt = {0, (rc.top + rc.bottom) / 2};
        for (int x = 0; x < rc.right; ++x)
        {
            UINT flags = 0;
            pt.x = x;
            if (m_Tree.HitTest(pt, &flags) == node && (flags & TVHT_ONITEMSTATEICON))
            {
                pt.x = x + 3;
                return pt;
            }
        }
        ADD_FAILURE() << "no check box found";
        return pt;
    }

    void ClickCheckBox(HTREEITEM node)
    {
        POINT pt = CheckBoxPoint(node);
        LPARAM at = MAKELPARAM(pt.x, pt.y);
        ::PostMessageW(m_Tree.m_hWnd, WM_LBUTTONUP, 0, at);
        ::SendMessageW(m_Tree.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        harness::PumpIdle();
    }

private:
    CSearchFileTypeTreeView& m_Tree;
};
