// The about box: the page beside the program, the version resource read and split, the page's two calls.
#include "ui/dialogs/CAboutDlg.h"
#include "app/CApp.h"
#include "engine/base/CLanguages.h"
#include <vector>
#include <wchar.h>

namespace
{
// More than any version text holds: parts past these are not ours.
const size_t kMaxPartChars = 32;
const size_t kMaxParts = 8;
const UINT kAboutString = 291;

std::wstring Trim(const std::wstring& s)
{
    size_t first = s.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return std::wstring();
    size_t last = s.find_last_not_of(L" \t");
    return s.substr(first, last - first + 1);
}
}

void CAboutDlg::ParseFileVersion(const wchar_t* text, std::wstring& version, std::wstring& build)
{
    version.clear();
    build.clear();
    if (!text)
        return;
    // Only the start of a text that does not end where it should is read.
    std::wstring whole;
    for (size_t i = 0; i < kMaxParts * (kMaxPartChars + 4) && text[i]; ++i)
        whole.push_back(text[i]);
    // Resource compilers write the parts with ", " or "."; either splits them.
    std::vector<std::wstring> parts;
    size_t from = 0;
    while (parts.size() < kMaxParts)
    {
        size_t to = whole.find_first_of(L",.", from);
        parts.push_back(Trim(whole.substr(from, to == std::wstring::npos ? std::wstring::npos : to - from))
                            .substr(0, kMaxPartChars));
        if (to == std::wstring::npos)
            break;
        from = to + 1;
    }
    if (parts.empty() || parts[0].empty())
        return;
    version = parts[0];
    if (parts.size() >= 2)
    {
        version += L"." + parts[1];
        build = parts.back();
    }
}

std::wstring CAboutDlg::PageAddress(const wchar_t* programPath)
{
    return winlib::PageBesideProgram(programPath, L"media/about.html");
}

std::wstring CAboutDlg::ReadFileVersion()
{
    wchar_t program[1024] = L"";
    DWORD length = ::GetModuleFileNameW(nullptr, program, 1024);
    if (length == 0 || length >= 1024)
        return std::wstring();
    DWORD ignored = 0;
    DWORD size = ::GetFileVersionInfoSizeW(program, &ignored);
    if (size == 0 || size > 4096)
        size = 4096;
    std::vector<BYTE> block(size);
    if (!::GetFileVersionInfoW(program, 0, size, block.data()))
        return std::wstring();
    wchar_t* value = nullptr;
    UINT chars = 0;
    if (!::VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\FileVersion", (void**)&value, &chars) ||
        !value || chars == 0)
        return std::wstring();
    // The length counts the terminator when there is one; never read past what the block holds.
    const wchar_t* end = (const wchar_t*)(block.data() + block.size());
    size_t n = 0;
    while (n < chars && value + n < end && value[n])
        ++n;
    return std::wstring(value, n);
}

LRESULT CAboutDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    CenterWindow(::GetWindow(m_hWnd, GW_OWNER));

    wchar_t program[MAX_PATH] = L"";
    DWORD length = ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
    {
        std::wstring address = PageAddress(program);
        if (!address.empty())
            Navigate(address.c_str());
    }

    ParseFileVersion(ReadFileVersion().c_str(), VersionText, BuildText);
    CaptionText = std::wstring(GetLangString(kAboutString)) + L" " + CApp::ProductName();
    ::SetWindowTextW(m_hWnd, CaptionText.c_str());
    return TRUE;
}

LRESULT CAboutDlg::OnCancel(WORD, WORD, HWND, BOOL&)
{
    EndDialog(IDCANCEL);
    return 0;
}

void CAboutDlg::OnDocumentCompleteStep(const wchar_t*)
{
    SetElementText(L"Version", VersionText.c_str());
    SetElementText(L"Build", BuildText.c_str());
    SetElementText(L"ProgramName", CApp::ProductName());
}

HRESULT CAboutDlg::OnResizeWindow(DISPPARAMS* params, VARIANT*)
{
    int width = 0;
    // Arguments come last first: the first one is the last of the array.
    if (!params || params->cArgs == 0 || !params->rgvarg || !winlib::VariantToInt(params->rgvarg[params->cArgs - 1], width))
        width = 0;
    AutoSize(width);
    return S_OK;
}

HRESULT CAboutDlg::OnCenterWindow(DISPPARAMS*, VARIANT*)
{
    CenterWindow(::GetWindow(m_hWnd, GW_OWNER));
    return S_OK;
}
