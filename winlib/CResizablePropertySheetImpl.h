// Resizable property sheets and pages: resize maps for tab and wizard mode, page placement, the layout notice.
//
//   class CMyPage : public CResizablePropertyPageImpl<CMyPage> {
//       enum { IDD = ... };
//       BEGIN_DLGRESIZE_MAP(CMyPage) DLGRESIZE_CONTROL(IDC_TREE, DLSZ_SIZE_X | DLSZ_SIZE_Y) END_DLGRESIZE_MAP()
//       BEGIN_MSG_MAP(CMyPage) ... CHAIN_MSG_MAP(CResizablePropertyPageImpl<CMyPage>) END_MSG_MAP()
//   };
//   class CMyWizard : public CWizardPropertySheetImpl<CMyWizard> {
//       enum { SheetLayoutMessage = WM_SHEET_LAYOUT };   // posted to the sheet after every resize
//       CMyWizard() : CWizardPropertySheetImpl<CMyWizard>(nullptr, 0, nullptr, false, true) { SetHeader(...); AddPage(m_Page); }
//       void OnSheetInitialized();                    // the sheet window exists and is subclassed
//       bool QueryCloseSheet();                       // asked on Escape, Cancel and close; false keeps the sheet
//       BEGIN_MSG_MAP(CMyWizard) ... CHAIN_MSG_MAP(CWizardPropertySheetImpl<CMyWizard>) END_MSG_MAP()
//   };
// CResizablePropertySheetImpl<T> is the same sheet with the tab-mode and inner-margin placement of a plain
// resizable sheet; it posts no layout notice and registers itself as a message filter once initialised.
#pragma once
#include "winlib/CDialogResize.h"
#include "winlib/CPropertySheetImpl.h"
#include "winlib/WindowPlacement.h"

namespace winlib
{
// Ids of the system property-sheet dialog's own controls.
const int kSheetTabControl = 0x3020;
const int kSheetApplyButton = 0x3021;
const int kSheetBackButton = 0x3023;
const int kSheetNextButton = 0x3024;
const int kSheetFinishButton = 0x3025;
const int kSheetButtonLine = 0x3026;
const int kSheetHeaderLine = 0x3027;
const int kSheetHelpButton = 9;

// Window property that a page constructed as exterior carries from its initialisation until WM_DESTROY.
extern const wchar_t kExteriorPageProp[];

// What the pre-create edit gives the sheet's dialog: resizable, with minimise and maximise boxes.
const DWORD kResizableSheetStyle = WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                   WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// Edits the sheet's dialog template in place (DLGTEMPLATE or DLGTEMPLATEEX): no modal frame, the styles above.
void MakeSheetTemplateResizable(void* dialogTemplate);

enum SheetKind
{
    kWizardSheet,     // pages right of the wizard's left bar
    kResizableSheet,  // pages with an inner margin all round
};

struct PagePlacementInput
{
    SheetKind Kind;
    bool WizardMode;
    bool Exterior;
    int LeftBarWidth;
    RECT Client;      // the sheet's client rectangle
    RECT HeaderLine;  // these three in the sheet's client coordinates
    RECT ButtonLine;
    RECT Tab;
    RECT TabItem;     // the page's tab item, in the tab control's client coordinates
};

// Where a page goes inside its sheet.
RECT ComputePagePlacement(const PagePlacementInput& in);
// Reads the sheet's separator lines or tab control and moves the page there; nothing for a null page.
void PlaceSheetPage(HWND sheet, HWND page, SheetKind kind, bool wizardMode, int leftBarWidth);

// The sheet attached during the initialised callback, handed to the code that runs right after it.
void SetInitializingSheet(void* sheet);
void* TakeInitializingSheet();
}

template <class T>
class CResizablePropertyPageImpl : public CPropertyPageImpl<T>, public CDialogResize<T>
{
public:
    BOOL Composited;

    // title: text or resource id, may be none; exterior: the page covers the sheet's full width (no header).
    explicit CResizablePropertyPageImpl(LPCWSTR title = nullptr, bool exterior = false, BOOL composited = FALSE)
        : CPropertyPageImpl<T>(title), Composited(composited)
    {
        if (exterior)
            this->m_psp.dwFlags |= PSP_HIDEHEADER;
    }

    // Pages without a map of their own keep their controls where they are.
    BEGIN_DLGRESIZE_MAP(CResizablePropertyPageImpl)
    END_DLGRESIZE_MAP()

