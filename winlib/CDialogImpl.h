// Dialogs whose messages go through a message map of the deriving class: modal or modeless, from a dialog
// resource or from a template in memory (either form, DLGTEMPLATE or DLGTEMPLATEEX).
#pragma once
#include "winlib/CWindowImpl.h"

namespace winlib
{
// The machinery shared by every CDialogImpl: the dialog procedure and how the dialog ends.
class CDialogImplBase : public CMessageMap
{
public:
    CDialogImplBase(const CDialogImplBase&) = delete;
    CDialogImplBase& operator=(const CDialogImplBase&) = delete;

    // A modal dialog ends with the result; a modeless one is destroyed.
    BOOL EndDialog(INT_PTR result);
    // Called once the window is gone (after WM_NCDESTROY); the object may delete itself here.
    virtual void OnFinalMessage(HWND) {}

protected:
    CDialogImplBase();
    // A dialog still open when its object goes keeps running on the default dialog handling.
    virtual ~CDialogImplBase();

    // Exactly one of resource and indirect is given; the result is DialogBox's (-1 when it failed).
    INT_PTR DoModalImpl(LPCWSTR resource, const void* indirect, HWND parent, LPARAM initParam);
    HWND CreateImpl(LPCWSTR resource, const void* indirect, HWND parent, LPARAM initParam);

    virtual void SetWindowHandle(HWND hWnd) = 0;

    // Given to the map as WM_INITDIALOG's lParam.
    LPARAM m_InitParam = 0;
    bool m_Modal = false;

private:
    static INT_PTR CALLBACK DialogProc(HWND h, UINT msg, WPARAM w, LPARAM l);
    static CDialogImplBase* Find(HWND h);
    void Detach();

    DWORD m_Cookie;
    HWND m_hWndAttached = nullptr;
};
}

template <class T, class TBase = CWindow>
class CDialogImpl : public TBase, public winlib::CDialogImplBase
{
public:
    // The dialog resource DoModal and Create use; a class without a resource id gives its own.
    static LPCWSTR GetDialogResource() { return MAKEINTRESOURCEW(T::IDD); }

    INT_PTR DoModal(HWND parent = ::GetActiveWindow(), LPARAM initParam = 0)
        { return DoModalImpl(T::GetDialogResource(), nullptr, parent, initParam); }
    HWND Create(HWND parent, LPARAM initParam = 0) { return CreateImpl(T::GetDialogResource(), nullptr, parent, initParam); }

    // From a template in memory: a DLGTEMPLATE or a DLGTEMPLATEEX (the system tells them apart by signature).
    INT_PTR DoModalIndirect(const void* dialogTemplate, HWND parent = ::GetActiveWindow(), LPARAM initParam = 0)
        { return DoModalImpl(nullptr, dialogTemplate, parent, initParam); }
    HWND CreateIndirect(const void* dialogTemplate, HWND parent, LPARAM initParam = 0)
        { return CreateImpl(nullptr, dialogTemplate, parent, initParam); }

protected:
    void SetWindowHandle(HWND hWnd) override { this->m_hWnd = hWnd; }
};
