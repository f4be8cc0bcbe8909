/*
 * Opens the service's COM object on demand, hands out counted references to it and relays its
 * events to one listener. The first successful service() call creates the object and subscribes a
 * Sink to its connection point; later calls reuse that pointer until close() drops it. The link's
 * lock covers opening and closing, while the sink uses a lock of its own for deliveries, so an
 * event can be delivered while the link is still being opened.
 */
#include "NEB_VREN_CServiceLink.h"

#include "NEB_PWS_CServiceProxy.h"

#include <atomic>

// Passes the service's events to the listener until it is detached.
class NEB_VREN_CServiceLink::Sink final : public _NEB_PWS_IServiceEvents {
public:
  explicit Sink(NEB_VREN_IServiceListener *listener) : m_pListener(listener) {}

  void detach() {
    std::lock_guard guard(m_lock);
    m_pListener = nullptr;
  }

  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    if (ppv == nullptr)
      return E_POINTER;
    *ppv = nullptr;
    if (!(riid == IID_IUnknown) && !(riid == IID__NEB_PWS_IServiceEvents))
      return E_NOINTERFACE;
    *ppv = static_cast<_NEB_PWS_IServiceEvents *>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    // Kept in a local, because m_refs is gone once the object has deleted itself.
    ULONG left = --m_refs;
    if (left == 0)
      delete this;
    return left;
  }

  // The listener is called under the sink's own lock, which nothing else takes but detach: a
  // closing link waits for a call in progress rather than leave it a freed listener.
  STDMETHODIMP onCardControlStatus(NEB_PWS_ECardControlStatus eStatus) override {
    std::lock_guard guard(m_lock);
    if (m_pListener != nullptr)
      m_pListener->onServiceCardControlStatus(int(eStatus));
    return S_OK;
  }
  STDMETHODIMP onCardEvent(NEB_PWS_ECardEvent eEvent) override {
    std::lock_guard guard(m_lock);
    if (m_pListener != nullptr)
      m_pListener->onServiceCardEvent(int(eEvent));
    return S_OK;
  }
  STDMETHODIMP onLaunchApplication(LPCWSTR) override { return S_OK; }

private:
  // Starts at one for the link that creates the sink; close() gives that reference up.
  std::atomic<ULONG> m_refs{1};
  std::mutex m_lock;
  NEB_VREN_IServiceListener *m_pListener;
};

NEB_VREN_CServiceLink::NEB_VREN_CServiceLink(NEB_VREN_IServiceListener *listener) : m_pListener(listener) {}

NEB_VREN_CServiceLink::~NEB_VREN_CServiceLink() { close(); }

HRESULT NEB_VREN_CServiceLink::service(NEB_PWS_IService **service) {
  *service = nullptr;
  std::lock_guard guard(m_lock);
  if (m_pService == nullptr) {
    NEB_PWS_registerServiceProxy();
    void *object = nullptr;
    if (FAILED(CoCreateInstance(CLSID_NEB_PWS_CService, nullptr, CLSCTX_LOCAL_SERVER, IID_NEB_PWS_IService, &object)) ||
        object == nullptr)
      return E_SERVICE_MISSING;
    auto *opened = static_cast<NEB_PWS_IService *>(object);
    IConnectionPointContainer *container = nullptr;
    // Events are optional: if the container, the point or Advise fails, the interface is still
    // kept and handed out.
    if (SUCCEEDED(opened->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container)))) {
      if (SUCCEEDED(container->FindConnectionPoint(IID__NEB_PWS_IServiceEvents, &m_pPoint))) {
        m_pSink = new Sink(m_pListener);
        if (FAILED(m_pPoint->Advise(m_pSink, &m_dwCookie))) {
          // A null point tells close() that there is no subscription to undo; the sink itself is
          // released there.
          m_pPoint->Release();
          m_pPoint = nullptr;
        }
      }
      container->Release();
    }
    m_pService = opened;
  }
  // The caller's own reference keeps the interface valid even if close() runs during the call.
  m_pService->AddRef();
  *service = m_pService;
  return S_OK;
}

bool NEB_VREN_CServiceLink::isOpen() {
  std::lock_guard guard(m_lock);
  return m_pService != nullptr;
}

void NEB_VREN_CServiceLink::close() {
  std::lock_guard guard(m_lock);
  if (m_pSink != nullptr)
    m_pSink->detach();
  if (m_pPoint != nullptr) {
    m_pPoint->Unadvise(m_dwCookie);
    m_pPoint->Release();
    m_pPoint = nullptr;
  }
  if (m_pSink != nullptr) {
    m_pSink->Release();
    m_pSink = nullptr;
  }
  if (m_pService != nullptr) {
    m_pService->Release();
    m_pService = nullptr;
  }
}
