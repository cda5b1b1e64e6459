// The dialogs the explore view's commands open, as the dialogs that exist register them.
//
// A command whose dialog is not registered is left disabled in the view's command table and does nothing when it
// arrives anyway (a wizard button sends it straight). The dialogs register once at start-up:
//   ExploreDialogs().Recover = [](HWND view, CFoundItem* item, CVolume* source) {
//       COnRecoveryDlg dlg(source, view); return dlg.DoModal(view); };
// and a test gives one view fakes of its own (CVolumeExploreView::SetDialogs).
#pragma once
#include <windows.h>
#include <stdint.h>
#include <functional>
#include <string>

struct CFoundItem;
class CRecovery;
class CVolume;

// The size rule the probable-size dialog chose: the view applies it to each collected item in turn, so every
// item gets the size the rule gives it (its own next find, its own format's default, its own room to the end).
struct CNewSizeRule
{
    int Rule;             // 1 the format's default size, 2 up to the next find, 3 up to the next of its format, 4 custom
    int64_t CustomBytes;  // rule 4
    int Scope;            // the dialog's scope choice
};

struct CExploreDialogs
{
    // ID_RECOVER: the recovery dialog over the view, for the view's current item; source is the volume the
    // selected files come from, which the target folder must not lie on. Its OK posts WM_START_RECOVERY to the
    // view, which collects the selection and starts the job.
    std::function<INT_PTR(HWND view, CFoundItem* item, CVolume* source)> Recover;
    // WM_START_RECOVERY and ID_TRY_TO_OPEN: the progress dialog over the view, following a started job;
    // closeWhenDone for the files that are opened.
    std::function<INT_PTR(HWND view, CRecovery* job, bool closeWhenDone)> RecoveryProgress;
    // ID_TRY_TO_OPEN: the warning before found files are opened; IDOK goes on. Not asked when the settings
    // hide the warning.
    std::function<INT_PTR(HWND owner)> TryOpenWarning;
    // ID_INFORMATION: the file information dialog for an item of the volume's store.
    std::function<INT_PTR(HWND owner, CFoundItem* item, CVolume* volume)> Information;
    // ID_SET_NEW_SIZE: the probable-size dialog for the first collected item; IDOK with the chosen rule in *rule.
    std::function<INT_PTR(HWND owner, CFoundItem* item, CVolume* volume, CNewSizeRule* rule)> NewSize;
    // ID_CREATE_DRIVE_IMAGE: the save dialog, then the image dialog, for the volume; true once an image file is
    // finished, its path in *imagePath.
    std::function<bool(HWND owner, CVolume* volume, std::wstring* imagePath)> CreateDriveImage;
    // ID_DRIVE_PROPERTIES: the volume information sheet ("Volume Information") for the volume.
    std::function<INT_PTR(HWND owner, CVolume* volume)> DriveProperties;
};

// The program's registrations: empty until the dialogs register; every view uses them unless given its own.
CExploreDialogs& ExploreDialogs();
