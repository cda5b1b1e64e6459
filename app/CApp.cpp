// The application object and the program's start-up sequence.
#include "app/CApp.h"
#include "app/CCrashReport.h"
#include "app/ProgramMarks.h"
#include "app/Splash.h"
#include "engine/base/Messages.h"
#include "engine/base/UserRightsOpen.h"
#include "engine/base/StringIds.h"
#include "engine/base/Utilities.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/base/CLog.h"
#include "engine/scan/CSignatureList.h"
#include "resources/AppResources.h"
#include "ui/dialogs/CAboutDlg.h"
#include "ui/dialogs/CDlgTryOpen.h"
#include "ui/dialogs/CFileInformationViewDlg.h"
#include "ui/dialogs/COnRecoveryDlg.h"
#include "ui/dialogs/CProbableFileSizeDlg.h"
#include "ui/dialogs/CRecoveryProgressDlg.h"
#include "ui/dialogs/CSettingsDlg.h"
#include "ui/dialogs/CVolumeInformationDlg.h"
#include "ui/dialogs/CRecoveryQuestions.h"
#include "ui/dialogs/CVolumeImage_CreateDlg.h"
#include "ui/views/CExploreDialogs.h"
#include "ui/frame/CMainFrame.h"
#include "ui/wizards/CWizardMode_Main.h"
#include "ui/wizards/CWizardMode_Main2.h"
#include "winlib/WindowPlacement.h"
#include <commctrl.h>
#include <htmlhelp.h>
#include <objbase.h>
#include <shellapi.h>
#include <wchar.h>

CApp* g_pApp = nullptr;

int (WINAPI* g_pfnMessageBoxW)(HWND, LPCWSTR, LPCWSTR, UINT) = ::MessageBoxW;
HWND (WINAPI* g_pfnHtmlHelpW)(HWND, LPCWSTR, UINT, DWORD_PTR) = ::HtmlHelpW;

namespace
{
const wchar_t kProductName[] = L"Media Vantrell";
const wchar_t kRegistryKey[] = L"Software\\Vantrell\\Media\\1.0";
// The maker's pages; a help command opens them in the user's browser.
const wchar_t kProductPage[] = L"https://www.vantrell.example/media/";
const wchar_t kSupportPage[] = L"https://www.vantrell.example/support/";
const wchar_t kHomePage[] = L"https://www.vantrell.example/";

void ShellOpen(const wchar_t* verb, const wchar_t* target, int show)
{
    g_pfnShellExecuteW(g_pApp ? g_pApp->MainWindow : nullptr, verb, target, nullptr, nullptr, show);
}
}

CApp::CApp()
    : Languages(L"Languages", 2048),
      MainWindow(nullptr),
      Splash(nullptr),
      SplashCloseAfterMs(::Splash::DefaultCloseAfterMs),
      LogWindow(nullptr),
      MainMenu(nullptr),
      ScanRunning(0),
      m_ModeWindow(nullptr),
      m_DeleteModeWindow(nullptr),
      m_ModeWindowHandle(nullptr),
      m_LoopDepth(0),
      m_PendingMode(0)
{
    RegistryKey[0] = 0;
    Title[0] = 0;
    m_Host.Settings = &Settings;
    m_Host.Languages = &Languages;
    m_Host.ScanRunning = &ScanRunning;
    m_Host.MainWindow = &MainWindow;
    m_Host.LogWindow = &LogWindow;
    m_Host.RegistryKey = RegistryKey;
    m_Host.Questions = &m_Questions;
    g_pEngineHost = &m_Host;
    if (CMessageLoop* loop = g_Module.GetMessageLoop())
    {
        loop->AddMessageFilter(this);
        loop->AddIdleHandler(this);
    }
}

BOOL CApp::PreTranslateMessage(MSG*)
{
    return FALSE;
}

BOOL CApp::OnIdle()
{
    Settings.Save();
    return FALSE;
}

int CApp::LoadSettings()
{
    return Settings.Load();
}

const wchar_t* CApp::SetRegistryKey(const wchar_t* key)
{
    if (key)
    {
        wcsncpy(RegistryKey, key, 1023);
        RegistryKey[1023] = 0;
    }
    return RegistryKey;
}

