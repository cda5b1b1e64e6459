// The crash filter: a real access violation in a probe process, on the first thread and on an engine worker, and the report's head.
#include <gtest/gtest.h>

#include <windows.h>
#include <wchar.h>

#include <functional>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "app/CCrashReport.h"
#include "engine/base/CLanguages.h"
#include "engine/base/StringIds.h"

namespace
{

std::string Utf8(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), 0, 0, 0, 0);
    std::string out((size_t)(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], n, 0, 0);
    return out;
}

std::wstring Folder(const std::wstring& path)
{
    return path.substr(0, path.rfind(L'\\') + 1);
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// What a run of the probe left behind.
struct CProbeRun
{
    DWORD ExitCode = 0;
    std::wstring TempFolder;   // the probe's temporary folder (TMP and TEMP point here)
    std::string Report;        // the crash report, UTF-8
    std::wstring Log;          // the saved log, UTF-16
    std::string Box;           // caption, line feed, text of the message box it would have shown
};

// The environment block of this process with TMP and TEMP set to folder.
std::vector<wchar_t> EnvironmentWithTemp(const std::wstring& folder)
{
    std::vector<wchar_t> block;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* p = strings; p && *p; p += wcslen(p) + 1)
    {
        if (_wcsnicmp(p, L"TMP=", 4) == 0 || _wcsnicmp(p, L"TEMP=", 5) == 0)
            continue;
        block.insert(block.end(), p, p + wcslen(p) + 1);
    }
    FreeEnvironmentStringsW(strings);
    for (const wchar_t* name : {L"TMP=", L"TEMP="})
    {
        std::wstring entry = name + folder;
        block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
    }
    block.push_back(0);
    return block;
}

// prepare runs once the probe's temporary folder is empty, before the probe starts; inspect after it has ended,
// before the folder is cleared.
void RunProbe(const wchar_t* mode, CProbeRun& run, const std::wstring& target = std::wstring(),
              const std::function<void(const std::wstring&)>& prepare = nullptr,
              const std::function<void(const std::wstring&)>& inspect = nullptr)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(0, self, MAX_PATH);
    std::wstring probe = Folder(self) + L"CrashProbe.exe";
    ASSERT_TRUE(FileExists(probe)) << "CrashProbe.exe is built beside the tests";

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    run.TempFolder = std::wstring(temp) + L"vantrell_crash_" + std::to_wstring(GetCurrentProcessId()) + L"_" + mode + L"\\";
    CreateDirectoryW(run.TempFolder.c_str(), 0);
    std::wstring marker = run.TempFolder + L"box.txt";
    const std::wstring files[] = {marker, run.TempFolder + CCrashReport::REPORT_FILE_NAME,
                                  run.TempFolder + L"Recovery log file.txt", run.TempFolder + L"crash_probe.img"};
    for (const std::wstring& f : files)
        DeleteFileW(f.c_str());
    if (prepare)
        prepare(run.TempFolder);

    std::wstring command = L"\"" + probe + L"\" \"" + marker + L"\" " + mode;
    // Without its last backslash, which would escape the closing quote.
    if (!target.empty())
        command += L" \"" + target.substr(0, target.size() - (target.back() == L'\\' ? 1 : 0)) + L"\"";
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(0);
    std::vector<wchar_t> environment = EnvironmentWithTemp(run.TempFolder);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(probe.c_str(), &line[0], 0, 0, FALSE, CREATE_UNICODE_ENVIRONMENT, &environment[0], 0,
                               &si, &pi));
    // A watchdog, not a deadline: a filter that never ran would leave the probe hanging in a
    // debugger's dialog.
    DWORD wait = WaitForSingleObject(pi.hProcess, 120000);
    if (wait != WAIT_OBJECT_0)
        TerminateProcess(pi.hProcess, 99);
    GetExitCodeProcess(pi.hProcess, &run.ExitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    ASSERT_EQ((DWORD)WAIT_OBJECT_0, wait) << "the probe did not end";

    run.Box = ReadWholeFile(marker);
    run.Report = ReadWholeFile(files[1]);
    std::string log = ReadWholeFile(files[2]);
    run.Log.assign((const wchar_t*)log.data(), log.size() / 2);
    if (inspect)
        inspect(run.TempFolder);
    for (const std::wstring& f : files)
        DeleteFileW(f.c_str());
    RemoveDirectoryW(run.TempFolder.c_str());
}

