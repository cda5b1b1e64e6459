// The label control: gradient bands, what its paint puts on the screen, fonts, clicks, flashing and its end.
#include <gtest/gtest.h>
#include "tests/harness/CWindowTestHarness.h"
#include "tests/winlib/WindowTestResources.h"
#include "ui/controls/CLabel.h"
#include "winlib/CWindowImpl.h"
#include <commctrl.h>
#include <vector>

using namespace harness;

namespace
{
// The channels are int rather than the BYTE that GetRValue gives, so a failed check prints them as
// numbers, not as characters.
struct Rgb
{
    int R, G, B;
};

Rgb Channels(COLORREF c)
{
    return Rgb{GetRValue(c), GetGValue(c), GetBValue(c)};
}

// The second colour is approached but not reached: band i of n has moved i/n of the way, and
// fractions are cut off. For 50 bands the last is i = 49, so red is 255 - 249.9 = 5.1, giving 5,
// and blue is 249.9, giving 249.
TEST(CLabelBands, TableOfWidthsAndTheirBands)
{
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
    const struct
    {
        int Width;
        size_t Bands;
        // Right edges are exclusive: a band covers Left up to Right - 1. With width 300 and 100
        // bands, each is 300 / 100 = 3 wide, so band 0 ends at 3. With width 150 the division
        // gives 1, and the last band runs from 99 to 150.
        int FirstRight;          // right edge of band 0
        int LastLeft;            // left edge of the last band
        Rgb Last;                // colour of the last band
    } cases[] = {
        {50, 50, 1, 49, {5, 0, 249}},      // one-pixel bands
        {300, 100, 3, 297, {2, 0, 252}},   // 100 bands of 3 pixels
        {150, 100, 1, 99, {2, 0, 252}},    // the last band takes what the division leaves
        {1, 1, 1, 0, {255, 0, 0}},         // one band: the steps divide by 1, only the first colour shows
        {2, 2, 1, 1, {127, 0, 127}},
    };
    for (const auto& c : cases)
    {
        std::vector<CLabel::Band> bands = CLabel::GradientBands(c.Width, red, blue);
        // An assert, because front() and back() below must not be called on an empty vector.
        ASSERT_EQ(c.Bands, bands.size()) << c.Width;
        EXPECT_EQ(0, bands.front().Left) << c.Width;
        EXPECT_EQ(c.FirstRight, bands.front().Right) << c.Width;
        EXPECT_EQ(c.LastLeft, bands.back().Left) << c.Width;
        EXPECT_EQ(c.Width, bands.back().Right) << c.Width;
        EXPECT_EQ(red, bands.front().Colour) << c.Width;
        Rgb last = Channels(bands.back().Colour);
        EXPECT_EQ(c.Last.R, last.R) << c.Width;
        EXPECT_EQ(c.Last.G, last.G) << c.Width;
        EXPECT_EQ(c.Last.B, last.B) << c.Width;
        // Together with the checks on the outer edges, 0 and Width, this proves that the bands
        // cover the width with no gap and no overlap.
        for (size_t i = 1; i < bands.size(); ++i)
            EXPECT_EQ(bands[i - 1].Right, bands[i].Left) << "bands touch, width " << c.Width;
    }
    // A width of zero or less gives no bands, so a caller has to expect an empty vector.
    EXPECT_TRUE(CLabel::GradientBands(0, red, blue).empty());
    EXPECT_TRUE(CLabel::GradientBands(-5, red, blue).empty());
}

class CLabelsDlg : public CDialogImpl<CLabelsDlg>
{
public:
    enum { IDD = IDD_TEST_LABELS };
    // The labels are members, so they outlive their windows: the flashing test still questions
    // Flash after the dialog window is destroyed.
    CLabel Plain, Bold, Gradient, Coloured, Link, Icon, Frame, Centred, Large, Flash;
    // Copies, since the NMHDR a sender passes need not outlive the WM_NOTIFY call.
    std::vector<NMHDR> Notices;

