// The data viewer's inner pane: reads what the frame selects through the engine on a worker and shows it in the
// hex editor.
#include "ui/frame/CHexEditor_Pane.h"

#include "engine/base/CLanguages.h"
#include "engine/base/StringIds.h"
#include "engine/device/CUnreadableSectors.h"
#include "engine/device/CVolume.h"
#include "engine/fs/CFoundItemReader.h"
#include "ui/controls/ShownName.h"

#include <algorithm>
#include <stdio.h>

namespace
{
volatile LONG g_ReadsInFlight = 0;

// A drive that says it is not ready, or whose medium is away, is not asked: each read of it could wait for
// minutes, and a read of a held medium waits for the medium.
bool IsReadable(CVolume* volume)
{
    return volume->Status != VOL_STATUS_NOT_READY && !volume->IsMediumHeld();
}
}

// One read, shared by the pane and its worker; the last of the two to let go frees it. The worker writes the
// results before it posts that it is done, and the pane reads them only after that message.
struct CHexEditor_Pane::CReadJob
{
    volatile LONG Refs = 2;
    volatile LONG KeepGoing = 1;   // 0: cancelled; the worker stops at the next piece and posts nothing
    HWND Window = nullptr;
    LONG Ticket = 0;
    CVolume* Volume = nullptr;     // a use is held from the start until the worker ends
    bool WholeVolume = false;
    CFoundItem Record;
    std::wstring Name;             // Record.Name points here while the worker reads
    std::vector<uint8_t> Bytes;
    int64_t Unreadable = 0;

    void Release()
    {
        if (InterlockedDecrement(&Refs) == 0)
            delete this;
    }
    bool Cancelled() const { return KeepGoing == 0; }
    void ReadItem();
    void ReadVolume();
    static DWORD WINAPI Run(LPVOID parameter);
};

void CHexEditor_Pane::CReadJob::ReadItem()
{
    CFoundItemReader reader;
    Record.Name = Name.empty() ? nullptr : &Name[0];
    reader.Attach(Volume, &Record);
    // A size not known yet shows as many bytes as the viewer shows of anything.
    int64_t size = Record.Size < 0 ? (int64_t)MaxBytes : std::min<int64_t>(Record.Size, MaxBytes);
    int64_t whole = (size + SectorBytes - 1) / SectorBytes * SectorBytes;
    Bytes.assign((size_t)whole, 0);
    for (int64_t at = 0; at < whole; at += PieceBytes)
    {
        int piece = (int)std::min<int64_t>(PieceBytes, whole - at);
        if (Cancelled())
            return;
        // The drive went away meanwhile: the rest is not read.
        if (!IsReadable(Volume))
        {
            Unreadable += (whole - at) / SectorBytes;
            break;
        }
        reader.SetPosition(at);
        CUnreadableSectors unreadable;
        int got = reader.Read(&Bytes[(size_t)at], piece, &unreadable);
        if (got < 0)
            got = 0;
        Unreadable += unreadable.SectorCount();
        // A read that could not say which sectors failed: nothing after what it gave is the file's.
        if (got < piece)
            Unreadable += (piece - got + SectorBytes - 1) / SectorBytes;
    }
    Bytes.resize((size_t)size);
}

void CHexEditor_Pane::CReadJob::ReadVolume()
{
    int64_t sectors = MaxBytes / SectorBytes;
    if (Volume->TotalSectors > 0 && Volume->TotalSectors < sectors)
        sectors = Volume->TotalSectors;
    Bytes.assign((size_t)(sectors * SectorBytes), 0);
    if (!IsReadable(Volume))
    {
        Unreadable = sectors;
        return;
    }
    CUnreadableSectors unreadable;
    CSplitReadOptions options = {nullptr, &KeepGoing, false};
    uint32_t got = Volume->ReadSectorsSplit(&Bytes[0], 0, sectors, &unreadable, &options);
    Unreadable = got == 0 ? sectors : unreadable.SectorCount();
}

DWORD WINAPI CHexEditor_Pane::CReadJob::Run(LPVOID parameter)
{
    CReadJob* job = (CReadJob*)parameter;
    try
    {
        if (job->WholeVolume)
            job->ReadVolume();
        else
            job->ReadItem();
    }
    catch (...)
    {
        job->Bytes.clear();
        job->Unreadable = 1;
    }
    if (!job->Cancelled())
        ::PostMessageW(job->Window, ReadDoneMessage(), (WPARAM)job->Ticket, 0);
    job->Volume->ReleaseUse();
    job->Release();
    InterlockedDecrement(&g_ReadsInFlight);
    return 0;
}

CHexEditor_Pane::CHexEditor_Pane()
{
}

CHexEditor_Pane::~CHexEditor_Pane()
{
    Cancel();
}

