// Per-dialog translation: a dialog's language-file section applied by control id ("0" = caption) when the dialog
// is created and registered, again on every language change, for dialogs from resources and for sheet pages.
#include <gtest/gtest.h>
#include "engine/base/CLanguages.h"
#include "tests/engine/base/CLanguagesTestFolder.h"
#include "tests/harness/CWindowTestHarness.h"
#include "tests/winlib/TestSheets.h"
#include "winlib/CWindowImpl.h"

using namespace harness;

namespace
{
// The tests run real windows against two small language files that the fixture writes for each
// test. A test builds one CLanguages over that folder, gives its address to a dialog, or to a
// sheet and its page, and only then calls Create. During its own initialisation each window
// registers its handle under a section name, which is when its texts are first replaced. The tests
// read the texts back from the live controls, switch the language and read them again.
const wchar_t kRussianCaption[] = L"\x0417\x0430\x0433\x043E\x043B\x043E\x0432\x043E\x043A";  // "Заголовок"
const wchar_t kRussianTitle[] = L"\x041D\x0430\x0434\x043F\x0438\x0441\x044C";                // "Надпись"
const wchar_t kRussianButton[] = L"\x041A\x043D\x043E\x043F\x043A\x0430";                     // "Кнопка"
const wchar_t kRussianPage[] = L"\x0421\x0442\x0440\x0430\x043D\x0438\x0446\x0430";           // "Страница"

// Looks the index up by exact name, so the tests do not depend on the order in which the languages
// are listed; -1 means the name is absent.
int IndexOf(const CLanguages& languages, const wchar_t* name)
{
    for (size_t i = 0; i < languages.Names.size(); ++i)
        if (languages.Names[i] == name)
            return (int)i;
    return -1;
}

// A dialog that registers its section when it initialises, as every dialog of the program does.
class CTranslatedDlg : public CDialogImpl<CTranslatedDlg>
{
public:
    enum { IDD = IDD_TEST_TRANSLATED };
    // Must be set before Create: OnInitDialog uses it without a null check, and runs while Create
    // is still in progress.
    CLanguages* Languages = nullptr;

    BEGIN_MSG_MAP(CTranslatedDlg)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
    {
        // At WM_INITDIALOG the template's controls already exist, so their ids can be found and
        // the texts are in place when Create returns.
        Languages->RegisterWindow(L"TestDialog", m_hWnd);
        return TRUE;
    }
};

class CTranslatedPage : public CResizablePropertyPageImpl<CTranslatedPage>
{
public:
    enum { IDD = IDD_TEST_TRANSLATED_PAGE };
    CLanguages* Languages = nullptr;

    BEGIN_MSG_MAP(CTranslatedPage)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        CHAIN_MSG_MAP(CResizablePropertyPageImpl<CTranslatedPage>)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        Languages->RegisterWindow(L"TestSheet.Page", m_hWnd);
        // Lets the message go on to the chained base map; left as handled, it would stop here and
        // the base class would miss its WM_INITDIALOG.
        bHandled = FALSE;
        return 0;
    }
};

class CTranslatedSheet : public CResizablePropertySheetImpl<CTranslatedSheet>
{
public:
    // The page is a member, so it lives as long as the sheet that shows it. It has a Languages
    // pointer of its own, which the test must fill as well.
    CTranslatedPage Page;
    CLanguages* Languages = nullptr;

    CTranslatedSheet() : CResizablePropertySheetImpl<CTranslatedSheet>(L"Sheet template caption")
    {
        // Leaves out the Apply button; the flag is read when the sheet is created, so it has to be
        // set by then.
        m_psh.dwFlags |= PSH_NOAPPLYNOW;
    }
    void OnSheetInitialized()
    {
        CResizablePropertySheetImpl<CTranslatedSheet>::OnSheetInitialized();
        Languages->RegisterWindow(L"TestSheet", m_hWnd);
    }

    BEGIN_MSG_MAP(CTranslatedSheet)
        CHAIN_MSG_MAP(CResizablePropertySheetImpl<CTranslatedSheet>)
    END_MSG_MAP()
};

class CDialogTranslationTest : public CWindowTest
{
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        // There is no 9303 key here, while the Russian file has one with an empty value, so the
        // check box covers both a missing and an empty entry.
        m_Folder.Write(L"English.lng", L"[TestDialog]\n0=English caption\n9301=English title\n9302=English button\n"
                                       L"[TestSheet]\n0=English sheet\n[TestSheet.Page]\n9301=English page text\n");
        m_Folder.Write(L"Russian.lng", std::wstring(L"[TestDialog]\n0=") + kRussianCaption + L"\n9301=" +
                                           kRussianTitle + L"\n9302=" + kRussianButton + L"\n9303=\n" +
                                           L"[TestSheet]\n0=" + kRussianCaption + L"\n[TestSheet.Page]\n9301=" +
                                           kRussianPage + L"\n");
    }

    CLanguageFolder m_Folder;
};

