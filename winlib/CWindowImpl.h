// Window and dialog classes whose messages go through a message map of the deriving class.
// The window's object is found through its user data; nothing thrown by a handler escapes into Windows.
#pragma once
#include "winlib/CWindow.h"
#include "winlib/CMessageMap.h"
#include "winlib/CMessageLoop.h"

namespace winlib
{
// Object being created on this thread, handed from Create to the first message the window receives.
void SetCreatingObject(void* p);
void* TakeCreatingObject();

// Runs a message through a map so that nothing a handler throws escapes into Windows; FALSE when unhandled.
BOOL RouteMessage(CMessageMap* map, HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT& result);
// What a dialog procedure returns for a message its map handled.
INT_PTR DialogResult(HWND h, UINT msg, LRESULT result);
}

template <class T>
class CWindowImpl : public CWindow, public CMessageMap
{
public:
    static LPCWSTR GetWndClassName() { return L"VantrellWindow"; }
    static UINT GetWndClassStyle() { return CS_DBLCLKS; }
    static HBRUSH GetWndBackground() { return (HBRUSH)(COLOR_WINDOW + 1); }

    HWND Create(HWND parent, const RECT& rc, LPCWSTR title, DWORD style, DWORD exStyle = 0, UINT_PTR id = 0)
    {
        if (!Register())
            return nullptr;
        winlib::SetCreatingObject(this);
        HWND h = ::CreateWindowExW(exStyle, T::GetWndClassName(), title, style, rc.left, rc.top,
                                   rc.right - rc.left, rc.bottom - rc.top, parent, (HMENU)id,
                                   g_Module.GetModuleInstance(), nullptr);
        winlib::TakeCreatingObject();
        return h;
    }

    virtual void OnFinalMessage(HWND) {}

protected:
    LRESULT DefWindowProc(UINT msg, WPARAM w, LPARAM l) { return ::DefWindowProcW(m_hWnd, msg, w, l); }

private:
    static BOOL Register()
    {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof(wc);
        if (::GetClassInfoExW(g_Module.GetModuleInstance(), T::GetWndClassName(), &wc))
            return TRUE;
        wc.cbSize = sizeof(wc);
        wc.style = T::GetWndClassStyle();
        wc.lpfnWndProc = StartWindowProc;
        wc.hInstance = g_Module.GetModuleInstance();
        wc.hCursor = ::LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
        wc.hbrBackground = T::GetWndBackground();
        wc.lpszClassName = T::GetWndClassName();
        return ::RegisterClassExW(&wc) != 0;
    }

    static LRESULT CALLBACK StartWindowProc(HWND h, UINT msg, WPARAM w, LPARAM l)
    {
        T* self = static_cast<T*>(winlib::TakeCreatingObject());
        if (!self)
            return ::DefWindowProcW(h, msg, w, l);
        self->m_hWnd = h;
        ::SetWindowLongPtrW(h, GWLP_USERDATA, (LONG_PTR)self);
        ::SetWindowLongPtrW(h, GWLP_WNDPROC, (LONG_PTR)WindowProc);
        return WindowProc(h, msg, w, l);
    }

    static LRESULT CALLBACK WindowProc(HWND h, UINT msg, WPARAM w, LPARAM l)
    {
        T* self = reinterpret_cast<T*>(::GetWindowLongPtrW(h, GWLP_USERDATA));
        if (!self)
            return ::DefWindowProcW(h, msg, w, l);
        LRESULT result = 0;
        if (!winlib::RouteMessage(self, h, msg, w, l, result))
            result = ::DefWindowProcW(h, msg, w, l);
        if (msg == WM_NCDESTROY)
        {
            ::SetWindowLongPtrW(h, GWLP_USERDATA, 0);
            self->m_hWnd = nullptr;
            self->OnFinalMessage(h);
        }
        return result;
    }
};

// A dialog from a resource template T::IDD, modal (DoModal) or modeless (Create).
template <class T>
class CDialogImpl : public CWindow, public CMessageMap
{
public:
    INT_PTR DoModal(HWND parent = ::GetActiveWindow(), LPARAM initParam = 0)
    {
        m_InitParam = initParam;
        m_Modal = true;
        winlib::SetCreatingObject(this);
        INT_PTR r = ::DialogBoxParamW(g_Module.GetResourceInstance(), MAKEINTRESOURCEW(T::IDD), parent,
                                      StartDialogProc, 0);
        winlib::TakeCreatingObject();
        return r;
    }

    HWND Create(HWND parent, LPARAM initParam = 0)
    {
        m_InitParam = initParam;
        m_Modal = false;
        winlib::SetCreatingObject(this);
        HWND h = ::CreateDialogParamW(g_Module.GetResourceInstance(), MAKEINTRESOURCEW(T::IDD), parent,
                                      StartDialogProc, 0);
        winlib::TakeCreatingObject();
        return h;
    }

    BOOL EndDialog(INT_PTR result)
    {
        if (m_Modal)
            return ::EndDialog(m_hWnd, result);
        return ::DestroyWindow(m_hWnd);
    }

    virtual void OnFinalMessage(HWND) {}

protected:
    LPARAM m_InitParam = 0;
    bool m_Modal = false;

private:
    static INT_PTR CALLBACK StartDialogProc(HWND h, UINT msg, WPARAM w, LPARAM l)
    {
        T* self = static_cast<T*>(winlib::TakeCreatingObject());
        if (!self)
            return FALSE;
        self->m_hWnd = h;
        ::SetWindowLongPtrW(h, GWLP_USERDATA, (LONG_PTR)self);
        ::SetWindowLongPtrW(h, DWLP_DLGPROC, (LONG_PTR)DialogProc);
        return DialogProc(h, msg, w, l);
    }

    static INT_PTR CALLBACK DialogProc(HWND h, UINT msg, WPARAM w, LPARAM l)
    {
        T* self = reinterpret_cast<T*>(::GetWindowLongPtrW(h, GWLP_USERDATA));
        if (!self)
            return FALSE;
        LRESULT result = 0;
        BOOL handled = winlib::RouteMessage(self, h, msg, w, msg == WM_INITDIALOG ? self->m_InitParam : l, result);
        if (msg == WM_NCDESTROY)
        {
            ::SetWindowLongPtrW(h, GWLP_USERDATA, 0);
            self->m_hWnd = nullptr;
            self->OnFinalMessage(h);
            return FALSE;
        }
        return handled ? winlib::DialogResult(h, msg, result) : FALSE;
    }
};
