// Property sheets (modal, modeless, wizard) and property pages whose messages go through message maps.
#pragma once
#include "winlib/CWindowImpl.h"
#include <prsht.h>
#include <vector>

// Binds property pages and the sheet that holds them to C++ objects, so that their messages run
// through message maps. A page passes its own pointer in the page structure, and a first dialog
// procedure uses it to attach the window before a second one takes over the routing. A sheet
// collects page handles, then runs modal or modeless, leaving its pointer for the creation
// callback to pick up. Windows refer to these objects by raw pointer, so the objects must outlive
// them.
template <class T>
class CPropertyPageImpl : public CWindow, public CMessageMap
{
public:
    PROPSHEETPAGEW m_psp;

    explicit CPropertyPageImpl(LPCWSTR title = nullptr)
    {
        ZeroMemory(&m_psp, sizeof(m_psp));
        m_psp.dwSize = sizeof(m_psp);
        m_psp.dwFlags = PSP_DEFAULT;
        m_psp.hInstance = g_Module.GetResourceInstance();
        m_psp.pszTemplate = MAKEINTRESOURCEW(T::IDD);
        m_psp.pfnDlgProc = StartDialogProc;
        m_psp.lParam = (LPARAM)this;
        if (title)
        {
            m_psp.pszTitle = title;
            m_psp.dwFlags |= PSP_USETITLE;
        }
    }

    // The system copies m_psp here, so later changes to its fields do not reach the page.
    HPROPSHEETPAGE Create() { return ::CreatePropertySheetPageW(&m_psp); }
    HWND GetPropertySheet() const { return ::GetParent(m_hWnd); }
    // Posted rather than sent, so a call from OnSetActive takes effect after the sheet has
    // finished changing pages.
    void SetWizardButtons(DWORD flags) { ::PostMessageW(GetPropertySheet(), PSM_SETWIZBUTTONS, 0, flags); }

    // Notifications of the sheet; the return values follow the property-sheet rules.
    virtual BOOL OnSetActive() { return TRUE; }
    // FALSE lets the page lose activation; TRUE keeps it current, for instance after failed
    // validation.
    virtual BOOL OnKillActive() { return FALSE; }
    virtual int OnWizardNext() { return 0; }
    virtual int OnWizardBack() { return 0; }
    virtual INT_PTR OnWizardFinish() { return FALSE; }
    virtual BOOL OnQueryCancel() { return FALSE; }
    virtual int OnApply() { return PSNRET_NOERROR; }
    virtual void OnReset() {}
    virtual void OnHelp() {}

    BEGIN_MSG_MAP(CPropertyPageImpl)
        MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    END_MSG_MAP()

protected:
    LRESULT OnNotify(UINT, WPARAM, LPARAM lParam, BOOL& bHandled)
    {
        NMHDR* hdr = (NMHDR*)lParam;
        // Control notifications carry the control's handle, not the sheet's; they stay unhandled
        // here, so an equal code cannot be mistaken for a page notice.
        if (!hdr || hdr->hwndFrom != GetPropertySheet())
        {
            bHandled = FALSE;
            return 0;
        }
        switch (hdr->code)
        {
        // The sheet expects 0 to accept activation and -1 to refuse it, so the BOOL is translated.
        case PSN_SETACTIVE: return OnSetActive() ? 0 : -1;
        case PSN_KILLACTIVE: return OnKillActive();
        case PSN_WIZNEXT: return OnWizardNext();
        case PSN_WIZBACK: return OnWizardBack();
        case PSN_WIZFINISH: return OnWizardFinish();
        case PSN_QUERYCANCEL: return OnQueryCancel();
        case PSN_APPLY: return OnApply();
        case PSN_RESET: OnReset(); return 0;
        case PSN_HELP: OnHelp(); return 0;
        }
        bHandled = FALSE;
        return 0;
    }

private:
    static INT_PTR CALLBACK StartDialogProc(HWND h, UINT msg, WPARAM w, LPARAM l)
    {
        if (msg != WM_INITDIALOG || !l)
            return FALSE;
        // The constructor stored a CPropertyPageImpl pointer, so lParam is cast back to that type
        // first; the static_cast then adjusts the address to T.
        T* self = static_cast<T*>((CPropertyPageImpl*)((PROPSHEETPAGEW*)l)->lParam);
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
        BOOL handled = winlib::RouteMessage(self, h, msg, w, l, result);
        if (msg == WM_NCDESTROY)
        {
            ::SetWindowLongPtrW(h, GWLP_USERDATA, 0);
            // The map has already seen this last message; from here on the object no longer refers
            // to a window.
            self->m_hWnd = nullptr;
            return FALSE;
        }
        return handled ? winlib::DialogResult(h, msg, result) : FALSE;
    }
};

