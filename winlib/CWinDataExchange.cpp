// The control side of data exchange: whole-number parsing, texts, radio groups and the error feedback.
#include "winlib/CWinDataExchange.h"
#include <string>

namespace winlib
{
namespace
{
// A radio group longer than this is taken to have lost its closing WS_GROUP control.
const int kMaxGroup = 1000;

bool IsBlank(wchar_t c)
{
    // Only space and tab count as blank; a line break in a multi-line edit makes the number
    // invalid.
    return c == L' ' || c == L'\t';
}

bool IsRadio(HWND h)
{
    return (::SendMessageW(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0;
}

std::wstring ControlText(HWND dlg, UINT id)
{
    // A missing control gives the same empty string as an empty one, so ParseInteger rejects both
    // for want of a digit.
    HWND ctl = ::GetDlgItem(dlg, (int)id);
    if (!ctl)
        return std::wstring();
    int length = ::GetWindowTextLengthW(ctl);
    // The extra character is for the terminator GetWindowTextW writes. The reported length can
    // exceed the real one, so the string is cut afterwards to the count actually copied.
    std::wstring text((size_t)(length > 0 ? length : 0) + 1, L'\0');
    int got = ::GetWindowTextW(ctl, &text[0], (int)text.size());
    text.resize((size_t)(got > 0 ? got : 0));
    return text;
}
}

// Leaves value untouched unless the whole text is accepted.
BOOL ParseInteger(LPCWSTR text, bool isSigned, long long min, long long max, long long& value)
{
    if (!text)
        return FALSE;
    const wchar_t* p = text;
    while (IsBlank(*p))
        ++p;
    bool negative = false;
    // A plus is taken for unsigned fields too. A minus there is not consumed, so "-5" fails the
    // digit test that follows.
    if (*p == L'+' || (*p == L'-' && isSigned))
        negative = *p++ == L'-';
    if (*p < L'0' || *p > L'9')
        return FALSE;
    // The magnitude is kept below 2^63 + 1 so that the most negative number still fits.
    const unsigned long long limit = 9223372036854775808ULL;
    unsigned long long magnitude = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p)
    {
        magnitude = magnitude * 10 + (unsigned)(*p - L'0');
        if (magnitude > limit)
            return FALSE;
    }
    while (IsBlank(*p))
        ++p;
    if (*p)
        return FALSE;
    // 2^63 fits only as a negative number: "-9223372036854775808" passes, while the same digits
    // without the minus are refused.
    if (!negative && magnitude == limit)
        return FALSE;
    long long v = negative ? (long long)(0 - magnitude) : (long long)magnitude;
    if (v < min || v > max)
        return FALSE;
    value = v;
    return TRUE;
}

BOOL GetControlInteger(HWND dlg, UINT id, bool isSigned, long long min, long long max, long long& value)
{
    return ParseInteger(ControlText(dlg, id).c_str(), isSigned, min, max, value);
}

void SetControlInteger(HWND dlg, UINT id, long long value)
{
    wchar_t digits[24];
    int n = 0;
    // The cast comes before the negation because the most negative value has no positive
    // counterpart in long long.
    unsigned long long magnitude = value < 0 ? 0 - (unsigned long long)value : (unsigned long long)value;
    // Digits come out last first, so 305 is stored as 5, 0, 3 and read back in reverse. Testing at
    // the end lets 0 still produce one digit.
    do
    {
        digits[n++] = (wchar_t)(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    std::wstring text;
    if (value < 0)
        text.push_back(L'-');
    while (n)
        text.push_back(digits[--n]);
    ::SetDlgItemTextW(dlg, (int)id, text.c_str());
}

// Returning the uncut length lets DDX_TextBuffer detect overlong text: with chars 4, "hello"
// leaves "hel" in buf and returns 5.
int GetControlText(HWND dlg, UINT id, LPWSTR buf, int chars)
{
    if (!buf || chars <= 0)
        return 0;
    std::wstring text = ControlText(dlg, id);
    size_t copy = text.size() < (size_t)chars - 1 ? text.size() : (size_t)chars - 1;
    text.copy(buf, copy);
    buf[copy] = 0;
    return (int)text.size();
}

// An index that matches no button, such as -1, clears the whole group. Controls that are not radio
// buttons are passed over without using up an index.
void SetRadioGroup(HWND dlg, UINT firstId, int index)
{
    HWND h = ::GetDlgItem(dlg, (int)firstId);
    int n = 0;
    for (int walked = 0; h && walked < kMaxGroup; ++walked)
    {
        if (IsRadio(h))
            ::SendMessageW(h, BM_SETCHECK, n++ == index ? BST_CHECKED : BST_UNCHECKED, 0);
        h = ::GetWindow(h, GW_HWNDNEXT);
        // Tested after the step, so the WS_GROUP style on the first button does not end its own
        // group.
        if (h && (::GetWindowLongPtrW(h, GWL_STYLE) & WS_GROUP))
            break;
    }
}

int GetRadioGroup(HWND dlg, UINT firstId)
{
    HWND h = ::GetDlgItem(dlg, (int)firstId);
    int n = 0;
    for (int walked = 0; h && walked < kMaxGroup; ++walked)
    {
        if (IsRadio(h))
        {
            if (::SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED)
                return n;
            ++n;
        }
        h = ::GetWindow(h, GW_HWNDNEXT);
        if (h && (::GetWindowLongPtrW(h, GWL_STYLE) & WS_GROUP))
            break;
    }
    return -1;
}

void DataExchangeFeedback(HWND dlg, UINT id)
{
    ::MessageBeep(MB_OK);
    HWND ctl = ::GetDlgItem(dlg, (int)id);
    if (!ctl)
        return;
    wchar_t cls[16] = {};
    ::GetClassNameW(dlg, cls, 16);
    // In a dialog the dialog manager moves the focus, so the default button and an edit's selection follow.
    if (lstrcmpW(cls, L"#32770") == 0)
        ::SendMessageW(dlg, WM_NEXTDLGCTL, (WPARAM)ctl, TRUE);
    else
        ::SetFocus(ctl);
}
}
