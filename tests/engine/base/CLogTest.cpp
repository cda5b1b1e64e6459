// Tests of the program log: line formats, posting to the log window, threads, the saved file, status texts.
#include <gtest/gtest.h>

#include <windows.h>
#include <process.h>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "TestHost.h"
#include "engine/base/CLog.h"
#include "engine/base/Messages.h"
#include "engine/base/StringIds.h"
#include "engine/base/CLanguages.h"
#include "engine/base/UserRightsOpen.h"
#include "engine/base/Utilities.h"
#include "FakeElevation.h"
#include "base/CLanguagesTestFolder.h"
#include "recovery/CRecoveryTestUtil.h"

namespace
{

// One row per level. The same rows run with and without time stamps, so a new level needs a single
// entry here.
struct LevelCase
{
    int Level;
    const wchar_t* Unstamped;  // the line without time stamps
    const wchar_t* AfterTime;  // what follows "T - " with time stamps
};

// Only debug, error and critical lines carry a prefix. The plain numbers 3 and 0 stand beside the
// named levels to pin down that they give bare text.
const LevelCase kLevels[] = {
    {LOG_DEBUG, L"DBG: text", L"DBG: text"},
    {LOG_ERROR, L"ERR: text", L"ERR: text"},
    {3, L"text", L"text"},
    {LOG_INFO, L"text", L"text"},
    {LOG_CRITICAL, L"CRITICALERR: text", L"CRITICALERR: text"},
    {LOG_EXCEPTION, L"text", L"text"},
    {0, L"text", L"text"},
};

TEST(CLogLines, ExactLinePerLevelWithoutTimeStamps)
{
    CLog log;
    log.Timestamps = 0;
    for (const LevelCase& c : kLevels)
    {
        EXPECT_EQ(1, log.AddLine(L"text", c.Level));
        EXPECT_STREQ(c.Unstamped, log.GetLine(log.GetCount() - 1)) << c.Level;
    }
    // One stored line per row: no level is filtered out and none adds a second line.
    EXPECT_EQ(sizeof(kLevels) / sizeof(kLevels[0]), log.GetCount());
}

TEST(CLogLines, ExactLinePerLevelWithTimeStamps)
{
    CLog log;
    EXPECT_EQ(1, log.Timestamps) << "time stamps are on after construction";
    for (const LevelCase& c : kLevels)
    {
        log.AddLine(L"text", c.Level);
        wchar_t time[202];
        // The expected time is made from the moment the log itself recorded. Reading the clock
        // here could give a different text than the line has.
        FileTimeToText(&log.LastTime, time);
        // An empty time text would otherwise appear on both sides of the comparison and pass
        // unnoticed.
        ASSERT_NE(L'\0', time[0]);
        EXPECT_EQ(std::wstring(time) + L" - " + c.AfterTime, log.GetLine(log.GetCount() - 1)) << c.Level;
    }
    // Add takes no level, and its line is stamped like the others.
    log.Add(L"Ready");
    wchar_t time[202];
    FileTimeToText(&log.LastTime, time);
    EXPECT_EQ(std::wstring(time) + L" - Ready", log.GetLine(log.GetCount() - 1));
}

TEST(CLogLines, AddByIdFormatsTheInterfaceText)
{
    CLog log;
    log.Timestamps = 0;
    EXPECT_EQ(1, log.AddById(136, 5, 120));
    EXPECT_STREQ(L"Analysis completed. Found 5 folder(s) and 120 file(s).", log.GetLine(0));
    // The arguments are variadic, so their types must match the format exactly. 123456789012 does
    // not fit in 32 bits, so a number read at the wrong width would come out different.
    log.AddById(179, L"FAT32", (long long)123456789012LL);
    EXPECT_STREQ(L"Found FAT32 volume at: 123456789012", log.GetLine(1)) << "%s is wide, %I64d 64-bit";
}

TEST(CLogLines, LongFileNamesAreBoundedNotOverrun)
{
    CLog log;
    log.Timestamps = 0;
    // "Found file: " and the name make 4012 characters, which must still fit in one line uncut.
    std::wstring name(4000, L'n');
    log.AddById(134, name.c_str());
    EXPECT_EQ(L"Found file: " + name, log.GetLine(0));

    std::wstring huge(20000, L'h');
    log.AddById(134, huge.c_str());
    // The cut line is exactly as long as the limit, so the text is shortened at the end and not
    // dropped.
    EXPECT_EQ(CLog::MAX_LINE_CHARS, wcslen(log.GetLine(1)));
    log.Timestamps = 1;
    // The limit covers the whole line: the time stamp and the "CRITICALERR: " prefix use up part
    // of it, leaving less room for the text.
    log.AddLine(huge.c_str(), LOG_CRITICAL);
    EXPECT_EQ(CLog::MAX_LINE_CHARS, wcslen(log.GetLine(2)));
}

TEST(CLogLines, ErrorsAreErrorLinesWithTheirText)
{
    CLog log;
    log.Timestamps = 0;
    EXPECT_EQ(1, log.AddError(L"Can't read boot sector on [X]"));
    ASSERT_EQ(1u, log.GetCount()) << "an error reaches the log";
    EXPECT_STREQ(L"ERR: Can't read boot sector on [X]", log.GetLine(0));
    log.Timestamps = 1;
    log.AddError(L"second");
    wchar_t time[202];
    FileTimeToText(&log.LastTime, time);
    EXPECT_EQ(std::wstring(time) + L" - ERR: second", log.GetLine(1));
}

// The numbers below fit a limit of 1000: i then runs from 0 to 1499, and i % 100 is 0 for 15 of
// these values, which gives the 15 lines of the other kind.
TEST(CLogLines, AnErrorRepeatedForEverySectorIsCutAfterItsBudgetUntilTheNextJob)
{
    CLog log;
    log.Timestamps = 0;
    const unsigned limit = CLog::MAX_ERRORS_PER_KIND;
    for (unsigned i = 0; i < limit + 500; i++)
    {
        wchar_t text[64];
        _snwprintf(text, 63, L"sector %u not read", i);
        // _snwprintf writes no terminator when the text fills the buffer, so the last place is set
        // by hand.
        text[63] = 0;
        log.AddErrorOfKind(172, text);
        if (i % 100 == 0)
            log.AddErrorOfKind(197, L"other kind");
    }
    // Every line of kind 172 up to the limit, one notice, and the other kind untouched.
    size_t of172 = 0, notices = 0, others = 0;
    for (size_t i = 0; i < log.GetCount(); i++)
    {
        std::wstring line = log.GetLine(i);
        // A comparison adds 0 or 1, so the three counters are filled in one pass.
        of172 += line.find(L"not read") != std::wstring::npos;
        // The notice is an error line in the interface language, so it is compared with the
        // looked-up text and not with a literal.
        notices += line == std::wstring(L"ERR: ") + GetLangString(IDS_LOG_ERRORS_CUT);
        others += line == L"ERR: other kind";
    }
    EXPECT_EQ(limit, of172);
    EXPECT_EQ(1u, notices);
    EXPECT_EQ(15u, others);
    // Sector 999 is the thousandth line of its kind. Before it come 999 lines of kind 172 and ten
    // of the other kind, from i = 0 to 900, so its index is 1009.
    EXPECT_STREQ(L"ERR: sector 999 not read", log.GetLine(limit + 10 - 1)) << "the first ones are kept, in order";

    // Gives the kinds their budget back but leaves the stored lines alone, which is why the count
    // is compared with before.
    log.ResetErrorBudgets();
    size_t before = log.GetCount();
    log.AddErrorOfKind(172, L"sector 5 not read");
    ASSERT_EQ(before + 1, log.GetCount()) << "a new job reports again";
}

TEST(CLogLines, SystemErrorTextNamesTheCodeAndTheSystemsWords)
{
    // The system's wording depends on its language, so only the prefix is compared and the rest is
    // checked by length. System messages usually end in CR LF, and that must not break the log
    // line.
    std::wstring text = CLog::SystemErrorText(ERROR_ACCESS_DENIED);
    EXPECT_EQ(0u, text.find(L"system error 5: ")) << text.c_str();
    EXPECT_GT(text.size(), wcslen(L"system error 5: ")) << "the system's own text follows";
    EXPECT_NE(L'\n', text.back());
    EXPECT_NE(L'\r', text.back());
}

// A window that records the log lines posted to it.
struct CRecordingWindow
{
    CRecordingWindow()
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VantrellLogTestWindow";
        ::RegisterClassW(&wc);
        // From the second instance on, RegisterClassW fails because the class already exists; the
        // window is then made from the first registration.
        Window = ::CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance,
                                   nullptr);
        ::SetWindowLongPtrW(Window, GWLP_USERDATA, (LONG_PTR)this);
    }
    ~CRecordingWindow() { ::DestroyWindow(Window); }

    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // Null for messages that arrive while CreateWindowExW is still running, because the
        // pointer is stored after it returns. Such messages go straight to the default handling.
        CRecordingWindow* self = (CRecordingWindow*)::GetWindowLongPtrW(window, GWLP_USERDATA);
        // Keeps the pointer and not a copy, so a test can compare it with the log's own string. It
        // stays usable only as long as the log keeps the line.
        if (self && message == WM_LOG_LINE)
            self->Lines.push_back((const wchar_t*)wParam);
        if (self && message == WM_STATUS_TEXT)
            self->StatusIds.push_back((UINT)wParam);
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

    // Posted messages reach Proc only when the thread that owns the window dispatches them, so a
    // test must call this before it looks at Lines or StatusIds.
    void Pump()
    {
        MSG msg;
        while (::PeekMessageW(&msg, Window, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&msg);
    }

    HWND Window;
    std::vector<const wchar_t*> Lines;
    std::vector<UINT> StatusIds;
};

