// What the installer's check asks of Windows from inside a prefix, as the system or a user would:
//   InstallerProbe.exe quiet-uninstall       runs the installed-programs entry's QuietUninstallString as the
//                                            system's list of programs does and gives its exit code
//   InstallerProbe.exe run COMMAND_LINE      runs the command line as it stands (a setup's /D= takes no quotes,
//                                            however many spaces the folder has) and gives its exit code
//   InstallerProbe.exe mark NAME             exit code 0 while a mutex of that name exists, 1 otherwise
//   InstallerProbe.exe hold NAME...          holds mutexes of those names until it is ended (a program that
//                                            runs, of a version that does not know the setup's mutex)
//   InstallerProbe.exe click TEXT=CONTROL... for each step in turn: waits for a window that shows TEXT (in its
//                                            title, or in any control in it) and holds an enabled CONTROL (its
//                                            id, or its text without the "&"), prints the window's texts and
//                                            clicks that control
// Exit code 100 when the probe itself could not do its part (no entry, a window that never came).
#include <windows.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace
{
const DWORD kWindowWaitMs = 120000;

std::string Narrow(const std::wstring& text)
{
    int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], n, nullptr, nullptr);
    return out;
}

int Run(wchar_t* command)
{
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    {
        printf("it could not be started (%lu)\n", ::GetLastError());
        return 100;
    }
    DWORD code = 100;
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    printf("exit code %lu\n", code);
    return (int)code;
}

int QuietUninstall()
{
    wchar_t command[2048];
    DWORD bytes = sizeof(command);
    LONG result = ::RegGetValueW(HKEY_LOCAL_MACHINE,
                                 L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\MediaVantrell",
                                 L"QuietUninstallString", RRF_RT_REG_SZ, nullptr, command,
                                 &bytes);
    if (result != ERROR_SUCCESS)
    {
        printf("no QuietUninstallString (%ld)\n", result);
        return 100;
    }
    printf("running: %s\n", Narrow(command).c_str());
    return Run(command);
}

int MarkExists(const wchar_t* name)
{
    HANDLE mark = ::OpenMutexW(SYNCHRONIZE, FALSE, name);
    DWORD error = ::GetLastError();
    if (mark)
        ::CloseHandle(mark);
    return mark || error == ERROR_ACCESS_DENIED ? 0 : 1;
}

int Hold(int count, wchar_t** names)
{
    for (int i = 0; i < count; ++i)
        if (!::CreateMutexW(nullptr, FALSE, names[i]))
        {
            printf("%s could not be made\n", Narrow(names[i]).c_str());
            return 100;
        }
    printf("held\n");
    fflush(stdout);
    ::Sleep(INFINITE);
    return 0;
}

struct WindowTexts
{
    std::vector<std::wstring> Texts;
};

BOOL CALLBACK CollectText(HWND window, LPARAM param)
{
    if (!::IsWindowVisible(window))
        return TRUE;
    wchar_t text[2048] = L"";
    ::GetWindowTextW(window, text, 2048);
    if (text[0])
        ((WindowTexts*)param)->Texts.push_back(text);
    return TRUE;
}

WindowTexts TextsOf(HWND top)
{
    WindowTexts texts;
    CollectText(top, (LPARAM)&texts);
    ::EnumChildWindows(top, CollectText, (LPARAM)&texts);
    return texts;
}

struct Search
{
    std::wstring Text;
    std::wstring Control;  // its text, or empty for the id
    int Id;
    HWND Top;
    HWND Found;
};

std::wstring WithoutAccelerator(const wchar_t* text)
{
    std::wstring out;
    for (; *text; ++text)
        if (*text != L'&')
            out += *text;
    return out;
}

BOOL CALLBACK FindControl(HWND window, LPARAM param)
{
    Search* search = (Search*)param;
    wchar_t text[512] = L"";
    ::GetWindowTextW(window, text, 512);
    bool named = search->Control.empty() ? ::GetDlgCtrlID(window) == search->Id
                                         : WithoutAccelerator(text) == search->Control;
    if (named && ::IsWindowVisible(window) && ::IsWindowEnabled(window))
    {
        search->Found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindTop(HWND top, LPARAM param)
{
    Search* search = (Search*)param;
    if (!::IsWindowVisible(top))
        return TRUE;
    WindowTexts texts = TextsOf(top);
    bool shows = false;
    for (size_t i = 0; i < texts.Texts.size() && !shows; ++i)
        shows = texts.Texts[i].find(search->Text) != std::wstring::npos;
    if (!shows)
        return TRUE;
    search->Found = nullptr;
    ::EnumChildWindows(top, FindControl, param);
    if (!search->Found)
        return TRUE;
    search->Top = top;
    return FALSE;
}

BOOL CALLBACK PrintTop(HWND top, LPARAM)
{
    if (!::IsWindowVisible(top))
        return TRUE;
    WindowTexts texts = TextsOf(top);
    printf("  window:");
    for (size_t i = 0; i < texts.Texts.size(); ++i)
        printf(" [%s]", Narrow(texts.Texts[i]).c_str());
    printf("\n");
    return TRUE;
}

int Click(int count, wchar_t** steps)
{
    for (int i = 0; i < count; ++i)
    {
        std::wstring step = steps[i];
        size_t at = step.rfind(L'=');
        if (at == std::wstring::npos)
        {
            printf("a step is TEXT=CONTROL: %s\n", Narrow(step).c_str());
            return 100;
        }
        std::wstring control = step.substr(at + 1);
        bool byId = !control.empty() && control.find_first_not_of(L"0123456789") == std::wstring::npos;
        Search search = {step.substr(0, at), byId ? L"" : control, byId ? _wtoi(control.c_str()) : 0, nullptr,
                         nullptr};
        DWORD start = ::GetTickCount();
        while (!search.Top && ::GetTickCount() - start < kWindowWaitMs)
        {
            ::EnumWindows(FindTop, (LPARAM)&search);
            if (!search.Top)
                ::Sleep(100);
        }
        if (!search.Top)
        {
            printf("no window showed \"%s\" with the control %s; the windows there were:\n",
                   Narrow(search.Text).c_str(), Narrow(control).c_str());
            ::EnumWindows(PrintTop, 0);
            return 100;
        }
        printf("%s:", Narrow(step).c_str());
        WindowTexts texts = TextsOf(search.Top);
        for (size_t k = 0; k < texts.Texts.size(); ++k)
            printf(" [%s]", Narrow(texts.Texts[k]).c_str());
        printf("\n");
        fflush(stdout);
        // Posted, as a click arrives: a box the click opens cannot hold this probe.
        ::PostMessageW(search.Found, BM_CLICK, 0, 0);
        // The next step's window is looked for once this one has taken the click.
        DWORD_PTR ignored;
        ::SendMessageTimeoutW(search.Top, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
        ::Sleep(300);
    }
    return 0;
}
}

int wmain(int argc, wchar_t** argv)
{
    std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"quiet-uninstall" && argc == 2)
        return QuietUninstall();
    if (command == L"run" && argc == 3)
        return Run(argv[2]);
    if (command == L"mark" && argc == 3)
        return MarkExists(argv[2]);
    if (command == L"hold" && argc > 2)
        return Hold(argc - 2, argv + 2);
    if (command == L"click" && argc > 2)
        return Click(argc - 2, argv + 2);
    printf("usage: InstallerProbe quiet-uninstall | run COMMAND_LINE | mark NAME | hold NAME... | click TEXT=CONTROL...\n");
    return 100;
}
