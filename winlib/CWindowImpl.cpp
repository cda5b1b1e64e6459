// Window procedure of the layer's windows: the hand-over of the object being created, the chain of objects
// attached to one window, subclassing and its undoing, and the safe routing of messages into message maps.
#include "winlib/CWindowImpl.h"
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace winlib
{
namespace
{
// One slot per kind of creation, filled just before the system call and emptied by the first
// message. Being per thread, it keeps windows made at the same time on two threads from swapping
// objects.
thread_local void* g_Creating[3] = {nullptr, nullptr, nullptr};

// Marks a live object; a pointer found on a window is used only when it carries this and names the window.
const DWORD kCookie = 0x574C4F42;
// A chain longer than this is a corrupted one; walking stops there.
const int kMaxChain = 64;

// The atom stands in for the property's name, so the lookups made for every message pass a small
// number instead of a string.
ATOM PropAtom(const wchar_t* name)
{
    ATOM atom = ::GlobalAddAtomW(name);
    return atom;
}

LPCWSTR ObjectProp()
{
    static ATOM atom = PropAtom(L"Winlib.WindowObject");
    return MAKEINTATOM(atom);
}

LPCWSTR ProcProp()
{
    static ATOM atom = PropAtom(L"Winlib.WindowProc");
    return MAKEINTATOM(atom);
}

// The procedure each of the layer's window classes hands unhandled messages to.
std::mutex g_ClassLock;
// Keyed by class name, filled by RegisterClassOnce and read by ClassOriginal, both under
// g_ClassLock.
std::map<std::wstring, WNDPROC> g_ClassOriginals;

// The fallback for a window that carries no saved procedure of its own. A class that is not in the
// map gets DefWindowProcW.
WNDPROC ClassOriginal(HWND h)
{
    wchar_t name[256];
    if (!::GetClassNameW(h, name, 256))
        return ::DefWindowProcW;
    std::lock_guard<std::mutex> guard(g_ClassLock);
    auto it = g_ClassOriginals.find(name);
    return it == g_ClassOriginals.end() ? ::DefWindowProcW : it->second;
}
}

void SetCreatingObject(void* p, CreatingKind kind)
{
    g_Creating[kind] = p;
}

// Emptying the slot while reading it keeps a child window, created inside the parent's first
// messages, from adopting the parent's object.
void* TakeCreatingObject(CreatingKind kind)
{
    void* p = g_Creating[kind];
    g_Creating[kind] = nullptr;
    return p;
}

HINSTANCE ModuleInstance()
{
    HINSTANCE h = g_Module.GetModuleInstance();
    return h ? h : ::GetModuleHandleW(nullptr);
}

// An exception must not travel through the system code that called the window procedure. It is
// stopped here and the message counts as unhandled, so the next object or the original procedure
// gets it.
BOOL RouteMessage(CMessageMap* map, HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT& result)
{
    try
    {
        return map->ProcessWindowMessage(h, msg, w, l, result, 0);
    }
    catch (...)
    {
        return FALSE;
    }
}

// For most messages a dialog procedure returns only TRUE for handled, and the real result goes
// through DWLP_MSGRESULT. A WM_CTLCOLORSTATIC brush, by contrast, has to be the return value
// itself.
INT_PTR DialogResult(HWND h, UINT msg, LRESULT result)
{
    switch (msg)
    {
    // These return their result directly instead of through DWLP_MSGRESULT.
    case WM_INITDIALOG:
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_QUERYDRAGICON:
    case WM_VKEYTOITEM:
        return (INT_PTR)result;
    }
    ::SetWindowLongPtrW(h, DWLP_MSGRESULT, result);
    return TRUE;
}

CWindowImplBase::CWindowImplBase() : m_Cookie(kCookie)
{
}

CWindowImplBase::~CWindowImplBase()
{
    // An object that dies before its window must leave the chain, or the window property would
    // keep pointing at freed memory.
    if (m_hWndAttached && ::IsWindow(m_hWndAttached))
        Unlink(true);
    // Cleared only after Unlink, because FindTop must still recognise this object there.
    m_Cookie = 0;
}

CWindowImplBase* CWindowImplBase::FindTop(HWND h)
{
    CWindowImplBase* p = (CWindowImplBase*)::GetPropW(h, ObjectProp());
    if (p && p->m_Cookie == kCookie && p->m_hWndAttached == h)
        return p;
    return nullptr;
}

// Null with lost unset means obj was the last in the chain. With lost set, obj is no longer on the
// window. It is only compared, never dereferenced, so it may already have been deleted.
CWindowImplBase* CWindowImplBase::NextAfter(HWND h, CWindowImplBase* obj, bool& lost)
{
    // Walked afresh each time: a handler may have taken objects off the window.
    int n = 0;
    for (CWindowImplBase* p = FindTop(h); p && n < kMaxChain; p = p->m_pNext, ++n)
    {
        if (p == obj)
            return p->m_pNext;
    }
    lost = true;
    return nullptr;
}

// The procedure saved on the window comes first, since it is the one replaced by subclassing; the
// class map is asked only when there is none.
LRESULT CWindowImplBase::CallOriginal(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    WNDPROC original = (WNDPROC)::GetPropW(h, ProcProp());
    if (!original)
        original = ClassOriginal(h);
    return ::CallWindowProcW(original, h, msg, w, l);
}

// The new object goes in front, so the latest one attached sees messages first. The old top must
// be read before the property is overwritten.
void CWindowImplBase::Attach(HWND h)
{
    m_pNext = FindTop(h);
    m_hWndAttached = h;
    SetWindowHandle(h);
    ::SetPropW(h, ObjectProp(), (HANDLE)this);
}

LRESULT CALLBACK CWindowImplBase::WindowProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    CWindowImplBase* top = FindTop(h);
    // A window with no trace of an object yet is one that Create is making right now.
    if (!top && !::GetPropW(h, ObjectProp()) && !::GetPropW(h, ProcProp()))
    {
        if (CWindowImplBase* creating = (CWindowImplBase*)TakeCreatingObject(CreatingWindow))
        {
            ::SetPropW(h, ProcProp(), (HANDLE)creating->m_pfnClassOriginal);
            creating->Attach(h);
            // From here the object receives this very message, so its map also sees the ones sent
            // during creation.
            top = creating;
        }
    }
    if (top)
        return top->Dispatch(h, msg, w, l);
    LRESULT result = CallOriginal(h, msg, w, l);
    // The properties go after the call, because CallOriginal still reads the saved procedure from
    // them.
    if (msg == WM_NCDESTROY)
    {
        ::RemovePropW(h, ObjectProp());
        ::RemovePropW(h, ProcProp());
    }
    return result;
}

