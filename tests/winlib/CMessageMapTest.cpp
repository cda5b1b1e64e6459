// Message maps: every kind of entry, chaining to a base, a member and an alternate section, the handled flag,
// and the reflection of notifications to the controls that sent them.
#include <gtest/gtest.h>
#include "WinlibTestUtil.h"
#include "winlib/CWindowImpl.h"
#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_Trace;

// Logs who ran and passes the result through, so that a handler can do both in one return
// statement.
LRESULT Note(const char* who, LRESULT result)
{
    g_Trace.push_back(who);
    return result;
}

// One handler of each entry kind, each answering with its own number.
class EntryMap : public CMessageMap
{
public:
    // The map is searched in the order written, and the first matching entry that keeps the
    // handled flag set ends the search. Narrow entries therefore stand above the general ones: a
    // code handler accepts its code from any id, so placed higher it would take messages meant for
    // an id or a range.
    BEGIN_MSG_MAP(EntryMap)
        MESSAGE_HANDLER(WM_USER + 1, OnMessage)
        MESSAGE_RANGE_HANDLER(WM_USER + 10, WM_USER + 19, OnRange)
        COMMAND_ID_HANDLER(100, OnCommandId)
        COMMAND_HANDLER(101, 5, OnCommandIdCode)
        COMMAND_RANGE_CODE_HANDLER(300, 309, 9, OnCommandRangeCode)
        COMMAND_RANGE_HANDLER(200, 209, OnCommandRange)
        COMMAND_CODE_HANDLER(7, OnCommandCode)
        NOTIFY_HANDLER(400, NM_CLICK, OnNotifyIdCode)
        NOTIFY_ID_HANDLER(401, OnNotifyId)
        NOTIFY_RANGE_CODE_HANDLER(600, 609, NM_RCLICK, OnNotifyRangeCode)
        NOTIFY_RANGE_HANDLER(500, 509, OnNotifyRange)
        NOTIFY_CODE_HANDLER(NM_OUTOFMEMORY, OnOutOfMemory)
        NOTIFY_CODE_HANDLER(NM_DBLCLK, OnNotifyCode)
    END_MSG_MAP()

    LRESULT OnMessage(UINT, WPARAM, LPARAM, BOOL&) { return Note("message", 1); }
    // Answers with the offset from WM_USER, so both ends of the range, 10 and 19, can be checked
    // by value.
    LRESULT OnRange(UINT msg, WPARAM, LPARAM, BOOL&) { return Note("range", (LRESULT)(msg - WM_USER)); }
    LRESULT OnCommandId(WORD, WORD, HWND, BOOL&) { return Note("command id", 3); }
    LRESULT OnCommandIdCode(WORD, WORD, HWND, BOOL&) { return Note("command id+code", 4); }
    // The id comes back as the result, which proves the handler was given the real id and not the
    // range's start.
    LRESULT OnCommandRangeCode(WORD, WORD id, HWND, BOOL&) { return Note("command range+code", id); }
    LRESULT OnCommandRange(WORD, WORD id, HWND, BOOL&) { return Note("command range", id); }
    LRESULT OnCommandCode(WORD code, WORD, HWND, BOOL&) { return Note("command code", code); }
    LRESULT OnNotifyIdCode(int, LPNMHDR, BOOL&) { return Note("notify id+code", 8); }
    LRESULT OnNotifyId(int, LPNMHDR, BOOL&) { return Note("notify id", 9); }
    LRESULT OnNotifyRangeCode(int, LPNMHDR h, BOOL&) { return Note("notify range+code", (LRESULT)h->idFrom); }
    LRESULT OnNotifyRange(int, LPNMHDR h, BOOL&) { return Note("notify range", (LRESULT)h->idFrom); }
    LRESULT OnOutOfMemory(int, LPNMHDR, BOOL&) { return Note("notify out of memory", 12); }
    LRESULT OnNotifyCode(int, LPNMHDR, BOOL&) { return Note("notify code", 13); }
};
}

