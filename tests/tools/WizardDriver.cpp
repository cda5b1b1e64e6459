// Drives the running MediaVantrell.exe through its four-step wizard the way a user would, from another process:
// it finds the wizard and its pages by window class and control id, clicks tree nodes and buttons with posted
// mouse messages and types the target folder, then ends the program through Finish and the exit question.
//
//   WizardDriver.exe --drive M --target Z:\tmp\out [--shots /unix/dir --prefix fat16_] [--wait-ms 600000]
//                    [--folder Filesystem --folder Pictures]
// With --mode frame the same is done through the explorer frame instead (WizardDriver_Frame.cpp).
//
// Steps: the drive (a node of the drive tree whose text starts with "M:"), Next, the target folder, Next, both
// passes on the analysis page, the "Filesystem" folder of the found files (or each --folder in turn), Recover,
// OK in the recover dialog, the progress dialog's OK at the end, Next, the finish page's counts (printed),
// Finish, Yes to the question.
// Every page and dialog is photographed into --shots (ImageMagick's import of the display) when given. Exit code
// 0 when every step was done and the program ended; 1 with the step that failed otherwise.
#include "WizardDriver.h"
#include <prsht.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <vector>

namespace driver
{
// Ids of the system property sheet's buttons and of the program's pages and dialogs.
const int kBack = 0x3023, kNext = 0x3024, kFinish = 0x3025;
const int kDrivePageText = 1282, kTypesText = 1300, kSkip = 1364, kStatus = 1197;
const int kProbableSizeGroup = 1915;
const int kRecoverButton = 1177, kExploreRecovered = 1223, kFinishFound = 1181, kFinishRecovered = 1180;

Options g_Options;

DWORD g_ProcessId = 0;

void Say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    printf("\n");
    fflush(stdout);
}

std::string Narrow(const std::wstring& text)
{
    int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string out((size_t)n, 0);
    if (n)
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], n, nullptr, nullptr);
    return out;
}

// Polls until found() gives a window (or true), up to the wait; each poll 100 ms apart.
HWND WaitForWindow(const std::function<HWND()>& found, DWORD ms)
{
    DWORD start = ::GetTickCount();
    for (;;)
    {
        if (HWND h = found())
            return h;
        if (::GetTickCount() - start >= ms)
            return nullptr;
        ::Sleep(100);
    }
}

bool WaitFor(const std::function<bool()>& done, DWORD ms)
{
    return WaitForWindow([&]() -> HWND { return done() ? (HWND)1 : nullptr; }, ms) != nullptr;
}

std::wstring ClassOf(HWND h)
{
    wchar_t name[64] = L"";
    ::GetClassNameW(h, name, 64);
    return name;
}

std::wstring TextOf(HWND h)
{
    wchar_t text[1024] = L"";
    if (h)
        ::SendMessageTimeoutW(h, WM_GETTEXT, 1024, (LPARAM)text, SMTO_ABORTIFHUNG, 5000, nullptr);
    text[1023] = 0;
    return text;
}

struct FindTop
{
    std::function<bool(HWND)> Match;
    HWND Found = nullptr;
};

BOOL CALLBACK EnumTop(HWND h, LPARAM param)
{
    FindTop* find = (FindTop*)param;
    DWORD pid = 0;
    ::GetWindowThreadProcessId(h, &pid);
    if (::IsWindowVisible(h) && (!g_ProcessId || pid == g_ProcessId) && find->Match(h))
    {
        find->Found = h;
        return FALSE;
    }
    return TRUE;
}

// A visible top-level window of the program that matches.
HWND FindTopWindow(const std::function<bool(HWND)>& match)
{
    FindTop find;
    find.Match = match;
    ::EnumWindows(EnumTop, (LPARAM)&find);
    return find.Found;
}

struct FindChild
{
    std::wstring Class;
    std::function<bool(HWND)> Accept;
    HWND Found = nullptr;
};

BOOL CALLBACK EnumChild(HWND h, LPARAM param)
{
    FindChild* find = (FindChild*)param;
    if (::IsWindowVisible(h) && ClassOf(h) == find->Class && (!find->Accept || find->Accept(h)))
    {
        find->Found = h;
        return FALSE;
    }
    return TRUE;
}

