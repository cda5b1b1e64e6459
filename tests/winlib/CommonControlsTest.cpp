// The thin wrappers (controls, image lists, GDI objects, COM pointers, BSTR and VARIANT): each reaches the
// system under the right message or call and gives back what it was given.
#include <gtest/gtest.h>
#include "WinlibTestUtil.h"
#include "winlib/CButton.h"
#include "winlib/CComBSTR.h"
#include "winlib/CComPtr.h"
#include "winlib/CComVariant.h"
#include "winlib/CComboBox.h"
#include "winlib/CDC.h"
#include "winlib/CDateTimePickerCtrl.h"
#include "winlib/CEdit.h"
#include "winlib/CGdiObject.h"
#include "winlib/CHeaderCtrl.h"
#include "winlib/CImageList.h"
#include "winlib/CListViewCtrl.h"
#include "winlib/CProgressBarCtrl.h"
#include "winlib/CReBarCtrl.h"
#include "winlib/CStatic.h"
#include "winlib/CStatusBarCtrl.h"
#include "winlib/CTabCtrl.h"
#include "winlib/CToolBarCtrl.h"
#include "winlib/CTreeViewCtrl.h"
#include "winlib/CUpDownCtrl.h"
#include "winlib/CWaitCursor.h"

namespace
{
const RECT kRect = {0, 0, 200, 100};
}

