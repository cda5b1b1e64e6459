// The window answers to what a recovery job asks before its worker runs: another target folder when the chosen
// one lies on the source drive, and the size of a find whose length is open.
#include "ui/dialogs/CRecoveryQuestions.h"
#include "app/CApp.h"
#include "engine/base/CLanguages.h"
#include "engine/device/CVolume.h"
#include "engine/fs/CFoundItemReader.h"
#include "ui/dialogs/CProbableFileSizeDlg.h"
#include "ui/dialogs/TargetFolder.h"
#include "winlib/CFileDialog.h"
#include <wchar.h>
#include <vector>

namespace
{
// The folder chooser of the same-drive question: file-system folders, an edit box, validation, the new style.
const UINT kTargetBrowseFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_VALIDATE | BIF_NEWDIALOGSTYLE;
// Refused folders after which the question gives up, as the job's own same-drive question does.
const int kMaxChooserTries = 16;
}

CRecoveryQuestions::CRecoveryQuestions(HWND owner) : m_Owner(owner), m_Thread(::GetCurrentThreadId())
{
}

HWND CRecoveryQuestions::Owner() const
{
    return m_Owner && ::IsWindow(m_Owner) ? m_Owner : ::GetActiveWindow();
}

bool CRecoveryQuestions::OnOwnThread() const
{
    if (::GetCurrentThreadId() == m_Thread)
        return true;
    LogVolumeError(0, L"A recovery question was asked off the user-interface thread; it is answered No.");
    return false;
}

int CRecoveryQuestions::ChooseOtherTarget(wchar_t* folder, int capacity)
{
    if (!folder || capacity <= 1 || !OnOwnThread() || !g_pfnMessageBoxW)
        return 0;
    HWND owner = Owner();
    if (g_pfnMessageBoxW(owner, GetLangString(282), GetLangString(283), MB_ICONERROR | MB_OKCANCEL) != IDOK)
        return 0;
    // The answer goes straight into the job: a folder of the system or the programs is refused here as every
    // other chooser of the target refuses it, and the chooser comes again. The folder stays as it was until one
    // is taken; cancelling the chooser writes nothing.
    std::vector<wchar_t> chosen((size_t)capacity, 0);
    for (int tries = 0; tries < kMaxChooserTries; tries++)
    {
        if (!targetfolder::Choose(owner, GetLangString(284), kTargetBrowseFlags, &chosen[0], capacity))
            return 0;
        if (targetfolder::RefuseSystemFolder(owner, &chosen[0]))
            continue;
        wcscpy(folder, &chosen[0]);
        return 1;
    }
    return 0;
}

int CRecoveryQuestions::AskProbableSize(CFoundItemReader* item, CProbableSizeAnswer* answer)
{
    if (!item || !answer || !OnOwnThread())
        return PROBABLE_SIZE_CANCEL;
    CProbableFileSizeDlg dialog(item, item->Volume);
    INT_PTR result = dialog.DoModal(Owner());
    if (result == CProbableFileSizeDlg::SkipFile)
        return PROBABLE_SIZE_SKIP;
    if (result != IDOK)
        return PROBABLE_SIZE_CANCEL;
    answer->Rule = dialog.SizeMode;
    answer->Bytes = dialog.CustomSize;
    answer->Scope = dialog.Scope;
    return PROBABLE_SIZE_OK;
}