// The first visible descendant of the class that accept takes (any, without accept).
HWND FindDescendant(HWND root, const wchar_t* windowClass, const std::function<bool(HWND)>& accept)
{
    FindChild find;
    find.Class = windowClass;
    find.Accept = accept;
    ::EnumChildWindows(root, EnumChild, (LPARAM)&find);
    return find.Found;
}

// The view's tree once it holds nodes.
HWND FindFilledTree(HWND page)
{
    return FindDescendant(page, kFilesTreeClass, [](HWND tree) {
        return ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0) != 0;
    });
}

HWND CurrentPage(HWND sheet)
{
    DWORD_PTR page = 0;
    if (!::SendMessageTimeoutW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0, SMTO_ABORTIFHUNG, 5000, &page))
        return nullptr;
    return (HWND)page;
}

bool PageHas(HWND sheet, int id)
{
    HWND page = CurrentPage(sheet);
    return page && ::GetDlgItem(page, id);
}

// A user's click: the button pressed and let go where it is, posted so a dialog it opens cannot hold us.
bool Click(HWND button)
{
    if (!button || !WaitFor([&] { return ::IsWindowVisible(button) && ::IsWindowEnabled(button); }, 60000))
        return false;
    return ::PostMessageW(button, BM_CLICK, 0, 0) != FALSE;
}

// --- the tree of the other process, read through memory of that process ---------------------------------

std::wstring NodeText(HWND tree, HTREEITEM node)
{
    const int chars = 512;
    CRemoteBuffer remote(tree, sizeof(TVITEMW) + chars * sizeof(wchar_t));
    if (!remote.Ok())
        return L"";
    TVITEMW item = {};
    item.mask = TVIF_TEXT | TVIF_HANDLE;
    item.hItem = node;
    item.pszText = (LPWSTR)remote.At(sizeof(TVITEMW));
    item.cchTextMax = chars;
    wchar_t empty = 0;
    remote.Write(sizeof(TVITEMW), &empty, sizeof(empty));
    remote.Write(0, &item, sizeof(item));
    DWORD_PTR ok = 0;
    if (!::SendMessageTimeoutW(tree, TVM_GETITEMW, 0, (LPARAM)remote.At(0), SMTO_ABORTIFHUNG, 5000, &ok) || !ok)
        return L"";
    std::vector<wchar_t> text(chars + 1, 0);
    remote.Read(sizeof(TVITEMW), text.data(), chars * sizeof(wchar_t));
    return text.data();
}

HTREEITEM NextNode(HWND tree, HTREEITEM node, UINT how)
{
    return (HTREEITEM)::SendMessageW(tree, TVM_GETNEXTITEM, how, (LPARAM)node);
}

// Depth first from the roots: the first node whose text the test accepts.
HTREEITEM FindNode(HWND tree, const std::function<bool(const std::wstring&)>& accept)
{
    std::vector<HTREEITEM> pending;
    for (HTREEITEM n = NextNode(tree, nullptr, TVGN_ROOT); n; n = NextNode(tree, n, TVGN_NEXT))
        pending.push_back(n);
    for (size_t i = 0; i < pending.size() && i < 10000; ++i)
    {
        HTREEITEM node = pending[i];
        if (accept(NodeText(tree, node)))
            return node;
        for (HTREEITEM c = NextNode(tree, node, TVGN_CHILD); c; c = NextNode(tree, c, TVGN_NEXT))
            pending.push_back(c);
    }
    return nullptr;
}

