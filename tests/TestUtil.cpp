// Helpers shared by the tests: where the generated fixtures and the sources are, as Windows paths.
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

namespace
{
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

std::string ReadWholeFile(const std::wstring& path)
{
    std::string data;
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return data;
    char buf[65536];
    DWORD got = 0;
    while (::ReadFile(h, buf, sizeof(buf), &got, nullptr) && got)
        data.append(buf, got);
    ::CloseHandle(h);
    return data;
}

std::wstring ListingAddress(const std::wstring& fls, const std::string& path)
{
    std::string text = ReadWholeFile(fls);
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        size_t tab = line.find('\t');
        if (tab == std::string::npos || line.compare(0, 4, "r/r ") != 0 || line.find(" * ") != std::string::npos)
            continue;
        size_t next = line.find('\t', tab + 1);
        if (line.substr(tab + 1, next == std::string::npos ? std::string::npos : next - tab - 1) != path)
            continue;
        std::string address = line.substr(4, tab - 4);
        if (!address.empty() && address.back() == ':')
            address.pop_back();
        return std::wstring(address.begin(), address.end());
    }
    return std::wstring();
}

int RunAllTestsAndExit(int argc, wchar_t** argv)
{
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    fflush(stdout);
    // The process-wide objects are never destroyed, as in the program; end at once so no worker
    // left by a test keeps the process alive.
    ::ExitProcess((UINT)result);
    return result;
}

#ifdef TEST_UTIL_PLAIN_MAIN
// Test programs that need no process-wide objects.
int wmain(int argc, wchar_t** argv)
{
    return RunAllTestsAndExit(argc, argv);
}
#endif
