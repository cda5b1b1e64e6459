// Image lists of the common controls: CImageList holds a handle (controls that are given a list do not free it,
// except a list view without LVS_SHAREIMAGELISTS); CImageListManaged destroys its list when it goes.
#pragma once
#include <windows.h>
#include <commctrl.h>

class CImageList
{
public:
    HIMAGELIST m_hImageList = nullptr;

    CImageList(HIMAGELIST h = nullptr) : m_hImageList(h) {}
    operator HIMAGELIST() const { return m_hImageList; }
    bool IsNull() const { return m_hImageList == nullptr; }

    // flags: ILC_COLOR32 | ILC_MASK and the like.
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow)
    {
        m_hImageList = ::ImageList_Create(cx, cy, flags, initial, grow);
        return m_hImageList != nullptr;
    }
    BOOL Destroy()
    {
        BOOL ok = m_hImageList ? ::ImageList_Destroy(m_hImageList) : FALSE;
        m_hImageList = nullptr;
        return ok;
    }
    void Attach(HIMAGELIST h) { m_hImageList = h; }
    HIMAGELIST Detach()
    {
        HIMAGELIST h = m_hImageList;
        m_hImageList = nullptr;
        return h;
    }

    // The index of the new image, or -1.
    int AddIcon(HICON icon) { return ::ImageList_ReplaceIcon(m_hImageList, -1, icon); }
    int Add(HBITMAP bitmap, HBITMAP mask = nullptr) { return ::ImageList_Add(m_hImageList, bitmap, mask); }
    int AddMasked(HBITMAP bitmap, COLORREF mask) { return ::ImageList_AddMasked(m_hImageList, bitmap, mask); }
    // Loads an icon resource at the list's image size (as a DIB section) and adds it; -1 when it cannot.
    int AddIconResource(HINSTANCE inst, UINT id)
    {
        int cx = 0, cy = 0;
        if (!m_hImageList || !::ImageList_GetIconSize(m_hImageList, &cx, &cy))
            return -1;
        HICON icon = (HICON)::LoadImageW(inst, MAKEINTRESOURCEW(id), IMAGE_ICON, cx, cy, LR_CREATEDIBSECTION);
        if (!icon)
            return -1;
        int index = AddIcon(icon);
        ::DestroyIcon(icon);
        return index;
    }
    BOOL Remove(int index) { return ::ImageList_Remove(m_hImageList, index); }
    BOOL RemoveAll() { return ::ImageList_Remove(m_hImageList, -1); }
    int GetImageCount() const { return ::ImageList_GetImageCount(m_hImageList); }
    COLORREF SetBkColor(COLORREF color) { return ::ImageList_SetBkColor(m_hImageList, color); }
    BOOL GetIconSize(int& cx, int& cy) const { return ::ImageList_GetIconSize(m_hImageList, &cx, &cy); }
    // A new icon the caller destroys.
    HICON GetIcon(int index, UINT flags = ILD_NORMAL) const { return ::ImageList_GetIcon(m_hImageList, index, flags); }
    BOOL Draw(HDC hdc, int index, int x, int y, UINT style = ILD_NORMAL) const
        { return ::ImageList_Draw(m_hImageList, index, hdc, x, y, style); }
};

class CImageListManaged : public CImageList
{
public:
    CImageListManaged() {}
    ~CImageListManaged() { Destroy(); }
    CImageListManaged(const CImageListManaged&) = delete;
    CImageListManaged& operator=(const CImageListManaged&) = delete;
};
