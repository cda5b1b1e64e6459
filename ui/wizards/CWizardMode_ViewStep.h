// What the nine-step wizard's two view-and-recover pages share: the explore view hosted in the frame control,
// Recover, Try to Open and Information handed to it, the hidden Filters button, and the question asked before
// Next when nothing was recovered.
#pragma once
#include "app/CApp.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"
#include "ui/dialogs/CFiltersView.h"
#include "ui/dialogs/DialogText.h"
#include "ui/views/CVolumeExploreView.h"
#include "ui/wizards/CWizardPageImpl.h"

namespace viewstep
{
enum
{
    IDC_VIEW_FRAME = 1220,
    IDC_RECOVER = 1177,
    IDC_TRY_TO_OPEN = 1178,
    IDC_INFORMATION = 1179,
    IDC_FILTERS = 1276,
    IDC_CAPTION = 1214,
    IDC_NEXT_HINT = 1182,
};

// The Yes/No question of textId ("You haven't restored any of the files..."); true when the user says Yes.
bool ConfirmLeaving(HWND page, UINT textId);
// The filters sheet over the page; true when it changed what the lists show.
bool EditFilters(HWND page);
}

template <class T>
class CWizardMode_ViewStep : public CWizardPageImpl<T>
{
public:
    CVolumeExploreView View;
    // Recover was pressed on this page.
    bool RecoverRequested = false;

    BEGIN_DLGRESIZE_MAP(CWizardMode_ViewStep)
        DLGRESIZE_CONTROL(viewstep::IDC_FILTERS, DLSZ_MOVE_X)
        DLGRESIZE_CONTROL(viewstep::IDC_VIEW_FRAME, DLSZ_SIZE_X | DLSZ_SIZE_Y)
        DLGRESIZE_CONTROL(viewstep::IDC_RECOVER, DLSZ_MOVE_X | DLSZ_MOVE_Y)
        DLGRESIZE_CONTROL(viewstep::IDC_TRY_TO_OPEN, DLSZ_MOVE_X | DLSZ_MOVE_Y)
        DLGRESIZE_CONTROL(viewstep::IDC_INFORMATION, DLSZ_MOVE_X | DLSZ_MOVE_Y)
        DLGRESIZE_CONTROL(viewstep::IDC_NEXT_HINT, DLSZ_SIZE_X | DLSZ_MOVE_Y)
    END_DLGRESIZE_MAP()

    BEGIN_MSG_MAP(CWizardMode_ViewStep)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        COMMAND_ID_HANDLER(viewstep::IDC_RECOVER, OnRecover)
        COMMAND_ID_HANDLER(viewstep::IDC_TRY_TO_OPEN, OnTryToOpen)
        COMMAND_ID_HANDLER(viewstep::IDC_INFORMATION, OnInformation)
        COMMAND_ID_HANDLER(viewstep::IDC_FILTERS, OnFilters)
        MESSAGE_HANDLER(WM_COMMAND, OnViewCommand)
        CHAIN_MSG_MAP(CWizardPageImpl<T>)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        this->NotifyPageInitialized();
        if (wizardpage::HostView(View, this->GetDlgItem(viewstep::IDC_VIEW_FRAME)))
            View.EnableTreeMenu(0);
        dialogtext::Register(static_cast<T*>(this)->Section(), this->m_hWnd);
        bHandled = FALSE;
        return 1;
    }
    LRESULT OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
    {
        this->DlgResize_UpdateLayout(LOWORD(lParam), HIWORD(lParam));
        wizardpage::PlaceViewInFrame(View, this->GetDlgItem(viewstep::IDC_VIEW_FRAME));
        return 1;
    }
    LRESULT PostToView(UINT command)
    {
        if (View.m_hWnd)
            View.PostMessage(WM_COMMAND, command, 0);
        return 0;
    }
    LRESULT OnRecover(WORD, WORD, HWND, BOOL&)
    {
        RecoverRequested = true;
        return PostToView(ID_RECOVER);
    }
    LRESULT OnTryToOpen(WORD, WORD, HWND, BOOL&) { return PostToView(ID_TRY_TO_OPEN); }
    LRESULT OnInformation(WORD, WORD, HWND, BOOL&) { return PostToView(ID_INFORMATION); }
    LRESULT OnFilters(WORD, WORD, HWND, BOOL&)
    {
        if (viewstep::EditFilters(this->m_hWnd) && View.m_hWnd)
            View.RefillTree();
        return 0;
    }
    LRESULT OnViewCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
    {
        return wizardpage::ForwardCommandToView(View, wParam, lParam, bHandled);
    }
};