// The controls are all children of one host window. Each Create is an ASSERT because the calls
// after it need a real window, so the first control that can't be made ends the test.
TEST(ControlWrappers, EachControlIsMadeAndAnswersItsOwnMessages)
{
    CTestHost host;
    ASSERT_TRUE(host.CreateHost() != nullptr);
    HWND parent = host.m_hWnd;

    CTreeViewCtrl tree;
    ASSERT_TRUE(tree.Create(parent, kRect, nullptr, WS_CHILD | TVS_CHECKBOXES) != nullptr);
    // TVIF_PARAM in the mask is what makes the tree take the 77. The child's mask leaves it out,
    // so the 0 passed there in the same place is ignored.
    HTREEITEM root = tree.InsertItem(TVIF_TEXT | TVIF_PARAM, L"root", 0, 0, 0, 0, 77, TVI_ROOT, TVI_LAST);
    HTREEITEM child = tree.InsertItem(TVIF_TEXT, L"child", 0, 0, 0, 0, 0, root, TVI_LAST);
    EXPECT_EQ(77, tree.GetItemData(root));
    EXPECT_EQ(root, tree.GetParentItem(child));
    EXPECT_EQ(child, tree.GetChildItem(root));
    tree.SetCheckState(child, TRUE);
    EXPECT_TRUE(tree.GetCheckState(child));
    wchar_t text[32] = {};
    tree.GetItemText(child, text, 32);
    EXPECT_STREQ(L"child", text);
    EXPECT_EQ(2u, tree.GetCount());

    CListViewCtrl list;
    // Report view is needed here: the columns and the header control counted below belong to that
    // view.
    ASSERT_TRUE(list.Create(parent, kRect, nullptr, WS_CHILD | LVS_REPORT) != nullptr);
    EXPECT_EQ(0, list.InsertColumn(0, L"Name", LVCFMT_LEFT, 150));
    EXPECT_EQ(1, list.InsertColumn(1, L"Value", LVCFMT_RIGHT, 250));
    EXPECT_EQ(0, list.InsertItem(0, L"a"));
    // Subitem 1 is the second column; the "a" given to InsertItem is the item's own text in column
    // 0.
    list.SetItemText(0, 1, L"b");
    list.GetItemText(0, 1, text, 32);
    EXPECT_STREQ(L"b", text);
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    // Starting at -1 lets the search find item 0 itself, since a search begins after the index it
    // is given.
    EXPECT_EQ(0, list.GetNextItem(-1, LVNI_SELECTED));
    CHeaderCtrl header = list.GetHeader();
    EXPECT_EQ(2, header.GetItemCount());

    CComboBox combo;
    ASSERT_TRUE(combo.Create(parent, kRect, nullptr, WS_CHILD | CBS_DROPDOWNLIST) != nullptr);
    // Without CBS_SORT the strings keep the order they were added in, so index 1 is " KB". Its
    // leading space has to survive as well.
    combo.AddString(L"  B");
    combo.AddString(L" KB");
    combo.SetCurSel(1);
    EXPECT_EQ(1, combo.GetCurSel());
    // No buffer size is passed, so the buffer must be large enough beforehand: " KB" and its
    // terminator need 4 of the 32 characters.
    combo.GetLBText(1, text);
    EXPECT_STREQ(L" KB", text);

    CUpDownCtrl spin;
    ASSERT_TRUE(spin.Create(parent, kRect, nullptr, WS_CHILD) != nullptr);
    // Both the limit and the position are beyond 16 bits (500000 > 65535), so a wrapper that used
    // the older 16-bit messages would fail here.
    spin.SetRange32(0, 1000000);
    spin.SetPos32(500000);
    EXPECT_EQ(500000, spin.GetPos32());
    int low = -1, high = -1;
    spin.GetRange32(low, high);
    EXPECT_EQ(1000000, high);

    CProgressBarCtrl progress;
    ASSERT_TRUE(progress.Create(parent, kRect) != nullptr);
    progress.SetRange32(0, 100);
    progress.SetPos(50);
    EXPECT_EQ(50, progress.GetPos());

    CTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(parent, kRect) != nullptr);
    tabs.InsertItem(0, L"General");
    EXPECT_EQ(1, tabs.GetItemCount());

    CEdit edit;
    ASSERT_TRUE(edit.Create(parent, kRect, L"first", WS_CHILD | ES_MULTILINE) != nullptr);
    // A limit of 0 asks the edit control for its largest size; it does not forbid text.
    edit.SetLimitText(0);
    // The line break counts only because of ES_MULTILINE: "first" plus the appended "second" makes
    // 2 lines.
    edit.AppendText(L"\r\nsecond");
    EXPECT_EQ(2, edit.GetLineCount());

    CButton check;
    ASSERT_TRUE(check.Create(parent, kRect, L"c", WS_CHILD | BS_AUTOCHECKBOX) != nullptr);
    check.SetCheck(BST_CHECKED);
    EXPECT_EQ(BST_CHECKED, check.GetCheck());

    CStatic icon;
    ASSERT_TRUE(icon.Create(parent, kRect, nullptr, WS_CHILD | SS_ICON) != nullptr);
    // A system icon loaded with a null instance is shared, so nothing here destroys it.
    HICON app = ::LoadIconW(nullptr, (LPCWSTR)IDI_APPLICATION);
    icon.SetIcon(app);
    EXPECT_EQ(app, icon.GetIcon());

    CDateTimePickerCtrl picker;
    ASSERT_TRUE(picker.Create(parent, kRect) != nullptr);
    // The third member of SYSTEMTIME is the day of the week and the fourth the day of the month,
    // so 17 is what wDay must give back.
    SYSTEMTIME st = {2009, 5, 0, 17, 10, 30, 0, 0}, back = {};
    EXPECT_TRUE(picker.SetSystemTime(GDT_VALID, &st));
    EXPECT_EQ(DWORD(GDT_VALID), picker.GetSystemTime(&back));
    EXPECT_EQ(17, back.wDay);

    CToolBarCtrl toolbar;
    ASSERT_TRUE(toolbar.Create(parent, kRect, nullptr, WS_CHILD | CCS_NORESIZE) != nullptr);
    // The toolbar has to know the size of TBBUTTON before any button is added, as it reads the
    // array by that size.
    toolbar.SetButtonStructSize();
    TBBUTTON b = {I_IMAGENONE, 500, TBSTATE_ENABLED, BTNS_BUTTON};
    toolbar.AddButtons(1, &b);
    EXPECT_EQ(1, toolbar.GetButtonCount());
    EXPECT_EQ(0, toolbar.CommandToIndex(500));

    CStatusBarCtrl status;
    ASSERT_TRUE(status.Create(parent, kRect) != nullptr);
    // These are right edges, not widths: the second part runs from 250 to 450, and -1 carries the
    // last one to the window's border.
    int parts[] = {250, 450, -1};
    status.SetParts(3, parts);
    status.SetText(0, L"Ready");
    status.GetText(0, text);
    EXPECT_STREQ(L"Ready", text);

    CReBarCtrl rebar;
    ASSERT_TRUE(rebar.Create(parent, kRect, nullptr, WS_CHILD | CCS_NODIVIDER) != nullptr);
    REBARBANDINFOW band = {sizeof(band)};
    band.fMask = RBBIM_CHILD | RBBIM_ID;
    // The band shows the toolbar made above, so that window must still exist when the band is
    // inserted.
    band.hwndChild = toolbar;
    band.wID = 0xEB01;
    // Index -1 appends; in an empty rebar the new band therefore gets index 0, which the lookup by
    // ID confirms.
    EXPECT_TRUE(rebar.InsertBand(-1, &band));
    EXPECT_EQ(0, rebar.IdToIndex(0xEB01));
}