HWND CApp::SetMainWindow(HWND hWnd)
{
    if (hWnd)
    {
        MainWindow = hWnd;
        ::SetForegroundWindow(hWnd);
        ::SetActiveWindow(hWnd);
    }
    return MainWindow;
}

HWND CApp::SetLogWindow(HWND hWnd)
{
    if (hWnd)
        LogWindow = hWnd;
    return hWnd;
}

const wchar_t* CApp::ProductName()
{
    return kProductName;
}

const wchar_t* CApp::ProductPage()
{
    return kProductPage;
}

const wchar_t* CApp::SupportPage()
{
    return kSupportPage;
}

const wchar_t* CApp::GetTitle()
{
    wcscpy(Title, kProductName);
    return Title;
}

void CApp::UpdateTitle()
{
    ::SetWindowTextW(MainWindow, GetTitle());
}

int CApp::Run(int mode)
{
    if (Settings.ShowSplash)
    {
        // The picture shows on its own thread while the language, the signatures and the first window load.
        Splash = new ::Splash();
        Splash->Bitmap = (HBITMAP)::LoadImageW(g_Module.GetResourceInstance(), MAKEINTRESOURCEW(IDB_SPLASH),
                                               IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
        Splash->CloseOnClick = 1;
        Splash->CloseAfterMs = SplashCloseAfterMs;
        Splash->Start();
    }
    Languages.SetLanguage(Settings.LanguageIndex);
    Settings.LanguageIndex = Languages.Index;
    CCrashReport::TakeTexts();
    if (g_pSignatures)
        g_pSignatures->LoadAll();
    return SwitchMode(mode);
}

namespace
{
template <class T>
void DeleteModeWindowAs(void* window)
{
    delete static_cast<T*>(window);
}
}

template <class Sheet>
HWND CApp::CreateModeSheet()
{
    Sheet* sheet = new Sheet();
    HWND created = sheet->Create(nullptr);
    if (!created)
    {
        delete sheet;
        return nullptr;
    }
    m_ModeWindow = sheet;
    m_DeleteModeWindow = DeleteModeWindowAs<Sheet>;
    return created;
}

HWND CApp::CreateModeWindow(int mode)
{
    HWND created = nullptr;
    switch (mode)
    {
    case ID_MODE_WIZARD4:
        created = CreateModeSheet<CWizardMode_Main2>();
        if (!created)
            return nullptr;
        break;
    case ID_MODE_WIZARD:
        created = CreateModeSheet<CWizardMode_Main>();
        if (!created)
            return nullptr;
        break;
    case ID_MODE_NONE:
        return nullptr;
    default:
    {
        // The explorer frame; its layout for the mode puts the legend or the data viewer below the view.
        CMainFrame* frame = new CMainFrame();
        created = frame->CreateFrame();
        if (!created)
        {
            delete frame;
            return nullptr;
        }
        m_ModeWindow = frame;
        m_DeleteModeWindow = DeleteModeWindowAs<CMainFrame>;
        SetLogWindow(frame->GetLogWindow());
        break;
    }
    }
    m_ModeWindowHandle = created;
    if (mode == ID_MODE_WIZARD4 || mode == ID_MODE_WIZARD)
        SetLogWindow(created);
    return created;
}

void CApp::DestroyModeWindow()
{
    // A window that answered its close without going (a wizard sheet) goes now, before its object.
    if (m_ModeWindowHandle && ::IsWindow(m_ModeWindowHandle))
        ::DestroyWindow(m_ModeWindowHandle);
    if (MainWindow == m_ModeWindowHandle)
        MainWindow = nullptr;
    if (LogWindow && !::IsWindow(LogWindow))
        LogWindow = nullptr;
    if (m_ModeWindow && m_DeleteModeWindow)
        m_DeleteModeWindow(m_ModeWindow);
    m_ModeWindow = nullptr;
    m_DeleteModeWindow = nullptr;
    m_ModeWindowHandle = nullptr;
}

int CApp::RequestSwitch(int mode)
{
    if (mode == ID_MODE_NONE)
    {
        // No window after this one: the usual close, with its question.
        CloseWindow(MainWindow);
        return -1;
    }
    // Every other mode has a window (the explorer frame for any value but the wizards'). The running window stays
    // while a dialog of it is open and while an analysis runs (its threads post what they find to the main window).
    if (m_PendingMode || ScanRunning || (MainWindow && !::IsWindowEnabled(MainWindow)))
        return -1;
    m_PendingMode = mode;
    CloseWindow(MainWindow);
    return 0;
}

int CApp::SwitchMode(int mode)
{
    if (mode == -1)
        return Settings.Mode;
    if (mode == 0)
        mode = Settings.Mode;
    // A switch from inside a mode window's loop does not open a loop inside it: the window closes, its loop
    // ends, and the loop below opens the next mode.
    if (m_LoopDepth > 0)
        return RequestSwitch(mode);
    CloseWindow(MainWindow);
    for (;;)
    {
        Settings.Mode = mode;
        HWND created = CreateModeWindow(mode);
        m_PendingMode = 0;
        if (!created)
            return -1;
        // The stored rectangle may be from another screen layout: the window opens inside a visible work area.
        RECT stored = {Settings.WindowLeft, Settings.WindowTop, Settings.WindowLeft + Settings.WindowWidth,
                       Settings.WindowTop + Settings.WindowHeight};
        winlib::PlaceWindowInWorkArea(created, stored);
        SetMainWindow(created);
        ::SetWindowTextW(MainWindow, GetTitle());
        ::ShowWindow(MainWindow, SW_SHOWNORMAL);
        int next = 0;
        if (CMessageLoop* loop = g_Module.GetMessageLoop())
        {
            ++m_LoopDepth;
            loop->Run();
            --m_LoopDepth;
            next = m_PendingMode;
        }
        DestroyModeWindow();
        if (!next)
            return -1;
        mode = next;
    }
}

void CApp::CloseWindow(HWND hWnd)
{
    ::PostMessageW(hWnd, WM_CLOSE, (WPARAM)-1, 1);
}

bool CApp::ConfirmExit()
{
    if (m_PendingMode || !Settings.ConfirmShutdown)
        return true;
    int answer = g_pfnMessageBoxW(::GetActiveWindow(), GetLangString(158), GetLangString(157),
                                  MB_ICONQUESTION | MB_YESNO);
    return answer == IDYES;
}

int CApp::Exit(int)
{
    if (!ConfirmExit())
        return 0;
    return ExitConfirmed();
}

int CApp::ExitWindow(const std::function<void()>& stopWork, CTryOpenRecovery* temporaryFiles)
{
    bool switching = IsSwitchingMode();
    if (!switching && !ConfirmExit())
        return 0;
    if (stopWork)
        stopWork();
    if (!switching && temporaryFiles)
        temporaryFiles->DeleteTemporaryFiles();
    return ExitConfirmed();
}

void CApp::StopPassOnExit(CLocalComputer* computer, CVolume* volume)
{
    if (!computer || !volume)
        return;
    computer->Log.SetStatusText(57112, 0);
    if (CSettings* settings = HostSettings())
        InterlockedExchange(&settings->ScanSectorsAfterAnalysis, 0);
    // The user has said yes to leaving: the stop asks nothing more.
    computer->StopAnalysis(volume, 1);
    computer->Log.AddById(57113);
}

int CApp::ExitConfirmed()
{
    // The restored rectangle, not that of a minimised or maximised window, clamped to a work area.
    RECT rc;
    if (MainWindow && winlib::GetNormalWindowRect(MainWindow, rc))
    {
        // Stored as position and size, the way the mode switch reads them back.
        Settings.WindowLeft = rc.left;
        Settings.WindowTop = rc.top;
        Settings.WindowWidth = rc.right - rc.left;
        Settings.WindowHeight = rc.bottom - rc.top;
    }
    Settings.Save();
    ::PostQuitMessage(0);
    // A mode switch ends the window's loop only: the program goes on in the next mode.
    if (Settings.ExitProcessOnClose && !m_PendingMode)
    {
        StopSplash();
        ::ExitProcess(0);
    }
    return 1;
}

void CApp::StopSplash()
{
    // The splash thread must not be cut off by the process end in the middle of drawing.
    if (Splash)
        Splash->Stop();
}

void CApp::ShowAbout()
{
    CAboutDlg dialog;
    dialog.DoModal(::GetActiveWindow());
}

int CApp::StartMode(int storedMode)
{
    switch (storedMode)
    {
    case ID_MODE_EXPLORER_LEGEND:
    case ID_MODE_EXPLORER:
    case ID_MODE_EXPLORER2:
        return storedMode;
    }
    return ID_MODE_WIZARD4;
}

int CApp::SettingsPageForCommand(UINT commandId)
{
    switch (commandId)
    {
    case ID_SETTINGS_COMMON: return 0;
    case ID_SETTINGS_CONFIRMATIONS: return 1;
    case ID_SETTINGS_FILE_TYPES: return 2;
    case ID_SETTINGS_TEMPORARY_FOLDER: return 3;
    case ID_SETTINGS_DRIVE_ACCESS: return 4;
    case ID_SETTINGS_LOGGING: return 5;
    case ID_SETTINGS_LANGUAGE: return 6;
    }
    return 0;
}

void CApp::ShowSettings(UINT commandId)
{
    CSettingsDlg sheet(GetLangString(160), (UINT)SettingsPageForCommand(commandId), nullptr);
    sheet.DoModal(::GetActiveWindow());
}

void CApp::OpenTargetFolder()
{
    // Explorer started by the program would run as administrator, and so would every file opened from it.
    CUserOpenResult opened = OpenWithUserRights(MainWindow, L"explore", Settings.TargetFolder, SW_SHOWNORMAL);
    std::wstring refusal;
    if (!UserOpenRefusal(opened, Settings.TargetFolder, nullptr, &refusal))
        return;
    if (g_pLog)
        g_pLog->Add(refusal.c_str());
    if (g_pfnMessageBoxW)
        g_pfnMessageBoxW(MainWindow, refusal.c_str(), GetLangString(133), MB_ICONERROR | MB_OK);
}

const wchar_t* CApp::GetHelpFilePath()
{
    static wchar_t path[1024];
    wchar_t exe[MAX_PATH] = L"";
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    exe[MAX_PATH - 1] = 0;
    if (wchar_t* slash = wcsrchr(exe, L'\\'))
        *slash = 0;
    _snwprintf(path, 1024, L"%s\\Vantrell.chm", exe);
    path[1023] = 0;
    return path;
}

void CApp::BuildUrl(wchar_t* out, size_t outChars, const wchar_t* address)
{
    if (!out || !outChars)
        return;
    wcsncpy(out, address ? address : L"", outChars - 1);
    out[outChars - 1] = 0;
}

int CApp::OnHelp(int, UINT commandId, int)
{
    HCURSOR old = ::SetCursor(::LoadCursorW(nullptr, (LPCWSTR)IDC_WAIT));
    wchar_t url[1024];
    switch (LOWORD(commandId))
    {
    case ID_VISIT_WEBSITE:
        BuildUrl(url, 1024, kProductPage);
        ShellOpen(L"open", url, SW_SHOWNORMAL);
        break;
    case ID_EMAIL_SUPPORT:
        BuildUrl(url, 1024, kSupportPage);
        ShellOpen(L"open", url, SW_SHOWNORMAL);
        break;
    case ID_SEND_FEEDBACK:
        BuildUrl(url, 1024, kHomePage);
        ShellOpen(L"open", url, SW_SHOWNORMAL);
        break;
    case ID_RECOVERY_GUIDE:
    {
        wchar_t topic[1200];
        _snwprintf(topic, 1200, L"%s::/files/basics.quickstart.html", GetHelpFilePath());
        topic[1199] = 0;
        g_pfnHtmlHelpW(::GetDesktopWindow(), topic, HH_DISPLAY_TOPIC, 0);
        break;
    }
    case ID_HELP_SEARCH:
    {
        HH_FTS_QUERY query = {};
        query.cbStruct = sizeof(query);
        query.pszSearchQuery = L"";
        query.iProximity = -1;
        g_pfnHtmlHelpW(::GetDesktopWindow(), GetHelpFilePath(), HH_DISPLAY_SEARCH, (DWORD_PTR)&query);
        break;
    }
    default:
        ShellOpen(L"open", GetHelpFilePath(), SW_SHOWNORMAL);
        break;
    }
    ::SetCursor(old);
    return 0;
}

void RegisterProgramDialogs(CExploreDialogs& dialogs)
{
    // The recovery dialog's OK asks the view itself to start the job (WM_START_RECOVERY).
    dialogs.Recover = [](HWND view, CFoundItem*, CVolume* source) -> INT_PTR {
        COnRecoveryDlg dialog(source, view);
        return dialog.DoModal(view);
    };
    dialogs.RecoveryProgress = [](HWND view, CRecovery* job, bool closeWhenDone) -> INT_PTR {
        CRecoveryProgressDlg dialog(job);
        dialog.SetCloseWhenDone(closeWhenDone ? 1 : 0);
        return dialog.DoModal(view);
    };
    dialogs.TryOpenWarning = [](HWND owner) -> INT_PTR {
        CDlgTryOpen dialog;
        return dialog.DoModal(owner);
    };
    dialogs.Information = [](HWND owner, CFoundItem* item, CVolume* volume) -> INT_PTR {
        CFileInformationViewDlg dialog(item, volume);
        return dialog.DoModal(owner);
    };
    dialogs.NewSize = [](HWND owner, CFoundItem* item, CVolume* volume, CNewSizeRule* rule) -> INT_PTR {
        CProbableFileSizeDlg dialog(item, volume);
        INT_PTR result = dialog.DoModal(owner);
        if (result == IDOK && rule)
        {
            rule->Rule = dialog.SizeMode;
            rule->CustomBytes = dialog.CustomSize;
            rule->Scope = dialog.Scope;
        }
        return result;
    };
    // An image that holds the whole drive is opened as a drive by the view.
    dialogs.CreateDriveImage = [](HWND owner, CVolume* volume, std::wstring* imagePath) -> bool {
        CVolumeImage_CreateDlg dialog;
        if (!dialog.StartImage(volume, owner))
            return false;
        dialog.DoModal(owner);
        if (dialog.Finished != 1)
            return false;
        if (imagePath)
            *imagePath = dialog.Job.Path;
        return true;
    };
}

int AppMain(HINSTANCE hInstance)
{
    // Made before the setup's mark is looked at: of a program and a setup that start together, one always sees
    // the other's mark.
    CRunningMark running;
    // First of all, so that a fault anywhere after this point leaves a report and the log.
    CCrashReport::Install();
    ::CoInitialize(nullptr);
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_BAR_CLASSES | ICC_COOL_CLASSES | ICC_PROGRESS_CLASS |
                                                 ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&icc);
    g_Module.Init(hInstance);
    CMessageLoop loop;
    g_Module.AddMessageLoop(&loop);

    g_pApp = new CApp();
    g_pApp->LoadSettings();
    g_pApp->SetRegistryKey(kRegistryKey);

    // While a setup replaces or removes the program's files, the program does not start among them. It lets go
    // of its own mark first: the setup checks that mark, and a program that is only saying so must not stop it.
    if (SetupIsRunning())
    {
        running.Release();
        g_pApp->Languages.SetLanguage(g_pApp->Settings.LanguageIndex);
        g_pfnMessageBoxW(nullptr, GetLangString(IDS_SETUP_RUNNING), CApp::ProductName(), MB_ICONINFORMATION);
        return 0;
    }

    g_pComputer = new CLocalComputer();
    g_pLog = &g_pComputer->Log;
    g_pSignatures = &g_pComputer->Signatures;
    // The recovery jobs ask for another target folder and for open sizes on this thread, over the window active
    // when they start; without answers a target on the source drive or a find of open size would end in silence.
    static CRecoveryQuestions questions;
    g_pComputer->Recovery.Questions = &questions;
    g_pComputer->TryOpenRecovery.Questions = &questions;
    RegisterProgramDialogs(ExploreDialogs());
    // The explore views' commands that open dialogs of their own.
    CVolumeInformationDlg::RegisterExploreCommand();

    if (!IsUserAdmin())
    {
        g_pfnMessageBoxW(nullptr, GetLangString(154), GetLangString(153), MB_ICONERROR);
        return 0;
    }
    g_pApp->Run(CApp::StartMode(g_pApp->Settings.Mode));
    g_pApp->StopSplash();

    g_Module.RemoveMessageLoop();
    g_Module.Term();
    ::CoUninitialize();
    return 0;
}
