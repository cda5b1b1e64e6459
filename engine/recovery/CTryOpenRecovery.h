// The try-to-open job: recovers the first chosen file into the temporary folder, opens it and keeps the record of
// every temporary copy for the exits to delete.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "engine/recovery/CRecovery.h"

// True for a name whose type can run code when opened with its associated program (exe, com,
// scr, bat, cmd, js, vbs, hta, lnk, url, msi, reg, ps1, macro documents, disk images and the like,
// and every type the system's AssocIsDangerous names), compared without case, and for a name
// without a type.
bool IsExecutableType(const wchar_t* name);
// True for a name whose type only shows or plays what it holds (pictures, camera raw images, plain text, audio,
// video), compared without case; never for a type IsExecutableType names. Only such a copy is opened when it could
// not carry the Internet zone's mark.
bool IsInertType(const wchar_t* name);
// Seam of the system's list of dangerous types (Wine's answers no to every type).
extern BOOL(WINAPI* g_pfnAssocIsDangerous)(LPCWSTR type);

class CTryOpenRecovery : public CRecovery
{
public:
    CTryOpenRecovery();
    ~CTryOpenRecovery();

    // The job with the temporary folder as target; Recovered is not reset. It opens one file: the
    // first file of Files (folders and volume nodes before it are passed over; the rest of Files is
    // dropped). Returns the thread, or INVALID_HANDLE_VALUE when it cannot start (no file among
    // Files, or a job still runs).
    HANDLE StartAndOpen(CVolume* volume = 0);

    // The record of temporary copies, kept until the program ends. Every file a try-open job leaves
    // in the temporary folder is in it, whether it was opened or not (refused type, failed open,
    // abort in mid-copy, partial copy). Exits call DeleteTemporaryFiles on the user-interface
    // thread: when the record holds files, it asks text 200 "Delete temporary files?" (caption
    // 157) through the host's questions and on Yes deletes them and empties the record. Returns 1.
    int DeleteTemporaryFiles();

    // Paths in the record, in the order they were written. Each copy carries the Internet zone's mark
    // (a "Zone.Identifier" stream), so that its program opens it as a file from elsewhere.
    std::vector<std::wstring> GetTemporaryFiles();

    // Why the last job's copy was not handed to a program, as logged; "" when it was opened or not tried: its
    // type runs code; it could not be marked and its type is not inert; the program's rights could not be read;
    // or the program runs as administrator and the desktop shell could not open it with the user's rights, or did
    // not answer in time. The progress dialog shows it once the job has ended.
    std::wstring GetOpenRefusal() override;

protected:
    void AfterLastFile();
    void FileKept(const std::wstring& path, HANDLE file);
    void FileIdentityKept(const CKeptFile& kept) override;

private:
    // Logs why the copy is not opened (an error of the text's kind) and keeps the text for the user interface.
    void Refuse(UINT textId, const std::wstring& text);

    // Deletes one copy of the record when its path still leads to the very file written (the folder reached is the
    // one it was written in, the file there is that file, and no link is on the way); true when it is gone.
    bool DeleteKeptCopy(const std::wstring& path);

    std::vector<std::wstring> TemporaryFiles;
    std::vector<CKeptFile> m_kept;  // what each copy of the record is, under m_filesLock
    std::wstring m_openRefusal;    // under m_filesLock
    std::wstring m_markedPath;     // the last copy kept, under m_filesLock
    DWORD m_markError;             // 0 when that copy carries the mark, else the system error; under m_filesLock
    CRITICAL_SECTION m_filesLock;
};
