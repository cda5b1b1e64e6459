// Tests of window and menu translation: registered dialogs, language switches, closed windows, menus.
#include <gtest/gtest.h>

#include <windows.h>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "engine/base/CLanguages.h"
#include "engine/base/Messages.h"
#include "base/CLanguagesTestFolder.h"

namespace
{

// An in-memory dialog template: a caption and a few controls.
class CDialogTemplate
{
public:
    // Writes the template header in its fixed order: style, extended style, control count,
    // position and size, menu, class, title. The style has no DS_SETFONT, so no font data may
    // follow the caption and the control items come next.
    explicit CDialogTemplate(const wchar_t* caption)
    {
        Dword(WS_POPUP | WS_CAPTION | WS_SYSMENU);
        Dword(0);
        // Kept as an index because later push_back calls can move the buffer. Two DWORDs come
        // before it, so it is 4, and Add writes the growing count there.
        m_CountAt = m_Words.size();
        Word(0);
        Word(0), Word(0), Word(200), Word(100);
        Word(0);  // no menu
        Word(0);  // default class
        Text(caption);
    }

    // atom: 0x80 button, 0x81 edit, 0x82 static.
    void Add(WORD atom, int id, const wchar_t* text)
    {
        // An odd number of words would leave the next item two bytes off its boundary, and the
        // controls would be misread. With the caption "d" the header takes 11 + 2 = 13 words, so
        // one zero word is added.
        if (m_Words.size() % 2)
            Word(0);  // items start on a DWORD boundary
        Dword(WS_CHILD | WS_VISIBLE);
        Dword(0);
        // The row follows from the controls added so far: y is 5, 17, 29 and so on, which keeps
        // controls of height 10 from overlapping.
        Word(5), Word((WORD)(5 + 12 * m_Count)), Word(80), Word(10);
        // The id is cut to 16 bits, so -1 is stored as 0xFFFF and has to be looked up as 65535
        // later.
        Word((WORD)id);
        // 0xFFFF says that a class atom follows instead of a class name.
        Word(0xFFFF), Word(atom);
        Text(text);
        Word(0);  // no creation data
        m_Words[m_CountAt] = (WORD)++m_Count;
    }

    // Makes a modeless dialog without an owner. It stays hidden because the style lacks
    // WS_VISIBLE, and the caller must destroy it. The template is needed only during the call, so
    // this object may be a local.
    HWND Create()
    {
        return ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), (LPCDLGTEMPLATEW)m_Words.data(), nullptr,
                                            DialogProc, 0);
    }

private:
    static INT_PTR CALLBACK DialogProc(HWND, UINT message, WPARAM, LPARAM)
    {
        // TRUE for WM_INITDIALOG accepts the default focus; FALSE for other messages leaves them
        // to the default dialog handling.
        return message == WM_INITDIALOG;
    }
    void Word(WORD w) { m_Words.push_back(w); }
    void Dword(DWORD d)
    {
        // Low word first, which is how a DWORD lies in memory on Windows.
        Word(LOWORD(d));
        Word(HIWORD(d));
    }
    void Text(const wchar_t* s)
    {
        for (; *s; ++s)
            Word(*s);
        // Written for an empty string too: a single zero word is how the template stores an empty
        // text.
        Word(0);
    }

    std::vector<WORD> m_Words;
    size_t m_CountAt = 0;
    int m_Count = 0;
};

const WORD kButton = 0x80, kEdit = 0x81, kStatic = 0x82;

std::wstring TextOf(HWND window)
{
    // Zeroed first, so a null window, such as a control that was not found, reads as an empty
    // string. Longer texts are cut at 511 characters.
    wchar_t text[512] = {0};
    ::GetWindowTextW(window, text, 512);
    return text;
}

std::wstring ControlText(HWND dialog, int id)
{
    // GetDlgItem looks at direct children only, so a nested control is reached by passing its
    // parent control as the dialog.
    return TextOf(::GetDlgItem(dialog, id));
}

