// IUnknown for an object of ours behind one interface (and the interfaces it derives from):
// a reference count that starts at one for its maker, QueryInterface for IUnknown and those
// interfaces, and the object deleted with its last reference.
#pragma once

#include "com_interfaces.h"

#include <atomic>

template <class Interface, class... AlsoAnswers> class ComUnknown : public Interface {
public:
  STDMETHODIMP QueryInterface(REFIID riid, void **pp) override {
    if (pp == nullptr)
      return E_POINTER;
    if (riid == IID_IUnknown || riid == __uuidof(Interface) || ((riid == __uuidof(AlsoAnswers)) || ...)) {
      *pp = static_cast<Interface *>(this);
      AddRef();
      return S_OK;
    }
    *pp = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --m_refs;
    if (left == 0)
      delete this;
    return left;
  }

protected:
  ComUnknown() = default;
  virtual ~ComUnknown() = default;

private:
  std::atomic<ULONG> m_refs{1};
};
