// Stores settings of the program in the current user's registry through its own settings block, the way the
// program stores a user's choice; for the checks that start the real program in a prepared prefix.
//
//   StoreSettings.exe --mode 32839       the window mode the program opens with at its next start
// Exit code 0 when the block was written, 1 when it could not be, 2 for arguments it does not know.
#include "engine/base/CSettings.h"
#include <stdio.h>
#include <wchar.h>

int wmain(int argc, wchar_t** argv)
{
    CSettings settings;
    // Whatever the block held (its defaults when there was none) stays as it was but for what is named.
    settings.Load();
    bool changed = false;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (wcscmp(argv[i], L"--mode") != 0)
        {
            printf("usage: StoreSettings --mode MODE\n");
            return 2;
        }
        settings.Mode = _wtoi(argv[i + 1]);
        changed = true;
    }
    if (!changed)
    {
        printf("usage: StoreSettings --mode MODE\n");
        return 2;
    }
    if (!settings.Save())
    {
        printf("FAIL: the settings could not be stored\n");
        return 1;
    }
    printf("stored: mode %d\n", (int)settings.Mode);
    return 0;
}
