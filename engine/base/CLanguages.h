// Interface languages: language files beside the program, text lookup and translation of windows and menus.
#pragma once
#include <windows.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The explorer frame's command bar as the language layer sees it: it shows a menu of its own and
// must take the menu again after its top-level texts change.
class ILanguageCommandBar
{
public:
    virtual HMENU GetCommandBarMenu() = 0;
    virtual void AttachCommandBarMenu(HMENU menu) = 0;

protected:
    ~ILanguageCommandBar() {}
};

class CLanguages
{
public:
    // Values are read into this many characters; longer values are cut.
    static constexpr int VALUE_CHARS = 4096;

    std::wstring Folder;       // "<program folder>\<folder name>\"
    std::wstring Language;     // "English", the language chosen at construction
    ILanguageCommandBar* CommandBar;
    int Index;                 // index of the language in force in Names
    std::wstring FileName;     // full path of the language file in force, empty while none is
    std::wstring Section;      // section in use while a window or menu is being translated
    std::vector<std::wstring> Names;
    std::map<std::wstring, HWND> Windows;
    std::map<std::wstring, HMENU> Menus;
    std::map<UINT, const wchar_t*> Strings;  // the cache behind GetLangString

    // folderName is the folder beside the executable; the integer is not used.
    CLanguages(const wchar_t* folderName, int unused);
    // The same over the folder beside the given executable path (tests build it over a folder of their own).
    CLanguages(const wchar_t* folderName, int unused, const wchar_t* executablePath);
    virtual ~CLanguages();

    void SetLanguage(int index);
    void SetLanguageByName(const wchar_t* name);
    int FillCombo(HWND combo);

    int RegisterWindow(const wchar_t* section, HWND window);
    int AddWindow(const wchar_t* section, HWND window);
    int RegisterMenu(const wchar_t* section, HMENU menu);
    // Forgets the section's menu when it is still this one (its owner is about to destroy it); 1 when it was.
    int UnregisterMenu(const wchar_t* section, HMENU menu);
    int RegisterMainMenu(ILanguageCommandBar* commandBar);

    void TranslateWindow(const wchar_t* section, HWND window);
    void TranslateMenu(const wchar_t* section, HMENU menu);

    // Key id of Section; absent: def, or the built-in text of id when def is null, or "".
    std::wstring GetSectionText(int id, const wchar_t* def);
    // Key id of "StringsTable"; absent: def, else the built-in text, else "". The result is cached
    // under id and stays valid for the life of this object. Without def the text is read from the file once
    // per language: later lookups of the id give the same text until the next SetLanguage.
    const wchar_t* GetString(UINT id, const wchar_t* def);
    // Reads one value of the file in force into out (VALUE_CHARS characters) and replaces the
    // escapes \n, \t and \r; returns its length. Without a file in force the default is copied.
    int ReadValue(const wchar_t* section, const wchar_t* key, wchar_t* out, const wchar_t* def);

    static bool IsDialogWindow(HWND window);
    // The executable path at the start of a command line (quoted or up to the first blank).
    static std::wstring ExecutablePathFromCommandLine(const wchar_t* commandLine);

private:
    CLanguages(const CLanguages&);
    CLanguages& operator=(const CLanguages&);

    void Build(const wchar_t* folderName, const wchar_t* executablePath);
    std::wstring CurrentFileName();
    const wchar_t* CacheText(UINT id, const std::wstring& text);
    void TranslateSubMenu(HMENU menu, int& runningNumber, int depth);
    static BOOL CALLBACK TranslateChild(HWND child, LPARAM param);

    // Guards Strings, Windows, Menus, Names, Index and FileName: lookups arrive from every thread.
    std::mutex m_Lock;
    // Earlier copies of texts that changed, by id; handed-out pointers must stay valid.
    std::multimap<UINT, wchar_t*> m_Retired;
    // The texts of the language in force looked up without a default of the caller's (an interface text is
    // asked for on every idle pass and timer tick; each reading of the file costs far more than the lookup),
    // and the number of language switches, so that a text read across a switch is not kept.
    std::map<UINT, const wchar_t*> m_InForce;
    unsigned m_Switches = 0;
};

// Text of a string id in the interface language in force; valid for the life of the program.
const wchar_t* GetLangString(UINT id);

// The built-in (English) text of a string id, never translated; "" when there is none. Valid for
// the life of the program.
const wchar_t* GetBuiltInString(UINT id);

// Whether a text may stand in for reference as a printf format: both hold the same conversions,
// in the same order, and neither writes through %n.
bool FormatConversionsMatch(const wchar_t* text, const wchar_t* reference);

// The text of a string id when its printf conversions are those of the built-in text, else the
// built-in text: a language file can never make a line read arguments that are not there.
const wchar_t* SafeLangFormat(UINT textId, const wchar_t* builtIn);
// That text (0: the built-in text itself) with printf arguments put in, as a string.
std::wstring FormatLangText(UINT textId, const wchar_t* builtIn, ...);
