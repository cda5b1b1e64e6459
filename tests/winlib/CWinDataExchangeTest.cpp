// Data exchange: each kind of field loads and saves; a bad value beeps, focuses its control and stops the
// exchange there, so the fields before it are stored and the ones after it are not.
#include <gtest/gtest.h>
#include "WinlibTestUtil.h"
#include "winlib/CDialogImpl.h"
#include "winlib/CDialogTemplate.h"
#include "winlib/CWinDataExchange.h"
#include <cstdint>
#include <string>

namespace
{
enum
{
    kText = 101, kTextLen, kInt, kUint, kIntRange, kUintRange, kCheck, kRadioA1, kRadioA2, kLabel, kRadioA3,
    kRadioB1, kRadioB2, kLast
};

class ExchangeDialog : public CDialogImpl<ExchangeDialog>, public CWinDataExchange<ExchangeDialog>
{
public:
    wchar_t text[8] = L"";
    wchar_t limited[16] = L"";
    int32_t number = 0;
    uint32_t count = 0;
    int32_t ranged = 0;
    uint32_t uranged = 0;
    uint32_t check = 0;
    int radioA = 0, radioB = 0;

    BEGIN_MSG_MAP(ExchangeDialog)
    END_MSG_MAP()

    BEGIN_DDX_MAP(ExchangeDialog)
        DDX_TEXT(kText, text)
        DDX_TEXT_LEN(kTextLen, limited, 5)
        DDX_INT(kInt, number)
        DDX_UINT(kUint, count)
        DDX_INT_RANGE(kIntRange, ranged, -10, 10)
        DDX_UINT_RANGE(kUintRange, uranged, 1, 102400)
        DDX_CHECK(kCheck, check)
        DDX_RADIO(kRadioA1, radioA)
        DDX_RADIO(kRadioB1, radioB)
    END_DDX_MAP()
};

void AddEdit(CDialogTemplate& t, int id, short y)
{
    t.AddControl(L"EDIT", L"", id, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 5, y, 80, 12);
}

void BuildExchangeTemplate(CDialogTemplate& t)
{
    t.SetStyle(WS_POPUP | WS_CAPTION | WS_VISIBLE);
    t.SetRect(0, 0, 200, 220);
    t.SetFont(8, L"MS Shell Dlg");
    AddEdit(t, kText, 2);
    AddEdit(t, kTextLen, 16);
    AddEdit(t, kInt, 30);
    AddEdit(t, kUint, 44);
    AddEdit(t, kIntRange, 58);
    AddEdit(t, kUintRange, 72);
    t.AddControl(L"BUTTON", L"check", kCheck, WS_CHILD | WS_VISIBLE | BS_AUTO3STATE | WS_TABSTOP, 5, 86, 80, 12);
    const DWORD radio = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
    // Group A: three radios with a label among them; group B starts at the next WS_GROUP control.
    t.AddControl(L"BUTTON", L"a1", kRadioA1, radio | WS_GROUP | WS_TABSTOP, 5, 100, 80, 12);
    t.AddControl(L"BUTTON", L"a2", kRadioA2, radio, 5, 114, 80, 12);
    t.AddControl(L"STATIC", L"between", kLabel, WS_CHILD | WS_VISIBLE, 5, 128, 80, 12);
    t.AddControl(L"BUTTON", L"a3", kRadioA3, radio, 5, 142, 80, 12);
    t.AddControl(L"BUTTON", L"b1", kRadioB1, radio | WS_GROUP | WS_TABSTOP, 5, 156, 80, 12);
    t.AddControl(L"BUTTON", L"b2", kRadioB2, radio, 5, 170, 80, 12);
    t.AddControl(L"BUTTON", L"end", kLast, WS_CHILD | WS_VISIBLE | WS_GROUP | BS_PUSHBUTTON, 5, 184, 80, 12);
}

std::wstring ItemText(HWND dlg, int id)
{
    wchar_t buf[64] = {};
    ::GetDlgItemTextW(dlg, id, buf, 64);
    return buf;
}
}

