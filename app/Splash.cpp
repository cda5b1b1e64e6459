// The splash screen's thread and window.
#include "app/Splash.h"

namespace
{
const int kPostAttempts = 10;
const DWORD kPostRetryMs = 100;
// Stop waits this long at most for the thread to have its queue and to end; the thread does nothing that
// could take longer, so only a broken thread is left behind (the process end takes it).
const int kStopAttempts = 100;
const DWORD kStopWaitMs = 10000;
}

Splash::Splash()
    : Bitmap(nullptr), CloseOnClick(0), ThreadId(0), Thread(INVALID_HANDLE_VALUE), CloseAfterMs(DefaultCloseAfterMs), Waiting(0)
{
}

Splash::~Splash()
{
    if (ThreadId)
        PostQuit();
    if (Thread && Thread != INVALID_HANDLE_VALUE)
        ::CloseHandle(Thread);
}

HANDLE Splash::Start()
{
    DWORD id = 0;
    ::InterlockedExchange(&Waiting, 0);
    HANDLE thread = ::CreateThread(nullptr, 0, ThreadProc, this, 0, &id);
    if (!thread)
        return nullptr;
    ThreadId = id;
    Thread = thread;
    return thread;
}

void Splash::PostQuit()
{
    for (int i = 0; i < kPostAttempts; ++i)
    {
        if (::PostThreadMessageW(ThreadId, WM_QUIT, 0, 0))
            return;
        ::Sleep(kPostRetryMs);
    }
}

void Splash::Stop()
{
    if (!ThreadId || !Thread || Thread == INVALID_HANDLE_VALUE)
        return;
    // The post fails until the thread has made its queue, which is the first thing it does.
    bool posted = false;
    for (int i = 0; i < kStopAttempts && !posted; ++i)
    {
        if (::WaitForSingleObject(Thread, 0) == WAIT_OBJECT_0)
            break;
        posted = ::PostThreadMessageW(ThreadId, WM_QUIT, 0, 0) != FALSE;
        if (!posted)
            ::Sleep(kPostRetryMs);
    }
    ::WaitForSingleObject(Thread, kStopWaitMs);
    ::CloseHandle(Thread);
    Thread = INVALID_HANDLE_VALUE;
    ThreadId = 0;
    ::InterlockedExchange(&Waiting, 0);
}

DWORD WINAPI Splash::ThreadProc(void* param)
{
    Splash* self = (Splash*)param;
    MSG msg;
    // The queue exists from here on, so a quit posted to the thread is never lost.
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);

    SplashView view(self->Bitmap, (BYTE)(self->CloseOnClick ? 1 : 0), self->CloseAfterMs);
    RECT rc = {0, 0, 400, 300};
    HWND window = view.Create(nullptr, rc, nullptr, WS_DLGFRAME, WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
    // Shown without taking the activation: the first mode window, made meanwhile on the UI thread, keeps the
    // keyboard when the picture goes.
    if (window)
        ::ShowWindow(window, SW_SHOWNOACTIVATE);
    ::InterlockedExchange(&self->Waiting, 1);

    BOOL got;
    while ((got = ::GetMessageW(&msg, nullptr, 0, 0)) != 0 && got != -1)
    {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    if (view.m_hWnd && ::IsWindow(view.m_hWnd))
        ::SendMessageW(view.m_hWnd, WM_CLOSE, 0, 0);
    return 0;
}

LRESULT Splash::SplashView::OnCreate(UINT msg, WPARAM w, LPARAM l, BOOL&)
{
    LRESULT result = DefWindowProc(msg, w, l);
    ModifyStyle(WS_CAPTION, 0);
    if (!Bitmap)
        return -1;
    BITMAP info = {};
    if (!::GetObjectW(Bitmap, sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight <= 0)
        return -1;
    Picture = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_BITMAP, 0, 0, info.bmWidth,
                                info.bmHeight, m_hWnd, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (Picture)
        ::SendMessageW(Picture, STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)Bitmap);
    // The style changed above: the frame is recomputed with the move.
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, info.bmWidth, info.bmHeight,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    CenterWindow();
    UpdateWindow();
    SetTimer(TimerId, CloseAfterMs);
    return result == -1 ? -1 : 0;
}

LRESULT Splash::SplashView::OnButtonDown(UINT, WPARAM, LPARAM, BOOL&)
{
    if (CloseOnClick)
        SendMessage(WM_CLOSE);
    return 0;
}

LRESULT Splash::SplashView::OnTimer(UINT, WPARAM w, LPARAM, BOOL& bHandled)
{
    if (w != TimerId)
    {
        bHandled = FALSE;
        return 0;
    }
    KillTimer(TimerId);
    SendMessage(WM_CLOSE);
    return 0;
}
