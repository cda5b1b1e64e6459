// The command-state table on a real menu bar, pop-up menu, toolbar, status bar and child buttons: states reach
// each place listed for them, only what changed is pushed unless forced, and pop-ups are set as they open.
#include <gtest/gtest.h>
#include "WinlibTestUtil.h"
#include "winlib/CUpdateUI.h"
#include "winlib/CToolBarCtrl.h"
#include "winlib/CStatusBarCtrl.h"

namespace
{
// The ids run on from 200, clear of the 1 that the map uses for a status bar pane. ID_UNLISTED
// stays out of the map on purpose, to have an id that the table must refuse.
enum
{
    ID_A = 200, // menu bar and toolbar
    ID_B,       // pop-up menu only
    ID_C,       // child window
    ID_D,       // everywhere
    ID_UNLISTED,
};

// A frame whose update map says which places show each id's state. Its message map chains to
// CUpdateUI, which is how WM_INITMENUPOPUP gets there; without the chain a pop-up would open with
// its old states.
class Frame : public CWindowImpl<Frame>, public CUpdateUI<Frame>
{
public:
    static LPCWSTR GetWndClassName() { return L"WinlibTestUpdateFrame"; }
    // The flags decide where a state may go. In the last entry the 1 is not a command but the
    // index of a status bar pane, so a text set for 1 lands in the second pane.
    BEGIN_UPDATE_UI_MAP(Frame)
        UPDATE_ELEMENT(ID_A, UPDUI_MENUBAR | UPDUI_TOOLBAR)
        UPDATE_ELEMENT(ID_B, UPDUI_MENUPOPUP)
        UPDATE_ELEMENT(ID_C, UPDUI_CHILDWINDOW)
        UPDATE_ELEMENT(ID_D, UPDUI_MENUBAR | UPDUI_MENUPOPUP | UPDUI_TOOLBAR | UPDUI_CHILDWINDOW)
        UPDATE_ELEMENT(1, UPDUI_STATUSBAR)
    END_UPDATE_UI_MAP()
    BEGIN_MSG_MAP(Frame)
        CHAIN_MSG_MAP(CUpdateUI<Frame>)
    END_MSG_MAP()
};

// A look-up by command also searches submenus, so the bar's handle finds the items inside File.
// For an id that is in none of them Windows returns all bits set, which reads as disabled and
// checked below.
UINT MenuState(HMENU menu, UINT id)
{
    return ::GetMenuState(menu, id, MF_BYCOMMAND);
}

// Either flag counts as disabled, since a menu item can have one without the other.
bool MenuEnabled(HMENU menu, UINT id)
{
    return !(MenuState(menu, id) & (MF_GRAYED | MF_DISABLED));
}

bool MenuChecked(HMENU menu, UINT id)
{
    return (MenuState(menu, id) & MF_CHECKED) != 0;
}

// Returns an empty string if the item is not found, and cuts texts longer than 63 characters.
std::wstring MenuText(HMENU menu, UINT id)
{
    wchar_t buf[64] = {};
    ::GetMenuStringW(menu, id, buf, 64, MF_BYCOMMAND);
    return buf;
}
}

// Builds a frame with one of each place the table can serve, registers them with it, and leaves
// all states at their defaults. The File pop-up and the toolbar both hold ID_A and ID_D, so one
// state can be checked in two places.
class UpdateUI : public ::testing::Test
{
protected:
    Frame frame;
    HMENU bar = nullptr, popup = nullptr, contextMenu = nullptr;
    CToolBarCtrl toolbar;
    CStatusBarCtrl status;
    HWND buttonC = nullptr, buttonD = nullptr;

