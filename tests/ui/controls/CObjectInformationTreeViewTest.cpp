// The filters' format tree: node texts, check states bound to View, the save that writes every record back
// (pattern values untouched), and the double-click that opens the selected node's properties.
#include <gtest/gtest.h>
#include "tests/harness/CWindowTestHarness.h"
#include "tests/ui/controls/FormatTreeProbe.h"
#include "ui/controls/CObjectInformationTreeView.h"
#include "engine/scan/CSignatureList.h"
#include <string>
#include <vector>

using namespace harness;

namespace
{
// Runs the format tree on a real tree control, fed from an in-memory list of four records and a
// scratch registry key. The fixture fills the list, subclasses the control and loads the boxes
// with DoDataExchange(FALSE). Tests then change boxes through the probe or by mouse messages, save
// with DoDataExchange(TRUE), and compare the records and the registry values. Tree and tests share
// the same records, so a test that edits a View must load again before it reads the boxes. The
// last test needs no fixture: it uses a bare control and an empty list.
const wchar_t kTestKey[] = L"Software\\Vantrell\\MediaVantrellTests\\FormatTree";

// Show 0 keeps a record out of the tree but not out of the list, so the save still has to write
// it.
struct RecordRow
{
    uint32_t Id;
    const wchar_t* Title;
    const wchar_t* Description;
    const wchar_t* Group;
    uint32_t View;
    uint32_t Show;
};

// Pictures: JPEG, "Portable Network Graphics" (no title), hidden RAW; Documents: PDF.
const RecordRow kRecords[] = {
    {1001, L"JPEG", L"JPEG picture", L"Pictures", 1, 1},
    {1002, L"PDF", L"Portable document", L"Documents", 0, 1},
    {1003, L"", L"Portable Network Graphics", L"Pictures", 0, 1},
    {1004, L"RAW", L"Camera raw", L"Pictures", 1, 0},
};

// The format tree with the properties command recorded instead of run.
class RecordingTree : public CObjectInformationTreeView
{
public:
    // One entry per command, null included: the size counts the calls and the entry tells which
    // record was resolved.
    std::vector<CSignature*> PropertiesFor;
    // Resolves the selection at the moment of the call, so the entry is null when nothing is
    // selected.
    void ShowProperties() override { PropertiesFor.push_back(GetNodeRecord(GetSelectedItem())); }
};

// Returns the marker when the value is absent or is not a REG_DWORD, which keeps "never written"
// apart from a stored 0.
DWORD ReadDword(const std::wstring& path, const wchar_t* name, DWORD missing = 0xDEADBEEF)
{
    DWORD value = missing, size = sizeof(value);
    if (::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        return missing;
    return value;
}

// A value of another type, or one too long for the 512-character buffer, also reads as
// "<missing>".
std::wstring ReadText(const std::wstring& path, const wchar_t* name)
{
    wchar_t text[512] = L"";
    DWORD size = sizeof(text);
    if (::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return L"<missing>";
    return text;
}

// The id is padded to five digits: 1001 gives the subkey Signatures\01001. The save must form the
// same name, or the reads find nothing.
std::wstring RecordKey(uint32_t id)
{
    wchar_t path[256];
    _snwprintf(path, 255, L"%s\\Signatures\\%.5u", kTestKey, id);
    // _snwprintf writes no terminator when the text fills all 255 places, so the last element is
    // set by hand.
    path[255] = 0;
    return path;
}

class CObjectInformationTreeViewTest : public CWindowTest
{
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
        // RecordKey builds its paths from the same key, so what the tree saves lands where the
        // tests look for it.
        m_List.ProgramKey = kTestKey;
        for (const RecordRow& row : kRecords)
        {
            CSignature* record = new CSignature();
            record->Id = row.Id;
            record->Title = row.Title;
            record->Description = row.Description;
            record->Group = row.Group;
            record->View = row.View;
            // Starts at 1 everywhere so that a save touching the scan's switch by mistake would
            // show.
            record->SearchEnable = 1;
            record->ShowFilesThisType = row.Show;
            m_List.Add(record);
        }
        // Runs after all records are added and before the tree gets the list: groups come from the
        // records' Group names, and the tree's top nodes come from the groups.
        m_List.BuildGroups();
        m_Host = MakeTreeHost(280, 240, 1152, &m_TreeWindow);
        ASSERT_TRUE(m_Host && m_TreeWindow);
        ASSERT_TRUE(m_Tree.SubclassWindow(m_TreeWindow, &m_List));
        m_Tree.DoDataExchange(FALSE);
        PumpIdle();
    }
    void TearDown() override
    {
        // A failed ASSERT in SetUp still leads here, possibly with no host made. Destroying the
        // host also destroys the tree, its child.
        if (m_Host)
            ::DestroyWindow(m_Host);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
        CWindowTest::TearDown();
    }

    CSignature* Record(uint32_t id) { return m_List.FindById((int)id); }
    // TRUE asks for the rectangle of the text alone, so the centre falls on the label and not on
    // the icon or the check box.
    POINT LabelPoint(HTREEITEM node)
    {
        RECT rc;
        m_Tree.GetItemRect(node, &rc, TRUE);
        POINT pt = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        return pt;
    }
    // The button release is posted before the double-click is sent, so it is already queued if the
    // control waits for one while handling the press; sent afterwards, it could come too late to
    // end that wait.
    void DoubleClick(POINT pt)
    {
        LPARAM at = MAKELPARAM(pt.x, pt.y);
        ::PostMessageW(m_TreeWindow, WM_LBUTTONUP, 0, at);
        ::SendMessageW(m_TreeWindow, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        PumpIdle();
    }

    // Declaration order matters: the tree is given the list's address and the probe keeps a
    // reference to the tree, so destruction in reverse order removes each user before what it
    // uses.
    CSignatureList m_List;
    RecordingTree m_Tree;
    FormatTreeProbe m_Probe{m_Tree};
    HWND m_Host = nullptr;
    HWND m_TreeWindow = nullptr;
};
}

TEST_F(CObjectInformationTreeViewTest, AFormatWithoutATitleIsListedUnderItsDescriptionAndTheBoxesFollowView)
{
    // One checked format is enough to check its group: JPEG has View 1 and the PNG record 0, so
    // Pictures is checked.
    EXPECT_EQ(L"+Pictures(+JPEG -Portable Network Graphics) -Documents(-PDF)", m_Probe.Checks());
    EXPECT_EQ(nullptr, m_Probe.Node(L"RAW")) << "a format not shown in lists is not offered";
    EXPECT_TRUE(SaveScreenshot(m_Host));
}

TEST_F(CObjectInformationTreeViewTest, LoadSetsEveryBoxFromViewAloneAndRecomputesTheGroups)
{
    // The last row stores 5 in the PDF record: any non-zero View shows as checked, not just 1.
    const struct
    {
        uint32_t Jpeg, Png, Pdf;
        const wchar_t* Shown;
    } cases[] = {
        {0, 0, 0, L"-Pictures(-JPEG -Portable Network Graphics) -Documents(-PDF)"},
        {0, 1, 0, L"+Pictures(-JPEG +Portable Network Graphics) -Documents(-PDF)"},
        {1, 1, 1, L"+Pictures(+JPEG +Portable Network Graphics) +Documents(+PDF)"},
        {0, 0, 5, L"-Pictures(-JPEG -Portable Network Graphics) +Documents(+PDF)"},
    };
    for (const auto& c : cases)
    {
        // Checks both groups first, so a load that failed to recompute them would leave a stale
        // "+" in the first row, where no format is checked.
        m_Probe.SetChecks(L"+Pictures +Documents");
        Record(1001)->View = c.Jpeg;
        Record(1003)->View = c.Png;
        Record(1002)->View = c.Pdf;
        // The scan's switch is not what this tree shows.
        for (CSignature* r : m_List.Signatures)
            r->SearchEnable = 1 - (r->View != 0);
        m_Tree.DoDataExchange(FALSE);
        EXPECT_EQ(c.Shown, m_Probe.Checks());
    }
}

TEST_F(CObjectInformationTreeViewTest, ClicksKeepTheGroupRuleAndSaveStoresViewOnly)
{
    // Each row starts with only JPEG checked. Clicking JPEG therefore clears the last checked
    // format and its group with it, while clicking Documents checks PDF too.
    const struct
    {
        const wchar_t* Clicked;
        const wchar_t* After;
        uint32_t Jpeg, Png, Pdf;
    } cases[] = {
        {L"Portable Network Graphics", L"+Pictures(+JPEG +Portable Network Graphics) -Documents(-PDF)", 1, 1, 0},
        {L"Pictures", L"-Pictures(-JPEG -Portable Network Graphics) -Documents(-PDF)", 0, 0, 0},
        {L"Documents", L"+Pictures(+JPEG -Portable Network Graphics) +Documents(+PDF)", 1, 0, 1},
        {L"JPEG", L"-Pictures(-JPEG -Portable Network Graphics) -Documents(-PDF)", 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Utf8(c.Clicked));
        for (CSignature* r : m_List.Signatures)
            r->SearchEnable = 1;
        Record(1001)->View = 1;
        Record(1002)->View = 0;
        Record(1003)->View = 0;
        // The records were just reset, but the boxes still show the previous row until this load.
        m_Tree.DoDataExchange(FALSE);
        m_Probe.ClickCheckBox(m_Probe.Node(c.Clicked));
        EXPECT_EQ(c.After, m_Probe.Checks());
        // Telling for the Pictures and JPEG rows, where the box is already clear while the record
        // still holds 1.
        EXPECT_EQ(1u, Record(1001)->View) << "a click alone changes no record";
        m_Tree.DoDataExchange(TRUE);
        EXPECT_EQ(c.Jpeg, Record(1001)->View);
        EXPECT_EQ(c.Png, Record(1003)->View);
        EXPECT_EQ(c.Pdf, Record(1002)->View);
        EXPECT_EQ(1u, Record(1004)->View) << "a format outside the tree keeps its View";
        for (CSignature* r : m_List.Signatures)
            EXPECT_EQ(1u, r->SearchEnable) << "the scan's switch is left alone";
    }
}

TEST_F(CObjectInformationTreeViewTest, SaveWritesEveryRecordBackAndLeavesThePatternValuesAsTheyWere)
{
    // A record as the registry held it before: a pattern value and an old View.
    HKEY key = nullptr;
    // The key exists before the save, so the test can tell overwritten values from those left
    // alone: View 7 must become 0 and Signature01 must survive.
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_CURRENT_USER, RecordKey(1001).c_str(), 0, nullptr, 0,
                                               KEY_WRITE, nullptr, &key, nullptr));
    const wchar_t pattern[] = L"FF D8 FF";
    ::RegSetValueExW(key, L"Signature01", 0, REG_SZ, (const BYTE*)pattern, sizeof(pattern));
    DWORD old = 7;
    ::RegSetValueExW(key, L"View", 0, REG_DWORD, (const BYTE*)&old, sizeof(old));
    ::RegCloseKey(key);

