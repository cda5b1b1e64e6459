// Test entry: the process-wide objects the program's start-up would make, then GoogleTest.
#include <gtest/gtest.h>
#include "TestUtil.h"
#include "app/CApp.h"
#include "engine/CLog.h"
#include <commctrl.h>
#include <objbase.h>
#include <stdio.h>
#include <stdlib.h>
#include "engine/CLocalComputer.h"
#include "engine/CSignatureList.h"

namespace
{
// Sets up the process-wide application, computer, log and signature objects, runs the GoogleTest
// cases against them and exits with their result. The path helpers turn Unix paths from
// environment variables into paths on drive Z:, where tests find fixtures and sources. This loop
// is registered with g_Module before the tests start, so PumpMessages can drain it from inside a
// test.
CMessageLoop g_TestLoop;

// For example, /srv/data becomes Z:\srv\data\. The closing backslash lets callers append a
// relative path directly; a null or empty input stays empty, which FixturesAvailable relies on.
std::wstring LinuxToWindows(const char* linuxPath)
{
    if (!linuxPath || !*linuxPath)
        return L"";
    std::wstring out = L"Z:";
    for (const char* p = linuxPath; *p; ++p)
        out.push_back(*p == '/' ? L'\\' : (wchar_t)(unsigned char)*p);
    if (out.back() != L'\\')
        out.push_back(L'\\');
    return out;
}
}

std::wstring FixtureDir()
{
    return LinuxToWindows(getenv("VANTRELL_FIXTURES"));
}

std::wstring FixturePath(const wchar_t* relative)
{
    std::wstring path = FixtureDir();
    for (const wchar_t* p = relative; *p; ++p)
        path.push_back(*p == L'/' ? L'\\' : *p);
    return path;
}

bool FixturesAvailable()
{
    return !FixtureDir().empty();
}

bool FileExists(const std::wstring& path)
{
    DWORD a = ::GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring SourcePath(const wchar_t* relative)
{
    std::wstring path = LinuxToWindows(getenv("VANTRELL_SOURCE"));
    for (const wchar_t* p = relative; *p; ++p)
        path.push_back(*p == L'/' ? L'\\' : *p);
    return path;
}

// A file that cannot be opened gives the same empty string as an empty file.
std::string ReadWholeFile(const std::wstring& path)
{
    std::string data;
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return data;
    char buf[65536];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with zero bytes, so got must end the loop too.
    while (::ReadFile(h, buf, sizeof(buf), &got, nullptr) && got)
        data.append(buf, got);
    ::CloseHandle(h);
    return data;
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

    g_pApp = new CApp();
    g_pApp->SetRegistryKey(L"Software\\Vantrell\\Media\\1.0");
    g_pApp->Settings.SetDefaults();
    g_pComputer = new CLocalComputer();
    // The log and signature pointers point into the computer object, so it has to be made first.
    g_pLog = &g_pComputer->Log;
    g_pSignatures = &g_pComputer->Signatures;

    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    fflush(stdout);
    // The process-wide objects are never destroyed, as in the program; end at once so no worker
    // left by a test keeps the process alive.
    ::ExitProcess((UINT)result);
}
