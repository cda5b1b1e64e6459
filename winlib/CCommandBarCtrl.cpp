// Buttons of the command bar from its menu, the pop-ups under them, and the menu images.
#include "winlib/CCommandBarCtrl.h"
#include "winlib/CGdiObject.h"
#include "winlib/CMenu.h"

namespace
{
// The bar whose pop-up is open on this thread, for the menu hook.
thread_local CCommandBarCtrl* t_OpenBar = nullptr;

const int kMaxMenuText = 256;

// A premultiplied 32-bit picture of an icon, as menus draw with alpha; null when the icon cannot be read.
HBITMAP IconToBitmap(HICON icon, int cx, int cy)
{
    // The copy has the wanted size and is destroyed below; the caller's icon is left alone.
    HICON sized = (HICON)::CopyImage(icon, IMAGE_ICON, cx, cy, 0);
    if (!sized)
        return nullptr;
    ICONINFO ii = {};
    BOOL got = ::GetIconInfo(sized, &ii);
    ::DestroyIcon(sized);
    if (!got)
        return nullptr;
    CBitmap colour(ii.hbmColor), mask(ii.hbmMask);
    if (colour.IsNull() || mask.IsNull())
        return nullptr;
    CBitmap result;
    void* bits = nullptr;
    if (!result.CreateDib32(cx, cy, &bits) || !bits)
        return nullptr;
    BITMAPINFO bi = winlib::Dib32Info(cx, cy);
    std::vector<DWORD> maskBits((size_t)cx * (size_t)cy);
    HDC dc = ::CreateCompatibleDC(nullptr);
    // Both bitmaps are read through the same 32-bit header, so that pixel i of the colours and
    // entry i of maskBits are the same point of the icon.
    bool read = ::GetDIBits(dc, colour, 0, (UINT)cy, bits, &bi, DIB_RGB_COLORS) == cy &&
                ::GetDIBits(dc, mask, 0, (UINT)cy, maskBits.data(), &bi, DIB_RGB_COLORS) == cy;
    ::DeleteDC(dc);
    if (!read)
        return nullptr;
    DWORD* pixels = (DWORD*)bits;
    size_t count = maskBits.size();
    bool hasAlpha = false;
    for (size_t i = 0; i < count && !hasAlpha; ++i)
        hasAlpha = (pixels[i] >> 24) != 0;
    for (size_t i = 0; i < count; ++i)
    {
        // Without an alpha channel the mask says what shows: white mask pixels are transparent.
        DWORD alpha = hasAlpha ? pixels[i] >> 24 : ((maskBits[i] & 0xFFFFFF) ? 0 : 255);
        // Premultiplied: a colour value of 200 at alpha 128 becomes 200 * 128 / 255 = 100.
        DWORD b = (pixels[i] & 0xFF) * alpha / 255, g = ((pixels[i] >> 8) & 0xFF) * alpha / 255,
              r = ((pixels[i] >> 16) & 0xFF) * alpha / 255;
        pixels[i] = (alpha << 24) | (r << 16) | (g << 8) | b;
    }
    ::GdiFlush();
    // The bitmap outlives this function; the caller has to delete it.
    return result.Detach();
}
}

CCommandBarCtrl::~CCommandBarCtrl()
{
    // The menu is the caller's; take our pictures off its items before they go.
    for (const Image& image : m_Images)
    {
        ApplyImage(image.command, nullptr);
        ::DeleteObject(image.bitmap);
    }
}

// Makes the toolbar without buttons, so a menu attached before this needs UpdateButtons
// afterwards. The owner is set to the parent here, so SetCommandOwner has to come after.
HWND CCommandBarCtrl::Create(HWND parent, UINT_PTR id, DWORD style)
{
    RECT rc = {0, 0, 100, 22};
    if (!CWindowImpl<CCommandBarCtrl, CToolBarCtrl>::Create(parent, rc, nullptr, style, 0, id))
        return nullptr;
    // The toolbar must know the size of TBBUTTON before buttons are added.
    SetButtonStructSize();
    SetBitmapSize(0, 0);
    m_hOwner = parent;
    return m_hWnd;
}

// A handle that is not a menu is refused and the old menu stays; null is accepted and leaves the
// bar empty.
BOOL CCommandBarCtrl::AttachMenu(HMENU menu)
{
    if (menu && !::IsMenu(menu))
        return FALSE;
    m_hMenu = menu;
    for (const Image& image : m_Images)
        ApplyImage(image.command, image.bitmap);
    UpdateButtons();
    return TRUE;
}

void CCommandBarCtrl::UpdateButtons()
{
    if (!m_hWnd)
        return;
    SetRedraw(FALSE);
    // From the last to the first, so that the indexes still to be deleted do not shift.
    for (int i = GetButtonCount() - 1; i >= 0; --i)
        DeleteButton(i);
    int items = m_hMenu ? ::GetMenuItemCount(m_hMenu) : 0;
    for (int pos = 0; pos < items; ++pos)
    {
        wchar_t text[kMaxMenuText] = {};
        MENUITEMINFOW mii = {sizeof(mii)};
        mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
        mii.dwTypeData = text;
        mii.cch = kMaxMenuText;
        if (!::GetMenuItemInfoW(m_hMenu, (UINT)pos, TRUE, &mii) || (mii.fType & MFT_SEPARATOR))
            continue;
        TBBUTTON button = {};
        button.iBitmap = I_IMAGENONE;
        // Separators get no button, so button indexes and menu positions can differ: with File, a
        // separator and Help, Help is button 1 but keeps position 2 in dwData and gets the id 3.
        button.idCommand = pos + 1;
        button.fsState = (mii.fState & MFS_DISABLED) ? 0 : TBSTATE_ENABLED;
        button.fsStyle = BTNS_BUTTON | BTNS_AUTOSIZE | BTNS_SHOWTEXT;
        button.dwData = (DWORD_PTR)pos;
        button.iString = (INT_PTR)text;
        AddButtons(1, &button);
    }
    SetRedraw(TRUE);
    AutoSize();
    Invalidate();
}

