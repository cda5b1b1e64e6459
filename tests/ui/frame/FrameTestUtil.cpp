// Test support of the explorer frame: the saved settings and the frame over a computer of its own.
#include "tests/ui/frame/FrameTestUtil.h"
#include "app/CApp.h"
#include "engine/found/CFoundItems.h"

using namespace explore_test;

namespace frame_test
{
// Copies the live values as it is built, so it has to exist before the first change to the
// settings. The window rectangle and the target folder are not kept here: a test that changes
// those puts them back itself, as CModeSwitchTest does.
CSavedSettings::CSavedSettings()
{
    const CSettings& s = g_pApp->Settings;
    m_ShowToolBar = s.ShowToolBar;
    m_ShowStatusBar = s.ShowStatusBar;
    m_ShowLegend = s.ShowLegend;
    m_StartupRefreshPending = s.StartupRefreshPending;
    m_Mode = s.Mode;
    m_ConfirmShutdown = s.ConfirmShutdown;
    m_ExitProcessOnClose = s.ExitProcessOnClose;
    m_HideTryOpenWarning = s.HideTryOpenWarning;
    m_AnalyseQueuedVolumes = s.AnalyseQueuedVolumes;
    m_ScanSectorsAfterAnalysis = s.ScanSectorsAfterAnalysis;
    m_ScanRunning = g_pApp->ScanRunning;
    m_MainWindow = g_pApp->MainWindow;
    m_LogWindow = g_pApp->LogWindow;
}

CSavedSettings::~CSavedSettings()
{
    CSettings& s = g_pApp->Settings;
    s.ShowToolBar = m_ShowToolBar;
    s.ShowStatusBar = m_ShowStatusBar;
    s.ShowLegend = m_ShowLegend;
    s.StartupRefreshPending = m_StartupRefreshPending;
    s.Mode = m_Mode;
    s.ConfirmShutdown = m_ConfirmShutdown;
    s.ExitProcessOnClose = m_ExitProcessOnClose;
    s.HideTryOpenWarning = m_HideTryOpenWarning;
    s.AnalyseQueuedVolumes = m_AnalyseQueuedVolumes;
    s.ScanSectorsAfterAnalysis = m_ScanSectorsAfterAnalysis;
    g_pApp->ScanRunning = m_ScanRunning;
    g_pApp->MainWindow = m_MainWindow;
    g_pApp->LogWindow = m_LogWindow;
}

// The settings are saved before the first of them is changed, and the computer is filled before
// CreateFrame builds a frame on it.
void CMainFrameTest::SetUp()
{
    CWindowTest::SetUp();
    Saved.reset(new CSavedSettings());
    CSettings& s = g_pApp->Settings;
    // The frame's first idle pass would list the test machine's own drives.
    s.StartupRefreshPending = 0;
    s.ShowToolBar = 1;
    s.ShowStatusBar = 1;
    s.ShowLegend = 1;
    s.ConfirmShutdown = 1;
    s.ExitProcessOnClose = 0;
    g_pApp->ScanRunning = 0;

    Test.reset(new CTestComputer());
    Disk = Test->AddPhysical(L"Test disk 0", 0);
    System = Test->AddLogical('C', L"SYSTEM", 0);
    Test->AddLogical('E', L"", (DWORD)-1);
    Image = Test->AddImage(L"Z:\\images\\card.dsk");
    Test->AddFoundPartition(Disk, 1048576);
    Test->PrepareStore(System, 0);
    // The first number is the item's own id, the second its parent's: deep.bin (40) lies in sub
    // (30), which lies in docs (10), which lies in the root (0).
    Docs = Test->AddFolder(System, 10, 0, L"docs");
    Test->AddFolder(System, 11, 0, L"photos");
    Test->AddFolder(System, 12, 0, L"trash", true);
    ReadMe = Test->AddFile(System, 20, 0, L"readme.txt", 700);
    // One byte above 1 GiB, so its size text is 1 GB; exactly 1073741824 would still read 1024 MB.
    Test->AddFile(System, 21, 0, L"big.bin", 1073741825);
    Test->AddFile(System, 22, 0, L"gone.txt", 1025, true);
    Test->AddFile(System, 23, 0, L"zero.dat", 0);
    Sub = Test->AddFolder(System, 30, 10, L"sub");
    DocsA = Test->AddFile(System, 31, 10, L"a.txt", 3);
    Deep = Test->AddFile(System, 40, 30, L"deep.bin", 37000);
    Test->Computer->SelectedVolume = System;
    Test->Computer->CurrentVolume = System;
}

// The frame goes before the computer it was built on, and the settings come back last, over
// anything the frame wrote while closing.
void CMainFrameTest::TearDown()
{
    DestroyFrame();
    Test.reset();
    Saved.reset();
    CWindowTest::TearDown();
}

void CMainFrameTest::CreateFrame(int mode)
{
    DestroyFrame();
    // The frame's constructor and CreateFrame take no mode, so it has to be in the settings before
    // either runs.
    g_pApp->Settings.Mode = mode;
    Frame.reset(new CMainFrame(Test->Computer));
    Frame->View.SetDialogs(&Fakes);
    RECT rc = {40, 30, 940, 670};
    // A failure here leaves only this method: the test goes on with a Frame that has no window,
    // which is why DestroyFrame checks the handle.
    ASSERT_TRUE(Frame->CreateFrame(&rc) != nullptr);
    Frame->ShowWindow(SW_SHOW);
    Frame->View.RefillTree();
    PumpIdle();
}

// Does no harm without a frame, so CreateFrame and TearDown both call it first.
void CMainFrameTest::DestroyFrame()
{
    if (Frame && Frame->m_hWnd)
        ::DestroyWindow(Frame->m_hWnd);
    // Messages still queued are handled while the frame object exists; it is freed only
    // afterwards.
    PumpIdle();
    Frame.reset();
}

// An empty path gives the tree's root node, any other is looked up from that root; path must not
// be null.
HTREEITEM CMainFrameTest::Node(const wchar_t* path) const
{
    HTREEITEM computer = (HTREEITEM)::SendMessageW(TreeWindow(), TVM_GETNEXTITEM, TVGN_ROOT, 0);
    return path[0] ? NodeByPath(TreeWindow(), computer, path) : computer;
}

void CMainFrameTest::Select(HTREEITEM node)
{
    ::SendMessageW(TreeWindow(), TVM_SELECTITEM, TVGN_CARET, (LPARAM)node);
    PumpIdle();
}

// The command is sent, not posted, so one that opens a modal dialog returns here only after the
// dialog closes.
void CMainFrameTest::Command(UINT id)
{
    ::SendMessageW(Frame->m_hWnd, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    PumpIdle();
}
}