// What every crash must leave: the code, the report and the log in the temporary folder, and the
// user told where they are.
void ExpectTheCrashWasReported(const CProbeRun& run)
{
    EXPECT_EQ((DWORD)EXCEPTION_ACCESS_VIOLATION, run.ExitCode) << "the process ends with the exception's code";
    EXPECT_EQ(0u, run.Report.find("\xEF\xBB\xBF" "Media Vantrell crash report")) << run.Report;
    EXPECT_TRUE(Has(run.Report, "Exception: 0xC0000005 (access violation), writing address 0x10")) << run.Report;
    EXPECT_TRUE(Has(run.Report, "(CrashProbe.exe+0x")) << "the module and the offset in it: " << run.Report;
    EXPECT_TRUE(Has(run.Report, "Registers: EAX=")) << run.Report;
    EXPECT_TRUE(Has(run.Report, "Last log lines:\r\n")) << run.Report;
    EXPECT_TRUE(Has(run.Report, "probe: before the fault")) << run.Report;

    EXPECT_NE(std::wstring::npos, run.Log.find(L"probe: before the fault\r\n")) << "the log was saved";
    EXPECT_NE(std::wstring::npos, run.Log.find(L"CRITICALERR: Unexpected error 0xC0000005 at CrashProbe.exe+0x"))
        << Utf8(run.Log);

    std::string caption = Utf8(GetBuiltInString(IDS_CRASH_CAPTION));
    EXPECT_EQ(0u, run.Box.find(caption + "\n")) << "the message box was shown: " << run.Box;
    EXPECT_TRUE(Has(run.Box, "(0xC0000005)")) << run.Box;
    EXPECT_TRUE(Has(run.Box, Utf8(run.TempFolder) + "Media Vantrell crash report.txt")) << run.Box;
    EXPECT_TRUE(Has(run.Box, Utf8(run.TempFolder) + "Recovery log file.txt")) << run.Box;
}

} // namespace

TEST(CCrashReport, AnAccessViolationOnTheFirstThreadLeavesTheReportAndTheLogAndTellsTheUser)
{
    CProbeRun run;
    RunProbe(L"main", run);
    ExpectTheCrashWasReported(run);
    EXPECT_TRUE(Has(run.Report, "(user-interface thread)")) << run.Report;
}

TEST(CCrashReport, AFaultOnAnEngineWorkerThreadIsReportedTheSameWay)
{
    // The scan's reader thread wraps its body in catch(...), which does not catch the violation.
    CProbeRun run;
    RunProbe(L"scan", run);
    ExpectTheCrashWasReported(run);
    EXPECT_TRUE(Has(run.Report, "(worker thread)")) << run.Report;
}

// The temporary folder on the drive being analysed: the report and the log go to the target folder when that is
// elsewhere, and nowhere when it is not; the user is told either way.
TEST(CCrashReport, NothingIsWrittenOntoTheDriveBeingAnalysed)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // A folder on another drive than the temporary folder's.
    std::wstring elsewhere = (towupper(temp[0]) == L'Z' ? std::wstring(L"C:\\") : std::wstring(L"Z:\\tmp\\")) +
                             L"vantrell_crash_target_" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(elsewhere.c_str(), 0);
    const std::wstring report = elsewhere + CCrashReport::REPORT_FILE_NAME, log = elsewhere + L"Recovery log file.txt";

    CProbeRun run;
    RunProbe(L"source", run, elsewhere);
    EXPECT_EQ((DWORD)EXCEPTION_ACCESS_VIOLATION, run.ExitCode);
    EXPECT_TRUE(run.Report.empty()) << "no report in the temporary folder";
    EXPECT_TRUE(run.Log.empty()) << "no log in the temporary folder";
    EXPECT_TRUE(Has(ReadWholeFile(report), "Exception: 0xC0000005 (access violation)"));
    std::string logBytes = ReadWholeFile(log);
    std::wstring logText((const wchar_t*)logBytes.data(), logBytes.size() / 2);
    EXPECT_NE(std::wstring::npos, logText.find(L"probe: before the fault\r\n")) << "the log was saved there";
    EXPECT_TRUE(Has(run.Box, Utf8(report))) << run.Box;
    EXPECT_TRUE(Has(run.Box, Utf8(log))) << run.Box;
    DeleteFileW(report.c_str());
    DeleteFileW(log.c_str());

    // The target folder on the same drive: nothing anywhere, and the box says why.
    std::wstring sameDrive = std::wstring(temp) + L"vantrell_crash_same_" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(sameDrive.c_str(), 0);
    CProbeRun none;
    RunProbe(L"source", none, sameDrive);
    EXPECT_EQ((DWORD)EXCEPTION_ACCESS_VIOLATION, none.ExitCode);
    EXPECT_TRUE(none.Report.empty());
    EXPECT_TRUE(none.Log.empty());
    EXPECT_FALSE(FileExists(sameDrive + CCrashReport::REPORT_FILE_NAME));
    EXPECT_FALSE(FileExists(sameDrive + L"Recovery log file.txt"));
    EXPECT_TRUE(Has(none.Box, Utf8(GetBuiltInString(IDS_CRASH_NOT_SAVED_ON_SOURCE)))) << none.Box;
    RemoveDirectoryW(sameDrive.c_str());
    RemoveDirectoryW(elsewhere.c_str());
}

