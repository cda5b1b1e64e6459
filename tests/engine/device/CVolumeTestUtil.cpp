// Helpers for the volume, computer and volume-list tests.
#include "device/CVolumeTestUtil.h"

#include <stdio.h>
#include <string.h>

#include <sstream>

#include "TestUtil.h"
#include "TestHost.h"
#include "engine/base/CLog.h"

TempDisk::TempDisk(const std::vector<uint8_t>& bytes, const wchar_t* name)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    static volatile LONG counter = 0;
    wchar_t path[MAX_PATH];
    // The process id keeps test processes apart and the counter keeps disks of one process apart,
    // so equal names still give different files.
    _snwprintf(path, MAX_PATH - 1, L"%svantrell_%s_%lu_%ld.img", folder, name, GetCurrentProcessId(),
               InterlockedIncrement(&counter));
    // _snwprintf writes no terminator when the text fills the space it was given.
    path[MAX_PATH - 1] = 0;
    m_path = path;
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
    DWORD written = 0;
    if (h != INVALID_HANDLE_VALUE)
    {
        // An empty vector has no element to take the address of; the file is then left with zero
        // length.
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
    // Sharing for delete lets the destructor remove the file while a volume still holds this
    // handle.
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

volatile LONG ScopedReadClock::s_now = 0;
bool ScopedReadClock::s_active = false;

static DWORD WINAPI FakeReadClock()
{
    return ScopedReadClock::Now();
}

static void WINAPI FakeReadPause(DWORD ms)
{
    ScopedReadClock::Advance(ms);
}

ScopedReadClock::ScopedReadClock() : m_clock(g_pfnSplitReadClock), m_pause(g_pfnReadPause)
{
    // Each scope restarts from the same reading, so time added by an earlier test has no effect on
    // this one.
    InterlockedExchange(&s_now, 1000000);
    s_active = true;
    g_pfnSplitReadClock = FakeReadClock;
    g_pfnReadPause = FakeReadPause;
}

ScopedReadClock::~ScopedReadClock()
{
    g_pfnSplitReadClock = m_clock;
    g_pfnReadPause = m_pause;
    s_active = false;
}

void ScopedReadClock::Advance(DWORD ms)
{
    // The sum may wrap; DriveFault takes unsigned differences of readings, which stay right across
    // a wrap.
    InterlockedExchangeAdd(&s_now, (LONG)ms);
}

DWORD ScopedReadClock::Now()
{
    return (DWORD)s_now;
}

FaultyReads* FaultyReads::Current = 0;

// A failing read takes its time: on the test's clock when there is one, else for real.
static void TakeFailTime(FaultyReads* faults)
{
    if (!faults->FailMs)
        return;
    if (ScopedReadClock::Active())
        ScopedReadClock::Advance(faults->FailMs);
    else
        Sleep(faults->FailMs);
}

static BOOL FailRead(FaultyReads* faults, LPDWORD read, DWORD error)
{
    // The time passes before the error is set, so that nothing in between can overwrite the code
    // the caller will ask for.
    TakeFailTime(faults);
    if (read)
        *read = 0;
    SetLastError(error);
    return FALSE;
}

// The real read, waited for here and reported as done at once, so its result is known.
static BOOL RealRead(FaultyReads* faults, HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD read, uint64_t position)
{
    OVERLAPPED own;
    memset(&own, 0, sizeof(own));
    // Example: position 0x100000200 becomes Offset 0x200 and OffsetHigh 1.
    own.Offset = (DWORD)(position & 0xFFFFFFFFu);
    own.OffsetHigh = (DWORD)(position >> 32);
    // A private event and OVERLAPPED keep the wait to this one read; the caller's structure
    // supplied only the position.
    own.hEvent = CreateEventW(0, TRUE, FALSE, 0);
    DWORD got = 0;
    BOOL ok = ReadFile(file, buffer, bytes, &got, &own);
    if (!ok && GetLastError() == ERROR_IO_PENDING)
        ok = GetOverlappedResult(file, &own, &got, TRUE);
    // Saved here because CloseHandle and Delivered may change the last error; it is put back just
    // before the return.
    DWORD error = GetLastError();
    CloseHandle(own.hEvent);
    if (read)
        *read = ok ? got : 0;
    // Only a read that succeeded uses up weak sectors or fills the cache. faults is null when no
    // FaultyReads is in force.
    if (ok && faults)
        faults->Delivered(position, got);
    SetLastError(error);
    return ok;
}

static BOOL WINAPI FaultyReadFile(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD read, LPOVERLAPPED overlapped)
{
    FaultyReads* faults = FaultyReads::Current;
    uint64_t position = overlapped ? ((uint64_t)overlapped->OffsetHigh << 32) | overlapped->Offset : 0;
    if (!faults)
        return RealRead(0, file, buffer, bytes, read, position);
    bool cached = false;
    // Drive faults come first. DriveFault counts the read only when it settles it, otherwise Meets
    // does, so each read adds one to Reads. A cached answer skips the check for bad sectors.
    DWORD fault = faults->DriveFault(position, bytes, &cached);
    if (cached)
        return RealRead(faults, file, buffer, bytes, read, position);
    if (fault)
        return FailRead(faults, read, fault);
    DWORD before = 0;
    DWORD error = 0;
    if (!faults->Meets(position, bytes, &before, &error))
        return RealRead(faults, file, buffer, bytes, read, position);
    // Example: a read from byte 4096 with sector 10 bad has 1024 bytes ahead of it; ShortBy 100
    // leaves 924. When nothing is left, the read fails even in Short mode.
    before = before > faults->ShortBy ? before - faults->ShortBy : 0;
    if (!faults->Short || before == 0)
        return FailRead(faults, read, error);
    // What lies ahead of the bad sector, as a read that completed at once.
    return RealRead(faults, file, buffer, before, read, position);
}

static HANDLE WINAPI FaultyProbeOpen(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                     DWORD disposition, DWORD flags, HANDLE model)
{
    FaultyReads* faults = FaultyReads::Current;
    if (faults)
    {
        InterlockedIncrement(&faults->Opens);
        // The cache keeps the old handle answering; a new open of a source that is gone fails.
        if (faults->Cached && faults->IsGone())
        {
            SetLastError(faults->GoneError);
            return INVALID_HANDLE_VALUE;
        }
    }
    return CreateFileW(path, access, share, security, disposition, flags, model);
}

FaultyReads::FaultyReads()
    : Short(false), ShortBy(0), BadError(ERROR_CRC), GoneAfter(-1), GoneError(ERROR_DEVICE_NOT_CONNECTED), Cached(false),
      OutageSector(-1), OutageMs(0), OutageError(ERROR_NOT_READY), FailMs(0), Reads(0), Faulted(0), Opens(0),
      m_outageStarted(false), m_outageStart(0), m_savedOpen(g_pfnProbeCreateFileW)
{
    // The lock and Current must be ready before the pointers change, as another thread may read
    // through them at once.
    InitializeCriticalSection(&m_lock);
    Current = this;
    g_pfnVolumeReadFile = FaultyReadFile;
    g_pfnProbeCreateFileW = FaultyProbeOpen;
}

FaultyReads::~FaultyReads()
{
    // Reads through the hook must have ended by now: a late one could still hold this object and
    // enter the deleted lock. ReadFile itself is put back, not the pointer found at the start.
    g_pfnVolumeReadFile = ReadFile;
    g_pfnProbeCreateFileW = m_savedOpen;
    Current = 0;
    DeleteCriticalSection(&m_lock);
}

void FaultyReads::Fail(int64_t deviceSector, int64_t count, DWORD error)
{
    EnterCriticalSection(&m_lock);
    CBadRun run = {count, error};
    // A second run with the same first sector replaces the earlier one; runs with different starts
    // may overlap.
    m_bad[deviceSector] = run;
    LeaveCriticalSection(&m_lock);
}

void FaultyReads::Weak(int64_t deviceSector, int64_t count)
{
    EnterCriticalSection(&m_lock);
    // Weak sectors are kept singly because each turns bad on its own once delivered.
    for (int64_t s = deviceSector; s < deviceSector + count; s++)
        m_weak[s] = 1;
    LeaveCriticalSection(&m_lock);
}

void FaultyReads::Scratch(int64_t first, int64_t count, int64_t weakBefore)
{
    if (count > 0)
        Fail(first, count);
    // Example: Scratch(100, 5, 3) makes 100 to 104 bad and 97 to 99 weak.
    if (weakBefore > 0)
        Weak(first - weakBefore, weakBefore);
}

void FaultyReads::Outage(int64_t sector, DWORD ms)
{
    OutageSector = sector;
    OutageMs = ms;
}

void FaultyReads::Clear()
{
    // Delivered sectors, the counters and an outage already begun are kept.
    EnterCriticalSection(&m_lock);
    m_bad.clear();
    m_weak.clear();
    LeaveCriticalSection(&m_lock);
}

DWORD FaultyReads::DriveFault(uint64_t position, DWORD bytes, bool* cached)
{
    *cached = false;
    int64_t first = (int64_t)(position / 512);
    // The end is exclusive and rounded up: 512 bytes at position 700 touch sectors 1 and 2, so
    // first is 1 and end is 3.
    int64_t end = (int64_t)((position + bytes + 511) / 512);
    // Tested before this read is counted: with GoneAfter 2, two reads get past this check and the
    // third finds the drive gone.
    if (IsGone())
    {
        InterlockedIncrement(&Reads);
        // The cache answers only if it holds the whole range; one sector not delivered before
        // fails the entire read.
        EnterCriticalSection(&m_lock);
        *cached = Cached && m_delivered.CountIn(first, end - first) == end - first;
        LeaveCriticalSection(&m_lock);
        return *cached ? 0 : GoneError;
    }
    if (OutageSector < 0)
        return 0;
    DWORD now = g_pfnSplitReadClock();
    EnterCriticalSection(&m_lock);
    // The start is noted once, so touching the sector again later does not begin the outage anew.
    if (!m_outageStarted && OutageSector >= first && OutageSector < end)
    {
        m_outageStarted = true;
        m_outageStart = now;
    }
    // The read that starts the outage fails too, as its elapsed time is 0, unless OutageMs is 0.
    bool out = m_outageStarted && now - m_outageStart < OutageMs;
    LeaveCriticalSection(&m_lock);
    if (!out)
        return 0;
    InterlockedIncrement(&Reads);
    return OutageError;
}

void FaultyReads::Delivered(uint64_t position, DWORD bytes)
{
    int64_t first = (int64_t)(position / 512);
    // Rounded down, so a sector that a short read broke off inside does not count as delivered:
    // 924 bytes give one sector.
    int64_t count = (int64_t)(bytes / 512);
    if (count <= 0)
        return;
    EnterCriticalSection(&m_lock);
    m_delivered.Add(first, count);
    // A weak sector gave its data once; from now on it fails.
    std::map<int64_t, int64_t>::iterator it = m_weak.lower_bound(first);
    while (it != m_weak.end() && it->first < first + count)
    {
        // Error 0 makes the sector fail with whatever BadError holds at that later read.
        CBadRun run = {1, 0};
        m_bad[it->first] = run;
        it = m_weak.erase(it);
    }
    LeaveCriticalSection(&m_lock);
}

bool FaultyReads::Meets(uint64_t position, DWORD bytes, DWORD* before, DWORD* error)
{
    InterlockedIncrement(&Reads);
    int64_t first = (int64_t)(position / 512);
    int64_t end = (int64_t)((position + bytes + 511) / 512);
    int64_t hit = -1;
    DWORD hitError = 0;
    EnterCriticalSection(&m_lock);
    // All runs are looked at, since one that starts before the read can reach into it, and the
    // lowest sector hit decides both the length and the error.
    for (std::map<int64_t, CBadRun>::const_iterator it = m_bad.begin(); it != m_bad.end(); ++it)
    {
        // First sector shared with the run: a run of 10 from sector 5 meets a read from sector 8
        // at 8.
        int64_t a = it->first > first ? it->first : first;
        if (a < it->first + it->second.Count && a < end && (hit < 0 || a < hit))
        {
            hit = a;
            hitError = it->second.Error;
        }
    }
    LeaveCriticalSection(&m_lock);
    if (hit < 0)
        return false;
    // If the read starts inside the bad sector, the bytes ahead are 0; a plain unsigned
    // subtraction would wrap to a huge number.
    InterlockedIncrement(&Faulted);
    *before = (DWORD)((uint64_t)hit * 512 > position ? (uint64_t)hit * 512 - position : 0);
    *error = hitError ? hitError : BadError;
    return true;
}

int64_t SecondMeeting::Sector = -1;
int SecondMeeting::Met = 0;
void (*SecondMeeting::Call)(void*) = 0;
void* SecondMeeting::Context = 0;

void SecondMeeting::Set(int64_t sector, void (*call)(void*), void* context)
{
    Sector = sector;
    Met = 0;
    Call = call;
    Context = context;
}

uint32_t SecondMeeting::Read(CVolume* volume, void* buffer, int64_t first, int64_t count)
{
    // Met rises only for reads that cover Sector, and Call runs before the second of them is made,
    // not after it. Later meetings do not call again.
    if (Sector >= first && Sector < first + count && ++Met == 2 && Call)
        Call(Context);
    return volume->ReadSectors(buffer, first, count);
}

size_t LogLinesWith(size_t first, const wchar_t* text)
{
    size_t n = 0;
    for (size_t i = first; i < g_pLog->GetCount(); i++)
        if (wcsstr(g_pLog->GetLine(i), text))
            n++;
    return n;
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
    // Recorded before the lookup, so calls that fail or have no answer are listed too.
    fake->Calls.push_back(code);
    // A failure set for a code wins over an answer set for the same code.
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
    // An answer is given whole or not at all; nothing is copied into a buffer that is too small.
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
    // The bytes are copied, so the caller's buffer need not outlive this call.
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
        // Example: "a.img label My Disk" gives image a.img, key label and value "My Disk"; only
        // the one separating space is dropped, so spaces inside a value survive.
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
    // Entries of equal key keep their insertion order in a multimap, which is what gives the
    // values in file order.
    std::pair<It, It> range = m_facts.equal_range(image);
    for (It it = range.first; it != range.second; ++it)
        if (it->second.first == key)
            values.push_back(it->second.second);
    return values;
}

std::string DiskManifest::One(const std::string& image, const std::string& key) const
{
    std::vector<std::string> values = All(image, key);
    // An absent key and a key with an empty value look the same here, and both make Number return
    // -1.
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
    // Going through unsigned char keeps bytes above 127 from being sign-extended into wrong
    // characters.
    for (const char* p = name; *p; p++)
        relative.push_back((wchar_t)(unsigned char)*p);
    return FixturePath(relative.c_str());
}

void WriteTable(uint8_t* sector, const TestPartitionEntry* entries, int count)
{
    // Clears the four 16-byte entries, bytes 446 to 509, and leaves the boot code ahead of them
    // alone. The sector must have 512 bytes; entries past the fourth are ignored.
    memset(sector + 446, 0, 64);
    for (int i = 0; i < count && i < 4; i++)
    {
        uint8_t* e = sector + 446 + 16 * i;
        e[4] = entries[i].Type;
        // memcpy because the field is not aligned: in the first entry it lies at byte 454. The
        // table stores numbers little-endian, as Windows machines hold them.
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
        // The volume pointer is borrowed from the computer's list; the caller must not free it.
        FoundPartition p = {all[i]->StartOffset, all[i]->FormatId, all[i]};
        found.push_back(p);
    }
    return found;
}
