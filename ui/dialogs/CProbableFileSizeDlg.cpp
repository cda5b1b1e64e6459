// "Enter probable file size": what is known of a sector-scan find whose length is open, four ways to settle the
// size and three scopes for the choice.
#include "ui/dialogs/CProbableFileSizeDlg.h"
#include "app/CApp.h"
#include "engine/base/CLanguages.h"
#include "engine/base/StringIds.h"
#include "engine/device/CVolume.h"
#include "engine/device/IVolumeOwner.h"
#include "engine/found/CFoundItems.h"
#include "engine/recovery/IRecoveryQuestions.h"
#include "engine/scan/CSignatureList.h"
#include "ui/controls/ShownName.h"
#include "ui/dialogs/DialogText.h"
#include "ui/dialogs/FoundItemCopy.h"
#include "winlib/CWinDataExchange.h"
#include <limits.h>
#include <string.h>

using namespace dialogtext;

namespace
{
// The position here is the index into m_Labels: ShowValues writes each value by its fixed slot, so
// a reordering has to be made in both places.
const int kLabelIds[8] = {IDC_PS_DESCRIPTION, IDC_PS_OFFSET, IDC_PS_NAME, IDC_PS_TYPE,
                          IDC_PS_CONDITION, IDC_PS_DEFAULT_SIZE, IDC_PS_NEXT_ANY, IDC_PS_NEXT_SAME};
// Same order as the Unit constants, because the list index read back in OnOK goes straight to
// UnitFactor.
const UINT kUnitTexts[4] = {IDS_UNIT_BYTES, IDS_UNIT_KB, IDS_UNIT_MB, IDS_UNIT_GB};
// Both the format used until a translated one is found and the pattern a translation's conversions
// are compared with in ShowValues.
const wchar_t kDescription[] =
    L"The file of the '%s' type is found, but its attributes such as name, parent folder, size, security settings, "
    L"etc. are lost. We tried to determine its size by its content, but did not succeed. We don't know the exact "
    L"size of this particular file.";

CSignature* FormatOf(CFoundItem& item)
{
    return g_pSignatures ? g_pSignatures->FindForItem(&item) : nullptr;
}
}

// SizeMode starts as a zero-based choice, so 2 here is the rule 3 that OnOK would store. The
// volume is settled before Copy, which passes it on.
CProbableFileSizeDlg::CProbableFileSizeDlg(const CFoundItem* item, CVolume* volume)
    : CustomNumber(0), CustomSize(0), SizeMode(2), Scope(PROBABLE_SCOPE_THIS_TYPE), m_HasItem(false),
      m_Volume(volume), m_DescriptionFormat(kDescription)
{
    memset(&m_Item, 0, sizeof(m_Item));
    // Without an item, the custom field opens with -1 bytes, a number OnOK refuses.
    m_Item.Size = -1;
    m_Name[0] = 0;
    if (!m_Volume && g_pVolumeOwner)
        m_Volume = g_pVolumeOwner->GetCurrentVolume();
    Copy(item);
}

// A null item leaves m_HasItem false, which lets OnInitDialog try again with DoModal's parameter.
void CProbableFileSizeDlg::Copy(const CFoundItem* item)
{
    if (!item)
        return;
    CopyFoundItem(m_Volume, item, &m_Item, m_Name, FOUND_ITEM_NAME_MAX + 1);
    m_HasItem = true;
}

// The comparisons are strict and the division drops the remainder: 1024 stays 1024 bytes, 1536
// becomes 1 KB, and exactly 1048576 is shown as 1024 KB. Negative sizes stay in bytes.
int CProbableFileSizeDlg::UnitForSize(int64_t size, int64_t* number)
{
    int unit = UnitBytes;
    if (size > 1073741824LL)
        unit = UnitGigabytes;
    else if (size > 1048576LL)
        unit = UnitMegabytes;
    else if (size > 1024)
        unit = UnitKilobytes;
    if (number)
        *number = size / UnitFactor(unit);
    return unit;
}

