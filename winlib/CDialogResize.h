// Dialog resize maps: each entry names a control and whether its width, height, left and top follow the dialog.
//
//   class CMyDlg : public CDialogImpl<CMyDlg>, public CDialogResize<CMyDlg> {
//       BEGIN_DLGRESIZE_MAP(CMyDlg)
//           DLGRESIZE_CONTROL(IDC_LIST, DLSZ_SIZE_X | DLSZ_SIZE_Y)
//           DLGRESIZE_CONTROL(IDOK, DLSZ_MOVE_X | DLSZ_MOVE_Y)
//           BEGIN_DLGRESIZE_GROUP()                 // members share the extra width in proportion
//               DLGRESIZE_CONTROL(IDC_LEFT, DLSZ_SIZE_X)
//               DLGRESIZE_CONTROL(IDC_RIGHT, DLSZ_SIZE_X)
//           END_DLGRESIZE_GROUP()
//       END_DLGRESIZE_MAP()
//       BEGIN_MSG_MAP(CMyDlg) ... CHAIN_MSG_MAP(CDialogResize<CMyDlg>) END_MSG_MAP()
//       LRESULT OnInitDialog(...) { DlgResize_Init(); ... }
//   };
//
// A map may hold sections (END_DLGRESIZE_SECTION between them); DlgResize_SelectSection picks the one that
// is laid out, for windows whose controls differ by mode (a sheet in tab or wizard mode).
// Controls move from where they were at DlgResize_Init, by how far the client area is from its size then.
// In a group the members share what the group's bounding box grows by, along the axes they follow: a sized
// member's edges scale with the box; a moved member keeps its size and moves as far as its far edge scales
// (so the member at the box's far edge moves the whole way and a row of them spreads out).
#pragma once
#include <windows.h>
#include <vector>

#define DLSZ_SIZE_X 0x00000001
#define DLSZ_SIZE_Y 0x00000002
#define DLSZ_MOVE_X 0x00000004
#define DLSZ_MOVE_Y 0x00000008
#define DLSZ_REPAINT 0x00000010

namespace winlib
{
struct CDlgResizeEntry
{
    int Id;
    DWORD Flags;
};

// Marker ids of a map; no control id reaches these.
const int kDlgResizeEnd = -0x7FFF0001;
const int kDlgResizeGroupBegin = -0x7FFF0002;
const int kDlgResizeGroupEnd = -0x7FFF0003;
// The size grip's control id.
const int kDlgResizeGripId = 0x7FF0;

// Where a control goes when the client area changed by dx, dy from its first size.
RECT DlgResizeMove(const RECT& original, DWORD flags, int dx, int dy);
// The same for a member of a group whose bounding box was group at first.
RECT DlgResizeMoveInGroup(const RECT& original, const RECT& group, DWORD flags, int dx, int dy);
}

#define BEGIN_DLGRESIZE_MAP(theClass) \
    static const winlib::CDlgResizeEntry* GetDlgResizeMap() \
    { \
        static const winlib::CDlgResizeEntry theMap[] = {

#define DLGRESIZE_CONTROL(id, flags) {(int)(id), (DWORD)(flags)},
#define BEGIN_DLGRESIZE_GROUP() {winlib::kDlgResizeGroupBegin, 0},
#define END_DLGRESIZE_GROUP() {winlib::kDlgResizeGroupEnd, 0},
#define END_DLGRESIZE_SECTION() {winlib::kDlgResizeEnd, 0},

// The map ends at two end entries in a row.
#define END_DLGRESIZE_MAP() \
            {winlib::kDlgResizeEnd, 0}, {winlib::kDlgResizeEnd, 0} \
        }; \
        return theMap; \
    }

template <class T>
class CDialogResize
{
public:
    // Records the controls' places and the client size; the first call only, so a window that is shown
    // again (sheets run this on WM_SHOWWINDOW) keeps the first size as its minimum and the first layout.
    // grip: a size grip in the bottom-right corner (top-level windows only); useMinTrackSize: the current window size is the smallest
    // the user can drag it to; forceStyle: styles added to the window.
    void DlgResize_Init(bool grip = true, bool useMinTrackSize = true, DWORD forceStyle = WS_CLIPCHILDREN)
    {
        HWND h = static_cast<T*>(this)->m_hWnd;
        if (m_ResizeInitialized || !::IsWindow(h))
            return;
        m_ResizeInitialized = true;
        if (forceStyle)
            ::SetWindowLongPtrW(h, GWL_STYLE, ::GetWindowLongPtrW(h, GWL_STYLE) | (LONG_PTR)forceStyle);
        RECT window, client;
        ::GetWindowRect(h, &window);
        ::GetClientRect(h, &client);
        m_MinTrack.x = window.right - window.left;
        m_MinTrack.y = window.bottom - window.top;
        m_UseMinTrack = useMinTrackSize;
        m_FirstClient.cx = client.right;
        m_FirstClient.cy = client.bottom;
        // A grip belongs in the corner of a window the user can size; a child would only be sized inside its parent.
        if (grip && !(::GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD))
            CreateGrip(h, client);
        CollectItems(h);
    }