    void SetUp() override
    {
        bar = ::CreateMenu();
        popup = ::CreatePopupMenu();
        ::AppendMenuW(popup, MF_STRING, ID_A, L"A");
        ::AppendMenuW(popup, MF_STRING, ID_D, L"D");
        ::AppendMenuW(bar, MF_POPUP, (UINT_PTR)popup, L"&File");
        RECT rc = {0, 0, 400, 300};
        ASSERT_TRUE(frame.Create(nullptr, rc, L"frame", WS_OVERLAPPEDWINDOW) != nullptr);
        ::SetMenu(frame.m_hWnd, bar);
        RECT none = {0, 0, 0, 0};
        ASSERT_TRUE(toolbar.Create(frame.m_hWnd, none, nullptr, WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT) != nullptr);
        // The toolbar has to know the size of TBBUTTON before buttons are added, as it uses that
        // size to read the array.
        toolbar.SetButtonStructSize();
        TBBUTTON buttons[2] = {};
        buttons[0].iBitmap = I_IMAGENONE;
        buttons[0].idCommand = ID_A;
        buttons[0].fsState = TBSTATE_ENABLED;
        // The check style lets a button show and report a checked state, which the ID_D cases read
        // back.
        buttons[0].fsStyle = BTNS_CHECK;
        buttons[1] = buttons[0];
        buttons[1].idCommand = ID_D;
        toolbar.AddButtons(2, buttons);
        ASSERT_TRUE(status.Create(frame.m_hWnd, none, nullptr, WS_CHILD | WS_VISIBLE) != nullptr);
        // The numbers are the right edges of the panes, and -1 runs the last one to the end of the
        // bar. Pane 1 spans 100 to 200.
        int parts[] = {100, 200, -1};
        status.SetParts(3, parts);
        buttonC = ::CreateWindowExW(0, L"BUTTON", L"c", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 0, 40, 80, 20,
                                    frame.m_hWnd, (HMENU)ID_C, nullptr, nullptr);
        buttonD = ::CreateWindowExW(0, L"BUTTON", L"d", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 0, 60, 80, 20,
                                    frame.m_hWnd, (HMENU)ID_D, nullptr, nullptr);
        // The places are registered once they exist. The frame itself serves twice, as owner of
        // the menu bar and as parent of the two check boxes.
        frame.UIAddMenuBar(frame.m_hWnd);
        frame.UIAddToolBar(toolbar);
        frame.UIAddStatusBar(status);
        frame.UIAddChildWindowContainer(frame.m_hWnd);
        contextMenu = ::CreatePopupMenu();
        ::AppendMenuW(contextMenu, MF_STRING, ID_B, L"B");
        ::AppendMenuW(contextMenu, MF_STRING, ID_D, L"D");
    }
    // The bar and the pop-up in it are attached to the frame and go with its window, as do the
    // child windows. The context menu belongs to no window and has to be destroyed here.
    void TearDown() override
    {
        ::DestroyWindow(frame.m_hWnd);
        ::DestroyMenu(contextMenu);
    }
    // Pushes the recorded states to the four standing places. Pop-ups are not among them: they are
    // filled when WM_INITMENUPOPUP arrives.
    void UpdateAll(BOOL force = FALSE)
    {
        frame.UIUpdateMenuBar(force);
        frame.UIUpdateToolBar(force);
        frame.UIUpdateStatusBar(force);
        frame.UIUpdateChildWindows(force);
    }
};

