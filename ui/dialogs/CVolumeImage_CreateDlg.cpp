// "Creating Drive Image": asks where to save an image of a volume, runs the engine's image writer and shows its
// progress, time, speed and unreadable sectors; an image that holds the drive can then be opened as a drive.
#include "ui/dialogs/CVolumeImage_CreateDlg.h"
#include "app/CApp.h"
#include "engine/base/StringIds.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"
#include "engine/recovery/RecoveryPath.h"
#include "ui/dialogs/DialogText.h"
#include "winlib/CFileDialog.h"
#include <commctrl.h>
#include <wchar.h>

using namespace dialogtext;

namespace
{
const int64_t kFileTimeSecond = 10000000;

bool IsZero(const FILETIME& t)
{
    return t.dwLowDateTime == 0 && t.dwHighDateTime == 0;
}

int64_t SecondsSince(const FILETIME& start)
{
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER a, b;
    a.LowPart = start.dwLowDateTime;
    a.HighPart = start.dwHighDateTime;
    b.LowPart = now.dwLowDateTime;
    b.HighPart = now.dwHighDateTime;
    return b.QuadPart > a.QuadPart ? (int64_t)((b.QuadPart - a.QuadPart) / kFileTimeSecond) : 0;
}

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
}

CVolumeImage_CreateDlg::CVolumeImage_CreateDlg()
    : Thread(INVALID_HANDLE_VALUE), Finished(0), Error(0), m_Volume(nullptr), m_Closing(false), m_PartialTold(false)
{
}

CVolumeImage_CreateDlg::~CVolumeImage_CreateDlg()
{
    if (Thread != INVALID_HANDLE_VALUE && Thread)
    {
        ::InterlockedExchange(&Job.Running, 0);
        CThreadEndNotice::WaitAnsweringSent(Thread, INFINITE);
        ::CloseHandle(Thread);
    }
    if (m_Volume)
        m_Volume->ReleaseUse();
}

std::wstring CVolumeImage_CreateDlg::SuggestedName(CVolume* volume)
{
    if (!volume)
        return L"Image";
    std::wstring name;
    // A drive without a letter (a disk, an image, a found partition) is named by its label alone.
    if (IsLetter(volume->DriveLetter))
        name = volume->Label[0] ? Format(IDS_IMAGE_NAME_LABEL, L"Image from drive %C (%s)", volume->DriveLetter,
                                         volume->Label)
                                : Format(IDS_IMAGE_NAME, L"Image from drive %C", volume->DriveLetter);
    else
        name = volume->Label[0] ? std::wstring(volume->Label) : std::wstring(L"Image");
    // A label comes from the disk: it must not make the name a path.
    return MakeSafeComponent(name.c_str());
}

int CVolumeImage_CreateDlg::Percent(int64_t position, int64_t total)
{
    if (position <= 0 || total <= 0)
        return 0;
    if (position >= total)
        return 100;
    // position < total, so the product cannot leave 64 bits for any volume there is.
    return (int)(position * 100 / total);
}

std::wstring CVolumeImage_CreateDlg::SpeedText(int64_t position, int64_t milliseconds)
{
    if (position <= 0 || milliseconds <= 0)
        return std::wstring();
    int64_t kilobytes = position * 512 / 1024;
    // Kilobytes a millisecond times 1000, without the product leaving 64 bits.
    int64_t perSecond = kilobytes / milliseconds * 1000 + kilobytes % milliseconds * 1000 / milliseconds;
    return Format(IDS_IMAGE_SPEED, L"%s KB/s", Grouped(perSecond).c_str());
}

std::wstring CVolumeImage_CreateDlg::ElapsedText(int64_t seconds)
{
    if (seconds < 0)
        seconds = 0;
    SYSTEMTIME st = {};
    st.wYear = 2000;
    st.wMonth = 1;
    st.wDay = 1;
    st.wHour = (WORD)((seconds / 3600) % 24);
    st.wMinute = (WORD)((seconds / 60) % 60);
    st.wSecond = (WORD)(seconds % 60);
    wchar_t text[64] = L"";
    ::GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_FORCE24HOURFORMAT | TIME_NOTIMEMARKER, &st, nullptr, text, 64);
    return text;
}

int CVolumeImage_CreateDlg::StartImage(CVolume* volume, HWND owner)
{
    if (!volume || Thread != INVALID_HANDLE_VALUE)
        return 0;
    std::wstring filter = Lang(IDS_IMAGE_FILTER);
    filter += L'\0';
    filter += L"*.dsk";
    filter += L'\0';
    filter += Lang(IDS_ALL_FILES_FILTER);
    filter += L'\0';
    filter += L"*.*";
    filter += L'\0';
    std::wstring suggested = SuggestedName(volume);
    CFileDialog save(FALSE, L"dsk", suggested.c_str(),
                     OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_ENABLESIZING, filter.c_str(),
                     owner);
    if (save.DoModal(owner) != IDOK || !save.m_szFileName[0] || wcslen(save.m_szFileName) >= IMAGE_PATH_CHARS)
        return 0;
    wcscpy(Job.Path, save.m_szFileName);
    Job.Volume = volume;
    if (!m_Volume)
    {
        // The volume list keeps a volume in use through a rebuild until the dialog is done with it.
        m_Volume = volume;
        m_Volume->AddUse();
    }
    return 1;
}

