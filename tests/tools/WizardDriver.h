// What WizardDriver's runs share: the options, finding and waiting for the program's windows, reading and
// clicking its trees from this process, and screenshots of the display.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace driver
{
// Ids of the program's dialogs that both runs meet: the recover dialog and the recovery progress.
const int kTargetEdit = 1032, kKeepStructure = 1113, kTotalProgress = 1035;
// The explore view's tree and list: the system's controls under window classes of the program's own.
const wchar_t kFilesTreeClass[] = L"VantrellFilesTree";
const wchar_t kFilesListClass[] = L"VantrellFilesList";

struct Options
{
    std::wstring Drive = L"M";
    std::wstring Target;
    std::string Shots;   // a Unix folder, or empty
    std::string Prefix;
    DWORD WaitMs = 600000;
    bool Frame = false;  // the explorer frame's run instead of the wizard's
    // The found-files folders recovered one after another in the wizard (--folder, repeatable): the
    // file-system tree by default, a scan group's folder ("Pictures") besides it when the scan is checked.
    std::vector<std::wstring> Folders;
};
extern Options g_Options;
// The program's process, once its main window was found; its windows only are looked at.
extern DWORD g_ProcessId;
// The program's main window: the wizard sheet, or the explorer frame.
extern HWND g_Sheet;

void Say(const char* format, ...);
std::string Narrow(const std::wstring& text);
// Polls until found() gives a window (or true), up to the wait; each poll 100 ms apart.
HWND WaitForWindow(const std::function<HWND()>& found, DWORD ms);
bool WaitFor(const std::function<bool()>& done, DWORD ms);
std::wstring ClassOf(HWND h);
std::wstring TextOf(HWND h);
// A visible top-level window of the program that matches.
HWND FindTopWindow(const std::function<bool(HWND)>& match);
// The first visible descendant of the class that accept takes (any, without accept).
HWND FindDescendant(HWND root, const wchar_t* windowClass, const std::function<bool(HWND)>& accept = nullptr);
// The view's tree once it holds nodes.
HWND FindFilledTree(HWND page);
// A user's click on a button, posted so a dialog it opens cannot hold us.
bool Click(HWND button);
// A top-level window of the program other than the main one that holds a control with this id.
HWND WaitForDialogWith(int id, DWORD ms);
// Says what failed, photographs the screen, and gives the exit code 1.
int Fail(const char* step);
// The drive (--drive) clicked in the tree below root once the tree shows it; 0, or Fail's code.
int SelectDrive(HWND root);
// The recovery progress dialog waited for to its end, photographed, closed with OK; 0, or Fail's code.
int FinishRecovery(const char* shot);
// Yes to the exit question when one comes, then the main window gone; 0, or Fail's code.
int EndWithExitQuestion(const char* shot);

// Memory in the program's process, for the messages that take a pointer.
class CRemoteBuffer
{
public:
    explicit CRemoteBuffer(HWND window, SIZE_T bytes) : m_Process(nullptr), m_Address(nullptr), m_Bytes(bytes)
    {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(window, &pid);
        m_Process = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (m_Process)
            m_Address = ::VirtualAllocEx(m_Process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~CRemoteBuffer()
    {
        if (m_Address)
            ::VirtualFreeEx(m_Process, m_Address, 0, MEM_RELEASE);
        if (m_Process)
            ::CloseHandle(m_Process);
    }
    bool Ok() const { return m_Address != nullptr; }
    char* At(SIZE_T offset) const { return (char*)m_Address + offset; }
    bool Write(SIZE_T offset, const void* data, SIZE_T bytes)
    {
        return offset + bytes <= m_Bytes && ::WriteProcessMemory(m_Process, At(offset), data, bytes, nullptr);
    }
    bool Read(SIZE_T offset, void* data, SIZE_T bytes)
    {
        return offset + bytes <= m_Bytes && ::ReadProcessMemory(m_Process, At(offset), data, bytes, nullptr);
    }

private:
    HANDLE m_Process;
    void* m_Address;
    SIZE_T m_Bytes;
};

std::wstring NodeText(HWND tree, HTREEITEM node);
HTREEITEM NextNode(HWND tree, HTREEITEM node, UINT how);
// Depth first from the roots: the first node whose text the test accepts.
HTREEITEM FindNode(HWND tree, const std::function<bool(const std::wstring&)>& accept);
// A click on the node's text, as the mouse gives it; true once the node is the selected one.
bool ClickNode(HWND tree, HTREEITEM node);
// The screen, cut to the window when given, into SHOTS/PREFIX<name>.png (nothing without --shots), once the
// window has painted. With a page of the sheet given, nothing is taken when the sheet has left that page.
bool Shot(HWND window, const char* name, HWND page = nullptr);

// The explorer frame's run (WizardDriver_Frame.cpp).
int RunFrame();
}