class DataExchange : public ::testing::Test
{
protected:
    CDialogTemplate tmpl;
    ExchangeDialog dlg;
    void SetUp() override
    {
        BuildExchangeTemplate(tmpl);
        ASSERT_TRUE(dlg.CreateIndirect(tmpl.Get(), nullptr) != nullptr);
        ::SetForegroundWindow(dlg.m_hWnd);
    }
    void TearDown() override
    {
        DestroyTopLevel(dlg.m_hWnd);
    }
    // Good texts for every field, so that a case can spoil one of them.
    void FillGood()
    {
        ::SetDlgItemTextW(dlg.m_hWnd, kText, L"abc");
        ::SetDlgItemTextW(dlg.m_hWnd, kTextLen, L"12345");
        ::SetDlgItemTextW(dlg.m_hWnd, kInt, L"-5");
        ::SetDlgItemTextW(dlg.m_hWnd, kUint, L"4000000000");
        ::SetDlgItemTextW(dlg.m_hWnd, kIntRange, L"10");
        ::SetDlgItemTextW(dlg.m_hWnd, kUintRange, L"1");
        ::CheckDlgButton(dlg.m_hWnd, kCheck, BST_CHECKED);
        ::CheckRadioButton(dlg.m_hWnd, kRadioA1, kRadioA3, kRadioA3);
        ::CheckRadioButton(dlg.m_hWnd, kRadioB1, kRadioB2, kRadioB2);
    }
};

TEST_F(DataExchange, LoadingPutsEveryKindOfFieldIntoItsControl)
{
    wcscpy(dlg.text, L"seven77");
    wcscpy(dlg.limited, L"lim");
    dlg.number = -2147483647 - 1;
    dlg.count = 4294967295u;
    dlg.ranged = 3;
    dlg.uranged = 99;
    dlg.check = 2;
    dlg.radioA = 2;
    dlg.radioB = 0;
    EXPECT_TRUE(dlg.DoDataExchange(FALSE));
    EXPECT_EQ(L"seven77", ItemText(dlg.m_hWnd, kText));
    EXPECT_EQ(L"lim", ItemText(dlg.m_hWnd, kTextLen));
    EXPECT_EQ(L"-2147483648", ItemText(dlg.m_hWnd, kInt));
    EXPECT_EQ(L"4294967295", ItemText(dlg.m_hWnd, kUint));
    EXPECT_EQ(L"3", ItemText(dlg.m_hWnd, kIntRange));
    EXPECT_EQ(L"99", ItemText(dlg.m_hWnd, kUintRange));
    EXPECT_EQ(BST_INDETERMINATE, ::IsDlgButtonChecked(dlg.m_hWnd, kCheck));
    // Index 2 of group A is its third radio: the label between them does not count.
    EXPECT_EQ(BST_UNCHECKED, ::IsDlgButtonChecked(dlg.m_hWnd, kRadioA1));
    EXPECT_EQ(BST_CHECKED, ::IsDlgButtonChecked(dlg.m_hWnd, kRadioA3));
    EXPECT_EQ(BST_CHECKED, ::IsDlgButtonChecked(dlg.m_hWnd, kRadioB1));
    EXPECT_EQ(BST_UNCHECKED, ::IsDlgButtonChecked(dlg.m_hWnd, kRadioB2));
}

TEST_F(DataExchange, SavingStoresGoodValues)
{
    FillGood();
    // A text longer than its buffer is cut to fit, without an error.
    ::SetDlgItemTextW(dlg.m_hWnd, kText, L"0123456789");
    ::SetDlgItemTextW(dlg.m_hWnd, kUintRange, L" 102400 ");
    EXPECT_TRUE(dlg.DoDataExchange(TRUE));
    EXPECT_EQ(std::wstring(L"0123456"), dlg.text);
    EXPECT_EQ(std::wstring(L"12345"), dlg.limited);
    EXPECT_EQ(-5, dlg.number);
    EXPECT_EQ(4000000000u, dlg.count);
    EXPECT_EQ(10, dlg.ranged);
    EXPECT_EQ(102400u, dlg.uranged);
    EXPECT_EQ(1u, dlg.check);
    EXPECT_EQ(2, dlg.radioA);
    EXPECT_EQ(1, dlg.radioB);

    // One control alone.
    ::SetDlgItemTextW(dlg.m_hWnd, kInt, L"77");
    ::SetDlgItemTextW(dlg.m_hWnd, kUint, L"x");
    EXPECT_TRUE(dlg.DoDataExchange(TRUE, kInt));
    EXPECT_EQ(77, dlg.number);
}