// Sets g_pTestHost's window handles for one test and puts them back.
struct CAppWindows
{
    // The old handles are saved in the initializer list, before the body overwrites them. The
    // destructor puts them back even when a failed ASSERT leaves the test early.
    CAppWindows(HWND logWindow, HWND mainWindow)
        : OldLog(g_pTestHost->LogWindow), OldMain(g_pTestHost->MainWindow)
    {
        g_pTestHost->LogWindow = logWindow;
        g_pTestHost->MainWindow = mainWindow;
    }
    ~CAppWindows()
    {
        g_pTestHost->LogWindow = OldLog;
        g_pTestHost->MainWindow = OldMain;
    }
    HWND OldLog, OldMain;
};

TEST(CLogWindow, LinesArePostedAsTheStoredStringsOnlyWhileALogWindowIsSet)
{
    CRecordingWindow receiver;
    CLog log;
    log.Timestamps = 0;
    {
        // Without a log window the line is stored and the call still returns 1.
        CAppWindows windows(nullptr, nullptr);
        EXPECT_EQ(1, log.Add(L"before the window"));
    }
    {
        CAppWindows windows(receiver.Window, nullptr);
        EXPECT_NE(0, log.Add(L"one"));
        log.AddException(L"two");
    }
    // Works after the handles were put back, because the two messages already wait in the window's
    // queue.
    receiver.Pump();
    ASSERT_EQ(3u, log.GetCount());
    ASSERT_EQ(2u, receiver.Lines.size()) << "a line added before the window exists is not posted";
    // Compares addresses, not texts: a copy with the same words would fail here.
    EXPECT_EQ(log.GetLine(1), receiver.Lines[0]) << "the receiver gets the stored string itself";
    EXPECT_EQ(log.GetLine(2), receiver.Lines[1]);
    EXPECT_STREQ(L"two", receiver.Lines[1]);
}

