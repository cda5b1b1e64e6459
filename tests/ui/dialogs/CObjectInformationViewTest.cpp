// The File Format Properties sheet: its pages by record, loading, editing, validation, the stamps and a save.
#include <gtest/gtest.h>
#include "tests/harness/CWindowTestHarness.h"
#include "ui/dialogs/CObjectInformationView.h"
#include "ui/controls/CSearchFileTypeTreeView.h"
#include "app/CApp.h"
#include "engine/scan/CSignatureList.h"
#include "engine/base/CLanguages.h"
#include "engine/base/StringIds.h"
#include <functional>
#include <string>

using namespace harness;

namespace
{
// Scratch key under HKEY_CURRENT_USER. Only the technical page test saves into it, and TearDown
// deletes the whole tree.
const wchar_t kTestKey[] = L"Software\\Vantrell\\Media\\Tests\\FormatProperties";

// Fixture that fills a small signature list and runs the real modal sheet on one of its records.
// GoogleTest builds a new fixture object for each test, so changes a test makes to a record never
// reach the next one. The ids are chosen around 1000, where the user range begins: 5 and 999 lie
// below it, 1000, 1200 and 1300 inside it.
class CObjectInformationViewTest : public CWindowTest
{
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        Jpeg = Make(5, L"JPEG", L"Pictures");
        Jpeg->FileExtensions = L"jpg;jpeg";
        Jpeg->Prefix = L"image";
        Jpeg->DefaultSize = 2048;
        Jpeg->SearchOrder = 10;
        User = Make(1000, L"Camera raw", L"Pictures");
        // Each ParsePattern call adds one stamp, so User starts with three. Their compare counts
        // are 2 (bytes 0 and 1), 3 (the letters ABC) and 1, and the signature page test expects
        // exactly these numbers.
        User->ParsePattern(L"0=$FF,1=$D8");
        User->ParsePattern(L"0='ABC'");
        User->ParsePattern(L"0=#1");
        Doc = Make(1200, L"Notes", L"Documents");
        Edge = Make(999, L"Edge", L"Documents");
        // No group record is listed for "Unknown", so this record's GroupId stays (uint32_t)-1.
        // The group test needs one such record.
        Lonely = Make(1300, L"Lonely", L"Unknown");
        // Runs after the last Make call, since the tests read the group records and each record's
        // GroupId that come out of it.
        m_List.BuildGroups();
    }
    // Runs even when an ASSERT has ended the test early, so no saved record is left for the next
    // run. The result of the delete is ignored because most tests never create the key.
    void TearDown() override
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
        CWindowTest::TearDown();
    }

    // Adds a record to the list and returns a raw pointer for the test to read and edit; the
    // fixture never deletes it. Fields not set here keep their defaults, which the technical page
    // test sees as size 1024 and order 50.
    CSignature* Make(uint32_t id, const wchar_t* title, const wchar_t* group)
    {
        CSignature* r = new CSignature();
        r->Id = id;
        r->Title = title;
        r->Group = group;
        m_List.Add(r);
        return r;
    }

    // Runs the sheet for the record; the script gets the sheet once its first page is up.
    INT_PTR Run(CSignature* record, const std::function<void(HWND)>& script)
    {
        CObjectInformationView sheet(GetLangString(IDS_FORMAT_PROPERTIES));
        // The record goes in before DoModal because the number of pages depends on it.
        sheet.SetRecord(record, &m_List);
        m_Sheet = &sheet;
        // DoModal returns only once the sheet is closed, so a script has to finish by pressing OK
        // or Cancel.
        INT_PTR result = RunModal([&] { return sheet.DoModal(nullptr); },
                                  [&](HWND h) {
                                      // The sheet window exists before its first page does.
                                      // Without this wait a script could look for controls that
                                      // are not there yet.
                                      PumpUntil([&] { return ::SendMessageW(h, PSM_GETCURRENTPAGEHWND, 0, 0) != 0; },
                                                "the first page");
                                      PumpIdle();
                                      script(h);
                                  });
        // The sheet is a local object, so m_Sheet may be used only inside a script.
        m_Sheet = nullptr;
        return result;
    }

    // Selects a page by its zero-based index. A property sheet creates a page's window when the
    // page is first selected, so a test must call this before it looks up controls on any page but
    // the first.
    static void Page(HWND sheet, int index)
    {
        ::SendMessageW(sheet, PSM_SETCURSEL, index, 0);
        harness::PumpIdle();
    }
    static void SetText(HWND sheet, int id, const wchar_t* text)
    {
        ::SetWindowTextW(FindControl(sheet, id), text);
    }
    static int TabCount(HWND sheet)
    {
        // The sheet has one tab for each page, so the tab count is the page count.
        return (int)::SendMessageW(FindControl(sheet, winlib::kSheetTabControl), TCM_GETITEMCOUNT, 0, 0);
    }
    static void ChooseGroup(HWND sheet, const wchar_t* title)
    {
        // CB_SELECTSTRING with -1 searches from the top and takes the first entry that begins with
        // the title. A selection made by message sends no CBN_SELCHANGE, so the group test relies
        // on the page reading the combo box when it stores.
        HWND combo = FindControl(sheet, IDC_FORMAT_GROUP);
        ::SendMessageW(combo, CB_SELECTSTRING, (WPARAM)-1, (LPARAM)title);
    }

    CSignatureList m_List;
    CSignature *Jpeg = nullptr, *User = nullptr, *Doc = nullptr, *Edge = nullptr, *Lonely = nullptr;
    CObjectInformationView* m_Sheet = nullptr;
};

