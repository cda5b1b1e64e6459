// The probable file size dialog: the custom-size field a size opens with, what is shown of the find and the finds
// after it, the inputs OK takes or refuses (the dialog stays open on a size that is no size of the file), and the
// buttons' results; the per-item sizes one answer gives several finds.
#include <gtest/gtest.h>
#include "engine/recovery/CRecovery.h"
#include "engine/recovery/IRecoveryQuestions.h"
#include "engine/recovery/ProbableSize.h"
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "ui/dialogs/CProbableFileSizeDlg.h"

using namespace dialogtest;

namespace
{
const int kFormat = 9101;
const int kOtherFormat = 9102;

TEST(CProbableFileSizeUnits, TheFieldOpensInTheLargestUnitTheSizeExceeds)
{
    const struct
    {
        int64_t Size;
        int Unit;
        int64_t Number;
    } cases[] = {
        {5242880, CProbableFileSizeDlg::UnitMegabytes, 5},
        {1024, CProbableFileSizeDlg::UnitBytes, 1024},
        {1025, CProbableFileSizeDlg::UnitKilobytes, 1},
        {1048576, CProbableFileSizeDlg::UnitKilobytes, 1024},
        {1073741824LL, CProbableFileSizeDlg::UnitMegabytes, 1024},
        {3221225472LL, CProbableFileSizeDlg::UnitGigabytes, 3},
        {-1, CProbableFileSizeDlg::UnitBytes, -1},
        {0, CProbableFileSizeDlg::UnitBytes, 0},
    };
    for (const auto& c : cases)
    {
        int64_t number = 0;
        EXPECT_EQ(c.Unit, CProbableFileSizeDlg::UnitForSize(c.Size, &number)) << c.Size;
        EXPECT_EQ(c.Number, number) << c.Size;
    }
}

class CProbableFileSizeDlgTest : public CWindowTest
{
protected:
    CProbableFileSizeDlgTest() : m_Format(kFormat, 64, L"Test picture", L"Test picture file"), m_Disk(100 * 1048576LL) {}

    // Runs the dialog for the item with a script; the dialog's result.
    INT_PTR Run(CFoundItem* item, const std::function<void(HWND)>& script)
    {
        m_Dialog.reset(new CProbableFileSizeDlg(item, &m_Disk.Volume));
        return RunModal([&] { return m_Dialog->DoModal(nullptr); }, script);
    }
    std::wstring Label(HWND dialog, int id) { return Text(FindControl(dialog, id)); }