// The log is shared by the threads; the number marks which of them wrote a line.
struct WriterArgs
{
    CLog* Log;
    int Thread;
};

const int kLinesPerThread = 5000;

unsigned __stdcall WriteLines(void* param)
{
    WriterArgs* args = (WriterArgs*)param;
    for (int i = 0; i < kLinesPerThread; ++i)
    {
        wchar_t text[32];
        _snwprintf(text, 32, L"%d:%d", args->Thread, i);
        text[31] = 0;
        // Alternates between two ways into the log, so they also compete with each other for the
        // list.
        if (i % 2)
            args->Log->Add(text);
        else
            args->Log->AddLine(text, LOG_INFO);
    }
    return 0;
}

TEST(CLogThreads, FourThreadsLoggingAtOnceLoseNothing)
{
    CLog log;
    log.Timestamps = 0;
    WriterArgs args[4];
    HANDLE threads[4];
    for (int t = 0; t < 4; ++t)
    {
        args[t] = {&log, t};
        threads[t] = (HANDLE)_beginthreadex(nullptr, 0, WriteLines, &args[t], 0, nullptr);
    }
    // Waits for all four threads. The log and args are locals that the threads use, so they must
    // have ended before the lines are read.
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForMultipleObjects(4, threads, TRUE, 60000));
    for (HANDLE t : threads)
        ::CloseHandle(t);
    ASSERT_EQ(4u * kLinesPerThread, log.GetCount());
    int next[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < log.GetCount(); ++i)
    {
        int thread = -1, n = -1;
        // A line is "thread:number", so text mixed from two threads would fail to parse or give a
        // number out of turn.
        ASSERT_EQ(2, swscanf(log.GetLine(i), L"%d:%d", &thread, &n)) << i;
        ASSERT_TRUE(thread >= 0 && thread < 4);
        // Lines of different threads may mix freely: 1:0, 0:0, 1:1 is fine. next holds the number
        // due from each thread, so a lost, doubled or swapped line is caught at once.
        EXPECT_EQ(next[thread], n) << "each thread's lines in its own order";
        next[thread] = n + 1;
    }
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(kLinesPerThread, next[t]);
}

