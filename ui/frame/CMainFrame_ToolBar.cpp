// The explorer main frame's toolbar: its buttons, their images and the grey copies shown while they are disabled.
#include "ui/frame/CMainFrame.h"

#include "engine/base/CLanguages.h"
#include "resources/MainFrameResources.h"
#include <algorithm>
#include <vector>

namespace
{
// Builds the main toolbar from one fixed table and later puts its texts into another language.
// CreateToolBar walks the table once, filling a coloured image list, a grey image list and an
// array of buttons, then hands all three to the control. SetToolBarTexts walks the same table
// again, finds each button by its command id and widens the rebar band to fit. MakeGrayIcon
// supplies the grey copies, which depend on both lists holding their images in the same order.
struct CToolBarButton
{
    UINT Command;
    UINT Icon;
    UINT Text;  // string id of the text beside the image, 0 for none
};

// In order; a zero command is a separator.
const CToolBarButton kButtons[] = {
    {ID_START_ANALYZING, IDI_FRAME_ANALYZE, 285}, {ID_STOP_ANALYZING, IDI_FRAME_STOP, 0},
    {ID_RESCAN_DRIVES, IDI_FRAME_RESCAN, 286},    {0, 0, 0},
    {ID_RECOVER, IDI_FRAME_RECOVER, 287},         {ID_VIEW_SEARCH, IDI_FRAME_FIND, 288},
    {0, 0, 0},                                    {ID_SETTINGS, IDI_FRAME_SETTINGS, 0},
    {0, 0, 0},                                    {ID_VISIT_WEBSITE, IDI_FRAME_WEBSITE, 0},
    {ID_HELP, IDI_FRAME_HELP, 0},                 {ID_APP_ABOUT, IDI_FRAME_ABOUT, 0}};
const int kSeparatorWidth = 8;

// Loaded without LR_SHARED, so the caller owns the icon and must destroy it.
HICON LoadToolBarIcon(UINT id, int size)
{
    return (HICON)::LoadImageW(winlib::ModuleInstance(), MAKEINTRESOURCEW(id), IMAGE_ICON, size, size,
                               LR_CREATEDIBSECTION);
}
}

// Returns null if the control cannot be created. An icon that fails to load does not stop the
// build.
HWND CMainFrame::CreateToolBar()
{
    RECT rc = {0, 0, 100, 100};
    if (!ToolBar.Create(m_hWnd, rc, nullptr,
                        WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | TBSTYLE_LIST | TBSTYLE_FLAT |
                            TBSTYLE_TOOLTIPS | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER,
                        0, ToolBarId))
        return nullptr;
    // The control must know the size of TBBUTTON before any button is added.
    ToolBar.SetButtonStructSize();
    // With TBSTYLE_LIST, mixed buttons show text beside the image only where BTNS_SHOWTEXT is set.
    ToolBar.SetExtendedStyle(TBSTYLE_EX_DRAWDDARROWS | TBSTYLE_EX_MIXEDBUTTONS);

    // WM_GETFONT gives null while the control uses the system font; the stock font then serves
    // only for the measurement below.
    HFONT font = (HFONT)ToolBar.SendMessage(WM_GETFONT);
    if (!font)
        font = (HFONT)::GetStockObject(DEFAULT_GUI_FONT);
    LOGFONTW logFont = {};
    ::GetObjectW(font, sizeof(logFont), &logFont);
    // lfHeight is negative when it gives the character height, so -12 and 12 both count as 12.
    int textHeight = logFont.lfHeight < 0 ? -logFont.lfHeight : logFont.lfHeight;
    int imageHeight = std::max((int)ToolBarImageSize, textHeight);

    m_ToolBarImages.Create(ToolBarImageSize, ToolBarImageSize, ILC_COLOR32 | ILC_MASK, ToolBarButtons, 0);
    m_ToolBarDisabledImages.Create(ToolBarImageSize, ToolBarImageSize, ILC_COLOR32 | ILC_MASK, ToolBarButtons, 0);
    std::vector<TBBUTTON> buttons;
    int image = 0;
    for (const CToolBarButton& entry : kButtons)
    {
        TBBUTTON button = {};
        if (!entry.Command)
        {
            // For a separator the control reads iBitmap as a width in pixels, not as an image
            // index.
            button.iBitmap = kSeparatorWidth;
            button.fsStyle = BTNS_SEP;
            buttons.push_back(button);
            continue;
        }
        if (HICON icon = LoadToolBarIcon(entry.Icon, ToolBarImageSize))
        {
            m_ToolBarImages.AddIcon(icon);
            // A grey copy that cannot be made leaves the button its coloured image when disabled.
            if (HICON grey = MakeGrayIcon(icon))
            {
                m_ToolBarDisabledImages.AddIcon(grey);
                ::DestroyIcon(grey);
            }
            ::DestroyIcon(icon);
        }
        // Separators take no image number: the recover button is the fifth entry of the table but
        // gets image 3.
        button.iBitmap = image++;
        button.idCommand = (int)entry.Command;
        button.fsState = TBSTATE_ENABLED;
        button.fsStyle = BTNS_BUTTON | (entry.Text ? BTNS_SHOWTEXT | BTNS_AUTOSIZE : 0);
        button.iString = entry.Text ? (INT_PTR)GetLangString(entry.Text) : -1;
        buttons.push_back(button);
    }
    ToolBar.SetImageList(m_ToolBarImages);
    // Both lists are read with the same iBitmap, so one missing grey copy would shift those after
    // it. If the counts differ, the whole grey list is left off.
    if (m_ToolBarDisabledImages.GetImageCount() == m_ToolBarImages.GetImageCount())
        ToolBar.SetDisabledImageList(m_ToolBarDisabledImages);
    ToolBar.AddButtons((int)buttons.size(), buttons.data());
    ToolBar.SetBitmapSize(ToolBarImageSize, imageHeight);
    ToolBar.SetButtonSize(ToolBarImageSize + 7, imageHeight + 7);
    ToolBar.AutoSize();
    return ToolBar.m_hWnd;
}

