// The volume information sheet: the pages a volume gets, and what each of them shows of it.
#include "ui/dialogs/CVolumeInformationDlg.h"
#include "engine/base/CLanguages.h"
#include "engine/device/CVolume.h"
#include "ui/dialogs/SheetPages.h"
#include "ui/views/CExploreDialogs.h"
#include "ui/views/CVolumeInfoView.h"
#include <string.h>
#include <wchar.h>

namespace
{
const UINT kCaption = 235;        // "Volume Information"
const UINT kYes = 220;            // "Yes"
const UINT kNotReady = 371;
const UINT kAnalyzing = 372;
const UINT kQuerying = 373;
const UINT kReady = 57345;
const int kIconSize = 48;

// The volume list's size text; a count without a unit part begins at its parenthesis.
std::wstring SpaceText(int64_t bytes)
{
    std::wstring text = CVolumeInfoView::SpaceText(bytes);
    size_t start = text.find_first_not_of(L' ');
    return start == std::wstring::npos ? text : text.substr(start);
}

std::wstring Format(const wchar_t* format, ...)
{
    wchar_t text[256];
    va_list args;
    va_start(args, format);
    _vsnwprintf(text, 255, format, args);
    va_end(args);
    text[255] = 0;
    return text;
}
}

// ---- General ----

CVolumeInformationDlg_General::~CVolumeInformationDlg_General()
{
    if (m_Icon)
        ::DestroyIcon(m_Icon);
}

std::wstring CVolumeInformationDlg_General::StatusText(LONG status)
{
    switch (status)
    {
    case VOL_STATUS_QUERYING: return GetLangString(kQuerying);
    case VOL_STATUS_READY: return GetLangString(kReady);
    case VOL_STATUS_SECTOR_SCAN:
    case VOL_STATUS_FS_ANALYSIS: return GetLangString(kAnalyzing);
    }
    return GetLangString(kNotReady);
}

void CVolumeInformationDlg_General::Fill()
{
    if (!m_Icon)
        m_Icon = (HICON)::LoadImageW(g_Module.GetResourceInstance(), MAKEINTRESOURCEW(IDI_VOLUME_GENERAL), IMAGE_ICON,
                                     kIconSize, kIconSize, LR_CREATEDIBSECTION);
    if (m_Icon)
        ::SendDlgItemMessageW(m_hWnd, 1241, STM_SETICON, (WPARAM)m_Icon, 0);

    SetField(1249, Volume->GetDisplayName());
    // The volume names a file system it only knew by its type on the second asking (the first writes the name).
    const wchar_t* fileSystem = Volume->GetFileSystemName();
    if (!fileSystem)
        fileSystem = Volume->GetFileSystemName();
    SetField(1250, fileSystem ? fileSystem : L"");
    SetField(1197, StatusText(Volume->Status));

    wchar_t label[VOL_LABEL_LENGTH];
    memcpy(label, Volume->Label, sizeof(label));
    label[VOL_LABEL_LENGTH - 1] = 0;
    SetField(1251, label);

    // The OEM name is eight bytes of the boot sector, not always terminated.
    wchar_t oem[VOL_OEM_ID_LENGTH + 1];
    int oemLength = ::MultiByteToWideChar(CP_ACP, 0, Volume->OemId, (int)strnlen(Volume->OemId, VOL_OEM_ID_LENGTH),
                                          oem, VOL_OEM_ID_LENGTH);
    oem[oemLength > 0 ? oemLength : 0] = 0;
    SetField(1252, oem);

    // Behind a high half the low one keeps its leading zeros, or 1A2B:00C3D4E5 would read as 1A2BC3D4E5.
    if (Volume->SerialNumber != 0)
        SetField(1253, CVolumeInfoView::SerialText(Volume->SerialNumberHigh, Volume->SerialNumber));
    if (Volume->Size > 0)
        SetField(1254, SpaceText(Volume->Size));
    if (Volume->FreeBytes > 0)
        SetField(1255, SpaceText(Volume->FreeBytes));
}

