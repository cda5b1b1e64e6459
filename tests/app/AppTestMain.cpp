// Application test entry: the process-wide objects the program's start-up would make, then GoogleTest.
#include <gtest/gtest.h>
#include "TestUtil.h"
#include "app/CApp.h"
#include "engine/base/CLog.h"
#include <commctrl.h>
#include <objbase.h>
#include "engine/computer/CLocalComputer.h"
#include "engine/scan/CSignatureList.h"

namespace
{
// Registered with g_Module below and pumped by PumpMessages, so handlers the application adds to
// the module's loop also run when a test pumps.
CMessageLoop g_TestLoop;
}

void PumpMessages()
{
    g_TestLoop.PumpPending();
}

int wmain(int argc, wchar_t** argv)
{
    ::CoInitialize(nullptr);
    INITCOMMONCONTROLSEX icc = {sizeof(icc), 0xFFFF};
    ::InitCommonControlsEx(&icc);
    g_Module.Init(::GetModuleHandleW(nullptr));
    g_Module.AddMessageLoop(&g_TestLoop);

    // The order matters: the log and signature pointers point into the computer object, so it has
    // to exist before they are set.
    g_pApp = new CApp();
    g_pApp->SetRegistryKey(L"Software\\Vantrell\\Media\\1.0");
    g_pApp->Settings.SetDefaults();
    g_pComputer = new CLocalComputer();
    g_pLog = &g_pComputer->Log;
    g_pSignatures = &g_pComputer->Signatures;

    return RunAllTestsAndExit(argc, argv);
}
