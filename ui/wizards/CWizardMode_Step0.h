// The nine-step wizard's welcome page: what the program does, the support and home-page links and the version.
#pragma once
#include "resources/WizardNineStepResources.h"
#include "ui/wizards/CWizardPageImpl.h"
#include "winlib/CHyperLink.h"
#include <string>

class CWizardMode_Step0 : public CWizardPageImpl<CWizardMode_Step0>
{
public:
    enum { IDD = IDD_WIZARD9_WELCOME };
    enum
    {
        IDC_SUPPORT_LINK = 1203,
        IDC_HOME_LINK = 1204,
        IDC_VERSION = 1092,
        IDC_NEXT_HINT = 1182,
    };

    CHyperLink SupportLink;
    CHyperLink HomeLink;

    // The version line for a FileVersion text ("2, 6, 0, 2199" gives "2.6 Build 2199" in English); empty when the
    // text has no major, minor and build part.
    static std::wstring VersionLine(const wchar_t* fileVersion);

    BEGIN_DLGRESIZE_MAP(CWizardMode_Step0)
        DLGRESIZE_CONTROL(1198, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(1199, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(1200, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(1201, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(1202, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(IDC_NEXT_HINT, DLSZ_MOVE_Y)
        DLGRESIZE_CONTROL(1206, DLSZ_MOVE_Y)
        DLGRESIZE_CONTROL(1207, DLSZ_MOVE_Y)
        DLGRESIZE_CONTROL(IDC_SUPPORT_LINK, DLSZ_MOVE_Y)
        DLGRESIZE_CONTROL(1208, DLSZ_MOVE_Y)
        DLGRESIZE_CONTROL(IDC_HOME_LINK, DLSZ_MOVE_Y)
        DLGRESIZE_CONTROL(1209, DLSZ_MOVE_Y)
        DLGRESIZE_CONTROL(IDC_VERSION, DLSZ_MOVE_Y)
    END_DLGRESIZE_MAP()

    BEGIN_MSG_MAP(CWizardMode_Step0)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_TEXTS_TRANSLATED, OnTextsTranslated)
        CHAIN_MSG_MAP(CWizardPageImpl<CWizardMode_Step0>)
    END_MSG_MAP()

    BOOL OnSetActive() override;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTextsTranslated(UINT, WPARAM, LPARAM, BOOL&);
    void ShowVersion();
    void ShowLink(CHyperLink& link, int id, const wchar_t* address);
};