// Builds one control per translation case: 1001 has keys in the language files, 1002 has neither
// key nor built-in text, and -1 is the shared id of static texts. Control 1003 sits inside 1001,
// so a translator that walks direct children alone would miss it. Returns null if the dialog could
// not be created.
HWND MakeTestDialog(const wchar_t* caption)
{
    CDialogTemplate t(caption);
    t.Add(kStatic, 1001, L"Template one");
    t.Add(kButton, 1002, L"Template two");
    t.Add(kStatic, -1, L"Static");
    t.Add(kEdit, 165, L"");       // an id that also numbers a built-in string ("Size")
    t.Add(kButton, ID_HELP, L"Hlp");  // a command id whose built-in entry is "hint\ntooltip"
    HWND dialog = t.Create();
    if (dialog)
        ::CreateWindowExW(0, L"STATIC", L"Nested", WS_CHILD | WS_VISIBLE, 0, 0, 50, 10, ::GetDlgItem(dialog, 1001),
                          (HMENU)1003, ::GetModuleHandleW(nullptr), nullptr);
    return dialog;
}

bool TakeTranslatedNotice(HWND window)
{
    MSG msg;
    // Both filter bounds are the same message, so nothing else leaves the queue. PM_REMOVE takes
    // the notice out, which means a second call succeeds only if another one was posted.
    return ::PeekMessageW(&msg, window, WM_TEXTS_TRANSLATED, WM_TEXTS_TRANSLATED, PM_REMOVE) != FALSE;
}

// Finds a language by name, so the tests do not depend on the order in which the files were
// listed. Returns -1 if the name is missing.
int IndexOf(const CLanguages& languages, const wchar_t* name)
{
    for (size_t i = 0; i < languages.Names.size(); ++i)
        if (languages.Names[i] == name)
            return (int)i;
    return -1;
}

// Written as code points, so the comparison does not depend on the encoding of this source file.
const wchar_t kRussianCaption[] = L"\x0414\x0438\x0430\x043B\x043E\x0433";  // "Диалог"
const wchar_t kRussianOne[] = L"\x041E\x0434\x0438\x043D";                  // "Один"

// The folder is a member, so each test gets fresh files, and they outlive the CLanguages object in
// the test body.
class CLanguagesWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 1001 appears in two sections with different texts, so a lookup that ignored the section
        // would show up. Only the Russian file has key 1003 and the [Blank] section.
        m_Folder.Write(L"English.lng", L"[TestDlg]\n0=English caption\n1001=One\n[Other]\n1001=Other one\n");
        m_Folder.Write(L"Russian.lng", std::wstring(L"[TestDlg]\n0=") + kRussianCaption + L"\n1001=" + kRussianOne +
                                           L"\n1003=Inner\n[Other]\n1001=Other two\n[Blank]\n0=\n");
    }

    CLanguageFolder m_Folder;
};

TEST_F(CLanguagesWindows, RegisteredDialogIsTranslatedAndTranslatedAgainOnSwitch)
{
    // No language is chosen before the first checks: they expect English to be active straight
    // after construction.
    CLanguages languages(L"Languages", 2048, m_Folder.ExePath().c_str());
    HWND dialog = MakeTestDialog(L"Template caption");
    ASSERT_TRUE(dialog != nullptr);
    EXPECT_EQ(1, languages.RegisterWindow(L"TestDlg", dialog));
    EXPECT_EQ(L"English caption", TextOf(dialog));
    EXPECT_EQ(L"One", ControlText(dialog, 1001));
    EXPECT_EQ(L"Template two", ControlText(dialog, 1002)) << "no key and no built-in text";
    EXPECT_EQ(L"Size", ControlText(dialog, 165)) << "the built-in text of the control's id";
    EXPECT_EQ(L"Help", ControlText(dialog, ID_HELP)) << "the hint part of a command's entry";
    EXPECT_EQ(L"Nested", ControlText(::GetDlgItem(dialog, 1001), 1003));
    // Taking the notice here matters for the check after the switch, which could otherwise pass on
    // this older one.
    EXPECT_TRUE(TakeTranslatedNotice(dialog));

    languages.SetLanguage(IndexOf(languages, L"Russian"));
    EXPECT_EQ(kRussianCaption, TextOf(dialog));
    EXPECT_EQ(kRussianOne, ControlText(dialog, 1001));
    EXPECT_EQ(L"Inner", ControlText(::GetDlgItem(dialog, 1001), 1003)) << "children of children too";
    // Looked up as 65535, the 16-bit form in which the template stored -1. The text must survive
    // because this id names no particular control.
    EXPECT_EQ(L"Static", ControlText(dialog, -1 & 0xFFFF));
    EXPECT_TRUE(TakeTranslatedNotice(dialog));

    // Going back shows that the second pass works from the section's keys and not from the texts
    // now on screen. Control 1003 is left out, as the English file has no key for it.
    languages.SetLanguage(IndexOf(languages, L"English"));
    EXPECT_EQ(L"English caption", TextOf(dialog));
    EXPECT_EQ(L"One", ControlText(dialog, 1001));
    ::DestroyWindow(dialog);
}

