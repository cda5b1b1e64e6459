// What the recovery job asks the user; the user interface answers it, tests answer it in code.
#pragma once

#include <windows.h>
#include <stdint.h>

class CFoundItemReader;

// Answers of AskProbableSize.
enum
{
    PROBABLE_SIZE_OK = 1,       // Rule (and Bytes for rule 4) and Scope are filled in
    PROBABLE_SIZE_CANCEL = 2,   // "Cancel": this file is not recovered
    PROBABLE_SIZE_SKIP = 5      // "Skip File": this file is not recovered
};

// Scopes of a probable-size answer.
enum
{
    PROBABLE_SCOPE_THIS_FILE = 0,
    PROBABLE_SCOPE_THIS_TYPE = 1,   // kept in the format's SizeChoice (and DefaultSize for rule 4)
    PROBABLE_SCOPE_ANY_TYPE = 2     // kept in the job's SizeMode (and FixedSize for rule 4)
};

struct CProbableSizeAnswer
{
    int Rule;        // 1 default size, 2 next item, 3 next item of the same format, 4 Bytes
    int64_t Bytes;   // rule 4: the size in bytes
    int Scope;       // PROBABLE_SCOPE_*
};

// The job calls these on the thread that starts it (the user-interface thread) before its worker
// runs, never from the worker: a worker that shows windows, or waits for a window, can deadlock
// with a user interface that waits for the worker.
class IRecoveryQuestions
{
public:
    // The target folder (capacity characters, changed in place) lies on the drive being read.
    // The user interface shows text 282 "The destination folder is on the same drive..." with
    // caption 283 and, on OK, the folder chooser titled text 284. Returns 1 with a new folder in
    // folder, 0 when the user keeps away from choosing one (the job then writes nothing).
    virtual int ChooseOtherTarget(wchar_t* folder, int capacity) = 0;

    // The size of a sector-scan find is open and no rule is set: the probable-size dialog for
    // the job's copy of the item. Returns PROBABLE_SIZE_*.
    virtual int AskProbableSize(CFoundItemReader* item, CProbableSizeAnswer* answer) = 0;

protected:
    ~IRecoveryQuestions() {}
};
