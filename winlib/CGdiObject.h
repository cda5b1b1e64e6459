// GDI object wrappers: fonts, brushes, pens and bitmaps that delete their object when they own it (CFont...)
// or only hold a handle someone else owns (CFontHandle...).
#pragma once
#include <windows.h>

namespace winlib
{
// The description of a top-down 32-bit picture (blue, green, red, alpha per pixel).
inline BITMAPINFO Dib32Info(int cx, int cy)
{
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = cx;
    bi.bmiHeader.biHeight = -cy;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    return bi;
}
}

template <class H, bool Managed>
class CGdiObjectT
{
public:
    H m_hObject = nullptr;

    CGdiObjectT(H h = nullptr) : m_hObject(h) {}
    ~CGdiObjectT()
    {
        if (Managed)
            DeleteObject();
    }
    CGdiObjectT(const CGdiObjectT&) = delete;
    CGdiObjectT& operator=(const CGdiObjectT&) = delete;

    operator H() const { return m_hObject; }
    bool IsNull() const { return m_hObject == nullptr; }
    // An owning wrapper deletes what it held before.
    void Attach(H h)
    {
        if (Managed && m_hObject && m_hObject != h)
            ::DeleteObject(m_hObject);
        m_hObject = h;
    }
    H Detach()
    {
        H h = m_hObject;
        m_hObject = nullptr;
        return h;
    }
    BOOL DeleteObject()
    {
        BOOL ok = m_hObject ? ::DeleteObject(m_hObject) : FALSE;
        m_hObject = nullptr;
        return ok;
    }

protected:
    H Take(H h)
    {
        Attach(h);
        return h;
    }
};

template <bool Managed>
class CFontT : public CGdiObjectT<HFONT, Managed>
{
public:
    CFontT(HFONT h = nullptr) : CGdiObjectT<HFONT, Managed>(h) {}
    HFONT CreateFontIndirect(const LOGFONTW* lf) { return this->Take(::CreateFontIndirectW(lf)); }
    // A font of pointTenths tenths of a point for the device (the screen when none).
    HFONT CreatePointFont(int pointTenths, LPCWSTR face, HDC hdc = nullptr, bool bold = false, bool italic = false)
    {
        LOGFONTW lf = {};
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = italic ? 1 : 0;
        if (face)
            lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
        lf.lfHeight = PointsToHeight(pointTenths, hdc);
        return CreateFontIndirect(&lf);
    }
    BOOL GetLogFont(LOGFONTW* lf) const
    {
        return this->m_hObject && ::GetObjectW(this->m_hObject, sizeof(LOGFONTW), lf) == sizeof(LOGFONTW);
    }
    // The logical height (negative: character height) of a size in tenths of a point.
    static LONG PointsToHeight(int pointTenths, HDC hdc = nullptr)
    {
        HDC dc = hdc ? hdc : ::GetDC(nullptr);
        LONG height = -::MulDiv(pointTenths, ::GetDeviceCaps(dc, LOGPIXELSY), 720);
        if (!hdc)
            ::ReleaseDC(nullptr, dc);
        return height;
    }
};
typedef CFontT<true> CFont;
typedef CFontT<false> CFontHandle;

template <bool Managed>
class CBrushT : public CGdiObjectT<HBRUSH, Managed>
{
public:
    CBrushT(HBRUSH h = nullptr) : CGdiObjectT<HBRUSH, Managed>(h) {}
    HBRUSH CreateSolidBrush(COLORREF color) { return this->Take(::CreateSolidBrush(color)); }
    HBRUSH CreatePatternBrush(HBITMAP bitmap) { return this->Take(::CreatePatternBrush(bitmap)); }
};
typedef CBrushT<true> CBrush;
typedef CBrushT<false> CBrushHandle;

template <bool Managed>
class CPenT : public CGdiObjectT<HPEN, Managed>
{
public:
    CPenT(HPEN h = nullptr) : CGdiObjectT<HPEN, Managed>(h) {}
    HPEN CreatePen(int style, int width, COLORREF color) { return this->Take(::CreatePen(style, width, color)); }
};
typedef CPenT<true> CPen;
typedef CPenT<false> CPenHandle;

template <bool Managed>
class CBitmapT : public CGdiObjectT<HBITMAP, Managed>
{
public:
    CBitmapT(HBITMAP h = nullptr) : CGdiObjectT<HBITMAP, Managed>(h) {}
    HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) { return this->Take(::CreateCompatibleBitmap(hdc, cx, cy)); }
    HBITMAP LoadBitmap(HINSTANCE inst, UINT id)
    {
        return this->Take((HBITMAP)::LoadImageW(inst, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    }
    // A top-down 32-bit DIB section; bits receives its pixels (blue, green, red, alpha).
    HBITMAP CreateDib32(int cx, int cy, void** bits = nullptr)
    {
        BITMAPINFO bi = winlib::Dib32Info(cx, cy);
        void* p = nullptr;
        HBITMAP h = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        if (bits)
            *bits = h ? p : nullptr;
        return this->Take(h);
    }
    BOOL GetSize(SIZE& size) const
    {
        BITMAP bm = {};
        if (!this->m_hObject || !::GetObjectW(this->m_hObject, sizeof(bm), &bm))
            return FALSE;
        size.cx = bm.bmWidth;
        size.cy = bm.bmHeight;
        return TRUE;
    }
};
typedef CBitmapT<true> CBitmap;
typedef CBitmapT<false> CBitmapHandle;