std::wstring g_TempFolder;
std::wstring g_OpenedPath;
std::wstring g_OpenedVerb;
int g_OpenedShow;

// Keeps the contract of GetTempPathW: the length without the terminator on success, and the needed
// size with it if the buffer is too small. For a folder of 5 characters, a size of 5 gives back 6
// and a size of 6 gives back 5.
DWORD WINAPI FakeTempPath(DWORD size, LPWSTR out)
{
    if (g_TempFolder.size() + 1 > size)
        return (DWORD)g_TempFolder.size() + 1;
    wcscpy(out, g_TempFolder.c_str());
    return (DWORD)g_TempFolder.size();
}

HINSTANCE WINAPI FakeShellExecute(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR, LPCWSTR, INT show)
{
    g_OpenedVerb = verb ? verb : L"";
    g_OpenedPath = file ? file : L"";
    g_OpenedShow = show;
    // The file is still open: the viewer must be able to read it meanwhile.
    ReadWholeFile(g_OpenedPath);
    // ShellExecuteW reports success with a value above 32, so 42 reads as opened.
    return (HINSTANCE)42;
}

// The desktop shell's road, which an elevated program opens the file by: recorded like the direct open.
bool g_OpenedOnDesktop = false;
// What the desktop shell is to answer; a test sets it after creating CSaveSeams, which resets it
// to S_OK.
HRESULT g_DesktopAnswer = S_OK;
HRESULT FakeDesktopShell(const wchar_t* file, const wchar_t* verb, int show, const volatile LONG*)
{
    // The request is recorded before the answer is given, so g_OpenedPath is filled even when the
    // shell refuses. This flag tells the two ways of opening apart.
    g_OpenedOnDesktop = true;
    FakeShellExecute(nullptr, verb, file, nullptr, nullptr, show);
    return g_DesktopAnswer;
}

// The token reads as a standard user's unless a test says otherwise, whatever token the tests run with.
struct CSaveSeams
{
    // Puts the fakes in place and clears the recorded path. Verb and show mode keep their last
    // values, so they mean something only once g_OpenedPath is filled.
    CSaveSeams(const std::wstring& folder) : Token(CFakeToken::StandardUser())
    {
        g_TempFolder = folder;
        g_OpenedPath.clear();
        g_OpenedOnDesktop = false;
        g_DesktopAnswer = S_OK;
        g_pfnLogGetTempPathW = FakeTempPath;
        g_pfnShellExecuteW = FakeShellExecute;
        g_pfnOpenThroughDesktopShell = FakeDesktopShell;
    }
    // Brings the real functions back, so later tests do not run on the fakes.
    ~CSaveSeams()
    {
        g_pfnLogGetTempPathW = ::GetTempPathW;
        g_pfnShellExecuteW = ::ShellExecuteW;
        g_pfnOpenThroughDesktopShell = OpenThroughDesktopShell;
    }
    CFakeElevation Token;
};

