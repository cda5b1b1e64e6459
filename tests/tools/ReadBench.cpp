// ReadBench: the plain reference for the scan benchmark: reads a file once in 10 MiB blocks with ReadFile.
//
//   ReadBench.exe FILE   prints "read <bytes> ms <milliseconds>"; exit code 2 when FILE does not open.
#include <windows.h>
#include <stdio.h>

#include <vector>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
    {
        fwprintf(stderr, L"usage: ReadBench.exe FILE\n");
        return 1;
    }
    HANDLE file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, 0, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE)
    {
        fwprintf(stderr, L"ReadBench: cannot open %s\n", argv[1]);
        return 2;
    }
    // The scan's block size.
    std::vector<char> buffer(0xA00000);
    DWORD start = GetTickCount();
    unsigned long long total = 0;
    DWORD got = 0;
    while (ReadFile(file, &buffer[0], (DWORD)buffer.size(), &got, 0) && got)
        total += got;
    DWORD elapsed = GetTickCount() - start;
    CloseHandle(file);
    printf("read %llu ms %lu\n", total, (unsigned long)elapsed);
    return 0;
}
