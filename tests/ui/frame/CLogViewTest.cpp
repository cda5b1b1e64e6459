// The log box: lines added after it was made, newest first, taken in batches from a log that grows fast, from
// several threads, and through a queue that dropped notices.
#include <gtest/gtest.h>
#include "tests/harness/CWindowTestHarness.h"
#include "app/CApp.h"
#include "engine/base/CLog.h"
#include "ui/frame/CLogView.h"
#include <string>
#include <thread>
#include <vector>

namespace
{
// Each test gets its own log and a box over it. The box is made by CreateView, not SetUp, so a
// test can add lines before the box exists.
class CLogViewTest : public CWindowTest
{
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        m_SavedLogWindow = g_pApp->LogWindow;
        // Without timestamps a stored line is exactly the text added, so the tests can compare
        // whole strings.
        m_Log.Timestamps = 0;
        m_Parent = ::CreateWindowExW(0, L"STATIC", L"Log", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 40, 40,
                                     620, 360, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(m_Parent != nullptr);
    }
    void TearDown() override
    {
        // The log window is put back before the parent is destroyed, so a later line is not
        // announced to a window that is gone.
        g_pApp->LogWindow = m_SavedLogWindow;
        ::DestroyWindow(m_Parent);
        PumpIdle();
        CWindowTest::TearDown();
    }
    void CreateView()
    {
        RECT rc = {10, 10, 590, 330};
        ASSERT_TRUE(m_View.Create(m_Parent, rc, 1) != nullptr);
        g_pApp->SetLogWindow(m_View);
    }
    // Waits for at least this many lines. A surplus would pass, so the tests pump once more and
    // then check the exact count.
    bool ShowsLines(int count)
    {
        return PumpUntil([&] { return m_View.GetLineCount() >= count; }, "the box shows the lines");
    }
    static std::wstring Line(int thread, int i) { return L"line " + std::to_wstring(thread) + L"." + std::to_wstring(i); }

    CLog m_Log;
    // Declared after m_Log because it keeps to that log: members are destroyed in reverse order,
    // so the view goes first.
    CLogView m_View{&m_Log};
    HWND m_Parent = nullptr;
    HWND m_SavedLogWindow = nullptr;
};
}

TEST_F(CLogViewTest, ItShowsTheLinesAddedAfterItWasMadeNewestFirst)
{
    m_Log.Add(L"before the box");
    CreateView();
    m_Log.Add(L"first");
    m_Log.Add(L"second");
    m_Log.AddLine(L"broken", LOG_ERROR);
    ASSERT_TRUE(ShowsLines(3));
    PumpIdle();
    ASSERT_EQ(3, m_View.GetLineCount()) << "a line stored before the box existed is not shown";
    EXPECT_EQ(std::wstring(L"ERR: broken"), m_View.GetLine(0));
    EXPECT_EQ(std::wstring(L"second"), m_View.GetLine(1));
    EXPECT_EQ(std::wstring(L"first"), m_View.GetLine(2));
    EXPECT_EQ(3, m_View.GetCount()) << "one item a line";
    EXPECT_EQ(0, m_View.GetCurSel()) << "the closed box shows the newest line";
    // With three lines the valid indexes are 0 to 2; one past the end and a negative one both give
    // null.
    EXPECT_TRUE(m_View.GetLine(3) == nullptr);
    EXPECT_TRUE(m_View.GetLine(-1) == nullptr);
}

TEST_F(CLogViewTest, AFastLogFromSeveralThreadsIsShownWholeInFewBatches)
{
    CreateView();
    const int kThreads = 4, kLines = 5000;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([this, t] {
            for (int i = 0; i < kLines; ++i)
                m_Log.Add(Line(t, i).c_str());
        });
    // The UI thread keeps pumping while the writers post, as the program's loop would.
    ASSERT_TRUE(PumpUntil([&] { return m_View.GetLineCount() >= kThreads * kLines; }, "every line reached the box"));
    // After the joins nobody adds lines, so the counts below cannot move.
    for (std::thread& w : writers)
        w.join();
    PumpIdle();
    ASSERT_EQ(kThreads * kLines, m_View.GetLineCount());
    EXPECT_EQ(kThreads * kLines, m_View.GetCount());
    // Newest first: the log's own order, reversed, with each thread's lines in the order it wrote them.
    std::vector<int> next(kThreads, kLines - 1);
    // next[t] is the line number expected next from thread t, counting down from 4999 as the index
    // moves to older lines.
    for (int index = 0; index < m_View.GetLineCount(); ++index)
    {
        std::wstring line = m_View.GetLine(index);
        // Index 0 pairs with the log's entry 19999 and index 19999 with entry 0. The box was made
        // before any line, so both hold the same ones.
        ASSERT_EQ(std::wstring(m_Log.GetLine(m_Log.GetCount() - 1 - (size_t)index)), line);
        int thread = line[5] - L'0';
        ASSERT_TRUE(thread >= 0 && thread < kThreads) << index;
        EXPECT_EQ(Line(thread, next[thread]--), line) << "at " << index;
    }
    // 20000 / 50 = 400, so a batch must bring more than 50 lines on average.
    EXPECT_LT(m_View.GetBatchCount(), kThreads * kLines / 50) << "lines come in batches, not one at a time";
    EXPECT_GE(m_View.GetBatchCount(), 1);
}

TEST_F(CLogViewTest, LinesWhoseNoticesWereLostAreShownAllTheSame)
{
    CreateView();
    // Nothing is pumped before the ten later lines are stored, so handling this line's notice has
    // to bring in all eleven.
    m_Log.Add(L"announced");
    // Lines stored while nobody was told (as when a full queue drops the posts).
    g_pApp->LogWindow = nullptr;
    for (int i = 0; i < 10; ++i)
        m_Log.Add(Line(0, i).c_str());
    ASSERT_TRUE(ShowsLines(11));
    PumpIdle();
    EXPECT_EQ(11, m_View.GetLineCount());
    EXPECT_EQ(Line(0, 9), m_View.GetLine(0));
    EXPECT_EQ(std::wstring(L"announced"), m_View.GetLine(10));
}

TEST_F(CLogViewTest, TheOpenListShowsTheLinesAndScrollsSideways)
{
    CreateView();
    for (int i = 0; i < 30; ++i)
        m_Log.Add((L"Analysis line " + std::to_wstring(i) + L": " + std::wstring(i == 7 ? 200 : 10, L'x')).c_str());
    ASSERT_TRUE(ShowsLines(30));
    PumpIdle();
    // The box is 580 pixels wide (10 to 590), so an extent above 600 reaches beyond it.
    EXPECT_GT(m_View.SendMessage(CB_GETHORIZONTALEXTENT), 600) << "the longest line can be scrolled to";
    m_View.ShowDropDown(TRUE);
    PumpIdle();
    EXPECT_TRUE(m_View.GetDroppedState());
    EXPECT_TRUE(SaveScreenshot(nullptr, "open"));
    m_View.ShowDropDown(FALSE);
    PumpIdle();
}