    Record(1004)->DefaultSize = 4096;  // a value no check box shows
    // PDF goes from 0 to 1 and JPEG from 1 to 0, so the save is seen to work in both directions.
    m_Probe.ClickCheckBox(m_Probe.Node(L"PDF"));
    m_Probe.ClickCheckBox(m_Probe.Node(L"JPEG"));
    m_Tree.DoDataExchange(TRUE);

    // 1003 was not clicked and 1004 has no node; both are written with the View they already had.
    const struct
    {
        uint32_t Id;
        DWORD View;
    } stored[] = {{1001, 0}, {1002, 1}, {1003, 0}, {1004, 1}};
    for (const auto& s : stored)
    {
        EXPECT_EQ(s.View, ReadDword(RecordKey(s.Id), L"View")) << s.Id;
        EXPECT_EQ(1u, ReadDword(RecordKey(s.Id), L"SearchEnable")) << s.Id;
    }
    EXPECT_EQ(4096u, ReadDword(RecordKey(1004), L"DefaultSize")) << "every value of every record goes back";
    EXPECT_EQ(L"Portable Network Graphics", ReadText(RecordKey(1003), L"Description"));
    EXPECT_EQ(L"FF D8 FF", ReadText(RecordKey(1001), L"Signature01")) << "patterns are never written";

