// Main frame windows: made from one resource id (title string, menu, accelerators, icon), laid out as a bar
// window at the top (a rebar or toolbar), a status bar at the bottom and a client window in between. Menu hints
// go to the status bar and toolbar tooltips come from the same command texts ("hint\ntooltip"), which a frame
// may supply itself by defining GetCommandText.
#pragma once
#include "winlib/CReBarCtrl.h"
#include "winlib/CStatusBarCtrl.h"
#include "winlib/CWindowImpl.h"
#include <string>

namespace winlib
{
// The hint (before the line feed) or the tooltip (after it) of a command text.
std::wstring CommandTextPart(const std::wstring& text, bool tooltip);
// The bar window's height at the top and the status bar's at the bottom taken from rc; the client gets the rest.
void LayoutFrame(HWND frame, HWND topBar, HWND statusBar, HWND client, RECT rc);
// A rebar band for a toolbar-like window: its ideal size as the child size.
BOOL AddReBarBand(HWND rebar, HWND band, LPCWSTR text, bool newRow, bool gripper, UINT id);
}

template <class T, class TBase = CWindow>
class CFrameWindowImpl : public CWindowImpl<T, TBase>
{
public:
    static LPCWSTR GetWndClassName() { return L"WinlibFrame"; }

    HWND m_hWndToolBar = nullptr;   // the rebar or toolbar along the top
    HWND m_hWndStatusBar = nullptr;
    HWND m_hWndClient = nullptr;
    HACCEL m_hAccel = nullptr;

    // The title string, menu, accelerator table and icon of resourceId, each where the module has it.
    HWND CreateEx(UINT resourceId, HWND parent = nullptr, const RECT* rc = nullptr,
                  DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                  DWORD exStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE)
    {
        HINSTANCE inst = winlib::ModuleInstance();
        wchar_t title[256] = {};
        ::LoadStringW(inst, resourceId, title, 256);
        HMENU menu = ::LoadMenuW(inst, MAKEINTRESOURCEW(resourceId));
        m_hAccel = ::LoadAcceleratorsW(inst, MAKEINTRESOURCEW(resourceId));
        RECT place = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};
        if (rc)
            place = *rc;
        HWND h = CWindowImpl<T, TBase>::Create(parent, place, title, style, exStyle, (UINT_PTR)menu);
        if (!h)
        {
            if (menu)
                ::DestroyMenu(menu);
            return nullptr;
        }
        if (HICON icon = (HICON)::LoadImageW(inst, MAKEINTRESOURCEW(resourceId), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE))
            ::SendMessageW(h, WM_SETICON, ICON_BIG, (LPARAM)icon);
        return h;
    }

    HWND CreateSimpleReBar(DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | RBS_VARHEIGHT |
                                         RBS_BANDBORDERS | RBS_AUTOSIZE | CCS_NODIVIDER | CCS_TOP)
    {
        CReBarCtrl rebar;
        RECT rc = {0, 0, 100, 100};
        m_hWndToolBar = rebar.Create(this->m_hWnd, rc, nullptr, style);
        return m_hWndToolBar;
    }

    BOOL AddSimpleReBarBand(HWND band, LPCWSTR text = nullptr, bool newRow = false, bool gripper = true, UINT id = 0)
    {
        return winlib::AddReBarBand(m_hWndToolBar, band, text, newRow, gripper, id);
    }

    HWND CreateSimpleStatusBar(LPCWSTR text = nullptr, DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN |
                                                                      WS_CLIPSIBLINGS | SBARS_SIZEGRIP,
                               UINT id = 0xE801)
    {
        CStatusBarCtrl status;
        RECT rc = {0, 0, 0, 0};
        m_hWndStatusBar = status.Create(this->m_hWnd, rc, text, style, 0, id);
        return m_hWndStatusBar;
    }

    void UpdateLayout()
    {
        RECT rc;
        this->GetClientRect(&rc);
        winlib::LayoutFrame(this->m_hWnd, m_hWndToolBar, m_hWndStatusBar, m_hWndClient, rc);
    }

    // The text of a command ("hint\ntooltip"); by default its string resource. A frame with texts elsewhere
    // (translated ones, say) defines its own.
    bool GetCommandText(UINT id, std::wstring& text)
    {
        wchar_t buf[512] = {};
        int length = ::LoadStringW(winlib::ModuleInstance(), id, buf, 512);
        text.assign(buf, length > 0 ? (size_t)length : 0);
        return length > 0;
    }

    // The frame's accelerators; a frame registered as a message filter calls this from PreTranslateMessage.
    BOOL TranslateAccelerators(MSG* msg)
    {
        return m_hAccel && this->m_hWnd && ::TranslateAcceleratorW(this->m_hWnd, m_hAccel, msg);
    }

    BEGIN_MSG_MAP(CFrameWindowImpl)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
        MESSAGE_HANDLER(WM_MENUSELECT, OnMenuSelect)
        NOTIFY_CODE_HANDLER(TTN_GETDISPINFOW, OnToolTipText)
    END_MSG_MAP()

protected:
    LRESULT OnSize(UINT, WPARAM wParam, LPARAM, BOOL& handled)
    {
        if (wParam != SIZE_MINIMIZED)
            UpdateLayout();
        handled = FALSE;
        return 0;
    }

    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        if (m_hWndClient && ::IsWindowVisible(m_hWndClient))
            ::SetFocus(m_hWndClient);
        else
            handled = FALSE;
        return 0;
    }

    // While a menu is open its item's hint shows over the whole status bar; closing the menu brings the panes
    // back.
    LRESULT OnMenuSelect(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
    {
        handled = FALSE;
        if (!m_hWndStatusBar)
            return 0;
        UINT flags = HIWORD(wParam);
        if (flags == 0xFFFF && !lParam)
        {
            ::SendMessageW(m_hWndStatusBar, SB_SIMPLE, FALSE, 0);
            return 0;
        }
        std::wstring text;
        if (!(flags & (MF_POPUP | MF_SEPARATOR)))
        {
            std::wstring full;
            if (static_cast<T*>(this)->GetCommandText(LOWORD(wParam), full))
                text = winlib::CommandTextPart(full, false);
        }
        ::SendMessageW(m_hWndStatusBar, SB_SIMPLE, TRUE, 0);
        ::SendMessageW(m_hWndStatusBar, SB_SETTEXTW, SB_SIMPLEID | SBT_NOBORDERS, (LPARAM)text.c_str());
        return 0;
    }

    LRESULT OnToolTipText(int, LPNMHDR hdr, BOOL& handled)
    {
        NMTTDISPINFOW* info = (NMTTDISPINFOW*)hdr;
        UINT id = (UINT)hdr->idFrom;
        if (info->uFlags & TTF_IDISHWND)
            id = (UINT)::GetDlgCtrlID((HWND)hdr->idFrom);
        std::wstring full;
        if (!id || !static_cast<T*>(this)->GetCommandText(id, full))
        {
            handled = FALSE;
            return 0;
        }
        lstrcpynW(info->szText, winlib::CommandTextPart(full, true).c_str(), 80);
        info->lpszText = info->szText;
        info->hinst = nullptr;
        return 0;
    }
};
