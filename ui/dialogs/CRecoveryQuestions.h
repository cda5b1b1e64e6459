// The window answers to what a recovery job asks before its worker runs: another target folder when the chosen
// one lies on the source drive, and the size of a find whose length is open.
//
//   CRecoveryQuestions questions(sheet);            // made on the user-interface thread, with the owner window
//   job.Questions = &questions; job.Start(); job.Questions = nullptr;
// The questions are answered only on the thread that made the object; asked from any other thread (a worker
// waiting for a window could deadlock with a window waiting for the worker) they are refused.
#pragma once
#include "engine/recovery/IRecoveryQuestions.h"

class CRecoveryQuestions : public IRecoveryQuestions
{
public:
    // owner: the window the questions are shown over (null: the active window when asked).
    explicit CRecoveryQuestions(HWND owner = nullptr);
    virtual ~CRecoveryQuestions() {}

    void SetOwner(HWND owner) { m_Owner = owner; }
    HWND Owner() const;

    // Text 282 with caption 283 (error icon, OK and Cancel); on OK the folder chooser titled text 284 (file-system
    // folders, an edit box, validation). 1 with the chosen folder (ending in a backslash) in folder. A folder of
    // the system or the programs is refused with its reason and the chooser comes again; folder is untouched
    // unless 1 is returned.
    int ChooseOtherTarget(wchar_t* folder, int capacity) override;
    // The probable file size dialog for the job's copy of the item, over the owner.
    int AskProbableSize(CFoundItemReader* item, CProbableSizeAnswer* answer) override;

private:
    bool OnOwnThread() const;

    HWND m_Owner;
    DWORD m_Thread;
};
