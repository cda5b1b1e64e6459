// The drive page: an explore view of the computer's drives and images; the drive chosen here is the one analysed.
#include "ui/wizards/CWizardMode_SelectDisk.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFoundItems.h"
#include "ui/dialogs/DialogText.h"

CWizardMode_SelectDisk::CWizardMode_SelectDisk() : m_RefillPending(false), m_Active(false)
{
}

bool CWizardMode_SelectDisk::IsListRebuilding()
{
    return g_pComputer && IsThreadRunning(g_pComputer->VolumesList.RefreshThread);
}

bool CWizardMode_SelectDisk::IsUsable(CVolume* volume)
{
    if (!volume || volume->Kind == VOL_COMPUTER)
        return false;
    LONG status = volume->Status;
    if (status == VOL_STATUS_NOT_READY || status == VOL_STATUS_SECTOR_SCAN || status == VOL_STATUS_FS_ANALYSIS)
        return false;
    // A pass that was told to stop may still be winding down: its store is not to be emptied under it.
    return !IsThreadRunning(volume->WorkThread) && !volume->IsSectorScanBusy();
}

bool CWizardMode_SelectDisk::HandOver()
{
    if (!g_pComputer)
        return false;
    CVolume* volume = g_pComputer->SelectedVolume;
    if (!IsUsable(volume))
        return false;
    g_pComputer->CurrentVolume = volume;
    if (volume->FoundItems)
        volume->FoundItems->RemoveAll(nullptr);
    return true;
}

void CWizardMode_SelectDisk::RefillWhenListSettled()
{
    m_RefillPending = true;
    if (m_hWnd && !IsListRebuilding())
    {
        m_RefillPending = false;
        View.RefillTree();
        UpdateButtons();
    }
}

void CWizardMode_SelectDisk::UpdateButtons()
{
    // A tree notice while another page shows (a refill during the analysis) must not give that page buttons.
    if (!m_Active)
        return;
    CVolume* selected = g_pComputer ? g_pComputer->SelectedVolume : nullptr;
    // The tree may still show nothing of the list: no volume is chosen until it does.
    bool usable = !m_RefillPending && IsUsable(selected);
    SetButtons(usable ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
}

LRESULT CWizardMode_SelectDisk::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    NotifyPageInitialized();
    if (wizardpage::HostView(View, GetDlgItem(IDC_WIZ_VIEW_FRAME)))
    {
        // The flag alone: the tree is filled below, once the volume list is not being rebuilt.
        View.Tree.SelectRootOnRefill = 1;
        RefillWhenListSettled();
    }
    dialogtext::Register(L"Wizard.Step1", m_hWnd);
    SetTimer(WatchTimer, WatchMs);
    bHandled = FALSE;
    return 1;
}

LRESULT CWizardMode_SelectDisk::OnSize(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    DlgResize_UpdateLayout(LOWORD(lParam), HIWORD(lParam));
    wizardpage::PlaceViewInFrame(View, GetDlgItem(IDC_WIZ_VIEW_FRAME));
    return 1;
}

LRESULT CWizardMode_SelectDisk::OnSelectDrive(WORD, WORD, HWND, BOOL&)
{
    if (HandOver())
        wizardpage::MoveToPage(GetPropertySheet(), Index() + 1);
    return 0;
}

LRESULT CWizardMode_SelectDisk::OnRescanDrives(WORD, WORD, HWND, BOOL&)
{
    // The view refills once the rebuild has ended; until then no drive is chosen, and the page's timer refills
    // again once the list has settled.
    View.RescanDrives();
    m_RefillPending = View.IsRescanning();
    UpdateButtons();
    return 0;
}

LRESULT CWizardMode_SelectDisk::OnTreeSelection(UINT, WPARAM, LPARAM, BOOL&)
{
    UpdateButtons();
    return 0;
}

LRESULT CWizardMode_SelectDisk::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
{
    if (wParam != WatchTimer)
    {
        bHandled = FALSE;
        return 0;
    }
    if (m_RefillPending)
        RefillWhenListSettled();
    UpdateButtons();
    return 0;
}

// The commands the page does not handle itself are the view's (the drive tree's menu, the sheet's refresh).
LRESULT CWizardMode_SelectDisk::OnViewCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    return wizardpage::ForwardCommandToView(View, wParam, lParam, bHandled);
}

BOOL CWizardMode_SelectDisk::OnSetActive()
{
    // The four-step sheet starts its analysis page afresh whenever the drive page is shown again.
    ::SendMessageW(GetPropertySheet(), WM_CLEAR, 0, 0);
    m_Active = true;
    ForgetButtons();
    UpdateButtons();
    return TRUE;
}

BOOL CWizardMode_SelectDisk::OnKillActive()
{
    m_Active = false;
    return FALSE;
}

int CWizardMode_SelectDisk::OnWizardNext()
{
    // A drive that stopped being usable since Next was enabled keeps the user here.
    return HandOver() ? 0 : -1;
}