TEST(CCrashReport, AQuestionOfWhereToWriteThatNeverEndsWritesNothingAndStillEnds)
{
    // The fault came while its thread held what the question of the target's drive needs: the report gives up on
    // the files instead of waiting for good, and the user is still told.
    CProbeRun run;
    RunProbe(L"held", run);
    EXPECT_EQ((DWORD)EXCEPTION_ACCESS_VIOLATION, run.ExitCode);
    EXPECT_TRUE(run.Report.empty());
    EXPECT_TRUE(run.Log.empty());
    EXPECT_TRUE(Has(run.Box, "0xC0000005")) << run.Box;
    EXPECT_TRUE(Has(run.Box, Utf8(GetBuiltInString(IDS_CRASH_LOG_NOT_SAVED)))) << run.Box;
}

// The question of where to write is asked once, with its time limit, and its answer serves the report and the log
// alike: a second question could wait for good on the lock of the thread that faulted.
TEST(CCrashReport, WhereToWriteIsAskedOnceForTheReportAndTheLog)
{
    CProbeRun run;
    RunProbe(L"second", run);
    ExpectTheCrashWasReported(run);
}

// Another user of the machine may have put links where the report and the log go: the files they lead to keep their
// bytes, and the report and the log take the next free names, which the user is told.
TEST(CCrashReport, LinksInThePlaceOfTheReportAndTheLogReceiveNothing)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring victims = std::wstring(temp) + L"vantrell_crash_victims_" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(victims.c_str(), 0);
    const std::wstring names[] = {CCrashReport::REPORT_FILE_NAME, L"Recovery log file.txt"};
    const std::wstring seconds[] = {L"Media Vantrell crash report (2).txt", L"Recovery log file (2).txt"};
    std::string kept[2], written[2];
    auto unixPath = [](const std::wstring& path) { return L"\"" + UnixPathOf(path) + L"\""; };
    CProbeRun run;
    RunProbe(
        L"main", run, std::wstring(),
        [&](const std::wstring& folder) {
            for (int i = 0; i < 2; i++)
            {
                std::wstring victim = victims + L"victim" + std::to_wstring(i) + L".txt";
                HANDLE file = CreateFileW(victim.c_str(), GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
                DWORD done = 0;
                WriteFile(file, "the file a link leads to", 24, &done, 0);
                CloseHandle(file);
                ASSERT_TRUE(MakeUnixLink(folder + names[i], victim));
            }
        },
        [&](const std::wstring& folder) {
            for (int i = 0; i < 2; i++)
            {
                kept[i] = ReadWholeFile(victims + L"victim" + std::to_wstring(i) + L".txt");
                written[i] = ReadWholeFile(folder + seconds[i]);
                // The links go as themselves: a delete through one would reach its file.
                RunUnix(L"/bin/rm", L"-f " + unixPath(folder + names[i]));
                DeleteFileW((folder + seconds[i]).c_str());
                DeleteFileW((victims + L"victim" + std::to_wstring(i) + L".txt").c_str());
            }
        });
    RemoveDirectoryW(victims.c_str());
    EXPECT_EQ((DWORD)EXCEPTION_ACCESS_VIOLATION, run.ExitCode);
    EXPECT_EQ("the file a link leads to", kept[0]);
    EXPECT_EQ("the file a link leads to", kept[1]);
    EXPECT_EQ(0u, written[0].find("\xEF\xBB\xBF" "Media Vantrell crash report")) << written[0];
    std::wstring log((const wchar_t*)written[1].data(), written[1].size() / 2);
    EXPECT_NE(std::wstring::npos, log.find(L"probe: before the fault\r\n")) << "the log was saved";
    EXPECT_TRUE(Has(run.Box, Utf8(run.TempFolder + seconds[0]))) << run.Box;
    EXPECT_TRUE(Has(run.Box, Utf8(run.TempFolder + seconds[1]))) << run.Box;
}

TEST(CCrashReport, TheReportsHeadNamesTheFaultTheModuleAndTheThread)
{
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    record.ExceptionAddress = (void*)&ExpectTheCrashWasReported;
    record.NumberParameters = 2;
    record.ExceptionInformation[0] = 0;
    record.ExceptionInformation[1] = 0x1234;
    wchar_t out[4096];
    CCrashReport::FormatReport(&record, 0, 77, out, 4096);
    std::string text = Utf8(out);
    EXPECT_TRUE(Has(text, "Exception: 0xC0000005 (access violation), reading address 0x1234\r\n")) << text;
    EXPECT_TRUE(Has(text, "(AppTests.exe+0x")) << text;
    EXPECT_TRUE(Has(text, "Thread: 77 (worker thread)\r\n")) << text;
    EXPECT_FALSE(Has(text, "Registers")) << "no context, no registers";

    record.ExceptionCode = EXCEPTION_STACK_OVERFLOW;
    record.NumberParameters = 0;
    wchar_t small[40];
    CCrashReport::FormatReport(&record, 0, 77, small, 40);
    EXPECT_EQ(39u, wcslen(small)) << "cut at the capacity, terminated";
}