int64_t CProbableFileSizeDlg::UnitFactor(int unit)
{
    switch (unit)
    {
    case UnitKilobytes: return 1024;
    case UnitMegabytes: return 1048576LL;
    case UnitGigabytes: return 1073741824LL;
    // Also covers CB_GETCURSEL's -1 for a list with no selection: the number then counts as bytes.
    default: return 1;
    }
}

LRESULT CProbableFileSizeDlg::OnInitDialog(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    if (!m_HasItem)
        Copy((const CFoundItem*)lParam);
    for (int i = 0; i < 8; ++i)
    {
        m_Labels[i].SubclassWindow(GetDlgItem(kLabelIds[i]));
        m_Labels[i].SetBold(true);
    }
    CenterWindow(GetParent());

    int64_t number = 0;
    int unit = UnitForSize(m_Item.Size, &number);
    // The field holds an int, so the 64-bit number is clamped and not cut to its low bits.
    CustomNumber = number > INT_MAX ? INT_MAX : (number < INT_MIN ? INT_MIN : (int)number);
    winlib::SetRadioGroup(m_hWnd, IDC_PS_RULE_DEFAULT, SizeMode);
    winlib::SetRadioGroup(m_hWnd, IDC_PS_SCOPE_FILE, Scope);
    SetDlgItemInt(IDC_PS_CUSTOM_NUMBER, (UINT)CustomNumber, TRUE);

    // Registered before the values are written: the translation puts the template's texts back.
    Register(L"ProbableFileSize", m_hWnd);
    HWND units = GetDlgItem(IDC_PS_UNIT);
    for (int i = 0; i < 4; ++i)
        ::SendMessageW(units, CB_ADDSTRING, 0, (LPARAM)Lang(kUnitTexts[i]).c_str());
    ::SendMessageW(units, CB_SETCURSEL, unit, 0);
    // Rules count from 1 and radio choices from 0, so rule 4 is choice 3.
    EnableCustomSize(SizeMode == RuleCustom - 1);
    ShowValues();
    return TRUE;
}

// A translation overwrites the labels with the template's texts, so the find's values have to be
// written again.
LRESULT CProbableFileSizeDlg::OnTextsTranslated(UINT, WPARAM, LPARAM, BOOL&)
{
    ShowValues();
    return 0;
}

std::wstring CProbableFileSizeDlg::SizeText(int rule)
{
    // What the rule writes, in whole KB; a rule that gives no size shows 0.
    int64_t size = ProbableFileSize(m_Volume, m_Item, rule, 0);
    // Whole KB only: 5000000 bytes show as 4882, and a size below 1024 shows as 0.
    return Grouped(size > 0 ? size / 1024 : 0) + L" " + Lang(175);
}

void CProbableFileSizeDlg::ShowValues()
{
    if (!m_hWnd)
        return;
    CSignature* format = FormatOf(m_Item);
    wchar_t type[MAX_PATH] = L"";
    if (m_Volume && m_Volume->FoundItems)
        m_Volume->FoundItems->GetTypeName(&m_Item, type, MAX_PATH);
    // A find without a name has no type the shell could tell; its format's description says what it is.
    if (!type[0] && format)
    {
        wcsncpy(type, format->Description.c_str(), MAX_PATH - 1);
        // wcsncpy writes no terminator when the description fills all the characters it may copy.
        type[MAX_PATH - 1] = 0;
    }
    // The description is a translated format; what the control holds after a translation is the format itself.
    std::wstring shown = ControlText(m_hWnd, IDC_PS_DESCRIPTION);
    // After the first pass the control holds the finished sentence, whose %s is gone, so the
    // format kept earlier stays in use. The test also keeps Printf from getting a format that does
    // not fit its single string argument.
    if (FormatConversionsMatch(shown.c_str(), kDescription))
        m_DescriptionFormat = shown;
    m_Labels[0].SetText(Printf(m_DescriptionFormat.c_str(), type).c_str());
    m_Labels[1].SetText(Number(m_Item.StartOffset).c_str());
    m_Labels[2].SetText(ShownName(m_Item.Name).c_str());
    m_Labels[3].SetText(type);
    m_Labels[4].SetText(Lang(m_Item.Flags & FIF_DELETED ? 176 : 177).c_str());
    m_Labels[5].SetText(SizeText(RuleDefaultSize).c_str());
    m_Labels[6].SetText(SizeText(RuleNextAny).c_str());
    m_Labels[7].SetText(SizeText(RuleNextSameType).c_str());
}

