// The explorer frame: its windows and layout, command states, check marks, closing.
#include <gtest/gtest.h>
#include "tests/ui/frame/FrameTestUtil.h"
#include "app/CApp.h"

using namespace frame_test;

namespace
{
class CMainFrameLayoutTest : public CMainFrameTest
{
};
}

TEST_F(CMainFrameLayoutTest, Smoke)
{
    CreateFrame();
    Select(Node(L"Test disk 0/C: (SYSTEM)/Filesystem"));
    EXPECT_TRUE(SaveScreenshot(Frame->m_hWnd));
}