    BEGIN_MSG_MAP(CLabelsDlg)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
    {
        const struct
        {
            CLabel* Label;
            int Id;
        } all[] = {{&Plain, IDC_LABEL_PLAIN},       {&Bold, IDC_LABEL_BOLD},     {&Gradient, IDC_LABEL_GRADIENT},
                   {&Coloured, IDC_LABEL_COLOURED}, {&Link, IDC_LABEL_LINK},     {&Icon, IDC_LABEL_ICON},
                   {&Frame, IDC_LABEL_FRAME},       {&Centred, IDC_LABEL_CENTRED}, {&Large, IDC_LABEL_LARGE},
                   {&Flash, IDC_LABEL_FLASH}};
        // Each label is attached to its control before the setters run, because some of them, such
        // as SetSunken, show their effect in the styles of that window.
        for (const auto& a : all)
            a.Label->SubclassWindow(GetDlgItem(a.Id));
        Bold.SetBold(true);
        Gradient.SetBackground(RGB(255, 0, 0), RGB(0, 0, 255), 1).SetTextColor(RGB(255, 255, 255)).SetBold(true);
        Coloured.SetBold(true).SetTextColor(RGB(200, 50, 50));
        Link.SetTextColor(RGB(0, 0, 255)).SetUnderline(true).SetLinkAddress(L"https://www.vantrell.example/");
        // Link on and notify off: a click on this label is meant to open the address and not to
        // tell the dialog.
        Link.SetLinkMode(true, false).SetHandCursor();
        Centred.SetBackground(RGB(255, 255, 220)).SetSunken(true);
        Large.SetBold(true).SetPointSize(16).SetTransparent(true);
        // TRUE leaves it to the system to set the initial focus.
        return TRUE;
    }

    LRESULT OnNotify(UINT, WPARAM, LPARAM lParam, BOOL& bHandled)
    {
        // Every notification with a header is kept, whatever its code, so a test has to pick out
        // the ones it wants.
        if (lParam)
            Notices.push_back(*(NMHDR*)lParam);
        bHandled = TRUE;
        return 0;
    }
};

// Google Test builds a new fixture for each test, so each one gets its own dialog and may restyle,
// unhook or destroy the labels without affecting the next.
class CLabelTest : public CWindowTest
{
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        // A fatal failure here skips the test body but not TearDown, which therefore checks for a
        // window before destroying it.
        ASSERT_TRUE(m_Dlg.Create(nullptr) != nullptr);
        ::SetWindowPos(m_Dlg.m_hWnd, nullptr, 60, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ::ShowWindow(m_Dlg.m_hWnd, SW_SHOWNORMAL);
        PumpIdle();
    }
    void TearDown() override
    {
        if (m_Dlg.m_hWnd)
            ::DestroyWindow(m_Dlg.m_hWnd);
        CWindowTest::TearDown();
    }

    // The label's paint in a memory picture of its client size, first filled with background.
    struct Picture
    {
        // The picture owns its DC and bitmap as raw handles. Pass it by reference: a copy would
        // release both a second time.
        HDC Dc = nullptr;
        HBITMAP Bitmap = nullptr, Old = nullptr;
        int Width = 0, Height = 0;
        // The order matters: a bitmap cannot be deleted while it is selected into a DC, so the old
        // one goes back first. A picture that was never painted has no DC and nothing to release.
        ~Picture()
        {
            if (Dc)
            {
                ::SelectObject(Dc, Old);
                ::DeleteObject(Bitmap);
                ::DeleteDC(Dc);
            }
        }
        COLORREF At(int x, int y) const { return ::GetPixel(Dc, x, y); }
        // Matches exact colours, so the blended edge pixels of smoothed text don't count.
        int Count(COLORREF colour) const
        {
            int n = 0;
            for (int y = 0; y < Height; ++y)
                for (int x = 0; x < Width; ++x)
                    n += At(x, y) == colour;
            return n;
        }
    };

