// The right pane for a drive, volume, image or found partition: a two-column list of what is known of the volume
// (kind, path, size, geometry, file system, serial number, state).
#include "ui/views/CVolumeInfoView.h"
#include "engine/base/CLanguages.h"
#include "engine/base/StringIds.h"
#include "engine/device/CVolume.h"
#include "ui/dialogs/DialogText.h"

using namespace dialogtext;

namespace
{
// Holds a reference to the caller's list, which must outlive it. Rows appear in the order they are
// added. A name is either a string id or literal text; a bare 0 would be ambiguous between the two
// overloads.
struct CRowsBuilder
{
    CVolumeInfoView::Rows& Rows;
    void Add(UINT name, const std::wstring& value) { Rows.push_back(std::make_pair(Lang(name), value)); }
    void Add(const wchar_t* name, const std::wstring& value) { Rows.push_back(std::make_pair(name, value)); }
};

// A type without a case reads as unknown. The value comes from DriveType, while the category row
// comes from Kind, so the two rows are worked out independently.
std::wstring TypeText(uint32_t driveType)
{
    switch (driveType)
    {
    case 2: return Lang(IDS_VOLINFO_REMOVABLE);
    case 3: return Lang(IDS_VOLINFO_FIXED);
    case 5: return Lang(IDS_VOLINFO_CDDVD);
    case 7: return Lang(IDS_VOLINFO_OS_FILE);
    case 8: return Lang(IDS_VOLINFO_VOLUME_IMAGE);
    case 16: return Lang(IDS_VOLINFO_FOUND);
    default: return Lang(IDS_UNKNOWN);
    }
}

std::wstring CategoryText(uint32_t kind)
{
    switch (kind)
    {
    case VOL_PHYSICAL: return Lang(IDS_VOLINFO_PHYSICAL);
    case VOL_LOGICAL: return Lang(IDS_VOLINFO_LOGICAL);
    case VOL_PARTITION: return Lang(IDS_VOLINFO_VIRTUAL);
    case 7: return Lang(IDS_VOLINFO_OS_FILE);
    case VOL_IMAGE: return Lang(IDS_VOLINFO_VOLUME_IMAGE);
    case VOL_FOUND_PARTITION: return Lang(IDS_VOLINFO_FOUND);
    default: return Lang(IDS_UNKNOWN);
    }
}

// Both analysis phases share one text, and any status without a case gets the default one.
std::wstring StateText(LONG status)
{
    switch (status)
    {
    case VOL_STATUS_QUERYING: return Lang(373);
    case VOL_STATUS_READY: return Lang(57345);
    case VOL_STATUS_SECTOR_SCAN:
    case VOL_STATUS_FS_ANALYSIS: return Lang(372);
    default: return Lang(371);
    }
}

// A letter as a letter; a drive number where the field holds '0' + number.
std::wstring DeviceNumberText(CVolume* volume)
{
    // Letters start at 'A' = 65, while '0' + number stays below 64 for drives 0 to 15. So 'C' (67)
    // prints as C, and '1' (49) goes to GetDriveNumber. The cast keeps a signed char from
    // comparing as negative.
    if ((uint8_t)volume->DriveLetter >= 64)
        return Printf(L"%c", (wchar_t)(uint8_t)volume->DriveLetter);
    return Printf(L"%d", volume->GetDriveNumber());
}

void AddFileSystemRows(CRowsBuilder& rows, CVolume* volume)
{
    rows.Add(IDS_VOLINFO_LABEL, volume->Label);
    // The first question for a name still "Unknown" only works the name out from the type and answers none; the
    // second one gives the name it found (or none again when there is none).
    const wchar_t* fileSystem = volume->GetFileSystemName();
    if (!fileSystem)
        fileSystem = volume->GetFileSystemName();
    rows.Add(IDS_VOLINFO_FILE_SYSTEM, fileSystem ? fileSystem : L"");
    rows.Add(L"", L"");
    // Widened before multiplying, so the product is computed in 64 bits: 8 sectors of 512 bytes
    // give 4096.
    rows.Add(IDS_VOLINFO_CLUSTER_SIZE, Number((int64_t)volume->SectorsPerCluster * volume->BytesPerSector));
    rows.Add(IDS_VOLINFO_TOTAL_CLUSTERS, Number(volume->TotalClusters));
    rows.Add(IDS_VOLINFO_TOTAL_SECTORS, Number(volume->TotalSectors));
}

void AddPhysicalRows(CRowsBuilder& rows, CVolume* volume)
{
    rows.Add(IDS_VOLINFO_DEVICE_NUMBER, DeviceNumberText(volume));
    int media = (int)volume->Geometry.MediaType;
    // Any other media type keeps its row but leaves the value blank.
    rows.Add(IDS_VOLINFO_MEDIA_TYPE, media == RemovableMedia  ? Lang(IDS_VOLINFO_MEDIA_REMOVABLE)
                                     : media == FixedMedia    ? Lang(IDS_VOLINFO_MEDIA_FIXED)
                                                              : std::wstring());
    // Zero cylinders is taken as no geometry, so the heading and all the rows under it, bytes per
    // sector included, are left out.
    if (volume->Geometry.Cylinders.QuadPart == 0)
        return;
    rows.Add(L" ", L"");
    rows.Add(IDS_VOLINFO_GEOMETRY, L"");
    rows.Add(IDS_VOLINFO_CYLINDERS, Number(volume->Geometry.Cylinders.QuadPart));
    rows.Add(IDS_VOLINFO_TRACKS_PER_CYLINDER, Number(volume->Geometry.TracksPerCylinder));
    rows.Add(IDS_VOLINFO_SECTORS_PER_TRACK, Number(volume->Geometry.SectorsPerTrack));
    rows.Add(IDS_VOLINFO_BYTES_PER_SECTOR, Number(volume->BytesPerSector));
}
}