TEST_F(CObjectInformationViewTest, UserFormatsGetTheSignaturePageAndTheirIdField)
{
    // Ids 999 and 1000 test both sides of the limit: 999 gets two pages and a locked id, 1000 gets
    // three pages and an editable one. The third record is a group, which also gets two pages and
    // a locked id.
    const struct
    {
        CSignature* Record;
        int Pages;
        bool IdEnabled;
    } cases[] = {{nullptr, 2, false}, {nullptr, 3, true}, {nullptr, 2, false}};
    CSignature* records[] = {Edge, User, m_List.Groups[0]};
    for (int i = 0; i < 3; ++i)
    {
        const auto& c = cases[i];
        CSignature* record = records[i];
        Run(record, [&](HWND h) {
            EXPECT_EQ(std::wstring(GetLangString(IDS_FORMAT_PROPERTIES)), Text(h));
            EXPECT_EQ(c.Pages, TabCount(h)) << i;
            Page(h, 1);
            EXPECT_EQ(c.IdEnabled, ::IsWindowEnabled(FindControl(h, IDC_FORMAT_ID)) != FALSE);
            // A group record stays the group its formats are filed under.
            EXPECT_EQ(!record->GroupFlag, ::IsWindowEnabled(FindControl(h, IDC_FORMAT_GROUP)) != FALSE);
            // Only the three-page sheet is photographed, as it is the one that has the signature
            // page too.
            if (c.Pages == 3)
            {
                for (int p = 0; p < 3; ++p)
                {
                    Page(h, p);
                    const char* names[] = {"description", "technical", "signature"};
                    EXPECT_TRUE(SaveScreenshot(h, names[p]));
                }
            }
            PressSheetButton(h, PSBTN_CANCEL);
        });
    }
}

TEST_F(CObjectInformationViewTest, DescriptionPageStoresOnOkOnly)
{
    Jpeg->Description = L"Pictures of cameras";
    Run(Jpeg, [&](HWND h) {
        EXPECT_EQ(L"JPEG", Text(FindControl(h, IDC_FORMAT_TITLE)));
        EXPECT_EQ(L"Pictures of cameras", Text(FindControl(h, IDC_FORMAT_DESCRIPTION)));
        SetText(h, IDC_FORMAT_TITLE, L"Changed");
        PressSheetButton(h, PSBTN_CANCEL);
    });
    EXPECT_EQ(L"JPEG", Jpeg->Title);
    // The same record is opened again after Cancel, so the new title can only come from this run's
    // OK.
    Run(Jpeg, [&](HWND h) {
        SetText(h, IDC_FORMAT_TITLE, L"JPEG picture");
        SetText(h, IDC_FORMAT_DESCRIPTION, L"Line one\r\nLine two");
        SetText(h, IDC_FORMAT_URL, L"https://example.invalid/jpeg");
        PressSheetButton(h, PSBTN_OK);
    });
    EXPECT_EQ(L"JPEG picture", Jpeg->Title);
    EXPECT_EQ(L"Line one\r\nLine two", Jpeg->Description);
}