    BEGIN_MSG_MAP(CResizablePropertyPageImpl)
        MESSAGE_HANDLER(WM_INITDIALOG, OnResizablePageInit)
        MESSAGE_HANDLER(WM_DESTROY, OnResizablePageDestroy)
        MESSAGE_HANDLER(WM_NOTIFY, OnRelaySetActive)
        CHAIN_MSG_MAP(CPropertyPageImpl<T>)
        CHAIN_MSG_MAP(CDialogResize<T>)
    END_MSG_MAP()

protected:
    LRESULT OnResizablePageInit(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        HWND h = this->m_hWnd;
        if (this->m_psp.dwFlags & PSP_HIDEHEADER)
            ::SetPropW(h, winlib::kExteriorPageProp, (HANDLE)1);
        if (Composited)
            ::SetWindowLongPtrW(h, GWL_EXSTYLE, ::GetWindowLongPtrW(h, GWL_EXSTYLE) | WS_EX_COMPOSITED);
        this->DlgResize_Init(false, false, WS_CLIPCHILDREN);
        bHandled = FALSE;
        return 0;
    }

    LRESULT OnResizablePageDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        ::RemovePropW(this->m_hWnd, winlib::kExteriorPageProp);
        bHandled = FALSE;
        return 0;
    }

    // The sheet places a page before the page's own handler decides whether it becomes current.
    LRESULT OnRelaySetActive(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
    {
        bHandled = FALSE;
        NMHDR* header = (NMHDR*)lParam;
        HWND sheet = this->GetPropertySheet();
        if (header && header->code == (UINT)PSN_SETACTIVE && header->hwndFrom == sheet)
        {
            // The same notice with the page in its lParam field; the system's own structure is left alone.
            PSHNOTIFY relay;
            relay.hdr = *header;
            relay.lParam = (LPARAM)this->m_hWnd;
            ::SendMessageW(sheet, WM_NOTIFY, wParam, (LPARAM)&relay);
        }
        return 0;
    }
};

// What the wizard sheet and the resizable sheet share; Kind selects the placement rules.
template <class T, winlib::SheetKind Kind>
class CResizableSheetImplBase : public CPropertySheetImpl<T>, public CDialogResize<T>
{
public:
    BYTE Composited;
    BYTE WizardMode;
    // The wizards' left bar takes this many pixels left of the pages.
    enum { LeftBarWidth = 145 };

    CResizableSheetImplBase(LPCWSTR title, UINT startPage, HWND parent, bool composited, bool wizard)
        : CPropertySheetImpl<T>(title, startPage, parent), Composited(composited ? 1 : 0), WizardMode(0)
    {
        this->m_psh.dwFlags = PSH_USECALLBACK;
        this->m_psh.pfnCallback = SheetCallback;
        if (wizard)
            SetWizardMode();
    }

    void SetWizardMode()
    {
        this->DlgResize_SelectSection(1);
        WizardMode = 1;
        this->m_psh.dwFlags |= PSH_WIZARD;
    }

    void SetHeader(UINT bitmapId)
    {
        this->DlgResize_SelectSection(1);
        WizardMode = 1;
        this->m_psh.dwFlags &= ~PSH_WIZARD;
        this->m_psh.dwFlags |= PSH_WIZARD97 | PSH_HEADER;
        this->m_psh.pszbmHeader = MAKEINTRESOURCEW(bitmapId);
    }

    // Modeless: registered once as a filter of the thread's loop, so the sheet gets its keys.
    HWND Create(HWND parent = nullptr)
    {
        HWND h = CPropertySheetImpl<T>::Create(parent);
        if (CMessageLoop* loop = g_Module.GetMessageLoop())
            if (h)
            {
                while (loop->RemoveMessageFilter(this))
                {
                }
                loop->AddMessageFilter(this);
            }
        return h;
    }

    void PlacePage(HWND page)
    {
        winlib::PlaceSheetPage(this->m_hWnd, page, Kind, WizardMode != 0, T::LeftBarWidth);
    }

    // Moves the sheet to rc (screen coordinates) inside a visible work area.
    void SetSheetPlacement(const RECT& rc) { winlib::PlaceWindowInWorkArea(this->m_hWnd, rc); }
    // The sheet's restored rectangle, clamped to a work area: what to store for the next run.
    bool GetSheetPlacement(RECT& rc) const { return winlib::GetNormalWindowRect(this->m_hWnd, rc); }

