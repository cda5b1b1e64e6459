// The window layer's own IDispatch: references, interfaces, no type information.
#include "winlib/CDispatchObject.h"

namespace winlib
{
STDMETHODIMP CDispatchObject::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // An event source asks for its event interface by its own id as well as for IDispatch.
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != m_AdvisedAs)
        return E_NOINTERFACE;
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE CDispatchObject::AddRef()
{
    return (ULONG)::InterlockedIncrement(&m_References);
}

ULONG STDMETHODCALLTYPE CDispatchObject::Release()
{
    LONG left = ::InterlockedDecrement(&m_References);
    if (left == 0)
        delete this;
    return (ULONG)left;
}

STDMETHODIMP CDispatchObject::GetTypeInfoCount(UINT* count)
{
    if (count)
        *count = 0;
    return S_OK;
}

STDMETHODIMP CDispatchObject::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CDispatchObject::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return E_NOTIMPL;
}
}