TEST(CLogSave, WritesEveryLineInUtf16WithCrLfAndNoByteOrderMark)
{
    CLanguageFolder folder;
    std::wstring dir = folder.Root() + L"\\";
    CSaveSeams seams(dir);
    std::wstring path = dir + L"Recovery log file.txt";
    // The path goes up out of "Languages", so the file lands in the folder where the log is
    // written. Its 5000 bytes exceed the new log, and leftovers would show if the old content were
    // not cut off.
    folder.WriteBytes(L"..\\Recovery log file.txt", std::string(5000, 'x'));  // an earlier, longer file

    CLog log;
    log.Timestamps = 0;
    log.Add(L"first");
    log.AddLine(L"second", LOG_ERROR);
    log.Add(L"\x0442\x0440\x0435\x0442\x0438\x0439");  // "третий"
    EXPECT_EQ(1, log.SaveAndShow());

    const wchar_t expected[] = L"first\r\nERR: second\r\n\x0442\x0440\x0435\x0442\x0438\x0439\r\n";
    // The division gives characters with the terminator, which is taken off before turning them
    // into bytes: 28 characters, 56 bytes.
    std::string want((const char*)expected, (sizeof(expected) / sizeof(wchar_t) - 1) * 2);
    EXPECT_EQ(want, ReadWholeFile(path));
    EXPECT_EQ(path, g_OpenedPath);
    EXPECT_EQ(L"open", g_OpenedVerb);
    EXPECT_EQ(SW_SHOWMAXIMIZED, g_OpenedShow);
    ::DeleteFileW(path.c_str());
}

