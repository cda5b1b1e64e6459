// The scan-options page: the folder the recovered files go to and the file formats the sector scan looks for.
//
// Next stores the tree's check marks in the formats' SearchEnable flags and the edit's text in the target
// folder setting; the folder is tested only when the files are recovered (the recover dialog and the job).
#pragma once
#include "resources/resource.h"
#include "ui/controls/CSearchFileTypeTreeView.h"
#include "ui/wizards/CWizardPageImpl.h"

class CWizardMode_ScanParam : public CWizardPageImpl<CWizardMode_ScanParam>
{
public:
    enum { IDD = IDD_WIZARD_SCAN_PARAM };

    CSearchFileTypeTreeView Tree;


    BEGIN_DLGRESIZE_MAP(CWizardMode_ScanParam)
        DLGRESIZE_CONTROL(IDC_WIZ_TARGET_FOLDER, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(IDC_WIZ_BROWSE, DLSZ_MOVE_X)
        DLGRESIZE_CONTROL(IDC_WIZ_TARGET_WARNING, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(IDC_WIZ_TYPES_LINE, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(IDC_WIZ_TYPES_TREE, DLSZ_SIZE_X | DLSZ_SIZE_Y)
        DLGRESIZE_CONTROL(IDC_WIZ_NEXT_HINT, DLSZ_MOVE_Y)
    END_DLGRESIZE_MAP()

    BEGIN_MSG_MAP(CWizardMode_ScanParam)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_ID_HANDLER(IDC_WIZ_BROWSE, OnBrowse)
        CHAIN_MSG_MAP(CWizardPageImpl<CWizardMode_ScanParam>)
    END_MSG_MAP()

    BOOL OnSetActive() override;
    int OnWizardNext() override;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnBrowse(WORD, WORD, HWND, BOOL&);
};