    // A load alone writes nothing.
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
    m_Tree.DoDataExchange(FALSE);
    // The key was deleted just before the load, so the marker comes back only if the load did not
    // create the value again.
    EXPECT_EQ(0xDEADBEEFu, ReadDword(RecordKey(1001), L"View"));
}

TEST_F(CObjectInformationTreeViewTest, ADoubleClickOpensThePropertiesOfTheSelectedNode)
{
    const wchar_t* nodes[] = {L"Pictures", L"Portable Network Graphics", L"PDF"};
    for (const wchar_t* text : nodes)
    {
        SCOPED_TRACE(Utf8(text));
        m_Tree.PropertiesFor.clear();
        HTREEITEM node = m_Probe.Node(text);
        // The command works on the selection, so the node is selected before its label is
        // double-clicked.
        m_Tree.SelectItem(node);
        DoubleClick(LabelPoint(node));
        ASSERT_EQ(1u, m_Tree.PropertiesFor.size());
        EXPECT_EQ(m_Tree.GetNodeRecord(node), m_Tree.PropertiesFor[0]);
        // A group node opens its group record.
        if (std::wstring(text) == L"Pictures")
        {
            EXPECT_EQ(m_List.FindGroup((int)Record(1001)->GroupId), m_Tree.PropertiesFor[0]);
        }
    }

    // Anywhere in the tree: below the last node the selected one is still the one shown.
    m_Tree.PropertiesFor.clear();
    HTREEITEM pdf = m_Probe.Node(L"PDF");
    m_Tree.SelectItem(pdf);
    // The tree is 278 by 238 inside its host, so this point is still in its client area but below
    // the five nodes.
    DoubleClick(POINT{200, 220});
    ASSERT_EQ(1u, m_Tree.PropertiesFor.size());
    EXPECT_EQ(Record(1002), m_Tree.PropertiesFor[0]);

    // A double-click on a check box leaves the group rule intact.
    m_Tree.SelectItem(m_Probe.Node(L"JPEG"));
    // SetCheckState bypasses the group rule, so group and formats are set one by one to a state
    // that already obeys it.
    m_Tree.SetCheckState(m_Probe.Node(L"Pictures"), TRUE);
    m_Tree.SetCheckState(m_Probe.Node(L"JPEG"), TRUE);
    m_Tree.SetCheckState(m_Probe.Node(L"Portable Network Graphics"), FALSE);
    DoubleClick(m_Probe.CheckBoxPoint(m_Probe.Node(L"JPEG")));
    HTREEITEM pictures = m_Probe.Node(L"Pictures");
    // The test does not fix how often the double-click toggles JPEG; it only requires that the
    // group agrees with whatever its formats ended up as.
    BOOL anyChecked = m_Tree.GetCheckState(m_Probe.Node(L"JPEG")) ||
                      m_Tree.GetCheckState(m_Probe.Node(L"Portable Network Graphics"));
    EXPECT_EQ(anyChecked, m_Tree.GetCheckState(pictures)) << Utf8(m_Probe.Checks());
}

TEST(CObjectInformationTreeViewProperties, WithoutASelectionTheCommandDoesNothing)
{
    CSignatureList list;
    list.BuildGroups();
    HWND tree = ::CreateWindowExW(0, WC_TREEVIEWW, L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(tree);
    {
        // The inner scope ends the view's life while the control still exists; the window is
        // destroyed only afterwards.
        RecordingTree view;
        ASSERT_TRUE(view.SubclassWindow(tree, &list));
        ::SendMessageW(tree, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
        // One entry holding null means the double-click reached the command even though the tree
        // has no node to select.
        ASSERT_EQ(1u, view.PropertiesFor.size());
        EXPECT_EQ(nullptr, view.PropertiesFor[0]) << "the command runs and finds nothing to show";
        EXPECT_TRUE(view.DoDataExchange(TRUE)) << "an empty database saves nothing and fails nothing";
    }
    ::DestroyWindow(tree);
}