TEST_F(CObjectInformationViewTest, TechnicalPageLoadsStoresAndSavesThroughTheRecord)
{
    Run(Doc, [&](HWND h) {
        Page(h, 1);
        EXPECT_EQ(L"Documents", Text(FindControl(h, IDC_FORMAT_GROUP)));
        EXPECT_EQ(L"1200", Text(FindControl(h, IDC_FORMAT_ID)));
        // Make sets neither size nor order, so 1024 and 50 are the defaults of a new record.
        EXPECT_EQ(L"1024", Text(FindControl(h, IDC_FORMAT_SIZE)));
        EXPECT_EQ(L"50", Text(FindControl(h, IDC_FORMAT_ORDER)));
        SetText(h, IDC_FORMAT_EXTENSIONS, L"txt;text");
        SetText(h, IDC_FORMAT_PREFIX, L"note");
        SetText(h, IDC_FORMAT_SIZE, L"64");
        SetText(h, IDC_FORMAT_ORDER, L"7");
        SetText(h, IDC_FORMAT_ID, L"1201");
        PressSheetButton(h, PSBTN_OK);
    });
    EXPECT_EQ(L"txt;text", Doc->FileExtensions);
    EXPECT_EQ(L"note", Doc->Prefix);
    EXPECT_EQ(64u, Doc->DefaultSize);
    EXPECT_EQ(7u, Doc->SearchOrder);
    EXPECT_EQ(1201u, Doc->Id);
    // The sheet writes nothing; the engine's save keeps what it edited, under the new id.
    ASSERT_EQ(1, Doc->SaveToRegistry(kTestKey));
    HKEY key = nullptr;
    std::wstring path = std::wstring(kTestKey) + L"\\Signatures";
    ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key));
    // A fresh record is loaded, so the values checked below can only come from the registry and
    // not from Doc.
    CSignature loaded;
    // A record's subkey is its id padded with zeros to five digits: 1201 becomes 01201.
    EXPECT_EQ(S_OK, loaded.LoadFromRegistry(key, L"01201"));
    ::RegCloseKey(key);
    EXPECT_EQ(1201u, loaded.Id);
    EXPECT_EQ(L"txt;text", loaded.FileExtensions);
    EXPECT_EQ(L"note", loaded.Prefix);
    EXPECT_EQ(64u, loaded.DefaultSize);
    EXPECT_EQ(7u, loaded.SearchOrder);
    // The title was not edited on the sheet, so this shows that the save writes the untouched
    // fields as well.
    EXPECT_EQ(L"Notes", loaded.Title);
}