void CCommandBarCtrl::SetImageSize(int cx, int cy)
{
    m_ImageSize.cx = cx > 0 ? cx : 16;
    m_ImageSize.cy = cy > 0 ? cy : 16;
}

BOOL CCommandBarCtrl::AddIcon(HICON icon, UINT command)
{
    HBITMAP bitmap = icon ? IconToBitmap(icon, m_ImageSize.cx, m_ImageSize.cy) : nullptr;
    if (!bitmap)
        return FALSE;
    for (Image& image : m_Images)
    {
        if (image.command == command)
        {
            // The item gets the new picture before the old one is deleted, so it is not left with
            // a deleted bitmap.
            ApplyImage(command, bitmap);
            ::DeleteObject(image.bitmap);
            image.bitmap = bitmap;
            return TRUE;
        }
    }
    m_Images.push_back(Image{command, bitmap});
    ApplyImage(command, bitmap);
    return TRUE;
}

// Null takes the picture off. The item is found by its command id, not by position. A menu that
// its owner has already destroyed is skipped, which matters to the destructor.
void CCommandBarCtrl::ApplyImage(UINT command, HBITMAP bitmap)
{
    if (!m_hMenu || !::IsMenu(m_hMenu))
        return;
    MENUITEMINFOW mii = {sizeof(mii)};
    mii.fMask = MIIM_BITMAP;
    mii.hbmpItem = bitmap;
    ::SetMenuItemInfoW(m_hMenu, command, FALSE, &mii);
}

LRESULT CCommandBarCtrl::OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL& handled)
{
    POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    int index = HitTest(&pt);
    if (index < 0 || index >= GetButtonCount())
    {
        handled = FALSE;
        return 0;
    }
    OpenMenu(index);
    return 0;
}

void CCommandBarCtrl::OpenMenu(int buttonIndex)
{
    // Each pass opens one pop-up; the hook ends it early when the mouse moves to another button.
    for (int index = buttonIndex, passes = 0; index >= 0 && passes < 64; ++passes)
    {
        TBBUTTON button = {};
        if (!m_hMenu || !GetButton(index, &button))
            return;
        int pos = (int)button.dwData;
        HMENU popup = ::GetSubMenu(m_hMenu, pos);
        HWND owner = m_hOwner ? m_hOwner : ::GetParent(m_hWnd);
        if (!popup)
        {
            // A command right on the menu bar.
            UINT id = ::GetMenuItemID(m_hMenu, pos);
            if (id != (UINT)-1)
                ::PostMessageW(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
            return;
        }
        RECT rc;
        GetItemRect(index, &rc);
        ::MapWindowPoints(m_hWnd, nullptr, (POINT*)&rc, 2);
        m_OpenIndex = index;
        // Stays -1 when the menu is closed by a choice, Escape or a click elsewhere, which ends
        // the loop. If the mouse goes from button 0 to button 2, the hook sets 2 and the next pass
        // opens that pop-up.
        m_NextIndex = -1;
        PressButton(button.idCommand, TRUE);
        // Kept and put back afterwards, for a bar opened while another bar's menu is still up on
        // this thread.
        CCommandBarCtrl* outer = t_OpenBar;
        t_OpenBar = this;
        HHOOK hook = ::SetWindowsHookExW(WH_MSGFILTER, MenuHook, nullptr, ::GetCurrentThreadId());
        // The button's screen rectangle is the area the pop-up should not cover; with TPM_VERTICAL
        // it goes above the button when there is no room below.
        TPMPARAMS params = {sizeof(params), rc};
        winlib::g_pfnTrackPopupMenuEx(popup, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON | TPM_VERTICAL, rc.left,
                                      rc.bottom, owner, &params);
        if (hook)
            ::UnhookWindowsHookEx(hook);
        t_OpenBar = outer;
        // The bar may have gone while its menu was open.
        if (!m_hWnd)
            return;
        PressButton(button.idCommand, FALSE);
        m_OpenIndex = -1;
        index = m_NextIndex;
    }
}

// Sees the messages of the menu's own loop, which do not reach the bar. It only notes the next
// button and ends the menu; OpenMenu opens the new pop-up once the tracking call has returned.
LRESULT CALLBACK CCommandBarCtrl::MenuHook(int code, WPARAM wParam, LPARAM lParam)
{
    CCommandBarCtrl* bar = t_OpenBar;
    const MSG* msg = (const MSG*)lParam;
    if (code == MSGF_MENU && bar && msg && msg->message == WM_MOUSEMOVE && bar->m_hWnd)
    {
        POINT pt = msg->pt;
        ::ScreenToClient(bar->m_hWnd, &pt);
        int hit = bar->HitTest(&pt);
        // Without the test against m_OpenIndex, moving over the open button would close its menu
        // and open it again.
        if (hit >= 0 && hit < bar->GetButtonCount() && hit != bar->m_OpenIndex)
        {
            bar->m_NextIndex = hit;
            ::EndMenu();
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}
