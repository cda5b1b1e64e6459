// Interface languages: language files beside the program, text lookup and translation of windows and menus.
#include "engine/base/CLanguages.h"
#include "engine/base/EngineHost.h"
#include "engine/base/Messages.h"
#include <memory>
#include <stdarg.h>
#include <stdio.h>
#include <wchar.h>

namespace
{
const wchar_t kStringsSection[] = L"StringsTable";
const wchar_t kEnglish[] = L"English";
// What GetPrivateProfileStringW hands back for a missing key. The real default is copied by us:
// the system would strip its trailing blanks ("All Files ( *.* ) " keeps its blank).
const wchar_t kMissing[] = L"\x01";
const int kMenuTextChars = 1024;
// Menus come from our own resources; the bounds only keep a broken menu from running away.
const int kMaxMenuItems = 512;
const int kMaxMenuDepth = 8;

std::wstring LoadBuiltIn(UINT id)
{
    const wchar_t* text = nullptr;
    // With a zero buffer size LoadStringW hands out a pointer into the resource itself; the
    // text there is not terminated, its length is the result.
    int length = ::LoadStringW(::GetModuleHandleW(nullptr), id, (LPWSTR)&text, 0);
    if (length <= 0 || !text)
        return std::wstring();
    return std::wstring(text, (size_t)length);
}

void ReplaceEscape(wchar_t* text, wchar_t letter, wchar_t replacement)
{
    wchar_t* out = text;
    for (const wchar_t* in = text; *in;)
    {
        if (in[0] == L'\\' && in[1] == letter)
        {
            *out++ = replacement;
            in += 2;
        }
        else
            *out++ = *in++;
    }
    *out = 0;
}

bool IsAbsolutePath(const std::wstring& path)
{
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\')
        return true;
    return path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
}

std::wstring ModuleFileName()
{
    std::unique_ptr<wchar_t[]> buffer(new wchar_t[32768]);
    DWORD length = ::GetModuleFileNameW(nullptr, buffer.get(), 32768);
    if (length == 0 || length >= 32768)
        return std::wstring();
    return std::wstring(buffer.get(), length);
}

bool EndsWithLng(const wchar_t* name)
{
    size_t length = wcslen(name);
    return length > 4 && _wcsicmp(name + length - 4, L".lng") == 0;
}

// The argument list a format consumes: size prefix and conversion of every conversion, and each
// '*' width or precision. False for %n, for positional arguments and for anything msvcrt would not
// read as a conversion.
bool FormatSignature(const wchar_t* s, std::wstring& signature)
{
    signature.clear();
    if (!s)
        return true;
    for (size_t i = 0; s[i];)
    {
        if (s[i] != L'%')
        {
            ++i;
            continue;
        }
        ++i;
        if (s[i] == L'%')
        {
            ++i;
            continue;
        }
        while (s[i] && wcschr(L"-+ #0", s[i]))
            ++i;
        if (s[i] == L'*')
        {
            signature += L'*';
            ++i;
        }
        else
        {
            while (s[i] >= L'0' && s[i] <= L'9')
                ++i;
            if (s[i] == L'$')
                return false;
        }
        if (s[i] == L'.')
        {
            ++i;
            if (s[i] == L'*')
            {
                signature += L'*';
                ++i;
            }
            else
                while (s[i] >= L'0' && s[i] <= L'9')
                    ++i;
        }
        std::wstring prefix;
        if (s[i] == L'I' && s[i + 1] == L'6' && s[i + 2] == L'4')
        {
            prefix = L"I64";
            i += 3;
        }
        else if (s[i] == L'I' && s[i + 1] == L'3' && s[i + 2] == L'2')
        {
            prefix = L"I32";
            i += 3;
        }
        else if (s[i] == L'l' && s[i + 1] == L'l')
        {
            prefix = L"I64";
            i += 2;
        }
        else if (s[i] && wcschr(L"hlwLI", s[i]))
        {
            prefix = s[i];
            ++i;
        }
        wchar_t conversion = s[i];
        if (!conversion || !wcschr(L"diouxXcCsSeEfgGaAp", conversion))
            return false;
        ++i;
        signature += prefix;
        signature += conversion;
        signature += L';';
    }
    return true;
}

// Puts the handle under the section: 1 when the section is new, 0 when an earlier handle was replaced.
template <class Handle>
int PutEntry(std::map<std::wstring, Handle>& entries, const wchar_t* section, Handle handle)
{
    std::pair<typename std::map<std::wstring, Handle>::iterator, bool> r =
        entries.insert(std::make_pair(std::wstring(section), handle));
    if (!r.second)
        r.first->second = handle;
    return r.second ? 1 : 0;
}

struct CBuiltInTable
{
    std::mutex Lock;
    std::map<UINT, std::wstring> Texts;
};
}

