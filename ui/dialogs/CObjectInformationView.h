// The File Format Properties sheet: one signature record's texts, technical values and, for the user's own
// formats, its stamps, edited in memory.
//
//   CObjectInformationView sheet(GetLangString(IDS_FORMAT_PROPERTIES));
//   sheet.SetRecord(record);                 // once, before the run; ids from 1000 get the Signature page
//   sheet.DoModal(::GetActiveWindow());
// Nothing is written to the registry; the caller saves the records when it wants them kept.
#pragma once
#include "ui/controls/CSignatureDataViewCtrl.h"
#include "winlib/CResizablePropertySheetImpl.h"
#include "engine/base/Messages.h"
#include "engine/scan/CSignatureStamp.h"
#include "resource.h"
#include <stdint.h>

class CSignature;
class CSignatureList;

// What every page of the sheet shares: the record, the list it belongs to, the notice to the sheet.
template <class T>
class CObjectInformationPage : public CResizablePropertyPageImpl<T>
{
public:
    CSignature* Record = nullptr;
    CSignatureList* List = nullptr;

    explicit CObjectInformationPage(LPCWSTR title) : CResizablePropertyPageImpl<T>(title) {}

protected:
    // Every page tells its sheet first thing; the sheet centres itself on the first notice.
    void NotifySheet() { ::SendMessageW(this->GetPropertySheet(), WM_PAGE_INITIALIZED, 0, (LPARAM)this->m_hWnd); }
};

class CObjectInformationView_Decription : public CObjectInformationPage<CObjectInformationView_Decription>
{
public:
    enum { IDD = IDD_FORMAT_DESCRIPTION };
    CObjectInformationView_Decription();

    BEGIN_DLGRESIZE_MAP(CObjectInformationView_Decription)
        DLGRESIZE_CONTROL(IDC_FORMAT_TITLE, DLSZ_SIZE_X)
        DLGRESIZE_CONTROL(IDC_FORMAT_DESCRIPTION, DLSZ_SIZE_X | DLSZ_SIZE_Y)
        DLGRESIZE_CONTROL(IDC_FORMAT_URL, DLSZ_SIZE_X)
    END_DLGRESIZE_MAP()

    BEGIN_MSG_MAP(CObjectInformationView_Decription)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        CHAIN_MSG_MAP(CResizablePropertyPageImpl<CObjectInformationView_Decription>)
    END_MSG_MAP()

    int OnApply() override;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
};

class CObjectInformationView_TechDecription : public CObjectInformationPage<CObjectInformationView_TechDecription>
{
public:
    enum { IDD = IDD_FORMAT_TECHNICAL };
    // Ids the user may give a format of his own.
    static const int kFirstUserId = 1000;

    CObjectInformationView_TechDecription();

    BEGIN_DLGRESIZE_MAP(CObjectInformationView_TechDecription)
        DLGRESIZE_CONTROL(IDC_FORMAT_EXTENSIONS, DLSZ_SIZE_X)
    END_DLGRESIZE_MAP()

    BEGIN_MSG_MAP(CObjectInformationView_TechDecription)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        CHAIN_MSG_MAP(CResizablePropertyPageImpl<CObjectInformationView_TechDecription>)
    END_MSG_MAP()

    int OnApply() override;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    // A number of the page's fields, or a beep and the focus there.
    bool ReadNumber(int id, bool isSigned, long long min, long long max, long long& value);
    bool IdIsFree(long long id) const;
    void ShowBadField(int id);

    int m_InitialGroup = -1;  // the group list's selection when the page opened
};

class CObjectInformationView_SignatureStamp : public CObjectInformationPage<CObjectInformationView_SignatureStamp>
{
public:
    enum { IDD = IDD_FORMAT_SIGNATURE };

    CObjectInformationView_SignatureStamp();

    // The stamp shown (from 0) and the compare count the page holds for it.
    int Number() const { return m_Number; }
    uint32_t Count() const { return m_Count; }
    CSignatureDataViewCtrl& DataView() { return m_View; }