std::wstring CVolumeInfoView::SpaceText(int64_t bytes)
{
    std::wstring text;
    // The comparisons are strict and the division drops the fraction: 500107862016 bytes give 465
    // GB, and exactly 1073741824 gives 1024 MB. At 1024 bytes or less only the exact count in
    // brackets is shown.
    if (bytes > 1073741824LL)
        text = Number(bytes / 1073741824LL) + Lang(IDS_UNIT_GB);
    else if (bytes > 1048576LL)
        text = Number(bytes / 1048576LL) + Lang(IDS_UNIT_MB);
    else if (bytes > 1024)
        text = Number(bytes / 1024) + Lang(IDS_UNIT_KB);
    return text + L" (" + Grouped(bytes) + L" " + Lang(140) + L")";
}

std::wstring CVolumeInfoView::SerialText(uint32_t high, uint32_t low)
{
    // The low half in full: 0x0000ABCD after a high half must not read as ABCD.
    return high ? Printf(L"%X%08X", high, low) : Printf(L"%X", low);
}

// Builds the rows without touching the list window. A null volume gives no rows.
CVolumeInfoView::Rows CVolumeInfoView::RowsFor(CVolume* volume)
{
    Rows out;
    if (!volume)
        return out;
    // The builder writes straight into out, so the helpers it is passed to extend the list
    // returned here.
    CRowsBuilder rows = {out};
    rows.Add(L" ", L"");
    rows.Add(166, TypeText(volume->DriveType));
    rows.Add(IDS_VOLINFO_CATEGORY, CategoryText(volume->Kind));
    rows.Add(L" ", L"");
    const wchar_t* path = volume->GetDevicePath();
    rows.Add(IDS_VOLINFO_SYSTEM_PATH, path ? path : L"");
    if (volume->Size > 0)
        rows.Add(IDS_VOLINFO_TOTAL_SPACE, SpaceText(volume->Size));
    // Kinds without a case get only the rows common to all volumes.
    switch (volume->Kind)
    {
    case VOL_PHYSICAL:
        AddPhysicalRows(rows, volume);
        break;
    case VOL_LOGICAL:
        rows.Add(IDS_VOLINFO_DRIVE_LETTER, DeviceNumberText(volume));
        AddFileSystemRows(rows, volume);
        break;
    case VOL_IMAGE:
    case VOL_FOUND_PARTITION:
        AddFileSystemRows(rows, volume);
        break;
    default:
        break;
    }
    // Either half is enough: a serial number whose low half is zero is still shown.
    if (volume->SerialNumber != 0 || volume->SerialNumberHigh != 0)
        rows.Add(IDS_VOLINFO_SERIAL_NUMBER, SerialText(volume->SerialNumberHigh, volume->SerialNumber));
    rows.Add(L"", L"");
    rows.Add(IDS_VOLINFO_STATE, StateText(volume->Status));
    return out;
}

// The window starts with an empty rectangle and without WS_VISIBLE, so the caller has to size and
// show it. Both columns must exist before Fill sets text in the second.
HWND CVolumeInfoView::Create(HWND parent, UINT id)
{
    RECT rc = {0, 0, 0, 0};
    HWND list = CWindowImpl<CVolumeInfoView, CListViewCtrl>::Create(
        parent, rc, nullptr,
        WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP | LVS_REPORT | LVS_NOSORTHEADER | LVS_AUTOARRANGE,
        WS_EX_STATICEDGE, id);
    if (!list)
        return nullptr;
    SetExtendedListViewStyle(LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    InsertColumn(0, Lang(164).c_str(), LVCFMT_LEFT, 150, 0);
    InsertColumn(1, Lang(IDS_COLUMN_VALUE).c_str(), LVCFMT_LEFT, 250, 1);
    return list;
}

// A null volume, or a call before the window exists, leaves the list as it was.
void CVolumeInfoView::Fill(CVolume* volume)
{
    if (!volume || !m_hWnd)
        return;
    Rows rows = RowsFor(volume);
    // Redrawing is off while rows are replaced, to avoid flicker. It must be turned on again
    // below, or the list stops painting.
    SetRedraw(FALSE);
    DeleteAllItems();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        int index = InsertItem((int)i, rows[i].first.c_str());
        SetItemText(index, 1, rows[i].second.c_str());
    }
    SetRedraw(TRUE);
    // Turning redraw on does not itself repaint what changed meanwhile.
    Invalidate();
}
