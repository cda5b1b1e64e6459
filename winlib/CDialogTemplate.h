// Dialog templates in memory: built control by control in either form (DLGTEMPLATE or DLGTEMPLATEEX), and the
// style words of any template, read and changed in place.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

class CDialogTemplate
{
public:
    explicit CDialogTemplate(bool extended = false) : m_Extended(extended) {}

    void SetStyle(DWORD style, DWORD exStyle = 0) { m_Style = style; m_ExStyle = exStyle; }
    // In dialog units.
    void SetRect(short x, short y, short cx, short cy) { m_X = x; m_Y = y; m_Cx = cx; m_Cy = cy; }
    void SetCaption(LPCWSTR caption) { m_Caption = caption ? caption : L""; }
    // Adds DS_SETFONT; weight, italic and character set are kept only by the extended form.
    void SetFont(WORD points, LPCWSTR face, WORD weight = FW_NORMAL, BYTE italic = 0, BYTE charset = DEFAULT_CHARSET);
    // A control of a window class given by name ("BUTTON", WC_TREEVIEWW, a class of the program...).
    void AddControl(LPCWSTR className, LPCWSTR text, DWORD id, DWORD style, short x, short y, short cx, short cy,
                    DWORD exStyle = 0);

    // The template, valid until the next change; pass it to DialogBoxIndirectParamW and the like.
    const DLGTEMPLATE* Get();
    bool IsExtendedForm() const { return m_Extended; }

    // Either form, told apart by the extended form's signature word.
    static bool IsExtended(const void* dialogTemplate);
    static DWORD GetStyle(const void* dialogTemplate);
    static void SetStyle(void* dialogTemplate, DWORD style);
    static DWORD GetExStyle(const void* dialogTemplate);
    static void SetExStyle(void* dialogTemplate, DWORD exStyle);

private:
    struct Control
    {
        std::wstring className, text;
        DWORD id, style, exStyle;
        short x, y, cx, cy;
    };
    void Build();

    bool m_Extended;
    DWORD m_Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    DWORD m_ExStyle = 0;
    short m_X = 0, m_Y = 0, m_Cx = 100, m_Cy = 60;
    std::wstring m_Caption;
    bool m_HasFont = false;
    WORD m_Points = 8, m_Weight = FW_NORMAL;
    BYTE m_Italic = 0, m_Charset = DEFAULT_CHARSET;
    std::wstring m_Face;
    std::vector<Control> m_Controls;
    std::vector<WORD> m_Buffer;
};