TEST_F(CDialogTranslationTest, AResourceDialogTakesItsSectionByControlIdAndAgainOnALanguageChange)
{
    // No language is chosen before the dialog is created, so the first round of checks relies on
    // English being in force from the start.
    CLanguages languages(L"Languages", 2048, m_Folder.ExePath().c_str());
    CTranslatedDlg dialog;
    dialog.Languages = &languages;
    ASSERT_TRUE(dialog.Create(nullptr) != nullptr);
    HWND h = dialog.m_hWnd;
    const struct
    {
        int Id;
        const wchar_t* English;
        const wchar_t* Russian;
    } texts[] = {
        {0, L"English caption", kRussianCaption},
        {IDC_TR_TITLE, L"English title", kRussianTitle},
        {IDC_TR_BUTTON, L"English button", kRussianButton},
        {IDC_TR_CHECK, L"Template check", L"Template check"},           // an empty value keeps the text
        {IDC_TR_UNTRANSLATED, L"Stays as it is", L"Stays as it is"},   // no key, no built-in text
    };
    // Id 0 stands for the dialog's own caption, as key 0 does in the section, so it is read from
    // the window itself and not from a child.
    auto textOf = [&](int id) { return id == 0 ? Text(h) : Text(::GetDlgItem(h, id)); };
    for (const auto& t : texts)
        EXPECT_EQ(t.English, textOf(t.Id)) << "English, control " << t.Id;

    languages.SetLanguage(IndexOf(languages, L"Russian"));
    for (const auto& t : texts)
        EXPECT_EQ(t.Russian, textOf(t.Id)) << "Russian, control " << t.Id;

    // Closed and made again: the new window is registered and translated at once, in the language in force.
    ::DestroyWindow(h);
    ASSERT_TRUE(dialog.Create(nullptr) != nullptr);
    EXPECT_EQ(kRussianTitle, Text(::GetDlgItem(dialog.m_hWnd, IDC_TR_TITLE)));
    // One entry after two creations: the destroyed window's registration is gone and only the new
    // handle remains.
    EXPECT_EQ(1u, languages.Windows.size());
    languages.SetLanguage(IndexOf(languages, L"English"));
    EXPECT_EQ(L"English title", Text(::GetDlgItem(dialog.m_hWnd, IDC_TR_TITLE)));
    ::ShowWindow(dialog.m_hWnd, SW_SHOWNORMAL);
    EXPECT_TRUE(SaveScreenshot(dialog.m_hWnd));
    ::DestroyWindow(dialog.m_hWnd);
}

TEST_F(CDialogTranslationTest, ASheetAndItsPageTakeTheirOwnSections)
{
    CLanguages languages(L"Languages", 2048, m_Folder.ExePath().c_str());
    // Chosen before any window exists, so the Russian texts below can come only from registration,
    // not from a later language change.
    languages.SetLanguage(IndexOf(languages, L"Russian"));
    CTranslatedSheet sheet;
    sheet.Languages = &languages;
    sheet.Page.Languages = &languages;
    sheet.AddPage(sheet.Page);
    ASSERT_TRUE(sheet.Create(nullptr) != nullptr);
    ::ShowWindow(sheet.m_hWnd, SW_SHOWNORMAL);
    PumpIdle();
    EXPECT_EQ(kRussianCaption, Text(sheet.m_hWnd));
    // Key 9301 is in [TestDialog] too, with another text; getting the page's text shows that the
    // lookup stays within the registered section.
    EXPECT_EQ(kRussianPage, Text(::GetDlgItem(sheet.Page.m_hWnd, IDC_TR_TITLE)));
    EXPECT_EQ(L"OK", Text(::GetDlgItem(sheet.m_hWnd, IDOK))) << "no key for the system's own buttons";

    languages.SetLanguage(IndexOf(languages, L"English"));
    EXPECT_EQ(L"English sheet", Text(sheet.m_hWnd));
    EXPECT_EQ(L"English page text", Text(::GetDlgItem(sheet.Page.m_hWnd, IDC_TR_TITLE)));
    ::DestroyWindow(sheet.m_hWnd);
    PumpIdle();
}
}