// The texts beside the images, again in the language in force; the band takes the toolbar's new width.
void CMainFrame::SetToolBarTexts()
{
    if (!ToolBar.m_hWnd)
        return;
    for (const CToolBarButton& entry : kButtons)
    {
        // Separators and image-only buttons have no text to replace.
        if (!entry.Command || !entry.Text)
            continue;
        TBBUTTONINFOW info = {};
        info.cbSize = sizeof(info);
        info.dwMask = TBIF_TEXT;
        info.pszText = (LPWSTR)GetLangString(entry.Text);
        // Without TBIF_BYINDEX in the mask, the first argument is a command id, so separators do
        // not upset the lookup.
        ToolBar.SetButtonInfo(entry.Command, &info);
    }
    ToolBar.AutoSize();
    CReBarCtrl rebar(m_hWndToolBar);
    // Without a rebar or its toolbar band the index is -1, and only the buttons change.
    int band = rebar.m_hWnd ? rebar.IdToIndex(ToolBarBand) : -1;
    SIZE size = {};
    if (band >= 0 && ToolBar.GetMaxSize(&size))
    {
        REBARBANDINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = RBBIM_CHILDSIZE | RBBIM_IDEALSIZE | RBBIM_SIZE;
        // The minimum equals the full width of the buttons, so the band cannot be dragged narrower
        // than its new texts.
        info.cxMinChild = (UINT)size.cx;
        info.cyMinChild = (UINT)size.cy;
        info.cx = (UINT)size.cx;
        info.cxIdeal = (UINT)size.cx;
        rebar.SetBandInfo(band, &info);
    }
}

// Returns a new icon that the caller must destroy, or null on any failure. The icon passed in
// stays unchanged and still belongs to the caller. An icon without a colour bitmap gives null.
HICON CMainFrame::MakeGrayIcon(HICON icon)
{
    ICONINFO source = {};
    if (!icon || !::GetIconInfo(icon, &source))
        return nullptr;
    HICON result = nullptr;
    HDC dc = ::GetDC(nullptr);
    BITMAP colour = {};
    if (dc && source.hbmColor && ::GetObjectW(source.hbmColor, sizeof(colour), &colour) && colour.bmWidth > 0 &&
        colour.bmHeight > 0 && colour.bmWidth <= 256 && colour.bmHeight <= 256)
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = colour.bmWidth;
        // A negative height means rows run from the top down. The same header serves the read and
        // the new bitmap, so the rows match when copied.
        info.bmiHeader.biHeight = -colour.bmHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        // At 32 bits a pixel the rows need no padding, so a 16 by 16 icon takes exactly 256
        // entries.
        std::vector<RGBQUAD> pixels((size_t)colour.bmWidth * (size_t)colour.bmHeight);
        if (::GetDIBits(dc, source.hbmColor, 0, (UINT)colour.bmHeight, pixels.data(), &info, DIB_RGB_COLORS))
        {
            for (RGBQUAD& p : pixels)
            {
                if (!p.rgbRed && !p.rgbGreen && !p.rgbBlue)
                    continue;
                // The weights in thousandths: the truncated sum exactly, with no rounding of a product.
                BYTE g = (BYTE)((299 * p.rgbRed + 587 * p.rgbGreen + 114 * p.rgbBlue) / 1000);
                // Red 200, green 100, blue 50 gives 124200 / 1000 = 124. The weights add up to
                // 1000, so white stays 255 and fits the byte. rgbReserved is not touched, which
                // keeps the pixel's alpha.
                p.rgbRed = p.rgbGreen = p.rgbBlue = g;
            }
            void* bits = nullptr;
            HBITMAP grey = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
            if (grey && bits)
            {
                memcpy(bits, pixels.data(), pixels.size() * sizeof(RGBQUAD));
                ICONINFO made = {};
                made.fIcon = TRUE;
                // The source's own mask keeps the grey icon's outline the same.
                made.hbmMask = source.hbmMask;
                made.hbmColor = grey;
                result = ::CreateIconIndirect(&made);
            }
            // CreateIconIndirect copies the bitmaps it is given, so this one is deleted whether or
            // not the icon was made.
            if (grey)
                ::DeleteObject(grey);
        }
    }
    if (dc)
        ::ReleaseDC(nullptr, dc);
    // GetIconInfo made these two bitmaps for the caller; they must be deleted on success and
    // failure alike or each call leaks GDI objects.
    if (source.hbmColor)
        ::DeleteObject(source.hbmColor);
    if (source.hbmMask)
        ::DeleteObject(source.hbmMask);
    return result;
}
