// "File Information": a found item's state, ids, offset, sizes, type, signature, folder and times, from a copy taken
// when the dialog opens; "Sectors List" shows where its data lies.
//
//   CFileInformationViewDlg(item, volume).DoModal(view);      // volume null: the computer's current volume
#pragma once
#include "engine/base/Messages.h"
#include "engine/fs/CFoundItemReader.h"
#include "resources/resource.h"
#include "winlib/CDialogImpl.h"
#include <commctrl.h>

class CFileInformationViewDlg : public CDialogImpl<CFileInformationViewDlg>
{
public:
    enum { IDD = IDD_FILE_INFORMATION };
    // Indexes of the item images the dialog shows.
    enum { ImageFile = 0, ImageDeletedFile = 1, ImageFolder = 2, ImageDeletedFolder = 6 };

    // item: copied when the dialog opens (null: the item given as DoModal's parameter).
    explicit CFileInformationViewDlg(const CFoundItem* item = nullptr, CVolume* volume = nullptr);
    ~CFileInformationViewDlg();

    // The twelve item images (201, 202, 204, 203, 207, 208, 206, 205, 274, 275, 223, 225) at a size; an icon the
    // program lacks is the shell's file or folder icon. The caller destroys the list.
    static HIMAGELIST MakeItemImages(int size);
    // Bytes the item takes in whole clusters (a size of 0 takes none; an unknown size takes one cluster; a
    // cluster size of 0 leaves the size as it is).
    static int64_t SizeOnDisk(int64_t size, int64_t clusterSize);
    // The image index for an item: folder or file, deleted or not.
    static int ImageFor(const CFoundItem& item);

    BEGIN_MSG_MAP(CFileInformationViewDlg)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_SHOW_ITEM, OnShowItem)
        MESSAGE_HANDLER(WM_TEXTS_TRANSLATED, OnShowItem)
        COMMAND_ID_HANDLER(IDC_FI_SECTORS_LIST, OnFragments)
        COMMAND_ID_HANDLER(IDC_FI_CLUSTERS_LIST, OnFragments)
        COMMAND_ID_HANDLER(IDOK, OnClose)
        COMMAND_ID_HANDLER(IDCANCEL, OnClose)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM lParam, BOOL&);
    LRESULT OnShowItem(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnFragments(WORD, WORD, HWND, BOOL&);
    LRESULT OnClose(WORD, WORD id, HWND, BOOL&);
    void Copy(const CFoundItem* item);
    void Fill();
    std::wstring TypeText();

    CFoundItemReader m_Item;
    wchar_t m_Name[FOUND_ITEM_NAME_MAX + 1];
    bool m_HasItem;
    CVolume* m_Volume;
    HIMAGELIST m_Images;
    HICON m_Icon;
};
