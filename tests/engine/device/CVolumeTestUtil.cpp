// Helpers for the volume, computer and volume-list tests.
#include "device/CVolumeTestUtil.h"

#include <stdio.h>
#include <string.h>

#include <sstream>

#include "TestUtil.h"
#include "TestHost.h"

TempDisk::TempDisk(const std::vector<uint8_t>& bytes, const wchar_t* name)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    static volatile LONG counter = 0;
    wchar_t path[MAX_PATH];
    _snwprintf(path, MAX_PATH - 1, L"%svantrell_%s_%lu_%ld.img", folder, name, GetCurrentProcessId(),
               InterlockedIncrement(&counter));
    path[MAX_PATH - 1] = 0;
    m_path = path;
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
    DWORD written = 0;
    if (h != INVALID_HANDLE_VALUE)
    {
        if (!bytes.empty())
            WriteFile(h, &bytes[0], (DWORD)bytes.size(), &written, 0);
        CloseHandle(h);
    }
}

TempDisk::~TempDisk()
{
    DeleteFileW(m_path.c_str());
}

HANDLE TempDisk::OpenOverlapped() const
{
    return CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                       OPEN_EXISTING, FILE_FLAG_OVERLAPPED, 0);
}

ScopedComputer::ScopedComputer()
    : m_computer(new CLocalComputer()), m_previous(g_pComputer), m_previousOwner(g_pVolumeOwner)
{
    g_pComputer = m_computer;
    g_pVolumeOwner = m_computer;
}

ScopedComputer::~ScopedComputer()
{
    g_pComputer = m_previous;
    g_pVolumeOwner = m_previousOwner;
}

ScopedRetries::ScopedRetries(LONG attempts) : m_old(g_pTestHost->Settings.RetryAttempts)
{
    g_pTestHost->Settings.RetryAttempts = attempts;
}

ScopedRetries::~ScopedRetries()
{
    g_pTestHost->Settings.RetryAttempts = m_old;
}

FaultyReads* FaultyReads::Current = 0;

static BOOL WINAPI FaultyReadFile(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD read, LPOVERLAPPED overlapped)
{
    FaultyReads* faults = FaultyReads::Current;
    uint64_t position = overlapped ? ((uint64_t)overlapped->OffsetHigh << 32) | overlapped->Offset : 0;
    DWORD before = 0;
    if (faults && faults->GoneAfter >= 0 && faults->Reads >= faults->GoneAfter)
    {
        InterlockedIncrement(&faults->Reads);
        if (read)
            *read = 0;
        SetLastError(faults->GoneError);
        return FALSE;
    }
    if (!faults || !faults->Meets(position, bytes, &before))
        return ReadFile(file, buffer, bytes, read, overlapped);
    before = before > faults->ShortBy ? before - faults->ShortBy : 0;
    if (!faults->Short || before == 0)
    {
        if (read)
            *read = 0;
        SetLastError(faults->BadError);
        return FALSE;
    }
    // What lies ahead of the bad sector, as a read that completed at once.
    return ReadFile(file, buffer, before, read, overlapped);
}

FaultyReads::FaultyReads()
    : Short(false), ShortBy(0), BadError(ERROR_CRC), GoneAfter(-1), GoneError(ERROR_DEVICE_NOT_CONNECTED), Reads(0),
      Faulted(0)
{
    InitializeCriticalSection(&m_lock);
    Current = this;
    g_pfnVolumeReadFile = FaultyReadFile;
}

FaultyReads::~FaultyReads()
{
    g_pfnVolumeReadFile = ReadFile;
    Current = 0;
    DeleteCriticalSection(&m_lock);
}

void FaultyReads::Fail(int64_t deviceSector, int64_t count)
{
    EnterCriticalSection(&m_lock);
    m_bad[deviceSector] = count;
    LeaveCriticalSection(&m_lock);
}

void FaultyReads::Clear()
{
    EnterCriticalSection(&m_lock);
    m_bad.clear();
    LeaveCriticalSection(&m_lock);
}

bool FaultyReads::Meets(uint64_t position, DWORD bytes, DWORD* before)
{
    InterlockedIncrement(&Reads);
    int64_t first = (int64_t)(position / 512);
    int64_t end = (int64_t)((position + bytes + 511) / 512);
    int64_t hit = -1;
    EnterCriticalSection(&m_lock);
    for (std::map<int64_t, int64_t>::const_iterator it = m_bad.begin(); it != m_bad.end(); ++it)
    {
        int64_t a = it->first > first ? it->first : first;
        if (a < it->first + it->second && a < end && (hit < 0 || a < hit))
            hit = a;
    }
    LeaveCriticalSection(&m_lock);
    if (hit < 0)
        return false;
    InterlockedIncrement(&Faulted);
    *before = (DWORD)((uint64_t)hit * 512 > position ? (uint64_t)hit * 512 - position : 0);
    return true;
}