    CScopedFormat m_Format;
    CScanVolume m_Disk;
    std::unique_ptr<CProbableFileSizeDlg> m_Dialog;
};

TEST_F(CProbableFileSizeDlgTest, OpensWithTheFindTheNextFindsAndNextOfTheSameTypeChosen)
{
    CFoundItem* item = m_Disk.AddFind(1048576, kFormat);
    m_Disk.AddFind(1048576 + 512000, kOtherFormat);       // 500 KB on: the next find of any type
    m_Disk.AddFind(1048576 + 10240000, kFormat);          // 10 000 KB on: the next one of the same type
    ASSERT_TRUE(item != nullptr);
    INT_PTR result = Run(item, [&](HWND d) {
        EXPECT_EQ(L"1048576", Label(d, IDC_PS_OFFSET));
        EXPECT_EQ(item->Name, Label(d, IDC_PS_NAME));
        EXPECT_EQ(L"Deleted", Label(d, IDC_PS_CONDITION));
        EXPECT_EQ(L"64 KBytes", Label(d, IDC_PS_DEFAULT_SIZE));
        EXPECT_EQ(L"500 KBytes", Label(d, IDC_PS_NEXT_ANY));
        EXPECT_EQ(L"10 000 KBytes", Label(d, IDC_PS_NEXT_SAME));
        std::wstring description = Label(d, IDC_PS_DESCRIPTION);
        EXPECT_EQ(0u, description.find(L"The file of the '")) << Utf8(description);
        EXPECT_EQ(std::wstring::npos, description.find(L"%s")) << "the type is put into the text";
        EXPECT_TRUE(IsChecked(d, IDC_PS_RULE_NEXT_SAME));
        EXPECT_TRUE(IsChecked(d, IDC_PS_SCOPE_TYPE));
        EXPECT_FALSE(::IsWindowEnabled(FindControl(d, IDC_PS_CUSTOM_NUMBER)));
        EXPECT_FALSE(::IsWindowEnabled(FindControl(d, IDC_PS_UNIT)));
        // The store bounded the find by the next one: 512,000 bytes, shown as 500 KB.
        EXPECT_EQ(L"500", Text(FindControl(d, IDC_PS_CUSTOM_NUMBER)));
        EXPECT_EQ(L" KB", ComboText(FindControl(d, IDC_PS_UNIT)));
        Click(FindControl(d, IDC_PS_RULE_CUSTOM));
        EXPECT_TRUE(::IsWindowEnabled(FindControl(d, IDC_PS_CUSTOM_NUMBER)));
        EXPECT_TRUE(::IsWindowEnabled(FindControl(d, IDC_PS_UNIT)));
        EXPECT_TRUE(SaveScreenshot(d));
        Click(FindControl(d, IDC_PS_RULE_DEFAULT));
        EXPECT_FALSE(::IsWindowEnabled(FindControl(d, IDC_PS_CUSTOM_NUMBER)));
        Click(FindControl(d, IDC_PS_RULE_NEXT_SAME));
        Click(FindControl(d, IDOK));
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(CProbableFileSizeDlg::RuleNextSameType, m_Dialog->SizeMode) << "OK without a change: rule 3";
    EXPECT_EQ(PROBABLE_SCOPE_THIS_TYPE, m_Dialog->Scope);
    EXPECT_EQ(0, m_Dialog->CustomSize);
}

// The find's name is shown as every window shows names: its control characters and direction overrides replaced.
TEST_F(CProbableFileSizeDlgTest, TheNameIsShownInItsSafeForm)
{
    static wchar_t crafted[] = L"photo\x202Egpj.exe\x01";
    CFoundItem* item = m_Disk.AddFind(1048576, kFormat);
    ASSERT_TRUE(item != nullptr);
    wchar_t* name = item->Name;
    item->Name = crafted;
    std::wstring shown;
    Run(item, [&](HWND d) {
        shown = Label(d, IDC_PS_NAME);
        EXPECT_TRUE(SaveScreenshot(d));
        Click(FindControl(d, IDCANCEL));
    });
    item->Name = name;
    EXPECT_EQ(L"photo\xFFFDgpj.exe\xFFFD", shown) << Utf8(shown);
}

TEST_F(CProbableFileSizeDlgTest, AFindWithoutFormatOrLaterFindsShowsZeroKilobytes)
{
    CFoundItem* item = m_Disk.AddFind(4096, 0);
    ASSERT_TRUE(item != nullptr);
    Run(item, [&](HWND d) {
        EXPECT_EQ(L"0 KBytes", Label(d, IDC_PS_DEFAULT_SIZE));
        EXPECT_EQ(L"0 KBytes", Label(d, IDC_PS_NEXT_ANY));
        EXPECT_EQ(L"0 KBytes", Label(d, IDC_PS_NEXT_SAME));
        Click(FindControl(d, IDCANCEL));
    });
}

TEST_F(CProbableFileSizeDlgTest, AKnownSizeOpensTheCustomFieldInItsUnit)
{
    const struct
    {
        int64_t Size;
        const wchar_t* Number;
        const wchar_t* Unit;
    } cases[] = {{5242880, L"5", L" MB"}, {1024, L"1024", L"  B"}, {3000, L"2", L" KB"}, {-1, L"-1", L"  B"}};
    for (const auto& c : cases)
    {
        CFoundItem item = {};
        item.StartOffset = 8192;
        item.Size = c.Size;
        Run(&item, [&](HWND d) {
            EXPECT_EQ(c.Number, Text(FindControl(d, IDC_PS_CUSTOM_NUMBER))) << c.Size;
            EXPECT_EQ(c.Unit, ComboText(FindControl(d, IDC_PS_UNIT))) << c.Size;
            EXPECT_EQ(L"Live", Label(d, IDC_PS_CONDITION));
            Click(FindControl(d, IDCANCEL));
        });
    }
}

// The inputs of the custom size: taken when they are a size of one byte or more that ends inside the volume (100
// MiB from a find at 1 MiB: 99 MiB at most), refused otherwise with the dialog left open.
TEST_F(CProbableFileSizeDlgTest, TheCustomSizeIsTakenOnlyWhenItIsASizeOfTheFile)
{
    const struct
    {
        const wchar_t* Number;
        int Unit;
        bool Taken;
        int64_t Bytes;
    } cases[] = {
        {L"3", CProbableFileSizeDlg::UnitMegabytes, true, 3145728},
        {L"99", CProbableFileSizeDlg::UnitMegabytes, true, 99 * 1048576LL},
        {L"100", CProbableFileSizeDlg::UnitMegabytes, false, 0},         // past the volume's end
        {L"3", CProbableFileSizeDlg::UnitGigabytes, false, 0},
        {L"1", CProbableFileSizeDlg::UnitBytes, true, 1},
        {L"0", CProbableFileSizeDlg::UnitKilobytes, false, 0},
        {L"", CProbableFileSizeDlg::UnitKilobytes, false, 0},
        {L"-5", CProbableFileSizeDlg::UnitKilobytes, false, 0},
        {L"12x", CProbableFileSizeDlg::UnitKilobytes, false, 0},
        {L"99999999999", CProbableFileSizeDlg::UnitBytes, false, 0},   // no int
    };
    CFoundItem* item = m_Disk.AddFind(1048576, kFormat);
    ASSERT_TRUE(item != nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Utf8(c.Number));
        bool stayedOpen = false;
        INT_PTR result = Run(item, [&](HWND d) {
            AnswerCustomSize(d, c.Number, c.Unit, IDC_PS_SCOPE_ANY);
            stayedOpen = ::IsWindow(d) && ::IsWindowVisible(d);
            if (stayedOpen)
            {
                EXPECT_EQ(FindControl(d, IDC_PS_CUSTOM_NUMBER), ::GetFocus()) << "the field takes the focus";
                Click(FindControl(d, IDCANCEL));
            }
        });
        if (c.Taken)
        {
            EXPECT_FALSE(stayedOpen);
            EXPECT_EQ(IDOK, result);
            EXPECT_EQ(CProbableFileSizeDlg::RuleCustom, m_Dialog->SizeMode);
            EXPECT_EQ(PROBABLE_SCOPE_ANY_TYPE, m_Dialog->Scope);
            EXPECT_EQ(c.Bytes, m_Dialog->CustomSize);
        }
        else
        {
            EXPECT_TRUE(stayedOpen);
            EXPECT_EQ(IDCANCEL, result);
            EXPECT_EQ(0, m_Dialog->CustomSize);
        }
    }
}

TEST_F(CProbableFileSizeDlgTest, AnotherRuleIgnoresWhatTheDisabledFieldHolds)
{
    CFoundItem* item = m_Disk.AddFind(1048576, kFormat);
    INT_PTR result = Run(item, [&](HWND d) {
        TypeText(FindControl(d, IDC_PS_CUSTOM_NUMBER), L"");
        Click(FindControl(d, IDC_PS_RULE_DEFAULT));
        Click(FindControl(d, IDC_PS_SCOPE_FILE));
        Click(FindControl(d, IDOK));
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(CProbableFileSizeDlg::RuleDefaultSize, m_Dialog->SizeMode);
    EXPECT_EQ(PROBABLE_SCOPE_THIS_FILE, m_Dialog->Scope);
}

TEST_F(CProbableFileSizeDlgTest, SkipCancelAndTheCloseBoxEndWithTheirResults)
{
    CFoundItem* item = m_Disk.AddFind(1048576, kFormat);
    const struct
    {
        const char* What;
        std::function<void(HWND)> Press;
        INT_PTR Result;
    } cases[] = {
        {"Skip File", [](HWND d) { Click(FindControl(d, CProbableFileSizeDlg::SkipFile)); }, CProbableFileSizeDlg::SkipFile},
        {"Cancel", [](HWND d) { Click(FindControl(d, IDCANCEL)); }, IDCANCEL},
        {"close box", [](HWND d) { ::SendMessageW(d, WM_CLOSE, 0, 0); }, IDCANCEL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Result, Run(item, c.Press)) << c.What;
}

TEST_F(CProbableFileSizeDlgTest, HelpOpensTheProgramsHelpAndLeavesTheDialogOpen)
{
    CFoundItem* item = m_Disk.AddFind(1048576, kFormat);
    Run(item, [&](HWND d) {
        Click(FindControl(d, ID_HELP));
        EXPECT_TRUE(::IsWindowVisible(d));
        Click(FindControl(d, IDCANCEL));
    });
    ASSERT_EQ(1u, ShellCalls.size());
    EXPECT_NE(std::wstring::npos, ShellCalls[0].File.find(L".chm"));
}

// One answer for several finds gives each the size its rule gives it, never the first find's size.
TEST_F(CProbableFileSizeDlgTest, OneRuleGivesEachFindItsOwnSize)
{
    CFoundItem* a = m_Disk.AddFind(1048576, kFormat);
    CFoundItem* b = m_Disk.AddFind(1048576 + 4096, kOtherFormat);
    CFoundItem* c = m_Disk.AddFind(1048576 + 20480, kFormat);
    CFoundItem* last = m_Disk.AddFind(100 * 1048576LL - 10240, kFormat);
    const struct
    {
        CFoundItem* Item;
        int Rule;
        int64_t Custom;
        int64_t Size;
    } cases[] = {
        {a, CProbableFileSizeDlg::RuleNextAny, 0, 4096},
        {b, CProbableFileSizeDlg::RuleNextAny, 0, 16384},
        {a, CProbableFileSizeDlg::RuleNextSameType, 0, 20480},
        {b, CProbableFileSizeDlg::RuleNextSameType, 0, -1},               // no later find of its format, no default
        {c, CProbableFileSizeDlg::RuleNextSameType, 0, 100 * 1048576LL - 10240 - (1048576 + 20480)},
        {a, CProbableFileSizeDlg::RuleDefaultSize, 0, 64 * 1024},
        {last, CProbableFileSizeDlg::RuleDefaultSize, 0, 10240},           // cut at the volume's end
        {last, CProbableFileSizeDlg::RuleNextAny, 0, 10240},
        {a, CProbableFileSizeDlg::RuleCustom, 5000, 5000},
        {last, CProbableFileSizeDlg::RuleCustom, 1048576, 10240},
    };
    for (const auto& k : cases)
        EXPECT_EQ(k.Size, ProbableFileSize(&m_Disk.Volume, *k.Item, k.Rule, k.Custom))
            << "find at " << k.Item->StartOffset << ", rule " << k.Rule;
}

// The three sizes the dialog shows are the sizes the recovery job writes under the same rule, also where no later
// find bounds the file, or where the only later one lies past the volume's end (a broken record): the default size
// then, never the distance to that record nor the rest of the volume.
TEST_F(CProbableFileSizeDlgTest, WhatTheDialogShowsIsWhatTheJobWrites)
{
    const int kSmallFormat = 9103;
    CScopedFormat small(kSmallFormat, 32, L"Test sound", L"Test sound file");
    CFoundItem* first = m_Disk.AddFind(1048576, kFormat);
    m_Disk.AddFind(1048576 + 512000, kOtherFormat);
    CFoundItem* late = m_Disk.AddFind(70 * 1048576LL, kSmallFormat);   // no later find of its format at all
    m_Disk.AddFind(90 * 1048576LL, kFormat);
    ASSERT_TRUE(first != nullptr && late != nullptr);
    m_Disk.Volume.Size = 80 * 1048576LL;   // the last find now lies past the end
    m_Disk.Volume.TotalSectors = m_Disk.Volume.Size / 512;
    const int labels[3] = {IDC_PS_DEFAULT_SIZE, IDC_PS_NEXT_ANY, IDC_PS_NEXT_SAME};
    const struct
    {
        CFoundItem* Item;
        const wchar_t* Shown[3];   // default, next of any type, next of the same type
        int64_t Written[3];
    } cases[] = {
        {first, {L"64 KBytes", L"500 KBytes", L"64 KBytes"}, {65536, 512000, 65536}},
        {late, {L"32 KBytes", L"32 KBytes", L"32 KBytes"}, {32768, 32768, 32768}},
    };
    CTempFolder temp(L"vantrell_probable_size");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Item->StartOffset);
        std::wstring shown[3];
        Run(c.Item, [&](HWND d) {
            for (int i = 0; i < 3; ++i)
                shown[i] = Label(d, labels[i]);
            Click(FindControl(d, IDCANCEL));
        });
        for (int rule = CProbableFileSizeDlg::RuleDefaultSize; rule <= CProbableFileSizeDlg::RuleNextSameType; ++rule)
        {
            SCOPED_TRACE(rule);
            EXPECT_EQ(c.Shown[rule - 1], shown[rule - 1]);
            CRecovery job;
            job.Volume = &m_Disk.Volume;
            job.SizeMode = rule;
            job.RecoverFile(c.Item, temp.Path.c_str());
            std::vector<CRecoveryResult> results = job.GetResults();
            ASSERT_EQ(1u, results.size());
            EXPECT_EQ(c.Written[rule - 1], results[0].Expected) << "the size written";
            EXPECT_EQ(results[0].Expected, ProbableFileSize(&m_Disk.Volume, *c.Item, rule, 0));
        }
    }
}
}