namespace winlib
{
// A sheet's object as the subclassing code sees it: its message map and the handle it gets.
class CSheetHost : public CMessageMap
{
public:
    virtual void AttachSheet(HWND hWnd) = 0;
};

// The sheet window is made by the system; this subclasses it once it exists.
void SubclassSheet(HWND hWnd, CSheetHost* host);
int CALLBACK SheetCallback(HWND hWnd, UINT msg, LPARAM lParam);
}

template <class T>
class CPropertySheetImpl : public CWindow, public winlib::CSheetHost, public CMessageFilter
{
public:
    PROPSHEETHEADERW m_psh;
    std::vector<HPROPSHEETPAGE> m_Pages;

    explicit CPropertySheetImpl(LPCWSTR title = nullptr, UINT startPage = 0, HWND parent = nullptr)
    {
        ZeroMemory(&m_psh, sizeof(m_psh));
        m_psh.dwSize = sizeof(m_psh);
        m_psh.dwFlags = PSH_USECALLBACK | PSH_NOAPPLYNOW;
        m_psh.hwndParent = parent;
        m_psh.hInstance = g_Module.GetResourceInstance();
        // Only the pointer is kept, so the title must stay valid until DoModal or Create has used
        // it.
        m_psh.pszCaption = title;
        m_psh.nStartPage = startPage;
        m_psh.pfnCallback = winlib::SheetCallback;
    }

    BOOL AddPage(HPROPSHEETPAGE page)
    {
        if (!page)
            return FALSE;
        m_Pages.push_back(page);
        return TRUE;
    }
    template <class P> BOOL AddPage(CPropertyPageImpl<P>& page) { return AddPage(page.Create()); }

    void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD97; }

    INT_PTR DoModal(HWND parent = ::GetActiveWindow())
    {
        Prepare(parent);
        m_psh.dwFlags &= ~PSH_MODELESS;
        // SheetCallback casts the stored pointer straight back to CSheetHost, so exactly that
        // base's address must be stored; with several bases it can differ from this.
        winlib::SetCreatingObject(static_cast<winlib::CSheetHost*>(this));
        INT_PTR r = ::PropertySheetW(&m_psh);
        // Clears a pointer left behind when the sheet failed before its callback could take it.
        winlib::TakeCreatingObject();
        m_hWnd = nullptr;
        return r;
    }

    HWND Create(HWND parent = nullptr)
    {
        Prepare(parent);
        m_psh.dwFlags |= PSH_MODELESS;
        winlib::SetCreatingObject(static_cast<winlib::CSheetHost*>(this));
        HWND h = (HWND)::PropertySheetW(&m_psh);
        winlib::TakeCreatingObject();
        // A failed call can return -1, which is not null, so IsWindow is needed as well.
        if (h && ::IsWindow(h))
        {
            m_hWnd = h;
            if (CMessageLoop* loop = g_Module.GetMessageLoop())
                loop->AddMessageFilter(this);
        }
        return m_hWnd;
    }

    void AttachSheet(HWND hWnd) override { m_hWnd = hWnd; }

    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (!m_hWnd || !::IsWindow(m_hWnd))
            return FALSE;
        // Lets the sheet handle Tab, Escape and its other dialog keys; TRUE means it has already
        // processed the message.
        return (BOOL)::SendMessageW(m_hWnd, PSM_ISDIALOGMESSAGE, 0, (LPARAM)pMsg);
    }

    void SetWizardButtons(DWORD flags) { ::PostMessageW(m_hWnd, PSM_SETWIZBUTTONS, 0, flags); }
    HWND GetActivePage() const { return (HWND)::SendMessageW(m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0); }
    BOOL SetActivePage(int index) { return (BOOL)::SendMessageW(m_hWnd, PSM_SETCURSEL, index, 0); }

    BEGIN_MSG_MAP(CPropertySheetImpl)
        MESSAGE_HANDLER(WM_NCDESTROY, OnNcDestroy)
    END_MSG_MAP()

protected:
    LRESULT OnNcDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        // The loop was given a raw pointer to this filter, so it is removed while the object still
        // exists.
        if (CMessageLoop* loop = g_Module.GetMessageLoop())
            loop->RemoveMessageFilter(this);
        m_hWnd = nullptr;
        bHandled = FALSE;
        return 0;
    }

private:
    // Runs before each PropertySheetW call because phpage points into m_Pages, and an AddPage in
    // between can move that buffer.
    void Prepare(HWND parent)
    {
        m_psh.hwndParent = parent;
        m_psh.nPages = (UINT)m_Pages.size();
        m_psh.phpage = m_Pages.empty() ? nullptr : m_Pages.data();
    }
};
