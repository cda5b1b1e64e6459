// A BSTR that frees itself: made from a wide string, handed to COM calls as a BSTR or filled by them.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <memory>

class CComBSTR
{
public:
    BSTR m_str = nullptr;

    CComBSTR() {}
    CComBSTR(LPCWSTR text) : m_str(text ? ::SysAllocString(text) : nullptr) {}
    CComBSTR(LPCWSTR text, UINT chars) : m_str(text ? ::SysAllocStringLen(text, chars) : nullptr) {}
    CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
    CComBSTR(CComBSTR&& other) noexcept : m_str(other.m_str) { other.m_str = nullptr; }
    ~CComBSTR() { Empty(); }

    CComBSTR& operator=(LPCWSTR text)
    {
        BSTR next = text ? ::SysAllocString(text) : nullptr;
        Empty();
        m_str = next;
        return *this;
    }
    CComBSTR& operator=(const CComBSTR& other)
    {
        if (this != std::addressof(other))
        {
            BSTR next = other.Copy();
            Empty();
            m_str = next;
        }
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& other) noexcept
    {
        if (this != std::addressof(other))
        {
            Empty();
            m_str = other.m_str;
            other.m_str = nullptr;
        }
        return *this;
    }

    operator BSTR() const { return m_str; }
    // For out-parameters: frees what is held first.
    BSTR* operator&()
    {
        Empty();
        return &m_str;
    }
    UINT Length() const { return ::SysStringLen(m_str); }
    bool IsEmpty() const { return Length() == 0; }
    // Never null, so it can be used where a C string is expected.
    LPCWSTR c_str() const { return m_str ? m_str : L""; }
    BSTR Copy() const { return m_str ? ::SysAllocStringLen(m_str, ::SysStringLen(m_str)) : nullptr; }
    void Empty()
    {
        ::SysFreeString(m_str);
        m_str = nullptr;
    }
    void Attach(BSTR s)
    {
        if (s != m_str)
        {
            Empty();
            m_str = s;
        }
    }
    BSTR Detach()
    {
        BSTR s = m_str;
        m_str = nullptr;
        return s;
    }
};
