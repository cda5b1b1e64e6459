// Help and the language registration of the filters' and the volume information sheets' pages.
#include "ui/dialogs/SheetPages.h"
#include "app/CApp.h"
#include "engine/base/Messages.h"

namespace SheetPages
{
void ShowHelp()
{
    if (g_pApp)
        g_pApp->OnHelp(0, ID_HELP, 0);
}

void RegisterTexts(const wchar_t* section, HWND page)
{
    if (g_pApp)
        g_pApp->Languages.RegisterWindow(section, page);
}
}