TEST(CMessageMap, EachEntryKindTakesExactlyItsMessages)
{
    struct Case
    {
        UINT msg;
        WORD id;
        // Signed, because the NM_ codes are negative numbers; they become UINT again when the
        // header is built.
        int code;
        const char* who; // "" = no entry takes it
        LRESULT result;
    } cases[] = {
        {WM_USER + 1, 0, 0, "message", 1},
        {WM_USER + 2, 0, 0, "", 0},
        {WM_USER + 10, 0, 0, "range", 10},
        {WM_USER + 19, 0, 0, "range", 19},
        {WM_USER + 20, 0, 0, "", 0},
        {WM_COMMAND, 100, 0, "command id", 3},
        {WM_COMMAND, 100, 77, "command id", 3},
        {WM_COMMAND, 101, 5, "command id+code", 4},
        {WM_COMMAND, 101, 6, "", 0},
        {WM_COMMAND, 200, 1, "command range", 200},
        {WM_COMMAND, 209, 1, "command range", 209},
        {WM_COMMAND, 210, 1, "", 0},
        {WM_COMMAND, 305, 9, "command range+code", 305},
        {WM_COMMAND, 305, 8, "", 0},
        {WM_COMMAND, 999, 7, "command code", 7},
        {WM_NOTIFY, 400, (int)NM_CLICK, "notify id+code", 8},
        {WM_NOTIFY, 400, (int)NM_RCLICK, "", 0},
        {WM_NOTIFY, 401, 12345, "notify id", 9},
        {WM_NOTIFY, 500, (int)NM_CLICK, "notify range", 500},
        {WM_NOTIFY, 509, (int)NM_CLICK, "notify range", 509},
        {WM_NOTIFY, 605, (int)NM_RCLICK, "notify range+code", 605},
        {WM_NOTIFY, 605, (int)NM_CLICK, "", 0},
        // NM_OUTOFMEMORY is the code whose bits read as -1: it must not stand for "any code".
        {WM_NOTIFY, 777, (int)NM_OUTOFMEMORY, "notify out of memory", 12},
        {WM_NOTIFY, 777, (int)NM_DBLCLK, "notify code", 13},
        {WM_NOTIFY, 777, (int)NM_SETFOCUS, "", 0},
    };
    // Near misses matter as much as hits here. Command 305 with code 8 falls inside 300 to 309,
    // but that entry wants code 9, no other range covers 305, and the code entry wants 7, so
    // nothing takes it.
    EntryMap map;
    for (const Case& c : cases)
    {
        g_Trace.clear();
        NMHDR hdr = {nullptr, c.id, (UINT)c.code};
        // A command packs id and code into wParam. A notification puts the id there and passes a
        // pointer to the header in lParam. Plain messages carry zeros.
        WPARAM w = c.msg == WM_COMMAND ? MAKEWPARAM(c.id, c.code) : (c.msg == WM_NOTIFY ? c.id : 0);
        LPARAM l = c.msg == WM_NOTIFY ? (LPARAM)&hdr : 0;
        LRESULT result = -1;
        // Called directly with a null window handle, as the lookup needs no real window. The last
        // argument, 0, selects the map's default section.
        BOOL handled = map.ProcessWindowMessage(nullptr, c.msg, w, l, result, 0);
        EXPECT_EQ(*c.who != 0, handled != FALSE) << c.msg << " " << c.id << " " << c.code;
        EXPECT_EQ(std::string(c.who), g_Trace.empty() ? "" : g_Trace[0]) << c.msg << " " << c.id;
        // The result is compared only when an entry took the message; otherwise it means nothing.
        if (handled)
        {
            EXPECT_EQ(c.result, result) << c.msg << " " << c.id;
        }
    }
    // A WM_NOTIFY without a header is left alone rather than read.
    LRESULT result = 0;
    // Id 401 has an entry that accepts every code, so the null header is the only reason for the
    // refusal.
    EXPECT_FALSE(map.ProcessWindowMessage(nullptr, WM_NOTIFY, 401, 0, result, 0));
}