// The program runs as administrator: a viewer it started itself would too. An elevated program has the desktop
// shell open the log with the user's own rights; a refusal (no shell, a hung one, a token that cannot be read) opens
// nothing, returns 0 and tells the log window why. A standard user's program opens it itself.
TEST(CLogSave, TheLogOpensWithTheUsersRightsOnly)
{
    CLanguageFolder folder;
    std::wstring dir = folder.Root() + L"\\";
    std::wstring path = dir + L"Recovery log file.txt";
    const struct
    {
        const char* What;
        CFakeToken Token;
        // The shell's answer. S_FALSE passes the SUCCEEDED macro, yet its row expects a refusal,
        // so anything other than S_OK must not count as opened.
        HRESULT Desktop;
        bool Opened;
        bool OnDesktop;
        // Text id of the line expected in the log, or 0 if none is due.
        UINT Refusal;
    } cases[] = {
        {"standard user", CFakeToken::StandardUser(), E_FAIL, true, false, 0},
        {"split pair's elevated half", CFakeToken::SplitElevated(), S_OK, true, true, 0},
        {"built-in Administrator", CFakeToken::DefaultElevated(), S_OK, true, true, 0},
        {"UAC off", CFakeToken::UacOff(), S_OK, true, true, 0},
        {"no desktop shell", CFakeToken::SplitElevated(), S_FALSE, false, true, IDS_USER_OPEN_NO_SHELL},
        {"token unreadable", CFakeToken::Unreadable(), S_OK, false, false, IDS_USER_OPEN_TOKEN_UNREADABLE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        CSaveSeams seams(dir);
        // Replaces the standard user that CSaveSeams starts with, so it has to come after it.
        seams.Token.Set(c.Token);
        g_DesktopAnswer = c.Desktop;
        CLog log;
        log.Timestamps = 0;
        log.Add(L"line");
        EXPECT_EQ(c.Opened ? 1 : 0, log.SaveAndShow());
        // With an unreadable token neither way is tried and the path stays empty. A refusing shell
        // was asked, so there the path is recorded though the result is 0.
        EXPECT_EQ(c.Refusal != IDS_USER_OPEN_TOKEN_UNREADABLE, g_OpenedPath == path) << "asked to open it";
        EXPECT_EQ(c.OnDesktop, g_OpenedOnDesktop);
        if (g_OpenedPath == path)
        {
            EXPECT_EQ(L"open", g_OpenedVerb);
            EXPECT_EQ(SW_SHOWMAXIMIZED, g_OpenedShow);
        }
        EXPECT_EQ(c.Refusal ? 2u : 1u, log.GetCount());
        if (c.Refusal && log.GetCount() == 2)
        {
            UINT id = 0;
            std::wstring said;
            // Rebuilds the outcome the log should have met, with the shell's answer or the token
            // error as its code. The expected text then comes from UserOpenRefusal and does not
            // have to be spelled out here.
            CUserOpenResult result = {c.Refusal == IDS_USER_OPEN_NO_SHELL ? USER_OPEN_SHELL_REFUSED
                                                                          : USER_OPEN_TOKEN_UNREADABLE,
                                      c.OnDesktop,
                                      c.Refusal == IDS_USER_OPEN_NO_SHELL ? (LONG_PTR)c.Desktop
                                                                          : (LONG_PTR)ERROR_ACCESS_DENIED};
            ASSERT_TRUE(UserOpenRefusal(result, path.c_str(), &id, &said));
            EXPECT_EQ(c.Refusal, id);
            EXPECT_EQ(said, log.GetLine(1));
        }
        ::DeleteFileW(path.c_str());
    }
}

TEST(CLogSave, AFolderThatCannotTakeTheFileReportsFailure)
{
    CSaveSeams seams(L"Z:\\no\\such\\folder\\anywhere\\");
    CLog log;
    log.Add(L"line");
    EXPECT_EQ(0, log.SaveAndShow());
    EXPECT_TRUE(g_OpenedPath.empty());
    ASSERT_EQ(2u, log.GetCount());
    // Searched for inside the line, because time stamps are left on here and stand before the
    // prefix.
    EXPECT_NE(nullptr, wcsstr(log.GetLine(1), L"ERR: Can't create temporary file")) << "the failure is an error line";
    EXPECT_EQ(0, log.Save());
}

// The rule for the program's own files decides where the log goes; when it finds no safe folder, nothing is
// written and the log window is told why (a line of its own, not the error channel).
TEST(CLogSave, TheLogGoesWhereTheOwnFilesRuleSaysOrNowhere)
{
    CLanguageFolder folder;
    std::wstring dir = folder.Root() + L"\\";
    CSaveSeams seams(L"Z:\\the temporary folder\\");
    // Static because the rule is a plain function pointer: a member of a local struct can use
    // static locals but not ordinary ones.
    static std::wstring s_asked, s_answer;
    struct Rule
    {
        static bool Choose(const std::wstring& temp, std::wstring& out)
        {
            s_asked = temp;
            out = s_answer;
            return !s_answer.empty();
        }
    };
    g_pfnOwnFilesFolder = Rule::Choose;
    s_answer = dir;
    CLog log;
    log.Timestamps = 0;
    log.Add(L"line");
    // The temporary folder does not exist, so success shows that the file went to the rule's
    // answer and not to the folder it was asked about.
    EXPECT_EQ(1, log.SaveAndShow());
    EXPECT_EQ(L"Z:\\the temporary folder\\", s_asked);
    EXPECT_EQ(dir + L"Recovery log file.txt", g_OpenedPath);
    ::DeleteFileW(g_OpenedPath.c_str());

    g_OpenedPath.clear();
    s_answer.clear();
    EXPECT_EQ(0, log.SaveAndShow());
    EXPECT_TRUE(g_OpenedPath.empty()) << "nothing to open";
    // The first save added no line, so the log holds "line" and the one reason.
    ASSERT_EQ(2u, log.GetCount());
    EXPECT_EQ(std::wstring(GetBuiltInString(IDS_LOG_NOT_SAVED_ON_SOURCE)), log.GetLine(1));
    std::wstring path;
    EXPECT_EQ(0, log.Save(&path));
    // CSaveSeams does not restore this pointer, so the test clears it; otherwise later tests would
    // still ask this rule.
    g_pfnOwnFilesFolder = nullptr;
}

TEST(CLogSave, SaveWritesTheFileWithoutOpeningItAndTellsWhere)
{
    CLanguageFolder folder;
    std::wstring dir = folder.Root() + L"\\";
    CSaveSeams seams(dir);
    CLog log;
    log.Timestamps = 0;
    log.Add(L"one");
    log.AddError(L"two");
    std::wstring path;
    EXPECT_EQ(1, log.Save(&path, 1000));
    EXPECT_EQ(dir + L"Recovery log file.txt", path);
    // CSaveSeams emptied the path, so a request to open by either way would have filled it.
    EXPECT_TRUE(g_OpenedPath.empty()) << "nothing is opened";
    const wchar_t expected[] = L"one\r\nERR: two\r\n";
    EXPECT_EQ(std::string((const char*)expected, (sizeof(expected) / sizeof(wchar_t) - 1) * 2), ReadWholeFile(path));
    std::vector<const wchar_t*> last;
    // Asks for one line and must get the newest, not the first.
    ASSERT_TRUE(log.GetLastLines(1, last, 0));
    ASSERT_EQ(1u, last.size());
    EXPECT_STREQ(L"ERR: two", last[0]);
    ::DeleteFileW(path.c_str());
}

// Another user of the machine may put a link where the log file goes (the target folder, where the log goes when the
// temporary folder is on the drive being read, takes new files from any user): the file it leads to keeps its bytes,
// and the log takes the next free name.
TEST(CLogSave, ALinkInTheLogFilesPlaceReceivesNothing)
{
    // The file the link leads to lies outside "own", so it cannot be mistaken for a log file.
    TempFolder temp;
    const std::wstring dir = temp.Path() + L"own\\";
    CreateDirectoryW(dir.c_str(), 0);
    const std::wstring victim = temp.Path() + L"victim.txt";
    WriteFileBytes(victim, "the file a link leads to", 24);
    // Without the link the log would take its usual name and the test would prove nothing, so a
    // failure ends it here.
    ASSERT_TRUE(MakeUnixLink(dir + L"Recovery log file.txt", victim));
    CSaveSeams seams(dir);
    CLog log;
    log.Timestamps = 0;
    log.Add(L"line");
    EXPECT_EQ(1, log.SaveAndShow());
    // Checked besides the new name, because a log could be written through the link first and
    // under the second name afterwards.
    EXPECT_EQ("the file a link leads to", ReadWholeFile(victim));
    EXPECT_EQ(dir + L"Recovery log file (2).txt", g_OpenedPath);
    const wchar_t expected[] = L"line\r\n";
    EXPECT_EQ(std::string((const char*)expected, (sizeof(expected) / sizeof(wchar_t) - 1) * 2),
              ReadWholeFile(dir + L"Recovery log file (2).txt"));
    RemoveLink(dir + L"Recovery log file.txt");
}

// Carries the log to the worker and its answer back. Result starts at 0, so a worker that has not
// finished cannot look successful.
struct StatusArgs
{
    CLog* Log;
    volatile LONG Result;
};

unsigned __stdcall SetStatusFromWorker(void* param)
{
    StatusArgs* args = (StatusArgs*)param;
    args->Result = args->Log->SetStatusText(57211, 0);
    return 0;
}

TEST(CLogStatus, WorkerDoesNotWaitForABusyUserInterfaceThread)
{
    CLog log;
    {
        CAppWindows windows(nullptr, nullptr);
        EXPECT_EQ(1, log.SetStatusText(57345, 0)) << "no main window: nothing happens";
    }
    CRecordingWindow main;
    // Declared after main, so it is destroyed first: the host stops pointing to the window before
    // the window goes.
    CAppWindows windows(nullptr, main.Window);
    StatusArgs args = {&log, 0};
    HANDLE worker = (HANDLE)_beginthreadex(nullptr, 0, SetStatusFromWorker, &args, 0, nullptr);
    // This thread owns the window and does not pump while it waits for the worker: a worker that
    // waited for the window's answer would never end.
    DWORD wait = ::WaitForSingleObject(worker, 10000);
    // Delivers the posted status. If the worker did wait for an answer, this also sets it free, so
    // the second wait can end and args is not left in use.
    main.Pump();
    if (wait != WAIT_OBJECT_0)
        ::WaitForSingleObject(worker, 10000);
    ::CloseHandle(worker);
    // Tests the result of the first wait, so a worker that ended only after the pump still fails.
    EXPECT_EQ(WAIT_OBJECT_0, wait);
    EXPECT_EQ(1, args.Result);
    // One id only: 57345 was set while there was no main window, and it must not turn up later.
    ASSERT_EQ(1u, main.StatusIds.size());
    EXPECT_EQ(57211u, main.StatusIds[0]);
}

}  // namespace
