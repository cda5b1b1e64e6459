// The right pane for a drive, volume, image or found partition: a two-column list of what is known of the volume
// (kind, path, size, geometry, file system, serial number, state).
//
//   m_Info.Create(splitter);          // hidden, with its columns "Name" and "Value"
//   m_Info.Fill(volume);              // on every selection of a volume node; then show the pane
#pragma once
#include "winlib/CListViewCtrl.h"
#include "winlib/CWindowImpl.h"
#include <string>
#include <utility>
#include <vector>

class CVolume;

class CVolumeInfoView : public CWindowImpl<CVolumeInfoView, CListViewCtrl>
{
public:
    typedef std::vector<std::pair<std::wstring, std::wstring> > Rows;

    static LPCWSTR GetWndClassName() { return L"VantrellVolumeInfo"; }
    static LPCWSTR GetWndSuperClassName() { return WC_LISTVIEWW; }

    // The list as the explore view makes it: report style, hidden, columns "Name" 150 and "Value" 250 pixels,
    // full-row selection.
    HWND Create(HWND parent, UINT id = 0);

    // Empties the list and adds the rows of the volume; nothing happens without a volume.
    void Fill(CVolume* volume);

    // The rows Fill adds: name and value, in order ("" and " " are spacer names).
    static Rows RowsFor(CVolume* volume);
    // "2 GB (2 147 483 649 bytes)": the size in the largest unit it exceeds, then the exact count.
    static std::wstring SpaceText(int64_t bytes);
    // The serial number: the high half then the low half as eight digits, or the low half alone.
    static std::wstring SerialText(uint32_t high, uint32_t low);

    BEGIN_MSG_MAP(CVolumeInfoView)
    END_MSG_MAP()
};