UINT CHexEditor_Pane::ReadDoneMessage()
{
    static UINT message = ::RegisterWindowMessageW(L"VantrellHexEditorPaneReadDone");
    return message;
}

LONG CHexEditor_Pane::ReadsInFlight()
{
    return InterlockedCompareExchange(&g_ReadsInFlight, 0, 0);
}

HWND CHexEditor_Pane::Create(HWND parent)
{
    if (!CPaneContainerImpl<CHexEditor_Pane>::Create(parent, nullptr))
        return nullptr;
    // The outer pane has the close button; this one only names what it shows.
    SetPaneContainerExtendedStyle(PANECNT_NOCLOSEBUTTON);
    RECT rc = {0, 0, 0, 0};
    if (Editor.Create(m_hWnd, rc, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_VSCROLL, 0))
        SetClient(Editor);
    return m_hWnd;
}

void CHexEditor_Pane::Cancel()
{
    if (!m_Job)
        return;
    InterlockedExchange(&m_Job->KeepGoing, 0);
    m_Job->Release();
    m_Job = nullptr;
}

void CHexEditor_Pane::Clear()
{
    Cancel();
    m_Bytes.clear();
    m_Unreadable = 0;
    if (Editor.m_hWnd)
        Editor.SetData(nullptr, 0);
    SetTitle(L"");
}

void CHexEditor_Pane::ShowItem(CVolume* volume, const CFoundItem& record)
{
    if (!volume)
    {
        Clear();
        return;
    }
    CReadJob* job = new CReadJob();
    job->Volume = volume;
    job->Record = record;
    job->Name = record.Name ? std::wstring(record.Name, wcsnlen(record.Name, FOUND_ITEM_NAME_MAX)) : std::wstring();
    job->Record.Name = nullptr;
    Start(job);
}

void CHexEditor_Pane::ShowVolume(CVolume* volume)
{
    if (!volume)
    {
        Clear();
        return;
    }
    CReadJob* job = new CReadJob();
    job->Volume = volume;
    job->WholeVolume = true;
    job->Name = volume->GetDisplayName();
    Start(job);
}

void CHexEditor_Pane::Start(CReadJob* job)
{
    Clear();
    job->Window = m_hWnd;
    job->Ticket = ++m_Ticket;
    // Held until the worker ends, so that the volume list does not free the volume under the read.
    job->Volume->AddUse();
    InterlockedIncrement(&g_ReadsInFlight);
    // What is being read is named at once; its bytes follow.
    Present(job->Name);
    DWORD id = 0;
    HANDLE thread = ::CreateThread(nullptr, 0, CReadJob::Run, job, 0, &id);
    if (!thread)
    {
        job->Volume->ReleaseUse();
        InterlockedDecrement(&g_ReadsInFlight);
        m_Unreadable = 1;
        Present(job->Name);
        delete job;
        return;
    }
    // The worker is never waited for: it ends by itself after the read in hand once cancelled.
    ::CloseHandle(thread);
    m_Job = job;
}

LRESULT CHexEditor_Pane::OnReadDone(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    if (!m_Job || (LONG)wParam != m_Job->Ticket)
        return 0;
    CReadJob* job = m_Job;
    m_Job = nullptr;
    m_Bytes.swap(job->Bytes);
    m_Unreadable = job->Unreadable;
    std::wstring name = job->Name;
    job->Release();
    Present(name);
    return 0;
}

LRESULT CHexEditor_Pane::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    Cancel();
    bHandled = FALSE;
    return 0;
}

void CHexEditor_Pane::Present(const std::wstring& fullName)
{
    // The caption keeps few characters: a long name must not push the note of a read fault out of it.
    std::wstring name = ShownName(fullName.c_str());
    if (name.size() > 40)
        name = name.substr(0, (name[38] >= 0xD800 && name[38] <= 0xDBFF) ? 38 : 39) + L"\x2026";
    if (Editor.m_hWnd)
        Editor.SetData(m_Bytes.empty() ? nullptr : &m_Bytes[0], (uint32_t)m_Bytes.size());
    wchar_t title[256];
    title[0] = 0;
    int64_t sectors = (int64_t)(m_Bytes.size() + SectorBytes - 1) / SectorBytes;
    if (m_Unreadable > 0 && m_Unreadable >= sectors)
        _snwprintf(title, 255, GetLangString(IDS_DATA_VIEWER_NOT_READ), name.c_str());
    else if (m_Unreadable > 0)
        _snwprintf(title, 255, GetLangString(IDS_DATA_VIEWER_UNREADABLE), name.c_str(), m_Unreadable);
    else
        _snwprintf(title, 255, L"%s", name.c_str());
    title[255] = 0;
    SetTitle(title);
}
