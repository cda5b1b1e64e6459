// The program's registrations of the dialogs the explore view opens.
#include "ui/views/CExploreDialogs.h"

CExploreDialogs& ExploreDialogs()
{
    static CExploreDialogs dialogs;
    return dialogs;
}
