// The modal "Volume Information" sheet of one drive, volume, partition or image: its General, Information and,
// when its file system is known, Capabilities pages. It only shows; nothing is edited.
//
//   CVolumeInformationDlg sheet(GetLangString(235), 0, nullptr);
//   sheet.SetVolume(volume);                // once, before the run; the sheet holds a use of the volume
//   sheet.DoModal(::GetActiveWindow());
// or, in one call, CVolumeInformationDlg::Show(volume, ::GetActiveWindow()). The explore view opens it through
// its dialog table, which RegisterExploreCommand fills at start-up.
// Each page reads the volume once, when it is first shown.
#pragma once
#include "engine/base/CLanguages.h"
#include "engine/base/Messages.h"
#include "resources/VolumeInformationResources.h"
#include "ui/dialogs/SheetPages.h"
#include "winlib/CPropertySheetImpl.h"
#include <stdint.h>
#include <string>

class CVolume;

// What the three pages share: the tab title from the string table, the Help flag, the volume, the notice to the
// sheet, the language section, and the fill (again after the texts were translated, which resets the fields).
// T gives  enum { IDD, TitleId };  static const wchar_t* Section();  void Fill();
template <class T>
class CVolumeInformationPageImpl : public CPropertyPageImpl<T>
{
public:
    CVolume* Volume = nullptr;

    CVolumeInformationPageImpl() : CPropertyPageImpl<T>(GetLangString(T::TitleId)) { this->m_psp.dwFlags |= PSP_HASHELP; }

    void OnHelp() override { SheetPages::ShowHelp(); }

    BEGIN_MSG_MAP(CVolumeInformationPageImpl)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_TEXTS_TRANSLATED, OnTextsTranslated)
        CHAIN_MSG_MAP(CPropertyPageImpl<T>)
    END_MSG_MAP()

protected:
    // A field's text; an empty text leaves the template's text in place.
    void SetField(int id, const std::wstring& text)
    {
        if (!text.empty())
            ::SetDlgItemTextW(this->m_hWnd, id, text.c_str());
    }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
    {
        ::SendMessageW(this->GetPropertySheet(), WM_PAGE_INITIALIZED, 0, 0);
        SheetPages::RegisterTexts(T::Section(), this->m_hWnd);
        if (Volume)
            static_cast<T*>(this)->Fill();
        return TRUE;
    }
    LRESULT OnTextsTranslated(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        if (Volume)
            static_cast<T*>(this)->Fill();
        bHandled = FALSE;
        return 0;
    }
};

class CVolumeInformationDlg_General : public CVolumeInformationPageImpl<CVolumeInformationDlg_General>
{
public:
    enum { IDD = IDD_VOLUME_GENERAL, TitleId = 237 };
    static const wchar_t* Section() { return L"VolumeInformation.General"; }

    ~CVolumeInformationDlg_General();
    void Fill();

    // The status text of CVolume::Status.
    static std::wstring StatusText(LONG status);

private:
    HICON m_Icon = nullptr;
};

class CVolumeInformationDlg_Information : public CVolumeInformationPageImpl<CVolumeInformationDlg_Information>
{
public:
    enum { IDD = IDD_VOLUME_INFORMATION, TitleId = 238 };
    static const wchar_t* Section() { return L"VolumeInformation.Information"; }
    void Fill();
};

class CVolumeInformationDlg_Capabilities : public CVolumeInformationPageImpl<CVolumeInformationDlg_Capabilities>
{
public:
    enum { IDD = IDD_VOLUME_CAPABILITIES, TitleId = 236 };
    static const wchar_t* Section() { return L"VolumeInformation.Capabilities"; }

    // The file-system flag each value field stands for, in template order.
    struct FlagField
    {
        uint32_t Flag;
        int Field;
    };
    enum { FlagCount = 13 };
    static const FlagField Fields[FlagCount];

    void Fill();
};

class CVolumeInformationDlg : public CPropertySheetImpl<CVolumeInformationDlg>
{
public:
    CVolumeInformationDlg_General General;
    CVolumeInformationDlg_Information Information;
    CVolumeInformationDlg_Capabilities Capabilities;

    CVolumeInformationDlg(LPCWSTR caption, UINT startPage = 0, HWND owner = nullptr);
    ~CVolumeInformationDlg();

    // Remembers the volume (holding a use of it until the sheet goes) and adds the pages: General and
    // Information, and Capabilities when the volume's file system has a known type. Once, before the run.
    void SetVolume(CVolume* volume);
    CVolume* GetVolume() const { return m_Volume; }
    // The number of pages SetVolume added.
    int PageCount() const { return (int)m_Pages.size(); }

    // The whole command as the hosts give it: the sheet titled "Volume Information" for the volume, modal over
    // the owner. Nothing without a volume.
    static INT_PTR Show(CVolume* volume, HWND owner = ::GetActiveWindow());
    // Makes Show the explore views' "Properties" command of a drive (ID_DRIVE_PROPERTIES); once, at start-up.
    static void RegisterExploreCommand();

    BEGIN_MSG_MAP(CVolumeInformationDlg)
        MESSAGE_HANDLER(WM_PAGE_INITIALIZED, OnPageInitialized)
        CHAIN_MSG_MAP(CPropertySheetImpl<CVolumeInformationDlg>)
    END_MSG_MAP()

private:
    LRESULT OnPageInitialized(UINT, WPARAM, LPARAM, BOOL&);

    CVolume* m_Volume = nullptr;
    bool m_Centred = false;
};
