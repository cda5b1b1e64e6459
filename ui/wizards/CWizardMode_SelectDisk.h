// The drive page: an explore view of the computer's drives and images; the drive chosen here is the one analysed.
//
// Leaving it (Next, or the view's Select command) makes the selected volume the computer's current one and
// empties its found-items store, so a drive chosen again starts afresh; both refuse a volume that is not ready
// or still busy with a pass. The drive tree is filled from the volume list only while no rebuild of that list
// runs: after the start-up refresh and after a medium change it is refilled once the rebuild has ended.
#pragma once
#include "resources/resource.h"
#include "ui/views/CVolumeExploreView.h"
#include "ui/wizards/CWizardPageImpl.h"

class CVolume;

class CWizardMode_SelectDisk : public CWizardPageImpl<CWizardMode_SelectDisk>
{
public:
    enum { IDD = IDD_WIZARD_SELECT_DISK };
    // The page's own timer: buttons kept in line with the selected volume, the deferred refill of the tree.
    enum { WatchTimer = 250, WatchMs = 250 };

    CWizardMode_SelectDisk();

    CVolumeExploreView View;

    // The tree is filled again from the volume list as soon as no rebuild runs (at once when none does).
    void RefillWhenListSettled();
    bool IsRefillPending() const { return m_RefillPending; }
    // Whether a volume can be analysed now: listed, ready (not 0x80004005), not the computer node and with no
    // pass or scan of its own still running.
    static bool IsUsable(CVolume* volume);
    // The volume the user chose becomes the one analysed, its store emptied; false (nothing done) when the
    // selected volume is not usable.
    bool HandOver();

    BEGIN_DLGRESIZE_MAP(CWizardMode_SelectDisk)
        DLGRESIZE_CONTROL(IDC_WIZ_VIEW_FRAME, DLSZ_SIZE_X | DLSZ_SIZE_Y)
        DLGRESIZE_CONTROL(IDC_WIZ_NEXT_HINT, DLSZ_MOVE_Y)
    END_DLGRESIZE_MAP()

    BEGIN_MSG_MAP(CWizardMode_SelectDisk)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        COMMAND_ID_HANDLER(ID_SELECT_DRIVE, OnSelectDrive)
        COMMAND_ID_HANDLER(ID_RESCAN_DRIVES, OnRescanDrives)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_TREE_SELECTION, OnTreeSelection)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        MESSAGE_HANDLER(WM_COMMAND, OnViewCommand)
        CHAIN_MSG_MAP(CWizardPageImpl<CWizardMode_SelectDisk>)
    END_MSG_MAP()

    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    int OnWizardNext() override;

private:
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSelectDrive(WORD, WORD, HWND, BOOL&);
    LRESULT OnRescanDrives(WORD, WORD, HWND, BOOL&);
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTreeSelection(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnViewCommand(UINT, WPARAM, LPARAM, BOOL&);
    void UpdateButtons();
    static bool IsListRebuilding();

    bool m_RefillPending;
    // Between the page's set-active and kill-active: only then are the sheet's buttons this page's to set.
    bool m_Active;
};