TEST_F(CLanguagesWindows, ClosedDialogIsDroppedAndTheNextOneStillTranslated)
{
    CLanguages languages(L"Languages", 2048, m_Folder.ExePath().c_str());
    HWND closed = MakeTestDialog(L"closed");
    HWND open = MakeTestDialog(L"open");
    HWND last = MakeTestDialog(L"last");
    // Sections sort in this order, so the open windows come right after the closed one.
    languages.RegisterWindow(L"A.Closed", closed);
    languages.RegisterWindow(L"B.Open", open);
    languages.RegisterWindow(L"C.Last", last);
    ::DestroyWindow(closed);
    // Rewritten after the CLanguages object was built, so the test also relies on the switch
    // reading the file anew.
    m_Folder.Write(L"Russian.lng", L"[A.Closed]\n0=x\n[B.Open]\n0=Open translated\n[C.Last]\n0=Last translated\n");
    languages.SetLanguage(IndexOf(languages, L"Russian"));
    // The window was destroyed without being unregistered, so the switch itself has to drop the
    // entry. count() is used because operator[] would add the key it looks for.
    EXPECT_EQ(0u, languages.Windows.count(L"A.Closed"));
    EXPECT_EQ(2u, languages.Windows.size());
    EXPECT_EQ(L"Open translated", TextOf(open));
    EXPECT_EQ(L"Last translated", TextOf(last));
    ::DestroyWindow(open);
    ::DestroyWindow(last);
}

TEST_F(CLanguagesWindows, SecondWindowOfASectionReplacesTheFirst)
{
    CLanguages languages(L"Languages", 2048, m_Folder.ExePath().c_str());
    HWND first = MakeTestDialog(L"first");
    HWND second = MakeTestDialog(L"second");
    EXPECT_EQ(1, languages.AddWindow(L"FindBar", first));
    // 0 tells that the section already had a window; the new handle is still stored.
    EXPECT_EQ(0, languages.AddWindow(L"FindBar", second));
    // Checked first because operator[] below would insert a missing section.
    ASSERT_EQ(1u, languages.Windows.size());
    EXPECT_EQ(second, languages.Windows[L"FindBar"]);
    ::DestroyWindow(first);
    ::DestroyWindow(second);
}

TEST_F(CLanguagesWindows, EmptyCaptionKeyKeepsTheTemplateCaption)
{
    CLanguages languages(L"Languages", 2048, m_Folder.ExePath().c_str());
    // The switch comes before the registration because [Blank] exists only in the Russian file.
    // Its line "0=" is a key with an empty value, which must not wipe the caption.
    languages.SetLanguage(IndexOf(languages, L"Russian"));
    HWND dialog = MakeTestDialog(L"Template caption");
    languages.RegisterWindow(L"Blank", dialog);
    EXPECT_EQ(L"Template caption", TextOf(dialog));
    ::DestroyWindow(dialog);
}

TEST_F(CLanguagesWindows, WithoutLanguageFileControlsGetBuiltInTextsOnly)
{
    // A second folder that gets no files: Write is what creates "Languages", so here even that
    // folder is absent.
    CLanguageFolder empty;
    CLanguages languages(L"Languages", 2048, empty.ExePath().c_str());
    HWND dialog = MakeTestDialog(L"Template caption");
    languages.RegisterWindow(L"TestDlg", dialog);
    EXPECT_EQ(L"Template caption", TextOf(dialog));
    EXPECT_EQ(L"Template one", ControlText(dialog, 1001));
    EXPECT_EQ(L"Size", ControlText(dialog, 165));
    ::DestroyWindow(dialog);
}

// The flags decide whether item is a position or a command id. A search by command also goes
// through the pop-ups below menu, so the top-level handle is enough. A missing item reads as an
// empty string.
std::wstring MenuText(HMENU menu, UINT item, UINT flags)
{
    wchar_t text[256] = {0};
    ::GetMenuStringW(menu, item, text, 256, flags);
    return text;
}

