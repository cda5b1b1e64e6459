// Pane widths of a multi-pane status bar.
#include "winlib/CMultiPaneStatusBar.h"
#include "winlib/CDC.h"

namespace winlib
{
namespace
{
// Room beside a pane's text for the part's borders.
const int kTextMargin = 12;
}

std::vector<int> StatusPaneEdges(const std::vector<int>& widths, int defaultIndex, int total)
{
    int others = 0;
    for (size_t i = 0; i < widths.size(); ++i)
        if ((int)i != defaultIndex)
            others += widths[i];
    std::vector<int> edges;
    int right = 0;
    for (size_t i = 0; i < widths.size(); ++i)
    {
        int width = (int)i == defaultIndex ? (total - others > 0 ? total - others : 0) : widths[i];
        right += width;
        edges.push_back(right);
    }
    // A default pane at the end runs to the bar's end, whatever the rounding.
    if (defaultIndex >= 0 && defaultIndex == (int)widths.size() - 1)
        edges.back() = -1;
    return edges;
}

int StatusPaneTextWidth(HWND statusBar, UINT id)
{
    wchar_t text[256] = {};
    int length = ::LoadStringW(ModuleInstance(), id, text, 256);
    if (length <= 0)
        return kTextMargin;
    CClientDC dc(statusBar);
    HFONT font = (HFONT)::SendMessageW(statusBar, WM_GETFONT, 0, 0);
    CSelectObject select(dc, font);
    SIZE size = {};
    ::GetTextExtentPoint32W(dc, text, length, &size);
    return size.cx + kTextMargin;
}
}
