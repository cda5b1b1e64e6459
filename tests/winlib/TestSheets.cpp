// A two-page test wizard and a two-page tab sheet on the resizable sheet templates, for the window tests.
#include "tests/winlib/TestSheets.h"

namespace testsheets
{
// One list shared by all sheets and appended to in the order things happen, so entries from an
// earlier sheet stay until someone clears them.
std::vector<std::string> g_Events;

// The caller owns the bitmap; the wizard deletes it in its destructor. The result is null if the
// bitmap can't be made.
HBITMAP MakeHeaderBitmap()
{
    const int size = 49;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size;
    // A negative height puts the top row first, so y counts downwards in the pixel loop.
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits)
        return bitmap;
    // At 32 bits a pixel the rows have no padding, so pixel (x, y) is simply element y * 49 + x.
    DWORD* pixels = (DWORD*)bits;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // The centre is (24, 24). On the middle row x = 43 gives 19 * 19 = 361 < 400, inside
            // the disc; x = 44 gives exactly 400 and stays white.
            int dx = x - size / 2, dy = y - size / 2;
            bool disc = dx * dx + dy * dy < 20 * 20;
            pixels[y * size + x] = disc ? 0x2060B0 : 0xFFFFFF;
        }
    return bitmap;
}

CTestWizard::CTestWizard(bool exteriorFirstPage)
    : CWizardPropertySheetImpl<CTestWizard>(L"Test wizard", 0, nullptr, false, true), Page1(exteriorFirstPage)
{
    m_Header = MakeHeaderBitmap();
    SetHeader(0);
    // The program's wizards name a bitmap resource; the test hands the picture over directly.
    m_psh.dwFlags |= PSH_USEHBMHEADER;
    // The handle shares its storage with the resource name in PROPSHEETHEADER, so it is set after
    // SetHeader, which could otherwise overwrite it.
    m_psh.hbmHeader = m_Header;
    Page1.m_psp.dwFlags |= PSP_USEHEADERTITLE | PSP_USEHEADERSUBTITLE;
    Page1.m_psp.pszHeaderTitle = L"Step 1 of 2: Select files";
    Page1.m_psp.pszHeaderSubTitle = L"";
    Page2.m_psp.dwFlags |= PSP_USEHEADERTITLE | PSP_USEHEADERSUBTITLE;
    Page2.m_psp.pszHeaderTitle = L"Step 2 of 2: Finish";
    Page2.m_psp.pszHeaderSubTitle = L"";
    AddPage(Page1);
    AddPage(Page2);
}

CTestWizard::~CTestWizard()
{
    // The window goes first, while this object can still take its messages and before the bitmap
    // it may be drawing is deleted.
    if (m_hWnd && ::IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);
    if (m_Header)
        ::DeleteObject(m_Header);
}

void CTestWizard::OnSheetInitialized()
{
    // The counter and the event are recorded before the callback runs, so the callback already
    // sees them.
    ++SheetsInitialized;
    g_Events.push_back("sheet initialised");
    if (Initialized)
        Initialized();
}

bool CTestWizard::QueryCloseSheet()
{
    // The call goes through a function pointer, so a replacement can answer without showing a box.
    // Only IDYES lets the sheet close.
    return g_pfnMessageBoxW(m_hWnd, L"Do you want to leave the test wizard?", L"Confirmation",
                            MB_YESNO | MB_ICONQUESTION) == IDYES;
}

LRESULT CTestWizard::OnSheetLayout(UINT, WPARAM, LPARAM, BOOL&)
{
    ++Layouts;
    if (Layout)
        Layout();
    return 0;
}

LRESULT CTestWizard::OnPageInitialized(UINT, WPARAM, LPARAM, BOOL&)
{
    ++PagesInitialized;
    return 0;
}
}
