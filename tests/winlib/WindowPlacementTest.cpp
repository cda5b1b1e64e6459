// Window placement: rectangles clamped into the work area, and a window placed from a stored rectangle.
#include <gtest/gtest.h>
#include "tests/harness/CWindowTestHarness.h"
#include "winlib/WindowPlacement.h"

using namespace harness;

namespace
{
// Each rectangle that fits keeps its size and is only moved. The second case is 300 x 200 and
// hangs 200 over the right edge and 150 over the bottom, so it comes back flush with both. A
// rectangle larger than the work area becomes the work area itself.
TEST(WindowPlacement, RectanglesAreMovedAndShrunkIntoTheWorkArea)
{
    // Cases are built from these edges, not from 0,0: a taskbar at the left or top moves the
    // origin of the work area.
    RECT work;
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    const LONG w = work.right - work.left, h = work.bottom - work.top;
    const struct
    {
        const char* What;
        RECT In, Expected;
    } cases[] = {
        {"inside", MakeRect(work.left + 10, work.top + 20, work.left + 310, work.top + 220),
         MakeRect(work.left + 10, work.top + 20, work.left + 310, work.top + 220)},
        {"off the right and bottom", MakeRect(work.right - 100, work.bottom - 50, work.right + 200, work.bottom + 150),
         MakeRect(work.right - 300, work.bottom - 200, work.right, work.bottom)},
        {"off the left and top", MakeRect(work.left - 500, work.top - 400, work.left - 200, work.top - 200),
         MakeRect(work.left, work.top, work.left + 300, work.top + 200)},
        {"far away on another screen that is gone", MakeRect(30000, 30000, 30400, 30300),
         MakeRect(work.right - 400, work.bottom - 300, work.right, work.bottom)},
        {"larger than the work area", MakeRect(work.left - 10, work.top - 10, work.left + w + 500, work.top + h + 500),
         work},
    };
    // The case's description is printed on failure, since the loop gives the same source line for
    // all of them.
    for (const auto& c : cases)
        EXPECT_TRUE(SameRect(c.Expected, winlib::ClampToWorkArea(c.In))) << c.What;
}

class CWindowPlacementTest : public CWindowTest
{
};

TEST_F(CWindowPlacementTest, AWindowPlacedFromAStoredRectangleIsVisibleAndItsNormalRectangleComesBack)
{
    RECT work;
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Starts at 100 x 100, so the 400 x 300 checked below can only come from the placement call.
    HWND window = ::CreateWindowExW(0, L"STATIC", L"placed", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                    nullptr, nullptr);
    ASSERT_TRUE(window != nullptr);
    // The rectangle is 400 wide but starts 50 before the right edge, so 350 would be cut off; it
    // must move left to right - 400 while its top stays.
    winlib::PlaceWindowInWorkArea(window, MakeRect(work.right - 50, work.top + 40, work.right + 350, work.top + 340));
    RECT rc;
    ::GetWindowRect(window, &rc);
    EXPECT_TRUE(SameRect(MakeRect(work.right - 400, work.top + 40, work.right, work.top + 340), rc));

    ::ShowWindow(window, SW_MAXIMIZE);
    // GetWindowRect would give the maximised rectangle here, so the normal one has to be asked for
    // separately.
    RECT normal;
    ASSERT_TRUE(winlib::GetNormalWindowRect(window, normal));
    EXPECT_TRUE(SameRect(rc, normal)) << "maximised: the rectangle it returns to";

    // An empty rectangle only brings the window back into view.
    ::ShowWindow(window, SW_RESTORE);
    ::SetWindowPos(window, nullptr, work.right + 100, work.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // The window is still 400 x 300 but starts 100 beyond the right edge; it must keep that size
    // and move to right - 400.
    winlib::PlaceWindowInWorkArea(window, MakeRect(0, 0, 0, 0));
    ::GetWindowRect(window, &rc);
    EXPECT_TRUE(SameRect(MakeRect(work.right - 400, work.top, work.right, work.top + 300), rc));
    ::DestroyWindow(window);
}
}
