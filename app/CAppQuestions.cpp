// The application's answers to the engine's questions: message boxes over the main window.
#include "app/CAppQuestions.h"

#include "app/CApp.h"

namespace
{
// Puts the engine's questions to the user as modal boxes, where only Yes returns true; the main
// window is looked up per call because a mode switch replaces it.
HWND MainWindow()
{
    return g_pApp ? g_pApp->MainWindow : nullptr;
}
}

bool CAppQuestions::ConfirmStopScan(const wchar_t* text, const wchar_t* caption)
{
    return g_pfnMessageBoxW(MainWindow(), text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void CAppQuestions::ShowTargetFolderError(const wchar_t* text, const wchar_t* caption)
{
    if (g_pfnMessageBoxW)
        g_pfnMessageBoxW(MainWindow(), text, caption, MB_ICONERROR);
}

bool CAppQuestions::ConfirmDeleteTemporaryFiles(const wchar_t* text, const wchar_t* caption)
{
    // Without a way to ask, the answer is no.
    if (!g_pfnMessageBoxW)
        return false;
    // Owned by the calling thread's active window, which may be null, not by MainWindow.
    return g_pfnMessageBoxW(::GetActiveWindow(), text, caption, MB_ICONQUESTION | MB_YESNO) == IDYES;
}
