// A VARIANT that clears itself: made from the values COM calls take (integers, booleans, texts, objects).
#pragma once
#include <windows.h>
#include <oleauto.h>

class CComVariant : public VARIANT
{
public:
    CComVariant() { ::VariantInit(this); }
    CComVariant(int value)
    {
        ::VariantInit(this);
        vt = VT_I4;
        lVal = value;
    }
    CComVariant(bool value)
    {
        ::VariantInit(this);
        vt = VT_BOOL;
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    }
    CComVariant(LPCWSTR text)
    {
        ::VariantInit(this);
        vt = VT_BSTR;
        bstrVal = ::SysAllocString(text ? text : L"");
    }
    // Holds its own reference to the object.
    CComVariant(IDispatch* object)
    {
        ::VariantInit(this);
        vt = VT_DISPATCH;
        pdispVal = object;
        if (object)
            object->AddRef();
    }
    CComVariant(const VARIANT& other)
    {
        ::VariantInit(this);
        ::VariantCopy(this, const_cast<VARIANT*>(&other));
    }
    CComVariant(const CComVariant& other) : CComVariant((const VARIANT&)other) {}
    ~CComVariant() { ::VariantClear(this); }

    CComVariant& operator=(const CComVariant& other)
    {
        if (this != &other)
            ::VariantCopy(this, const_cast<CComVariant*>(&other));
        return *this;
    }

    HRESULT Clear() { return ::VariantClear(this); }
    // Converts in place (VT_I4 for a number, VT_BSTR for a text...). The system's declarations take the source
    // as non-const although they do not change it, hence the casts in this class.
    HRESULT ChangeType(VARTYPE type) { return ::VariantChangeType(this, this, 0, type); }
    // The value as a 32-bit integer when it converts to one; fallback otherwise.
    int ToInt(int fallback = 0) const
    {
        VARIANT v;
        ::VariantInit(&v);
        int result = fallback;
        if (SUCCEEDED(::VariantChangeType(&v, const_cast<CComVariant*>(this), 0, VT_I4)))
            result = v.lVal;
        ::VariantClear(&v);
        return result;
    }
};
