// Windows of the layer: subclassing existing windows (several objects on one window, undone in any order or by
// the window's end), superclassing a system class, default processing, and objects that go before their window.
#include <gtest/gtest.h>
#include "WinlibTestUtil.h"
#include "winlib/CWindowImpl.h"
#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_Seen;

// Sees WM_USER + 1 and either answers it or passes it on; counts its final message.
class Watcher : public CWindowImpl<Watcher>
{
public:
    std::string name;
    bool answers;
    int finals = 0;
    Watcher(const char* n, bool a) : name(n), answers(a) {}
    BEGIN_MSG_MAP(Watcher)
        MESSAGE_HANDLER(WM_USER + 1, OnProbe)
        MESSAGE_HANDLER(WM_USER + 2, OnDefaultFirst)
    END_MSG_MAP()
    LRESULT OnProbe(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        g_Seen.push_back(name);
        handled = answers;
        return 1000 + (LRESULT)name.size();
    }
    // Lets the rest of the window's handling run first, then adds its own mark.
    LRESULT OnDefaultFirst(UINT msg, WPARAM w, LPARAM l, BOOL&)
    {
        LRESULT below = DefWindowProc(msg, w, l);
        g_Seen.push_back(name + " after default");
        return below + 1;
    }
    void OnFinalMessage(HWND) override { ++finals; }
};

WNDPROC g_ForeignOriginal = nullptr;
LRESULT CALLBACK ForeignProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    if (msg == WM_USER + 1)
        g_Seen.push_back("foreign");
    return ::CallWindowProcW(g_ForeignOriginal, h, msg, w, l);
}

HWND MakeButton(HWND parent, const wchar_t* text)
{
    return ::CreateWindowExW(0, L"BUTTON", text, WS_CHILD | WS_VISIBLE, 0, 0, 80, 20, parent, (HMENU)1,
                             ::GetModuleHandleW(nullptr), nullptr);
}

std::wstring Text(HWND h)
{
    wchar_t buf[64] = {};
    ::GetWindowTextW(h, buf, 64);
    return buf;
}
}

TEST(CWindowImpl, ObjectsOnOneWindowSeeMessagesNewestFirstAndLeaveInAnyOrder)
{
    CTestHost host;
    ASSERT_TRUE(host.CreateHost() != nullptr);
    struct Case
    {
        const char* name;
        std::vector<int> removeOrder; // indexes into a, b, c
        std::vector<std::string> seenAfterFirst;
    } cases[] = {
        {"newest leaves first", {2}, {"b", "a"}},
        {"middle leaves", {1}, {"c", "a"}},
        {"oldest leaves", {0}, {"c", "b"}},
        {"all leave", {0, 2, 1}, {}},
    };
    for (const Case& c : cases)
    {
        HWND button = MakeButton(host.m_hWnd, L"press");
        WNDPROC original = (WNDPROC)::GetWindowLongPtrW(button, GWLP_WNDPROC);
        Watcher a("a", false), b("b", false), cc("c", false);
        Watcher* all[] = {&a, &b, &cc};
        for (Watcher* w : all)
            ASSERT_TRUE(w->SubclassWindow(button)) << c.name;
        EXPECT_FALSE(a.SubclassWindow(button)) << "an object holds one window";

        g_Seen.clear();
        ::SendMessageW(button, WM_USER + 1, 0, 0);
        EXPECT_EQ((std::vector<std::string>{"c", "b", "a"}), g_Seen) << c.name;

        for (int i : c.removeOrder)
            EXPECT_EQ(button, all[i]->UnsubclassWindow()) << c.name;
        g_Seen.clear();
        ::SendMessageW(button, WM_USER + 1, 0, 0);
        EXPECT_EQ(c.seenAfterFirst, g_Seen) << c.name;
        // The button itself still works under whatever is left.
        ::SetWindowTextW(button, L"renamed");
        EXPECT_EQ(L"renamed", Text(button)) << c.name;
        if (c.seenAfterFirst.empty())
        {
            EXPECT_EQ(original, (WNDPROC)::GetWindowLongPtrW(button, GWLP_WNDPROC)) << c.name;
        }
        ::DestroyWindow(button);
        for (Watcher* w : all)
        {
            EXPECT_EQ(nullptr, w->m_hWnd) << c.name;
            bool removed = false;
            for (int i : c.removeOrder)
                removed = removed || all[i] == w;
            EXPECT_EQ(removed ? 0 : 1, w->finals) << c.name << " " << w->name;
        }
    }
}