TEST_F(DataExchange, ABadValueFocusesItsControlAndStopsTheExchangeThere)
{
    struct Case
    {
        int id;
        const wchar_t* text;
    } cases[] = {
        {kTextLen, L"123456"},        // longer than its limit of 5
        {kInt, L"12a"},               // not a number
        {kInt, L""},                  // empty
        {kInt, L"2147483648"},        // above the type
        {kUint, L"-1"},               // a sign on an unsigned field
        {kUint, L"4294967296"},       // above the type
        {kIntRange, L"-11"},          // below the range
        {kUintRange, L"0"},           // below the range
        {kUintRange, L"102401"},      // above the range
    };
    for (const Case& c : cases)
    {
        wcscpy(dlg.text, L"old");
        wcscpy(dlg.limited, L"old");
        dlg.number = 1;
        dlg.count = 2;
        dlg.ranged = 3;
        dlg.uranged = 4;
        dlg.check = 0;
        dlg.radioA = 0;
        dlg.radioB = 0;
        FillGood();
        ::SetDlgItemTextW(dlg.m_hWnd, c.id, c.text);
        ::SetFocus(::GetDlgItem(dlg.m_hWnd, kLast));
        EXPECT_FALSE(dlg.DoDataExchange(TRUE)) << c.id << " " << c.text;
        EXPECT_EQ(::GetDlgItem(dlg.m_hWnd, c.id), ::GetFocus()) << c.id << " " << c.text;
        // Fields before the bad one hold the new values, the ones after it the old ones.
        EXPECT_EQ(std::wstring(L"abc"), dlg.text);
        // (a limited text that is too long is stored cut to its limit, see below)
        EXPECT_EQ(std::wstring(L"12345"), dlg.limited) << c.id;
        EXPECT_EQ(c.id > kInt ? -5 : 1, dlg.number) << c.id;
        EXPECT_EQ(c.id > kUint ? 4000000000u : 2u, dlg.count) << c.id;
        EXPECT_EQ(c.id > kIntRange ? 10 : 3, dlg.ranged) << c.id;
        EXPECT_EQ(4u, dlg.uranged) << c.id;
        EXPECT_EQ(0u, dlg.check) << c.id;
        EXPECT_EQ(0, dlg.radioA) << c.id;
    }
    // The limited text is cut to its limit even though it was an error.
    ::SetDlgItemTextW(dlg.m_hWnd, kTextLen, L"abcdefgh");
    EXPECT_FALSE(dlg.DoDataExchange(TRUE));
    EXPECT_EQ(std::wstring(L"abcde"), dlg.limited);
}

TEST(ParseInteger, AcceptsWholeDecimalNumbersOnly)
{
    struct Case
    {
        const wchar_t* text;
        bool isSigned;
        bool ok;
        long long value;
    } cases[] = {
        {L"0", true, true, 0},
        {L"  42\t", true, true, 42},
        {L"+7", false, true, 7},
        {L"-7", true, true, -7},
        {L"-7", false, false, 0},
        {L"- 7", true, false, 0},
        {L"7 7", true, false, 0},
        {L"0x10", true, false, 0},
        {L"", true, false, 0},
        {L"   ", true, false, 0},
        {L"-9223372036854775808", true, true, -9223372036854775807LL - 1},
        {L"9223372036854775808", true, false, 0},
        {L"99999999999999999999999", true, false, 0},
    };
    for (const Case& c : cases)
    {
        long long v = 0;
        BOOL ok = winlib::ParseInteger(c.text, c.isSigned, -9223372036854775807LL - 1, 9223372036854775807LL, v);
        EXPECT_EQ(c.ok, ok != FALSE) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(c.value, v) << c.text;
        }
    }
}
