// Entry point of MediaVantrell.exe.
#include "app/CApp.h"

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int)
{
    // Held for the whole run and never waited on: the setup and the uninstaller look for these names and
    // leave the program folder alone while a copy of the program runs, in this session or another one (the
    // global name cannot be made without the rights the program asks for; the session's name always can).
    HANDLE running = ::CreateMutexW(nullptr, FALSE, L"MediaVantrellRunning");
    HANDLE runningGlobal = ::CreateMutexW(nullptr, FALSE, L"Global\\MediaVantrellRunning");
    int code = AppMain(hInstance);
    if (runningGlobal)
        ::CloseHandle(runningGlobal);
    if (running)
        ::CloseHandle(running);
    return code;
}