class CCountingCommandBar : public ILanguageCommandBar
{
public:
    explicit CCountingCommandBar(HMENU menu) : Menu(menu) {}
    HMENU GetCommandBarMenu() override { return Menu; }
    void AttachCommandBarMenu(HMENU menu) override
    {
        // Counts a call only if it hands back the same menu, so attaching another handle would
        // leave the count at 0.
        if (menu == Menu)
            ++Attached;
    }
    HMENU Menu;
    int Attached = 0;
};

TEST(CLanguagesMenus, MainMenuIsTranslatedByTheShippedFiles)
{
    // Copied byte for byte into the throw-away folder, so encoding and line ends are those of the
    // real files. The checks for empty content tell an unreadable source file from a wrong
    // translation.
    std::string russian = ReadWholeFile(SourcePath(L"Languages/Russian.lng"));
    std::string english = ReadWholeFile(SourcePath(L"Languages/English.lng"));
    ASSERT_FALSE(russian.empty());
    ASSERT_FALSE(english.empty());
    CLanguageFolder folder;
    folder.WriteBytes(L"English.lng", english);
    folder.WriteBytes(L"Russian.lng", russian);
    CLanguages languages(L"Languages", 2048, folder.ExePath().c_str());
    languages.SetLanguage(IndexOf(languages, L"Russian"));

    HMENU menu = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINMENU));
    ASSERT_TRUE(menu != nullptr);
    // Taken before registration, since the translation changes items in place and must not add or
    // lose one.
    int countBefore = ::GetMenuItemCount(::GetSubMenu(menu, 0));
    CCountingCommandBar bar(menu);
    EXPECT_EQ(1, languages.RegisterMainMenu(&bar));
    EXPECT_GT(bar.Attached, 0) << "the command bar takes the menu again after top-level changes";
    EXPECT_EQ(L"&\x0414\x0438\x0441\x043A", MenuText(menu, 0, MF_BYPOSITION));  // "&Диск"
    EXPECT_EQ(L"\x041D\x0430\x0447\x0430\x0442\x044C \x0430\x043D\x0430\x043B\x0438\x0437",
              MenuText(menu, ID_START_ANALYZING, MF_BYCOMMAND));  // "Начать анализ"
    // The part after the tab is the shortcut column, which has to stay with the translated name.
    EXPECT_EQ(L"\x0412\x044B\x0434\x0435\x043B\x0438\x0442\x044C \x0432\x0441\x0435\tCtrl+A",
              MenuText(menu, ID_EDIT_SELECT_ALL, MF_BYCOMMAND));  // "Выделить все\tCtrl+A"
    EXPECT_EQ(countBefore, ::GetMenuItemCount(::GetSubMenu(menu, 0))) << "separators stay";
    MENUITEMINFOW info = {sizeof(info), MIIM_FTYPE};
    // TRUE makes 4 a position. Changing a title together with its type could clear the
    // right-justify flag or detach the pop-up, so both are checked.
    ASSERT_TRUE(::GetMenuItemInfoW(menu, 4, TRUE, &info));
    EXPECT_TRUE(info.fType & MFT_RIGHTJUSTIFY) << "the Help pop-up keeps its place";
    EXPECT_TRUE(::GetSubMenu(menu, 4) != nullptr);

    // The menu is not registered again: the switch must find it through the earlier registration.
    languages.SetLanguage(IndexOf(languages, L"English"));
    EXPECT_EQ(L"&Disk", MenuText(menu, 0, MF_BYPOSITION));
    EXPECT_EQ(L"Start Analyzing", MenuText(menu, ID_START_ANALYZING, MF_BYCOMMAND));
    ::DestroyMenu(menu);
}