// ---- Information ----

void CVolumeInformationDlg_Information::Fill()
{
    SetField(1229, Format(L"%I64d", Volume->DeviceOffset));
    // Sectors of the program's reads, which are always 512 bytes.
    if (Volume->ClusterSize != 0)
        SetField(1255, Format(L"%u", Volume->ClusterSize / VOL_SECTOR_SIZE));
    SetField(1256, Format(L"%u", Volume->BytesPerSector));
    SetField(1257, Format(L"%u", Volume->ClusterSize));
}

// ---- Capabilities ----

const CVolumeInformationDlg_Capabilities::FlagField CVolumeInformationDlg_Capabilities::Fields[FlagCount] = {
    {FILE_NAMED_STREAMS, 1259},          {FILE_READ_ONLY_VOLUME, 1260},     {FILE_SUPPORTS_OBJECT_IDS, 1261},
    {FILE_SUPPORTS_REPARSE_POINTS, 1262}, {FILE_SUPPORTS_SPARSE_FILES, 1263}, {FILE_FILE_COMPRESSION, 1264},
    {FILE_CASE_SENSITIVE_SEARCH, 1265},  {FILE_CASE_PRESERVED_NAMES, 1266}, {FILE_VOLUME_QUOTAS, 1267},
    {FILE_SUPPORTS_ENCRYPTION, 1268},    {FILE_PERSISTENT_ACLS, 1269},      {FILE_UNICODE_ON_DISK, 1270},
    {FILE_VOLUME_IS_COMPRESSED, 1271},
};

void CVolumeInformationDlg_Capabilities::Fill()
{
    uint32_t flags = 0;
    {
        // An analysis may put another file-system object in place meanwhile: read the one held.
        CFileSystemHold fileSystem(Volume->AcquireFileSystem());
        if (fileSystem.Get())
            flags = fileSystem->FileSystemFlags;
    }
    for (const FlagField& field : Fields)
        if (flags & field.Flag)
            SetField(field.Field, GetLangString(kYes));
}

// ---- the sheet ----

CVolumeInformationDlg::CVolumeInformationDlg(LPCWSTR caption, UINT startPage, HWND owner)
    : CPropertySheetImpl<CVolumeInformationDlg>(caption, startPage, owner)
{
    m_psh.dwFlags |= PSH_NOAPPLYNOW | PSH_NOCONTEXTHELP | PSH_HASHELP;
}

CVolumeInformationDlg::~CVolumeInformationDlg()
{
    if (m_Volume)
        m_Volume->ReleaseUse();
}

void CVolumeInformationDlg::SetVolume(CVolume* volume)
{
    if (!volume || m_Volume)
        return;
    // The pages are made when first shown, maybe long after the sheet opened: the volume must stay.
    volume->AddUse();
    m_Volume = volume;
    General.Volume = volume;
    Information.Volume = volume;
    Capabilities.Volume = volume;
    AddPage(General);
    AddPage(Information);
    uint32_t type = 0;
    {
        CFileSystemHold fileSystem(volume->AcquireFileSystem());
        if (fileSystem.Get())
            type = fileSystem->Type;
    }
    if (type != 0)
        AddPage(Capabilities);
}

INT_PTR CVolumeInformationDlg::Show(CVolume* volume, HWND owner)
{
    if (!volume)
        return 0;
    CVolumeInformationDlg sheet(GetLangString(kCaption), 0, owner);
    sheet.SetVolume(volume);
    return sheet.DoModal(owner);
}

void CVolumeInformationDlg::RegisterExploreCommand()
{
    ExploreDialogs().DriveProperties = [](HWND owner, CVolume* volume) { return Show(volume, owner); };
}

LRESULT CVolumeInformationDlg::OnPageInitialized(UINT, WPARAM, LPARAM, BOOL&)
{
    if (!m_Centred)
    {
        m_Centred = true;
        CenterWindow(m_psh.hwndParent);
    }
    return 0;
}