bool FormatConversionsMatch(const wchar_t* text, const wchar_t* reference)
{
    std::wstring a, b;
    return FormatSignature(text, a) && FormatSignature(reference, b) && a == b;
}

const wchar_t* GetBuiltInString(UINT id)
{
    // Never destroyed: texts handed out must outlive every caller, worker threads included.
    static CBuiltInTable* table = new CBuiltInTable();
    std::lock_guard<std::mutex> guard(table->Lock);
    std::map<UINT, std::wstring>::iterator it = table->Texts.find(id);
    if (it == table->Texts.end())
        it = table->Texts.insert(std::make_pair(id, LoadBuiltIn(id))).first;
    return it->second.c_str();
}

const wchar_t* GetLangString(UINT id)
{
    // Callers on every thread use the text at once; a lookup that cannot allocate gives "".
    try
    {
        CLanguages* languages = HostLanguages();
        if (!languages)
            return GetBuiltInString(id);
        return languages->GetString(id, nullptr);
    }
    catch (...)
    {
        return L"";
    }
}

CLanguages::CLanguages(const wchar_t* folderName, int)
    : CommandBar(nullptr), Index(0)
{
    std::wstring path = ExecutablePathFromCommandLine(::GetCommandLineW());
    // A program started by its bare name ("MediaVantrell.exe") or by a relative path would put
    // the folder at the drive root or make the INI reader search the Windows folder.
    if (!IsAbsolutePath(path) || path.find(L'\\') == std::wstring::npos)
        path = ModuleFileName();
    Build(folderName, path.c_str());
}

CLanguages::CLanguages(const wchar_t* folderName, int, const wchar_t* executablePath)
    : CommandBar(nullptr), Index(0)
{
    Build(folderName, executablePath);
}

CLanguages::~CLanguages()
{
    for (std::map<UINT, const wchar_t*>::iterator it = Strings.begin(); it != Strings.end(); ++it)
        delete[] it->second;
    for (std::multimap<UINT, wchar_t*>::iterator it = m_Retired.begin(); it != m_Retired.end(); ++it)
        delete[] it->second;
}

std::wstring CLanguages::ExecutablePathFromCommandLine(const wchar_t* commandLine)
{
    if (!commandLine)
        return std::wstring();
    if (commandLine[0] == L'"')
    {
        const wchar_t* start = commandLine + 1;
        const wchar_t* end = wcschr(start, L'"');
        return end ? std::wstring(start, end) : std::wstring(start);
    }
    const wchar_t* blank = wcschr(commandLine, L' ');
    return blank ? std::wstring(commandLine, blank) : std::wstring(commandLine);
}

