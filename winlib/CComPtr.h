// COM interface pointers that hold one reference: released when they go or are given another pointer;
// QueryInterface and CoCreateInstance fill them by the interface's own id.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <unknwn.h>

template <class T>
class CComPtr
{
public:
    T* p = nullptr;

    CComPtr() {}
    CComPtr(T* q) : p(q)
    {
        if (p)
            p->AddRef();
    }
    CComPtr(const CComPtr& other) : CComPtr(other.p) {}
    CComPtr(CComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
    ~CComPtr() { Release(); }

    CComPtr& operator=(T* q)
    {
        if (q != p)
        {
            if (q)
                q->AddRef();
            Release();
            p = q;
        }
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) { return *this = other.p; }
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        if (this != &other)
        {
            Release();
            p = other.p;
            other.p = nullptr;
        }
        return *this;
    }

    operator T*() const { return p; }
    T* operator->() const { return p; }
    // For out-parameters: the pointer must be empty, so that nothing held is leaked.
    T** operator&()
    {
        Release();
        return &p;
    }
    bool operator!() const { return p == nullptr; }

    void Release()
    {
        T* q = p;
        p = nullptr;
        if (q)
            q->Release();
    }
    // Takes over a reference the caller owns.
    void Attach(T* q)
    {
        Release();
        p = q;
    }
    T* Detach()
    {
        T* q = p;
        p = nullptr;
        return q;
    }

    template <class Q>
    HRESULT QueryInterface(Q** out) const
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        return p ? p->QueryInterface(__uuidof(Q), (void**)out) : E_POINTER;
    }
    HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL)
    {
        Release();
        return ::CoCreateInstance(clsid, outer, context, __uuidof(T), (void**)&p);
    }
    // Whether both pointers belong to one COM object (compared through their IUnknown).
    bool IsEqualObject(IUnknown* other) const
    {
        if (!p || !other)
            return !p && !other;
        IUnknown* mine = nullptr;
        IUnknown* theirs = nullptr;
        p->QueryInterface(__uuidof(IUnknown), (void**)&mine);
        other->QueryInterface(__uuidof(IUnknown), (void**)&theirs);
        bool same = mine && mine == theirs;
        if (mine)
            mine->Release();
        if (theirs)
            theirs->Release();
        return same;
    }
};

// A pointer filled from any other interface of the same object by QueryInterface.
template <class T>
class CComQIPtr : public CComPtr<T>
{
public:
    CComQIPtr() {}
    CComQIPtr(IUnknown* from) { Query(from); }
    CComQIPtr& operator=(IUnknown* from)
    {
        Query(from);
        return *this;
    }

private:
    void Query(IUnknown* from)
    {
        T* q = nullptr;
        if (from)
            from->QueryInterface(__uuidof(T), (void**)&q);
        this->Attach(q);
    }
};