namespace
{
class ChainBase : public CMessageMap
{
public:
    // Two sections in one map: the entries before ALT_MSG_MAP belong to section 0, those after it
    // to section 1. A call searches only the section whose number it is given.
    BEGIN_MSG_MAP(ChainBase)
        MESSAGE_HANDLER(WM_USER + 1, OnFirst)
        MESSAGE_HANDLER(WM_USER + 3, OnThird)
    ALT_MSG_MAP(1)
        MESSAGE_HANDLER(WM_USER + 4, OnAltFourth)
    END_MSG_MAP()
    LRESULT OnFirst(UINT, WPARAM, LPARAM, BOOL&) { return Note("base", 10); }
    LRESULT OnThird(UINT, WPARAM, LPARAM, BOOL&) { return Note("base", 30); }
    LRESULT OnAltFourth(UINT, WPARAM, LPARAM, BOOL&) { return Note("base alt", 40); }
};

class ChainMember : public CMessageMap
{
public:
    // WM_USER + 4 is here in the default section and also in section 1 of ChainBase, so the
    // answer, 41 or 40, shows which chain came first. WM_USER + 5 exists only in section 7 and can
    // be reached only by asking for that number.
    BEGIN_MSG_MAP(ChainMember)
        MESSAGE_HANDLER(WM_USER + 2, OnSecond)
        MESSAGE_HANDLER(WM_USER + 4, OnFourth)
    ALT_MSG_MAP(7)
        MESSAGE_HANDLER(WM_USER + 5, OnAltFifth)
        MESSAGE_HANDLER(WM_USER + 6, OnAltSixth)
    END_MSG_MAP()
    LRESULT OnSecond(UINT, WPARAM, LPARAM, BOOL&) { return Note("member", 20); }
    LRESULT OnFourth(UINT, WPARAM, LPARAM, BOOL&) { return Note("member", 41); }
    LRESULT OnAltFifth(UINT, WPARAM, LPARAM, BOOL&) { return Note("member alt", 50); }
    // Looks at the message and passes it on.
    LRESULT OnAltSixth(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        // With the flag cleared, the search continues past this entry and the value returned here
        // does not count as an answer.
        handled = FALSE;
        return Note("member alt passes", 0);
    }
};

class Chained : public ChainBase
{
public:
    ChainMember member;
    // The order of entries decides every result. WM_USER + 1 runs the own handler, which passes it
    // on, finds nothing in the member's section 7, and is answered by ChainBase with 10. WM_USER +
    // 4 meets the member's plain chain before section 1 of ChainBase and gives 41. WM_USER + 6
    // stops at the own entry, above all the chains. Moving a line changes these outcomes.
    BEGIN_MSG_MAP(Chained)
        MESSAGE_HANDLER(WM_USER + 1, OnFirstPasses)
        MESSAGE_HANDLER(WM_USER + 6, OnSixth)
        CHAIN_MSG_MAP_ALT_MEMBER(member, 7)
        CHAIN_MSG_MAP(ChainBase)
        CHAIN_MSG_MAP_MEMBER(member)
        CHAIN_MSG_MAP_ALT(ChainBase, 1)
    ALT_MSG_MAP(2)
        MESSAGE_HANDLER(WM_USER + 3, OnAltThird)
    END_MSG_MAP()
    LRESULT OnFirstPasses(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        // Not handled yet: the 0 returned here is replaced by the 10 from ChainBase.
        handled = FALSE;
        return Note("own passes", 0);
    }
    // Reached only after the member's alternate section let the message go.
    LRESULT OnSixth(UINT, WPARAM, LPARAM, BOOL&) { return Note("own", 60); }
    LRESULT OnAltThird(UINT, WPARAM, LPARAM, BOOL&) { return Note("own alt", 31); }
};
}

