// The legend pane below the explorer frame's explore view: a pane container with its title down the left edge
// and the legend page as its client.
#pragma once
#include "ui/frame/CLegendView.h"
#include "winlib/CPaneContainer.h"

class CLegend_Pane : public CPaneContainerImpl<CLegend_Pane>
{
public:
    static LPCWSTR GetWndClassName() { return L"VantrellLegendPane"; }

    CLegendView View;

    HWND Create(HWND parent, LPCWSTR title, DWORD style);

    BEGIN_MSG_MAP(CLegend_Pane)
        CHAIN_MSG_MAP(CPaneContainerImpl<CLegend_Pane>)
    END_MSG_MAP()
};