    BEGIN_DLGRESIZE_MAP(CObjectInformationView_SignatureStamp)
        DLGRESIZE_CONTROL(IDC_SIGNATURE_FRAME, DLSZ_SIZE_X | DLSZ_SIZE_Y)
        DLGRESIZE_CONTROL(IDC_SIGNATURE_ADD, DLSZ_MOVE_X)
        DLGRESIZE_CONTROL(IDC_SIGNATURE_REMOVE, DLSZ_MOVE_X)
        DLGRESIZE_CONTROL(IDC_SIGNATURE_PREVIOUS, DLSZ_MOVE_X)
        DLGRESIZE_CONTROL(IDC_SIGNATURE_NEXT, DLSZ_MOVE_X)
        DLGRESIZE_CONTROL(IDC_SIGNATURE_NUMBER, DLSZ_MOVE_X)
    END_DLGRESIZE_MAP()

    BEGIN_MSG_MAP(CObjectInformationView_SignatureStamp)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        COMMAND_ID_HANDLER(IDC_SIGNATURE_PREVIOUS, OnPrevious)
        COMMAND_ID_HANDLER(IDC_SIGNATURE_NEXT, OnNext)
        COMMAND_ID_HANDLER(IDC_SIGNATURE_ADD, OnAdd)
        COMMAND_ID_HANDLER(IDC_SIGNATURE_REMOVE, OnRemove)
        CHAIN_MSG_MAP(CResizablePropertyPageImpl<CObjectInformationView_SignatureStamp>)
    END_MSG_MAP()

    int OnApply() override;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnPrevious(WORD, WORD, HWND, BOOL&);
    LRESULT OnNext(WORD, WORD, HWND, BOOL&);
    LRESULT OnAdd(WORD, WORD, HWND, BOOL&);
    LRESULT OnRemove(WORD, WORD, HWND, BOOL&);

    CSignatureRule* ShownRule() const;
    // The stamp's bytes into the page's copies, which the panes edit; its count into the page.
    void Show(int number);
    // The panes' bytes back into the stamp shown.
    void CommitBytes();
    // The bytes, and the count field into the stamp's compare length (a field without a number keeps it).
    void Store();
    // The count and the number into their controls; the buttons that have something to do.
    void WriteControls();

    CSignatureDataViewCtrl m_View;
    int m_Number = 0;
    uint32_t m_Count = 0;
    // The stamp shown, as the panes edit it: copies of the page's own, so that a stamp taken out of the
    // record never leaves a pane pointing at freed bytes.
    uint8_t m_Pattern[SIGRULE_SECTOR_BYTES];
    uint8_t m_Mask[SIGRULE_SECTOR_BYTES];
};

class CObjectInformationView : public CResizablePropertySheetImpl<CObjectInformationView>
{
public:
    // The sheet's title, as the callers pass it.
    explicit CObjectInformationView(LPCWSTR title);

    // The record every page edits (the list of its groups and ids: the computer's when null). Once, before
    // the run; a record whose id is 1000 or more also gets the Signature page.
    void SetRecord(CSignature* record, CSignatureList* list = nullptr);
    CSignature* GetRecord() const { return m_Record; }
    int PageCount() const { return m_PageCount; }

    CObjectInformationView_Decription Description;
    CObjectInformationView_TechDecription Technical;
    CObjectInformationView_SignatureStamp Signature;

    BEGIN_MSG_MAP(CObjectInformationView)
        MESSAGE_HANDLER(WM_PAGE_INITIALIZED, OnPageInitialized)
        CHAIN_MSG_MAP(CResizablePropertySheetImpl<CObjectInformationView>)
    END_MSG_MAP()

private:
    LRESULT OnPageInitialized(UINT, WPARAM, LPARAM, BOOL&);

    CSignature* m_Record = nullptr;
    int m_PageCount = 0;
    bool m_Centred = false;
};
