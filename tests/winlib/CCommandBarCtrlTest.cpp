// The command bar: a button per top-level menu item, the pop-up opened under a clicked button (answered here
// through the pop-up seam), moving to another button while a pop-up is open, and the menu images.
#include <gtest/gtest.h>
#include "WinlibTestUtil.h"
#include "winlib/CCommandBarCtrl.h"
#include "winlib/CMenu.h"
#include <string>
#include <vector>

namespace
{
// One recorded call of the pop-up seam. The position is in screen coordinates, and pressed tells
// whether some button of the bar was down at the moment of the call.
struct Tracked
{
    HMENU menu;
    UINT flags;
    POINT at;
    HWND owner;
    bool pressed;
};
// The seam is a plain function pointer with no context argument, so the fake and the tests share
// their state through these globals. SetUp resets them for each test.
std::vector<Tracked> g_Tracked;
CCommandBarCtrl* g_Bar = nullptr;
// What the fake pop-up does: choose a command, or move the mouse to another button.
UINT g_Choose = 0;
// A button index, or -1 for no move. The fake uses it once and sets it back to -1.
int g_MoveToButton = -1;

BOOL WINAPI FakeTrack(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS)
{
    bool pressed = false;
    // The button state has to be sampled here, because by the time the click returns to the test
    // the button is up again.
    for (int i = 0; i < g_Bar->GetButtonCount(); ++i)
    {
        TBBUTTON b = {};
        g_Bar->GetButton(i, &b);
        pressed = pressed || g_Bar->IsButtonPressed(b.idCommand);
    }
    POINT at = {x, y};
    g_Tracked.push_back(Tracked{menu, flags, at, owner, pressed});
    if (g_MoveToButton >= 0)
    {
        // The menu loop shows its mouse moves to the thread's message-filter hooks.
        RECT rc;
        g_Bar->GetItemRect(g_MoveToButton, &rc);
        POINT pt = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        ::ClientToScreen(g_Bar->m_hWnd, &pt);
        MSG msg = {};
        msg.message = WM_MOUSEMOVE;
        msg.pt = pt;
        // Cleared before the hook runs, so the pop-up opened next is only recorded and does not
        // ask for another move.
        g_MoveToButton = -1;
        ::CallMsgFilterW(&msg, MSGF_MENU);
        return TRUE;
    }
    // Posted rather than sent, so the owner sees the choice only once the test pumps messages.
    if (g_Choose)
        ::PostMessageW(owner, WM_COMMAND, MAKEWPARAM(g_Choose, 0), 0);
    return TRUE;
}

std::wstring ButtonText(CCommandBarCtrl& bar, int index)
{
    // The text message takes a command id, not an index, so the button is looked up first. It also
    // takes no buffer length: a text must fit in 63 characters and the terminator.
    TBBUTTON b = {};
    bar.GetButton(index, &b);
    wchar_t text[64] = {};
    ::SendMessageW(bar.m_hWnd, TB_GETBUTTONTEXTW, b.idCommand, (LPARAM)text);
    return text;
}

// The commands the host saw (its toolbar's drawing notices aside).
std::vector<std::wstring> Commands(const CTestHost& host)
{
    std::vector<std::wstring> out;
    for (const std::wstring& s : host.Seen)
        if (s.compare(0, 8, L"command ") == 0)
            out.push_back(s);
    return out;
}

// Packed as the lParam of a mouse message, in the bar's client coordinates.
LPARAM ButtonCentre(CCommandBarCtrl& bar, int index)
{
    RECT rc;
    bar.GetItemRect(index, &rc);
    return MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}
}

class CommandBar : public ::testing::Test
{
protected:
    CTestHost host;
    CCommandBarCtrl bar;
    CMenu menu;
    HMENU disk = nullptr, file = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(host.CreateHost(500, 200) != nullptr);
        menu.Attach(::CreateMenu());
        disk = ::CreatePopupMenu();
        ::AppendMenuW(disk, MF_STRING, 32774, L"Start Analyzing");
        file = ::CreatePopupMenu();
        ::AppendMenuW(file, MF_STRING, 32787, L"Recover...");
        ::AppendMenuW(menu, MF_POPUP, (UINT_PTR)disk, L"&Disk");
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(menu, MF_POPUP, (UINT_PTR)file, L"&File");
        ::AppendMenuW(menu, MF_STRING, 57665, L"E&xit");
        ASSERT_TRUE(bar.Create(host.m_hWnd) != nullptr);
        ASSERT_TRUE(bar.AttachMenu(menu));
        g_Bar = &bar;
        g_Tracked.clear();
        g_Choose = 0;
        g_MoveToButton = -1;
        // Installed last, when the bar and the globals that the fake reads are set.
        winlib::g_pfnTrackPopupMenuEx = FakeTrack;
    }
    // Runs even when an assertion in SetUp fails, so the fake does not stay installed for later
    // tests.
    void TearDown() override { winlib::g_pfnTrackPopupMenuEx = ::TrackPopupMenuEx; }
};

