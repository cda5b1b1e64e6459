// WizardDriver's run through the explorer frame: the drive chosen in the frame's tree, Start Analyzing, the
// found "Filesystem" folder opened, every row of the list selected, Recover, the target folder typed into the
// recover dialog, the progress waited for, then Exit and Yes.
#include "WizardDriver.h"

#include <vector>

namespace driver
{
namespace
{
// The frame's commands, as its menus and toolbar send them.
const WORD kStartAnalyzing = 32774, kStopAnalyzing = 32775, kRecover = 32787, kSelectAll = 57642, kExit = 57665;
const int kToolBarId = 59392;
const wchar_t kFrameClass[] = L"VantrellMainFrame";

HWND ToolBar()
{
    return FindDescendant(g_Sheet, L"ToolbarWindow32", [](HWND h) { return ::GetDlgCtrlID(h) == kToolBarId; });
}

// What the toolbar shows for the command: the frame pushes its command table there when idle.
bool ButtonEnabled(WORD command)
{
    HWND bar = ToolBar();
    DWORD_PTR enabled = 0;
    return bar && ::SendMessageTimeoutW(bar, TB_ISBUTTONENABLED, command, 0, SMTO_ABORTIFHUNG, 5000, &enabled) &&
           enabled;
}

// The command as a click on its button or menu item gives it, once the frame has it enabled.
bool Command(WORD command)
{
    if (!WaitFor([&] { return ButtonEnabled(command); }, 60000))
        return false;
    return ::PostMessageW(g_Sheet, WM_COMMAND, MAKEWPARAM(command, 0), 0) != FALSE;
}

int ItemCount(HWND list)
{
    return list ? (int)::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) : 0;
}

// A click on the list's first row, which gives the list the focus the file commands act on.
bool ClickFirstRow(HWND list)
{
    CRemoteBuffer remote(list, sizeof(RECT));
    if (!remote.Ok())
        return false;
    RECT rc = {LVIR_LABEL, 0, 0, 0};
    remote.Write(0, &rc, sizeof(rc));
    if (!::SendMessageW(list, LVM_GETITEMRECT, 0, (LPARAM)remote.At(0)))
        return false;
    remote.Read(0, &rc, sizeof(rc));
    LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    ::PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageW(list, WM_LBUTTONUP, 0, at);
    return WaitFor([&] { return ::SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0) > 0; }, 20000);
}
}

int RunFrame()
{
    g_Sheet = WaitForWindow([] {
        return FindTopWindow([](HWND h) { return ClassOf(h) == kFrameClass && TextOf(h) == L"Media Vantrell"; });
    }, 120000);
    if (!g_Sheet)
        return Fail("the explorer frame did not appear");
    ::GetWindowThreadProcessId(g_Sheet, &g_ProcessId);
    Say("explorer frame found");

    // The drive, in the frame's tree.
    if (int failed = SelectDrive(g_Sheet))
        return failed;
    HWND tree = FindFilledTree(g_Sheet);
    if (!WaitFor([] { return ButtonEnabled(kStartAnalyzing); }, 30000))
        return Fail("Start Analyzing stayed disabled for the chosen drive");
    Shot(g_Sheet, "1_drive_selected");

    // Both passes, from the toolbar's Start Analyzing.
    if (!Command(kStartAnalyzing))
        return Fail("Start Analyzing could not be given");
    bool shotRunning = WaitFor([] { return ButtonEnabled(kStopAnalyzing); }, 10000);
    Shot(g_Sheet, "2_analysis_running");
    // Over once the found files' folder is there and Stop has stayed disabled for a second: the sector scan
    // follows the file-system pass at once, so one look between the two could come too early.
    HTREEITEM files = nullptr;
    auto over = [&] {
        files = FindNode(tree, [](const std::wstring& text) { return text == L"Filesystem"; });
        return files != nullptr && !ButtonEnabled(kStopAnalyzing);
    };
    bool ended = WaitFor([&] {
        if (!over())
            return false;
        ::Sleep(1000);
        return over();
    }, g_Options.WaitMs);
    if (!ended)
        return Fail("the analysis did not end with a Filesystem folder in the tree");
    Say("analysis done%s", shotRunning ? "" : " (it had ended before it could be photographed running)");

    // The found folder in the list, every row of it selected.
    if (!ClickNode(tree, files))
        return Fail("the Filesystem folder could not be selected");
    HWND list = FindDescendant(g_Sheet, kFilesListClass);
    if (!WaitFor([&] { return ItemCount(list) > 0; }, 30000))
        return Fail("the list shows no rows for the Filesystem folder");
    if (!ClickFirstRow(list))
        return Fail("the list's first row could not be clicked");
    if (!Command(kSelectAll) ||
        !WaitFor([&] { return (int)::SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0) == ItemCount(list); }, 30000))
        return Fail("Select All did not select every row of the list");
    Say("list: %d rows selected", ItemCount(list));
    Shot(g_Sheet, "3_found_files");

    if (!Command(kRecover))
        return Fail("Recover stayed disabled for the selected rows");
    HWND recover = WaitForDialogWith(kKeepStructure, 60000);
    if (!recover)
        return Fail("the recover dialog did not open");
    HWND edit = ::GetDlgItem(recover, kTargetEdit);
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(edit, WM_SETTEXT, 0, (LPARAM)g_Options.Target.c_str(), SMTO_ABORTIFHUNG, 5000, &ignored);
    if (TextOf(edit) != g_Options.Target)
        return Fail("the target folder could not be typed");
    Shot(recover, "4_recover_dialog");
    Click(::GetDlgItem(recover, IDOK));

    if (int failed = FinishRecovery("5_recovery_done"))
        return failed;
    Shot(g_Sheet, "6_after_recovery");

    // Disk > Exit, and Yes to the question.
    ::PostMessageW(g_Sheet, WM_COMMAND, MAKEWPARAM(kExit, 0), 0);
    return EndWithExitQuestion("7_exit_question");
}
}