    // Hooks for the deriving sheet.
    void OnSheetInitialized() {}
    bool QueryCloseSheet() { return true; }

    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        HWND h = this->m_hWnd;
        if (!h || !::IsWindow(h))
            return FALSE;
        BOOL consumed = (BOOL)::SendMessageW(h, PSM_ISDIALOGMESSAGE, 0, (LPARAM)pMsg);
        // A modeless sheet that was closed by its keys has no page left: the program's loop ends.
        if (consumed && (!::IsWindow(h) || !::SendMessageW(h, PSM_GETCURRENTPAGEHWND, 0, 0)))
            ::PostQuitMessage(0);
        return consumed;
    }

    // The sheet's own resize map: tab mode, then wizard mode. Buttons a sheet lacks are skipped.
    BEGIN_DLGRESIZE_MAP(CResizableSheetImplBase)
        DLGRESIZE_CONTROL(IDOK, DLSZ_MOVE_X | DLSZ_MOVE_Y)
        DLGRESIZE_CONTROL(winlib::kSheetApplyButton, DLSZ_MOVE_X | DLSZ_MOVE_Y)
        DLGRESIZE_CONTROL(IDCANCEL, DLSZ_MOVE_X | DLSZ_MOVE_Y)
        DLGRESIZE_CONTROL(winlib::kSheetHelpButton, DLSZ_MOVE_X | DLSZ_MOVE_Y)
        DLGRESIZE_CONTROL(winlib::kSheetTabControl, DLSZ_SIZE_X | DLSZ_SIZE_Y)
        END_DLGRESIZE_SECTION()
        DLGRESIZE_CONTROL(winlib::kSheetBackButton, DLSZ_MOVE_X | DLSZ_MOVE_Y)
        DLGRESIZE_CONTROL(winlib::kSheetNextButton, DLSZ_MOVE_X | DLSZ_MOVE_Y)
        DLGRESIZE_CONTROL(winlib::kSheetFinishButton, DLSZ_MOVE_X | DLSZ_MOVE_Y)
        DLGRESIZE_CONTROL(IDCANCEL, DLSZ_MOVE_X | DLSZ_MOVE_Y)
        DLGRESIZE_CONTROL(winlib::kSheetHelpButton, DLSZ_MOVE_X | DLSZ_MOVE_Y)
        DLGRESIZE_CONTROL(winlib::kSheetHeaderLine, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(winlib::kSheetButtonLine, DLSZ_MOVE_Y | DLSZ_SIZE_X)
    END_DLGRESIZE_MAP()

    BEGIN_MSG_MAP(CResizableSheetImplBase)
        MESSAGE_HANDLER(WM_SHOWWINDOW, OnShowWindow)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_GETMINMAXINFO, OnGetMinMaxInfo)
        MESSAGE_HANDLER(WM_NOTIFY, OnPageSetActive)
        MESSAGE_HANDLER(WM_CLOSE, OnCloseRequest)
        MESSAGE_HANDLER(WM_SYSCOMMAND, OnSysCommand)
        COMMAND_ID_HANDLER(IDCANCEL, OnCancelRequest)
        MESSAGE_HANDLER(WM_NCDESTROY, OnSheetNcDestroy)
        CHAIN_MSG_MAP(CPropertySheetImpl<T>)
    END_MSG_MAP()

    void AttachSheet(HWND hWnd) override
    {
        CPropertySheetImpl<T>::AttachSheet(hWnd);
        winlib::SetInitializingSheet(this);
    }

