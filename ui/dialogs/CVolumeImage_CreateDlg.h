// "Creating Drive Image": asks where to save an image of a volume, runs the engine's image writer and shows its
// progress, time, speed and unreadable sectors; an image that holds the drive can then be opened as a drive.
//
//   CVolume* image = CVolumeImage_CreateDlg::CreateAndOpen(volume, view);   // the whole command; then refill
// or step by step:
//   CVolumeImage_CreateDlg dlg;
//   if (dlg.StartImage(volume, view)) { dlg.DoModal(view); if (dlg.Finished) OpenImage(dlg.Job.Path); }
#pragma once
#include "engine/base/Messages.h"
#include "engine/computer/CImageJob.h"
#include "resources/resource.h"
#include "ui/controls/CLabel.h"
#include "winlib/CDialogImpl.h"
#include "winlib/CThreadEndNotice.h"
#include <string>

class CVolume;

class CVolumeImage_CreateDlg : public CDialogImpl<CVolumeImage_CreateDlg>
{
public:
    enum { IDD = IDD_CREATE_IMAGE };
    enum { TimerId = 250, TimerMilliseconds = 250 };

    CVolumeImage_CreateDlg();
    // Stops a writer that still runs and waits for it: the job it writes into is this object's.
    ~CVolumeImage_CreateDlg();

    // Asks where to save the image (the save dialog over owner, "<name>.dsk" suggested). 1 when a path was chosen:
    // the writer starts when the dialog opens, after the dialog's window is the job's; 0 when cancelled.
    int StartImage(CVolume* volume, HWND owner = ::GetActiveWindow());
    // The command: asks, shows the dialog modally over owner and, when the image holds the drive, opens it as a
    // volume of the computer (the caller refills its drive tree). The opened volume, or null.
    static CVolume* CreateAndOpen(CVolume* volume, HWND owner);

    CImageJob Job;
    HANDLE Thread;   // the writer's thread; INVALID_HANDLE_VALUE before it starts
    int Finished;    // 1 once the writer ended with an image of the whole drive; only such an image may be opened
    DWORD Error;     // the system's code of a failed image, 0 otherwise

    // "Image from drive E (DATA)" for a volume, safe as a file name.
    static std::wstring SuggestedName(CVolume* volume);
    // Percent of the sectors done (0 when the total is not known), 0..100.
    static int Percent(int64_t position, int64_t total);
    // Kilobytes a second over the time taken, grouped, with its unit: "1 024 KB/s"; "" before a sector is done.
    static std::wstring SpeedText(int64_t position, int64_t milliseconds);
    // Hours, minutes and seconds of an elapsed time in the user's time format, 24 hours.
    static std::wstring ElapsedText(int64_t seconds);

    BEGIN_MSG_MAP(CVolumeImage_CreateDlg)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        MESSAGE_HANDLER(WM_IMAGE_DONE, OnImageDone)
        MESSAGE_HANDLER(WM_IMAGE_ERROR, OnImageError)
        MESSAGE_HANDLER(WM_TEXTS_TRANSLATED, OnTextsTranslated)
        MESSAGE_HANDLER(WM_THREAD_ENDED, OnWriterEnded)
        COMMAND_ID_HANDLER(IDCANCEL, OnClose)
        COMMAND_ID_HANDLER(IDOK, OnClose)
        COMMAND_ID_HANDLER(IDHELP, OnHelpButton)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& bHandled);
    LRESULT OnImageDone(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnImageError(UINT, WPARAM, LPARAM lParam, BOOL&);
    LRESULT OnTextsTranslated(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnClose(WORD, WORD, HWND, BOOL&);
    LRESULT OnHelpButton(WORD, WORD, HWND, BOOL&);
    LRESULT OnWriterEnded(UINT, WPARAM wParam, LPARAM, BOOL&);
    void ShowProgress();
    void ShowValues();
    // Unreadable sectors, elapsed time and speed; final: the figures of the whole copy.
    void ShowFigures(int64_t position, int64_t badSectors, bool final);
    // Stops the writer and ends the dialog once its thread has ended (the dialog paints meanwhile).
    void Close();
    // Asks the writer to stop; true when its thread has ended, false when the notice of its end is to come.
    bool StopWriter();
    // What the dialog says of an image that is not complete and where its copied part is kept ("" when
    // there is none), and the box that says it, once.
    std::wstring PartialText();
    void TellPartial();

    CLabel m_Path;
    CVolume* m_Volume;   // held in use from StartImage until the object goes
    bool m_Closing;
    bool m_PartialTold;
    CThreadEndNotice m_WriterEnd;
};
