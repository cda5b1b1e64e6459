// Runs a program while a key of the current user's registry is volatile, so that no lasting key can be made
// below it: the installer's check uses it to give the setup program a registry it cannot write. The keys it
// made are deleted again before it ends.
//   VolatileKey.exe "Software\Vantrell\Media\1.0" setup.exe /S /D=C:\Somewhere
// Exit code: the program's, or 100 when the key could not be made or the program not started.
#include <windows.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace
{
// Makes every missing part of the path, the last one volatile; returns the parts made, deepest last.
bool MakeKeys(const std::wstring& path, std::vector<std::wstring>& made)
{
    size_t from = 0;
    for (;;)
    {
        size_t end = path.find(L'\\', from);
        std::wstring part = path.substr(0, end);
        bool last = end == std::wstring::npos;
        HKEY key = nullptr;
        DWORD disposition = 0;
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, part.c_str(), 0, nullptr,
                              last ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, &key,
                              &disposition) != ERROR_SUCCESS)
            return false;
        ::RegCloseKey(key);
        if (disposition == REG_CREATED_NEW_KEY)
            made.push_back(part);
        else if (last)
            return false;  // a lasting key of that name is already there: it cannot become volatile
        if (last)
            return true;
        from = end + 1;
    }
}
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
    {
        printf("usage: VolatileKey KEY PROGRAM [ARGUMENTS...]\n");
        return 100;
    }
    std::vector<std::wstring> made;
    bool ready = MakeKeys(argv[1], made);
    DWORD code = 100;
    if (!ready)
        printf("the volatile key could not be made\n");
    else
    {
        std::wstring command;
        for (int i = 2; i < argc; ++i)
        {
            if (i > 2)
                command += L' ';
            std::wstring arg = argv[i];
            command += arg.find(L' ') != std::wstring::npos && arg[0] != L'/' ? L"\"" + arg + L"\"" : arg;
        }
        STARTUPINFOW startup = {sizeof(startup)};
        PROCESS_INFORMATION process = {};
        if (::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        {
            ::WaitForSingleObject(process.hProcess, INFINITE);
            ::GetExitCodeProcess(process.hProcess, &code);
            ::CloseHandle(process.hThread);
            ::CloseHandle(process.hProcess);
        }
        else
            printf("the program could not be started\n");
    }
    for (size_t i = made.size(); i-- > 0;)
        ::RegDeleteKeyW(HKEY_CURRENT_USER, made[i].c_str());
    return (int)code;
}