void CLanguages::Build(const wchar_t* folderName, const wchar_t* executablePath)
{
    std::wstring path = executablePath ? executablePath : L"";
    size_t cut = path.rfind(L'\\');
    path.erase(cut == std::wstring::npos ? 0 : cut);
    Folder = path + L"\\" + (folderName ? folderName : L"") + L"\\";

    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((Folder + L"*.lng").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE)
    {
        do
        {
            // "*.lng" also matches longer extensions through their short names.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && EndsWithLng(found.cFileName))
                Names.push_back(std::wstring(found.cFileName, wcslen(found.cFileName) - 4));
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    Index = 0;
    Language = kEnglish;
    SetLanguageByName(kEnglish);
}

void CLanguages::SetLanguage(int index)
{
    std::vector<std::pair<std::wstring, HWND> > windows;
    std::vector<std::pair<std::wstring, HMENU> > menus;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        if (Names.empty())
            return;
        if (index != -1)
            Index = index;
        // A stored index may outlive the file it named: fall back to English, else the first file.
        if (Index < 0 || Index >= (int)Names.size())
        {
            Index = 0;
            for (size_t i = 0; i < Names.size(); ++i)
                if (Names[i] == kEnglish)
                    Index = (int)i;
        }
        FileName = Folder + Names[Index] + L".lng";
        // Every text is read again from the file now in force.
        m_InForce.clear();
        ++m_Switches;
        windows.assign(Windows.begin(), Windows.end());
        menus.assign(Menus.begin(), Menus.end());
    }
    // Translation sends messages to the windows, so it runs outside the lock.
    std::vector<std::pair<std::wstring, HWND> > closed;
    for (size_t i = 0; i < windows.size(); ++i)
    {
        if (::IsWindow(windows[i].second))
            TranslateWindow(windows[i].first.c_str(), windows[i].second);
        else
            closed.push_back(windows[i]);
    }
    if (!closed.empty())
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        for (size_t i = 0; i < closed.size(); ++i)
        {
            std::map<std::wstring, HWND>::iterator it = Windows.find(closed[i].first);
            // A window registered again under the section meanwhile stays.
            if (it != Windows.end() && it->second == closed[i].second)
                Windows.erase(it);
        }
    }
    for (size_t i = 0; i < menus.size(); ++i)
        TranslateMenu(menus[i].first.c_str(), menus[i].second);
}

void CLanguages::SetLanguageByName(const wchar_t* name)
{
    int found = -1;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        for (size_t i = 0; name && i < Names.size(); ++i)
            if (Names[i] == name)
            {
                found = (int)i;
                break;
            }
    }
    if (found >= 0)
        SetLanguage(found);
}

int CLanguages::FillCombo(HWND combo)
{
    std::vector<std::wstring> names;
    int index;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        names = Names;
        index = Index;
    }
    if (names.empty())
    {
        ::EnableWindow(combo, FALSE);
        return -1;
    }
    for (size_t i = 0; i < names.size(); ++i)
        ::SendMessageW(combo, CB_ADDSTRING, 0, (LPARAM)names[i].c_str());
    ::SendMessageW(combo, CB_SETCURSEL, (WPARAM)index, 0);
    return index;
}

int CLanguages::RegisterWindow(const wchar_t* section, HWND window)
{
    return AddWindow(section, window);
}

int CLanguages::AddWindow(const wchar_t* section, HWND window)
{
    if (!section)
        return 0;
    int added;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        added = PutEntry(Windows, section, window);
    }
    TranslateWindow(section, window);
    return added;
}

int CLanguages::RegisterMenu(const wchar_t* section, HMENU menu)
{
    if (!section)
        return 0;
    int added;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        added = PutEntry(Menus, section, menu);
    }
    TranslateMenu(section, menu);
    return added;
}

int CLanguages::UnregisterMenu(const wchar_t* section, HMENU menu)
{
    if (!section)
        return 0;
    std::lock_guard<std::mutex> guard(m_Lock);
    std::map<std::wstring, HMENU>::iterator it = Menus.find(section);
    // A menu registered under the section since then stays.
    if (it == Menus.end() || it->second != menu)
        return 0;
    Menus.erase(it);
    return 1;
}

int CLanguages::RegisterMainMenu(ILanguageCommandBar* commandBar)
{
    CommandBar = commandBar;
    RegisterMenu(L"MainMenu", commandBar ? commandBar->GetCommandBarMenu() : nullptr);
    return 1;
}

bool CLanguages::IsDialogWindow(HWND window)
{
    wchar_t name[256];
    if (!::RealGetWindowClassW(window, name, 256))
        return false;
    name[255] = 0;
    return _wcsicmp(name, L"CDialog") == 0 || _wcsicmp(name, L"CFormView") == 0 || _wcsicmp(name, L"#32770") == 0;
}

BOOL CALLBACK CLanguages::TranslateChild(HWND child, LPARAM param)
{
    CLanguages* self = (CLanguages*)param;
    LONG_PTR id = ::GetWindowLongPtrW(child, GWLP_ID);
    if (id == 0 || id == -1 || id == 0xFFFF || (UINT_PTR)id == 0xFFFFFFFF)
        return TRUE;
    // A command's built-in entry is "hint\ntooltip"; a button with that id shows the hint only.
    std::wstring builtIn = LoadBuiltIn((UINT)id);
    size_t lineFeed = builtIn.find(L'\n');
    if (lineFeed != std::wstring::npos)
        builtIn.erase(lineFeed);
    std::wstring text = self->GetSectionText((int)id, builtIn.c_str());
    if (!text.empty())
        ::SetWindowTextW(child, text.c_str());
    return TRUE;
}