CVolume* CVolumeImage_CreateDlg::CreateAndOpen(CVolume* volume, HWND owner)
{
    CVolumeImage_CreateDlg dialog;
    if (!dialog.StartImage(volume, owner))
        return nullptr;
    dialog.DoModal(owner);
    if (dialog.Finished != 1 || !g_pComputer)
        return nullptr;
    return g_pComputer->OpenImage(dialog.Job.Path);
}

LRESULT CVolumeImage_CreateDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    CenterWindow(GetParent());
    ::SendMessageW(GetDlgItem(IDC_IMAGE_PROGRESS), PBM_SETRANGE32, 0, 100);
    Finished = 0;
    Error = 0;
    m_PartialTold = false;
    m_Path.SubclassWindow(GetDlgItem(IDC_IMAGE_PATH));
    m_Path.SetBold(true);
    Register(L"CreateImageDialog", m_hWnd);
    ShowValues();
    SetTimer(TimerId, TimerMilliseconds);
    // The writer's first notice must find the window: it starts only now.
    Job.Window = m_hWnd;
    if (Job.Volume)
        Thread = StartImageJob(&Job);
    if (Thread == INVALID_HANDLE_VALUE)
        PostMessage(WM_IMAGE_ERROR, 0, Job.Volume ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
    return TRUE;
}

LRESULT CVolumeImage_CreateDlg::OnTextsTranslated(UINT, WPARAM, LPARAM, BOOL&)
{
    ShowValues();
    return 0;
}

void CVolumeImage_CreateDlg::ShowValues()
{
    m_Path.SetText(Job.Path[0] ? Job.Path : L"");
    SetDlgItemText(IDC_IMAGE_BAD, Grouped(Job.ReadProgress().BadSectors).c_str());
    if (Finished)
        SetDlgItemText(IDCANCEL, GetLangString(IDS_OK));
    ShowProgress();
}

LRESULT CVolumeImage_CreateDlg::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
{
    if (wParam != TimerId)
    {
        bHandled = FALSE;
        return 0;
    }
    ShowProgress();
    return 0;
}

void CVolumeImage_CreateDlg::ShowProgress()
{
    if (Finished || m_Closing)
        return;
    HWND bar = GetDlgItem(IDC_IMAGE_PROGRESS);
    // The writer changes the 64-bit figures on its own thread: each is read whole, or a position could be read
    // half old and half new.
    CImageProgress progress = Job.ReadProgress();
    if (!progress.Running)
    {
        ::SendMessageW(bar, PBM_SETPOS, 0, 0);
        return;
    }
    ::SendMessageW(bar, PBM_SETPOS, Percent(progress.Position, progress.TotalSectors), 0);
    ShowFigures(progress.Position, progress.BadSectors, false);
}

void CVolumeImage_CreateDlg::ShowFigures(int64_t position, int64_t badSectors, bool final)
{
    SetDlgItemText(IDC_IMAGE_BAD, Grouped(badSectors).c_str());
    // The writer sets its start when its thread runs; until then nothing has taken any time.
    if (IsZero(Job.StartTime))
        return;
    int64_t seconds = SecondsSince(Job.StartTime);
    SetDlgItemText(IDC_IMAGE_ELAPSED, ElapsedText(seconds).c_str());
    // While copying, the speed is shown once a second has passed; the last figure is over the whole copy.
    int64_t milliseconds = final ? (int64_t)(DWORD)(::GetTickCount() - Job.StartTick) : seconds * 1000;
    std::wstring speed = SpeedText(position, milliseconds);
    if (!speed.empty() && (final || seconds >= 1))
        SetDlgItemText(IDC_IMAGE_SPEED, speed.c_str());
}

