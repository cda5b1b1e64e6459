// Dialog procedure of the layer's dialogs: the hand-over of the object to the new dialog, safe routing into
// its message map, and the end of a modal or modeless run.
#include "winlib/CDialogImpl.h"

namespace winlib
{
namespace
{
// Marks a live object: the constructor sets it, the destructor zeroes it and Find compares it.
const DWORD kCookie = 0x574C444C;

LPCWSTR DialogProp()
{
    static ATOM atom = ::GlobalAddAtomW(L"Winlib.DialogObject");
    return MAKEINTATOM(atom);
}
}

CDialogImplBase::CDialogImplBase() : m_Cookie(kCookie)
{
}

CDialogImplBase::~CDialogImplBase()
{
    Detach();
    m_Cookie = 0;
}

void CDialogImplBase::Detach()
{
    // Remove the property only while it still leads back to this object; the handle value may
    // since have been reused for another window.
    if (m_hWndAttached && ::IsWindow(m_hWndAttached) && Find(m_hWndAttached) == this)
        ::RemovePropW(m_hWndAttached, DialogProp());
    m_hWndAttached = nullptr;
}

CDialogImplBase* CDialogImplBase::Find(HWND h)
{
    CDialogImplBase* p = (CDialogImplBase*)::GetPropW(h, DialogProp());
    if (p && p->m_Cookie == kCookie && p->m_hWndAttached == h)
        return p;
    return nullptr;
}

INT_PTR CALLBACK CDialogImplBase::DialogProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    CDialogImplBase* self = Find(h);
    // The first message of a dialog that DoModal or Create is making right now.
    if (!self && !::GetPropW(h, DialogProp()))
    {
        // A dialog that carries any property, even one Find rejects, does not claim the pending
        // object. Attaching before routing lets messages sent ahead of WM_INITDIALOG reach the map
        // too.
        self = (CDialogImplBase*)TakeCreatingObject(CreatingDialog);
        if (self)
        {
            self->m_hWndAttached = h;
            self->SetWindowHandle(h);
            ::SetPropW(h, DialogProp(), (HANDLE)self);
        }
    }
    if (!self)
    {
        if (msg == WM_NCDESTROY)
            ::RemovePropW(h, DialogProp());
        return FALSE;
    }
    LRESULT result = 0;
    // Both run functions pass 0 as the creation parameter, so the caller's value is put in place
    // of lParam here.
    BOOL handled = RouteMessage(self, h, msg, w, msg == WM_INITDIALOG ? self->m_InitParam : l, result);
    if (handled)
        NoteHandled(h, msg);
    if (msg == WM_NCDESTROY)
    {
        ::RemovePropW(h, DialogProp());
        // The object is unhooked before OnFinalMessage, which may delete it; self must not be
        // touched after that call.
        self->m_hWndAttached = nullptr;
        self->SetWindowHandle(nullptr);
        self->OnFinalMessage(h);
        return FALSE;
    }
    return handled ? DialogResult(h, msg, result) : FALSE;
}

INT_PTR CDialogImplBase::DoModalImpl(LPCWSTR resource, const void* indirect, HWND parent, LPARAM initParam)
{
    if (m_hWndAttached)
        return -1;
    m_InitParam = initParam;
    m_Modal = true;
    SetCreatingObject(this, CreatingDialog);
    INT_PTR r = indirect ? ::DialogBoxIndirectParamW(ModuleInstance(), (LPCDLGTEMPLATEW)indirect, parent, DialogProc, 0)
                         : ::DialogBoxParamW(ModuleInstance(), resource, parent, DialogProc, 0);
    // If no message claimed the object, as when creation fails early, withdraw it so that a later
    // dialog can't pick it up. OnFinalMessage may already have deleted the object, so use no
    // members from here on.
    TakeCreatingObject(CreatingDialog);
    return r;
}

HWND CDialogImplBase::CreateImpl(LPCWSTR resource, const void* indirect, HWND parent, LPARAM initParam)
{
    if (m_hWndAttached)
        return nullptr;
    m_InitParam = initParam;
    m_Modal = false;
    SetCreatingObject(this, CreatingDialog);
    HWND h = indirect ? ::CreateDialogIndirectParamW(ModuleInstance(), (LPCDLGTEMPLATEW)indirect, parent, DialogProc, 0)
                      : ::CreateDialogParamW(ModuleInstance(), resource, parent, DialogProc, 0);
    TakeCreatingObject(CreatingDialog);
    return h;
}

BOOL CDialogImplBase::EndDialog(INT_PTR result)
{
    if (!m_hWndAttached)
        return FALSE;
    // Only EndDialog makes the modal loop return and hands the result back through DoModalImpl;
    // the modeless branch drops the result.
    if (m_Modal)
        return ::EndDialog(m_hWndAttached, result);
    return ::DestroyWindow(m_hWndAttached);
}
}