    // The background is laid down first, so whatever keeps that colour afterwards was not painted
    // by the label. The message is sent, not posted, so the picture is complete on return. Use a
    // new Picture for each call: the handles are overwritten, and those of a used one would be
    // lost.
    static void Paint(HWND label, Picture& p, COLORREF background)
    {
        RECT rc = ClientRect(label);
        p.Width = rc.right;
        p.Height = rc.bottom;
        HDC screen = ::GetDC(nullptr);
        p.Dc = ::CreateCompatibleDC(screen);
        // Made from the screen DC, because a new memory DC holds a monochrome bitmap and would
        // yield a monochrome one. The exact colour checks also need a true-colour screen.
        p.Bitmap = ::CreateCompatibleBitmap(screen, p.Width, p.Height);
        ::ReleaseDC(nullptr, screen);
        p.Old = (HBITMAP)::SelectObject(p.Dc, p.Bitmap);
        HBRUSH brush = ::CreateSolidBrush(background);
        ::FillRect(p.Dc, &rc, brush);
        ::DeleteObject(brush);
        ::SendMessageW(label, WM_PRINTCLIENT, (WPARAM)p.Dc, PRF_CLIENT);
    }

    // The size set is the outer one. It equals the client size as long as the label has no border
    // or sunken edge, which the gradient test relies on when it reads x = 299 at width 300.
    static void SetClientWidth(HWND label, int width, int height)
    {
        ::SetWindowPos(label, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    }

    CLabelsDlg m_Dlg;
};

// A marker for unpainted pixels. The red to blue gradient cannot produce it: red falls as blue
// rises, so the two are never both 255.
const COLORREF kMagenta = RGB(255, 0, 255);

TEST_F(CLabelTest, GradientEndsAndBandEdgesOnTheScreen)
{
    // The positions at width 300 straddle a band edge: x = 2 is the last pixel of band 0, and x =
    // 3 starts band 1, where red is 255 - 2.55, cut to 252, and blue is 2.
    const struct
    {
        int Width;
        int X;
        Rgb Expected;
    } cases[] = {
        {50, 0, {255, 0, 0}},  {50, 49, {5, 0, 249}},  {50, 1, {249, 0, 5}},
        {300, 0, {255, 0, 0}}, {300, 2, {255, 0, 0}},  {300, 3, {252, 0, 2}}, {300, 299, {2, 0, 252}},
    };
    // The text is emptied so that its white pixels cannot land on a sampled position.
    HWND label = m_Dlg.Gradient.m_hWnd;
    ::SetWindowTextW(label, L"");
    for (const auto& c : cases)
    {
        SetClientWidth(label, c.Width, 20);
        Picture p;
        Paint(label, p, kMagenta);
        Rgb got = Channels(p.At(c.X, 10));
        EXPECT_EQ(c.Expected.R, got.R) << "width " << c.Width << " x " << c.X;
        EXPECT_EQ(c.Expected.G, got.G) << "width " << c.Width << " x " << c.X;
        EXPECT_EQ(c.Expected.B, got.B) << "width " << c.Width << " x " << c.X;
        EXPECT_EQ(0, p.Count(kMagenta)) << "the gradient covers the label, width " << c.Width;
    }
    // The window itself shows the same picture.
    SetClientWidth(label, 300, 20);
    ::RedrawWindow(label, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    PumpIdle();
    // This reads the real screen, so the label must be visible and uncovered. A pixel that cannot
    // be read returns CLR_INVALID, which splits into 255, 255, 255: the first check would accept
    // that, the two on the last pixel would not.
    HDC dc = ::GetDC(label);
    Rgb first = Channels(::GetPixel(dc, 0, 10)), last = Channels(::GetPixel(dc, 299, 10));
    ::ReleaseDC(label, dc);
    EXPECT_EQ(255, first.R);
    EXPECT_EQ(2, last.R);
    EXPECT_EQ(252, last.B);
}

TEST_F(CLabelTest, BackgroundsTextColourAndTransparency)
{
    HWND label = m_Dlg.Coloured.m_hWnd;
    SetClientWidth(label, 120, 16);
    {
        Picture p;
        Paint(label, p, kMagenta);
        // A corner pixel, chosen to lie clear of the text.
        EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), p.At(118, 1)) << "no colour of its own: the button face";
        EXPECT_GT(p.Count(RGB(200, 50, 50)), 10) << "the text in its colour";
        EXPECT_EQ(0, p.Count(kMagenta));
    }
    m_Dlg.Coloured.SetBackground(RGB(0, 128, 0));
    {
        Picture p;
        Paint(label, p, kMagenta);
        EXPECT_EQ(RGB(0, 128, 0), p.At(118, 1));
    }
    // Bold, 16 points, transparent: the text alone, over whatever was there.
    HWND large = m_Dlg.Large.m_hWnd;
    EXPECT_EQ(FW_BOLD, m_Dlg.Large.FontDescription().lfWeight);
    HDC screen = ::GetDC(nullptr);
    int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    // The height is worked out in tenths of a point, 720 to the inch. At 96 dpi, 160 * 96 / 720 =
    // 21.3, so lfHeight is -21; the minus sign asks for character height rather than cell height.
    EXPECT_EQ(-::MulDiv(160, dpi, 720), m_Dlg.Large.FontDescription().lfHeight);
    EXPECT_TRUE(::GetWindowLongPtrW(large, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
    {
        Picture p;
        Paint(large, p, kMagenta);
        // The count must lie between two bounds: above half the area, which a filled background
        // would break, and below the whole area, which missing text would break.
        int untouched = p.Count(kMagenta);
        EXPECT_GT(untouched, p.Width * p.Height / 2) << "no fill behind a transparent label";
        EXPECT_LT(untouched, p.Width * p.Height) << "but its text";
    }
}

TEST_F(CLabelTest, FlashingTextVanishesEveryOtherTickAndItsTimerDiesWithTheWindow)
{
    CLabel& flash = m_Dlg.Flash;
    HWND label = flash.m_hWnd;
    flash.SetTextColor(RGB(0, 0, 255));
    SetClientWidth(label, 120, 16);
    flash.SetFlashText(true);
    EXPECT_TRUE(flash.IsFlashTimerRunning());
    EXPECT_EQ(CLabel::kFlashText, flash.GetFlashKind());
    // Flashing starts in the dark phase, so the text changes colour at once and not after the
    // first tick.
    EXPECT_FALSE(flash.FlashPhase());
    {
        Picture dark;
        Paint(label, dark, kMagenta);
        EXPECT_EQ(0, dark.Count(RGB(0, 0, 255))) << "phase 0: no background colour of its own, so black text";
        EXPECT_GT(dark.Count(RGB(0, 0, 0)), 10);
    }
    // The timer message arrives only while messages are pumped. Paint sends its message directly
    // and pumps nothing, so the phase holds still between this wait and the pixel counts.
    ASSERT_TRUE(PumpUntil([&] { return flash.FlashPhase(); }, "the first flash tick"));
    {
        Picture lit;
        Paint(label, lit, kMagenta);
        EXPECT_GT(lit.Count(RGB(0, 0, 255)), 10) << "phase 1: the text colour";
    }
    ASSERT_TRUE(PumpUntil([&] { return !flash.FlashPhase(); }, "the second flash tick"));

    flash.SetFlashText(false);
    EXPECT_FALSE(flash.IsFlashTimerRunning());
    EXPECT_EQ(CLabel::kFlashNone, flash.GetFlashKind());
    // Flashing is switched on again so that the timer is running when the window is destroyed;
    // otherwise the check afterwards would prove nothing.
    flash.SetFlashBackground(true);
    EXPECT_TRUE(flash.IsFlashTimerRunning());
    EXPECT_EQ(CLabel::kFlashBackground, flash.GetFlashKind());

    ::DestroyWindow(m_Dlg.m_hWnd);
    PumpIdle();
    EXPECT_FALSE(flash.IsFlashTimerRunning());
    EXPECT_EQ(nullptr, flash.m_hWnd) << "unsubclassed on WM_NCDESTROY";
}

// The reverse order of the previous test: here the CLabel object ends first and the control lives
// on, so the destructor has to undo the subclassing and stop the timer.
TEST_F(CLabelTest, ALabelThatGoesBeforeItsWindowLeavesNoTimerAndNoHook)
{
    HWND control = ::GetDlgItem(m_Dlg.m_hWnd, IDC_LABEL_PLAIN);
    // Plain lets go of the control first, so that shortLived is its one label and nothing of Plain
    // answers the messages sent below.
    m_Dlg.Plain.UnsubclassWindow();
    {
        CLabel shortLived;
        ASSERT_TRUE(shortLived.SubclassWindow(control));
        shortLived.SetFlashText(true);
        EXPECT_TRUE(shortLived.IsFlashTimerRunning());
    }
    // KillTimer returns FALSE when the window has no timer with that id, which makes it a probe
    // for one left behind.
    EXPECT_FALSE(::KillTimer(control, CLabel::kFlashTimer)) << "the timer went with the label";
    // Messages that the label would handle reach the plain control now.
    ::SendMessageW(control, WM_TIMER, CLabel::kFlashTimer, 0);
    ::SendMessageW(control, WM_LBUTTONDOWN, 0, 0);
    ::RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    PumpIdle();
    EXPECT_TRUE(ShellCalls.empty());
}

TEST_F(CLabelTest, ClicksNotifyTheParentOrOpenTheLinkOrDoNothing)
{
    const struct
    {
        const char* What;
        const wchar_t* Address;
        bool Link, Notify;
        size_t Notices, Opens;
    } cases[] = {
        {"notify mode", L"https://a.example/", true, true, 1, 0},
        {"link mode", L"https://a.example/", true, false, 0, 1},
        {"no address, no notify", L"", true, false, 0, 0},
        {"no address, link off", L"", false, false, 0, 0},
    };
    CLabel& label = m_Dlg.Plain;
    for (const auto& c : cases)
    {
        // One label serves all the cases, so the records are emptied and both address and mode are
        // set again each time; otherwise a case would count the clicks of the one before.
        m_Dlg.Notices.clear();
        ShellCalls.clear();
        label.SetLinkAddress(c.Address).SetLinkMode(c.Link, c.Notify);
        // Without SS_NOTIFY a static control lets real mouse clicks fall through to its parent.
        // The messages sent below skip that hit test, so the style needs its own check.
        EXPECT_EQ(c.Link, (::GetWindowLongPtrW(label.m_hWnd, GWL_STYLE) & SS_NOTIFY) != 0) << c.What;
        ::SendMessageW(label.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        ::SendMessageW(label.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
        PumpIdle();
        size_t notices = 0;
        for (const NMHDR& n : m_Dlg.Notices)
            if (n.code == CLabel::kNotifyClicked)
            {
                ++notices;
                EXPECT_EQ(label.m_hWnd, n.hwndFrom);
                EXPECT_EQ((UINT_PTR)IDC_LABEL_PLAIN, n.idFrom);
            }
        EXPECT_EQ(c.Notices, notices) << c.What;
        // An assert, because ShellCalls[0] is read next.
        ASSERT_EQ(c.Opens, ShellCalls.size()) << c.What;
        if (c.Opens)
        {
            EXPECT_EQ(L"open", ShellCalls[0].Verb);
            EXPECT_EQ(c.Address, ShellCalls[0].File);
            EXPECT_EQ(SW_SHOWNORMAL, ShellCalls[0].Show);
        }
    }
    // Parents compare this code with NMHDR::code, so the value is pinned here.
    EXPECT_EQ(0x8200u, CLabel::kNotifyClicked);
}

TEST_F(CLabelTest, PictureStaticsKeepTheirOwnPaintAndFontsFollowTheSetters)
{
    EXPECT_FALSE(m_Dlg.Icon.PaintsItself());
    EXPECT_FALSE(m_Dlg.Frame.PaintsItself());
    EXPECT_TRUE(::GetWindowLongPtrW(m_Dlg.Icon.m_hWnd, GWL_STYLE) & SS_NOTIFY) << "still clickable";
    EXPECT_TRUE(::GetWindowLongPtrW(m_Dlg.Frame.m_hWnd, GWL_STYLE) & SS_NOTIFY);
    EXPECT_TRUE(m_Dlg.Plain.PaintsItself());

    // The parent's font is where the label starts.
    LOGFONTW dialogFont = {};
    ::GetObjectW((HFONT)::SendMessageW(m_Dlg.m_hWnd, WM_GETFONT, 0, 0), sizeof(dialogFont), &dialogFont);
    // OnInitDialog attaches Plain but calls no setter on it, so its font is still the one it
    // started with.
    EXPECT_STREQ(dialogFont.lfFaceName, m_Dlg.Plain.FontDescription().lfFaceName);
    EXPECT_EQ(dialogFont.lfHeight, m_Dlg.Plain.FontDescription().lfHeight);

    CLabel& l = m_Dlg.Plain;
    l.SetItalic(true).SetUnderline(true).SetRotation(90, true);
    EXPECT_EQ(1, l.FontDescription().lfItalic);
    EXPECT_EQ(1, l.FontDescription().lfUnderline);
    // GDI counts angles in tenths of a degree, so 90 becomes 900. Escapement turns the line and
    // orientation the characters, and the two are kept equal.
    EXPECT_EQ(900, l.FontDescription().lfEscapement);
    EXPECT_EQ(900, l.FontDescription().lfOrientation);
    l.SetFontFace(L"A face name far longer than the thirty-one characters a font takes", ANSI_CHARSET);
    // lfFaceName holds 32 characters including the terminating null, so a longer name is cut to
    // 31.
    EXPECT_EQ(31u, wcslen(l.FontDescription().lfFaceName));
    EXPECT_EQ(ANSI_CHARSET, l.FontDescription().lfCharSet);
    // No font need exist under the cut name: GDI picks the nearest match, so a handle is still
    // expected.
    EXPECT_TRUE(l.Font() != nullptr);

    l.SetSunken(true).SetBorder(true);
    EXPECT_TRUE(::GetWindowLongPtrW(l.m_hWnd, GWL_EXSTYLE) & WS_EX_STATICEDGE);
    EXPECT_TRUE(::GetWindowLongPtrW(l.m_hWnd, GWL_STYLE) & WS_BORDER);
    // Switching both off again shows that the setters clear the style bits as well as set them.
    l.SetSunken(false).SetBorder(false);
    EXPECT_FALSE(::GetWindowLongPtrW(l.m_hWnd, GWL_EXSTYLE) & WS_EX_STATICEDGE);
    EXPECT_FALSE(::GetWindowLongPtrW(l.m_hWnd, GWL_STYLE) & WS_BORDER);

    // TRUE from WM_SETCURSOR means that the cursor has been set and processing stops. HTCLIENT
    // says that the mouse is over the client area.
    EXPECT_EQ(TRUE, ::SendMessageW(m_Dlg.Link.m_hWnd, WM_SETCURSOR, (WPARAM)m_Dlg.Link.m_hWnd,
                                   MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)))
        << "the hand cursor";
    l.SetText(L"New text");
    EXPECT_EQ(L"New text", Text(l.m_hWnd));
}

TEST_F(CLabelTest, Screenshot)
{
    m_Dlg.Flash.SetTextColor(RGB(0, 110, 0)).SetBold(true);
    EXPECT_TRUE(SaveScreenshot(m_Dlg.m_hWnd));
}
}