TEST(CMessageMap, ChainsRunInMapOrderAndAHandlerCanPassAMessageOn)
{
    struct Case
    {
        UINT msg;
        // The section to search. The chains are part of section 0, so WM_USER + 1 finds nothing in
        // section 2, and a number the map does not have, such as 5, handles nothing at all.
        DWORD mapId;
        std::vector<std::string> trace;
        LRESULT result; // -1: unhandled
    } cases[] = {
        {WM_USER + 1, 0, {"own passes", "base"}, 10},
        {WM_USER + 2, 0, {"member"}, 20},
        {WM_USER + 3, 0, {"base"}, 30},
        // The member's plain section comes before the base's alternate one.
        {WM_USER + 4, 0, {"member"}, 41},
        {WM_USER + 5, 0, {"member alt"}, 50},
        {WM_USER + 6, 0, {"own"}, 60},
        {WM_USER + 9, 0, {}, -1},
        // Asked for its alternate section, the class runs only that one.
        {WM_USER + 3, 2, {"own alt"}, 31},
        {WM_USER + 1, 2, {}, -1},
        {WM_USER + 3, 5, {}, -1},
    };
    Chained map;
    for (const Case& c : cases)
    {
        g_Trace.clear();
        LRESULT result = -1;
        BOOL handled = map.ProcessWindowMessage(nullptr, c.msg, 0, 0, result, c.mapId);
        // The whole trace is compared, so a handler that ran and passed the message on must show
        // up as well.
        EXPECT_EQ(c.trace, g_Trace) << c.msg - WM_USER << " in " << c.mapId;
        // An unhandled message is mapped to -1, whatever result holds, so one column covers both
        // outcomes.
        EXPECT_EQ(c.result, handled ? result : -1) << c.msg - WM_USER << " in " << c.mapId;
    }
    // A member reached through a plain chain in its own alternate map, and through the alternate chain.
    g_Trace.clear();
    LRESULT result = 0;
    // Section 7 has an entry for WM_USER + 5 and the default section has none, so the same message
    // succeeds here and fails on the next line.
    EXPECT_TRUE(map.member.ProcessWindowMessage(nullptr, WM_USER + 5, 0, 0, result, 7));
    EXPECT_FALSE(map.member.ProcessWindowMessage(nullptr, WM_USER + 5, 0, 0, result, 0));
}

namespace
{
const int kReflectedButton = 11, kPlainButton = 12, kOwnerDraw = 13, kSilentButton = 14, kDefaultStatic = 15;

// A button that handles its own click and owner drawing, as reflected back by its parent.
class ReflectedButton : public CWindowImpl<ReflectedButton>
{
public:
    int clicks = 0, draws = 0;
    // Reflected messages come back under shifted OCM_ numbers, which lets the control tell a
    // notice about itself from one sent by a child of its own. The REFLECTED_ entries and
    // OCM_DRAWITEM match those numbers; a plain WM_COMMAND entry would not.
    BEGIN_MSG_MAP(ReflectedButton)
        REFLECTED_COMMAND_CODE_HANDLER(BN_CLICKED, OnClicked)
        MESSAGE_HANDLER(OCM_DRAWITEM, OnDrawItem)
        REFLECTED_NOTIFY_CODE_HANDLER(NM_CUSTOMDRAW, OnCustomDraw)
    END_MSG_MAP()
    LRESULT OnClicked(WORD, WORD, HWND, BOOL&)
    {
        ++clicks;
        return 7;
    }
    LRESULT OnDrawItem(UINT, WPARAM, LPARAM, BOOL&)
    {
        ++draws;
        // TRUE reports that the item was drawn, and the sender must receive this value.
        return TRUE;
    }
    LRESULT OnCustomDraw(int, LPNMHDR, BOOL&) { return CDRF_NOTIFYITEMDRAW; }
};

// A subclassed control whose map has nothing for reflected messages.
class SilentButton : public CWindowImpl<SilentButton>
{
public:
    // A map with an entry that no reflected message matches: the control is subclassed, yet it
    // leaves every notice to the parent.
    BEGIN_MSG_MAP(SilentButton)
        MESSAGE_HANDLER(WM_USER + 77, OnPrivate)
    END_MSG_MAP()
    LRESULT OnPrivate(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
};

// A static that answers every reflected message the default way.
class DefaultStatic : public CWindowImpl<DefaultStatic>
{
public:
    BEGIN_MSG_MAP(DefaultStatic)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()
};

class ReflectingParent : public CWindowImpl<ReflectingParent>
{
public:
    static LPCWSTR GetWndClassName() { return L"WinlibTestReflectingParent"; }
    // Reflection must come first. Each notice is offered to its control, and only if the control
    // leaves it do the parent's own entries below get their turn; placed above, they would take
    // the notice before the control saw it.
    BEGIN_MSG_MAP(ReflectingParent)
        REFLECT_NOTIFICATIONS()
        MESSAGE_HANDLER(WM_COMMAND, OnParentCommand)
        MESSAGE_HANDLER(WM_NOTIFY, OnParentNotify)
        MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnParentColor)
    END_MSG_MAP()
    LRESULT OnParentCommand(UINT, WPARAM, LPARAM, BOOL&) { return Note("parent command", 100); }
    LRESULT OnParentNotify(UINT, WPARAM, LPARAM, BOOL&) { return Note("parent notify", 101); }
    // A value that is not a brush, logged like the others, so the test can tell if this handler
    // ran instead of the control's default.
    LRESULT OnParentColor(UINT, WPARAM, LPARAM, BOOL&) { return Note("parent colour", 102); }
};
}