void CLanguages::TranslateWindow(const wchar_t* section, HWND window)
{
    if (!section || !::IsWindow(window))
        return;
    bool menuTranslated = false;
    HMENU menu = ::GetMenu(window);
    if (menu && ::IsMenu(menu))
    {
        TranslateMenu((std::wstring(section) + L".menu").c_str(), menu);
        menuTranslated = true;
    }
    Section = section;
    std::wstring caption = GetSectionText(0, nullptr);
    if (!caption.empty())
        ::SetWindowTextW(window, caption.c_str());
    if (IsDialogWindow(window))
        ::EnumChildWindows(window, TranslateChild, (LPARAM)this);
    ::PostMessageW(window, WM_TEXTS_TRANSLATED, 0, 0);
    if (menuTranslated)
        ::DrawMenuBar(window);
}

namespace
{
// Reads an item's type, id, sub-menu and text; false when the item cannot be read.
bool ReadMenuItem(HMENU menu, int position, MENUITEMINFOW& info, wchar_t* text)
{
    ZeroMemory(&info, sizeof(info));
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = kMenuTextChars - 1;
    text[0] = 0;
    if (!::GetMenuItemInfoW(menu, (UINT)position, TRUE, &info))
        return false;
    text[kMenuTextChars - 1] = 0;
    return true;
}

bool WriteMenuText(HMENU menu, int position, const std::wstring& text, const wchar_t* current)
{
    // An empty value keeps the item as it is, as an empty caption keeps a window's title.
    if (text.empty() || text == current)
        return false;
    MENUITEMINFOW info;
    ZeroMemory(&info, sizeof(info));
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    info.dwTypeData = (LPWSTR)text.c_str();
    return ::SetMenuItemInfoW(menu, (UINT)position, TRUE, &info) != FALSE;
}
}

void CLanguages::TranslateMenu(const wchar_t* section, HMENU menu)
{
    if (!section || !menu || !::IsMenu(menu))
        return;
    std::wstring saved = Section;
    Section = section;
    int count = ::GetMenuItemCount(menu);
    if (count > kMaxMenuItems)
        count = kMaxMenuItems;
    // Titles of deeper pop-ups are keyed by a running number after the top-level positions.
    int runningNumber = count > 0 ? count : 0;
    wchar_t current[kMenuTextChars];
    for (int p = 0; p < count; ++p)
    {
        MENUITEMINFOW info;
        if (!ReadMenuItem(menu, p, info, current) || (info.fType & MFT_SEPARATOR))
            continue;
        HMENU sub = info.hSubMenu;
        std::wstring text = GetSectionText(p, current);
        if (WriteMenuText(menu, p, text, current) && CommandBar && CommandBar->GetCommandBarMenu() == menu)
            CommandBar->AttachCommandBarMenu(menu);
        if (sub)
            TranslateSubMenu(sub, runningNumber, 1);
    }
    Section = saved;
}

void CLanguages::TranslateSubMenu(HMENU menu, int& runningNumber, int depth)
{
    if (depth > kMaxMenuDepth)
        return;
    int count = ::GetMenuItemCount(menu);
    if (count > kMaxMenuItems)
        count = kMaxMenuItems;
    wchar_t current[kMenuTextChars];
    for (int p = 0; p < count; ++p)
    {
        MENUITEMINFOW info;
        if (!ReadMenuItem(menu, p, info, current) || (info.fType & MFT_SEPARATOR))
            continue;
        if (info.hSubMenu)
        {
            HMENU sub = info.hSubMenu;
            WriteMenuText(menu, p, GetSectionText(runningNumber++, current), current);
            TranslateSubMenu(sub, runningNumber, depth + 1);
        }
        else if (info.wID != 0)
            WriteMenuText(menu, p, GetSectionText((int)info.wID, current), current);
    }
}

std::wstring CLanguages::GetSectionText(int id, const wchar_t* def)
{
    std::wstring builtIn;
    if (!def)
    {
        builtIn = LoadBuiltIn((UINT)id);
        def = builtIn.c_str();
    }
    wchar_t key[16];
    _snwprintf(key, 16, L"%d", id);
    key[15] = 0;
    std::unique_ptr<wchar_t[]> value(new wchar_t[VALUE_CHARS]);
    std::wstring section = Section;
    ReadValue(section.c_str(), key, value.get(), def);
    return value.get();
}