// Offers the message to the objects from newest to oldest and stops at the first that handles it.
// If a handler takes its own object off the window, the walk ends and the original procedure is
// next.
LRESULT CWindowImplBase::Dispatch(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    LRESULT result = 0;
    bool handled = false, lost = false;
    for (CWindowImplBase* obj = this; obj && !lost; obj = NextAfter(h, obj, lost))
    {
        if (RouteMessage(obj, h, msg, w, l, result))
        {
            handled = true;
            break;
        }
    }
    // A handler may have destroyed the window even without claiming the message, so the original
    // procedure is called only while the window exists.
    if (handled)
        NoteHandled(h, msg);
    else if (::IsWindow(h))
        result = CallOriginal(h, msg, w, l);
    // WM_NCDESTROY is the last message a window gets, so the objects are released only after
    // everyone has seen it.
    if (msg == WM_NCDESTROY)
        Finish(h);
    return result;
}

void CWindowImplBase::Finish(HWND h)
{
    // The chain is copied first, since the loops below clear the links it is walked by.
    std::vector<CWindowImplBase*> objects;
    for (CWindowImplBase* p = FindTop(h); p && (int)objects.size() < kMaxChain; p = p->m_pNext)
        objects.push_back(p);
    ::RemovePropW(h, ObjectProp());
    ::RemovePropW(h, ProcProp());
    for (CWindowImplBase* p : objects)
    {
        // With this null, an object deleted in OnFinalMessage does not try to unlink itself from
        // the dead window.
        p->m_hWndAttached = nullptr;
        p->m_pNext = nullptr;
        p->SetWindowHandle(nullptr);
    }
    // Last, since an object may delete itself here.
    for (CWindowImplBase* p : objects)
        p->OnFinalMessage(h);
}

// Takes this object out of the chain: with C, B, A attached, removing B links C to A. If another
// procedure was installed over WindowProc, that one and the saved original both stay, so messages
// still pass through to the original.
void CWindowImplBase::Unlink(bool restoreProc)
{
    HWND h = m_hWndAttached;
    CWindowImplBase* top = FindTop(h);
    if (top == this)
    {
        if (m_pNext)
            ::SetPropW(h, ObjectProp(), (HANDLE)m_pNext);
        else
            ::RemovePropW(h, ObjectProp());
    }
    else
    {
        int n = 0;
        for (CWindowImplBase* p = top; p && n < kMaxChain; p = p->m_pNext, ++n)
        {
            if (p->m_pNext == this)
            {
                p->m_pNext = m_pNext;
                break;
            }
        }
    }
    // The last object gone: the window goes back to the procedure it had, when ours is still the one in front.
    if (restoreProc && !FindTop(h) && (WNDPROC)::GetWindowLongPtrW(h, GWLP_WNDPROC) == WindowProc)
    {
        WNDPROC original = (WNDPROC)::GetPropW(h, ProcProp());
        if (!original)
            original = ClassOriginal(h);
        ::SetWindowLongPtrW(h, GWLP_WNDPROC, (LONG_PTR)original);
        ::RemovePropW(h, ProcProp());
    }
    m_hWndAttached = nullptr;
    m_pNext = nullptr;
}

