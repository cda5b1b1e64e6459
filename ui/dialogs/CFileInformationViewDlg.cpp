// "File Information": a found item's state, ids, offset, sizes, type, signature, folder and times, from a copy taken
// when the dialog opens; "Sectors List" shows where its data lies.
#include "ui/dialogs/CFileInformationViewDlg.h"
#include "ui/controls/ShownName.h"
#include "engine/base/StringIds.h"
#include "engine/base/Utilities.h"
#include "engine/device/CVolume.h"
#include "engine/device/IVolumeOwner.h"
#include "engine/found/CFoundItems.h"
#include "engine/scan/CSignature.h"
#include "ui/dialogs/CFileRunView.h"
#include "ui/dialogs/DialogText.h"
#include "ui/dialogs/FoundItemCopy.h"
#include <shellapi.h>
#include <string.h>

using namespace dialogtext;

namespace
{
// The position in this table is the image's index in the list MakeItemImages builds, and
// ImageFor's results are used as such indexes, so the order must not change.
const int kImageIcons[12] = {IDI_ITEM_FILE,           IDI_ITEM_FILE_DELETED,         IDI_FOLDER,
                             IDI_FOLDER_OPEN, IDI_ITEM_FOLDER_WITH_DELETED,  IDI_ITEM_FOLDER_WITH_DELETED_OPEN,
                             IDI_ITEM_FOLDER_DELETED, IDI_ITEM_FOLDER_DELETED_OPEN,  IDI_ITEM_FOLDER_LOST,
                             IDI_ITEM_FOLDER_LOST_OPEN, IDI_DRIVE_LOGICAL,           IDI_PARTITION_FOUND};

// The shell's icon of a plain file or folder at a size, for an image the program does not carry.
HICON ShellIcon(bool folder, int size)
{
    SHFILEINFOW info = {};
    // With SHGFI_USEFILEATTRIBUTES the shell goes by the name and attributes passed in, so neither
    // "file" nor "folder" has to exist.
    UINT flags = SHGFI_ICON | SHGFI_USEFILEATTRIBUTES | (size <= 16 ? SHGFI_SMALLICON : SHGFI_LARGEICON);
    ::SHGetFileInfoW(folder ? L"folder" : L"file", folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL, &info,
                     sizeof(info), flags);
    // The caller owns the icon and must destroy it; a failed query leaves the zeroed structure's
    // null.
    return info.hIcon;
}

std::wstring TimeText(const FILETIME& time)
{
    wchar_t text[202] = L"";
    if (time.dwLowDateTime || time.dwHighDateTime)
        FileTimeToText(&time, text);
    // A zero time, and one no calendar holds, are not known.
    return text[0] ? std::wstring(text) : Lang(IDS_UNKNOWN);
}
}

CFileInformationViewDlg::CFileInformationViewDlg(const CFoundItem* item, CVolume* volume)
    : m_HasItem(false), m_Volume(volume), m_Images(nullptr), m_Icon(nullptr)
{
    m_Name[0] = 0;
    // Without a volume from the caller, the owner's current one is used. This comes before Copy,
    // which attaches the item to m_Volume.
    if (!m_Volume && g_pVolumeOwner)
        m_Volume = g_pVolumeOwner->GetCurrentVolume();
    Copy(item);
}

CFileInformationViewDlg::~CFileInformationViewDlg()
{
    // The dialog owns this icon: ImageList_GetIcon made it as a separate handle, so destroying the
    // image list would not free it.
    if (m_Icon)
        ::DestroyIcon(m_Icon);
    if (m_Images)
        ImageList_Destroy(m_Images);
}

void CFileInformationViewDlg::Copy(const CFoundItem* item)
{
    if (!item)
        return;
    // The dialog shows the item as it is now; later changes of the store's record do not reach it.
    m_Item.Attach(m_Volume, nullptr);
    CopyFoundItem(m_Volume, item, &m_Item, m_Name, FOUND_ITEM_NAME_MAX + 1);
    // Set after the copy, so the item ends up on the dialog's volume whatever the copied record
    // held.
    m_Item.Volume = m_Volume;
    m_Item.Position = 0;
    m_HasItem = true;
}

HIMAGELIST CFileInformationViewDlg::MakeItemImages(int size)
{
    HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 12, 0);
    if (!list)
        return nullptr;
    ImageList_SetBkColor(list, RGB(255, 255, 255));
    for (int i = 0; i < 12; ++i)
    {
        HICON icon = (HICON)::LoadImageW(winlib::ModuleInstance(), MAKEINTRESOURCEW(kImageIcons[i]), IMAGE_ICON, size,
                                         size, LR_CREATEDIBSECTION);
        // Indexes from ImageFolder through 9 are folder pictures and fall back to the shell's
        // folder icon; the others, including 10 and 11 for the drive and the partition, fall back
        // to its file icon.
        if (!icon)
            icon = ShellIcon(i >= ImageFolder && i <= 9, size);
        // Every index keeps its place, with or without a picture.
        if (ImageList_AddIcon(list, icon) < 0)
            ImageList_Add(list, nullptr, nullptr);
        // The image list keeps its own copy of the picture, so the handle can go at once.
        if (icon)
            ::DestroyIcon(icon);
    }
    return list;
}

