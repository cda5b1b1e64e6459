// The fragments of a found item: where its data lies on the volume, one row per piece, in 512-byte sectors (the
// first sector, the last one and how many), titled with the volume, the item and the number of pieces.
//
//   CFileRunView(item, volume).DoModal(owner);       // volume null: the computer's current volume
#pragma once
#include "engine/base/Messages.h"
#include "engine/fs/CFoundItemReader.h"
#include "resources/resource.h"
#include "winlib/CDialogImpl.h"

class CRangeList;

class CFileRunView : public CDialogImpl<CFileRunView>
{
public:
    enum { IDD = IDD_FILE_RUNS };

    explicit CFileRunView(const CFoundItem* item = nullptr, CVolume* volume = nullptr);

    // Takes a copy of the item and shows it (when the window is open) on the next turn of the message loop.
    void SetItem(const CFoundItem* item);

    // One row of the list: the volume's ranges ({byte offset, sectors}) in sectors.
    struct CRow
    {
        int64_t Begin;   // first sector
        int64_t End;     // last sector (the first one for a piece of no sectors)
        int64_t Count;   // sectors
    };
    static CRow RowFor(int64_t beginByte, int64_t sectors);

    BEGIN_MSG_MAP(CFileRunView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_SHOW_ITEM, OnShowItem)
        COMMAND_ID_HANDLER(IDCANCEL, OnClose)
        COMMAND_ID_HANDLER(IDOK, OnClose)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnShowItem(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnClose(WORD, WORD id, HWND, BOOL&);
    HRESULT Fill();

    CFoundItemReader m_Item;
    wchar_t m_Name[FOUND_ITEM_NAME_MAX + 1];
    bool m_HasItem;
    CVolume* m_Volume;
};
