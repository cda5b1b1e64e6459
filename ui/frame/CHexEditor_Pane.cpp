// The data viewer's inner pane: reads what the frame selects through the engine and shows it in the hex editor.
#include "ui/frame/CHexEditor_Pane.h"

#include "engine/base/CLanguages.h"
#include "engine/base/StringIds.h"
#include "engine/device/CUnreadableSectors.h"
#include "engine/device/CVolume.h"
#include "engine/fs/CFoundItemReader.h"

#include <algorithm>
#include <stdio.h>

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

void CHexEditor_Pane::Clear()
{
    m_Bytes.clear();
    m_Unreadable = 0;
    if (Editor.m_hWnd)
        Editor.SetData(nullptr, 0);
    SetTitle(L"");
}

bool CHexEditor_Pane::ShowItem(CVolume* volume, const CFoundItem* item)
{
    if (!volume || !item)
    {
        Clear();
        return false;
    }
    // Held while the viewer reads it, so that it is not released under the read.
    CVolumeUseHold use(volume);
    CFoundItemReader reader;
    reader.Attach(volume, item);
    // The name is the store's: copied before anything else may change it.
    std::wstring name = reader.Name ? reader.Name : L"";
    // A size not known yet shows as many bytes as the viewer shows of anything.
    int64_t size = reader.Size < 0 ? (int64_t)MaxBytes : std::min<int64_t>(reader.Size, MaxBytes);
    int64_t whole = (size + SectorBytes - 1) / SectorBytes * SectorBytes;
    m_Bytes.assign((size_t)whole, 0);
    m_Unreadable = 0;
    int got = 0;
    if (whole > 0)
    {
        CUnreadableSectors unreadable;
        got = reader.Read(&m_Bytes[0], (int)whole, &unreadable);
        if (got < 0)
            got = 0;
        m_Unreadable = unreadable.SectorCount();
        // A read that could not say which sectors failed: nothing after what it gave is the file's.
        if (got < whole)
            m_Unreadable += (whole - got + SectorBytes - 1) / SectorBytes;
    }
    m_Bytes.resize((size_t)size);
    Present(name);
    return got > 0 || size == 0;
}

bool CHexEditor_Pane::ShowVolume(CVolume* volume)
{
    if (!volume)
    {
        Clear();
        return false;
    }
    // Held while the viewer reads it, so that it is not released under the read.
    CVolumeUseHold use(volume);
    std::wstring name = volume->GetDisplayName();
    int64_t sectors = MaxBytes / SectorBytes;
    if (volume->TotalSectors > 0 && volume->TotalSectors < sectors)
        sectors = volume->TotalSectors;
    m_Bytes.assign((size_t)(sectors * SectorBytes), 0);
    CUnreadableSectors unreadable;
    uint32_t got = volume->ReadSectorsSplit(&m_Bytes[0], 0, sectors, &unreadable);
    m_Unreadable = unreadable.SectorCount();
    if (got == 0)
        m_Unreadable = sectors;
    Present(name);
    return got > 0;
}

void CHexEditor_Pane::Present(const std::wstring& fullName)
{
    // The caption keeps few characters: a long name must not push the note of a read fault out of it.
    std::wstring name = fullName.size() > 40 ? fullName.substr(0, 39) + L"\x2026" : fullName;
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
