// The splash screen: a borderless picture in the middle of the screen, shown by a thread of its own.
//
//   Splash* splash = new Splash();
//   splash->Bitmap = bitmap;            // the picture (kept; the splash never frees it)
//   splash->CloseOnClick = 1;
//   splash->Start();                    // the calling thread goes on at once
//   ...
//   splash->Stop();                     // before the process ends: the thread leaves its loop and ends
// The window closes itself after CloseAfterMs (2511 ms) or on a left or right click when CloseOnClick is set; the
// thread then idles in its own loop until Stop. It touches nothing but its own object and window.
#pragma once
#include <windows.h>
#include "winlib/CWindowImpl.h"

struct Splash
{
    enum { TimerId = 2511, DefaultCloseAfterMs = 2511 };

    HBITMAP Bitmap;
    int CloseOnClick;
    DWORD ThreadId;
    HANDLE Thread;
    // How long the picture stays; tests that look at it for longer raise it.
    DWORD CloseAfterMs;
    // Set by the thread once its window is made (or refused) and it waits for messages; a window seen
    // before then may be one still being made.
    volatile LONG Waiting;

    Splash();
    virtual ~Splash();

    // Starts the thread; the handle, or null when it could not start.
    HANDLE Start();
    // Ends the thread (its window, if still shown, is closed by the thread itself) and waits for it.
    void Stop();

    class SplashView : public CWindowImpl<SplashView>
    {
    public:
        HBITMAP Bitmap;
        HWND Picture;
        BYTE CloseOnClick;
        DWORD CloseAfterMs;

        SplashView(HBITMAP bitmap, BYTE closeOnClick, DWORD closeAfterMs)
            : Bitmap(bitmap), Picture(nullptr), CloseOnClick(closeOnClick), CloseAfterMs(closeAfterMs) {}

        static LPCWSTR GetWndClassName() { return L"VantrellSplash"; }

        BEGIN_MSG_MAP(SplashView)
            MESSAGE_HANDLER(WM_CREATE, OnCreate)
            MESSAGE_HANDLER(WM_LBUTTONDOWN, OnButtonDown)
            MESSAGE_HANDLER(WM_RBUTTONDOWN, OnButtonDown)
            MESSAGE_HANDLER(WM_TIMER, OnTimer)
        END_MSG_MAP()

    private:
        LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
        LRESULT OnButtonDown(UINT, WPARAM, LPARAM, BOOL&);
        LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
    };

private:
    Splash(const Splash&);
    Splash& operator=(const Splash&);

    static DWORD WINAPI ThreadProc(void* param);
    // Posts WM_QUIT to the thread, retried while its queue cannot take it yet.
    void PostQuit();
};