TEST(ImageAndGdiWrappers, OwnershipAndSelectionsAreGivenBack)
{
    CImageListManaged images;
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 4, 4));
    EXPECT_EQ(0, images.AddIcon(::LoadIconW(nullptr, (LPCWSTR)IDI_APPLICATION)));
    EXPECT_EQ(-1, images.AddIconResource(::GetModuleHandleW(nullptr), 65000)) << "a missing icon adds nothing";
    EXPECT_EQ(1, images.GetImageCount());

    CFont font;
    ASSERT_TRUE(font.CreatePointFont(160, L"Arial", nullptr, true) != nullptr);
    LOGFONTW lf = {};
    ASSERT_TRUE(font.GetLogFont(&lf));
    EXPECT_EQ(FW_BOLD, lf.lfWeight);
    EXPECT_EQ(CFont::PointsToHeight(160), lf.lfHeight);
    {
        // A handle wrapper does not delete what it holds.
        CFontHandle borrowed(font);
    }
    EXPECT_TRUE(font.GetLogFont(&lf));

    // The off-screen picture reaches the target; the selection is undone.
    HDC screen = ::GetDC(nullptr);
    HDC target = ::CreateCompatibleDC(screen);
    CBitmap bitmap;
    // Made from the screen DC, not from target: a new memory DC holds a monochrome bitmap, and a
    // bitmap compatible with it could not show the red checked below.
    bitmap.CreateCompatibleBitmap(screen, 20, 20);
    // The old bitmap is kept so that it can be selected back before the DC is deleted, which
    // leaves the new one free for its wrapper to delete.
    HGDIOBJ oldBitmap = ::SelectObject(target, bitmap);
    ::PatBlt(target, 0, 0, 20, 20, WHITENESS);
    HGDIOBJ fontBefore = ::GetCurrentObject(target, OBJ_FONT);
    {
        // The inner block ends the selection's life, so the check after it sees what the
        // destructor put back.
        CSelectObject select(target, font);
        EXPECT_EQ((HGDIOBJ)(HFONT)font, ::GetCurrentObject(target, OBJ_FONT));
    }
    EXPECT_EQ(fontBefore, ::GetCurrentObject(target, OBJ_FONT));
    // Point (10, 10) lies inside this rectangle and (2, 2) outside, so the two final pixels show
    // both that the picture was copied and that the copy stayed within bounds.
    RECT rc = {5, 5, 15, 15};
    {
        CMemoryDC mem(target, rc);
        // Without a buffer the fill would go straight to the target, and the white pixel expected
        // below would already be red.
        EXPECT_TRUE(mem.IsBuffered());
        CBrush red;
        red.CreateSolidBrush(RGB(255, 0, 0));
        ::FillRect(mem, &rc, red);
        EXPECT_EQ(RGB(255, 255, 255), ::GetPixel(target, 10, 10)) << "nothing reaches the target before the end";
    }
    EXPECT_EQ(RGB(255, 0, 0), ::GetPixel(target, 10, 10));
    EXPECT_EQ(RGB(255, 255, 255), ::GetPixel(target, 2, 2));
    ::SelectObject(target, oldBitmap);
    ::DeleteDC(target);
    ::ReleaseDC(nullptr, screen);

    CWaitCursor wait;
    EXPECT_EQ(::LoadCursorW(nullptr, (LPCWSTR)IDC_WAIT), ::GetCursor());
}

namespace
{
// A COM object that counts its references.
class Counted : public IUnknown
{
public:
    // The count starts at 1 for the test's own hold on the object. Release never deletes, because
    // the object lives on the stack and its count is read after the pointers are gone.
    ULONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid != __uuidof(IUnknown))
        {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = this;
        // The pointer handed out carries its own reference, which the receiver has to release.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};
}

TEST(ComWrappers, ReferencesAreHeldOnceAndGivenBack)
{
    Counted object;
    {
        CComPtr<IUnknown> a(&object);
        EXPECT_EQ(2u, object.refs);
        CComPtr<IUnknown> b = a;
        EXPECT_EQ(3u, object.refs);
        b = a;
        EXPECT_EQ(3u, object.refs) << "assigning the same pointer takes no second reference";
        // Moving hands over b's reference and leaves b empty, so the count stays at 3.
        CComPtr<IUnknown> c(std::move(b));
        EXPECT_EQ(3u, object.refs);
        CComPtr<IUnknown> q;
        EXPECT_EQ(S_OK, a.QueryInterface(&q));
        EXPECT_EQ(4u, object.refs);
        EXPECT_TRUE(a.IsEqualObject(q));
        CComPtr<IDispatch> none;
        EXPECT_EQ(E_NOINTERFACE, a.QueryInterface(&none));
        CComQIPtr<IUnknown> qi(&object);
        EXPECT_EQ(5u, object.refs);
        // Detach gives up the pointer without releasing it, so the raw pointer now owns that
        // reference. Releasing it by hand brings 5 down to 4, and the ends of q, c and a bring it
        // to 1; b, none and qi hold nothing by then.
        IUnknown* raw = qi.Detach();
        EXPECT_EQ(5u, object.refs);
        raw->Release();
    }
    EXPECT_EQ(1u, object.refs);

    CComBSTR text(L"Media");
    EXPECT_EQ(5u, text.Length());
    CComBSTR copy = text;
    // Each object must own a separate string, or both destructors would free the same one.
    EXPECT_NE((BSTR)copy, (BSTR)text);
    EXPECT_STREQ(L"Media", copy.c_str());
    CComBSTR empty;
    EXPECT_STREQ(L"", empty.c_str());

    struct Case
    {
        // The -1 given to ToInt is the answer for a value that can't be converted, as with "wide".
        // An empty variant does convert, to 0, so it must not give -1.
        CComVariant value;
        int expected;
    } cases[] = {{CComVariant(42), 42}, {CComVariant(L"700"), 700}, {CComVariant(L"wide"), -1}, {CComVariant(), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.value.ToInt(-1));
}
