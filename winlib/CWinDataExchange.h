// Data exchange between a dialog's controls and its variables: texts into fixed buffers (optionally limited),
// signed and unsigned integers (optionally with a range), check boxes and radio groups. The exchange runs the
// entries in map order and stops at the first bad value: the fields before it are exchanged, the ones after it
// are not, the dialog beeps and focuses the control, and DoDataExchange returns FALSE.
#pragma once
#include <windows.h>
#include <limits>
#include <type_traits>

namespace winlib
{
// Reads a whole decimal number (blanks around it allowed, a sign only when isSigned); FALSE for anything else
// and for numbers outside [min, max].
BOOL ParseInteger(LPCWSTR text, bool isSigned, long long min, long long max, long long& value);
BOOL GetControlInteger(HWND dlg, UINT id, bool isSigned, long long min, long long max, long long& value);
void SetControlInteger(HWND dlg, UINT id, long long value);
// Copies the control's text into buf (chars including the terminator). The result is the text's full length.
int GetControlText(HWND dlg, UINT id, LPWSTR buf, int chars);
// The radio buttons of the group that starts at id, in tab order up to the next WS_GROUP control.
void SetRadioGroup(HWND dlg, UINT firstId, int index);
int GetRadioGroup(HWND dlg, UINT firstId);
// Beep and focus on the offending control.
void DataExchangeFeedback(HWND dlg, UINT id);
}

template <class T>
class CWinDataExchange
{
public:
    // A value that is not a number of the field's kind, or a text too long for its field.
    void OnDataExchangeError(UINT id, BOOL /*save*/) { winlib::DataExchangeFeedback(Dialog(), id); }
    // A number outside the field's range.
    void OnDataValidateError(UINT id, BOOL /*save*/) { winlib::DataExchangeFeedback(Dialog(), id); }

    template <size_t N>
    BOOL DDX_Text(UINT id, wchar_t (&buf)[N], BOOL save, int maxChars = -1)
    {
        return DDX_TextBuffer(id, buf, (int)N, save, maxChars);
    }

    // Without maxChars, a longer text is cut to the buffer silently; with it, a longer text is cut to maxChars
    // and is an error.
    BOOL DDX_TextBuffer(UINT id, LPWSTR buf, int chars, BOOL save, int maxChars = -1)
    {
        if (!save)
        {
            ::SetDlgItemTextW(Dialog(), id, buf);
            return TRUE;
        }
        int limit = maxChars >= 0 && maxChars < chars ? maxChars + 1 : chars;
        int length = winlib::GetControlText(Dialog(), id, buf, limit);
        if (maxChars >= 0 && length > maxChars)
        {
            static_cast<T*>(this)->OnDataExchangeError(id, save);
            return FALSE;
        }
        return TRUE;
    }

    template <class I>
    BOOL DDX_Int(UINT id, I& value, bool isSigned, BOOL save, bool validate = false, long long min = 0,
                 long long max = 0)
    {
        static_assert(std::is_integral<I>::value, "an integer field");
        if (!save)
        {
            winlib::SetControlInteger(Dialog(), id, (long long)value);
            return TRUE;
        }
        long long low = (long long)std::numeric_limits<I>::min(), high = (long long)std::numeric_limits<I>::max();
        if (!isSigned && low < 0)
            low = 0;
        long long read = 0;
        if (!winlib::GetControlInteger(Dialog(), id, isSigned, low, high, read))
        {
            static_cast<T*>(this)->OnDataExchangeError(id, save);
            return FALSE;
        }
        if (validate && (read < min || read > max))
        {
            static_cast<T*>(this)->OnDataValidateError(id, save);
            return FALSE;
        }
        value = (I)read;
        return TRUE;
    }

    // 0 unchecked, 1 checked, 2 indeterminate.
    template <class I>
    BOOL DDX_Check(UINT id, I& value, BOOL save)
    {
        if (save)
            value = (I)::IsDlgButtonChecked(Dialog(), id);
        else
            ::CheckDlgButton(Dialog(), id, (UINT)value);
        return TRUE;
    }

    // The index of the checked button of the group; -1 when none is checked.
    template <class I>
    BOOL DDX_Radio(UINT id, I& value, BOOL save)
    {
        if (save)
            value = (I)winlib::GetRadioGroup(Dialog(), id);
        else
            winlib::SetRadioGroup(Dialog(), id, (int)value);
        return TRUE;
    }

private:
    HWND Dialog() const { return static_cast<const T*>(this)->m_hWnd; }
};

#define BEGIN_DDX_MAP(theClass) \
    BOOL DoDataExchange(BOOL bSaveAndValidate = FALSE, UINT nCtlID = (UINT)-1) \
    { \
        (void)bSaveAndValidate; (void)nCtlID;

#define WINLIB_DDX_ENTRY(nID, call) \
        if (nCtlID == (UINT)-1 || nCtlID == (UINT)(nID)) { \
            if (!(call)) return FALSE; \
        }

#define DDX_TEXT(nID, var) WINLIB_DDX_ENTRY(nID, DDX_Text(nID, var, bSaveAndValidate))
#define DDX_TEXT_LEN(nID, var, len) WINLIB_DDX_ENTRY(nID, DDX_Text(nID, var, bSaveAndValidate, len))
#define DDX_INT(nID, var) WINLIB_DDX_ENTRY(nID, DDX_Int(nID, var, true, bSaveAndValidate))
#define DDX_INT_RANGE(nID, var, min, max) \
    WINLIB_DDX_ENTRY(nID, DDX_Int(nID, var, true, bSaveAndValidate, true, min, max))
#define DDX_UINT(nID, var) WINLIB_DDX_ENTRY(nID, DDX_Int(nID, var, false, bSaveAndValidate))
#define DDX_UINT_RANGE(nID, var, min, max) \
    WINLIB_DDX_ENTRY(nID, DDX_Int(nID, var, false, bSaveAndValidate, true, min, max))
#define DDX_CHECK(nID, var) WINLIB_DDX_ENTRY(nID, DDX_Check(nID, var, bSaveAndValidate))
#define DDX_RADIO(nID, var) WINLIB_DDX_ENTRY(nID, DDX_Radio(nID, var, bSaveAndValidate))

#define END_DDX_MAP() \
        return TRUE; \
    }
