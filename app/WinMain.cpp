// Entry point of MediaVantrell.exe.
#include "app/CApp.h"

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int)
{
    return AppMain(hInstance);
}