TEST_F(UpdateUI, StatesReachEveryPlaceListedForThemAndNoOther)
{
    EXPECT_TRUE(frame.UIEnable(ID_A, FALSE));
    EXPECT_TRUE(frame.UISetCheck(ID_D, 1));
    EXPECT_TRUE(frame.UIEnable(ID_C, FALSE));
    EXPECT_TRUE(frame.UISetText(1, L"pane text"));
    // An id that the map does not list is reported by the return value.
    EXPECT_FALSE(frame.UIEnable(ID_UNLISTED, FALSE));
    // Nothing moves before the update calls.
    EXPECT_TRUE(MenuEnabled(bar, ID_A));
    EXPECT_TRUE(toolbar.IsButtonEnabled(ID_A));
    UpdateAll();
    // The states are read while the table is being filled, so it has to come after UpdateAll.
    struct Case
    {
        const char* place;
        bool got, want;
    } cases[] = {
        {"menu bar: A disabled", MenuEnabled(bar, ID_A), false},
        {"toolbar: A disabled", toolbar.IsButtonEnabled(ID_A) != FALSE, false},
        {"menu bar: D checked", MenuChecked(bar, ID_D), true},
        {"toolbar: D checked", toolbar.IsButtonChecked(ID_D) != FALSE, true},
        {"child: D checked", ::SendMessageW(buttonD, BM_GETCHECK, 0, 0) == BST_CHECKED, true},
        {"child: C disabled", ::IsWindowEnabled(buttonC) != FALSE, false},
        {"menu bar: D enabled", MenuEnabled(bar, ID_D), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, c.got) << c.place;
    wchar_t text[32] = {};
    status.GetText(1, text);
    EXPECT_STREQ(L"pane text", text);
    // The comparison is with the whole value, so the state must come back without any mark of
    // where it goes or whether it is still to be pushed.
    EXPECT_EQ(DWORD(UPDUI_DISABLED), frame.UIGetState(ID_A));
    EXPECT_EQ(DWORD(UPDUI_CHECKED), frame.UIGetState(ID_D));
}

TEST_F(UpdateUI, OnlyChangedStatesArePushedUnlessForced)
{
    frame.UIEnable(ID_A, FALSE);
    UpdateAll();
    ASSERT_FALSE(MenuEnabled(bar, ID_A));
    // Someone else enables the item; an update without a change leaves it so, a forced one sets it back.
    ::EnableMenuItem(bar, ID_A, MF_BYCOMMAND | MF_ENABLED);
    toolbar.EnableButton(ID_A, TRUE);
    // ID_A is already recorded as disabled, so this is no change and the update below has nothing
    // to push, even though the menu and toolbar now differ from the table.
    frame.UIEnable(ID_A, FALSE);
    UpdateAll();
    EXPECT_TRUE(MenuEnabled(bar, ID_A));
    EXPECT_TRUE(toolbar.IsButtonEnabled(ID_A));
    // Forcing sends the recorded state whether or not it changed, which overwrites what was set
    // from outside.
    UpdateAll(TRUE);
    EXPECT_FALSE(MenuEnabled(bar, ID_A));
    EXPECT_FALSE(toolbar.IsButtonEnabled(ID_A));
    // A forced change goes out at once, without an update call.
    frame.UIEnable(ID_A, TRUE, TRUE);
    EXPECT_TRUE(MenuEnabled(bar, ID_A));
    EXPECT_TRUE(toolbar.IsButtonEnabled(ID_A));
}

TEST_F(UpdateUI, RadioAndTextStatesShowInMenusAndChildren)
{
    frame.UISetRadio(ID_D, TRUE);
    frame.UISetText(ID_D, L"Renamed");
    UpdateAll();
    MENUITEMINFOW mii = {sizeof(mii)};
    // The round mark is part of an item's type and the check part of its state, so both have to be
    // asked for.
    mii.fMask = MIIM_FTYPE | MIIM_STATE;
    ASSERT_TRUE(::GetMenuItemInfoW(bar, ID_D, FALSE, &mii));
    EXPECT_TRUE(mii.fType & MFT_RADIOCHECK);
    EXPECT_TRUE(mii.fState & MFS_CHECKED);
    EXPECT_EQ(L"Renamed", MenuText(bar, ID_D));
    wchar_t text[32] = {};
    ::GetWindowTextW(buttonD, text, 32);
    EXPECT_STREQ(L"Renamed", text);
    // A check box has no round mark, so the radio state shows there as a plain check.
    EXPECT_EQ(BST_CHECKED, ::SendMessageW(buttonD, BM_GETCHECK, 0, 0));
    frame.UISetRadio(ID_D, FALSE);
    UpdateAll();
    ASSERT_TRUE(::GetMenuItemInfoW(bar, ID_D, FALSE, &mii));
    // Clearing must take away both the mark's type and the check. With the type left behind, a
    // later plain check would show as a dot.
    EXPECT_FALSE(mii.fType & MFT_RADIOCHECK);
    EXPECT_FALSE(mii.fState & MFS_CHECKED);
}

TEST_F(UpdateUI, APopupMenuGetsTheStatesAsItOpens)
{
    frame.UIEnable(ID_B, FALSE);
    frame.UISetCheck(ID_D, 1);
    EXPECT_TRUE(MenuEnabled(contextMenu, ID_B));
    ::SendMessageW(frame.m_hWnd, WM_INITMENUPOPUP, (WPARAM)contextMenu, MAKELPARAM(0, FALSE));
    // The message is sent, not posted, so the states are in place when it returns. The check
    // before it shows that recording them had not touched the menu.
    EXPECT_FALSE(MenuEnabled(contextMenu, ID_B));
    EXPECT_TRUE(MenuChecked(contextMenu, ID_D));
    // ID_A is not listed for pop-ups: a pop-up holding it keeps it as it is.
    HMENU other = ::CreatePopupMenu();
    ::AppendMenuW(other, MF_STRING, ID_A, L"A");
    frame.UIEnable(ID_A, FALSE);
    ::SendMessageW(frame.m_hWnd, WM_INITMENUPOPUP, (WPARAM)other, MAKELPARAM(0, FALSE));
    // The disabled state is recorded, but ID_A's entry lacks the pop-up flag, so the item stays
    // enabled.
    EXPECT_TRUE(MenuEnabled(other, ID_A));
    ::DestroyMenu(other);
}