// Lets a handler run the rest of the processing and use its result: first the objects behind this
// one, then the original procedure. Returns 0 when no window is attached.
LRESULT CWindowImplBase::DefWindowProc(UINT msg, WPARAM w, LPARAM l)
{
    HWND h = m_hWndAttached;
    if (!h)
        return 0;
    LRESULT result = 0;
    bool lost = false;
    for (CWindowImplBase* obj = NextAfter(h, this, lost); obj && !lost; obj = NextAfter(h, obj, lost))
    {
        if (RouteMessage(obj, h, msg, w, l, result))
            return result;
    }
    return CallOriginal(h, msg, w, l);
}

namespace
{
// Registers a window class of the layer once; returns the procedure that handles what the maps leave.
WNDPROC RegisterClassOnce(const WindowClassInfo& info, WNDPROC windowProc)
{
    std::lock_guard<std::mutex> guard(g_ClassLock);
    // The first registration of a name wins; a later call gets its procedure and the rest of its
    // info is ignored.
    auto it = g_ClassOriginals.find(info.name);
    if (it != g_ClassOriginals.end())
        return it->second;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    WNDPROC original = ::DefWindowProcW;
    if (info.superClass)
    {
        // System classes are looked up first, then those this module registered itself.
        if (!::GetClassInfoExW(nullptr, info.superClass, &wc) &&
            !::GetClassInfoExW(ModuleInstance(), info.superClass, &wc))
            return nullptr;
        original = wc.lpfnWndProc;
        // The other fields copied from the base class stay, above all its extra window bytes,
        // which the original procedure relies on. The global flag is dropped so that the new class
        // belongs to this module.
        wc.style = (wc.style & ~CS_GLOBALCLASS) | info.style;
    }
    else
    {
        wc.style = info.style;
        wc.hCursor = info.cursor;
        wc.hbrBackground = info.background;
    }
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = windowProc;
    wc.hInstance = ModuleInstance();
    wc.lpszClassName = info.name;
    if (!::RegisterClassExW(&wc))
        return nullptr;
    // Recorded only after success, so a failed registration is tried again next time.
    g_ClassOriginals[info.name] = original;
    return original;
}
}

HWND CWindowImplBase::CreateWindowImpl(const WindowClassInfo& info, HWND parent, const RECT& rc, LPCWSTR title,
                                       DWORD style, DWORD exStyle, UINT_PTR id, LPVOID param)
{
    if (m_hWndAttached || !info.name)
        return nullptr;
    m_pfnClassOriginal = RegisterClassOnce(info, WindowProc);
    if (!m_pfnClassOriginal)
        return nullptr;
    // Set right before the call, because WindowProc picks the object up from the first message,
    // while CreateWindowExW is still running.
    SetCreatingObject(this, CreatingWindow);
    HWND h = ::CreateWindowExW(exStyle, info.name, title, style, rc.left, rc.top, rc.right - rc.left,
                               rc.bottom - rc.top, parent, (HMENU)id, ModuleInstance(), param);
    // If creation failed before any message arrived, the slot is still full, and the next window
    // made on this thread would adopt this object.
    TakeCreatingObject(CreatingWindow);
    return h;
}

BOOL CWindowImplBase::SubclassWindowImpl(HWND hWnd)
{
    // The chain is changed and walked without a lock, so only the thread that owns the window may
    // attach to it.
    if (m_hWndAttached || !::IsWindow(hWnd) || ::GetWindowThreadProcessId(hWnd, nullptr) != ::GetCurrentThreadId())
        return FALSE;
    if (!FindTop(hWnd))
    {
        WNDPROC current = (WNDPROC)::GetWindowLongPtrW(hWnd, GWLP_WNDPROC);
        // The current procedure is saved before ours replaces it, so the first message already
        // finds its way on. If ours is in place with no object attached, saving it would make
        // CallOriginal call itself, so the class's procedure is stored instead.
        if (current != WindowProc)
        {
            ::SetPropW(hWnd, ProcProp(), (HANDLE)current);
            ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, (LONG_PTR)WindowProc);
        }
        else if (!::GetPropW(hWnd, ProcProp()))
            ::SetPropW(hWnd, ProcProp(), (HANDLE)ClassOriginal(hWnd));
    }
    Attach(hWnd);
    return TRUE;
}

HWND CWindowImplBase::UnsubclassWindowImpl(BOOL force)
{
    HWND h = m_hWndAttached;
    if (!h)
        return nullptr;
    bool last = FindTop(h) == this && !m_pNext;
    // Another procedure in front may still call ours, so the last object stays attached unless
    // forced. When forced, WindowProc remains installed and just passes messages on.
    if (last && !force && (WNDPROC)::GetWindowLongPtrW(h, GWLP_WNDPROC) != WindowProc)
        return nullptr;
    Unlink(true);
    // Unlink resets only the chain fields, so the handle is cleared separately.
    SetWindowHandle(nullptr);
    return h;
}
}
