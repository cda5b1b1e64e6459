// The view-and-recover page: an explore view of the analysed volume alone, with its Recover button.
//
// Recover sends the view ID_RECOVER (the recovery dialog, then the job and its progress); the sheet passes the
// dialog's WM_START_RECOVERY on to this page's view. Next asks first when files were found and nothing was
// recovered yet.
#pragma once
#include "resources/resource.h"
#include "ui/views/CVolumeExploreView.h"
#include "ui/wizards/CWizardPageImpl.h"

class CWizardMode_ExploreFoundFiles : public CWizardPageImpl<CWizardMode_ExploreFoundFiles>
{
public:
    enum { IDD = IDD_WIZARD_EXPLORE_FOUND };

    CVolumeExploreView View;

    // Whether leaving asks "You haven't restored any of the files...": files found by the file-system pass and
    // no file (whole or partial) written by the last recovery.
    static bool ShouldAskBeforeLeaving();

    BEGIN_DLGRESIZE_MAP(CWizardMode_ExploreFoundFiles)
        DLGRESIZE_CONTROL(IDC_WIZ_FILTERS, DLSZ_MOVE_X)
        DLGRESIZE_CONTROL(IDC_WIZ_VIEW_FRAME, DLSZ_SIZE_X | DLSZ_SIZE_Y)
        DLGRESIZE_CONTROL(IDC_WIZ_RECOVER, DLSZ_MOVE_X | DLSZ_MOVE_Y)
    END_DLGRESIZE_MAP()

    BEGIN_MSG_MAP(CWizardMode_ExploreFoundFiles)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        COMMAND_ID_HANDLER(IDC_WIZ_RECOVER, OnRecover)
        MESSAGE_HANDLER(WM_COMMAND, OnViewCommand)
        CHAIN_MSG_MAP(CWizardPageImpl<CWizardMode_ExploreFoundFiles>)
    END_MSG_MAP()

    BOOL OnSetActive() override;
    int OnWizardNext() override;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnRecover(WORD, WORD, HWND, BOOL&);
    LRESULT OnViewCommand(UINT, WPARAM, LPARAM, BOOL&);
};