TEST_F(CommandBar, EachTopLevelItemBecomesAButton)
{
    // The menu has four items, but the separator gets no button. File is therefore button 1
    // although its menu position is 2.
    ASSERT_EQ(3, bar.GetButtonCount());
    EXPECT_EQ(L"&Disk", ButtonText(bar, 0));
    EXPECT_EQ(L"&File", ButtonText(bar, 1));
    EXPECT_EQ(L"E&xit", ButtonText(bar, 2));
    // After the menu's texts change (a translation), the buttons follow.
    MENUITEMINFOW mii = {sizeof(mii)};
    mii.fMask = MIIM_STRING;
    mii.dwTypeData = (LPWSTR)L"&Диск";
    ::SetMenuItemInfoW(menu, 0, TRUE, &mii);
    // Changing the menu item alone does not touch the toolbar, so the texts are copied over by
    // this call.
    bar.UpdateButtons();
    EXPECT_EQ(L"&Диск", ButtonText(bar, 0));
}

TEST_F(CommandBar, AClickOpensThePopupUnderItsButtonAndTheChoiceReachesTheOwner)
{
    g_Choose = 32787;
    ::SendMessageW(bar.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, ButtonCentre(bar, 1));
    ASSERT_EQ(1u, g_Tracked.size());
    EXPECT_EQ(file, g_Tracked[0].menu);
    EXPECT_EQ(host.m_hWnd, g_Tracked[0].owner);
    EXPECT_TRUE(g_Tracked[0].pressed) << "the button stays down while its menu is open";
    EXPECT_TRUE(g_Tracked[0].flags & TPM_VERTICAL);
    RECT rc;
    // The rectangle is in client coordinates while the pop-up is placed in screen coordinates, so
    // both corners are mapped before comparing.
    bar.GetItemRect(1, &rc);
    ::MapWindowPoints(bar.m_hWnd, nullptr, (POINT*)&rc, 2);
    EXPECT_EQ(rc.left, g_Tracked[0].at.x);
    EXPECT_EQ(rc.bottom, g_Tracked[0].at.y);
    TBBUTTON b = {};
    bar.GetButton(1, &b);
    EXPECT_FALSE(bar.IsButtonPressed(b.idCommand)) << "and comes back up once it is closed";
    // Emptied before pumping, so that what is left is what the posted choice brought.
    host.Seen.clear();
    PumpMessages();
    EXPECT_EQ((std::vector<std::wstring>{L"command 32787/0"}), Commands(host));

    // A top-level item without a pop-up is a command of its own.
    g_Tracked.clear();
    host.Seen.clear();
    ::SendMessageW(bar.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, ButtonCentre(bar, 2));
    PumpMessages();
    EXPECT_TRUE(g_Tracked.empty());
    EXPECT_EQ((std::vector<std::wstring>{L"command 57665/0"}), Commands(host));
}

TEST_F(CommandBar, MovingToAnotherButtonWhileAPopupIsOpenOpensThatOne)
{
    // The first call, for button 0, reports the mouse over button 1 and returns; the bar then
    // tracks again with the second pop-up. Both records exist when OpenMenu returns, without any
    // pumping.
    g_MoveToButton = 1;
    bar.OpenMenu(0);
    ASSERT_EQ(2u, g_Tracked.size());
    EXPECT_EQ(disk, g_Tracked[0].menu);
    EXPECT_EQ(file, g_Tracked[1].menu);
}

TEST_F(CommandBar, IconsShowBesideTheirCommandsInThePopups)
{
    HICON icon = ::LoadIconW(nullptr, (LPCWSTR)IDI_APPLICATION);
    ASSERT_TRUE(bar.AddIcon(icon, 32774));
    EXPECT_FALSE(bar.AddIcon(nullptr, 32787));
    MENUITEMINFOW mii = {sizeof(mii)};
    mii.fMask = MIIM_BITMAP;
    // Looked up by command id, which also searches the sub-menus, so the top-level menu finds an
    // item of the Disk pop-up.
    ASSERT_TRUE(::GetMenuItemInfoW(menu, 32774, FALSE, &mii));
    ASSERT_TRUE(mii.hbmpItem != nullptr);
    BITMAP bm = {};
    ASSERT_TRUE(::GetObjectW(mii.hbmpItem, sizeof(bm), &bm));
    EXPECT_EQ(16, bm.bmWidth);
    EXPECT_EQ(16, bm.bmHeight);
    EXPECT_EQ(32, bm.bmBitsPixel);
    // The icon's middle is drawn opaque.
    const DWORD* pixels = (const DWORD*)bm.bmBits;
    // GetObject fills in the bits pointer only for a DIB section, and the pixel check below needs
    // it.
    ASSERT_TRUE(pixels != nullptr);
    // Index 8 * 16 + 8 = 136 is row 8, column 8 of the 16 by 16 image, next to its centre
    // whichever way up the rows are stored. The top byte of a 32-bit pixel is its alpha.
    EXPECT_NE(0u, pixels[8 * 16 + 8] >> 24);
}