LRESULT CVolumeImage_CreateDlg::OnImageDone(UINT, WPARAM, LPARAM, BOOL&)
{
    // A writer stopped by the user also says it is done; its image is not whole.
    if (m_Closing || Finished)
        return 0;
    CImageProgress progress = Job.ReadProgress();
    int64_t bad = progress.BadSectors;
    int64_t total = progress.TotalSectors;
    // A stop by the user closes the dialog before this comes, so an image that is not whole here read nothing of a
    // drive whose size was never learnt; the user is told as when every read fails.
    if ((total > 0 && bad >= total) || (total <= 0 && !Job.Complete))
    {
        // Every read failed: the file held zeros, not the drive (the writer has removed it).
        Error = ERROR_READ_FAULT;
        if (g_pfnMessageBoxW)
            g_pfnMessageBoxW(m_hWnd, GetLangString(IDS_IMAGE_NOTHING_READ), GetLangString(133), MB_ICONERROR | MB_OK);
        Close();
        return 0;
    }
    // A writer that stopped before the end leaves no image of the drive: nothing to show as done or to open,
    // but the user is told where the part it copied is kept.
    if (!Job.Complete)
    {
        TellPartial();
        Close();
        return 0;
    }
    ShowFigures(total, bad, true);
    Finished = 1;
    ::SendMessageW(GetDlgItem(IDC_IMAGE_PROGRESS), PBM_SETPOS, 100, 0);
    SetDlgItemText(IDCANCEL, GetLangString(IDS_OK));
    if (bad > 0 && g_pfnMessageBoxW)
        g_pfnMessageBoxW(m_hWnd, Format(IDS_IMAGE_BAD_SECTORS, L"The image is finished, but %I64d sector(s) of the drive "
                                        L"could not be read; the image holds zeros in their place.", bad).c_str(),
                         GetLangString(128), MB_ICONWARNING | MB_OK);
    return 0;
}

LRESULT CVolumeImage_CreateDlg::OnImageError(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    if (m_Closing)
        return 0;
    Finished = 0;
    Error = lParam ? (DWORD)lParam : (DWORD)ERROR_GEN_FAILURE;
    // "Error", and what the system says went wrong (a full disk, a missing folder, a drive that will not open).
    std::wstring text = GetLangString(133);
    std::wstring reason = SystemError(Error);
    if (!reason.empty())
        text += L"\n\n" + reason;
    // What the writer copied before the failure is kept: the same box says where.
    std::wstring partial = PartialText();
    if (!partial.empty())
    {
        text += L"\n\n" + partial;
        m_PartialTold = true;
    }
    if (g_pfnMessageBoxW)
        g_pfnMessageBoxW(m_hWnd, text.c_str(), L"", MB_ICONERROR | MB_OK);
    Close();
    return 0;
}

std::wstring CVolumeImage_CreateDlg::PartialText()
{
    // Read once the writer has ended: it writes these last.
    if (!Job.PartialPath[0] || Job.Complete)
        return std::wstring();
    CImageProgress progress = Job.ReadProgress();
    int64_t untried = AtomicRead64(&Job.UntriedSectors);
    int64_t read = progress.TotalSectors - untried - progress.BadSectors;
    if (read < 0)
        read = 0;
    return Format(IDS_IMAGE_PARTIAL, L"The image is not complete: %I64d sector(s) of the drive were never read. The "
                  L"%I64d sector(s) that were read are kept in the file \"%s\".", untried, read, Job.PartialPath);
}

void CVolumeImage_CreateDlg::TellPartial()
{
    if (m_PartialTold)
        return;
    std::wstring text = PartialText();
    if (text.empty())
        return;
    m_PartialTold = true;
    if (g_pfnMessageBoxW)
        g_pfnMessageBoxW(m_hWnd, text.c_str(), GetLangString(128), MB_ICONWARNING | MB_OK);
}

bool CVolumeImage_CreateDlg::StopWriter()
{
    if (Thread == INVALID_HANDLE_VALUE || !Thread)
        return true;
    ::InterlockedExchange(&Job.Running, 0);
    // The writer stops before its next chunk, which on a failing drive may take long: the dialog goes on painting
    // and answering until the notice of the thread's end comes.
    if (::WaitForSingleObject(Thread, 0) != WAIT_OBJECT_0)
    {
        if (m_WriterEnd.Watch(Thread, INFINITE, m_hWnd, WM_THREAD_ENDED))
            return false;
        CThreadEndNotice::WaitAnsweringSent(Thread, INFINITE);
    }
    ::CloseHandle(Thread);
    Thread = INVALID_HANDLE_VALUE;
    return true;
}

void CVolumeImage_CreateDlg::Close()
{
    // Once: a second click while the writer winds down changes nothing.
    if (m_Closing)
        return;
    m_Closing = true;
    KillTimer(TimerId);
    if (StopWriter())
    {
        TellPartial();
        EndDialog(0);
    }
}

LRESULT CVolumeImage_CreateDlg::OnWriterEnded(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    if (!m_WriterEnd.Takes(wParam))
        return 0;
    ::CloseHandle(Thread);
    Thread = INVALID_HANDLE_VALUE;
    // A writer the user stopped keeps what it copied: the user is told where.
    TellPartial();
    EndDialog(0);
    return 0;
}

LRESULT CVolumeImage_CreateDlg::OnClose(WORD, WORD, HWND, BOOL&)
{
    Close();
    return 0;
}

LRESULT CVolumeImage_CreateDlg::OnHelpButton(WORD, WORD, HWND, BOOL&)
{
    ::PostMessageW(GetParent(), WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);
    return 0;
}