TEST(CMessageMap, ReflectedNotificationsReachTheControlAndFallBackToTheParent)
{
    ReflectingParent parent;
    RECT rc = {0, 0, 300, 200};
    ASSERT_TRUE(parent.Create(nullptr, rc, L"reflect", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN) != nullptr);
    HINSTANCE inst = ::GetModuleHandleW(nullptr);
    // Children of the parent under test; the id travels in the menu argument, as usual for child
    // windows.
    auto button = [&](int id, DWORD style) {
        return ::CreateWindowExW(0, L"BUTTON", L"b", WS_CHILD | WS_VISIBLE | style, 0, 0, 50, 20, parent.m_hWnd,
                                 (HMENU)(INT_PTR)id, inst, nullptr);
    };
    HWND reflected = button(kReflectedButton, BS_PUSHBUTTON);
    HWND plain = button(kPlainButton, BS_PUSHBUTTON);
    HWND ownerDraw = button(kOwnerDraw, BS_OWNERDRAW);
    HWND silent = button(kSilentButton, BS_PUSHBUTTON);
    HWND staticCtl = ::CreateWindowExW(0, L"STATIC", L"s", WS_CHILD | WS_VISIBLE, 0, 30, 50, 20, parent.m_hWnd,
                                       (HMENU)(INT_PTR)kDefaultStatic, inst, nullptr);
    // Two objects of one class on two buttons. Their counters are separate, so the click and the
    // drawing can each be traced to the right control.
    ReflectedButton reflectedObj, ownerDrawObj;
    SilentButton silentObj;
    DefaultStatic staticObj;
    // Subclassing is what lets a control receive reflected messages in a map. The plain button is
    // left without it, to show a control that has no map at all.
    ASSERT_TRUE(reflectedObj.SubclassWindow(reflected));
    ASSERT_TRUE(ownerDrawObj.SubclassWindow(ownerDraw));
    ASSERT_TRUE(silentObj.SubclassWindow(silent));
    ASSERT_TRUE(staticObj.SubclassWindow(staticCtl));

    // The message's lParam points to this struct, which names the control by handle and by id.
    DRAWITEMSTRUCT dis = {};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = kOwnerDraw;
    dis.hwndItem = ownerDraw;
    NMHDR custom = {reflected, (UINT_PTR)kReflectedButton, (UINT)NM_CUSTOMDRAW};
    NMHDR plainNotify = {plain, (UINT_PTR)kPlainButton, (UINT)NM_CUSTOMDRAW};
    NMHDR silentNotify = {silent, (UINT_PTR)kSilentButton, (UINT)NM_CUSTOMDRAW};
    // A real device context is needed for the colour message at the end, where the default
    // procedure sets colours on it.
    HDC dc = ::GetDC(parent.m_hWnd);
    struct Case
    {
        const char* name;
        UINT msg;
        WPARAM w;
        LPARAM l;
        // The parent's handlers all log through Note, so an empty trace together with the expected
        // result means the control gave the answer.
        const char* parentSaw; // "" when the control answered
        LRESULT result;
    } cases[] = {
        {"click of a reflecting control", WM_COMMAND, MAKEWPARAM(kReflectedButton, BN_CLICKED), (LPARAM)reflected, "", 7},
        {"custom draw of a reflecting control", WM_NOTIFY, kReflectedButton, (LPARAM)&custom, "", CDRF_NOTIFYITEMDRAW},
        {"owner drawing", WM_DRAWITEM, kOwnerDraw, (LPARAM)&dis, "", TRUE},
        {"click of a plain control", WM_COMMAND, MAKEWPARAM(kPlainButton, BN_CLICKED), (LPARAM)plain,
         "parent command", 100},
        {"notice of a plain control", WM_NOTIFY, kPlainButton, (LPARAM)&plainNotify, "parent notify", 101},
        {"a menu command", WM_COMMAND, MAKEWPARAM(500, 0), 0, "parent command", 100},
        {"click the control's map leaves", WM_COMMAND, MAKEWPARAM(kSilentButton, BN_CLICKED), (LPARAM)silent,
         "parent command", 100},
        {"notice the control's map leaves", WM_NOTIFY, kSilentButton, (LPARAM)&silentNotify, "parent notify", 101},
    };
    // The menu command has no control handle in lParam, so there is nothing to reflect to and the
    // parent handles it directly.
    for (const Case& c : cases)
    {
        g_Trace.clear();
        // Sent rather than posted: the handlers have finished, and the trace is complete, when the
        // call returns.
        LRESULT result = ::SendMessageW(parent.m_hWnd, c.msg, c.w, c.l);
        EXPECT_EQ(std::string(c.parentSaw), g_Trace.empty() ? "" : g_Trace[0]) << c.name;
        EXPECT_EQ(c.result, result) << c.name;
    }
    // Exactly one each over all the rows: no notice was delivered twice or to the wrong button.
    EXPECT_EQ(1, reflectedObj.clicks);
    EXPECT_EQ(1, ownerDrawObj.draws);

    // The default reflection gives the control's usual colours: a brush, and the parent's own handler is skipped.
    g_Trace.clear();
    LRESULT brush = ::SendMessageW(parent.m_hWnd, WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)staticCtl);
    // The check for a nonzero brush is not enough alone, because the parent's handler would return
    // 102. The empty trace shows that it did not run.
    EXPECT_TRUE(g_Trace.empty());
    EXPECT_NE(0, brush);
    ::ReleaseDC(parent.m_hWnd, dc);
    ::DestroyWindow(parent.m_hWnd);
}

