// "Enter probable file size": what is known of a sector-scan find whose length is open, four ways to settle the
// size and three scopes for the choice.
//
//   CProbableFileSizeDlg dlg(item, volume);          // the item is copied; the volume's store gives the next finds
//   if (dlg.DoModal(owner) == IDOK) { dlg.SizeMode (rule 1..4), dlg.Scope (0..2), dlg.CustomSize (rule 4) }
//   // DoModal returns IDOK (1), IDCANCEL (2, also the close box) or CProbableFileSizeDlg::SkipFile (5).
#pragma once
#include "engine/base/Messages.h"
#include "engine/found/CFoundItem.h"
#include "engine/recovery/ProbableSize.h"
#include "resources/resource.h"
#include "ui/controls/CLabel.h"
#include "winlib/CDialogImpl.h"
#include <string>

class CVolume;

class CProbableFileSizeDlg : public CDialogImpl<CProbableFileSizeDlg>
{
public:
    enum { IDD = IDD_PROBABLE_FILE_SIZE };
    enum { SkipFile = 5 };
    // Size rules after OK (SizeMode): the engine's, whose ProbableFileSize gives their sizes.
    enum
    {
        RuleDefaultSize = (int)SIZE_RULE_DEFAULT,
        RuleNextAny = (int)SIZE_RULE_NEXT_ANY,
        RuleNextSameType = (int)SIZE_RULE_NEXT_SAME,
        RuleCustom = (int)SIZE_RULE_CUSTOM
    };
    // Entries of the unit list.
    enum { UnitBytes = 0, UnitKilobytes = 1, UnitMegabytes = 2, UnitGigabytes = 3 };

    // item: the find, copied now (null: the item given as DoModal's parameter, copied when the dialog opens).
    // volume: whose store gives the next finds and whose end bounds a custom size (null: the computer's current
    // volume).
    explicit CProbableFileSizeDlg(const CFoundItem* item = nullptr, CVolume* volume = nullptr);

    int CustomNumber;    // the custom-size field's number, read by OK
    int64_t CustomSize;  // bytes; set by OK when the custom size is chosen, else 0
    int SizeMode;        // while open the checked size choice 0..3; after OK the rule 1..4
    int Scope;           // the checked scope 0..2 (PROBABLE_SCOPE_*)

    // The unit the custom-size field opens with for a size (the largest one the size exceeds) and the number
    // shown in it (the size in that unit, truncated).
    static int UnitForSize(int64_t size, int64_t* number);
    static int64_t UnitFactor(int unit);

    BEGIN_MSG_MAP(CProbableFileSizeDlg)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_TEXTS_TRANSLATED, OnTextsTranslated)
        COMMAND_ID_HANDLER(IDOK, OnOK)
        COMMAND_ID_HANDLER(IDCANCEL, OnEnd)
        COMMAND_ID_HANDLER(SkipFile, OnEnd)
        COMMAND_ID_HANDLER(ID_HELP, OnHelpButton)
        COMMAND_HANDLER(IDC_PS_RULE_DEFAULT, BN_CLICKED, OnSizeChoice)
        COMMAND_HANDLER(IDC_PS_RULE_NEXT_ANY, BN_CLICKED, OnSizeChoice)
        COMMAND_HANDLER(IDC_PS_RULE_NEXT_SAME, BN_CLICKED, OnSizeChoice)
        COMMAND_HANDLER(IDC_PS_RULE_CUSTOM, BN_CLICKED, OnSizeChoice)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM lParam, BOOL&);
    LRESULT OnTextsTranslated(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnOK(WORD, WORD, HWND, BOOL&);
    LRESULT OnEnd(WORD, WORD id, HWND, BOOL&);
    LRESULT OnHelpButton(WORD, WORD, HWND, BOOL&);
    LRESULT OnSizeChoice(WORD, WORD, HWND, BOOL&);

    void Copy(const CFoundItem* item);
    void ShowValues();
    void EnableCustomSize(bool enable);
    // The size a rule gives the find (ProbableFileSize, which the job writes) in KB, as the dialog shows it.
    std::wstring SizeText(int rule);
    // Refuses the value in the custom-size field: a beep, the focus on the field, the dialog stays open.
    void RefuseCustomSize();

    CLabel m_Labels[8];
    CFoundItem m_Item;
    wchar_t m_Name[FOUND_ITEM_NAME_MAX + 1];
    bool m_HasItem;
    CVolume* m_Volume;
    std::wstring m_DescriptionFormat;
};