TEST_F(CObjectInformationViewTest, AnInvalidNumberKeepsTheSheetOpenOnIt)
{
    const struct
    {
        int Field;
        const wchar_t* Text;
        bool PrefixStored, SizeStored, OrderStored;
    } cases[] = {
        {IDC_FORMAT_SIZE, L"", true, false, false},
        {IDC_FORMAT_ORDER, L"", true, true, false},
        {IDC_FORMAT_ID, L"999", true, true, true},     // below the user range
        {IDC_FORMAT_ID, L"40000", true, true, true},   // above what a found item can carry
        {IDC_FORMAT_ID, L"1000", true, true, true},    // another record's id
    };
    for (const auto& c : cases)
    {
        // Each pass ends with a successful OK that changes the record, so the starting values are
        // put back. Without this the second id case would start from 1250 instead of 1200.
        Doc->Prefix = L"old";
        Doc->DefaultSize = 1;
        Doc->SearchOrder = 2;
        Doc->Id = 1200;
        // The results are kept outside the script because the sheet's window no longer exists once
        // Run returns.
        bool stayedOpen = false;
        bool fieldShown = false;
        Run(Doc, [&](HWND h) {
            Page(h, 1);
            SetText(h, IDC_FORMAT_PREFIX, L"new");
            SetText(h, IDC_FORMAT_SIZE, L"11");
            SetText(h, IDC_FORMAT_ORDER, L"22");
            SetText(h, c.Field, c.Text);
            // Selecting the first page before OK means the check below does not simply find the
            // technical page where the script left it.
            Page(h, 0);
            PressSheetButton(h, PSBTN_OK);
            // IsWindow comes first because OK may already have destroyed the sheet.
            stayedOpen = ::IsWindow(h) && ::IsWindowVisible(h);
            HWND current = (HWND)::SendMessageW(h, PSM_GETCURRENTPAGEHWND, 0, 0);
            // GetDlgItem finds only direct children, so a hit proves that the right page is
            // showing. The middle test also matters: without it, no focus and no such control
            // would compare as equal nulls and pass.
            fieldShown = current && ::GetDlgItem(current, c.Field) && ::GetFocus() == ::GetDlgItem(current, c.Field);
            if (stayedOpen)
            {
                // Both replacements are valid: 1250 lies in the user range and no other record has
                // it, and 5 is a plain number for size or order.
                SetText(h, c.Field, c.Field == IDC_FORMAT_ID ? L"1250" : L"5");
                PressSheetButton(h, PSBTN_OK);
            }
        });
        // The text length tells the three id cases apart in a failure message: 3 for 999, 5 for
        // 40000 and 4 for 1000.
        EXPECT_TRUE(stayedOpen) << c.Field << " " << (int)wcslen(c.Text);
        EXPECT_TRUE(fieldShown) << "the sheet shows the bad field and puts the focus there";
        // After the fix the sheet closed with everything stored.
        EXPECT_EQ(L"new", Doc->Prefix);
        // Only the field that was rejected ends with its second value. The size case gives 5, 22
        // and 1200; an id case gives 11, 22 and 1250.
        EXPECT_EQ(c.Field == IDC_FORMAT_SIZE ? 5u : 11u, Doc->DefaultSize);
        EXPECT_EQ(c.Field == IDC_FORMAT_ORDER ? 5u : 22u, Doc->SearchOrder);
        EXPECT_EQ(c.Field == IDC_FORMAT_ID ? 1250u : 1200u, Doc->Id);
    }
}

TEST_F(CObjectInformationViewTest, TheGroupMovesOnlyWhenTheUserPicksOne)
{
    uint32_t pictures = Jpeg->GroupId;
    // Another group picked: the record moves in memory, its group text stays.
    Run(Doc, [&](HWND h) {
        Page(h, 1);
        ChooseGroup(h, L"Pictures");
        PressSheetButton(h, PSBTN_OK);
    });
    EXPECT_EQ(pictures, Doc->GroupId);
    EXPECT_EQ(L"Documents", Doc->Group);
    // A record of no listed group shows the first entry, and OK leaves it where it was.
    ASSERT_EQ((uint32_t)-1, Lonely->GroupId);
    Run(Lonely, [&](HWND h) {
        Page(h, 1);
        // The combo box shows "Pictures" although the record is not in that group. If OK stored
        // whatever is shown, just opening and confirming the sheet would move the record there.
        EXPECT_EQ(L"Pictures", Text(FindControl(h, IDC_FORMAT_GROUP)));
        PressSheetButton(h, PSBTN_OK);
    });
    EXPECT_EQ((uint32_t)-1, Lonely->GroupId);
    // Cancel stores nothing of the page.
    Run(Jpeg, [&](HWND h) {
        Page(h, 1);
        ChooseGroup(h, L"Documents");
        SetText(h, IDC_FORMAT_PREFIX, L"picture");
        PressSheetButton(h, PSBTN_CANCEL);
    });
    EXPECT_EQ(pictures, Jpeg->GroupId);
    EXPECT_EQ(L"image", Jpeg->Prefix);
}