int64_t CFileInformationViewDlg::SizeOnDisk(int64_t size, int64_t clusterSize)
{
    // An unknown cluster size leaves the size unrounded, and also keeps zero out of the divisions
    // below.
    if (clusterSize <= 0)
        return size;
    // A negative size counts as one cluster.
    if (size < 0)
        return clusterSize;
    if (size % clusterSize == 0)
        return size;
    // Rounds up to whole clusters: with 4096-byte clusters, 4097 / 4096 is 1, plus 1 makes 2
    // clusters, or 8192. Exact multiples, 0 among them, have returned above; otherwise 8192 would
    // become 12288.
    return (size / clusterSize + 1) * clusterSize;
}

int CFileInformationViewDlg::ImageFor(const CFoundItem& item)
{
    if (item.Flags & FIF_FOLDER)
        return item.Flags & FIF_DELETED ? ImageDeletedFolder : ImageFolder;
    return item.Flags & FIF_DELETED ? ImageDeletedFile : ImageFile;
}

LRESULT CFileInformationViewDlg::OnInitDialog(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    // An item given to the constructor wins; only without one is the dialog's start parameter
    // taken as the item. If both are null, the fields stay unfilled.
    if (!m_HasItem)
        Copy((const CFoundItem*)lParam);
    CenterWindow(GetParent());
    m_Images = MakeItemImages(32);
    // Posted rather than sent, so Fill runs from the message loop after this handler has returned,
    // and therefore after Register below.
    PostMessage(WM_SHOW_ITEM);
    Register(L"FileInformation", m_hWnd);
    return TRUE;
}

LRESULT CFileInformationViewDlg::OnShowItem(UINT, WPARAM, LPARAM, BOOL&)
{
    if (m_HasItem)
        Fill();
    return 1;
}

std::wstring CFileInformationViewDlg::TypeText()
{
    // The first source that applies decides: folder, then the description of the item's signature,
    // then the shell's type name for the file name.
    if (m_Item.Flags & FIF_FOLDER)
        return Lang(57118);
    if (CSignature* format = m_Item.GetSignature())
        return format->Description;
    if (!m_Item.Name)
        return std::wstring();
    SHFILEINFOW info = {};
    // The item need not exist as a file under this name: the shell derives the type from the
    // extension and the attributes alone.
    if (!::SHGetFileInfoW(m_Item.Name, m_Item.Attributes, &info, sizeof(info), SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES))
        return std::wstring();
    // szTypeName holds 80 characters, so index 79 is the last and ends the text even if the shell
    // filled the array.
    info.szTypeName[79] = 0;
    return info.szTypeName;
}

void CFileInformationViewDlg::Fill()
{
    if (m_Images)
    {
        // Each call creates a new icon. The previous one is destroyed only after the control has
        // received its replacement, so the control never holds a destroyed handle.
        HICON icon = ImageList_GetIcon(m_Images, ImageFor(m_Item), ILD_NORMAL);
        ::SendMessageW(GetDlgItem(IDC_FI_ICON), STM_SETICON, (WPARAM)icon, 0);
        if (m_Icon)
            ::DestroyIcon(m_Icon);
        m_Icon = icon;
    }
    bool folder = (m_Item.Flags & FIF_FOLDER) != 0;
    SetDlgItemText(IDC_FI_STATUS, Lang(m_Item.Flags & FIF_DELETED ? 176 : 177).c_str());
    SetDlgItemText(IDC_FI_ID, Number(m_Item.Id).c_str());
    SetDlgItemText(IDC_FI_PARENT, Number(m_Item.ParentId).c_str());
    if (m_Item.Name)
        SetDlgItemText(IDC_FI_NAME, ShownName(m_Item.Name).c_str());
    if (CSignature* format = m_Item.GetSignature())
        SetDlgItemText(IDC_FI_SIGNATURE, format->GetTitle());
    SetDlgItemText(IDC_FI_TYPE, TypeText().c_str());
    wchar_t location[1024];
    // Without a volume, or when no path comes back, the location field is left alone and the
    // uninitialised buffer is not read.
    if (m_Item.Volume && m_Item.GetFolderPath(location, 1024) > 0)
        SetDlgItemText(IDC_FI_LOCATION, ShownName(location).c_str());
    // A missing volume gives 0, which makes SizeOnDisk return the plain size.
    int64_t clusterSize = m_Volume ? (int64_t)m_Volume->ClusterSize : 0;
    // Folders show 0 for offset, size and size on disk, whatever their record holds.
    SetDlgItemText(IDC_FI_OFFSET, folder ? L"0" : Number(m_Item.StartOffset).c_str());
    SetDlgItemText(IDC_FI_SIZE, folder ? L"0" : Number(m_Item.Size).c_str());
    SetDlgItemText(IDC_FI_DISK_SIZE, folder ? L"0" : Number(SizeOnDisk(m_Item.Size, clusterSize)).c_str());
    SetDlgItemText(IDC_FI_CREATED, TimeText(m_Item.CreationTime).c_str());
    SetDlgItemText(IDC_FI_MODIFIED, TimeText(m_Item.LastWriteTime).c_str());
    SetDlgItemText(IDC_FI_ACCESSED, TimeText(m_Item.LastAccessTime).c_str());
}

LRESULT CFileInformationViewDlg::OnFragments(WORD, WORD, HWND, BOOL&)
{
    if (!m_HasItem)
        return 0;
    // The list works on the dialog's own item; DoModal returns only when it closes, so m_Item
    // outlives it.
    CFileRunView fragments(&m_Item, m_Volume);
    fragments.DoModal(m_hWnd);
    return 0;
}

LRESULT CFileInformationViewDlg::OnClose(WORD, WORD id, HWND, BOOL&)
{
    // The command's id becomes DoModal's result, so the caller can tell which button closed the
    // dialog.
    EndDialog(id);
    return 0;
}