FakeDevice* FakeDevice::Current = 0;

static BOOL WINAPI FakeDeviceIoControl(HANDLE, DWORD code, LPVOID, DWORD, LPVOID out, DWORD outSize, LPDWORD returned,
                                       LPOVERLAPPED)
{
    FakeDevice* fake = FakeDevice::Current;
    if (returned)
        *returned = 0;
    if (!fake)
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    fake->Calls.push_back(code);
    std::map<DWORD, DWORD>::iterator failure = fake->Failures.find(code);
    if (failure != fake->Failures.end())
    {
        SetLastError(failure->second);
        return FALSE;
    }
    std::map<DWORD, std::vector<uint8_t> >::iterator answer = fake->Answers.find(code);
    if (answer == fake->Answers.end())
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    DWORD n = (DWORD)answer->second.size();
    if (n > outSize)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (n)
        memcpy(out, &answer->second[0], n);
    if (returned)
        *returned = n;
    return TRUE;
}

FakeDevice::FakeDevice()
{
    Current = this;
    g_pfnDeviceIoControl = FakeDeviceIoControl;
}

FakeDevice::~FakeDevice()
{
    g_pfnDeviceIoControl = DeviceIoControl;
    Current = 0;
}

void FakeDevice::Answer(DWORD code, const void* bytes, size_t size)
{
    Answers[code] = std::vector<uint8_t>((const uint8_t*)bytes, (const uint8_t*)bytes + size);
}

void FakeDevice::Fail(DWORD code, DWORD error)
{
    Failures[code] = error;
}

DiskManifest::DiskManifest() : m_loaded(false)
{
    std::string text = ReadWholeFile(FixturePath(L"disk_images/manifest.txt"));
    if (text.empty())
        return;
    m_loaded = true;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string image, key, rest;
        words >> image >> key;
        std::getline(words, rest);
        if (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
        m_facts.insert(std::make_pair(image, std::make_pair(key, rest)));
    }
}

std::vector<std::string> DiskManifest::All(const std::string& image, const std::string& key) const
{
    std::vector<std::string> values;
    typedef std::multimap<std::string, std::pair<std::string, std::string> >::const_iterator It;
    std::pair<It, It> range = m_facts.equal_range(image);
    for (It it = range.first; it != range.second; ++it)
        if (it->second.first == key)
            values.push_back(it->second.second);
    return values;
}

std::string DiskManifest::One(const std::string& image, const std::string& key) const
{
    std::vector<std::string> values = All(image, key);
    return values.empty() ? std::string() : values[0];
}

int64_t DiskManifest::Number(const std::string& image, const std::string& key) const
{
    std::string value = One(image, key);
    return value.empty() ? -1 : _strtoi64(value.c_str(), 0, 10);
}

std::wstring DiskImagePath(const char* name)
{
    std::wstring relative = L"disk_images/";
    for (const char* p = name; *p; p++)
        relative.push_back((wchar_t)(unsigned char)*p);
    return FixturePath(relative.c_str());
}

void WriteTable(uint8_t* sector, const TestPartitionEntry* entries, int count)
{
    memset(sector + 446, 0, 64);
    for (int i = 0; i < count && i < 4; i++)
    {
        uint8_t* e = sector + 446 + 16 * i;
        e[4] = entries[i].Type;
        memcpy(e + 8, &entries[i].Start, 4);
        memcpy(e + 12, &entries[i].Count, 4);
    }
    sector[510] = 0x55;
    sector[511] = 0xAA;
}

std::vector<FoundPartition> FoundPartitionsOf(CLocalComputer* computer, CVolume* drive)
{
    std::vector<FoundPartition> found;
    std::vector<CVolume*> all = computer->VolumesList.Snapshot();
    for (size_t i = 0; i < all.size(); i++)
    {
        if (all[i]->Kind != VOL_FOUND_PARTITION || all[i]->ParentId != drive->Id)
            continue;
        FoundPartition p = {all[i]->StartOffset, all[i]->FormatId, all[i]};
        found.push_back(p);
    }
    return found;
}