// A click on the node's text, as the mouse gives it.
bool ClickNode(HWND tree, HTREEITEM node)
{
    CRemoteBuffer remote(tree, sizeof(RECT));
    if (!remote.Ok())
        return false;
    ::SendMessageW(tree, TVM_ENSUREVISIBLE, 0, (LPARAM)node);
    // The message takes the node in the rectangle's first bytes.
    RECT rc = {};
    memcpy(&rc, &node, sizeof(node));
    remote.Write(0, &rc, sizeof(rc));
    if (!::SendMessageW(tree, TVM_GETITEMRECT, TRUE, (LPARAM)remote.At(0)))
        return false;
    remote.Read(0, &rc, sizeof(rc));
    LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    ::PostMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageW(tree, WM_LBUTTONUP, 0, at);
    HTREEITEM selected = nullptr;
    return WaitFor([&] {
        selected = (HTREEITEM)::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
        return selected == node;
    }, 20000);
}

// --- screenshots ------------------------------------------------------------------------------------------

namespace
{
BOOL CALLBACK NoteUnpainted(HWND window, LPARAM pending)
{
    if (::IsWindowVisible(window) && ::GetUpdateRect(window, nullptr, FALSE))
    {
        *(bool*)pending = true;
        return FALSE;
    }
    return TRUE;
}

// True while the window or one of its children is hidden or still has something to paint.
bool PaintPending(HWND top)
{
    if (!::IsWindowVisible(top) || ::GetUpdateRect(top, nullptr, FALSE))
        return true;
    bool pending = false;
    ::EnumChildWindows(top, NoteUnpainted, (LPARAM)&pending);
    return pending;
}

std::wstring WindowsPath(const std::string& unixPath)
{
    std::wstring path = L"Z:" + std::wstring(unixPath.begin(), unixPath.end());
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

std::string ReadWhole(const std::wstring& path)
{
    std::string bytes;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got)
        bytes.append(buffer, got);
    ::CloseHandle(file);
    return bytes;
}

// ImageMagick's import of a part of the display into a PNG without dates, so that two pictures of the same
// pixels are the same bytes. True once the file is there.
bool Capture(const RECT& rc, const std::string& path)
{
    const char* display = getenv("DISPLAY");
    if (!display)
        return false;
    std::wstring windowsPath = WindowsPath(path);
    ::DeleteFileW(windowsPath.c_str());
    std::string part = path + ".part.png";
    char geometry[64];
    _snprintf(geometry, sizeof(geometry), "%dx%d+%d+%d", (int)(rc.right - rc.left), (int)(rc.bottom - rc.top),
              (int)rc.left, (int)rc.top);
    geometry[sizeof(geometry) - 1] = 0;
    std::string command = "/bin/sh -c \"mkdir -p '" + g_Options.Shots + "' && /usr/bin/import -display '" + display +
                          "' -window root -crop " + geometry + " +repage -strip -define png:exclude-chunks=date,time '" +
                          part + "' && mv '" + part + "' '" + path + "'\"";
    std::wstring wide(command.begin(), command.end());
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(nullptr, &wide[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    // Wine starts a Unix program without a Windows process and leaves garbage in the whole structure, the
    // process id included; closing those "handles" closed ones of ours (standard output). A few handles left
    // open by a short-lived test tool cost nothing, so none are closed.
    // Wine gives no handle to wait on for a Unix child: the finished file's name is the sign.
    return WaitFor([&] { return ::GetFileAttributesW(windowsPath.c_str()) != INVALID_FILE_ATTRIBUTES; }, 30000);
}
}

bool Shot(HWND window, const char* name, HWND page)
{
    if (g_Options.Shots.empty())
        return true;
    if (!getenv("DISPLAY"))
        return false;
    bool painted = true;
    if (window)
    {
        // A fixed pause is not enough on a loaded machine: a window just made may not be on the screen yet,
        // or its pages not painted. Have the whole window painted again and wait until the program's thread
        // has done it: nothing of it is hidden or left to paint, and the thread takes messages again.
        HWND top = ::GetAncestor(window, GA_ROOT);
        DWORD_PTR ignored = 0;
        ::SendMessageTimeoutW(top, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
        ::RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        painted = WaitFor([&] { return !::IsWindow(top) || !PaintPending(top); }, 15000);
        ::SendMessageTimeoutW(top, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
    }
    ::Sleep(400);  // what the program painted reaches the X server a moment later
    // A picture of the page being replaced would show neither page, one taken after it another page.
    auto movedOn = [&] { return page && CurrentPage(window) != page; };
    if (movedOn())
    {
        Say("shot %s: not taken, the sheet has moved on to another page", name);
        return false;
    }
    RECT rc = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    RECT wr;
    if (window && ::GetWindowRect(window, &wr))
        ::IntersectRect(&rc, &rc, &wr);
    std::string path = g_Options.Shots + "/" + g_Options.Prefix + name + ".png";
    std::string earlier = path + ".earlier.png";
    // The paints reach the display when the program's thread gets round to it: a picture is kept once the
    // next one, a moment later, shows the same pixels, or after a few tries. A page photographed while it may
    // be replaced (the running analysis, which never holds still) is taken once, before it goes.
    bool still = page != nullptr, saved = Capture(rc, page ? path : earlier);
    for (int tries = 0; saved && !still && tries < 3; ++tries)
    {
        ::Sleep(300);
        saved = Capture(rc, path);
        std::string before = ReadWhole(WindowsPath(earlier)), now = ReadWhole(WindowsPath(path));
        still = saved && !now.empty() && before == now;
        if (saved && !still)
            ::MoveFileExW(WindowsPath(path).c_str(), WindowsPath(earlier).c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    if (saved && movedOn())
    {
        ::DeleteFileW(WindowsPath(earlier).c_str());
        ::DeleteFileW(WindowsPath(path).c_str());
        Say("shot %s: not kept, the sheet moved on to another page meanwhile", name);
        return false;
    }
    if (still)
        ::DeleteFileW(WindowsPath(earlier).c_str());
    else if (saved)
        ::MoveFileExW(WindowsPath(earlier).c_str(), WindowsPath(path).c_str(), MOVEFILE_REPLACE_EXISTING);
    Say("shot %s: %s%s%s", name, saved ? "saved" : "not saved", painted ? "" : " (paints still pending)",
        saved && !still ? " (the picture kept changing)" : "");
    return saved;
}

// --- the steps --------------------------------------------------------------------------------------------

HWND g_Sheet = nullptr;

int Fail(const char* step)
{
    Say("FAIL: %s", step);
    Shot(nullptr, "failure");
    return 1;
}

HWND SheetButton(int id)
{
    return ::GetDlgItem(g_Sheet, id);
}

// A top-level window of the program that holds a control with this id.
HWND WaitForDialogWith(int id, DWORD ms)
{
    return WaitForWindow([&] {
        return FindTopWindow([&](HWND h) { return h != g_Sheet && ::GetDlgItem(h, id) != nullptr; });
    }, ms);
}

int SelectDrive(HWND root)
{
    HWND tree = WaitForWindow([&] { return FindFilledTree(root); }, g_Options.WaitMs);
    if (!tree)
        return Fail("the drive tree stayed empty");
    std::wstring prefix = g_Options.Drive + L":";
    HTREEITEM drive = nullptr;
    // The tree is filled once the program's first rebuild of the drive list has ended.
    WaitFor([&] {
        drive = FindNode(tree, [&](const std::wstring& text) { return text.compare(0, prefix.size(), prefix) == 0; });
        return drive != nullptr;
    }, g_Options.WaitMs);
    if (!drive)
    {
        // What the tree held instead, for the log.
        FindNode(tree, [](const std::wstring& text) {
            Say("  drive tree node: \"%s\"", Narrow(text).c_str());
            return false;
        });
        return Fail("the drive is not in the drive tree");
    }
    if (!ClickNode(tree, drive))
        return Fail("the drive node could not be selected");
    return 0;
}

int FinishRecovery(const char* shot)
{
    HWND progress = WaitForDialogWith(kTotalProgress, 60000);
    if (!progress)
        return Fail("the recovery progress dialog did not open");
    if (!WaitFor([&] { return ::IsWindowVisible(::GetDlgItem(progress, IDOK)) != FALSE; }, g_Options.WaitMs))
        return Fail("the recovery did not end");
    Shot(progress, shot);
    Click(::GetDlgItem(progress, IDOK));
    if (!WaitFor([&] { return !::IsWindow(progress); }, 30000))
        return Fail("the progress dialog did not close");
    return 0;
}

int EndWithExitQuestion(const char* shot)
{
    // The question comes when the settings ask it.
    HWND question = WaitForDialogWith(IDYES, 10000);
    if (question)
    {
        Shot(question, shot);
        Click(::GetDlgItem(question, IDYES));
    }
    if (!WaitFor([] { return !::IsWindow(g_Sheet); }, 60000))
        return Fail("the program did not end");
    Say("the program ended");
    return 0;
}

// Selects the found-files folder with this text, recovers it through the recover dialog and waits for the end.
// The first folder's pages are photographed under the names the README's pictures take.
int RecoverFolder(HWND page, HWND tree, const std::wstring& name, bool first)
{
    HTREEITEM folder = nullptr;
    WaitFor([&] {
        folder = FindNode(tree, [&](const std::wstring& text) { return text == name; });
        return folder != nullptr;
    }, 60000);
    std::string step = "the " + Narrow(name) + " folder of the found files could not be selected";
    if (!folder || !ClickNode(tree, folder))
        return Fail(step.c_str());
    // The list shows the folder's rows before the user acts on them.
    HWND list = FindDescendant(page, kFilesListClass);
    WaitFor([&] { return list && ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 0; }, 30000);
    std::string suffix = first ? "" : "_" + Narrow(name);
    Shot(g_Sheet, ("4_found_files" + suffix).c_str());
    Click(::GetDlgItem(page, kRecoverButton));

    HWND recover = WaitForDialogWith(kKeepStructure, 60000);
    if (!recover)
        return Fail("the recover dialog did not open");
    if (TextOf(::GetDlgItem(recover, kTargetEdit)) != g_Options.Target)
        return Fail("the recover dialog does not show the target folder");
    Shot(recover, ("5_recover_dialog" + suffix).c_str());
    Click(::GetDlgItem(recover, IDOK));
    // A scan find whose size nothing bounds asks for one (once per type, as the dialog offers): its choice
    // as the dialog proposes it.
    for (int asked = 0; asked < 50; ++asked)
    {
        HWND question = WaitForWindow([] {
            return FindTopWindow([](HWND h) {
                return ::GetDlgItem(h, kTotalProgress) != nullptr || ::GetDlgItem(h, kProbableSizeGroup) != nullptr;
            });
        }, 60000);
        if (!question || !::GetDlgItem(question, kProbableSizeGroup))
            break;
        Shot(question, ("5_probable_size" + suffix).c_str());
        Click(::GetDlgItem(question, IDOK));
        WaitFor([&] { return !::IsWindow(question) || !::IsWindowVisible(question); }, 30000);
    }
    if (int failed = FinishRecovery(("6_recovery_done" + suffix).c_str()))
        return failed;
    Say("recovered the %s folder", Narrow(name).c_str());
    return 0;
}

int Run()
{
    g_Sheet = WaitForWindow([] {
        return FindTopWindow([](HWND h) {
            return ClassOf(h) == L"#32770" && TextOf(h) == L"Media Vantrell" && ::GetDlgItem(h, kNext);
        });
    }, 120000);
    if (!g_Sheet)
        return Fail("the wizard did not appear");
    ::GetWindowThreadProcessId(g_Sheet, &g_ProcessId);
    Say("wizard found");

    // Step 1: the drive.
    if (!WaitFor([] { return PageHas(g_Sheet, kDrivePageText); }, 30000))
        return Fail("the drive page is not the first page");
    HWND page = CurrentPage(g_Sheet);
    if (int failed = SelectDrive(page))
        return failed;
    if (!WaitFor([] { return ::IsWindowEnabled(SheetButton(kNext)) != FALSE; }, 30000))
        return Fail("Next stayed disabled for the chosen drive");
    Shot(g_Sheet, "1_drive_page");
    Click(SheetButton(kNext));

    // Step 2: the target folder.
    if (!WaitFor([] { return PageHas(g_Sheet, kTypesText); }, 30000))
        return Fail("the scan options page did not come");
    page = CurrentPage(g_Sheet);
    HWND edit = ::GetDlgItem(page, kTargetEdit);
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(edit, WM_SETTEXT, 0, (LPARAM)g_Options.Target.c_str(), SMTO_ABORTIFHUNG, 5000, &ignored);
    if (TextOf(edit) != g_Options.Target)
        return Fail("the target folder could not be typed");
    Shot(g_Sheet, "2_scan_options");
    Click(SheetButton(kNext));

    // Step 3: both passes.
    // On a small image both passes may be over before the page is seen: then the found files are.
    if (!WaitFor([] { return PageHas(g_Sheet, kSkip) || PageHas(g_Sheet, kRecoverButton); }, 30000))
        return Fail("the analysis page did not come");
    page = CurrentPage(g_Sheet);
    // Photographed at once, while it runs if it still does.
    bool shotRunning = ::GetDlgItem(page, kStatus) && TextOf(::GetDlgItem(page, kStatus)) == L"Busy";
    if (::GetDlgItem(page, kSkip))
        Shot(g_Sheet, "3_analysis_running", page);
    bool arrived = WaitFor([&] { return PageHas(g_Sheet, kRecoverButton); }, g_Options.WaitMs);
    if (!arrived)
        return Fail("the analysis did not move on to the found files");
    Say("analysis done%s", shotRunning ? "" : " (it had ended before it could be photographed running)");

    // Step 4: the found files, one folder after another.
    page = CurrentPage(g_Sheet);
    HWND tree = WaitForWindow([&] { return FindFilledTree(page); }, 60000);
    if (!tree)
        return Fail("the found files' tree stayed empty");
    for (size_t i = 0; i < g_Options.Folders.size(); ++i)
        if (int failed = RecoverFolder(page, tree, g_Options.Folders[i], i == 0))
            return failed;

    // The finish page.
    Click(SheetButton(kNext));
    if (!WaitFor([] { return PageHas(g_Sheet, kExploreRecovered); }, 30000))
        return Fail("the finish page did not come");
    page = CurrentPage(g_Sheet);
    Say("finish page: found %s, recovered %s", Narrow(TextOf(::GetDlgItem(page, kFinishFound))).c_str(),
        Narrow(TextOf(::GetDlgItem(page, kFinishRecovered))).c_str());
    Shot(g_Sheet, "7_finish");
    Click(SheetButton(kFinish));

    return EndWithExitQuestion("8_exit_question");
}

bool ParseArguments(int argc, wchar_t** argv)
{
    for (int i = 1; i + 1 < argc; i += 2)
    {
        std::wstring name = argv[i], value = argv[i + 1];
        if (name == L"--drive")
            g_Options.Drive = value;
        else if (name == L"--target")
            g_Options.Target = value;
        else if (name == L"--shots")
            g_Options.Shots = Narrow(value);
        else if (name == L"--prefix")
            g_Options.Prefix = Narrow(value);
        else if (name == L"--mode" && (value == L"frame" || value == L"wizard"))
            g_Options.Frame = value == L"frame";
        else if (name == L"--folder")
            g_Options.Folders.push_back(value);
        else if (name == L"--wait-ms")
            g_Options.WaitMs = (DWORD)_wtoi(value.c_str());
        else
            return false;
    }
    // The screenshot command is put together from these: nothing that the shell would read.
    for (const std::string* text : {&g_Options.Shots, &g_Options.Prefix})
        for (char c : *text)
            if (!(isalnum((unsigned char)c) || c == '/' || c == '_' || c == '-' || c == '.'))
                return false;
    if (g_Options.Folders.empty())
        g_Options.Folders.push_back(L"Filesystem");
    return !g_Options.Target.empty() && g_Options.Drive.size() == 1;
}
}

int wmain(int argc, wchar_t** argv)
{
    using namespace driver;
    if (!ParseArguments(argc, argv))
    {
        Say("usage: WizardDriver --drive LETTER --target FOLDER [--shots UNIXDIR --prefix NAME] [--wait-ms MS]"
            " [--mode frame] [--folder NAME]...");
        return 2;
    }
    return g_Options.Frame ? RunFrame() : Run();
}
