// The hand-written client proxy of ITestTunnel: each method is a bus call answering its HRESULT,
// and the server's signals reach the sinks advised on the proxy's connection point.
#pragma once

#include "TestTunnel.h"

#include "atlcom.h"
#include "com_local.h"

// Turns ITestTunnel calls into bus calls and bus signals into connection point events. create()
// builds the object, opens its channel to the server and only then hands out the interface. After
// that each method packs its arguments in the order the server's stub reads them, with text as
// narrow strings on the wire. Signals travel the other way, through the handler set in open(), to
// the advised sinks.
class ATL_NO_VTABLE CTestTunnelProxy : public CComObjectRootEx<CComMultiThreadModel>,
                                       public IConnectionPointContainerImpl<CTestTunnelProxy>,
                                       public IConnectionPointImpl<CTestTunnelProxy, &IID__ITestTunnelEvents>,
                                       public ITestTunnel {
public:
  BEGIN_COM_MAP(CTestTunnelProxy)
  COM_INTERFACE_ENTRY(ITestTunnel)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CTestTunnelProxy)
  CONNECTION_POINT_ENTRY(IID__ITestTunnelEvents)
  END_CONNECTION_POINT_MAP()

  // The proxy factory registered with com::local::registerProxy.
  static HRESULT create(REFCLSID clsid, REFIID riid, void **ppv) {
    CComObject<CTestTunnelProxy> *proxy = nullptr;
    HRESULT hr = CComObject<CTestTunnelProxy>::CreateInstance(&proxy);
    if (FAILED(hr))
      return hr;
    // A new object has no references. This one keeps it alive through open and QueryInterface, and
    // the Release below destroys it if either failed; on success the caller's reference remains.
    proxy->AddRef();
    hr = proxy->open(clsid);
    if (SUCCEEDED(hr))
      hr = proxy->QueryInterface(riid, ppv);
    proxy->Release();
    return hr;
  }

  // Closes the channel before the object goes, since the signal handler holds a bare `this`.
  void FinalRelease() { m_channel.close(); }

  STDMETHODIMP initializeTunnels(long restart, int delay) override {
    // The casts fix the wire type: `long` may have 64 bits here, while the stub expects two 32-bit
    // integers.
    return m_channel.call("initializeTunnels", [&](sdbus::MethodCall &call) { call << int32_t(restart) << int32_t(delay); });
  }
  STDMETHODIMP shutdownTunnels() override { return m_channel.call("shutdownTunnels", nullptr); }
  STDMETHODIMP createAssociation(LPCWSTR address, LPCWSTR key) override {
    return m_channel.call("createAssociation",
                          [&](sdbus::MethodCall &call) { call << com::narrow(address) << com::narrow(key); });
  }
  STDMETHODIMP deleteAssociation(LPCWSTR address) override {
    return m_channel.call("deleteAssociation", [&](sdbus::MethodCall &call) { call << com::narrow(address); });
  }
  STDMETHODIMP deleteAllAssociations() override { return m_channel.call("deleteAllAssociations", nullptr); }
  STDMETHODIMP getAssociationKey(LPCWSTR address, LPWSTR *key) override {
    if (!key)
      return E_POINTER;
    *key = nullptr;
    std::string text;
    HRESULT hr = m_channel.call(
        "getAssociationKey", [&](sdbus::MethodCall &call) { call << com::narrow(address); },
        [&](sdbus::MethodReply &reply) { reply >> text; });
    if (FAILED(hr))
      return hr;
    // The block allocated next has room for the terminator: a text of three units takes (3 + 1) *
    // 2 = 8 bytes.
    std::u16string wide = com::widen(text);
    *key = static_cast<LPWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(WCHAR)));
    if (!*key)
      return E_OUTOFMEMORY;
    std::copy(wide.begin(), wide.end(), *key);
    (*key)[wide.size()] = 0;
    return S_OK;
  }

private:
  HRESULT open(REFCLSID clsid) {
    HRESULT hr = m_channel.open(clsid, IID_ITestTunnel);
    if (FAILED(hr))
      return hr;
    // Set before finishRegistration, which puts the registered handlers into effect. The handler
    // reads the address and then the flag, the order in which the server writes them.
    m_channel.onSignal(IID__ITestTunnelEvents, "onAssociation", [this](sdbus::Signal &signal) {
      std::string address;
      int32_t present = 0;
      signal >> address >> present;
      std::u16string wide = com::widen(address);
      // A sink may release the last reference to this proxy: hold one while firing.
      if (!InternalAddRefIfAlive())
        return;
      FireEach<_ITestTunnelEvents>([&](_ITestTunnelEvents *sink) { return sink->onAssociation(wide.c_str(), present); });
      // Goes through the interface so that a last reference really destroys the object; nothing
      // may touch `this` after it.
      static_cast<ITestTunnel *>(this)->Release();
    });
    m_channel.finishRegistration();
    return S_OK;
  }

  com::local::ProxyChannel m_channel;
};
