// The signature page's two hex panes, one above the other: a stamp's pattern bytes and its mask bytes.
//
//   CSignatureDataViewCtrl m_View;
//   m_View.AttachToFrame(GetDlgItem(IDC_FRAME));     // takes the frame's place on the page
//   m_View.SetData(pattern, mask, 512);              // the host keeps both buffers alive
//   m_View.UpdatePosition();                         // after the page laid its controls out again
#pragma once
#include "ui/controls/CHexEditorCtrl.h"
#include "winlib/CPaneContainer.h"
#include "winlib/CSplitterWindow.h"
#include "winlib/CWindowImpl.h"

class CSignatureDataViewCtrl : public CWindowImpl<CSignatureDataViewCtrl>
{
public:
    static LPCWSTR GetWndClassName() { return L"VantrellSignatureDataView"; }
    static HBRUSH GetWndBackground() { return (HBRUSH)(COLOR_BTNFACE + 1); }

    CSignatureDataViewCtrl();
    ~CSignatureDataViewCtrl() override;

    // A child of the frame's parent over the frame's rectangle, with the splitter, panes and editors.
    BOOL AttachToFrame(HWND frame);
    // Follows the frame after its page moved it.
    void UpdatePosition();
    void SetData(uint8_t* pattern, uint8_t* mask, uint32_t size);

    CHexEditorCtrl& DataView() { return m_Data; }
    CHexEditorCtrl& MaskView() { return m_Mask; }
    CHorSplitterWindow& Splitter() { return m_Splitter; }
    CPaneContainer& DataPane() { return m_DataPane; }
    CPaneContainer& MaskPane() { return m_MaskPane; }

    BEGIN_MSG_MAP(CSignatureDataViewCtrl)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
    END_MSG_MAP()

private:
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    void MakePane(CPaneContainer& pane, CHexEditorCtrl& editor, UINT title);

    HWND m_Frame = nullptr;
    CHorSplitterWindow m_Splitter;
    CPaneContainer m_DataPane, m_MaskPane;
    CHexEditorCtrl m_Data, m_Mask;
};
