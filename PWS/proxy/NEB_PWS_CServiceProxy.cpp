// The hand-written proxy of NEB_PWS_IService: each method is one bus call to the NEB_PWS
// program answering its HRESULT. It carries no state of its own besides the bus channel, so
// every client's proxy reaches the same server object.
#include "NEB_PWS_CServiceProxy.h"
#include "NEB_PWS_IServiceWire.h"

#include "com_local.h"

#include <atomic>
#include <new>

namespace {

class NEB_PWS_CServiceProxy final : public NEB_PWS_IService {
public:
  HRESULT open(REFCLSID clsid) { return m_channel.open(clsid, IID_NEB_PWS_IService); }

  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv)
      return E_POINTER;
    *ppv = nullptr;
    if (!(riid == IID_IUnknown) && !(riid == IID_NEB_PWS_IService))
      return E_NOINTERFACE;
    *ppv = static_cast<NEB_PWS_IService *>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --m_refs;
    if (left == 0)
      delete this;
    return left;
  }

  STDMETHODIMP initializeIpsec(long restart, int delaySeconds) override {
    return m_channel.call("initializeIpsec",
                          [&](sdbus::MethodCall &call) { call << int64_t(restart) << int32_t(delaySeconds); });
  }
  STDMETHODIMP shutdownIpsec() override { return m_channel.call("shutdownIpsec", nullptr); }
  STDMETHODIMP createIpsecAssociation(LPCWSTR address, LPCWSTR key) override {
    if (!address || !key)
      return E_POINTER;
    return m_channel.call("createIpsecAssociation",
                          [&](sdbus::MethodCall &call) { call << com::narrow(address) << com::narrow(key); });
  }
  STDMETHODIMP deleteIpsecAssociation(LPCWSTR address) override {
    if (!address)
      return E_POINTER;
    return m_channel.call("deleteIpsecAssociation", [&](sdbus::MethodCall &call) { call << com::narrow(address); });
  }
  STDMETHODIMP deleteAllIpsecAssociations() override { return m_channel.call("deleteAllIpsecAssociations", nullptr); }

private:
  // Only Release deletes.
  ~NEB_PWS_CServiceProxy() { m_channel.close(); }

  std::atomic<ULONG> m_refs{1};
  com::local::ProxyChannel m_channel;
};

} // namespace

HRESULT NEB_PWS_createServiceProxy(REFCLSID clsid, REFIID riid, void **ppv) {
  if (!ppv)
    return E_POINTER;
  *ppv = nullptr;
  NEB_PWS_CServiceProxy *proxy = new (std::nothrow) NEB_PWS_CServiceProxy();
  if (!proxy)
    return E_OUTOFMEMORY;
  HRESULT hr = proxy->open(clsid);
  if (SUCCEEDED(hr))
    hr = proxy->QueryInterface(riid, ppv);
  proxy->Release();
  return hr;
}

void NEB_PWS_registerServiceProxy() {
  com::local::registerProxy(IID_NEB_PWS_IService, &NEB_PWS_createServiceProxy);
}
