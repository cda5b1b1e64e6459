// Device contexts that give themselves back: painting, client and window DCs, an off-screen DC that copies its
// picture to the target when it goes (flicker-free painting), and an object selection undone at scope end.
#pragma once
#include <windows.h>

class CPaintDC
{
public:
    HDC m_hDC;
    PAINTSTRUCT m_ps;
    explicit CPaintDC(HWND hWnd) : m_hWnd(hWnd) { m_hDC = ::BeginPaint(hWnd, &m_ps); }
    ~CPaintDC() { ::EndPaint(m_hWnd, &m_ps); }
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    operator HDC() const { return m_hDC; }

private:
    HWND m_hWnd;
};

// A DC of a window's client area (CClientDC) or of the whole window (CWindowDC), released at scope end.
template <HDC(WINAPI* GetDCOf)(HWND)>
class CReleasedDC
{
public:
    HDC m_hDC;
    explicit CReleasedDC(HWND hWnd) : m_hWnd(hWnd) { m_hDC = GetDCOf(hWnd); }
    ~CReleasedDC()
    {
        if (m_hDC)
            ::ReleaseDC(m_hWnd, m_hDC);
    }
    CReleasedDC(const CReleasedDC&) = delete;
    CReleasedDC& operator=(const CReleasedDC&) = delete;
    operator HDC() const { return m_hDC; }

private:
    HWND m_hWnd;
};
typedef CReleasedDC<::GetDC> CClientDC;
typedef CReleasedDC<::GetWindowDC> CWindowDC;

// Draws into a bitmap of the rectangle's size, in the target's coordinates; the picture reaches the target when
// the object goes. Falls back to drawing on the target itself when no bitmap can be made.
class CMemoryDC
{
public:
    HDC m_hDC;
    CMemoryDC(HDC target, const RECT& rc) : m_hTarget(target), m_rc(rc)
    {
        int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
        m_hDC = ::CreateCompatibleDC(target);
        m_hBitmap = m_hDC && cx > 0 && cy > 0 ? ::CreateCompatibleBitmap(target, cx, cy) : nullptr;
        if (!m_hBitmap)
        {
            if (m_hDC)
                ::DeleteDC(m_hDC);
            m_hDC = target;
            return;
        }
        m_hOldBitmap = (HBITMAP)::SelectObject(m_hDC, m_hBitmap);
        ::SetViewportOrgEx(m_hDC, -rc.left, -rc.top, nullptr);
    }
    ~CMemoryDC()
    {
        if (m_hDC == m_hTarget)
            return;
        ::BitBlt(m_hTarget, m_rc.left, m_rc.top, m_rc.right - m_rc.left, m_rc.bottom - m_rc.top, m_hDC, m_rc.left,
                 m_rc.top, SRCCOPY);
        ::SelectObject(m_hDC, m_hOldBitmap);
        ::DeleteObject(m_hBitmap);
        ::DeleteDC(m_hDC);
    }
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;
    operator HDC() const { return m_hDC; }
    bool IsBuffered() const { return m_hDC != m_hTarget; }

private:
    HDC m_hTarget;
    RECT m_rc;
    HBITMAP m_hBitmap = nullptr, m_hOldBitmap = nullptr;
};

// Selects a font, brush, pen or bitmap into a DC and selects the previous one back at scope end.
class CSelectObject
{
public:
    CSelectObject(HDC hdc, HGDIOBJ obj) : m_hDC(hdc), m_hOld(obj ? ::SelectObject(hdc, obj) : nullptr) {}
    ~CSelectObject()
    {
        if (m_hOld)
            ::SelectObject(m_hDC, m_hOld);
    }
    CSelectObject(const CSelectObject&) = delete;
    CSelectObject& operator=(const CSelectObject&) = delete;

private:
    HDC m_hDC;
    HGDIOBJ m_hOld;
};