protected:
    static int CALLBACK SheetCallback(HWND hWnd, UINT msg, LPARAM lParam)
    {
        if (msg == PSCB_PRECREATE)
        {
            winlib::MakeSheetTemplateResizable((void*)lParam);
            return 0;
        }
        if (msg == PSCB_INITIALIZED)
        {
            winlib::SetInitializingSheet(nullptr);
            winlib::SheetCallback(hWnd, msg, lParam);
            if (CResizableSheetImplBase* self = (CResizableSheetImplBase*)winlib::TakeInitializingSheet())
            {
                // The system holds the pages from here on.
                self->m_Pages.clear();
                // The sheet's own layout is recorded now, before the program can size it from stored settings.
                self->DlgResize_Init(true, true, WS_CLIPCHILDREN);
                static_cast<T*>(self)->OnSheetInitialized();
            }
        }
        return 0;
    }

    LRESULT OnShowWindow(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
    {
        bHandled = FALSE;
        if (!wParam)
            return 0;
        this->DlgResize_Init(true, true, WS_CLIPCHILDREN);
        if (Composited)
            ::SetWindowLongPtrW(this->m_hWnd, GWL_EXSTYLE,
                                ::GetWindowLongPtrW(this->m_hWnd, GWL_EXSTYLE) | WS_EX_COMPOSITED);
        // A sheet shown at its first size gets no WM_SIZE: its extra windows are placed once on the first show.
        if (!m_Shown)
        {
            m_Shown = true;
            PostLayoutNotice();
        }
        return 0;
    }

    LRESULT OnSize(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
    {
        bHandled = FALSE;
        if (wParam == SIZE_MINIMIZED || !this->DlgResize_IsInitialized())
            return 0;
        this->DlgResize_UpdateLayout(LOWORD(lParam), HIWORD(lParam));
        PlacePage(this->GetActivePage());
        PostLayoutNotice();
        return 0;
    }

    // The wizard's notice: one per resize, several size changes before the queue is read give one layout.
    void PostLayoutNotice()
    {
        if constexpr (Kind == winlib::kWizardSheet)
        {
            MSG pending;
            HWND h = this->m_hWnd;
            if (!::PeekMessageW(&pending, h, T::SheetLayoutMessage, T::SheetLayoutMessage, PM_NOREMOVE | PM_NOYIELD))
                ::PostMessageW(h, T::SheetLayoutMessage, 0, 0);
        }
    }

    LRESULT OnGetMinMaxInfo(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
    {
        LRESULT result = 0;
        bHandled = CDialogResize<T>::ProcessWindowMessage(this->m_hWnd, msg, wParam, lParam, result, 0);
        return result;
    }

    // The relay of a page's becoming current (lParam field = the page): place it first.
    LRESULT OnPageSetActive(UINT, WPARAM, LPARAM lParam, BOOL& bHandled)
    {
        bHandled = FALSE;
        PSHNOTIFY* notice = (PSHNOTIFY*)lParam;
        if (!notice || notice->hdr.code != (UINT)PSN_SETACTIVE)
            return 0;
        HWND page = (HWND)notice->lParam;
        if (page && ::IsWindow(page) && ::GetParent(page) == this->m_hWnd)
            PlacePage(page);
        return 0;
    }

    // Close and Escape are asked through the sheet's question first; the system would cancel at once.
    LRESULT OnCloseRequest(UINT, WPARAM, LPARAM, BOOL&)
    {
        RequestClose();
        return 0;
    }

    LRESULT OnSysCommand(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
    {
        if ((wParam & 0xFFF0) != SC_CLOSE)
        {
            bHandled = FALSE;
            return 0;
        }
        RequestClose();
        return 0;
    }

    LRESULT OnCancelRequest(WORD, WORD, HWND, BOOL& bHandled)
    {
        if (m_CloseConfirmed || static_cast<T*>(this)->QueryCloseSheet())
            bHandled = FALSE;  // the system cancels the sheet (its pages may still refuse)
        m_CloseConfirmed = false;
        return 0;
    }

    LRESULT OnSheetNcDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        // A stale filter in the loop would be called with a dead object on the next message.
        if (CMessageLoop* loop = g_Module.GetMessageLoop())
            while (loop->RemoveMessageFilter(this))
            {
            }
        bHandled = FALSE;
        return 0;
    }

private:
    void RequestClose()
    {
        if (!static_cast<T*>(this)->QueryCloseSheet())
            return;
        m_CloseConfirmed = true;
        HWND h = this->m_hWnd;
        ::SendMessageW(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)::GetDlgItem(h, IDCANCEL));
    }

    bool m_CloseConfirmed = false;
    bool m_Shown = false;
};

template <class T>
class CWizardPropertySheetImpl : public CResizableSheetImplBase<T, winlib::kWizardSheet>
{
public:
    // T names SheetLayoutMessage: the program's message posted to the sheet after each resize.
    explicit CWizardPropertySheetImpl(LPCWSTR title = nullptr, UINT startPage = 0, HWND parent = nullptr,
                                      bool composited = false, bool wizard = false)
        : CResizableSheetImplBase<T, winlib::kWizardSheet>(title, startPage, parent, composited, wizard)
    {
    }
};

template <class T>
class CResizablePropertySheetImpl : public CResizableSheetImplBase<T, winlib::kResizableSheet>
{
public:
    explicit CResizablePropertySheetImpl(LPCWSTR title = nullptr, UINT startPage = 0, HWND parent = nullptr,
                                         bool composited = false, bool wizard = false)
        : CResizableSheetImplBase<T, winlib::kResizableSheet>(title, startPage, parent, composited, wizard)
    {
    }

    // Registers the sheet as a filter of the thread's loop (modal or modeless); it leaves the loop when
    // its window is destroyed.
    void OnSheetInitialized()
    {
        if (CMessageLoop* loop = g_Module.GetMessageLoop())
        {
            while (loop->RemoveMessageFilter(this))
            {
            }
            loop->AddMessageFilter(this);
        }
    }
};