TEST(CLanguagesMenus, NestedPopUpTitlesAreKeyedAfterTheTopLevelPositions)
{
    CLanguageFolder folder;
    // The bar has one top-level item, which uses key 0, so the first nested pop-up title gets key
    // 1. Commands use their own id, here 5000.
    folder.Write(L"English.lng", L"[Nested]\n0=Top translated\n1=Deeper translated\n5000=Command translated\n");
    CLanguages languages(L"Languages", 2048, folder.ExePath().c_str());
    HMENU bar = ::CreateMenu();
    HMENU top = ::CreatePopupMenu();
    HMENU deeper = ::CreatePopupMenu();
    ::AppendMenuW(deeper, MF_STRING, 5000, L"Command");
    ::AppendMenuW(top, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(top, MF_POPUP, (UINT_PTR)deeper, L"Deeper");
    ::AppendMenuW(bar, MF_POPUP, (UINT_PTR)top, L"Top");
    EXPECT_EQ(1, languages.RegisterMenu(L"Nested", bar));
    EXPECT_EQ(L"Top translated", MenuText(bar, 0, MF_BYPOSITION));
    // Position 1, because the separator takes position 0.
    EXPECT_EQ(L"Deeper translated", MenuText(top, 1, MF_BYPOSITION));
    EXPECT_EQ(L"Command translated", MenuText(deeper, 5000, MF_BYCOMMAND));
    // Registering under a section that is already taken returns 0, even for the same menu.
    EXPECT_EQ(0, languages.RegisterMenu(L"Nested", bar));
    ::DestroyMenu(bar);
}

TEST(CLanguagesMenus, AMenuIsForgottenOnlyByItsOwnSectionAndOnlyWhileItIsStillThatSection)
{
    CLanguageFolder folder;
    folder.Write(L"English.lng", L"[Ctx]\n5000=Translated\n");
    CLanguages languages(L"Languages", 2048, folder.ExePath().c_str());
    HMENU first = ::CreatePopupMenu();
    HMENU second = ::CreatePopupMenu();
    ::AppendMenuW(first, MF_STRING, 5000, L"Command");
    ::AppendMenuW(second, MF_STRING, 5000, L"Command");
    EXPECT_EQ(1, languages.RegisterMenu(L"Ctx", first));
    // Both section and handle must match; the right menu under a wrong section removes nothing.
    EXPECT_EQ(0, languages.UnregisterMenu(L"Other", first));
    EXPECT_EQ(0, languages.RegisterMenu(L"Ctx", second)) << "a later menu takes the section";
    // The handle no longer matches, since second has replaced first in this section. Removing by
    // name alone would make the later menu miss its next language switch.
    EXPECT_EQ(0, languages.UnregisterMenu(L"Ctx", first)) << "the earlier owner leaves the later menu alone";
    EXPECT_EQ(1u, languages.Menus.count(L"Ctx"));
    EXPECT_EQ(1, languages.UnregisterMenu(L"Ctx", second));
    EXPECT_EQ(0u, languages.Menus.count(L"Ctx"));
    ::DestroyMenu(first);
    ::DestroyMenu(second);
    // A language switch after the owner destroyed its menu touches nothing.
    languages.SetLanguage(0);
}

TEST(CLanguagesMenus, WindowMenuUsesTheWindowSectionWithMenuSuffix)
{
    CLanguageFolder folder;
    // Key 0 means the caption in one section and the first menu title in the other, so mixing them
    // up would swap the two texts.
    folder.Write(L"English.lng", L"[Frame]\n0=Frame caption\n[Frame.menu]\n0=&Disk translated\n");
    CLanguages languages(L"Languages", 2048, folder.ExePath().c_str());
    HMENU menu = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINMENU));
    // The window owns the menu from here on and destroys it with itself, so the test does not call
    // DestroyMenu.
    HWND frame = ::CreateWindowExW(0, L"STATIC", L"x", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, menu,
                                   ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(frame != nullptr);
    languages.RegisterWindow(L"Frame", frame);
    EXPECT_EQ(L"Frame caption", TextOf(frame));
    EXPECT_EQ(L"&Disk translated", MenuText(::GetMenu(frame), 0, MF_BYPOSITION));
    ::DestroyWindow(frame);
}

TEST(CLanguagesMenus, IsDialogWindowByClassName)
{
    HWND dialog = MakeTestDialog(L"d");
    // Also a WS_POPUP window, so having no parent or being a pop-up is not enough to count as a
    // dialog.
    HWND plain = ::CreateWindowExW(0, L"STATIC", L"x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
    EXPECT_TRUE(CLanguages::IsDialogWindow(dialog));
    EXPECT_FALSE(CLanguages::IsDialogWindow(plain));
    ::DestroyWindow(dialog);
    ::DestroyWindow(plain);
}

}  // namespace
