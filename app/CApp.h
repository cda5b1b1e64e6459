// The application object: owner of the settings, the language object and the main-window state.
#pragma once
#include <windows.h>
#include <functional>
#include "winlib/CMessageLoop.h"
#include "app/CAppQuestions.h"
#include "engine/base/CSettings.h"
#include "engine/base/CLanguages.h"
#include "engine/base/EngineHost.h"

class Splash;
class CTryOpenRecovery;
class CLocalComputer;
class CVolume;

class CApp : public CMessageFilter, public CIdleHandler
{
public:
    CSettings Settings;
    CLanguages Languages;
    HWND MainWindow;
    wchar_t RegistryKey[1024];
    wchar_t Title[1024];
    ::Splash* Splash;
    // How long the splash picture stays (its own time; a test that watches for it from a busy start raises it).
    DWORD SplashCloseAfterMs;
    HWND LogWindow;
    HMENU MainMenu;
    volatile LONG ScanRunning;

    CApp();

    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnIdle() override;

    int LoadSettings();
    const wchar_t* SetRegistryKey(const wchar_t* key);
    HWND SetMainWindow(HWND hWnd);
    HWND SetLogWindow(HWND hWnd);
    const wchar_t* GetTitle();
    void UpdateTitle();
    int Run(int mode);
    int SwitchMode(int mode);
    void CloseWindow(HWND hWnd);
    int Exit(int ignored = 0);
    // The exit question alone (true without asking when the settings skip it, or while the mode switches).
    bool ConfirmExit();
    // The rest of Exit once the user agreed: the window's rectangle and the settings saved, the loop ended.
    int ExitConfirmed();
    // Every mode window's own exit: the exit question (none while the mode switches), then stopWork (the
    // window's running pass ends), then the question about the temporary files of Try to Open (not while the
    // mode switches: the next window may still open them), then ExitConfirmed. 0 when the user declined.
    int ExitWindow(const std::function<void()>& stopWork, CTryOpenRecovery* temporaryFiles);
    // An exit's stop of the pass running on the volume: "Aborting...", no scan after it, stopped without asking
    // again and waited for, "Operation aborted. Incomplete drive analysis!" in the log.
    static void StopPassOnExit(CLocalComputer* computer, CVolume* volume);
    // True from a switch's request until the next mode's window runs: the old window closes without asking.
    bool IsSwitchingMode() const { return m_PendingMode != 0; }
    // Ends the splash screen's thread, when one was started; before the process ends.
    void StopSplash();
    void ShowAbout();
    void ShowSettings(UINT commandId);
    // Explorer on the target folder with the user's own rights; when that cannot be done, the reason in the log
    // and in an error box over the main window.
    void OpenTargetFolder();
    const wchar_t* GetHelpFilePath();
    int OnHelp(int ignored, UINT commandId, int ignored2 = 0);
    // The address of a web page as it is opened (the address itself).
    void BuildUrl(wchar_t* out, size_t outChars, const wchar_t* address);

    // "Media Vantrell", as the title and the about box show it.
    static const wchar_t* ProductName();
    // The product's web page, as the help commands and the wizard's link open it.
    static const wchar_t* ProductPage();
    // The support page, as ID_EMAIL_SUPPORT and the welcome page's link open it.
    static const wchar_t* SupportPage();
    // The settings-sheet page a command opens at.
    static int SettingsPageForCommand(UINT commandId);
    // The mode the program starts in: the four-step wizard, unless the stored mode is one of the explorer
    // frame's (the user's last window was the frame).
    static int StartMode(int storedMode);

private:
    // The window of a mode, made hidden; null when the mode has none in this program.
    HWND CreateModeWindow(int mode);
    // A wizard sheet as the mode window, made modeless and hidden; null when it cannot be made.
    template <class Sheet>
    HWND CreateModeSheet();
    // Asks the running mode window to close so that the loop opens the mode's window next; -1 when refused.
    int RequestSwitch(int mode);
    void DestroyModeWindow();

    // The mode window object, kept alive while its window runs, and how to delete it.
    void* m_ModeWindow;
    void (*m_DeleteModeWindow)(void*);
    HWND m_ModeWindowHandle;
    // Mode windows' loops running (0 or 1: a switch never starts a loop inside another).
    int m_LoopDepth;
    // The mode the loop opens once the current window is gone; 0 for none.
    int m_PendingMode;
    // What the engine reads of this object, published as the engine's host by the constructor.
    CEngineHost m_Host;
    CAppQuestions m_Questions;
};

extern CApp* g_pApp;

// The program's dialogs behind the explore view's commands (recovery, progress, try-to-open warning, file
// information, probable size, drive image), registered into dialogs; the start-up fills ExploreDialogs() with them.
struct CExploreDialogs;
void RegisterProgramDialogs(CExploreDialogs& dialogs);

// The whole start-up and shut-down of the program, in its fixed order; wWinMain only calls it.
int AppMain(HINSTANCE hInstance);

// Seam for what tests must not really do: show a message box (opening a document goes through the
// engine's g_pfnShellExecuteW).
extern int (WINAPI* g_pfnMessageBoxW)(HWND, LPCWSTR, LPCWSTR, UINT);
// Seam for opening the help viewer (HtmlHelpW), which tests must not really start.
extern HWND (WINAPI* g_pfnHtmlHelpW)(HWND, LPCWSTR, UINT, DWORD_PTR);
