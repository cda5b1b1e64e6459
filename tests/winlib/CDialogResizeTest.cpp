// Dialog resize maps: where each kind of entry goes, groups, minimum size, minimise and maximise, the grip.
#include <gtest/gtest.h>
#include "tests/harness/CWindowTestHarness.h"
#include "tests/winlib/WindowTestResources.h"
#include "winlib/CDialogResize.h"
#include "winlib/CWindowImpl.h"
#include <map>

using namespace harness;

namespace
{
RECT R(LONG l, LONG t, LONG r, LONG b)
{
    return MakeRect(l, t, r, b);
}

TEST(DlgResizeMove, EachFlagMovesOrSizesItsEdges)
{
    const RECT original = R(10, 20, 60, 40);
    const struct
    {
        DWORD Flags;
        int Dx, Dy;
        RECT Expected;
    } cases[] = {
        {0, 30, 40, R(10, 20, 60, 40)},
        {DLSZ_SIZE_X, 30, 40, R(10, 20, 90, 40)},
        {DLSZ_SIZE_Y, 30, 40, R(10, 20, 60, 80)},
        {DLSZ_MOVE_X, 30, 40, R(40, 20, 90, 40)},
        {DLSZ_MOVE_Y, 30, 40, R(10, 60, 60, 80)},
        {DLSZ_SIZE_X | DLSZ_SIZE_Y, 30, 40, R(10, 20, 90, 80)},
        {DLSZ_MOVE_X | DLSZ_MOVE_Y, 30, 40, R(40, 60, 90, 80)},
        {DLSZ_MOVE_Y | DLSZ_SIZE_X, 30, 40, R(10, 60, 90, 80)},
        {DLSZ_MOVE_X | DLSZ_REPAINT, -5, 0, R(5, 20, 55, 40)},
        // Smaller than at first: a sized control shrinks to nothing, never inside out.
        {DLSZ_SIZE_X | DLSZ_SIZE_Y, -80, -30, R(10, 20, 10, 20)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(SameRect(c.Expected, winlib::DlgResizeMove(original, c.Flags, c.Dx, c.Dy))) << "flags " << c.Flags;
}

TEST(DlgResizeMove, GroupMembersShareTheGrowthInProportion)
{
    // Two 40-wide members side by side in a group 100 wide; the group grows by 100.
    const RECT group = R(0, 0, 100, 20);
    const RECT left = R(0, 0, 40, 20), right = R(60, 0, 100, 20);
    const struct
    {
        RECT Member;
        DWORD Flags;
        RECT Expected;
    } cases[] = {
        {left, DLSZ_SIZE_X, R(0, 0, 80, 20)},
        {right, DLSZ_SIZE_X, R(120, 0, 200, 20)},
        // Moved members keep their width and move as far as their right edge scales.
        {left, DLSZ_MOVE_X, R(40, 0, 80, 20)},
        {right, DLSZ_MOVE_X, R(160, 0, 200, 20)},
        {left, 0, R(0, 0, 40, 20)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(SameRect(c.Expected, winlib::DlgResizeMoveInGroup(c.Member, group, c.Flags, 100, 0)))
            << "member at " << c.Member.left << " flags " << c.Flags;
}

class CResizeDlg : public CDialogImpl<CResizeDlg>, public CDialogResize<CResizeDlg>
{
public:
    enum { IDD = IDD_TEST_RESIZE };
    bool Grip = true;

    BEGIN_DLGRESIZE_MAP(CResizeDlg)
        DLGRESIZE_CONTROL(IDC_TEST_LIST, DLSZ_SIZE_X | DLSZ_SIZE_Y)
        DLGRESIZE_CONTROL(IDC_TEST_EDIT, DLSZ_SIZE_X | DLSZ_MOVE_Y)
        BEGIN_DLGRESIZE_GROUP()
            DLGRESIZE_CONTROL(IDC_TEST_LEFT, DLSZ_SIZE_X | DLSZ_MOVE_Y)
            DLGRESIZE_CONTROL(IDC_TEST_RIGHT, DLSZ_SIZE_X | DLSZ_MOVE_Y)
        END_DLGRESIZE_GROUP()
        DLGRESIZE_CONTROL(IDC_TEST_MOVED, DLSZ_MOVE_X)
        DLGRESIZE_CONTROL(IDOK, DLSZ_MOVE_X | DLSZ_MOVE_Y | DLSZ_REPAINT)
        DLGRESIZE_CONTROL(12345, DLSZ_SIZE_X)  // no such control: skipped
    END_DLGRESIZE_MAP()

    BEGIN_MSG_MAP(CResizeDlg)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        CHAIN_MSG_MAP(CDialogResize<CResizeDlg>)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
    {
        DlgResize_Init(Grip, true, WS_CLIPCHILDREN);
        return TRUE;
    }
};

class CDialogResizeTest : public CWindowTest
{
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        ASSERT_TRUE(m_Dlg.Create(nullptr) != nullptr);
        ::SetWindowPos(m_Dlg.m_hWnd, nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ::ShowWindow(m_Dlg.m_hWnd, SW_SHOWNORMAL);
        PumpIdle();
        ::GetWindowRect(m_Dlg.m_hWnd, &m_FirstWindow);
        m_FirstClient = ClientRect(m_Dlg.m_hWnd);
        for (int id : kIds)
            m_First[id] = RectInParent(::GetDlgItem(m_Dlg.m_hWnd, id));
    }
    void TearDown() override
    {
        if (m_Dlg.m_hWnd)
            ::DestroyWindow(m_Dlg.m_hWnd);
        CWindowTest::TearDown();
    }
    void Resize(int dx, int dy)
    {
        ::SetWindowPos(m_Dlg.m_hWnd, nullptr, 0, 0, Width(m_FirstWindow) + dx, Height(m_FirstWindow) + dy,
                       SWP_NOMOVE | SWP_NOZORDER);
        PumpIdle();
    }
    RECT Now(int id) { return RectInParent(::GetDlgItem(m_Dlg.m_hWnd, id)); }

    static constexpr int kIds[] = {IDC_TEST_LIST, IDC_TEST_EDIT, IDC_TEST_LEFT, IDC_TEST_RIGHT,
                                   IDC_TEST_MOVED, IDC_TEST_FIXED, IDOK};
    CResizeDlg m_Dlg;
    RECT m_FirstWindow = {}, m_FirstClient = {};
    std::map<int, RECT> m_First;
};
constexpr int CDialogResizeTest::kIds[];

TEST_F(CDialogResizeTest, ControlsFollowTheClientAreaByTheirEntries)
{
    const int dx = 120, dy = 70;
    Resize(dx, dy);
    RECT c = ClientRect(m_Dlg.m_hWnd);
    ASSERT_EQ(Width(m_FirstClient) + dx, Width(c));
    const RECT& list = m_First[IDC_TEST_LIST];
    EXPECT_TRUE(SameRect(R(list.left, list.top, list.right + dx, list.bottom + dy), Now(IDC_TEST_LIST)));
    const RECT& edit = m_First[IDC_TEST_EDIT];
    EXPECT_TRUE(SameRect(R(edit.left, edit.top + dy, edit.right + dx, edit.bottom + dy), Now(IDC_TEST_EDIT)));
    const RECT& moved = m_First[IDC_TEST_MOVED];
    EXPECT_TRUE(SameRect(R(moved.left + dx, moved.top, moved.right + dx, moved.bottom), Now(IDC_TEST_MOVED)));
    EXPECT_TRUE(SameRect(m_First[IDC_TEST_FIXED], Now(IDC_TEST_FIXED)));
    const RECT& ok = m_First[IDOK];
    EXPECT_TRUE(SameRect(R(ok.left + dx, ok.top + dy, ok.right + dx, ok.bottom + dy), Now(IDOK)));

    // The group's two buttons share the extra width: together they span the group grown by dx.
    RECT left = Now(IDC_TEST_LEFT), right = Now(IDC_TEST_RIGHT);
    EXPECT_EQ(m_First[IDC_TEST_LEFT].left, left.left);
    EXPECT_EQ(m_First[IDC_TEST_RIGHT].right + dx, right.right);
    EXPECT_NEAR(Width(left), Width(right), 1);
    EXPECT_LT(left.right, right.left) << "the gap between them stays";
    EXPECT_EQ(m_First[IDC_TEST_LEFT].top + dy, left.top);

    // Back to the first size: everything is where it started.
    Resize(0, 0);
    for (int id : kIds)
        EXPECT_TRUE(SameRect(m_First[id], Now(id))) << "control " << id;
    EXPECT_TRUE(SaveScreenshot(m_Dlg.m_hWnd));
}

TEST_F(CDialogResizeTest, MinimisingKeepsTheLayoutAndMaximisingHidesTheGrip)
{
    Resize(60, 30);
    std::map<int, RECT> before;
    for (int id : kIds)
        before[id] = Now(id);
    ::ShowWindow(m_Dlg.m_hWnd, SW_MINIMIZE);
    PumpIdle();
    for (int id : kIds)
        EXPECT_TRUE(SameRect(before[id], Now(id))) << "minimised, control " << id;
    ::ShowWindow(m_Dlg.m_hWnd, SW_RESTORE);
    PumpIdle();
    for (int id : kIds)
        EXPECT_TRUE(SameRect(before[id], Now(id))) << "restored, control " << id;

    HWND grip = m_Dlg.DlgResize_Grip();
    ASSERT_TRUE(grip != nullptr);
    EXPECT_TRUE(::IsWindowVisible(grip));
    RECT client = ClientRect(m_Dlg.m_hWnd), g = RectInParent(grip);
    EXPECT_EQ(client.right, g.right) << "the grip sits in the bottom-right corner";
    EXPECT_EQ(client.bottom, g.bottom);

    ::ShowWindow(m_Dlg.m_hWnd, SW_MAXIMIZE);
    PumpIdle();
    client = ClientRect(m_Dlg.m_hWnd);
    EXPECT_FALSE(::IsWindowVisible(grip));
    EXPECT_EQ(client.right - (m_FirstClient.right - m_First[IDOK].right), Now(IDOK).right);
    EXPECT_EQ(client.bottom - (m_FirstClient.bottom - m_First[IDC_TEST_LIST].bottom), Now(IDC_TEST_LIST).bottom);
    ::ShowWindow(m_Dlg.m_hWnd, SW_RESTORE);
    PumpIdle();
    EXPECT_TRUE(::IsWindowVisible(grip));
}

TEST_F(CDialogResizeTest, TheFirstSizeIsTheMinimumAndASecondInitChangesNothing)
{
    MINMAXINFO info = {};
    ::SendMessageW(m_Dlg.m_hWnd, WM_GETMINMAXINFO, 0, (LPARAM)&info);
    EXPECT_EQ(Width(m_FirstWindow), info.ptMinTrackSize.x);
    EXPECT_EQ(Height(m_FirstWindow), info.ptMinTrackSize.y);

    Resize(80, 40);
    m_Dlg.DlgResize_Init(true, true, 0);  // as a window shown again would
    MINMAXINFO again = {};
    ::SendMessageW(m_Dlg.m_hWnd, WM_GETMINMAXINFO, 0, (LPARAM)&again);
    EXPECT_EQ(info.ptMinTrackSize.x, again.ptMinTrackSize.x);
    Resize(0, 0);
    for (int id : kIds)
        EXPECT_TRUE(SameRect(m_First[id], Now(id))) << "the first layout still rules, control " << id;
    EXPECT_TRUE(::GetWindowLongPtrW(m_Dlg.m_hWnd, GWL_STYLE) & WS_CLIPCHILDREN) << "the forced style";
}
}
