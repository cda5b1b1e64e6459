// The about box: media/about.html beside the program in the HTML dialog host, with the program's name, version
// and build filled in by element id.
#pragma once
#include "winlib/CDHtmlDialogImpl.h"
#include <string>

class CAboutDlg : public CDHtmlDialogImpl<CAboutDlg>
{
public:
    // "major.minor" and the build of the program's file version; empty when it has none.
    std::wstring VersionText;
    std::wstring BuildText;
    std::wstring CaptionText;

    BEGIN_MSG_MAP(CAboutDlg)
        CHAIN_MSG_MAP(CDHtmlDialogImpl<CAboutDlg>)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
        COMMAND_ID_HANDLER(IDOK, OnOk)
    END_MSG_MAP()

    // What the page's script may call on window.external.
    BEGIN_EXTERNAL_METHOD_MAP(CAboutDlg)
        EXTERNAL_METHOD(L"resizeWindow", OnResizeWindow)
        EXTERNAL_METHOD(L"centerWindow", OnCenterWindow)
    END_EXTERNAL_METHOD_MAP()

    BOOL IsExternalDispatchSafe() override { return TRUE; }
    void OnDocumentCompleteStep(const wchar_t* url) override;

    // A file version text ("2, 6, 0, 2199" or "1.0.0.1") as "major.minor" and the build (its last part).
    // Each part is cut to a sensible length; an empty or missing text gives two empty texts.
    static void ParseFileVersion(const wchar_t* text, std::wstring& version, std::wstring& build);
    // "file://<program folder>/media/about.html" for a program at programPath; empty without a folder.
    static std::wstring PageAddress(const wchar_t* programPath);
    // The FileVersion text of the program's version resource; empty when it has none.
    static std::wstring ReadFileVersion();

    HRESULT OnResizeWindow(DISPPARAMS* params, VARIANT* result);
    HRESULT OnCenterWindow(DISPPARAMS* params, VARIANT* result);

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
    LRESULT OnOk(WORD, WORD, HWND, BOOL&) { return 0; }
};
