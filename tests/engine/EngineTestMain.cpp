// Engine test entry: the host and the process-wide objects the program's start-up would make, then GoogleTest.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "TestHost.h"
#include "TestUtil.h"
#include "engine/computer/CLocalComputer.h"
#include "engine/base/CLog.h"
#include "engine/scan/CSignatureList.h"

int wmain(int argc, wchar_t** argv)
{
    ::CoInitialize(nullptr);
    INITCOMMONCONTROLSEX icc = {sizeof(icc), 0xFFFF};
    ::InitCommonControlsEx(&icc);

    g_pTestHost = new CTestHost();
    g_pEngineHost = &g_pTestHost->Host;
    g_pComputer = new CLocalComputer();
    g_pLog = &g_pComputer->Log;
    g_pSignatures = &g_pComputer->Signatures;

    return RunAllTestsAndExit(argc, argv);
}