TEST_F(CObjectInformationViewTest, SignaturePageWalksAddsAndRemovesStamps)
{
    Run(User, [&](HWND h) {
        Page(h, 2);
        // This refers to a member of the sheet object, so it is valid only while the script runs.
        CObjectInformationView_SignatureStamp& page = m_Sheet->Signature;
        CHexEditorCtrl& data = page.DataView().DataView();
        EXPECT_EQ(0, page.Number());
        EXPECT_EQ(L"00", Text(FindControl(h, IDC_SIGNATURE_NUMBER)));
        EXPECT_EQ(L"2", Text(FindControl(h, IDC_SIGNATURE_COUNT)));
        // The pane shows the rule's whole 512-byte block, whatever the compare count is; here only
        // the first 2 bytes count.
        ASSERT_EQ(512u, data.GetDataSize());
        EXPECT_EQ(0xFF, data.GetData()[0]);
        EXPECT_EQ(0xD8, data.GetData()[1]);
        EXPECT_EQ(L' ', data.NonPrintableChar);
        EXPECT_EQ(L"Signature Data", std::wstring(page.DataView().DataPane().GetTitle()));
        EXPECT_EQ(L"Signature Mask", std::wstring(page.DataView().MaskPane().GetTitle()));

        // The rows run in order on one sheet, so each expects the state left by the row before,
        // and a row cannot be moved or dropped alone. Count is the compare count of the stamp then
        // shown: 2, 3 or 1 for the parsed patterns, 0 for a new one.
        const struct
        {
            int Button;
            int Number;
            size_t Stamps;
            const wchar_t* Count;
        } steps[] = {
            {IDC_SIGNATURE_PREVIOUS, 0, 3, L"2"},  // at the first stamp: only a refresh
            {IDC_SIGNATURE_NEXT, 1, 3, L"3"},
            {IDC_SIGNATURE_NEXT, 2, 3, L"1"},
            {IDC_SIGNATURE_NEXT, 2, 3, L"1"},      // at the last: only a refresh
            {IDC_SIGNATURE_PREVIOUS, 1, 3, L"3"},
            {IDC_SIGNATURE_PREVIOUS, 0, 3, L"2"},
            {IDC_SIGNATURE_ADD, 3, 4, L"0"},       // "+" on stamp 0 of three: a fourth, shown as number 3
            {IDC_SIGNATURE_REMOVE, 2, 3, L"1"},    // "-" on number 3 takes it out and shows number 2
            {IDC_SIGNATURE_PREVIOUS, 1, 3, L"3"},
            {IDC_SIGNATURE_PREVIOUS, 0, 3, L"2"},
            {IDC_SIGNATURE_REMOVE, 0, 3, L"2"},    // stamp 0 stays
        };
        for (const auto& s : steps)
        {
            Click(FindControl(h, s.Button));
            EXPECT_EQ(s.Number, page.Number()) << s.Button;
            EXPECT_EQ(s.Stamps, User->StampCount()) << s.Button;
            EXPECT_EQ(s.Count, Text(FindControl(h, IDC_SIGNATURE_COUNT))) << s.Button;
            wchar_t number[8];
            // The number field has at least two digits, so stamp 3 reads 03.
            swprintf(number, 8, L"%02d", s.Number);
            EXPECT_EQ(number, Text(FindControl(h, IDC_SIGNATURE_NUMBER))) << s.Button;
        }
        // The new stamp: zero pattern, full mask, nothing compared until the user gives a count.
        Click(FindControl(h, IDC_SIGNATURE_ADD));
        // The steps above end with three stamps, so the added one has index 3. It is read from the
        // record while the sheet is still open: adding does not wait for OK.
        CSignatureRule* added = User->GetStamp(3)->GetRule(0);
        EXPECT_EQ(0u, added->Length);
        EXPECT_EQ((uint32_t)SIGRULE_MASKED, added->Type);
        EXPECT_EQ(0x00, added->GetData()[100]);
        EXPECT_EQ(0xFF, added->GetMask()[100]);
        // A count of 600 is kept as typed when the page moves on.
        SetText(h, IDC_SIGNATURE_COUNT, L"600");
        Click(FindControl(h, IDC_SIGNATURE_PREVIOUS));
        // Moving to another stamp stores the count of the one being left. 600 is more than the 512
        // bytes in the pane, which shows that the field is not cut to that size.
        EXPECT_EQ(600u, User->GetStamp(3)->GetRule(0)->Length);
        // A count field without a number leaves the count as it was.
        SetText(h, IDC_SIGNATURE_COUNT, L"");
        Click(FindControl(h, IDC_SIGNATURE_NEXT));
        // Stamp 2 was on show when its count field was emptied, and it still has the 1 it got from
        // its pattern.
        EXPECT_EQ(1u, User->GetStamp(2)->GetRule(0)->Length);
        EXPECT_EQ(3, page.Number());
        EXPECT_EQ(L"600", Text(FindControl(h, IDC_SIGNATURE_COUNT)));
        PressSheetButton(h, PSBTN_OK);
    });
    EXPECT_EQ(4u, User->StampCount());
}