TEST(CWindowImpl, DefaultProcessingRunsTheObjectsBelowThenTheOriginalProcedure)
{
    CTestHost host;
    ASSERT_TRUE(host.CreateHost() != nullptr);
    HWND button = MakeButton(host.m_hWnd, L"x");
    Watcher below("below", true), above("above", true);
    ASSERT_TRUE(below.SubclassWindow(button));
    ASSERT_TRUE(above.SubclassWindow(button));
    g_Seen.clear();
    // "below" answers WM_USER + 2 after its own default processing (the button gives 0): 1; "above" adds 1.
    EXPECT_EQ(2, ::SendMessageW(button, WM_USER + 2, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"below after default", "above after default"}), g_Seen);
    // Default processing of WM_USER + 1 from "above" reaches "below", which answers.
    g_Seen.clear();
    EXPECT_EQ(1005, above.DefWindowProc(WM_USER + 1, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"below"}), g_Seen);
    ::DestroyWindow(button);
}

TEST(CWindowImpl, AProcedurePutInFrontOfOursBlocksAPlainUnsubclass)
{
    CTestHost host;
    ASSERT_TRUE(host.CreateHost() != nullptr);
    HWND button = MakeButton(host.m_hWnd, L"x");
    Watcher w("ours", false);
    ASSERT_TRUE(w.SubclassWindow(button));
    g_ForeignOriginal = (WNDPROC)::SetWindowLongPtrW(button, GWLP_WNDPROC, (LONG_PTR)ForeignProc);
    EXPECT_EQ(nullptr, w.UnsubclassWindow());
    EXPECT_EQ(button, w.m_hWnd);
    EXPECT_EQ(button, w.UnsubclassWindow(TRUE));
    // The foreign procedure still hands on to ours, which now only passes messages to the button.
    g_Seen.clear();
    ::SendMessageW(button, WM_USER + 1, 0, 0);
    EXPECT_EQ((std::vector<std::string>{"foreign"}), g_Seen);
    ::SetWindowTextW(button, L"still");
    EXPECT_EQ(L"still", Text(button));
    ::DestroyWindow(button);
    EXPECT_EQ(0, w.finals);
}

TEST(CWindowImpl, AnObjectThatGoesFirstLeavesItsWindowWorking)
{
    CTestHost host;
    ASSERT_TRUE(host.CreateHost() != nullptr);
    HWND button = MakeButton(host.m_hWnd, L"x");
    {
        Watcher w("gone", true);
        ASSERT_TRUE(w.SubclassWindow(button));
    }
    g_Seen.clear();
    ::SendMessageW(button, WM_USER + 1, 0, 0);
    EXPECT_TRUE(g_Seen.empty());
    ::SetWindowTextW(button, L"alive");
    EXPECT_EQ(L"alive", Text(button));

    // A window made by an object keeps going on its default procedure once the object is gone.
    HWND made = nullptr;
    {
        Watcher w("maker", true);
        RECT rc = {0, 0, 50, 50};
        made = w.Create(host.m_hWnd, rc, L"made", WS_CHILD);
        ASSERT_TRUE(made != nullptr);
        EXPECT_EQ(1005, ::SendMessageW(made, WM_USER + 1, 0, 0));
    }
    EXPECT_EQ(0, ::SendMessageW(made, WM_USER + 1, 0, 0));
    ::SetWindowTextW(made, L"orphan");
    EXPECT_EQ(L"orphan", Text(made));
    EXPECT_TRUE(::DestroyWindow(made));
    ::DestroyWindow(button);
}

namespace
{
// A tree view whose class is built on the system's: the system procedure does the tree, the map sees keys.
class Tree : public CWindowImpl<Tree>
{
public:
    static LPCWSTR GetWndClassName() { return L"WinlibTestTree"; }
    static LPCWSTR GetWndSuperClassName() { return WC_TREEVIEWW; }
    int keys = 0, creates = 0;
    BEGIN_MSG_MAP(Tree)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
    END_MSG_MAP()
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        ++creates;
        handled = FALSE;
        return 0;
    }
    LRESULT OnKeyDown(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        ++keys;
        handled = FALSE;
        return 0;
    }
};
}

TEST(CWindowImpl, ASuperclassedControlKeepsItsSystemBehaviour)
{
    CTestHost host;
    ASSERT_TRUE(host.CreateHost() != nullptr);
    Tree tree;
    RECT rc = {0, 0, 200, 200};
    ASSERT_TRUE(tree.Create(host.m_hWnd, rc, nullptr, WS_CHILD | WS_VISIBLE | TVS_HASLINES) != nullptr);
    EXPECT_EQ(1, tree.creates);
    TVINSERTSTRUCTW ins = {};
    ins.hParent = TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = (LPWSTR)L"root";
    HTREEITEM item = (HTREEITEM)::SendMessageW(tree.m_hWnd, TVM_INSERTITEMW, 0, (LPARAM)&ins);
    EXPECT_TRUE(item != nullptr);
    EXPECT_EQ(1, (int)::SendMessageW(tree.m_hWnd, TVM_GETCOUNT, 0, 0));
    ::SendMessageW(tree.m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(1, tree.keys);

    // A second object of the same class shares the registration.
    Tree other;
    ASSERT_TRUE(other.Create(host.m_hWnd, rc, nullptr, WS_CHILD) != nullptr);
    EXPECT_EQ(1, other.creates);
}
