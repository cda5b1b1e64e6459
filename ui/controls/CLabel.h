// Owner-painted label over a dialog's static control: colours, gradient, fonts, flashing, links, click notice.
//
//   CLabel m_Count;                                      // a member of the dialog or page
//   m_Count.SubclassWindow(GetDlgItem(IDC_COUNT));       // in WM_INITDIALOG
//   m_Count.SetBold(true).SetTextColor(RGB(200, 50, 50));
//   m_Link.SetLinkAddress(L"https://...").SetLinkMode(true, false).SetHandCursor();
//   m_Note.SetLinkMode(true, true);                      // a click sends WM_NOTIFY code CLabel::kNotifyClicked
// The label leaves the control on WM_NCDESTROY or when the object goes first; its flashing timer dies with it.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

// Seam for opening a link address, so tests record the call instead of starting a browser.
extern HINSTANCE(WINAPI* g_pfnLabelShellExecuteW)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);

class CLabel
{
public:
    // WM_NOTIFY code a click sends to the parent in notify mode.
    static constexpr UINT kNotifyClicked = 0x8200;
    static constexpr UINT_PTR kFlashTimer = 1;
    static constexpr UINT kFlashMilliseconds = 500;

    enum FlashKind
    {
        kFlashNone = 0,
        kFlashText = 1,
        kFlashBackground = 2,
    };

    // One vertical band of a gradient: columns [Left, Right) of the client area, in Colour.
    struct Band
    {
        int Left;
        int Right;
        COLORREF Colour;
    };

    HWND m_hWnd = nullptr;

    CLabel();
    virtual ~CLabel();

    // Takes over the control; for icon, frame, rectangle, owner-drawn, bitmap and metafile statics the control
    // keeps painting itself. False when the window cannot be subclassed.
    bool SubclassWindow(HWND control);
    void UnsubclassWindow();

    virtual CLabel& SetBackground(COLORREF colour, COLORREF secondColour = 0, int gradient = 0);
    virtual CLabel& SetTextColor(COLORREF colour);
    virtual CLabel& SetText(const wchar_t* text);
    virtual CLabel& SetBold(bool on);
    virtual CLabel& SetFontFace(const wchar_t* face, BYTE charSet = DEFAULT_CHARSET);
    virtual CLabel& SetUnderline(bool on);
    virtual CLabel& SetItalic(bool on);
    virtual CLabel& SetPointSize(int points);
    virtual CLabel& SetSunken(bool on);
    virtual CLabel& SetBorder(bool on);
    virtual CLabel& SetTransparent(bool on);
    virtual CLabel& SetFlashText(bool on);
    virtual CLabel& SetFlashBackground(bool on);
    virtual CLabel& SetLinkAddress(const wchar_t* address);
    virtual CLabel& SetLinkMode(bool link, bool notifyParent);
    virtual CLabel& SetHandCursor();
    virtual CLabel& SetShadow(bool on, bool downRight);
    virtual CLabel& SetRotation(int degrees, bool rotated);
    virtual CLabel& SetShadowColor(COLORREF colour);

    // The bands a gradient of this width is drawn in.
    static std::vector<Band> GradientBands(int width, COLORREF from, COLORREF to);

    // What the label shows, for the windows that host it and for tests.
    bool PaintsItself() const { return m_PaintsItself; }
    bool IsFlashTimerRunning() const { return m_TimerRunning; }
    bool FlashPhase() const { return m_FlashPhase; }
    int GetFlashKind() const { return m_FlashKind; }
    const LOGFONTW& FontDescription() const { return m_LogFont; }
    HFONT Font() const { return m_Font; }
    const std::wstring& LinkAddress() const { return m_LinkAddress; }

private:
    CLabel(const CLabel&);
    CLabel& operator=(const CLabel&);

    static LRESULT CALLBACK SubclassProc(HWND h, UINT msg, WPARAM w, LPARAM l, UINT_PTR id, DWORD_PTR data);
    LRESULT OnMessage(HWND h, UINT msg, WPARAM w, LPARAM l, bool& handled);
    void Paint(HDC target);
    void DrawGradient(HDC dc, const RECT& rc);
    UINT TextFormat(const std::wstring& text) const;
    void MakeFont();
    void Redraw();
    void StartFlashing(int kind);
    void StopTimer();
    void Detach();
    void OnClick();

    COLORREF m_TextColour;
    COLORREF m_ShadowColour = RGB(255, 255, 255);
    HBRUSH m_DefaultBrush = nullptr;
    HBRUSH m_BackgroundBrush = nullptr;
    LOGFONTW m_LogFont;
    HFONT m_Font = nullptr;
    std::wstring m_LinkAddress;
    bool m_FlashPhase = false;
    bool m_TimerRunning = false;
    bool m_Link = true;
    bool m_Transparent = false;
    bool m_Shadow = false;
    bool m_ShadowDownRight = false;
    bool m_NotifyParent = false;
    bool m_Rotated = false;
    bool m_PaintsItself = true;
    int m_FlashKind = kFlashNone;
    HCURSOR m_Cursor = nullptr;
    int m_Gradient = 0;
    COLORREF m_SecondColour = 0;
    COLORREF m_BackgroundColour = 0;
};