TEST_F(CObjectInformationViewTest, PaneEditsStayAfterCancelAndReachTheScan)
{
    uint8_t sector[512] = {};
    sector[0] = 0xFF;
    sector[1] = 0x00;  // the first stamp wants D8 here
    CSignature* hits[8];
    // The first stamp already fails at byte 1. This check before the edit proves that the later
    // match comes from the changed mask.
    EXPECT_EQ(0, m_List.MatchSector(sector, 512, hits, 8));
    Run(User, [&](HWND h) {
        Page(h, 2);
        // The two 0 characters typed below are the two hex digits of the byte, so both are needed
        // to bring it to 00.
        CHexEditorCtrl& mask = m_Sheet->Signature.DataView().MaskView();
        // Byte 1 of the mask to 00: the sector's second byte no longer counts.
        mask.SetSelection(1, 1);
        ::SendMessageW(mask, WM_CHAR, L'0', 0);
        ::SendMessageW(mask, WM_CHAR, L'0', 0);
        PressSheetButton(h, PSBTN_CANCEL);
    });
    // The pane writes straight into the record's rule, so Cancel does not undo it, unlike the
    // fields of the other pages.
    EXPECT_EQ(0x00, User->GetStamp(0)->GetRule(0)->GetMask()[1]);
    // The count is still 2, so byte 1 stays within the compared range and only its zero mask makes
    // it match anything.
    EXPECT_EQ(2u, User->GetStamp(0)->GetRule(0)->Length);
    ASSERT_EQ(1, m_List.MatchSector(sector, 512, hits, 8));
    EXPECT_EQ(User, hits[0]);
}

TEST_F(CObjectInformationViewTest, ARecordWithoutStampsShowsEmptyPanesAndCanGetOne)
{
    // The test depends on Make adding no stamp. Doc's id of 1200 still gives it the signature
    // page.
    ASSERT_EQ(0u, Doc->StampCount());
    Run(Doc, [&](HWND h) {
        Page(h, 2);
        CObjectInformationView_SignatureStamp& page = m_Sheet->Signature;
        EXPECT_EQ(0u, page.DataView().DataView().GetDataSize());
        EXPECT_EQ(0u, page.DataView().MaskView().GetDataSize());
        EXPECT_FALSE(::IsWindowEnabled(FindControl(h, IDC_SIGNATURE_COUNT)));
        EXPECT_FALSE(::IsWindowEnabled(FindControl(h, IDC_SIGNATURE_NEXT)));
        EXPECT_TRUE(SaveScreenshot(h));
        Click(FindControl(h, IDC_SIGNATURE_ADD));
        EXPECT_EQ(1u, Doc->StampCount());
        // The first stamp added to an empty record gets number 0, and the disabled controls become
        // usable.
        EXPECT_EQ(0, page.Number());
        EXPECT_EQ(512u, page.DataView().DataView().GetDataSize());
        EXPECT_TRUE(::IsWindowEnabled(FindControl(h, IDC_SIGNATURE_COUNT)));
        SetText(h, IDC_SIGNATURE_COUNT, L"4");
        PressSheetButton(h, PSBTN_OK);
    });
    // OK stores the count of the stamp on show, so the user need not move to another stamp first.
    EXPECT_EQ(4u, Doc->GetStamp(0)->GetRule(0)->Length);
}

