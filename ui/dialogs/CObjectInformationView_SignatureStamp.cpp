// The File Format Properties sheet's Signature page: a user format's stamps, one at a time, in two hex panes.
#include "ui/dialogs/CObjectInformationView.h"
#include "app/CApp.h"
#include "engine/base/CLanguages.h"
#include "engine/base/StringIds.h"
#include "engine/scan/CSignature.h"
#include "winlib/CWinDataExchange.h"
#include <stdio.h>
#include <string.h>

CObjectInformationView_SignatureStamp::CObjectInformationView_SignatureStamp()
    : CObjectInformationPage<CObjectInformationView_SignatureStamp>(GetLangString(IDS_FORMAT_PAGE_SIGNATURE))
{
    memset(m_Pattern, 0, sizeof(m_Pattern));
    memset(m_Mask, 0, sizeof(m_Mask));
}

CSignatureRule* CObjectInformationView_SignatureStamp::ShownRule() const
{
    CSignatureStamp* stamp = Record ? Record->GetStamp((size_t)m_Number) : nullptr;
    CSignatureRule* rule = stamp ? stamp->GetRule(0) : nullptr;
    return rule && rule->HasData() ? rule : nullptr;
}

LRESULT CObjectInformationView_SignatureStamp::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    NotifySheet();
    if (g_pApp)
        g_pApp->Languages.RegisterWindow(L"FormatProperties.Signature", m_hWnd);
    m_View.AttachToFrame(GetDlgItem(IDC_SIGNATURE_FRAME));
    Show(0);
    WriteControls();
    bHandled = FALSE;
    return TRUE;
}

LRESULT CObjectInformationView_SignatureStamp::OnSize(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    // The frame moves with the page first; the panes then take its new place.
    if (wParam != SIZE_MINIMIZED)
        DlgResize_UpdateLayout(LOWORD(lParam), HIWORD(lParam));
    m_View.UpdatePosition();
    return 0;
}

LRESULT CObjectInformationView_SignatureStamp::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    // Cancel keeps what was typed into the panes, as the panes' edits are the stamp's own.
    CommitBytes();
    m_View.SetData(nullptr, nullptr, 0);
    bHandled = FALSE;
    return 0;
}

void CObjectInformationView_SignatureStamp::Show(int number)
{
    m_Number = number;
    CSignatureRule* rule = ShownRule();
    if (!rule)
    {
        // A record without stamps: empty panes, and only "+" has something to do.
        m_Count = 0;
        m_View.SetData(nullptr, nullptr, 0);
        return;
    }
    memcpy(m_Pattern, rule->GetData(), SIGRULE_SECTOR_BYTES);
    memcpy(m_Mask, rule->GetMask(), SIGRULE_SECTOR_BYTES);
    m_Count = rule->Length;
    m_View.SetData(m_Pattern, m_Mask, SIGRULE_SECTOR_BYTES);
}

void CObjectInformationView_SignatureStamp::CommitBytes()
{
    CSignatureRule* rule = ShownRule();
    if (!rule)
        return;
    if (memcmp(rule->GetData(), m_Pattern, SIGRULE_SECTOR_BYTES) == 0 &&
        memcmp(rule->GetMask(), m_Mask, SIGRULE_SECTOR_BYTES) == 0)
        return;
    memcpy(rule->GetData(), m_Pattern, SIGRULE_SECTOR_BYTES);
    memcpy(rule->GetMask(), m_Mask, SIGRULE_SECTOR_BYTES);
    Record->StampsChanged();
}

void CObjectInformationView_SignatureStamp::Store()
{
    CSignatureRule* rule = ShownRule();
    if (!rule)
        return;
    memcpy(rule->GetData(), m_Pattern, SIGRULE_SECTOR_BYTES);
    memcpy(rule->GetMask(), m_Mask, SIGRULE_SECTOR_BYTES);
    long long count = 0;
    // The rule keeps its length in 16 bits: a larger count is a field without a valid number.
    if (winlib::GetControlInteger(m_hWnd, IDC_SIGNATURE_COUNT, false, 0, 0xFFFF, count))
        m_Count = (uint32_t)count;
    else
        winlib::DataExchangeFeedback(m_hWnd, IDC_SIGNATURE_COUNT);
    rule->Length = (uint16_t)m_Count;
    rule->Type = SIGRULE_MASKED;
    Record->StampsChanged();
}

void CObjectInformationView_SignatureStamp::WriteControls()
{
    bool shown = ShownRule() != nullptr;
    winlib::SetControlInteger(m_hWnd, IDC_SIGNATURE_COUNT, m_Count);
    wchar_t number[16];
    _snwprintf(number, 16, L"%02d", m_Number);
    number[15] = L'\0';
    SetDlgItemText(IDC_SIGNATURE_NUMBER, number);
    const int needStamp[] = {IDC_SIGNATURE_COUNT, IDC_SIGNATURE_PREVIOUS, IDC_SIGNATURE_REMOVE, IDC_SIGNATURE_NEXT};
    for (int id : needStamp)
        ::EnableWindow(GetDlgItem(id), shown);
}

LRESULT CObjectInformationView_SignatureStamp::OnPrevious(WORD, WORD, HWND, BOOL&)
{
    if (m_Number != 0 && ShownRule())
    {
        Store();
        Show(m_Number - 1);
    }
    WriteControls();
    return 0;
}

LRESULT CObjectInformationView_SignatureStamp::OnNext(WORD, WORD, HWND, BOOL&)
{
    if (Record && ShownRule() && (size_t)m_Number + 1 < Record->StampCount())
    {
        Store();
        Show(m_Number + 1);
    }
    WriteControls();
    return 0;
}

LRESULT CObjectInformationView_SignatureStamp::OnAdd(WORD, WORD, HWND, BOOL&)
{
    if (!Record)
        return 0;
    Store();
    uint8_t buffer[SIGRULE_BUFFER_BYTES];
    memset(buffer, 0, SIGRULE_SECTOR_BYTES);
    memset(buffer + SIGRULE_SECTOR_BYTES, 0xFF, SIGRULE_SECTOR_BYTES);
    CSignatureStamp* stamp = Record->AddStamp(SIGRULE_MASKED, buffer, 0, 0, 0);
    CSignatureRule* rule = stamp ? stamp->GetRule(0) : nullptr;
    if (rule)
    {
        // A length of 0 makes the rule keep all its bytes; the new stamp compares nothing until the user
        // gives it a count (with the full length it would match every sector of zeros).
        rule->Length = 0;
        Record->StampsChanged();
    }
    if (Record->StampCount() > 0)
        Show((int)Record->StampCount() - 1);
    WriteControls();
    return 0;
}

LRESULT CObjectInformationView_SignatureStamp::OnRemove(WORD, WORD, HWND, BOOL&)
{
    if (!Record || m_Number == 0 || !ShownRule())
    {
        WriteControls();
        return 0;
    }
    int removed = m_Number;
    Store();
    Show(m_Number - 1);
    // The panes now show the previous stamp's copies: the one going out is no longer in view.
    Record->RemoveStamp((size_t)removed);
    WriteControls();
    return 0;
}

int CObjectInformationView_SignatureStamp::OnApply()
{
    Store();
    return PSNRET_NOERROR;
}