const wchar_t* CLanguages::GetString(UINT id, const wchar_t* def)
{
    unsigned switches;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        if (!def)
        {
            std::map<UINT, const wchar_t*>::const_iterator known = m_InForce.find(id);
            if (known != m_InForce.end())
                return known->second;
        }
        switches = m_Switches;
    }
    std::wstring builtIn;
    const wchar_t* fallback = def;
    if (!fallback)
    {
        builtIn = LoadBuiltIn(id);
        fallback = builtIn.c_str();
    }
    wchar_t key[16];
    _snwprintf(key, 16, L"%u", id);
    key[15] = 0;
    std::unique_ptr<wchar_t[]> value(new wchar_t[VALUE_CHARS]);
    ReadValue(kStringsSection, key, value.get(), fallback);
    // The file is outside input and callers use many texts as printf formats: a text that does
    // not consume the same arguments as the built-in one could read or write past them.
    const wchar_t* text = value.get();
    if (!*text || !FormatConversionsMatch(text, fallback))
        text = fallback;
    const wchar_t* cached = CacheText(id, text);
    if (!def)
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        if (switches == m_Switches)
            m_InForce[id] = cached;
    }
    return cached;
}

int CLanguages::ReadValue(const wchar_t* section, const wchar_t* key, wchar_t* out, const wchar_t* def)
{
    if (!def)
        def = L"";
    std::wstring file = CurrentFileName();
    out[0] = 0;
    bool missing = true;
    if (!file.empty() && section && key)
    {
        ::GetPrivateProfileStringW(section, key, kMissing, out, VALUE_CHARS, file.c_str());
        out[VALUE_CHARS - 1] = 0;
        missing = wcscmp(out, kMissing) == 0;
    }
    if (missing)
    {
        wcsncpy(out, def, VALUE_CHARS - 1);
        out[VALUE_CHARS - 1] = 0;
    }
    ReplaceEscape(out, L'n', L'\n');
    ReplaceEscape(out, L't', L'\t');
    ReplaceEscape(out, L'r', L'\r');
    return (int)wcslen(out);
}

std::wstring CLanguages::CurrentFileName()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return FileName;
}

const wchar_t* CLanguages::CacheText(UINT id, const std::wstring& text)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    std::map<UINT, const wchar_t*>::iterator it = Strings.find(id);
    if (it != Strings.end() && text == it->second)
        return it->second;
    // A text seen before under this id (languages switched back and forth, or a caller with a
    // default of its own) is handed out again, so the copies stay as few as the distinct texts.
    const wchar_t* copy = nullptr;
    typedef std::multimap<UINT, wchar_t*>::iterator Retired;
    std::pair<Retired, Retired> earlier = m_Retired.equal_range(id);
    for (Retired r = earlier.first; r != earlier.second; ++r)
        if (text == r->second)
        {
            copy = r->second;
            // The erased iterator must not be stepped on: leave the loop at once.
            m_Retired.erase(r);
            break;
        }
    if (!copy)
    {
        wchar_t* made = new wchar_t[text.size() + 1];
        wmemcpy(made, text.c_str(), text.size() + 1);
        copy = made;
    }
    if (it != Strings.end())
    {
        m_Retired.insert(std::make_pair(id, (wchar_t*)it->second));
        it->second = copy;
    }
    else
        Strings.insert(std::make_pair(id, copy));
    return copy;
}

const wchar_t* SafeLangFormat(UINT textId, const wchar_t* builtIn)
{
    const wchar_t* text = GetLangString(textId);
    // A language file could give a text whose conversions read arguments that are not there.
    if (text && *text && FormatConversionsMatch(text, builtIn))
        return text;
    return builtIn;
}

std::wstring FormatLangText(UINT textId, const wchar_t* builtIn, ...)
{
    wchar_t line[2048];
    va_list args;
    va_start(args, builtIn);
    _vsnwprintf(line, 2047, textId ? SafeLangFormat(textId, builtIn) : builtIn, args);
    va_end(args);
    line[2047] = 0;
    return line;
}
