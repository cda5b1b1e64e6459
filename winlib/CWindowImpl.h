// Window classes whose messages go through a message map of the deriving class: windows made by the class
// (of its own window class, or a superclass of a system class such as a tree view) and existing windows taken
// over by subclassing. Several objects may subclass one window; the newest sees each message first.
// The window finds its objects through window properties checked against the object, and nothing thrown by a
// handler escapes into Windows.
#pragma once
#include "winlib/CWindow.h"
#include "winlib/CMessageMap.h"
#include "winlib/CMessageLoop.h"

namespace winlib
{
// Object being created on this thread, handed from Create to the first message the window receives; one slot
// per kind of creation, so that a window made while a dialog is being made cannot take the dialog's object.
enum CreatingKind
{
    CreatingSheet,
    CreatingWindow,
    CreatingDialog,
};
void SetCreatingObject(void* p, CreatingKind kind = CreatingSheet);
void* TakeCreatingObject(CreatingKind kind = CreatingSheet);

// The module whose resources and window classes the layer uses.
HINSTANCE ModuleInstance();

// Runs a message through a map so that nothing a handler throws escapes into Windows; FALSE when unhandled.
BOOL RouteMessage(CMessageMap* map, HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT& result);
// What a dialog procedure returns for a message its map handled.
INT_PTR DialogResult(HWND h, UINT msg, LRESULT result);

// What a window class of this layer is made of; superClass names a class whose procedure does the rest.
struct WindowClassInfo
{
    LPCWSTR name;
    LPCWSTR superClass;
    UINT style;
    HBRUSH background;
    HCURSOR cursor;
};

// The machinery shared by every CWindowImpl: attaching, the chain of objects on one window, default processing.
class CWindowImplBase : public CMessageMap
{
public:
    CWindowImplBase(const CWindowImplBase&) = delete;
    CWindowImplBase& operator=(const CWindowImplBase&) = delete;

    // Called once the window is gone (after WM_NCDESTROY); the object may delete itself here.
    virtual void OnFinalMessage(HWND) {}

    // Default processing of a message: the objects attached to the window before this one, then the procedure
    // the window had (the class's own, or the one it had before it was subclassed).
    LRESULT DefWindowProc(UINT msg, WPARAM w, LPARAM l);

protected:
    CWindowImplBase();
    // Leaves the window working without this object (its other objects and its old procedure stay).
    virtual ~CWindowImplBase();

    HWND CreateWindowImpl(const WindowClassInfo& info, HWND parent, const RECT& rc, LPCWSTR title, DWORD style,
                          DWORD exStyle, UINT_PTR id, LPVOID param);
    BOOL SubclassWindowImpl(HWND hWnd);
    HWND UnsubclassWindowImpl(BOOL force);

    // Keeps the wrapper's handle in step with the window the object is attached to.
    virtual void SetWindowHandle(HWND hWnd) = 0;

private:
    static LRESULT CALLBACK WindowProc(HWND h, UINT msg, WPARAM w, LPARAM l);
    static CWindowImplBase* FindTop(HWND h);
    static CWindowImplBase* NextAfter(HWND h, CWindowImplBase* obj, bool& lost);
    static LRESULT CallOriginal(HWND h, UINT msg, WPARAM w, LPARAM l);
    static void Finish(HWND h);
    LRESULT Dispatch(HWND h, UINT msg, WPARAM w, LPARAM l);
    void Attach(HWND h);
    void Unlink(bool restoreProc);

    DWORD m_Cookie;
    HWND m_hWndAttached = nullptr;
    // The object that was attached to the window before this one, which sees what this one leaves.
    CWindowImplBase* m_pNext = nullptr;
    WNDPROC m_pfnClassOriginal = nullptr;
};
}

template <class T, class TBase = CWindow>
class CWindowImpl : public TBase, public winlib::CWindowImplBase
{
public:
    // A class that changes the style, background or cursor must give its own class name too.
    static LPCWSTR GetWndClassName() { return L"WinlibWindow"; }
    // A system class to build on (its procedure handles what the map leaves), or null.
    static LPCWSTR GetWndSuperClassName() { return nullptr; }
    static UINT GetWndClassStyle() { return CS_DBLCLKS; }
    static HBRUSH GetWndBackground() { return (HBRUSH)(COLOR_WINDOW + 1); }
    static HCURSOR GetWndCursor() { return ::LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW); }

    HWND Create(HWND parent, const RECT& rc, LPCWSTR title, DWORD style, DWORD exStyle = 0, UINT_PTR id = 0,
                LPVOID param = nullptr)
    {
        winlib::WindowClassInfo info = {T::GetWndClassName(), T::GetWndSuperClassName(), T::GetWndClassStyle(),
                                        T::GetWndBackground(), T::GetWndCursor()};
        return CreateWindowImpl(info, parent, rc, title, style, exStyle, id, param);
    }

    // Takes over an existing window of this thread; FALSE when it cannot (no window, or already attached).
    BOOL SubclassWindow(HWND hWnd) { return SubclassWindowImpl(hWnd); }
    // Gives the window back; fails (null) when another procedure was put in front of ours, unless forced.
    HWND UnsubclassWindow(BOOL force = FALSE) { return UnsubclassWindowImpl(force); }

    using winlib::CWindowImplBase::DefWindowProc;

protected:
    void SetWindowHandle(HWND hWnd) override { this->m_hWnd = hWnd; }
};

// Dialogs lived in this header once; code that includes only it still finds them.
#include "winlib/CDialogImpl.h"
