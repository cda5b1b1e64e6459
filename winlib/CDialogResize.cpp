// Where a resize map puts a control: the arithmetic behind CDialogResize, kept out of the template.
#include "winlib/CDialogResize.h"

namespace winlib
{
namespace
{
// One axis of a group member: the member's edges scale with the group's extent.
void ScaleAxis(LONG& low, LONG& high, LONG groupLow, LONG groupExtent, int delta, bool sized)
{
    if (groupExtent <= 0)
    {
        if (sized)
            high += delta;
        else
        {
            low += delta;
            high += delta;
        }
        return;
    }
    LONG grown = groupExtent + delta;
    if (grown < 0)
        grown = 0;
    if (sized)
    {
        LONG newLow = groupLow + ::MulDiv(low - groupLow, grown, groupExtent);
        LONG newHigh = groupLow + ::MulDiv(high - groupLow, grown, groupExtent);
        low = newLow;
        high = newHigh;
        return;
    }
    // Moved members keep their size and go with their far edge: one at the group's far edge moves the whole
    // way, one further in moves less, so a row or column of them spreads over the grown group.
    LONG size = high - low;
    high = groupLow + ::MulDiv(high - groupLow, grown, groupExtent);
    low = high - size;
}
}

RECT DlgResizeMove(const RECT& original, DWORD flags, int dx, int dy)
{
    RECT rc = original;
    if (flags & DLSZ_MOVE_X)
    {
        rc.left += dx;
        rc.right += dx;
    }
    else if (flags & DLSZ_SIZE_X)
        rc.right += dx;
    if (flags & DLSZ_MOVE_Y)
    {
        rc.top += dy;
        rc.bottom += dy;
    }
    else if (flags & DLSZ_SIZE_Y)
        rc.bottom += dy;
    // A window smaller than at first must not turn a control inside out.
    if (rc.right < rc.left)
        rc.right = rc.left;
    if (rc.bottom < rc.top)
        rc.bottom = rc.top;
    return rc;
}

RECT DlgResizeMoveInGroup(const RECT& original, const RECT& group, DWORD flags, int dx, int dy)
{
    RECT rc = original;
    if (flags & (DLSZ_MOVE_X | DLSZ_SIZE_X))
        ScaleAxis(rc.left, rc.right, group.left, group.right - group.left, dx, (flags & DLSZ_SIZE_X) != 0);
    if (flags & (DLSZ_MOVE_Y | DLSZ_SIZE_Y))
        ScaleAxis(rc.top, rc.bottom, group.top, group.bottom - group.top, dy, (flags & DLSZ_SIZE_Y) != 0);
    if (rc.right < rc.left)
        rc.right = rc.left;
    if (rc.bottom < rc.top)
        rc.bottom = rc.top;
    return rc;
}
}