    // Lays the controls out for a client area of cx by cy.
    void DlgResize_UpdateLayout(int cx, int cy)
    {
        HWND h = static_cast<T*>(this)->m_hWnd;
        if (!m_ResizeInitialized || !::IsWindow(h))
            return;
        int dx = cx - m_FirstClient.cx, dy = cy - m_FirstClient.cy;
        HDWP defer = ::BeginDeferWindowPos((int)m_Items.size());
        std::vector<HWND> repaint;
        for (const Item& item : m_Items)
        {
            HWND control = ::GetDlgItem(h, item.Id);
            if (!control)
                continue;
            RECT rc = item.Group >= 0 ? winlib::DlgResizeMoveInGroup(item.Original, m_Groups[item.Group], item.Flags, dx, dy)
                                      : winlib::DlgResizeMove(item.Original, item.Flags, dx, dy);
            UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
            if (!(item.Flags & (DLSZ_SIZE_X | DLSZ_SIZE_Y)))
                flags |= SWP_NOSIZE;
            if (!(item.Flags & (DLSZ_MOVE_X | DLSZ_MOVE_Y)) && item.Group < 0)
                flags |= SWP_NOMOVE;
            if (defer)
                defer = ::DeferWindowPos(defer, control, nullptr, rc.left, rc.top, rc.right - rc.left,
                                         rc.bottom - rc.top, flags);
            else
                ::SetWindowPos(control, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, flags);
            if (item.Flags & DLSZ_REPAINT)
                repaint.push_back(control);
        }
        if (defer)
            ::EndDeferWindowPos(defer);
        for (HWND control : repaint)
            ::InvalidateRect(control, nullptr, TRUE);
        if (m_Grip)
            ::ShowWindow(m_Grip, ::IsZoomed(h) ? SW_HIDE : SW_SHOWNA);
    }

    // Section n of the map (0 = the first) is the one laid out; takes effect at DlgResize_Init.
    void DlgResize_SelectSection(int section) { m_Section = section; }
    bool DlgResize_IsInitialized() const { return m_ResizeInitialized; }
    POINT DlgResize_MinTrackSize() const { return m_MinTrack; }
    HWND DlgResize_Grip() const { return m_Grip; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0)
    {
        (void)hWnd;
        if (dwMsgMapID != 0)
            return FALSE;
        if (uMsg == WM_SIZE)
        {
            // Minimised windows keep their layout; the next restore lays out for the real size.
            if (wParam != SIZE_MINIMIZED)
                DlgResize_UpdateLayout(LOWORD(lParam), HIWORD(lParam));
            return FALSE;
        }
        if (uMsg == WM_GETMINMAXINFO && m_ResizeInitialized && m_UseMinTrack && lParam)
        {
            MINMAXINFO* info = (MINMAXINFO*)lParam;
            info->ptMinTrackSize = m_MinTrack;
            lResult = 0;
            return TRUE;
        }
        return FALSE;
    }

private:
    struct Item
    {
        int Id;
        DWORD Flags;
        RECT Original;
        int Group;
    };

    void CreateGrip(HWND h, const RECT& client)
    {
        int cx = ::GetSystemMetrics(SM_CXVSCROLL), cy = ::GetSystemMetrics(SM_CYHSCROLL);
        m_Grip = ::CreateWindowExW(0, L"SCROLLBAR", L"",
                                   WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SBS_SIZEGRIP | SBS_SIZEBOXBOTTOMRIGHTALIGN,
                                   client.right - cx, client.bottom - cy, cx, cy, h,
                                   (HMENU)(INT_PTR)winlib::kDlgResizeGripId, nullptr, nullptr);
        if (m_Grip)
            ::SetWindowPos(m_Grip, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }

    void CollectItems(HWND h)
    {
        const winlib::CDlgResizeEntry* map = T::GetDlgResizeMap();
        // Skip to the selected section: each section ends at one end entry, the map at two.
        int section = 0, i = 0;
        while (section < m_Section)
        {
            if (map[i].Id == winlib::kDlgResizeEnd)
            {
                if (map[i + 1].Id == winlib::kDlgResizeEnd)
                    return;  // no such section: nothing follows the window
                ++section;
            }
            ++i;
        }
        int group = -1;
        for (; map[i].Id != winlib::kDlgResizeEnd; ++i)
        {
            if (map[i].Id == winlib::kDlgResizeGroupBegin)
            {
                m_Groups.push_back(RECT{0, 0, 0, 0});
                group = (int)m_Groups.size() - 1;
                m_GroupEmpty.push_back(true);
                continue;
            }
            if (map[i].Id == winlib::kDlgResizeGroupEnd)
            {
                group = -1;
                continue;
            }
            HWND control = ::GetDlgItem(h, map[i].Id);
            if (!control)
                continue;  // an id a map lists for a mode whose control this window lacks
            RECT rc;
            ::GetWindowRect(control, &rc);
            ::MapWindowPoints(nullptr, h, (POINT*)&rc, 2);
            m_Items.push_back(Item{map[i].Id, map[i].Flags, rc, group});
            if (group >= 0)
            {
                if (m_GroupEmpty[group])
                    m_Groups[group] = rc;
                else
                    ::UnionRect(&m_Groups[group], &m_Groups[group], &rc);
                m_GroupEmpty[group] = false;
            }
        }
        if (m_Grip)
        {
            RECT rc;
            ::GetWindowRect(m_Grip, &rc);
            ::MapWindowPoints(nullptr, h, (POINT*)&rc, 2);
            m_Items.push_back(Item{winlib::kDlgResizeGripId, DLSZ_MOVE_X | DLSZ_MOVE_Y | DLSZ_REPAINT, rc, -1});
        }
    }

    std::vector<Item> m_Items;
    std::vector<RECT> m_Groups;
    std::vector<bool> m_GroupEmpty;
    SIZE m_FirstClient = {0, 0};
    POINT m_MinTrack = {0, 0};
    HWND m_Grip = nullptr;
    int m_Section = 0;
    bool m_UseMinTrack = false;
    bool m_ResizeInitialized = false;
};