namespace
{
// Lays children out only; their notices belong to its parent.
class Forwarder : public CWindowImpl<Forwarder>
{
public:
    static LPCWSTR GetWndClassName() { return L"WinlibTestForwarder"; }
    // The map has no handlers of its own; whatever its children report goes up to its parent.
    BEGIN_MSG_MAP(Forwarder)
        FORWARD_NOTIFICATIONS()
    END_MSG_MAP()
};
}

TEST(CMessageMap, ForwardedNotificationsReachTheParentUnchanged)
{
    CTestHost host;
    ASSERT_TRUE(host.CreateHost() != nullptr);
    Forwarder middle;
    RECT rc = {0, 0, 200, 100};
    ASSERT_TRUE(middle.Create(host.m_hWnd, rc, nullptr, WS_CHILD | WS_VISIBLE) != nullptr);
    // A child of the middle window, and so a grandchild of the host, which would not normally get
    // the button's notices.
    HWND button = ::CreateWindowExW(0, L"BUTTON", L"b", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, middle.m_hWnd,
                                    (HMENU)(INT_PTR)33, ::GetModuleHandleW(nullptr), nullptr);
    // The header names the button as sender, and must still do so when the host reads it.
    NMHDR hdr = {button, 33, (UINT)NM_CLICK};
    ::SendMessageW(middle.m_hWnd, WM_COMMAND, MAKEWPARAM(33, BN_CLICKED), (LPARAM)button);
    ::SendMessageW(middle.m_hWnd, WM_NOTIFY, 33, (LPARAM)&hdr);
    // The window's own scroll bar is its own business.
    ::SendMessageW(middle.m_hWnd, WM_VSCROLL, SB_LINEDOWN, 0);
    // Exactly two entries: the scroll message has a null lParam, meaning that it comes from the
    // window's own scroll bar, and is not passed up. Id and code arrive unchanged, with NM_CLICK
    // printed as its signed value, -2.
    EXPECT_EQ((std::vector<std::wstring>{L"command 33/0 from window", L"notify 33/-2"}), host.Seen);
}
