// A reference-counted IDispatch of the window layer's own, without type information: what the browser's event
// sinks and window.external have in common. It starts with one reference (its maker's) and deletes itself
// when the last goes; a deriving class answers Invoke (and GetIDsOfNames when it has names).
#pragma once
#include <windows.h>
#include <ole2.h>

namespace winlib
{
class CDispatchObject : public IDispatch
{
public:
    // IUnknown and IDispatch, and the interface the object is advised as (AdvisedAs).
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;

protected:
    explicit CDispatchObject(REFIID advisedAs = IID_IDispatch) : m_AdvisedAs(advisedAs) {}
    virtual ~CDispatchObject() {}
    CDispatchObject(const CDispatchObject&) = delete;
    CDispatchObject& operator=(const CDispatchObject&) = delete;

private:
    LONG m_References = 1;
    IID m_AdvisedAs;
};
}