TEST_F(CObjectInformationViewTest, TheTreesPropertiesCommandOpensTheSheetForTheSelectedNode)
{
    HWND host = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 50, 50, 240, 200, nullptr, nullptr,
                                  nullptr, nullptr);
    HWND treeWindow = ::CreateWindowExW(0, WC_TREEVIEWW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 240, 200, host, nullptr,
                                        nullptr, nullptr);
    // The host is destroyed at the end of the test, and the tree window with it, while this object
    // is still in scope.
    CSearchFileTypeTreeView tree;
    ASSERT_TRUE(tree.SubclassWindow(treeWindow, &m_List));
    HTREEITEM node = tree.FindNode(Doc);
    ASSERT_TRUE(node);
    tree.SelectItem(node);
    // A right click on empty space still opens the sheet for the selected node.
    QueuePopupMenuChoice(ID_FILE_TYPE_PROPERTIES);
    std::wstring titleShown;
    // The choice had to be queued before this point, because the menu and the sheet both open
    // while the right click is being handled. The callable returns 0 since a click has no dialog
    // result to pass on.
    RunModal(
        [&] {
            ::SendMessageW(treeWindow, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(200, 190));
            PumpIdle();
            return (INT_PTR)0;
        },
        [&](HWND h) {
            PumpUntil([&] { return ::SendMessageW(h, PSM_GETCURRENTPAGEHWND, 0, 0) != 0; }, "the sheet");
            titleShown = Text(FindControl(h, IDC_FORMAT_TITLE));
            PressSheetButton(h, PSBTN_CANCEL);
        });
    // "Notes" is Doc's title, so the sheet took the selected node and not something at the click
    // position.
    EXPECT_EQ(L"Notes", titleShown);
    ::DestroyWindow(host);
}
}

namespace
{
// The pages in Russian: every label translated and nothing clipped that a reader needs.
class CObjectInformationViewRussianTest : public CObjectInformationViewTest
{
protected:
    void SetUp() override
    {
        CObjectInformationViewTest::SetUp();
        // The language belongs to the global application object, not to the fixture, so the
        // current index is kept for TearDown to restore. Otherwise later tests would run with
        // Russian texts.
        m_Before = g_pApp->Languages.Index;
        g_pApp->Languages.SetLanguageByName(L"Russian");
    }
    void TearDown() override
    {
        g_pApp->Languages.SetLanguage(m_Before);
        CObjectInformationViewTest::TearDown();
    }
    int m_Before = 0;
};

TEST_F(CObjectInformationViewRussianTest, EveryPageShowsItsRussianTexts)
{
    // Stops here when the Russian file is not the one in use, since every label check below would
    // then fail for that one reason.
    ASSERT_NE(std::wstring::npos, g_pApp->Languages.FileName.find(L"Russian.lng"))
        << "the build puts Languages/Russian.lng beside the tests";
    Run(User, [&](HWND h) {
        // A null Text means that the label is not compared with an exact string. In the literals
        // the colon also ends the last \x escape; a following hex digit or letter from a to f
        // would be read as part of it.
        const struct
        {
            int Page;
            int Label;
            const wchar_t* Text;
            const char* Shot;
        } pages[] = {
            {0, IDC_FORMAT_TITLE_LABEL, L"\x041D\x0430\x0437\x0432\x0430\x043D\x0438\x0435:", "description"},
            {1, IDC_FORMAT_GROUP_LABEL, L"\x0413\x0440\x0443\x043F\x043F\x0430:", "technical"},
            {2, IDC_SIGNATURE_COUNT_LABEL, nullptr, "signature"},
        };
        for (const auto& p : pages)
        {
            Page(h, p.Page);
            HWND label = FindControl(h, p.Label);
            ASSERT_TRUE(label);
            if (p.Text)
            {
                EXPECT_EQ(p.Text, Text(label));
            }
            // For the row without an expected text this is the only check of the translation: the
            // English word must not appear in the label.
            EXPECT_EQ(std::wstring::npos, Text(label).find(L"Compare")) << "translated";
            EXPECT_TRUE(SaveScreenshot(h, p.Shot));
        }
        PressSheetButton(h, PSBTN_CANCEL);
    });
}
}