void CProbableFileSizeDlg::EnableCustomSize(bool enable)
{
    ::EnableWindow(GetDlgItem(IDC_PS_CUSTOM_NUMBER), enable);
    ::EnableWindow(GetDlgItem(IDC_PS_UNIT), enable);
}

// The four size buttons share this handler; the id of the clicked one is enough to tell whether
// the custom fields apply.
LRESULT CProbableFileSizeDlg::OnSizeChoice(WORD, WORD id, HWND, BOOL&)
{
    EnableCustomSize(id == IDC_PS_RULE_CUSTOM);
    return 0;
}

void CProbableFileSizeDlg::RefuseCustomSize()
{
    winlib::DataExchangeFeedback(m_hWnd, IDC_PS_CUSTOM_NUMBER);
    ::SendMessageW(GetDlgItem(IDC_PS_CUSTOM_NUMBER), EM_SETSEL, 0, -1);
}

// The public fields are written only after every check has passed, so a refused number leaves them
// as they were. With no button checked, the opening choice or scope stands.
LRESULT CProbableFileSizeDlg::OnOK(WORD, WORD, HWND, BOOL&)
{
    int choice = winlib::GetRadioGroup(m_hWnd, IDC_PS_RULE_DEFAULT);
    int scope = winlib::GetRadioGroup(m_hWnd, IDC_PS_SCOPE_FILE);
    if (choice < 0)
        choice = SizeMode;
    if (scope < 0)
        scope = Scope;
    int64_t bytes = 0;
    if (choice == RuleCustom - 1)
    {
        // Only a size of one byte or more that ends inside the volume is a size of this file; anything else
        // keeps the dialog open for another number.
        long long number = 0;
        // The int range keeps the later cast exact and the product within 64 bits: INT_MAX
        // gigabytes is just under 2^61 bytes.
        if (!winlib::GetControlInteger(m_hWnd, IDC_PS_CUSTOM_NUMBER, true, INT_MIN, INT_MAX, number) || number <= 0)
        {
            RefuseCustomSize();
            return 0;
        }
        int unit = (int)::SendMessageW(GetDlgItem(IDC_PS_UNIT), CB_GETCURSEL, 0, 0);
        bytes = (int64_t)number * UnitFactor(unit);
        int64_t largest = RoomToVolumeEnd(m_Volume, m_Item);
        // A negative room sets no limit. Otherwise a size may end exactly at the volume's end:
        // with 2000000 bytes of room, 1 MB passes and 2 MB (2097152) is refused.
        if (largest >= 0 && bytes > largest)
        {
            RefuseCustomSize();
            return 0;
        }
        CustomNumber = (int)number;
        CustomSize = bytes;
    }
    // From here SizeMode holds the rule, 1 to 4, and no longer the button's index.
    SizeMode = choice + 1;
    Scope = scope;
    EndDialog(IDOK);
    return 0;
}

// Cancel and SkipFile both end here; the command id becomes DoModal's result, which is how the
// caller tells them apart. No choice is stored.
LRESULT CProbableFileSizeDlg::OnEnd(WORD, WORD id, HWND, BOOL&)
{
    EndDialog(id);
    return 0;
}

LRESULT CProbableFileSizeDlg::OnHelpButton(WORD, WORD, HWND, BOOL&)
{
    if (g_pApp)
        g_pApp->OnHelp(0, ID_HELP);
    return 0;
}
