// The signature page's two hex panes, one above the other: a stamp's pattern bytes and its mask bytes.
#include "ui/controls/CSignatureDataViewCtrl.h"
#include "engine/base/CLanguages.h"
#include "engine/base/StringIds.h"

// Puts a two-pane hex view where a placeholder frame sits on a page. AttachToFrame creates the
// view over the frame's rectangle, and the creation message it triggers builds a splitter, two
// titled panes and a hex editor inside each. Later sizes run from the frame through UpdatePosition
// to the view, then through WM_SIZE to the splitter. SetData hands the caller's buffers to the
// editors.
CSignatureDataViewCtrl::CSignatureDataViewCtrl()
{
}

CSignatureDataViewCtrl::~CSignatureDataViewCtrl()
{
    // A destructor's body runs before its members are destroyed, so the child windows go while the
    // splitter, panes and editors still exist.
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
}

BOOL CSignatureDataViewCtrl::AttachToFrame(HWND frame)
{
    // A view that already has a window refuses a second frame.
    if (!frame || !::IsWindow(frame) || m_hWnd)
        return FALSE;
    m_Frame = frame;
    RECT rc;
    ::GetWindowRect(frame, &rc);
    // The rectangle is mapped as two points from screen to page client coordinates, which a child
    // window needs: with the page's client origin at (100, 200), a frame corner at (110, 230)
    // becomes (10, 30).
    HWND page = ::GetParent(frame);
    ::MapWindowPoints(nullptr, page, (POINT*)&rc, 2);
    if (!Create(page, rc, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0,
                (UINT_PTR)::GetDlgCtrlID(frame)))
        return FALSE;
    // The view stands in for the frame, in its place in the tab order.
    ::ShowWindow(frame, SW_HIDE);
    ::SetWindowPos(m_hWnd, frame, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return TRUE;
}

void CSignatureDataViewCtrl::UpdatePosition()
{
    if (!m_hWnd || !m_Frame || !::IsWindow(m_Frame))
        return;
    RECT rc;
    ::GetWindowRect(m_Frame, &rc);
    ::MapWindowPoints(nullptr, GetParent(), (POINT*)&rc, 2);
    SetWindowPos(nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSignatureDataViewCtrl::MakePane(CPaneContainer& pane, CHexEditorCtrl& editor, UINT title)
{
    // Parents come first: the pane needs the splitter's window and the editor needs the pane's, so
    // OnCreate creates the splitter before calling this.
    pane.Create(m_Splitter, GetLangString(title));
    pane.SetPaneContainerExtendedStyle(PANECNT_NOCLOSEBUTTON);
    pane.SetFont((HFONT)::SendMessageW(GetParent(), WM_GETFONT, 0, 0), FALSE);
    RECT none = {0, 0, 0, 0};
    editor.Create(pane, none, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP,
                  WS_EX_CLIENTEDGE);
    editor.SetNonPrintableChar(L' ');
    pane.SetClient(editor);
}

LRESULT CSignatureDataViewCtrl::OnCreate(UINT, WPARAM, LPARAM, BOOL&)
{
    RECT rc;
    GetClientRect(&rc);
    m_Splitter.Create(m_hWnd, rc);
    MakePane(m_DataPane, m_Data, IDS_SIGNATURE_DATA);
    MakePane(m_MaskPane, m_Mask, IDS_SIGNATURE_MASK);
    m_Splitter.SetSplitterPanes(m_DataPane, m_MaskPane);
    m_Splitter.SetSplitterExtendedStyle(SPLIT_PROPORTIONAL);
    m_Splitter.SetSplitterPos(-1);
    return 0;
}

LRESULT CSignatureDataViewCtrl::OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    if (m_Splitter.m_hWnd)
        m_Splitter.SetWindowPos(nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam), SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

void CSignatureDataViewCtrl::SetData(uint8_t* pattern, uint8_t* mask, uint32_t size)
{
    // Each buffer is judged alone: with a size of 512, a null mask gives its editor 0 bytes while
    // the pattern still gets 512.
    m_Data.SetData(pattern, pattern ? size : 0);
    m_Mask.SetData(mask, mask ? size : 0);
}
