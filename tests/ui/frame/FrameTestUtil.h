// Test support of the explorer frame: a frame over a computer of its own (the explore view tests' drives and
// files), with the settings it reads and writes put back afterwards.
#pragma once
#include "tests/harness/CWindowTestHarness.h"
#include "tests/ui/views/ExploreTestUtil.h"
#include "ui/frame/CMainFrame.h"
#include <memory>

namespace frame_test
{
// The settings a frame test may change, as they were before it.
struct CSavedSettings
{
    CSavedSettings();
    ~CSavedSettings();

private:
    int32_t m_ShowToolBar, m_ShowStatusBar, m_ShowLegend, m_StartupRefreshPending, m_Mode, m_ConfirmShutdown,
        m_ExitProcessOnClose, m_HideTryOpenWarning, m_AnalyseQueuedVolumes;
    LONG m_ScanSectorsAfterAnalysis, m_ScanRunning;
    HWND m_MainWindow, m_LogWindow;
};

// A frame in a mode (legend below the view by default) over a disk with C: (selected, analysed), E:, an image and
// a partition found at 1 MiB:
//   C:\  docs\ (a.txt, sub\ (deep.bin)), photos\ (IMG_0001.JPG deleted), trash\ (deleted, holds old.txt),
//        readme.txt, big.bin, gone.txt (deleted), zero.dat
class CMainFrameTest : public CWindowTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the frame (again) for the mode, at 900 x 640.
    void CreateFrame(int mode = ID_MODE_EXPLORER_LEGEND);
    void DestroyFrame();
    HWND TreeWindow() const { return Frame->View.Tree.m_hWnd; }
    HWND ListWindow() const { return Frame->View.List.m_hWnd; }
    HTREEITEM Node(const wchar_t* path) const;
    void Select(HTREEITEM node);
    // Sends a command to the frame as the menu does, then runs what follows.
    void Command(UINT id);
    bool Enabled(UINT id) { return Frame->IsCommandEnabled(id); }

    std::unique_ptr<CSavedSettings> Saved;
    std::unique_ptr<explore_test::CTestComputer> Test;
    std::unique_ptr<CMainFrame> Frame;
    CExploreDialogs Fakes;
    CVolume* Disk = nullptr;
    CVolume* System = nullptr;
    CVolume* Image = nullptr;
    CFoundItem* Docs = nullptr;
    CFoundItem* Sub = nullptr;
    CFoundItem* ReadMe = nullptr;
    CFoundItem* DocsA = nullptr;
    CFoundItem* Deep = nullptr;
};
}
